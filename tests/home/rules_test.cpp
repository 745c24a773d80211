// The Home page's plain decisions: geometry, keys, upkeep, the prompt, the tile's figure fit, the
// header's plan, the bands' pages and holds, the usual channel and the Kids page geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "app/app.hpp"
#include "app/home/rules.hpp"
#include "fixture.hpp"
#include "support/tz.hpp"

using namespace tulvitv;
using namespace tulvitv::app::home;
using app::Screen;
using tulvitv::testing::at;
using tulvitv::testing::TzGuard;

namespace {

const std::vector<Screen> SCREENS{Screen::Live, Screen::Events, Screen::MyTv, Screen::Movies, Screen::Series};

}  // namespace

TEST(HomeGeometry, LayoutClassesAndBands) {
  auto p = page_geometry(899, 1000, false, Box{0, 60, 899, 936}, false, 42);
  EXPECT_EQ(p.layout, Layout::Portrait);
  EXPECT_FALSE(p.header);
  ASSERT_EQ(p.tiles.size(), 5u);
  EXPECT_FLOAT_EQ(p.tiles[0].w(), p.tiles[4].w());  // stacked, full width
  EXPECT_FLOAT_EQ(p.tiles[1].y0, p.tiles[0].y1 + 12);
  auto w = page_geometry(900, 1000, false, Box{0, 0, 900, 1000}, false, 42);
  EXPECT_EQ(w.layout, Layout::Wide);
  EXPECT_TRUE(w.header);

  // Content 649 with UP NEXT: the narrow bands; 650: the normal ones.
  auto narrow = page_geometry(1360, 721, false, Box{0, 0, 1360, 721}, true, 42);
  EXPECT_TRUE(narrow.narrow);
  EXPECT_FLOAT_EQ((narrow.on_now.y0 + narrow.on_now.y1) / 2, 721 - 33);
  EXPECT_FLOAT_EQ(narrow.up_next->y1, narrow.on_now.y0 - 6);
  auto roomy = page_geometry(1360, 722, false, Box{0, 0, 1360, 722}, true, 52);
  EXPECT_FALSE(roomy.narrow);
  EXPECT_FLOAT_EQ((roomy.on_now.y0 + roomy.on_now.y1) / 2, 722 - 44);
  EXPECT_FLOAT_EQ(roomy.up_next->h(), 52);
  EXPECT_FLOAT_EQ(roomy.divider, roomy.up_next->y0 - 12);
  // Sideways without a second band.
  auto side = page_geometry(800, 400, true, Box{0, 52, 800, 400}, false, 42);
  EXPECT_EQ(side.layout, Layout::Sideways);
  EXPECT_EQ(side.on_now, (Box{16, 350, 784, 392}));
  EXPECT_FLOAT_EQ(side.divider, 342);
}

TEST(HomeGeometry, TilePlacementAt1360x820) {
  auto g = page_geometry(1360, 820, false, Box{0, 0, 1360, 820}, false, 42);
  // L 36, R 1324, T 72 + 24, divider 732, B 710, s 16, u = (1288 − 48) / 4.5, r = (614 − 16) / 2.
  const float u = (1288 - 48) / 4.5f, r = (710 - 96 - 16) / 2.0f;
  const Box want[5] = {
      {36, 96, 36 + 1.5f * u, 96 + 2 * r + 16},
      {36 + 1.5f * u + 16, 96, 36 + 1.5f * u + 16 + 3 * u + 32, 96 + r},
      {36 + 1.5f * u + 16, 96 + r + 16, 36 + 1.5f * u + 16 + u, 96 + 2 * r + 16},
      {36 + 1.5f * u + 16 + u + 16, 96 + r + 16, 36 + 1.5f * u + 16 + 2 * u + 16, 96 + 2 * r + 16},
      {36 + 1.5f * u + 16 + 2 * (u + 16), 96 + r + 16, 36 + 1.5f * u + 16 + 3 * u + 32, 96 + 2 * r + 16},
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(g.tiles[i].x0, want[i].x0, 0.01) << i;
    EXPECT_NEAR(g.tiles[i].y0, want[i].y0, 0.01) << i;
    EXPECT_NEAR(g.tiles[i].x1, want[i].x1, 0.01) << i;
    EXPECT_NEAR(g.tiles[i].y1, want[i].y1, 0.01) << i;
  }
  EXPECT_NEAR(g.tiles[4].x1, 1324, 0.01);
}

TEST(HomeKeysTest, Table) {
  const std::vector<bool> none(5, false), movies_off{false, false, false, true, false};
  auto keys = [](auto f) {
    HomeKeys k;
    f(k);
    return k;
  };
  // "4" with Movies off: nothing; "5": Series.
  EXPECT_FALSE(home_keys(keys([](HomeKeys& k) { k.digit = 4; }), 0, SCREENS, movies_off, false, false).open);
  EXPECT_EQ(home_keys(keys([](HomeKeys& k) { k.digit = 5; }), 0, SCREENS, movies_off, false, false).open, Screen::Series);
  // "/" opens Search, in the TV layout too.
  EXPECT_EQ(home_keys(keys([](HomeKeys& k) { k.slash = true; }), 0, SCREENS, none, true, false).open, Screen::Search);
  // Enter: desktop opens the focused tile; the TV layout leaves it to the toolkit.
  EXPECT_EQ(home_keys(keys([](HomeKeys& k) { k.enter = true; }), 2, SCREENS, none, false, false).open, Screen::MyTv);
  EXPECT_FALSE(home_keys(keys([](HomeKeys& k) { k.enter = true; }), 2, SCREENS, none, true, false).open);
  // Arrows move the focus (desktop only) and drop the toolkit's focus; blocked keys do nothing.
  auto right = home_keys(keys([](HomeKeys& k) { k.right = true; }), 0, SCREENS, none, false, false);
  EXPECT_EQ(right.focus, 1u);
  EXPECT_TRUE(right.clear_focus);
  EXPECT_EQ(home_keys(keys([](HomeKeys& k) { k.right = true; }), 0, SCREENS, none, true, false).focus, 0u);
  EXPECT_EQ(home_keys(keys([](HomeKeys& k) { k.right = true; }), 0, SCREENS, none, false, true).focus, 0u);
  EXPECT_FALSE(home_keys(keys([](HomeKeys& k) { k.slash = true; }), 0, SCREENS, none, false, true).open);
  // Focus on an off tile goes back to 0.
  EXPECT_EQ(clamp_focus(3, movies_off), 0u);
  EXPECT_EQ(clamp_focus(9, none), 4u);
}

// The remote's Up from a band row: the tile straight above the row's left edge, however much
// shorter a tile beside it is; none when no tile spans that point or the one there is off.
TEST(HomeKeysTest, TileAboveABandRow) {
  // The 1920 × 1080 TV page in points: Watch TV tall on the left, Library short beside it, the
  // sports tile above Library.
  const Box watch{36, 474, 482, 670}, sports{498, 96, 1421, 375}, library{498, 509, 795, 670};
  const std::vector<std::optional<Box>> tiles{watch, sports, library};
  struct Case {
    const char* name;
    Box row;
    std::vector<std::optional<Box>> tiles;
    std::optional<size_t> tile;
  } cases[] = {
      {"under Watch TV", {150, 707, 496, 743}, tiles, 0},
      {"under Library, the lowest of two", {560, 707, 700, 743}, tiles, 2},
      {"past every tile", {1500, 707, 1600, 743}, tiles, std::nullopt},
      {"Watch TV off", {150, 707, 496, 743}, {std::nullopt, sports, library}, std::nullopt},
      {"a tile below the row", {150, 300, 496, 336}, tiles, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tile_above(c.tiles, c.row), c.tile) << c.name;
}

TEST(HomeUpkeep, Schedule) {
  EXPECT_EQ(sports_upkeep(ScheduleState::Never, false, false, 0), SportsAsk::First);
  EXPECT_EQ(sports_upkeep(ScheduleState::Never, true, false, 0), SportsAsk::None);
  EXPECT_EQ(sports_upkeep(ScheduleState::Never, false, true, 0), SportsAsk::First);
  EXPECT_EQ(sports_upkeep(ScheduleState::Failed, false, false, 1e6), SportsAsk::None);
  EXPECT_EQ(sports_upkeep(ScheduleState::Loaded, false, false, 300), SportsAsk::None);
  EXPECT_EQ(sports_upkeep(ScheduleState::Loaded, false, false, 300.5), SportsAsk::Refresh);
  EXPECT_EQ(sports_upkeep(ScheduleState::Loaded, false, true, 1e6), SportsAsk::None);
}

TEST(HomeUpkeep, PromptDue) {
  store::Store s;
  s.first_use = 1'000'000;
  s.recent.resize(1);
  s.tour_seen = true;
  s.player = "auto";
  const int64_t week = 604'800;
  auto yes = [] { return true; };
  EXPECT_TRUE(prompt_due(s, s.first_use + week, false, yes));
  EXPECT_FALSE(prompt_due(s, s.first_use + week - 1, false, yes));
  EXPECT_FALSE(prompt_due(s, s.first_use + week, false, [] { return false; }));
  for (const char* p : {"App", "auto ", "mpv"}) {
    s.player = p;
    EXPECT_FALSE(prompt_due(s, s.first_use + week, false, yes)) << p;
  }
  s.player = "app";
  EXPECT_TRUE(prompt_due(s, s.first_use + week, false, yes));
  s.tour_seen = false;
  EXPECT_FALSE(prompt_due(s, s.first_use + week, false, yes));
  EXPECT_TRUE(prompt_due(s, s.first_use + week, true, yes));
  s.recent.clear();
  EXPECT_FALSE(prompt_due(s, s.first_use + week, true, yes));
  s.recent.resize(1);
  s.last_channel_asked = true;
  EXPECT_FALSE(prompt_due(s, s.first_use + week, true, yes));
  s.last_channel_asked = false;
  s.first_use = 0;
  EXPECT_FALSE(prompt_due(s, week * 10, true, yes));
}

TEST(HomeTile, FiguresAndStrip) {
  auto more = [](size_t) { return 40.0f; };
  // 0 … 400: room from 24 to 376 = 352.
  EXPECT_EQ(figures_fit({100, 100, 100}, 0, 400, false, more), (std::pair<size_t, bool>(3, false)));
  EXPECT_EQ(figures_fit({100, 100, 100, 100}, 0, 400, false, more), (std::pair<size_t, bool>(3, false)));
  // The sports tile keeps room for "+{}": 100 + 26 + 100 + 26 + 40 = 292 fits with 2.
  EXPECT_EQ(figures_fit({100, 100, 100, 100}, 0, 400, true, more), (std::pair<size_t, bool>(2, false)));
  EXPECT_EQ(figures_fit({300, 300}, 0, 400, true, more), (std::pair<size_t, bool>(1, true)));
  EXPECT_EQ(figures_fit({900}, 0, 400, true, more), (std::pair<size_t, bool>(1, false)));  // never tested

  EXPECT_TRUE(strip_shown(Layout::Portrait, 150, true, false));
  EXPECT_FALSE(portrait_line(150));
  EXPECT_FALSE(strip_shown(Layout::Portrait, 140, true, false));
  EXPECT_TRUE(portrait_line(140));
  EXPECT_TRUE(strip_shown(Layout::Portrait, 170, true, false));
  EXPECT_TRUE(portrait_line(170));
  EXPECT_TRUE(strip_shown(Layout::Wide, 10, false, true));  // an off tile keeps the room
  EXPECT_FALSE(strip_shown(Layout::Wide, 500, false, false));
  EXPECT_FALSE(strip_shown(Layout::Sideways, 127, true, false));
  EXPECT_EQ(row_columns(468), 2);
  EXPECT_EQ(row_columns(467), 1);
  // Rows 52 high on a 60 pitch, ending 12 above the title: from 100 to a title at 224, two lines.
  EXPECT_EQ(rows_that_fit(5, 1, 100, 224), 2u);
  EXPECT_EQ(rows_that_fit(5, 2, 100, 224), 4u);
  EXPECT_EQ(rows_that_fit(3, 2, 100, 224), 3u);
  EXPECT_EQ(rows_that_fit(5, 2, 100, 163), 0u);  // not even the first line
  EXPECT_EQ(rows_that_fit(5, 2, 100, 164), 2u);
}

TEST(HomeHeader, PlanAccountAndProvider) {
  EXPECT_TRUE(header_plan(300, 150, 1000, 200, 100).labelled);
  auto icons = header_plan(700, 300, 1000, 200, 100);  // room 1000 − 16 − (200 + 100 + 60) = 624
  EXPECT_FALSE(icons.labelled);
  EXPECT_TRUE(icons.account);
  EXPECT_FALSE(header_plan(700, 700, 1000, 200, 100).account);

  TzGuard tz("UTC");
  const api::Account a{"http://127.0.0.1:1", "alice", "p"};
  api::UserInfo info;
  EXPECT_EQ(account_line(a, info), "ALICE  \xC2\xB7  NO EXPIRY");
  info.exp_date = at(15, 12);
  EXPECT_EQ(account_line(a, info), "ALICE  \xC2\xB7  EXPIRES DEC 15, 2026");
  EXPECT_EQ(account_line(a, std::nullopt), "ALICE");
  EXPECT_EQ(account_line(std::nullopt, info), "");

  store::Store s;
  s.account = a;
  s.providers.resize(2);
  s.providers[0].name = "One";
  s.providers[0].account = {"http://127.0.0.1:2", "bob", "p"};
  s.providers[1].name = "Two";
  s.providers[1].account = {"http://127.0.0.1:3", "carol", "p"};
  EXPECT_FALSE(provider_button(s));
  s.providers[1].account = a;
  EXPECT_EQ(provider_button(s), "Two");
  s.providers.resize(1);
  s.providers[0].account = a;
  EXPECT_FALSE(provider_button(s));
}

TEST(HomeBands, PagesHoldsAndDots) {
  EXPECT_EQ(pages({100, 100, 100}, 250), (std::vector<std::pair<size_t, size_t>>{{0, 2}, {2, 3}}));
  EXPECT_EQ(pages({400, 50}, 250), (std::vector<std::pair<size_t, size_t>>{{0, 1}, {1, 2}}));  // a page of its own
  EXPECT_EQ(pages({}, 250).size(), 0u);
  EXPECT_EQ(dots(8, 10), (std::pair<size_t, size_t>(8, 0)));
  EXPECT_EQ(dots(1, 3), (std::pair<size_t, size_t>(3, 1)));

  EXPECT_FALSE(band_repaint(1, choose_page(std::nullopt, false, 13, 1)));
  EXPECT_EQ(choose_page(std::nullopt, false, 12.1, 1).fade, 1.0f);  // one page never fades
  // A held band keeps its page, fully shown, and for 6 s after the pointer leaves.
  const Hold h{0, 20};
  EXPECT_EQ(choose_page(h, true, 40, 3).page, 0u);
  EXPECT_EQ(choose_page(h, true, 24.05, 3).fade, 1.0f);
  EXPECT_EQ(choose_page(h, false, 25.9, 3).page, 0u);
  EXPECT_EQ(choose_page(h, false, 26.1, 3).page, (static_cast<size_t>(26.1 / 6)) % 3);
  // A focused row shows its own page, fully: the clock may have turned the band to the next one
  // in the frame the focus arrived (12.1 s: page 2 of 3, fading in).
  const std::vector<std::pair<size_t, size_t>> three{{0, 2}, {2, 3}, {3, 5}};
  const PageChoice turned = choose_page(std::nullopt, true, 12.1, 3);
  ASSERT_EQ(turned.page, 2u);
  for (const auto& [row, page] : std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 0}, {2, 1}, {4, 2}}) {
    const PageChoice c = focused_page(turned, three, row);
    EXPECT_EQ(c.page, page) << "row " << row;
    EXPECT_EQ(c.fade, page == 2 ? turned.fade : 1.0f) << "row " << row;
  }
  EXPECT_EQ(focused_page(turned, three, 9).page, 2u);  // a row past the list changes nothing
}

TEST(HomeBands, PageTurnFadesInOverAQuarterSecond) {
  // The clock turns pages every 6 s; a new page's rows fade in over 0.25 s, a frame every 1/32 s,
  // and after the fade the band sleeps until the next turn.
  struct Case {
    double t;
    size_t page;
    float fade;
    double repaint;
  };
  for (const Case& c : std::vector<Case>{{12.001, 2, 0.004f, 0.03125 - 0.001},
                                          {12.125, 2, 0.5f, 0.03125},
                                          {12.2, 2, 0.8f, 0.21875 - 0.2},
                                          {12.24, 2, 0.96f, 0.01},
                                          {12.249, 2, 0.996f, 0.005},  // never a busy wait
                                          {12.25, 2, 1.0f, 5.75},
                                          {13, 2, 1.0f, 5},
                                          {17.995, 2, 1.0f, 0.02},
                                          {18.0625, 0, 0.25f, 0.03125}}) {
    SCOPED_TRACE(c.t);
    const PageChoice pc = choose_page(std::nullopt, false, c.t, 3);
    EXPECT_EQ(pc.page, c.page);
    EXPECT_NEAR(pc.fade, c.fade, 1e-5);
    EXPECT_NEAR(*band_repaint(3, pc), c.repaint, 1e-9);
  }
  // Driven by its own repaints, each arriving a little late, a turn costs its own frame and eight
  // of fade that rise to 1, then none until the next turn.
  for (double late : {0.0, 0.002, 0.011}) {
    SCOPED_TRACE(late);
    double t = 6.0 + late;
    std::vector<float> fades;
    while (t < 12) {
      const PageChoice pc = choose_page(std::nullopt, false, t, 2);
      fades.push_back(pc.fade);
      t += *band_repaint(2, pc) + late;
    }
    EXPECT_EQ(fades.size(), 9u);
    EXPECT_TRUE(std::is_sorted(fades.begin(), fades.end()));
    EXPECT_LT(fades.front(), 0.05f);
    EXPECT_EQ(fades.back(), 1.0f);
  }
}

TEST(HomeBands, UsualChannel) {
  TzGuard tz("UTC");
  std::vector<store::Recent> rec(2);
  rec[0].stream_id = 1;
  rec[0].seen = {at(12, 20, 40), at(13, 20, 15)};
  rec[1].stream_id = 2;
  rec[1].seen = {at(13, 19, 0)};
  EXPECT_EQ(usual_channel(rec, at(14, 20, 5)), 1);
  EXPECT_FALSE(usual_channel(rec, at(14, 21, 0)));
  // Stamps of today do not count; two on one day count once.
  rec[0].seen = {at(13, 20, 10), at(13, 20, 50), at(14, 20, 1)};
  EXPECT_FALSE(usual_channel(rec, at(14, 20, 5)));
  // Equal counts: the one nearer the front.
  rec[0].seen = {at(11, 20, 0), at(12, 20, 0), at(13, 20, 0)};
  rec[1].seen = {at(10, 20, 0), at(12, 20, 30), at(13, 20, 30)};
  EXPECT_EQ(usual_channel(rec, at(14, 20, 5)), 1);
  rec[1].seen.insert(rec[1].seen.begin(), at(9, 20, 0));
  EXPECT_EQ(usual_channel(rec, at(14, 20, 5)), 2);
}

TEST(HomeBands, SeriesRowAndFollowedGame) {
  store::Resume r;
  r.kind = "Series";
  r.id = 7;
  r.name = "Show";
  r.season = 2;
  r.episode_num = 5;
  r.duration_ms = 100'000;
  r.position_ms = 96'000;
  auto row = series_row({r});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->head, "Next episode");
  EXPECT_EQ(row->go, (TickGo{TickGo::Series{7}}));
  r.position_ms = 50'000;
  row = series_row({r});
  EXPECT_EQ(row->head, "S2 E5");
  EXPECT_TRUE(std::holds_alternative<TickGo::Resume>(row->go.v));
  store::Resume film = r;
  film.kind = "Movie";
  EXPECT_FALSE(series_row({film}));

  TzGuard tz("UTC");
  events::Event a, b, c;
  a.title = "A", a.start = at(14, 20), a.league = "Champions League", a.state = "pre";
  b.title = "B", b.start = at(14, 18), b.state = "pre";
  c.title = "C", c.start = at(14, 9), c.end = at(14, 11), c.state = "pre";  // over at noon
  auto only = [](std::string t) { return [t](const events::Event& e) { return e.title == t; }; };
  EXPECT_EQ(pick_followed({a, b, c}, at(14, 12), [](const events::Event&) { return true; })->title, "B");
  EXPECT_FALSE(pick_followed({a, b, c}, at(14, 12), only("C")));
  EXPECT_EQ(upcoming_head(a, at(14, 12), false), "8:00 PM \xC2\xB7 UCL");
  EXPECT_EQ(upcoming_head(a, at(14, 12), true), "8:00 PM");
  EXPECT_EQ(upcoming_head(a, at(13, 12), false), "Tomorrow 8:00 PM \xC2\xB7 UCL");
}

TEST(KidsGeometryTest, PortraitAndWide) {
  auto p = kids_geometry(true, Box{0, 60, 899, 936}, 5);
  EXPECT_EQ(p.max_cards, 3u);
  EXPECT_EQ(p.cards.size(), 3u);
  EXPECT_FLOAT_EQ(p.tiles[0].w(), 899 - 28);  // stacked, full width
  EXPECT_FLOAT_EQ(p.tiles[1].y0, p.tiles[0].y1 + 12);
  EXPECT_FLOAT_EQ(p.heading, 922 - (72 * 3 - 8) - 8 - 44);
  auto w = kids_geometry(false, Box{0, 72, 900, 1000}, 5);
  EXPECT_EQ(w.cards.size(), 4u);
  EXPECT_FLOAT_EQ(w.tiles[0].y0, w.tiles[1].y0);  // side by side
  EXPECT_FLOAT_EQ(w.tiles[0].y1, w.heading - 16);
  auto none = kids_geometry(false, Box{0, 72, 900, 1000}, 0);
  EXPECT_FLOAT_EQ(none.heading, 980 - 30 - 8 - 44);
  EXPECT_TRUE(none.cards.empty());
}
