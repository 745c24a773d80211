// The title row of the list layout and the season chip.
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>

#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/outside.hpp"
#include "app/kit/widgets.hpp"
#include "app/vod/vod.hpp"

namespace tulvitv::app::vod {

namespace {

// `cy` is the line's vertical centre, so texts of different heights line up with each other and
// with the star icon.
void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

// The name in at most two lines of `width`: the first broken at a space where it can be, the
// second cut with "…".
std::pair<std::string, std::string> two_lines(std::string_view name, const look::Font& f, float width) {
  // An empty second part tells the caller to lay out a single line.
  if (look::text_w(name, f) <= width) return {std::string(name), {}};
  size_t cut = look::fitting_prefix(name, f, width);
  if (cut == 0) return {look::fit(name, f, width), {}};
  // A cut inside a word moves back to the last space before it. "The Long Road" cut after "The
  // Long Ro" (11) goes back to 8, giving "The Long" and "Road". With no space, or only a leading
  // one, the word is split where the width ends.
  if (cut < name.size() && name[cut] != ' ')
    if (const size_t sp = name.substr(0, cut).rfind(' '); sp != std::string_view::npos && sp > 0) cut = sp;
  std::string_view first = name.substr(0, cut), rest = name.substr(cut);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  return {std::string(first), look::fit(rest, f, width)};
}

}  // namespace

kit::Response title_row(kit::PictureBridge& pics, const api::Item& item, float width, bool show_progress,
                         float fraction, bool highlighted, bool clickable, ImGuiID id) {
  kit::Response r;
  const ImVec2 size(width, 96);
  if (clickable) {
    r = kit::sense(id, size);
  } else {
    // Without a click target the response is filled by hand, because the painting below reads its
    // rectangle and flags. ItemSize still advances the layout, and id 0 keeps the row out of
    // keyboard navigation.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImRect bb(p, ImVec2(p.x + size.x, p.y + size.y));
    ImGui::ItemSize(bb);
    r.visible = ImGui::ItemAdd(bb, 0);
    r.min = bb.Min;
    r.max = bb.Max;
    r.window = ImGui::GetCurrentWindow();
    r.hovered = r.visible && ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
  }
  // Returning before PushClipRect keeps the clip stack balanced; any later return would need its
  // own PopClipRect.
  if (!r.visible) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(r.min, r.max, true);
  const ImVec2 imin(r.min.x, r.min.y + 2), imax(r.max.x, r.max.y - 2);
  if (highlighted || r.ring()) {
    dl->AddRectFilled(imin, imax, look::panel2(), 4);
    kit::inner_rect(dl, imin, imax, look::text(), 4, 2);
  } else if (r.hovered) {
    kit::inner_rect(dl, imin, imax, look::text(), 4, 1);
  } else {
    dl->AddLine(ImVec2(r.min.x + 78, r.max.y - 0.5f), ImVec2(r.max.x, r.max.y - 0.5f), IM_COL32(66, 66, 66, 14), 1);
  }
  const float cy = (r.min.y + r.max.y) / 2;
  // The artwork is 56 × 84, a 2:3 poster, with 6 free above and below it in the 96-high row.
  artwork(pics, dl, item, ImVec2(r.min.x + 8, cy - 42), ImVec2(r.min.x + 64, cy + 42), show_progress, fraction);
  // Text block.
  const float x0 = r.min.x + 78, x1 = r.max.x - 10;
  const look::Font tf = look::med(17), sf = look::cond(15);
  // A row narrower than 88 would give a negative text width, hence the floor of 1.
  const auto [l1, l2] = two_lines(item.name, tf, std::max(x1 - x0, 1.0f));
  const float line_h = look::text_extent("Ag", tf).y;
  const float title_h = l2.empty() ? line_h : 2 * line_h;
  // Title and facts are centred as one block. With 20-high lines, a two-line title starts at cy -
  // 31 and the facts centre on cy + 23; a one-line title gives cy - 21 and cy + 13.
  const float top = cy - (title_h + 22) / 2;
  look::draw_text(dl, tf, ImVec2(x0, top), look::text(), l1);
  if (!l2.empty()) look::draw_text(dl, tf, ImVec2(x0, top + line_h), look::text(), l2);
  const float sy = top + title_h + 14;
  float x = x0;
  // A rating of zero or less draws nothing and leaves `x` at the left edge, so the facts start
  // there.
  if (item.rating > 0) {
    look::icon(dl, ImVec2(x + 6, sy), look::Icon::StarFilled, look::dim());
    const std::string rt = fmt::format("{:.1f}", item.rating);
    text_mid(dl, sf, x + 18, sy, look::dim(), rt);
    x += look::text_w(rt, sf) + 30;
  }
  std::string facts;
  for (const api::SharedText* s : {&item.year, &item.genre}) {
    if (s->empty()) continue;
    // The separator, a UTF-8 middle dot, goes in only once something precedes it, so a missing
    // year or genre leaves no stray dot.
    if (!facts.empty()) facts += "  \xC2\xB7  ";
    facts += *s;
  }
  if (!facts.empty()) text_mid(dl, sf, x, sy, look::faint(), look::fit(facts, sf, std::max(r.max.x - 10 - x, 0.0f)));
  dl->PopClipRect();
  return r;
}

// The 28 is 14 of padding on each side; the font must stay the one `season_chip` draws with.
float season_chip_w(std::string_view text) { return look::text_w(text, look::med(16)) + 28; }

kit::Response season_chip(std::string_view text, bool selected) {
  const look::Font f = look::med(16);
  const bool phone_like = look::PHONE || look::SIDEWAYS;
  // This gives 46 sideways, 41.4 on an upright phone and 36 elsewhere. `chip_strip` repeats the
  // formula for its child window, so both must change together.
  const float h = (look::SIDEWAYS ? 40.0f : 36.0f) * (phone_like ? 1.15f : 1.0f);
  const float w = season_chip_w(text);
  kit::Response r = kit::sense(kit::outside(text).id, ImVec2(w, h));
  if (!r.visible) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool lit = r.hovered || r.focused;
  if (selected) dl->AddRectFilled(r.min, r.max, look::text(), 4);
  else dl->AddRectFilled(r.min, r.max, lit ? look::panel2() : look::bg(), 4);
  if (selected) {
    // The selected chip is filled with the ring's own colour, so the ring goes 2 outside it to be
    // seen.
    if (r.ring()) dl->AddRect(ImVec2(r.min.x - 2, r.min.y - 2), ImVec2(r.max.x + 2, r.max.y + 2), look::text(), 6, 0, 2);
  } else {
    kit::inner_rect(dl, r.min, r.max, lit ? look::text() : look::rule(), 4, r.ring() ? 2.0f : 1.0f);
  }
  const ImVec2 sz = look::text_extent(text, f);
  look::draw_text(dl, f, ImVec2((r.min.x + r.max.x - sz.x) / 2, (r.min.y + r.max.y - sz.y) / 2),
                  selected ? look::bg() : look::dim(), text);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

std::optional<size_t> chip_strip(std::string_view key, std::span<const std::string> labels,
                                 std::optional<size_t> selected) {
  const bool just_entered = kit::entered(key);
  std::optional<size_t> result;
  const float h = (look::SIDEWAYS ? 40.0f : 36.0f) * ((look::PHONE || look::SIDEWAYS) ? 1.15f : 1.0f);
  const std::string id(key);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild(id.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, h), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 8);
    // Scoping by index keeps ids taken from ImGui's stack distinct when labels repeat.
    ImGui::PushID(static_cast<int>(i));
    const bool sel = selected && *selected == i;
    kit::Response r = season_chip(labels[i], sel);
    // SetScrollHereX acts on the item just submitted, so it must directly follow its chip; 0.5
    // centres it. Doing this only on entry leaves later scrolling alone.
    if (sel && just_entered) ImGui::SetScrollHereX(0.5f);
    // A click on the chip already selected is reported too.
    if (r.clicked) result = i;
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::Dummy(ImVec2(0, 10));
  return result;
}

}  // namespace tulvitv::app::vod
