// The widget kit.
#include "app/kit/controls.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "app/look/fit.hpp"
#include "app/kit/dialog.hpp"
#include "app/kit/focus.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/sheet.hpp"

namespace tulvitv::app::kit {

namespace {

// One memory per live context; a shutdown hook forgets it so that a later context created at the
// same address starts empty.
std::unordered_map<ImGuiContext*, std::unique_ptr<Memory>>& memories() {
  static std::unordered_map<ImGuiContext*, std::unique_ptr<Memory>> m;
  return m;
}

void forget(ImGuiContext* ctx, ImGuiContextHook*) { memories().erase(ctx); }

}  // namespace

Memory& mem() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) {
    // Input arrives before a window made its context (the raw-input hook runs first): that
    // input's modes stand apart and turn over with no frame.
    static Memory none;
    return none;
  }
  auto& all = memories();
  auto it = all.find(ctx);
  if (it == all.end()) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = forget;
    ImGui::AddContextHook(ctx, &hook);
    it = all.emplace(ctx, std::make_unique<Memory>()).first;
  }
  Memory& m = *it->second;
  // The list of sensed widgets turns over with the frame.
  if (m.frame != ctx->FrameCount) {
    if (m.frame + 1 == ctx->FrameCount) m.drawn_prev = std::move(m.drawn_now);
    else m.drawn_prev.clear();
    m.drawn_now.clear();
    m.taken.clear();
    m.enter_to = 0;
    m.click_taken = false;
    m.frame = ctx->FrameCount;
  }
  return m;
}

bool rings_hidden() { return mem().rings_hidden; }
void set_rings_hidden(bool hidden) { mem().rings_hidden = hidden; }

bool rings_after(bool hidden, const std::vector<Event>& events) {
  for (const Event& e : events) {
    if (auto* b = std::get_if<PointerButton>(&e); b && b->pressed) hidden = true;
    else if (auto* k = std::get_if<KeyEvent>(&e); k && k->pressed) hidden = false;
  }
  return hidden;
}

bool touch_input() { return mem().touch; }
void set_touch_input(bool touch) { mem().touch = touch; }

void give_focus(ImGuiID id, ImGuiWindow* window) {
  ImGuiContext& g = *GImGui;
  if (!window) window = g.CurrentWindow;
  ImGui::SetFocusID(id, window);
  if (window) ImGui::FocusWindow(window);
  // A first focus the toolkit was still choosing for a window (it takes the window's first
  // widget at the next frame: the top bar's mark on a new screen) yields to the one given here.
  focus::call_off_first_focus();
  g.NavDisableHighlight = rings_hidden();
  // A modal dialog that puts its focus itself (the tour's "Next", a dialog's first button) keeps
  // Enter there whatever the last input was.
  mem().placed = focus::in_top_modal(window) ? id : 0;
}

void want_frame(double secs) {
  Memory& m = mem();
  if (!m.repaint_in || secs < *m.repaint_in) m.repaint_in = std::max(secs, 0.0);
}

std::optional<double> take_frame_request() { return std::exchange(mem().repaint_in, std::nullopt); }

bool has_focus(ImGuiID id) { return id != 0 && GImGui->NavId == id; }

bool key_taken(Key k) {
  const auto& t = mem().taken;
  return std::find(t.begin(), t.end(), static_cast<int>(k)) != t.end();
}

bool key_pressed(Key k, bool repeat) {
  const int i = static_cast<int>(k);
  return i > 0 && i < IM_ARRAYSIZE(ImGui::GetIO().KeysDown) && ImGui::IsKeyPressed(i, repeat) && !key_taken(k);
}

bool consume_key(Key k, bool repeat) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeyShift || io.KeyAlt) return false;
  Memory& m = mem();
  // Enter bound for the focused widget goes to a taker that comes before that widget is drawn
  // (a card over every screen): the widget's press is called off, so the key still does one thing.
  const int i = static_cast<int>(k);
  if (k == Key::Enter && m.enter_to != 0 && ImGui::IsKeyPressed(i, repeat) && !focus::drawn_now(m.enter_to) &&
      !m.drawn_now.contains(m.enter_to)) {
    ImGuiContext& g = *GImGui;
    if (g.NavActivateId == m.enter_to) g.NavActivateId = 0;
    if (g.NavActivateDownId == m.enter_to) g.NavActivateDownId = 0;
    if (g.NavActivatePressedId == m.enter_to) g.NavActivatePressedId = 0;
    m.enter_to = 0;
    return true;
  }
  if (!key_pressed(k, repeat)) return false;
  m.taken.push_back(i);
  return true;
}

bool ok_pressed(bool repeat) { return key_pressed(Key::Enter, repeat); }

bool modal_dismissed() {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* self = g.CurrentWindow;
  const bool top = self && !g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window == self;
  if (!top) return false;
  // One click dismisses one modal: a dialog opened over another closes alone, and the one
  // beneath (which the click also missed) stays.
  Memory& m = mem();
  const bool outside_click = !m.click_taken && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                             ImGui::IsMousePosValid() && !self->Rect().Contains(ImGui::GetIO().MousePos);
  if (outside_click) m.click_taken = true;
  return outside_click || key_pressed(Key::Escape, false);
}

bool begin_dialog(const char* id, ImVec2 area_min, ImVec2 area_size, float content_w) {
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImVec2(area_min.x + area_size.x / 2, area_min.y + area_size.y / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(content_w + 48, 0), ImVec2(content_w + 48, FLT_MAX));
  // The toolkit dims behind a modal when the frame ends, with the style's colour as it stands then,
  // so the colour is set, not pushed.
  ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100.0f / 255.0f);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 24));
  const bool began = ImGui::BeginPopupModal(id, nullptr,
                                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                                ImGuiWindowFlags_NoSavedSettings);
  if (began) ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
  return began;
}

void end_dialog(bool began) {
  if (began) {
    ImGui::PopStyleVar();
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

void spinner(double time, look::Color col) {
  const float h = ImGui::GetTextLineHeight();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(h, h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c(p.x + h * 0.5f, p.y + h * 0.5f);
  const float start = static_cast<float>(std::fmod(time, 1.0) * 2 * M_PI);
  dl->PathArcTo(c, h * 0.4f, start, start + static_cast<float>(M_PI * 1.5), 24);
  dl->PathStroke(col.u32(), 0, 2.0f);
}

}  // namespace tulvitv::app::kit
