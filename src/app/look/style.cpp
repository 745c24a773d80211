/*
 * Produces the toolkit's look in stages: a fixed dark set of values, a theme palette laid over it,
 * and an apply step that keeps a copy of the result and translates it into ImGui's style slots.
 * Widgets that paint themselves read the kept copy, while stock ImGui widgets read the slots, so
 * both follow the last applied set.
 */
#include "app/look/style.hpp"

#include "store/store.hpp"

namespace tulvitv::app::look {

namespace {

constexpr Color gray(uint8_t l) { return Color{l, l, l, 255}; }

// The one shared instance, created on first use, so a read before any `apply_style` yields the
// dark set. Later calls overwrite it in place, and references already handed out see the new
// values.
Visuals& applied() {
  static Visuals v = dark_visuals();
  return v;
}

// ImGui's own stock colours are straight alpha; the renderer blends premultiplied.
ImVec4 premultiplied(ImVec4 c) { return ImVec4(c.x * c.w, c.y * c.w, c.z * c.w, c.w); }

}  // namespace

Visuals dark_visuals() {
  Visuals v;
  v.override_text = gray(140);  // unused until set: the dark style has no override
  v.hyperlink = Color{90, 170, 255, 255};
  v.selection_fill = Color{0, 92, 128, 255};
  v.selection_stroke = {1.0f, Color{192, 222, 255, 255}};
  // Alpha 0 with non-zero channels is meaningful in premultiplied form: it adds 5 to each channel
  // and hides nothing underneath.
  v.faint_bg = Color{5, 5, 5, 0};
  v.extreme_bg = gray(10);
  v.window_fill = gray(27);
  v.window_stroke = {1.0f, gray(60)};
  v.window_rounding = 6.0f;
  v.menu_rounding = 6.0f;
  v.panel_fill = gray(27);
  v.noninteractive = {gray(27), gray(27), {1.0f, gray(60)}, {1.0f, gray(140)}, 2.0f};
  v.inactive = {gray(60), gray(60), {0.0f, Color{0, 0, 0, 0}}, {1.0f, gray(180)}, 2.0f};
  v.hovered = {gray(70), gray(70), {1.0f, gray(150)}, {1.5f, gray(240)}, 3.0f};
  v.active = {gray(55), gray(55), {1.0f, gray(255)}, {2.0f, gray(255)}, 2.0f};
  v.open = {gray(27), gray(45), {1.0f, gray(60)}, {1.0f, gray(210)}, 2.0f};
  return v;
}

Visuals themed_visuals(const Palette& p) {
  // Fields not written below keep their dark values, among them the hovered foreground stroke, the
  // noninteractive outline and the whole `open` state.
  Visuals v = dark_visuals();
  v.override_text = p.override_text;
  v.hyperlink = p.text;
  v.selection_fill = p.panel2;
  v.selection_stroke = {1.0f, p.text};
  v.faint_bg = p.panel2;
  v.extreme_bg = p.bg;
  v.window_fill = p.panel;
  v.window_stroke = {1.0f, rule()};
  v.window_rounding = 6.0f;
  v.panel_fill = p.bg;

  v.noninteractive.bg_fill = p.panel;
  v.noninteractive.fg_stroke = {1.0f, p.dim};
  v.noninteractive.rounding = 4.0f;

  v.inactive.bg_fill = v.inactive.weak_bg_fill = p.panel2;
  v.inactive.bg_stroke = {1.0f, rule()};
  v.inactive.fg_stroke = {1.0f, p.text};
  v.inactive.rounding = 4.0f;

  v.hovered.bg_fill = v.hovered.weak_bg_fill = p.panel2;
  v.hovered.bg_stroke = {1.0f, p.text};
  v.hovered.rounding = 4.0f;

  v.active.bg_fill = v.active.weak_bg_fill = p.panel2;
  v.active.bg_stroke = {1.0f, p.text};
  v.active.fg_stroke = {1.0f, p.text};
  v.active.rounding = 4.0f;
  return v;
}

const Visuals& visuals() { return applied(); }

void apply_style(const Visuals& v) {
  applied() = v;
  TEXT_STYLES = TextStyles{med(13), med(16), med(17), cond(28)};
  // Without a context only the kept visuals and the text styles change; the ImGui part needs
  // another call once a context exists.
  if (!ImGui::GetCurrentContext()) return;

  // Filled as a fresh local and assigned whole at the end, so no value from the previous theme or
  // from a direct write to the style survives.
  ImGuiStyle style;
  ImGui::StyleColorsDark(&style);
  // Must run before the slots below are written: `Visuals` colours are premultiplied already and
  // translucent ones would be darkened twice.
  for (ImVec4& c : style.Colors) c = premultiplied(c);
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = v.override_text.vec4();
  c[ImGuiCol_TextDisabled] = v.noninteractive.fg_stroke.color.vec4();
  c[ImGuiCol_WindowBg] = v.window_fill.vec4();
  c[ImGuiCol_PopupBg] = v.window_fill.vec4();
  c[ImGuiCol_Border] = v.window_stroke.color.vec4();
  c[ImGuiCol_FrameBg] = c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] =
      v.extreme_bg.vec4();
  c[ImGuiCol_ScrollbarBg] = v.extreme_bg.vec4();
  c[ImGuiCol_Button] = v.inactive.bg_fill.vec4();
  c[ImGuiCol_ButtonHovered] = v.hovered.bg_fill.vec4();
  c[ImGuiCol_ButtonActive] = v.active.bg_fill.vec4();
  c[ImGuiCol_Header] = v.selection_fill.vec4();
  c[ImGuiCol_HeaderHovered] = v.hovered.bg_fill.vec4();
  c[ImGuiCol_HeaderActive] = v.active.bg_fill.vec4();
  c[ImGuiCol_CheckMark] = v.inactive.fg_stroke.color.vec4();
  c[ImGuiCol_SliderGrab] = v.inactive.fg_stroke.color.vec4();
  c[ImGuiCol_SliderGrabActive] = v.active.fg_stroke.color.vec4();
  c[ImGuiCol_Separator] = v.noninteractive.bg_stroke.color.vec4();
  c[ImGuiCol_TextSelectedBg] = v.selection_fill.vec4();
  c[ImGuiCol_TableRowBgAlt] = v.faint_bg.vec4();
  c[ImGuiCol_NavHighlight] = v.active.bg_stroke.color.vec4();

  style.WindowRounding = v.window_rounding;
  style.WindowBorderSize = v.window_stroke.width;
  style.PopupRounding = v.menu_rounding;
  style.PopupBorderSize = v.window_stroke.width;
  style.ChildRounding = v.noninteractive.rounding;
  style.FrameRounding = v.inactive.rounding;
  style.FrameBorderSize = v.inactive.bg_stroke.width;
  style.GrabRounding = v.inactive.rounding;
  style.TabRounding = v.inactive.rounding;
  style.ItemSpacing = ImVec2(10, 8);
  style.FramePadding = ImVec2(14, 8);
  ImGui::GetStyle() = style;

  ImGui::GetIO().FontDefault = face(TEXT_STYLES.body);
}

std::array<float, 4> clear_color() {
  // Worked out from 12 * 180 / 255 = 8.47, stored as 8; alpha itself stays 180.
  return {8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 180.0f / 255.0f};
}


}  // namespace tulvitv::app::look
