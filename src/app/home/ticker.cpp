// One what-is-on band: the slanted tab, the rows of the current page (measured all, drawn the
// page), the hold, the page indicator and the repaint for the next turn.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/home/draw.hpp"
#include "app/home/rules.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

using home::Box;

namespace {

constexpr look::Color LIVE_RED{229, 33, 46, 255};
ImVec2 v(float x, float y) { return ImVec2(x, y); }

}  // namespace

// Draws the band and returns the click areas of the rows it drew, but senses no clicks itself. The
// caller must turn each area into a widget under the same id, or the rows can be neither clicked
// nor focused.
std::vector<home::Hit> App::home_ticker(Gui& gui, ImDrawList* dl, Box rect, std::string_view label,
                                           std::string_view key, std::vector<home::TickItem> rows) {
  std::vector<home::Hit> out;
  const float cy = (rect.y0 + rect.y1) / 2;
  const look::Font tab_f = look::cond(20);
  const float tab_right = rect.x0 + look::text_w(label, tab_f) + 40;
  dl->AddRectFilled(v(tab_right - 10, cy - 21), v(rect.x1, cy + 21), look::panel());
  // The right edge slants by 13.44 over the tab's height of 42. The corners run clockwise, as
  // ImGui expects for filled shapes. The panel is drawn first so that the tab covers their
  // overlap.
  const ImVec2 tab[4] = {v(rect.x0, cy - 21), v(tab_right, cy - 21), v(tab_right - 13.44f, cy + 21), v(rect.x0, cy + 21)};
  dl->AddConvexPolyFilled(tab, 4, look::text());
  home::text_left(dl, tab_f, rect.x0 + 14, cy, look::bg(), label);

  const float items_left = tab_right + 8;
  const float W = rect.x1 - items_left;
  // The strip kept free on the right holds the page indicator: a W of 1000 leaves 936 for rows on
  // the desktop.
  const float space = W - (look::PHONE ? 52 : 64);
  const look::Font pill_f = look::med(13), head_f = look::cond(17), body_f = look::med(16);
  const bool up = key == "home-up";

  // With no rows there is nothing to page, so the band shows a message and leaves before the hold
  // and the repaint.
  if (rows.empty()) {
    const Catalog* live = catalog.catalog(api::Kind::Live);
    const std::string text = home::band_empty_text(live, home_empty_channels_msg());
    home::text_left(dl, body_f, items_left + 14, cy, look::dim(), look::fit(text, body_f, rect.x1 - items_left - 28));
    return out;
  }

  // Measure and page.
  const float head_cap = std::max(0.33f * W, 160.0f);
  std::vector<float> widths;
  widths.reserve(rows.size());
  const float live_w = look::text_w("LIVE", pill_f);
  // The sums mirror the drawing below: 22 is the pill's padding of 12 plus a gap of 10, and 44 is
  // the 22 on either side of a separator. Change both together, or pages will not fit their rows.
  // With W at 1000 a heading counts for at most 330 and a body for 600.
  for (const auto& r : rows)
    widths.push_back((r.live ? live_w + 22 : 0) + std::min(look::text_w(r.head, head_f), head_cap) + 10 +
                     std::min(look::text_w(r.body, body_f), 0.6f * W) + 44);
  const auto pages = home::pages(widths, space);

  // The hold: the pointer over the rows area, or a row with keyboard focus.
  std::vector<ImGuiID> ids(rows.size());
  std::optional<size_t> focused_row;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Ids come from the band's key and the row's index over all pages, so a row keeps its id
    // whichever page is showing.
    ids[i] = home::pair_id(key, i);
    if (kit::has_focus(ids[i])) focused_row = i;
  }
  const bool over = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(v(items_left, cy - 21), v(rect.x1, cy + 21));
  const bool held = over || focused_row;
  const std::string hold_key = std::string(key) + "/hold";
  std::optional<home::Hold> hold;
  if (auto it = home.band_holds.find(hold_key); it != home.band_holds.end()) hold = it->second;
  home::PageChoice pc = home::choose_page(hold, held, gui.time, pages.size());
  // The focused row's page overrides the choice above, so the focus does not sit on a row that is
  // not drawn.
  if (focused_row) pc = home::focused_page(pc, pages, *focused_row);
  // Stored after the focus correction and stamped anew on each held frame, so the time is that of
  // the last frame the band was held.
  if (held) home.band_holds[hold_key] = home::Hold{pc.page, gui.time};

  // Rows of the page.
  const auto [begin, end] = pages[pc.page];
  // The fade reaches the rows' pills and texts only (premultiplied colours, all four channels).
  auto faded = [fade = pc.fade](look::Color c) { return home::scaled(c, fade); };
  float x = items_left + 8;
  for (size_t i = begin; i < end; ++i) {
    const home::TickItem& r = rows[i];
    const float start = x;
    if (r.live) {
      const float pw = live_w + 12;
      dl->AddRectFilled(v(x, cy - 10), v(x + pw, cy + 10), faded(LIVE_RED), 2);
      home::text_centred(dl, pill_f, v(x + pw / 2, cy), faded(look::Color{255, 255, 255, 255}), "LIVE");
      x += pw + 10;
    }
    // A very narrow phone band drops the heading to leave the body room; the UP NEXT band keeps
    // it.
    if (!(look::PHONE && W <= 260 && !up)) {
      const std::string head = look::fit(r.head, head_f, head_cap);
      x += home::text_left(dl, head_f, x, cy, faded(look::text()), head) + 10;
    }
    // The last row on a page may use all the space left. On the desktop a row with another after
    // it is capped: with W at 1000 and 736 left, it gets 600.
    float allowed = (items_left + space) - x;
    if (!look::PHONE && i + 1 < end) allowed = std::min(allowed, 0.6f * W);
    const std::string body = look::fit(r.body, body_f, std::max(allowed, 0.0f));
    const float bw = home::text_left(dl, body_f, x, cy, faded(look::dim()), body);
    const float x_end = x + bw + 22;
    // Reaches 8 before the row and 14 past its text, clipped to the rows area. The first row
    // starts 8 in, so its box begins exactly at `items_left`.
    const Box hit{std::max(start - 8, items_left), cy - 18, std::min(x_end - 8, rect.x1), cy + 18};
    if (kit::has_focus(ids[i]))
      kit::inner_rect(dl, v(hit.x0, hit.y0), v(hit.x1, hit.y1), look::text(), 4, 2);
    else if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(v(hit.x0, hit.y0), v(hit.x1, hit.y1)))
      kit::inner_rect(dl, v(hit.x0, hit.y0), v(hit.x1, hit.y1), look::text(), 4, 1);
    out.push_back(home::Hit{ids[i], hit, r.go});
    if (i + 1 < end) dl->AddLine(v(x_end, cy - 12), v(x_end, cy + 12), look::rule(), 1);
    x = x_end + 22;
  }

  // Page indicator and the next repaint.
  if (pages.size() >= 2) {
    if (look::PHONE) {
      home::text_right(dl, look::med(14), rect.x1 - 12, cy, look::dim(),
                       std::to_string(pc.page + 1) + "/" + std::to_string(pages.size()));
    } else {
      // Dots are placed from the right edge: with three, their centres lie 40, 28 and 16 before
      // it.
      const auto [n, lit] = home::dots(pc.page, pages.size());
      for (size_t k = 0; k < n; ++k)
        dl->AddCircleFilled(v(rect.x1 - 16 - 12 * static_cast<float>(n - 1 - k), cy), 3,
                            k == lit ? look::text() : look::rule());
    }
  }
  if (auto after = home::band_repaint(pages.size(), pc)) gui.repaint_after(*after);
  return out;
}

}  // namespace tulvitv::app
