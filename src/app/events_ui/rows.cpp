// The event list rows of the Live Sports & Events screen: day tags, the compact (98-point) and
// wide (68-point) rows, their menus, and the LIVE chip they share with the details dialog.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/catalog/lookups.hpp"
#include "app/events_ui/events_ui.hpp"
#include "app/events_ui/rules.hpp"
#include "app/events_ui/screen.hpp"
#include "app/mytv/mytv.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/time_format.hpp"
#include "app/menu/menu.hpp"
#include "app/vod/hover.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace events_ui {

// The word is centred by its measured size: 26 points wide, it starts at x + 10. The returned
// corners let a caller place text beside the chip, as the details dialog does.
std::pair<ImVec2, ImVec2> live_chip(ImDrawList* dl, float x, float y) {
  const ImVec2 min(x, y), max(x + 46, y + 22);
  dl->AddRectFilled(min, max, IM_COL32(229, 33, 46, 255), 2);
  const look::Font f = look::med(13);
  const ImVec2 sz = look::text_extent("LIVE", f);
  look::draw_text(dl, f, ImVec2(std::round(x + (46 - sz.x) / 2), std::round(y + (22 - sz.y) / 2)),
                  IM_COL32(255, 255, 255, 255), "LIVE");
  return {min, max};
}

}  // namespace events_ui

namespace {

constexpr ImU32 STAR = IM_COL32(255, 210, 63, 255);

// Text with its left edge at x, centred on y.
void text_left(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x), std::round(cy - sz.y / 2)), col, t);
}
// Text with its right edge at x, centred on y; its width.
float text_right(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  // The width is returned so that callers can keep the title clear of what was drawn at the right
  // edge.
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x - sz.x), std::round(cy - sz.y / 2)), col, t);
  return sz.x;
}

// At most two lines of `text` within `w`, the second cut with "…" when the text goes on.
std::vector<std::string> two_lines(std::string_view text, const look::Font& f, float w) {
  std::vector<std::string> out;
  // n is the part of the text that fits on one line. The search for a space below looks one
  // character further, so a word that ends exactly at the limit is kept whole: if "Real Madrid"
  // fits out of "Real Madrid Castilla", the space after it is found and the line is not cut back
  // to "Real".
  size_t n = look::fitting_prefix(text, f, w);
  if (n >= text.size()) return {std::string(text)};
  // Break at the last space that fits, when there is one.
  if (size_t sp = text.substr(0, n + 1).rfind(' '); sp != std::string_view::npos && sp > 0) n = sp;
  if (n == 0) n = std::min<size_t>(1, text.size());
  out.emplace_back(text.substr(0, n));
  std::string_view rest = text.substr(n);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // Spaces at the break have been dropped, so text with nothing but spaces after it gives a single
  // line.
  if (!rest.empty()) out.push_back(look::fit(rest, f, w));
  return out;
}

}  // namespace

// The rows under their day tags, `w` wide at most, 98 points high when `compact`.
void events_ui::event_rows(App& app, const std::vector<events::Event>& shown, int64_t now, float w, bool compact,
                           std::vector<ImGuiID>& row_ids, RowsOut& out) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  // Both lookups are made once per call and shared by the rows in the loop.
  const events::Lookup lookup = app.channel_lookup();
  const events::IconLookup icons = icon_lookup(app);
  // One entry per event at the same index, empty where the day is the same as that of the event
  // above.
  const auto tags = events_ui::day_tags(shown, now);
  const ImU32 text = look::text(), dim = look::dim(), faint = look::faint();
  for (size_t i = 0; i < shown.size(); ++i) {
    const events::Event& e = shown[i];
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (tags[i]) {
      if (i > 0) ImGui::Dummy(ImVec2(0, 10 - 6));
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 26));
      kit::bug(dl, ImVec2(p.x, p.y + 2), tags[i]->label, tags[i]->today ? look::text() : look::panel2(),
                tags[i]->today ? look::bg() : look::dim());
    }
    const float rw = std::min(w, ImGui::GetContentRegionAvail().x);
    const float rh = compact ? 98 : 68;
    // The ID comes from the row's position, so two events with the same title remain separate. It
    // also means that an ID belongs to a place in the list, not to an event.
    ImGui::PushID(static_cast<int>(i));
    // The row is sensed before it is painted, so its hover and focus state colours the background
    // in the same frame.
    const kit::Response r = kit::sense(ImGui::GetID("event-row"), ImVec2(rw, rh));
    ImGui::PopID();
    row_ids.push_back(r.id);
    app.kit.access_labels[r.id] = e.title;
    if (app.shell.tv_layout) mytv::tv_scroll(r);

    // Matched even for rows out of view, because the menu and the hover text below need the
    // channels too.
    const auto channels = events::match_channels(e.broadcasts, lookup);
    if (r.visible) {
      const bool hot = r.hovered || r.focused;
      const bool live_now = e.on_now(now);
      const bool fol = followed(app.store.followed_teams, e.teams, e.title);
      const auto score = events_ui::shown_score(e, now, app.store.show_scores);
      const std::string second = events_ui::second_line(e, channels);
      const ImU32 second_col = channels.empty() ? faint : dim;
      const float x = r.min.x, y = r.min.y, R = r.max.x, Bt = r.max.y;
      dl->AddRectFilled(r.min, r.max, hot ? look::panel2() : look::panel(), 4);
      kit::inner_rect(dl, r.min, r.max, hot ? text : ImU32(look::rule()), 4, r.focused && !kit::rings_hidden() ? 2.0f : 1.0f);
      const look::Font clock_f = look::med(13), score_f = look::cond(24), time_f = look::cond(20);
      if (compact) {
        // Pictures.
        const auto pics = events_ui::compact_pictures(e, &icons);
        // A single picture fills this 44-point box. Otherwise the first two are stacked in it as
        // 22-point squares, moved 11 points in to stay centred.
        const ImVec2 box(x + 14, y + 12);
        if (pics.size() == 1) {
          app.logo_at(dl, box, ImVec2(box.x + 44, box.y + 44), pics[0], "", app.look.palette);
        } else {
          app.logo_at(dl, ImVec2(box.x + 11, box.y), ImVec2(box.x + 33, box.y + 22), pics[0], "", app.look.palette);
          app.logo_at(dl, ImVec2(box.x + 11, box.y + 22), ImVec2(box.x + 33, box.y + 44), pics[1], "", app.look.palette);
        }
        // L is the title's left edge and `limit` its right one. L starts 12 points after the
        // picture box (14 + 44 + 12 = 70); `limit` starts at A, left of the chevron, and moves in
        // by the width of whatever is drawn at the right.
        float L = x + 70;
        const float A = R - 34;
        float limit = A;
        // The wider of score and clock decides. With R = 400, a score 60 wide and a clock 40 wide,
        // A is 366 and the title must end at 366 - 72 = 294. A live event without a score reserves
        // nothing here, since its chip goes on the bottom line.
        if (score) {
          const float a = text_right(dl, score_f, A, y + 30, text, *score);
          const float b = text_right(dl, clock_f, A, y + 54, dim, e.clock);
          limit = A - (std::max(a, b) + 12);
        } else if (!live_now) {
          const float a = text_right(dl, time_f, A, y + 30, dim, fmt_time(e.start));
          limit = A - (a + 12);
        }
        if (fol) {
          look::icon(dl, ImVec2(L + 7, y + 24), look::Icon::StarFilled, STAR);
          L += 22;
        }
        const look::Font tf = look::med(17);
        // The title keeps at least 60 points even when the right side leaves less.
        const float tw = std::max(limit - L, 60.0f);
        const auto lines0 = events_ui::title_lines(e, true);
        std::vector<std::string> lines;
        // Two team names get a line each and are cut separately, so a long first name cannot push
        // out the second. A single title is wrapped over two lines instead.
        if (lines0.size() == 2) lines = {look::fit(lines0[0], tf, tw), look::fit(lines0[1], tf, tw)};
        else lines = two_lines(lines0[0], tf, tw);
        float ty = y + 12;
        for (const auto& l : lines) {
          look::draw_text(dl, tf, ImVec2(std::round(L), std::round(ty)), text, l);
          ty += look::text_extent(l, tf).y;
        }
        // The second line moves right by the chip's 46 points and a gap of 8 only while the event
        // is live.
        float sx = x + 14;
        if (live_now) {
          events_ui::live_chip(dl, x + 14, y + 63);
          sx += 46 + 8;
        }
        const look::Font sf = look::med(14);
        text_left(dl, sf, sx, y + 74, second_col, look::fit(second, sf, std::max(A - sx, 0.0f)));
        look::icon(dl, ImVec2(R - 18, y + 30), look::Icon::ChevronRight, hot ? text : faint);
      } else {
        const float c = (y + Bt) / 2;
        // In wide rows the chip or the start time has a column of its own on the left, so the
        // pictures begin at x + 112 in both cases.
        if (live_now) events_ui::live_chip(dl, x + 16, c - 11);
        else text_left(dl, time_f, x + 16, c, dim, fmt_time(e.start));
        float P = x + 112;
        const auto pics = events_ui::wide_pictures(e, &icons);
        // P moves along as pictures are placed: an 80 × 45 picture takes 88 points with its gap, a
        // 36-point logo takes 44. The text starts wherever P ends up, after 8 more.
        if (e.logos.empty() || !e.art.empty()) {
          app.logo_at(dl, ImVec2(P, c - 22.5f), ImVec2(P + 80, c + 22.5f), pics[0], "", app.look.palette);
          P += 88;
        } else {
          app.logo_at(dl, ImVec2(P, c - 18), ImVec2(P + 36, c + 18), pics[0], "", app.look.palette);
          P += 44;
          if (pics.size() > 1) {
            app.logo_at(dl, ImVec2(P, c - 18), ImVec2(P + 36, c + 18), pics[1], "", app.look.palette);
            P += 44;
          }
        }
        P += 8;
        float A = R - 40;
        if (score) {
          const float a = text_right(dl, score_f, A, y + 24, text, *score);
          const float b = text_right(dl, clock_f, A, y + 46, dim, e.clock);
          A -= std::max(a, b) + 16;
        }
        float tx = P;
        if (fol) {
          look::icon(dl, ImVec2(P + 7, y + 24), look::Icon::StarFilled, STAR);
          tx = P + 22;
        }
        const look::Font tf = look::med(18), sf = look::med(14);
        // The star moves only the title, through tx. The second line keeps the edge at P.
        text_left(dl, tf, tx, y + 24, text, look::fit(e.title, tf, std::max(A - tx, 0.0f)));
        text_left(dl, sf, P, y + 46, second_col, look::fit(second, sf, std::max(A - P, 0.0f)));
        look::icon(dl, ImVec2(R - 20, c), look::Icon::ChevronRight, hot ? text : faint);
      }
      // The bar is 3 points high and ends one point inside the row's edges, so the border stays
      // visible around it.
      if (events_ui::progress_shown(e, now))
        kit::progress_bar(dl, ImVec2(x + 1, Bt - 4), ImVec2(R - 1, Bt - 1), e.fraction(now));
    }

    // Interaction.
    if (menu::wanted(r)) {
      // The entries are built only when a menu is wanted. Labels are copied in the same order, so
      // the picked index leads back to the entry and its action, and it is checked against the
      // size before use.
      const auto entries = events_ui::row_menu(e, channels, now, app.store.followed_teams);
      std::vector<std::string> labels;
      labels.reserve(entries.size());
      for (const auto& m : entries) labels.push_back(m.label);
      if (auto pick = menu::menu(r, e.title, labels); pick && *pick < entries.size())
        out.game = {e, entries[*pick].game};
    }
    vod::hover_text(r, events_ui::row_hover(!channels.empty()));
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // `out` has one place for the opened event and one for the menu's action. The row only fills
    // them in; acting on them is left to the caller.
    if (r.clicked) out.open = e;
  }
  ImGui::Dummy(ImVec2(0, 12 - 6));
  ImGui::PopStyleVar();
}

}  // namespace tulvitv::app
