// The widget kit.
#include "app/kit/controls.hpp"

#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <unordered_map>

#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/labels.hpp"
#include "app/kit/sheet.hpp"

namespace tulvitv::app::kit {

namespace {

using look::Color;

constexpr float HOLD = 0.5f;  // seconds a touch is held for a long touch

ImVec2 add(ImVec2 a, float d) { return ImVec2(a.x + d, a.y + d); }


// `x` is the left edge of the text, while `cy` is its vertical middle.
void label_at(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view text) {
  const ImVec2 sz = look::text_extent(text, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, text);
}

void hand_when(bool hovered) {
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

}  // namespace

// AddRect centres its stroke on the path, so the path is moved in by half the width to keep the
// whole line inside the rectangle: a width of 2 moves it by 1.
void inner_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 col, float rounding, float width) {
  const float h = width / 2;
  dl->AddRect(add(min, h), add(max, -h), col, rounding, 0, width);
}

bool Response::ring() const { return focused && !kit::rings_hidden(); }

// Joins ImGui's own hit testing with the kit's focus: the rectangle is submitted as an item, noted
// for focus movement, and its mouse, touch and OK results are gathered in one Response. With
// `layout` false the cursor does not advance, so the caller places the rectangle itself.
Response sense_rect(ImGuiID id, ImVec2 min, ImVec2 max, bool layout) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  const ImRect bb(min, max);
  if (layout) ImGui::ItemSize(bb);
  Response r;
  r.id = id;
  r.min = min;
  r.max = max;
  r.window = window;
  kit::Memory& m = kit::mem();
  // The toolkit forgets the pressed widget at the next frame unless the widget says it is still
  // there (its own buttons do): without this a press held over two frames lost its release.
  if (id != 0) ImGui::KeepAliveID(id);
  // A clipped item reports its rectangle and focus but no input, and is not entered in
  // `drawn_now`. Callers test `visible` and return before painting.
  if (!ImGui::ItemAdd(bb, id)) {
    r.visible = false;
    r.focused = kit::has_focus(id);
    return r;
  }
  m.drawn_now[id] = window;
  focus::note(id, min, max, window);
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held,
                                             int(ImGuiButtonFlags_PressedOnClickRelease) | int(ImGuiButtonFlags_MouseButtonLeft));
  r.hovered = hovered;
  r.pressed = held;
  r.focused = kit::has_focus(id);
  // OK presses the focused widget only while its ring shows, as the toolkit's own activation
  // does: a focus nobody can see (one the toolkit gave a window as it appeared, or left after a
  // click) leaves Enter to the screen.
  r.clicked = pressed || (r.focused && !GImGui->NavDisableHighlight && kit::ok_pressed());
  r.secondary = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup) &&
                ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  const ImGuiIO& io = ImGui::GetIO();
  // True only in the frame where the hold crosses the limit: going from 0.49 to 0.51 seconds
  // fires, the next frame does not.
  r.long_touch = kit::touch_input() && held && io.MouseDownDuration[0] >= HOLD &&
                 io.MouseDownDurationPrev[0] < HOLD;
  // `held` stays true for the whole press, so the click test narrows this to its first frame.
  r.drag_started = held && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  r.dragged = held;
  return r;
}

Response sense(ImGuiID id, ImVec2 size) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  return sense_rect(id, p, ImVec2(p.x + size.x, p.y + size.y), true);
}

std::optional<Color> fixed_icon_colour(uint8_t icon) {
  switch (icon) {
    case 2: return Color{191, 155, 255, 255};
    case 4: case 5: return STAR_YELLOW;
    case 7: return Color{90, 176, 255, 255};
    case 30: return Color{76, 217, 138, 255};
    default: return std::nullopt;
  }
}

look::Font button_font() { return look::med(17); }

// Works out sizes and offsets without drawing. At scale 1 a label 60 wide gives 18 + 60 + 18 = 96
// without an icon and 60 + 18 + 40 = 118 with one. A minimum width of 200 centres a plain label at
// (200 - 60) / 2 = 70, but a label beside an icon stays at 36.
ButtonLayout button_layout(std::string_view label, uint8_t icon, float min_width, float scale) {
  ButtonLayout b;
  const bool has_icon = icon != look::NO_ICON;
  const look::Font f{std::round(look::sized(17) * scale), look::Family::Semi};
  if (label.empty() && has_icon) {
    b.w = 56 * scale;
  } else {
    b.w = look::text_w(label, f) + 18 * scale + (has_icon ? 40 : 18) * scale;
  }
  b.w = std::max(b.w, min_width * scale);
  b.h = 40 * scale * touch_h();
  if (has_icon) b.icon_x = label.empty() ? b.w / 2 : 20 * scale;
  if (has_icon) b.label_x = 36 * scale;
  else if (min_width > 0) b.label_x = (b.w - look::text_w(label, f)) / 2;
  else b.label_x = 18 * scale;
  return b;
}

// A button with an empty label takes its id from the icon number, so two with the same icon under
// one ImGui id scope would share an id. The full label, "##" part included, makes the id in the
// other case.
Response button_k(std::string_view label, uint8_t icon, bool primary, float min_width, float scale) {
  const ImGuiID id = label.empty() ? ImGui::GetCurrentWindow()->GetID(static_cast<int>(icon))
                                   : ImGui::GetID(label.data(), label.data() + label.size());
  // As in ImGui, "##" starts a part of the label that only tells buttons apart.
  return button_id(id, label.substr(0, label.find("##")), icon, primary, min_width, scale);
}

Response button_id(ImGuiID id, std::string_view label, uint8_t icon, bool primary, float min_width,
                   float scale) {
  const ButtonLayout b = button_layout(label, icon, min_width, scale);
  Response r = sense(id, ImVec2(b.w, b.h));
  // The label is recorded before the visibility test, so clipped buttons have theirs recorded too.
  kit::label(id, label);
  if (!r.visible) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const look::Font f{std::round(look::sized(17) * scale), look::Family::Semi};
  Color ink;
  if (primary) {
    dl->AddRectFilled(r.min, r.max, r.pressed ? look::dim() : look::text(), 6);
    if (r.lit()) inner_rect(dl, add(r.min, -3), add(r.max, 3), look::gold(), 8, 2);
    ink = look::bg();
  } else {
    if (r.pressed || r.lit()) dl->AddRectFilled(r.min, r.max, look::panel2(), 6);
    inner_rect(dl, r.min, r.max, r.lit() ? look::text() : look::rule(), 6, r.ring() ? 2.0f : 1.0f);
    ink = look::text();
  }
  const float cy = (r.min.y + r.max.y) / 2;
  if (b.icon_x) {
    Color ic = ink;
    // On a primary button the icon keeps the ink colour, which is chosen to stand out from the
    // filled background.
    if (!primary)
      if (auto fixed = fixed_icon_colour(icon)) ic = *fixed;
    look::icon_k(dl, r.id, ImVec2(r.min.x + *b.icon_x, cy), static_cast<look::Icon>(icon), ic, scale);
  }
  if (!label.empty()) label_at(dl, f, r.min.x + b.label_x, cy, ink, label);
  hand_when(r.hovered);
  return r;
}

Response icon_button_k(uint8_t icon, std::string_view label, std::optional<std::string>& caption,
                       float scale) {
  const float side = 40 * scale * touch_h();
  // The icon is pushed as part of the id, so buttons with the same label but different icons stay
  // distinct.
  ImGui::PushID(static_cast<int>(icon));
  Response r = sense(ImGui::GetID(label.data(), label.data() + label.size()), ImVec2(side, side));
  ImGui::PopID();
  kit::label(r.id, label.substr(0, label.find("##")));
  if (!r.visible) return r;
  // `caption` is written only while this button is lit and otherwise left alone, so one variable
  // can serve a whole row of buttons.
  if (r.lit()) caption = std::string(label);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (r.lit() || r.pressed) dl->AddRectFilled(r.min, r.max, look::panel2(), 6);
  inner_rect(dl, r.min, r.max, r.lit() ? look::text() : look::rule(), 6, r.ring() ? 2.0f : 1.0f);
  Color ic = look::text();
  if (icon == 1) ic = RECORD_RED;
  else if (auto fixed = fixed_icon_colour(icon)) ic = *fixed;
  if (icon != look::NO_ICON)
    look::icon_k(dl, r.id, r.centre(), static_cast<look::Icon>(icon), ic, scale);
  hand_when(r.hovered);
  return r;
}

// Marks are stripped in a fixed order, star and then play; a star after a play mark stays in the
// text. `rest` is a view into the caller's label and must not outlive it.
RowLabel row_label(std::string_view label) {
  RowLabel out;
  constexpr std::string_view STAR = "\xE2\x98\x85 ", PLAY = "\xE2\x96\xB6 ";
  if (label.size() >= 4 && label.starts_with(STAR)) {
    out.star = true;
    label.remove_prefix(STAR.size());
  }
  if (label.size() >= 4 && label.starts_with(PLAY)) {
    out.play = true;
    label.remove_prefix(PLAY.size());
  }
  out.rest = label;
  return out;
}

Response category_row(std::string_view label, bool selected, bool locked) {
  return category_row(ImGui::GetID(label.data(), label.data() + label.size()), label, selected, locked);
}

// Draws from left to right with a running `x`: it starts 12 in, and the lock, star and play marks
// each add 22, so a locked favourite's text begins at 56. The text is then fitted to what is left,
// less 8 at the right.
Response category_row(ImGuiID id, std::string_view label, bool selected, bool locked) {
  const float h = (look::PHONE || look::SIDEWAYS) ? 46 : 40;
  Response r = sense(id, ImVec2(ImGui::GetContentRegionAvail().x, h));
  kit::label(r.id, label);
  if (!r.visible) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (selected) dl->AddRectFilled(r.min, r.max, look::panel2(), 4);
  if (r.ring()) inner_rect(dl, r.min, r.max, look::text(), 4, 2);
  else if (r.hovered) inner_rect(dl, r.min, r.max, look::text(), 4, 1);
  const Color ink = selected ? look::text() : look::dim();
  const float cy = r.centre().y;
  float x = r.min.x + 12;
  if (locked) {
    look::icon(dl, ImVec2(x + 6, cy), look::Icon::Lock, look::dim());
    x += 22;
  }
  const RowLabel parts = row_label(label);
  if (parts.star) {
    look::icon(dl, ImVec2(x + 8, cy), look::Icon::StarFilled, STAR_YELLOW);
    x += 22;
  }
  if (parts.play) {
    look::icon(dl, ImVec2(x + 8, cy), look::Icon::Play, ink);
    x += 22;
  }
  const look::Font f = look::med(16);
  label_at(dl, f, x, cy, ink, look::fit(parts.rest, f, r.max.x - x - 8));
  hand_when(r.hovered);
  return r;
}

// Moves the view by a page, moves the focus by as many rows, then corrects the view so that the
// focused row shows. With page 5, 20 rows of 40 and a view of 200, going down from row 3 at offset
// 0 gives offset 200 and row 8. Without a focus only the offset changes.
std::pair<std::optional<size_t>, float> page_scroll(std::optional<size_t> focus, size_t page,
                                                    size_t rows, bool down, float offset,
                                                    float row_h, float view_h) {
  const float largest = std::max(static_cast<float>(rows) * row_h - view_h, 0.0f);
  const size_t step = std::max<size_t>(page, 1);
  offset += (down ? 1.0f : -1.0f) * static_cast<float>(step) * row_h;
  offset = std::clamp(offset, 0.0f, largest);
  if (!focus) return {std::nullopt, offset};
  size_t row;
  // Both directions guard unsigned arithmetic: `rows - 1` would wrap on an empty list, and `*focus
  // - step` near the top.
  if (down) row = rows == 0 ? 0 : std::min(*focus + step, rows - 1);
  else row = *focus > step ? *focus - step : 0;
  offset = scroll_to_show(offset, static_cast<float>(row) * row_h, row_h, view_h);
  return {row, std::clamp(offset, 0.0f, largest)};
}

void progress_bar(ImDrawList* painter, ImVec2 min, ImVec2 max, float fraction) {
  painter->AddRectFilled(min, max, look::rule());
  // A NaN fraction counts as zero, which leaves just the track.
  const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  if (f > 0) painter->AddRectFilled(min, ImVec2(min.x + (max.x - min.x) * f, max.y), look::text());
}

std::pair<ImVec2, ImVec2> bug(ImDrawList* painter, ImVec2 at, std::string_view label, Color fill,
                              Color text_colour) {
  const look::Font f = look::cond(14);
  const float w = look::text_w(label, f) + 26, h = 22;
  // The points run clockwise, as ImGui's anti-aliased fill needs. The lower right corner is drawn
  // in by 0.32 × 22, about 7, for the slanted edge; the returned box ignores the slant.
  const ImVec2 pts[4] = {at, ImVec2(at.x + w, at.y), ImVec2(at.x + w - 0.32f * h, at.y + h),
                         ImVec2(at.x, at.y + h)};
  painter->AddConvexPolyFilled(pts, 4, fill);
  label_at(painter, f, at.x + 9, at.y + 11, text_colour, label);
  return {at, ImVec2(at.x + w, at.y + h)};
}

float kids_mark(ImDrawList* painter, float x, float cy) {
  const look::Font f = look::med(16);
  const float tw = look::text_w("KIDS", f), w = tw + 22;
  inner_rect(painter, ImVec2(x, cy - 14), ImVec2(x + w, cy + 14), look::gold(), 14, 2);
  label_at(painter, f, x + (w - tw) / 2, cy, look::gold(), "KIDS");
  return w;
}

FrameLook frame() { return FrameLook{look::panel(), 14, 4, 1, look::rule()}; }

// The row grows by as much as its two text sizes do: if 19 became 22 and 15 became 17, the height
// would be 65.
float row_h() { return 60 + (look::sized(19) - 19) + (look::sized(15) - 15); }

float touch_h() { return (look::PHONE || look::SIDEWAYS) ? 1.15f : 1.0f; }

// Tells whether `key` was absent in the previous frame, so it must be called every frame while its
// subject is shown. Last called in frame 10, it gives false in frame 11 and true in frame 13; a
// second call within one frame gives false. The id has no window seed, so keys must be unique
// across the program.
bool entered(std::string_view key) {
  const ImGuiID id = ImHashStr(key.data(), key.size());
  ImGuiStorage& s = kit::mem().ints;
  const int now = ImGui::GetFrameCount();
  const int* stored = s.GetIntRef(id, -1);
  const bool result = *stored < 0 || *stored + 1 < now;
  s.SetInt(id, now);
  return result;
}

// Nothing is returned when the focused rectangle lies wholly above the box or already inside it.
// Otherwise the answer is No if there is no `other` rectangle or the focus is inside it, and Yes
// if the focus is outside both.
std::optional<BackTo> back_to_box(ImVec2 fmin, ImVec2 fmax, ImVec2 bmin, ImVec2 bmax,
                                  std::optional<std::pair<ImVec2, ImVec2>> other) {
  auto contains = [&](ImVec2 a, ImVec2 b) {
    return fmin.x >= a.x && fmin.y >= a.y && fmax.x <= b.x && fmax.y <= b.y;
  };
  if (fmax.y <= bmin.y || contains(bmin, bmax)) return std::nullopt;
  if (!other || contains(other->first, other->second)) return BackTo::No;
  return BackTo::Yes;
}

// Moves as little as needed: a row at 300, 40 high, in a view of 200 gives 140 from offset 0 and
// 300 from offset 400. The bottom edge is applied last, so it wins for a row taller than the view.
float scroll_to_show(float offset, float top, float h, float view_h) {
  offset = std::min(offset, top);
  return std::max(offset, top + h - view_h);
}

// The range is half open and includes partly visible rows: offset 90, view 100 and pitch 40 give
// {2, 5}, so rows 2 to 4. Both ends are capped at `rows`, and an offset past the end gives an
// empty range.
std::pair<size_t, size_t> visible_rows(float offset, float view_h, float pitch, size_t rows) {
  if (rows == 0 || pitch <= 0) return {0, 0};
  const float o = std::max(offset, 0.0f);
  const size_t first = std::min(static_cast<size_t>(o / pitch), rows);
  const size_t last = std::min(static_cast<size_t>(std::ceil((o + std::max(view_h, 0.0f)) / pitch)), rows);
  return {first, std::max(first, last)};
}

}  // namespace tulvitv::app::kit
