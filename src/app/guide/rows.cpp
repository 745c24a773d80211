// The guide's rows: a scroll area that lays out only the rows in view. Each row has its channel
// cell and one cell per programme in the window; the remote's focus moves between cells, and the
// edge cells move the window by one slot.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/guide/guide.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/time_format.hpp"
#include "app/kit/focus.hpp"
#include "app/menu/menu.hpp"
#include "app/play/play.hpp"
#include "app/vod/hover.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app::guide {

namespace {

constexpr look::Color CATCHUP_BLUE{90, 176, 255, 255};
constexpr look::Color FAV_GOLD{255, 210, 63, 255};

// `cy` is the line's vertical centre and `x` its left edge: half the measured height is taken off,
// so text of different sizes lines up on the same `cy`.
void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view text) {
  const ImVec2 sz = look::text_extent(text, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, text);
}

Rect to_rect(ImVec2 a, ImVec2 b) { return Rect{{a.x, a.y}, {b.x, b.y}}; }

// The focused cell is brought into view when it is not wholly inside the area.
void keep_visible(ImGuiWindow* w, ImVec2 a, ImVec2 b) {
  // Only the vertical edges are tested, and a cell wholly in view causes no scroll, so moving the
  // focus within the view leaves the rows still.
  if (a.y < w->InnerClipRect.Min.y || b.y > w->InnerClipRect.Max.y)
    ImGui::ScrollToRect(w, ImRect(a, b), ImGuiScrollFlags_KeepVisibleEdgeY);
}

// A programme's title in its cell, placed by the rules: one line, two wrapped lines, or cut.
void title_in_cell(ImDrawList* dl, const api::Programme& p, float tx, float cell_left, float top, float w,
                   ImU32 col) {
  const look::Font f16 = look::med(16), f15 = look::med(15), f12 = look::med(12);
  const float title_w = look::text_w(p.title, f16);
  float widest = 0;
  // The words are measured only when the title overflows one line at size 16; otherwise `widest`
  // stays 0. They are measured at size 15 because the wrapped lines are drawn at that size.
  if (title_w > w)
    for (std::string_view word : words(p.title)) widest = std::max(widest, look::text_w(word, f15));
  const Placement place = placement(title_w, widest, w);
  if (place == Placement::Wrapped) {
    std::vector<std::string> lines = wrap(p.title, w, 2, [&](std::string_view s) { return look::text_w(s, f15); });
    // The last line is fitted again, so whatever text it ends up with is cut to `w`. The wrapped
    // form returns early and shows no times, as its lines are centred over the whole row height.
    if (!lines.empty()) lines.back() = look::fit(lines.back(), f15, w);
    const float lh = look::text_extent("Ag", f15).y;
    float y = top + (ROW_H - lh * static_cast<float>(lines.size())) / 2;
    for (const std::string& l : lines) {
      look::draw_text(dl, f15, ImVec2(tx, y), col, l);
      y += lh;
    }
    return;
  }
  const std::string shown = place == Placement::OneLine ? p.title.str() : look::fit(p.title, f16, w);
  text_mid(dl, f16, tx, top + 17, col, shown);
  text_mid(dl, f12, cell_left + 12, top + ROW_H - 13, look::faint(),
           fmt_time(p.start) + " \xE2\x80\x93 " + fmt_time(p.stop));
}

}  // namespace

ImGuiID channel_cell_id(ImGuiWindow* rows_win, int64_t stream_id) {
  // The id comes from the stream id, not the row index, so a row scrolled into or out of view, or
  // moved in the list, keeps its id and with it the focus.
  return ImHashData(&stream_id, sizeof stream_id, rows_win->GetID("gname"));
}

ImGuiID programme_cell_id(ImGuiWindow* rows_win, int64_t stream_id, int64_t start) {
  // Two hashes are chained: the stream id seeds the hash of the start time. A programme therefore
  // keeps its id when the time window moves, and programmes of different channels with the same
  // start get their own ids.
  const ImGuiID seed = ImHashData(&stream_id, sizeof stream_id, rows_win->GetID("prog"));
  return ImHashData(&start, sizeof start, seed);
}

// Lays out the visible rows, senses each cell and gathers what happened in locals and in `f`.
// Focus requests are answered in the same pass that draws the cells, while a new request made here
// is stored in `guide_ask` for a later frame, because the cell it names may not be in this frame's
// window.
float rows(App& app, const Gui& gui, Frame& f, std::optional<float> scroll_to) {
  const ItemView& list = *f.list;
  const size_t n = list.size();
  const Window& win = f.win;
  const float width = win.column + win.grid_w;
  const float view_h = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
  const float content_h = f.pitch * static_cast<float>(n);
  // A negative x leaves the horizontal scroll as it is. The offset is clamped to the scrollable
  // range: 100 rows at a pitch of 60 in a view of 600 allow 0 to 5400, and a list shorter than the
  // view allows only 0.
  if (scroll_to) ImGui::SetNextWindowScroll(ImVec2(-1.0f, std::clamp(*scroll_to, 0.0f, std::max(content_h - view_h, 0.0f))));
  // Only some rows are submitted, so the full height has to be declared here for the scroll range
  // to cover the whole list.
  ImGui::SetNextWindowContentSize(ImVec2(0, content_h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 8);
  // The extra 8 of width holds the scrollbar, so it does not cover the last cells.
  ImGui::BeginChild("guide-rows", ImVec2(width + 8, view_h), false, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar(2);
  ImGuiWindow* rw = ImGui::GetCurrentWindow();
  // This start position already includes the scroll, so `row_top` gives screen coordinates
  // directly, also for rows outside the view.
  const ImVec2 origin = rw->DC.CursorStartPos;
  // The range is half open: `last` is the first row below the view, which is why the edge rows
  // further down are `first - 1` and `last`.
  const auto [first, last] = kit::visible_rows(ImGui::GetScrollY(), view_h, f.pitch, n);
  const bool tv = app.shell.tv_layout;
  const int64_t now = win.now;
  auto row_top = [&](size_t i) { return origin.y + f.pitch * static_cast<float>(i); };

  std::optional<FocusAsk> next_ask;
  std::optional<FocusSpot> spot;
  std::optional<Selected> selected;
  auto focus_to = [&](size_t i) {
    app.catalog.live_channel = list[i].id;
    auto& c = app.guide.guide_row;
    c = CurrentRow{f.list, list[i].id, i};
  };

  // Before the rows, in the TV layout: the rows just outside the view take the focus too, undrawn,
  // so that Up and Down move past the edge; the current row is where a lost focus goes.
  if (tv && n > 0) {
    for (std::optional<size_t> edge : {first > 0 ? std::optional<size_t>(first - 1) : std::nullopt,
                                       last < n ? std::optional<size_t>(last) : std::nullopt}) {
      if (!edge) continue;
      const ImVec2 a(origin.x, row_top(*edge)), b(origin.x + width, row_top(*edge) + ROW_H);
      // The same id as the drawn channel cell is used, so once the scroll brings the row into view
      // its real cell already holds the focus.
      const kit::Response r = kit::sense_rect(channel_cell_id(rw, list[*edge].id), a, b, false);
      if (r.focused) ImGui::ScrollToRect(rw, ImRect(a, b), ImGuiScrollFlags_KeepVisibleEdgeY);
    }
  }
  if (tv && first < last) {
    // A current row scrolled out of view has no drawn cell this frame, so the first visible row
    // stands in for it.
    const size_t i = f.current && *f.current >= first && *f.current < last ? *f.current : first;
    const ImVec2 a(origin.x, row_top(i));
    // The guide is a Watch TV mode and fills that screen's row focus: a lost focus comes back here.
    app.live.row_focus = live::Spot{channel_cell_id(rw, list[i].id), rw, to_rect(a, ImVec2(a.x + win.column - 6, a.y + ROW_H))};
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const look::Font name_f = look::med(16), none_f = look::med(14);
  for (size_t i = first; i < last; ++i) {
    const api::Item& it = list[i];
    app.want_epg(it.id);
    const float top = row_top(i), left = origin.x, mid = top + ROW_H / 2;
    const ImVec2 cmin(left, top), cmax(left + win.column - 6, top + ROW_H);

    // The row's programmes in the window, and where a focus request for a time lands.
    const std::span<const api::Programme> ps = app.progs(it.id);
    // `shown` holds indices into `ps`, while `target` below is a position within `shown`: it is
    // compared with `k`, not with a programme index.
    const std::vector<size_t> shown = drawn(ps, win);
    const bool ask_here = f.ask && f.ask->stream_id == it.id;
    std::optional<size_t> target;
    if (ask_here && f.ask->t && !ps.empty()) target = focus_target(ps, shown, *f.ask->t);

    // The channel cell.
    const ImGuiID cid = channel_cell_id(rw, it.id);
    // A request without a time, or one whose time finds no cell, lands on the channel cell, so the
    // focus is not lost on a row without programmes.
    if (ask_here && (!f.ask->t || !target)) kit::give_focus(cid, rw);
    const kit::Response r = kit::sense_rect(cid, cmin, cmax, false);
    if (r.focused) {
      spot = FocusSpot{i, std::nullopt};
      // Right from the channel cell asks for the programme at the current time, but only while
      // that time is inside the window.
      if (f.right && win.now_visible) {
        next_ask = FocusAsk{it.id, now};
        focus::lock_arrows(cid, true, false);
      }
      if (tv) {
        focus_to(i);
        keep_visible(rw, cmin, cmax);
      }
    }
    // A channel cell selects what is running now. Later cells overwrite `selected`, so the last
    // focused or hovered one in drawing order wins.
    if (r.focused || r.hovered)
      if (const api::Programme* running = on_now(ps, now)) selected = Selected{it.id, *running};
    const bool fav = !app.store.kids && app.store.has_fav("Live", it.id);
    const bool lit = r.hovered || r.ring();
    dl->AddRectFilled(cmin, cmax, lit ? look::panel2() : look::panel(), 4);
    if (r.ring()) kit::inner_rect(dl, cmin, cmax, look::text(), 4, 2);
    else if (r.hovered) kit::inner_rect(dl, cmin, cmax, look::text(), 4, 1);
    const bool mark = it.archive_days >= 1;
    if (mark) dl->AddRectFilled(ImVec2(cmax.x - 7, top + 8), ImVec2(cmax.x - 4, cmax.y - 8), CATCHUP_BLUE, 2);
    const ChannelCell cell = channel_cell(f.portrait, app.store.show_numbers, it.num >= 1);
    if (cell.number_at) {
      const look::Font num_f = look::cond(cell.number_size);
      text_mid(dl, num_f, left + cell.number_at->first, mid + cell.number_at->second, look::faint(),
               std::to_string(it.num));
    }
    app.logo_at(dl, ImVec2(left + cell.logo_x, top + 10), ImVec2(left + cell.logo_x + 32, top + 42), it.icon, it.name,
                app.look.palette);
    const float nx = left + cell.name_x, ny = mid + cell.name_dy;
    // The name's room depends on the star and the catch-up mark, so a long name is cut before it
    // reaches either.
    const std::string name = look::fit(it.name, name_f, name_room(cmax.x - left, cell.name_x, fav, mark));
    text_mid(dl, name_f, nx, ny, look::text(), name);
    if (fav) look::icon(dl, ImVec2(nx + look::text_w(name, name_f) + 14, ny), look::Icon::StarFilled, FAV_GOLD);
    vod::hover_text(r, "Watch this channel");
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (r.clicked) f.watch = it;
    app.channel_menu(gui, r, it);

    // No programme in the window: the placeholder across the grid part.
    const float gl = win.grid_left;
    if (shown.empty()) {
      dl->AddRectFilled(ImVec2(gl, top), ImVec2(gl + win.grid_w, top + ROW_H), look::panel(), 4);
      // "Loading" needs a request made and no answer yet; a known but empty listing gets the other
      // text.
      const bool loading = app.catalog.listings_asked.contains(it.id) && !app.progs_known(it.id);
      text_mid(dl, none_f, gl + 12, mid, look::faint(), loading ? "Loading guide\xE2\x80\xA6" : "No program information");
      continue;
    }

    // The programme cells.
    for (size_t k = 0; k < shown.size(); ++k) {
      const api::Programme& p = ps[shown[k]];
      // The dereference relies on `drawn` listing only programmes that have a span in this window.
      const Span sp = *cell_span(win, p.start, p.stop);
      const ImVec2 pmin(gl + sp.x0, top), pmax(gl + sp.x1, top + ROW_H);
      const ImGuiID pid = programme_cell_id(rw, it.id, p.start);
      if (target && *target == k) kit::give_focus(pid, rw);
      const kit::Response c = kit::sense_rect(pid, pmin, pmax, false);
      if (c.focused) {
        // A programme that began before the window is remembered at the window's start: with a
        // start of 900 and a window from 1000, the spot is 1000.
        spot = FocusSpot{i, std::max<int64_t>(p.start, win.start)};
        // The edge cells move the window by one slot; the focus follows on the next frame.
        const bool fwd = f.right && k + 1 == shown.size(), back = f.left && k == 0;
        if (fwd || back) {
          if (auto t = live::edge_step<api::Programme>(ps, p, win.start, win.end, fwd)) {
            // Only the offset changes here. `win` stays as it was, so the remaining rows are drawn
            // with the same window as those above.
            app.guide.guide_offset += fwd ? 1 : -1;
            next_ask = FocusAsk{it.id, *t};
            focus::lock_arrows(pid, true, false);
          }
        }
        if (tv) {
          focus_to(i);
          keep_visible(rw, pmin, pmax);
        }
      }
      // The stop time is exclusive: at exactly `p.stop` the programme no longer airs and counts as
      // ended in the `activate` call below.
      const bool airing = p.start <= now && now < p.stop;
      const bool plit = c.hovered || c.ring();
      dl->AddRectFilled(pmin, pmax, airing || plit ? look::panel2() : look::panel(), 4);
      if (plit) kit::inner_rect(dl, pmin, pmax, look::text(), 4, 2);
      const bool replay = catchup_ok(it.archive_days, p.start, p.stop, now);
      // Text is clipped just inside the cell, so a title or time line wider than a narrow cell
      // cannot run into its neighbour.
      dl->PushClipRect(ImVec2(pmin.x + 2, pmin.y), ImVec2(pmax.x - 2, pmax.y), true);
      float tx = pmin.x + 12;
      if (replay) {
        look::icon(dl, ImVec2(tx + 6, top + 17), look::Icon::Replay, CATCHUP_BLUE);
        tx += 20;
      }
      // For a cell from 100 to 300 the text starts at 112 and has 180 of room; with the replay
      // icon it starts at 132 and has 160. Very narrow cells still get 10.
      title_in_cell(dl, p, tx, pmin.x, top, std::max(10.0f, pmax.x - tx - 8),
                    airing || plit ? look::text() : look::dim());
      dl->PopClipRect();
      if (c.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (plit || c.clicked) selected = Selected{it.id, p};
      // The order matters: `take_held` is called only for the focused cell, so other cells do not
      // ask for the hold.
      const bool held = c.focused && menu::take_held();
      // A tap (the TV layout's pointer, kept with Watch TV's state) acts like a click, not like OK.
      switch (activate(c.clicked, held, tv, app.live.pointer_input, airing, now >= p.stop, replay)) {
        case Outcome::Watch: f.watch = it; break;
        case Outcome::CatchUp: f.catchup = std::pair{it, p}; break;
        case Outcome::Options:
          f.options = std::pair{it, p};
          app.guide.guide_opener = live::Spot{pid, rw, to_rect(pmin, pmax)};
          break;
        case Outcome::None: break;
      }
    }
  }

  // The now line over the rows in view.
  if (win.now_visible) {
    // The line is drawn after the cells to lie over them, and before `EndChild` because `dl` is
    // the child's list.
    const ImRect clip = rw->InnerClipRect;
    dl->AddLine(ImVec2(win.now_x, clip.Min.y), ImVec2(win.now_x, clip.Max.y), look::text(), 2);
  }
  ImGui::EndChild();

  // Each value is written only when this frame produced one, so a frame without focus or hover
  // keeps the earlier spot and selection.
  if (next_ask) app.guide.guide_ask = next_ask;
  if (spot) app.guide.guide_spot = spot;
  if (selected) app.guide.guide_selected = selected;
  return view_h;
}

}  // namespace tulvitv::app::guide
