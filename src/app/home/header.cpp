// The Home page's header bar in the wide layout: brand, account line, shortcut buttons, provider
// button, clock, date and the announcements bell.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <ctime>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/home/draw.hpp"
#include "app/home/rules.hpp"
#include "app/home/topbar.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

using home::Box;

namespace {

ImVec2 v(float x, float y) { return ImVec2(x, y); }

struct HeadButton {
  std::string label;
  look::Icon icon;
  std::optional<Screen> opens;  // none: the provider button
};

}  // namespace

// The header bar over the top 72 points of `area` (wide layout); the screen a button asks for.
std::optional<Screen> App::home_header(Gui& gui, ImDrawList* dl, Box area) {
  (void)gui;
  std::optional<Screen> open;
  // y0 is the bar's centre line, not its top: the boxes span 19 either side of it, 38 in all.
  const float top = area.y0, y0 = top + 36;
  // The half-point offset centres the one-point line in the bar's last row, from 71 to 72.
  dl->AddLine(v(area.x0, top + 72 - 0.5f), v(area.x1, top + 72 - 0.5f), look::rule(), 1);

  // Brand.
  const look::Font brand_f = look::cond(26);
  const float bw = look::text_w("TulviTV", brand_f);
  // The box is 34 wider than the word, which starts 12 in and so leaves 22 on the right. bx1 is
  // also the left limit for the account line and the button row.
  const float bx0 = area.x0 + 36, bx1 = bx0 + bw + 34;
  look::slant(dl, v(bx0, y0 - 19), v(bx1, y0 + 19), look::gold(), false);
  home::text_left(dl, brand_f, area.x0 + 48, y0, look::bg(), "TulviTV");

  // Right end: bell, date, clock.
  const float right = area.x1 - 36;
  // This end is laid out from right to left, each box starting where the previous one ended. With
  // area.x1 at 1280 the bell begins at 1204; a date box of 120 and a clock box of 88 then put
  // clock_x0 at 996.
  const float bell_x0 = right - 40;
  // The announcements bell sits in Home's header; its panel and its fetch are its own.
  if (announce.bell.at({bell_x0, y0 - 19, right, y0 + 19}, look::panel2().u32(), store, look::dim().u32(), look::gold().u32()))
    save_store();
  // Date and clock come from one reading, so they cannot disagree around midnight.
  const std::tm now = local_now();
  const std::string date = bar_date(now), clock = bar_clock(now);
  const look::Font date_f = look::med(15), clock_f = look::cond(24);
  const float dw = look::text_w(date, date_f) + 28, cw = look::text_w(clock, clock_f) + 28;
  const float date_x0 = bell_x0 - dw;
  dl->AddRectFilled(v(date_x0, y0 - 19), v(bell_x0, y0 + 19), look::panel2());
  home::text_centred(dl, date_f, v(date_x0 + dw / 2, y0), look::dim(), date);
  const float clock_x0 = date_x0 - cw;
  dl->AddRectFilled(v(clock_x0, y0 - 19), v(date_x0, y0 + 19), look::text());
  home::text_centred(dl, clock_f, v(clock_x0 + cw / 2, y0), look::bg(), clock);

  // Buttons: the first is rightmost.
  std::vector<HeadButton> buttons{{"Settings", look::Icon::Settings, Screen::Settings},
                              {"Multiscreen", look::Icon::Multiscreen, Screen::Multiscreen},
                              {"Recordings", look::Icon::Record, Screen::LiveRecordings},
                              {"Search", look::Icon::Search, Screen::Search}};
  const look::Font label_f = look::med(17);
  std::optional<std::string> provider = home::provider_button(store);
  if (provider) {
    *provider = look::fit(*provider, label_f, 160);
    // Pushed last, so it is the leftmost button. The empty `opens` is what the width, id and
    // drawing code below test to treat it differently.
    buttons.push_back({*provider, static_cast<look::Icon>(34), std::nullopt});
  }
  // The provider keeps its label in both modes and Search is an icon in both; the rest follow
  // `labelled`. The 52 is 36 for the icon's side and 16 for the other, so a label 70 wide makes a
  // button of 122.
  auto width = [&](const HeadButton& b, bool labelled) {
    if (!b.opens) return look::text_w(b.label, label_f) + 52;
    if (!labelled || b.label == "Search") return 38.0f;
    return look::text_w(b.label, label_f) + 52;
  };
  // Both possible row widths are summed, with a gap of 10 per button, so that the plan can choose
  // before anything is drawn. Four icon buttons and a provider button of 132 come to 4 × 48 + 142
  // = 334.
  float labelled_w = 0, icons_w = 0;
  for (const HeadButton& b : buttons) {
    labelled_w += width(b, true) + 10;
    icons_w += width(b, false) + 10;
  }
  // The account line's status and expiry come with the sign-in reply.
  const std::string account_text = home::account_line(account(), signin.user_info);
  const look::Font acc_f = look::med(15);
  const float aw = account_text.empty() ? 0 : look::text_w(account_text, acc_f);
  const home::HeaderPlan plan = home::header_plan(labelled_w, icons_w, clock_x0, bx1, aw);

  // Account line.
  if (plan.account && !account_text.empty()) {
    // The strip starts 14 inside the brand's box, and its text begins 24 from the strip's lower
    // left corner. The lean moves the top edge right by about 12.
    const float ax0 = bx1 - 14, ax1 = ax0 + 44 + aw, lean = 0.32f * 38;
    // Clockwise from the top left, the order ImGui expects for the antialiased edge of a filled
    // convex polygon.
    const ImVec2 pts[4] = {v(ax0 + lean, y0 - 19), v(ax1 + lean, y0 - 19), v(ax1, y0 + 19), v(ax0, y0 + 19)};
    dl->AddConvexPolyFilled(pts, 4, look::panel2());
    home::text_left(dl, acc_f, bx1 + 10, y0, look::dim(), account_text);
  }

  // The button row, right to left from 16 left of the clock.
  float x1 = clock_x0 - 16;
  ImGui::PushID("home-act");
  for (const HeadButton& b : buttons) {
    // The same function that fed the sums above, so the row takes the width the plan was given.
    const float w = width(b, plan.labelled);
    const ImVec2 a(x1 - w, y0 - 19), c(x1, y0 + 19);
    // Advanced before the drawing branches, because the provider branch leaves the iteration
    // early.
    x1 = a.x - 10;
    // The provider's label changes with the chosen provider, so a fixed string keeps its id
    // stable.
    const ImGuiID id = ImGui::GetID(b.opens ? b.label.c_str() : "provider");
    kit::Response r = kit::sense_rect(id, a, c, false);
    const bool lit = r.hovered || r.ring();
    if (r.pressed) dl->AddRectFilled(a, c, look::panel2(), 6);
    else if (lit) dl->AddRectFilled(a, c, look::panel(), 6);
    kit::inner_rect(dl, a, c, lit ? look::text() : look::rule(), 6, 1);
    const float cy = y0;
    if (!b.opens) {
      home::text_left(dl, label_f, a.x + 16, cy, look::text(), b.label);
      look::icon(dl, v(c.x - 20, cy), b.icon, look::text());
      if (r.hovered) ImGui::SetTooltip("Switch provider");
      // Called on every frame with the button's response, not just after a click. The `continue`
      // then skips the code that would set `open`.
      provider_menu(gui, r);
      continue;
    }
    // The exact comparison works because `width` returns the literal 38 for icon buttons, while a
    // labelled one is at least 52.
    const bool icon_only = w == 38.0f;
    if (icon_only) {
      look::icon(dl, v((a.x + c.x) / 2, cy), b.icon, look::text());
      if (r.hovered)
        ImGui::SetTooltip("%s", b.label == "Search" ? "Search channels, movies, series  ( / )" : b.label.c_str());
    } else {
      look::icon(dl, v(a.x + 20, cy), b.icon, look::text());
      home::text_left(dl, label_f, a.x + 36, cy, look::text(), b.label);
    }
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The provider never gets here, so `opens` holds a screen. The caller does the switching; this
    // function just returns the request.
    if (r.clicked) open = b.opens;
  }
  ImGui::PopID();
  return open;
}

}  // namespace tulvitv::app
