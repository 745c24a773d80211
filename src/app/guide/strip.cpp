// The guide's detail strip (the selected programme with an input hint), its time header (the
// day, the slot times, the sideways steps) and the now badge.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/guide/guide.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/time_format.hpp"
#include "app/vod/hover.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app::guide {

namespace {

// `text` in `f` with its vertical middle at `cy`.
void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view text) {
  // `draw_text` is given a top-left corner, so half of the measured height comes off `cy`.
  const ImVec2 sz = look::text_extent(text, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, text);
}

// The escaped bytes are a UTF-8 en dash with a space on either side.
std::string times_of(const api::Programme& p) { return fmt_time(p.start) + " \xE2\x80\x93 " + fmt_time(p.stop); }

}  // namespace

// Reserves the whole rectangle with one `Dummy`, then paints over it through the draw list. The
// layout cursor therefore ends below the strip whatever is drawn, and nothing in it takes clicks.
void strip(App& app, const Frame& f, const Selected& sel) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float h = f.portrait ? 50.0f : 58.0f;
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  const ImVec2 b(a.x + w, a.y + h);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, look::panel(), 4);
  const look::Font title_f = look::med(f.portrait ? 17 : 19), times_f = look::cond(f.portrait ? 15 : 16),
                   desc_f = look::med(f.portrait ? 13 : 14), hint_f = look::med(f.portrait ? 13 : 14);
  const api::Programme& p = sel.p;
  // Empty when no live item has this stream id; the hint is then told so and given 0 archive days.
  const std::optional<api::Item> ch = app.live_item(sel.stream_id);
  // The hint names the gesture of the input last used; Watch TV's state keeps that flag for every
  // screen.
  const std::string_view hint = guide::hint(app.shell.tv_layout, app.live.pointer_input, p, f.win.now, ch.has_value(),
                                            ch ? ch->archive_days : 0);
  const float left = a.x + 12, right = b.x - 12;
  const float line = a.y + (f.portrait ? 15 : 18);
  const float hint_w = look::text_w(hint, hint_f);
  text_mid(dl, hint_f, right - hint_w, line, look::faint(), hint);

  const std::string times = times_of(p);
  const float times_w = look::text_w(times, times_f);
  // The width left for the title. In portrait the times sit on the second row, so only the hint
  // and its 16 point gap come off; otherwise the times and 12 more do too. With 776 points between
  // the insets, a 200 point hint and 90 point times, 458 remain. The floor of 40 keeps the width
  // given to `fit` positive.
  const float room = std::max(40.0f, right - hint_w - 16 - (f.portrait ? 0.0f : times_w + 12) - left);
  const std::string title = look::fit(p.title, title_f, room);
  text_mid(dl, title_f, left, line, look::text(), title);

  // The description on one line, its words joined by single spaces.
  const std::string full = app.desc_for(sel.stream_id, p);
  std::string desc;
  // The space goes in before every word but the first, so with no words `desc` stays empty and
  // both layouts below skip it.
  for (std::string_view word : words(full)) {
    if (!desc.empty()) desc += ' ';
    desc += word;
  }
  if (f.portrait) {
    const float y = a.y + 35;
    text_mid(dl, times_f, left, y, look::dim(), times);
    const float off = times_w + 12;
    if (!desc.empty()) text_mid(dl, desc_f, left + off, y, look::dim(), look::fit(desc, desc_f, right - left - off));
  } else {
    // Measures the fitted title, not `p.title`, so the times follow directly after what was really
    // drawn.
    text_mid(dl, times_f, left + look::text_w(title, title_f) + 12, line, look::dim(), times);
    if (!desc.empty()) text_mid(dl, desc_f, left, a.y + 40, look::dim(), look::fit(desc, desc_f, right - left));
  }
}

// Returns the header's bottom edge and, in the sideways layout only, the rectangle of the step
// buttons. The slot labels leave room for the now badge, but the badge itself is painted by
// `now_badge`.
HeaderOut header(App& app, const Frame& f) {
  const Window& win = f.win;
  const float hh = f.sideways ? 46.0f : 30.0f;
  const float width = win.column + win.grid_w;
  const ImVec2 a = ImGui::GetCursorScreenPos();
  HeaderOut out;
  out.bottom = a.y + hh;

  // The sideways steps over the channel column: Earlier and Later as icons, Now as text.
  if (f.sideways) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // The child keeps the buttons inside the channel column. `EndChild` has to follow whatever
    // `BeginChild` returns, and the two style pushes above are undone together after it.
    ImGui::BeginChild("guide-steps", ImVec2(win.column, hh), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    const kit::Response earlier = kit::button_k("", 31, false, 0, 1);
    vod::hover_text(earlier, "Earlier");
    // Only the stored offset changes here. `win` is fixed for this call, so the day and slot
    // labels below still show the window that `f` was built with.
    if (earlier.clicked) app.guide.guide_offset = stepped(app.guide.guide_offset, Step::Earlier);
    ImGui::SameLine(0, 4);
    if (kit::button_k("Now", look::NO_ICON, app.guide.guide_offset != 0, 0, 1).clicked)
      app.guide.guide_offset = stepped(app.guide.guide_offset, Step::Now);
    ImGui::SameLine(0, 4);
    const kit::Response later = kit::button_k("", 32, false, 0, 1);
    vod::hover_text(later, "Later");
    if (later.clicked) app.guide.guide_offset = stepped(app.guide.guide_offset, Step::Later);
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    out.steps = Rect{{a.x, a.y}, {a.x + win.column, a.y + hh}};
    // Back to the corner, so that the `Dummy` below covers the same area as the buttons and the
    // header takes up `hh` once, not twice.
    ImGui::SetCursorScreenPos(a);
  }
  ImGui::Dummy(ImVec2(width, hh));

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(a, ImVec2(a.x + width, out.bottom), true);
  dl->AddLine(ImVec2(a.x, out.bottom - 0.5f), ImVec2(a.x + width, out.bottom - 0.5f), look::rule(), 1);
  // Three points above the middle, to leave room for the 8 point ticks at the bottom edge.
  const float label_y = (a.y + out.bottom) / 2 - 3;
  const look::Font label_f = look::cond(16);

  // The day, unless the window starts today.
  std::optional<std::pair<float, float>> day_span;
  // The test below compares the label's text, so it depends on `day_label` spelling today exactly
  // as "Today".
  const std::string day = day_label(win.start, win.now);
  if (day != "Today") {
    // Sideways, the steps fill the channel column, so the day moves over the grid and its span,
    // with 8 points to spare, is kept for the slot labels to avoid.
    const float x = f.sideways ? win.grid_left + 6 : a.x + 4;
    text_mid(dl, label_f, x, label_y, look::text(), day);
    if (f.sideways) day_span = std::pair{x, x + look::text_w(day, label_f) + 8};
  }
  // The now badge's span, which the slot labels keep clear of.
  std::optional<std::pair<float, float>> badge;
  if (win.now_visible) {
    // Must match the font and the 16 points of padding in `now_badge`, or labels would be dropped
    // for the wrong span. A 34 point text at `now_x` 400 gives 375 to 425.
    const float bw = look::text_w(fmt_time(win.now), look::cond(15)) + 16;
    badge = std::pair{win.now_x - bw / 2, win.now_x + bw / 2};
  }
  const int64_t marks = slot_count(win);
  for (int64_t k = 0; k < marks; ++k) {
    const float x = win.x_of(win.start + k * SLOT);
    dl->AddLine(ImVec2(x, out.bottom - 8), ImVec2(x, out.bottom), look::rule(), 1);
    const std::string label = fmt_time(win.start + k * SLOT);
    const float lw = look::text_w(label, label_f);
    // Only the label can be dropped; the tick above is drawn for each slot.
    if (!label_dropped(x + 6, lw, badge, day_span)) text_mid(dl, label_f, x + 6, label_y, look::dim(), label);
  }
  dl->PopClipRect();
  return out;
}

// Paints a 24 point high box that ends at `bottom` and is centred on `now_x`. It adds no layout
// item, so it lies over whatever this window's draw list already holds there.
void now_badge(const Frame& f, float bottom) {
  if (!f.win.now_visible) return;
  const look::Font font = look::cond(15);
  const std::string text = fmt_time(f.win.now);
  const ImVec2 sz = look::text_extent(text, font);
  const float bw = sz.x + 16;
  const ImVec2 a(f.win.now_x - bw / 2, bottom - 24), b(f.win.now_x + bw / 2, bottom);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, look::text());
  look::draw_text(dl, font, ImVec2(a.x + 8, (a.y + b.y) / 2 - sz.y / 2), look::bg(), text);
}

}  // namespace tulvitv::app::guide
