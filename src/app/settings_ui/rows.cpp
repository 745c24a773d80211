// Settings row widgets.
#include "app/settings_ui/settings_ui.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/vod/vod.hpp"

namespace tulvitv::app::settings_ui {

namespace {

using look::Font;

// Size of `text` wrapped at `wrap` points in `f`.
ImVec2 wrapped_size(std::string_view text, const Font& f, float wrap) {
  look::note_text(text);
  ImFont* face = look::face(f);
  // FLT_MAX lifts the single-line limit, so only `wrap` breaks lines and the height covers every
  // wrapped line.
  return face->CalcTextSizeA(f.size, FLT_MAX, wrap, text.data(), text.data() + text.size());
}

void draw_wrapped(ImDrawList* dl, const Font& f, ImVec2 pos, ImU32 col, std::string_view text, float wrap) {
  look::note_text(text);
  dl->AddText(look::face(f), f.size, pos, col, text.data(), text.data() + text.size(), wrap);
}

// A label with its left edge at `x` and its vertical centre at `cy`.
void label_mid(ImDrawList* dl, const Font& f, float x, float cy, ImU32 col, std::string_view text) {
  // The text is measured first because drawing starts from its top left corner; half the height is
  // taken off to centre it.
  const ImVec2 sz = look::text_extent(text, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, text);
}

}  // namespace

void label(std::string_view text, const Font& f, look::Color col, std::optional<float> wrap) {
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  // ImGui wants a wrap position in window coordinates, not a width, so the cursor's x is added.
  // The pop below must stay under the same condition to keep the stack balanced.
  if (wrap) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + *wrap);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// ImGui adds its item spacing after this empty item as well, so the space seen is larger than `h`.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

namespace {

// Fill and outline of a hovered or focused row.
void row_look(ImDrawList* dl, const kit::Response& r) {
  // A row that is not lit gets no fill or outline; the ring case only thickens the outline from 1
  // to 2.
  if (!r.lit()) return;
  dl->AddRectFilled(r.min, r.max, look::panel2(), 4);
  dl->AddRect(r.min, r.max, look::text(), 4, 0, r.ring() ? 2.0f : 1.0f);
}

float available() { return ImGui::GetContentRegionAvail().x; }

bool phone() { return look::PHONE; }
bool sideways() { return look::SIDEWAYS; }

}  // namespace

float row_w(float avail) { return std::min(avail, ROW_MAX); }

// Must agree with what `option_row` draws. On a phone the second line wraps at w - 52 (40 on the
// left, 12 on the right), starting 28 below the top; the 32 added here is that offset plus 4 below
// the text.
float option_row_h(std::string_view second, float w) {
  if (!second.empty()) {
    if (!phone()) return 52;
    return wrapped_size(second, look::med(13), w - 52).y + 32;
  }
  return sideways() ? 46 : 40;
}

float check_row_h() { return sideways() ? 46 : 38; }

// Uses the layout of the live button, so a button keeps its size when `button_if` switches between
// live and greyed and the rows below do not jump.
ImVec2 greyed_size(std::string_view label, uint8_t icon, float min_width) {
  const kit::ButtonLayout b = kit::button_layout(label, icon, min_width, 1);
  return ImVec2(b.w, b.h);
}

// The sideways layout shows neither the title nor the gap under it.
void page_title(std::string_view text) {
  if (sideways()) return;
  label(text, look::cond(32), look::text(), std::nullopt);
  gap(6);
}

void copy(std::string_view text) {
  label(text, look::med(15), look::dim(), row_w(available()));
}

void subhead(std::string_view text) {
  gap(14);
  label(text, look::cond(22), look::text(), std::nullopt);
  gap(2);
}

void fact(std::string_view label, std::string_view value) {
  const float w = row_w(available());
  // The position is read before Dummy moves the cursor on; the painting below uses it, while Dummy
  // only reserves the space.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (!phone()) {
    const float h = 28;
    ImGui::Dummy(ImVec2(w, h));
    const float cy = p.y + h / 2;
    label_mid(dl, look::med(15), p.x, cy, look::dim(), label);
    const Font vf = look::med(17);
    // The value column starts 150 in, so the value is fitted to the remaining w - 150.
    label_mid(dl, vf, p.x + 150, cy, look::text(), look::fit(value, vf, w - 150));
    return;
  }
  const Font vf = look::med(17);
  // On a phone the value goes under its label and may wrap. Its text starts 22 down, so the 28
  // added to its height leaves 6 below.
  const float h = wrapped_size(value, vf, w).y + 28;
  ImGui::Dummy(ImVec2(w, h));
  label_mid(dl, look::med(14), p.x, p.y + 10, look::dim(), label);
  draw_wrapped(dl, vf, ImVec2(p.x, p.y + 22), look::text(), value, w);
}

kit::Response option_row(std::string_view title, std::string_view second, bool selected) {
  const float w = row_w(available());
  const float h = option_row_h(second, w);
  // The id is made from the title, so two rows with the same title under the same ImGui id stack
  // would collide.
  kit::Response r = kit::sense(ImGui::GetID(title.data(), title.data() + title.size()), ImVec2(w, h));
  // A row out of view skips only the painting; the caller still gets its response.
  if (!r.visible) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  row_look(dl, r);
  const float cy = (r.min.y + r.max.y) / 2;
  const ImVec2 c(r.min.x + 20, cy);
  dl->AddCircle(c, 8, selected ? look::text() : look::dim(), 24, 1.5f);
  if (selected) dl->AddCircleFilled(c, 4, look::text(), 16);
  const Font tf = look::med(16);
  const look::Color tc = selected ? look::text() : look::dim();
  // With a second line the title is centred 17 below the top, and on a wide layout the second at
  // 37 of the 52 high row. A lone title sits in the middle.
  label_mid(dl, tf, r.min.x + 40, second.empty() ? cy : r.min.y + 17, tc, title);
  if (!second.empty()) {
    const Font sf = look::med(13);
    if (!phone()) label_mid(dl, sf, r.min.x + 40, r.min.y + 37, look::faint(), look::fit(second, sf, w - 52));
    else draw_wrapped(dl, sf, ImVec2(r.min.x + 40, r.min.y + 28), look::faint(), second, w - 52);
  }
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

kit::Response check_row(std::string_view label, bool ticked) {
  // The label doubles as the id here; rows whose labels can repeat need the overload that takes an
  // id of its own.
  return check_row(ImGui::GetID(label.data(), label.data() + label.size()), label, ticked);
}

kit::Response check_row(ImGuiID id, std::string_view label, bool ticked) {
  const float w = row_w(available());
  kit::Response r = kit::sense(id, ImVec2(w, check_row_h()));
  if (!r.visible) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  row_look(dl, r);
  const float cy = (r.min.y + r.max.y) / 2;
  // An 18 by 18 box centred 20 from the left edge, the same axis as the circle in `option_row`, so
  // both kinds of row line up with text at 40.
  const ImVec2 bmin(r.min.x + 20 - 9, cy - 9), bmax(r.min.x + 20 + 9, cy + 9);
  if (ticked) {
    dl->AddRectFilled(bmin, bmax, look::text(), 3);
    look::icon(dl, ImVec2(r.min.x + 20, cy), look::Icon::Tick, look::bg());
  } else {
    dl->AddRect(bmin, bmax, look::dim(), 3, 0, 1.5f);
  }
  const Font f = look::med(15);
  label_mid(dl, f, r.min.x + 40, cy, ticked ? look::text() : look::dim(), look::fit(label, f, w - 52));
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

bool button_if(bool enabled, std::string_view label, uint8_t icon, bool primary, float min_width,
               std::string_view hint) {
  if (enabled) return kit::button_k(label, icon, primary, min_width, 1).clicked;
  // From here on the button is only painted, and the result is false whatever the mouse does.
  const ImVec2 size = greyed_size(label, icon, min_width);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 q(p.x + size.x, p.y + size.y);
  // A plain layout item without an id: the focus moves past it and nothing can activate it.
  ImGui::Dummy(size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRect(p, q, look::rule(), 6, 0, 1);
  const float cy = (p.y + q.y) / 2;
  const Font f = look::med(17);
  // The label starts 18 in, or 36 in behind an icon centred at 20. Without an icon but with a
  // minimum width it is centred instead.
  float x = p.x + 18;
  if (icon != look::NO_ICON) {
    look::icon(dl, ImVec2(p.x + 20, cy), static_cast<look::Icon>(icon), look::faint());
    x = p.x + 36;
  } else if (min_width > 0) {
    x = p.x + (size.x - look::text_w(label, f)) / 2;
  }
  label_mid(dl, f, x, cy, look::faint(), label);
  // The flag lets the hint appear even while another item is being held down; the rectangle test
  // then narrows the window hover to this button.
  if (!hint.empty() && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
      ImGui::IsMouseHoveringRect(p, q)) {
    look::note_text(hint);
    // Under the button, not at the pointer: a tooltip there would sit on the button's own label.
    ImGui::SetNextWindowPos(ImVec2(p.x, q.y + 4));
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(hint.data(), hint.data() + hint.size());
    ImGui::EndTooltip();
  }
  return false;
}

void kind_chips(uint8_t& kind) {
  static const char* const chips[] = {"Watch TV", "Movies", "Series"};
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  for (uint8_t k = 0; k < 3; ++k) {
    // A wrapping row: a chip that no longer fits beside the last one starts the next line.
    if (k) {
      ImGui::SameLine();
      // After SameLine the available width is what remains to the right of the last chip, so
      // NewLine here takes back the SameLine when the chip is too wide for it.
      if (ImGui::GetContentRegionAvail().x < vod::season_chip_w(chips[k])) ImGui::NewLine();
    }
    // `kind` changes in the middle of the loop, and chips already drawn keep their old look until
    // the next frame. The index is the number that `kind_of` turns into a catalogue kind.
    if (vod::season_chip(chips[k], kind == k).clicked) kind = k;
  }
  ImGui::PopStyleVar();
}

void faint_label(std::string_view text) { label(text, look::med(14), look::faint(), std::nullopt); }

}  // namespace tulvitv::app::settings_ui
