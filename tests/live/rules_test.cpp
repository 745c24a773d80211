// The Watch TV screen's decisions without a window: geometry, texts, keys, the number entry on an
// injected clock, the mode switch and the back key.
#include <gtest/gtest.h>

#include "app/look/fonts.hpp"
#include "app/live/rules.hpp"
#include "app/kit/controls.hpp"

using namespace tulvitv;
using namespace tulvitv::app::live;

namespace {

api::Item ch(int64_t id, int64_t num = 0) {
  api::Item it;
  it.id = id;
  it.num = num;
  return it;
}

}  // namespace

TEST(LiveRules, LayoutClassAndPaneSizes) {
  EXPECT_EQ(geometry(880, 1000, false), Geometry::Portrait);
  EXPECT_EQ(geometry(950, 1000, false), Geometry::Wide);
  EXPECT_EQ(geometry(1360, 820, false), Geometry::Wide);
  EXPECT_EQ(geometry(900, 400, true), Geometry::Sideways);

  struct Case {
    Geometry g;
    float W, H;
    bool catchup;
    std::optional<float> fixed, desc;
    float group_w, info_w, list_h;
    std::optional<float> info_h;
  } cases[] = {
      {Geometry::Wide, 1099, 700, false, {}, {}, 170, 310, 700, {}},
      {Geometry::Wide, 1100, 700, false, {}, {}, 220, 380, 700, {}},
      {Geometry::Sideways, 1100, 300, false, {}, {}, 0, 380, 300, {}},
      {Geometry::Sideways, 800, 300, true, {}, {}, 0, 310, 300, {}},
      // Portrait, On Now: min(230 + 0 + 30, H − 2 × 71 − 46).
      {Geometry::Portrait, 850, 900, false, {}, {}, 0, -16, 900 - 260 - 16, 260},
      // The description counts at most 46 points.
      {Geometry::Portrait, 850, 900, false, 300, 80, 0, -16, 900 - 376 - 16, 376},
      // A short screen: the list keeps two rows and 46 points.
      {Geometry::Portrait, 850, 400, false, {}, {}, 0, -16, 400 - 212 - 16, 212},
      // Catch Up: round(0.45 × 901) = round(405.45).
      {Geometry::Portrait, 850, 901, true, {}, {}, 0, -16, 901 - 405 - 16, 405},
  };
  for (const auto& c : cases) {
    Panes p = pane_sizes(c.g, c.W, c.H, c.catchup, 71, c.fixed, c.desc);
    EXPECT_EQ(p.group_w, c.group_w) << c.W;
    EXPECT_EQ(p.info_w, c.info_w) << c.W;
    EXPECT_EQ(p.list_h, c.list_h) << c.H;
    EXPECT_EQ(p.info_h, c.info_h) << c.H;
  }
  EXPECT_EQ(list_width(1000, 380), 604);
  EXPECT_EQ(list_width(500, 380), 300);
  EXPECT_EQ(list_width(800, -16), 800);  // portrait: the whole width
}

TEST(LiveRules, RowHeightFollowsTheTextScale) {
  struct Case {
    float scale;
    bool phone;
    float h;
  } cases[] = {{1.0f, false, 60}, {1.3f, false, 71}, {1.5f, false, 78}, {1.0f, true, 55}};
  for (const auto& c : cases) {
    app::look::TEXT_SIZE = c.scale;
    app::look::PHONE = c.phone;
    EXPECT_EQ(tulvitv::app::kit::row_h(), c.h) << c.scale;
  }
  app::look::TEXT_SIZE = 1.0f;
  app::look::PHONE = false;
}

TEST(LiveRules, TagsAndLabels) {
  using V = std::vector<std::string>;
  EXPECT_EQ(channel_tags(7, 0, true), V{"Channel 7"});
  EXPECT_EQ(channel_tags(7, 1, true), (V{"Channel 7", "Catch-up 1 day"}));
  EXPECT_EQ(channel_tags(7, 3, false), V{"Catch-up 3 days"});
  EXPECT_EQ(channel_tags(0, 0, true), V{});
  EXPECT_EQ(channel_tags(-4, 0, true), V{});
  EXPECT_EQ(number_text(0, true), "");
  EXPECT_EQ(number_text(12, true), "12");
  EXPECT_EQ(number_text(12, false), "");
  EXPECT_EQ(channel_line_label("News 24", {"Channel 7", "Catch-up 3 days"}), "News 24, Channel 7, Catch-up 3 days");
  EXPECT_EQ(channel_line_label("News 24", {}), "News 24, ");
  EXPECT_EQ(joined_tags({"Channel 7", "Catch-up 1 day"}), "Channel 7  \xC2\xB7  Catch-up 1 day");
  EXPECT_EQ(row_tooltip(0), "Double-click to watch");
  EXPECT_EQ(row_tooltip(2), "Double-click to watch \xC2\xB7 catch-up available");

  std::vector<app::GroupRow> groups{{"__all", "All Channels", false}, {"9", "Night", true}};
  EXPECT_EQ(group_labels(groups, false), (V{"All Channels", "\xF0\x9F\x94\x92 Night"}));
  EXPECT_EQ(group_labels(groups, true), (V{"All Channels", "Night"}));
}

TEST(LiveRules, EmptyTexts) {
  struct Case {
    std::string_view group;
    bool catchup, tv;
    std::string_view text;
  } cases[] = {
      {"__recent", false, false, "Channels you watch appear here."},
      {"__recent", true, true, "None of the channels you watched lately has catch-up."},
      {"__fav", false, false, "No favorite channels yet. Right-click a channel to add it."},
      {"__fav", false, true, "No favorite channels yet. Pick a channel and choose Add to Favorites."},
      {"__fav", true, false, "None of your favorite channels has catch-up."},
      {"__all", false, true, "No channels in this category"},
      {"17", false, false, "No channels in this category"},
      {"17", true, false, "No channels with catch-up in this category"},
  };
  for (const auto& c : cases) EXPECT_EQ(empty_text(c.group, c.catchup, c.tv), c.text) << c.group;
  EXPECT_EQ(empty_text("3", false, false).size(), 28u);
}

TEST(LiveRules, RowGeometry) {
  EXPECT_EQ(row_geometry(true).logo_cx, 62);
  EXPECT_EQ(row_geometry(true).name_x, 88);
  EXPECT_EQ(row_geometry(false).logo_cx, 26);
  EXPECT_EQ(row_geometry(false).name_x, 52);
}

TEST(LiveRules, SelectionOfTheCurrentChannel) {
  std::vector<api::Item> list{ch(10), ch(11), ch(12)};
  struct Case {
    std::optional<int64_t> current;
    bool catchup;
    std::optional<size_t> row;
    std::optional<int64_t> make;
  } cases[] = {
      {std::nullopt, false, 0, 10},
      {11, false, 1, std::nullopt},
      {99, false, std::nullopt, std::nullopt},  // On Now keeps it current, no row selected
      {99, true, 0, 10},                        // Catch Up takes the first channel
  };
  for (const auto& c : cases) {
    Selection s = select_current(list, c.current, c.catchup);
    EXPECT_EQ(s.row, c.row);
    EXPECT_EQ(s.make_current, c.make);
  }
  // A hint that still points at the current channel is taken; a stale one is not.
  EXPECT_EQ(select_current(list, 12, false, 2).row, 2u);
  EXPECT_EQ(select_current(list, 11, false, 2).row, 1u);
  EXPECT_EQ(select_current(list, 11, false, 9).row, 1u);
  Selection none = select_current({}, std::nullopt, false);
  EXPECT_FALSE(none.row);
  EXPECT_FALSE(none.make_current);
}

TEST(LiveRules, ArrowsPagesAndKeepInView) {
  EXPECT_EQ(arrow_step(2, 5, false, true), 3u);
  EXPECT_EQ(arrow_step(4, 5, false, true), std::nullopt);  // not past the last row
  EXPECT_EQ(arrow_step(0, 5, true, false), std::nullopt);
  EXPECT_EQ(arrow_step(2, 5, true, true), 3u);  // Down wins
  EXPECT_EQ(arrow_step(std::nullopt, 5, true, false), 0u);
  EXPECT_EQ(arrow_step(std::nullopt, 5, false, true), 1u);
  EXPECT_EQ(arrow_step(1, 0, false, true), std::nullopt);

  EXPECT_EQ(page_rows(568, 71), 8u);
  EXPECT_EQ(page_rows(20, 71), 1u);
  struct Case {
    std::optional<size_t> sel;
    size_t page, rows;
    bool down;
    size_t want;
  } cases[] = {
      {3, 8, 100, false, 0},    // PageUp from row 3 with 8 per page
      {20, 8, 100, false, 12},
      {95, 8, 100, true, 99},   // the last page stays on the last channel
      {99, 8, 100, true, 99},
      {std::nullopt, 8, 100, true, 8},
      {std::nullopt, 8, 100, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(page_target(c.sel, c.page, c.rows, c.down), c.want);

  EXPECT_EQ(keep_in_view(500, 300, 71, 3), 213.0f);            // above: to the top
  EXPECT_EQ(keep_in_view(0, 300, 71, 10), 71.0f * 11 - 300);   // below: to the bottom
  EXPECT_EQ(keep_in_view(100, 300, 71, 3), std::nullopt);      // already in view
}

namespace {

std::array<bool, 10> keys(std::initializer_list<int> ds) {
  std::array<bool, 10> a{};
  for (int d : ds) a[d] = true;
  return a;
}

// Types `digits` one per frame at `times`, then runs frames until `until`; the committed numbers.
struct Typed {
  std::vector<std::string> shown;  // the entry after each key frame
  std::optional<int64_t> commit;
  double commit_at = -1;
};
Typed type(const std::vector<std::pair<double, int>>& presses, double until, bool keys_open = true) {
  Typed out;
  std::optional<NumberEntry> e;
  double t = 0;
  size_t k = 0;
  for (int step = 0; t <= until; t = ++step * 0.25) {
    std::array<bool, 10> pressed{};
    bool key_frame = k < presses.size() && presses[k].first <= t + 1e-9;
    if (key_frame) pressed[presses[k++].second] = true;
    NumberTick tick = number_tick(e, t, step, pressed, keys_open);
    e = tick.keep;
    if (key_frame && e) out.shown.push_back(e->digits);
    if (tick.commit) {
      out.commit = tick.commit;
      out.commit_at = t;
      break;
    }
  }
  return out;
}

}  // namespace

TEST(LiveRules, NumberEntryOnAnInjectedClock) {
  // 1, 0, 1 within a second: "1", "10", "101", committed 1.5 s after the last digit.
  Typed a = type({{0.0, 1}, {0.25, 0}, {0.75, 1}}, 5);
  EXPECT_EQ(a.shown, (std::vector<std::string>{"1", "10", "101"}));
  EXPECT_EQ(a.commit, 101);
  EXPECT_EQ(a.commit_at, 2.25);

  // Six quick digits keep the first five.
  Typed b = type({{0.0, 9}, {0.25, 8}, {0.5, 7}, {0.75, 6}, {1.0, 5}, {1.25, 4}}, 5);
  EXPECT_EQ(b.shown.back(), "98765");
  EXPECT_EQ(b.commit, 98765);

  // Leading zeros.
  EXPECT_EQ(type({{0.0, 0}, {0.25, 0}, {0.5, 7}}, 5).commit, 7);

  // Several digits in one frame go in ascending order.
  NumberTick both = number_tick(std::nullopt, 0, 1, keys({7, 2}), true);
  ASSERT_TRUE(both.keep);
  EXPECT_EQ(both.keep->digits, "27");
  EXPECT_NEAR(*both.repaint_in, 1.5, 1e-9);

  // A blocked frame starts nothing, but an entry already typed still commits.
  EXPECT_FALSE(number_tick(std::nullopt, 0, 1, keys({3}), false).keep);
  NumberEntry typed{"42", 10.0, 4};  // last ticked in frame 4
  NumberTick held = number_tick(typed, 10.6, 5, keys({5}), false);
  ASSERT_TRUE(held.keep);
  EXPECT_EQ(held.keep->digits, "42");  // the blocked digit did not join
  EXPECT_NEAR(*held.repaint_in, 0.9, 1e-9);
  EXPECT_EQ(number_tick(typed, 11.5, 5, {}, false).commit, 42);

  // Back after 2 s or more, frames later: thrown away unseen.
  NumberTick stale = number_tick(typed, 12.0, 9, {}, true);
  EXPECT_FALSE(stale.keep);
  EXPECT_FALSE(stale.commit);
  // A fresh digit after a stale entry starts a new one.
  EXPECT_EQ(number_tick(typed, 12.0, 9, keys({8}), true).keep->digits, "8");
  // Ticked in the frame before, the entry commits however late the commit frame comes.
  EXPECT_EQ(number_tick(typed, 12.6, 5, {}, true).commit, 42);
  // Nothing typed: nothing kept, nothing asked.
  NumberTick idle = number_tick(std::nullopt, 3, 1, {}, true);
  EXPECT_FALSE(idle.keep || idle.commit || idle.repaint_in);

  std::vector<api::Item> list{ch(1, 5), ch(2, 7), ch(3, 7)};
  EXPECT_EQ(find_number(list, 7), 1u);
  EXPECT_EQ(find_number(list, 8), std::nullopt);
}

TEST(LiveRules, ModeSwitchGeometry) {
  SwitchLayout wide = switch_layout(608, 1360, 820, false);
  EXPECT_FALSE(wide.short_labels);
  EXPECT_EQ(wide.seg_w, 150);
  EXPECT_EQ(wide.w, 608);
  EXPECT_EQ(wide.h, 44);
  EXPECT_EQ(wide.labels[1], "Full Guide");
  EXPECT_EQ(wide.labels[3], "My Recordings");
  EXPECT_EQ(switch_layout(1200, 1360, 820, false).seg_w, 150);  // capped

  SwitchLayout tall = switch_layout(400, 430, 900, false);
  EXPECT_TRUE(tall.short_labels);
  EXPECT_EQ(tall.seg_w, 98);
  EXPECT_EQ(tall.h, 52);
  EXPECT_EQ(tall.labels[1], "Guide");
  EXPECT_EQ(tall.labels[3], "Recordings");

  SwitchLayout side = switch_layout(1000, 1000, 450, true);
  EXPECT_TRUE(side.short_labels);
  EXPECT_EQ(side.seg_w, 120);  // (550 − 8) ÷ 4 capped at 120
  EXPECT_EQ(side.space_after, 8);

  app::Rect r = segment_rect(wide, {36, 20}, 2);
  EXPECT_EQ(r.min.x, 36 + 4 + 300);
  EXPECT_EQ(r.min.y, 24);
  EXPECT_EQ(r.width(), 150);
  EXPECT_EQ(r.height(), 36);
}

TEST(LiveRules, BackKeyTarget) {
  const app::Rect seg{{40, 24}, {190, 60}};
  const app::Rect row{{300, 200}, {900, 271}};
  const app::Rect guide_row{{40, 80}, {1300, 120}};
  const app::Rect cell{{300, 300}, {500, 360}};
  const app::Rect top_bar{{40, 0}, {100, 20}};
  struct Case {
    const char* what;
    BackFacts f;
    BackTarget want;
  } cases[] = {
      {"channel row → switch", {false, false, row, seg, {}}, BackTarget::Switch},
      {"on the switch → leave", {false, false, seg, seg, {}}, BackTarget::None},
      {"after a pointer press → leave", {false, true, row, seg, {}}, BackTarget::None},
      {"Kids mode → leave", {true, false, row, seg, {}}, BackTarget::None},
      {"nothing focused", {false, false, {}, seg, {}}, BackTarget::None},
      {"no switch drawn", {false, false, row, {}, {}}, BackTarget::None},
      {"above the switch", {false, false, top_bar, seg, {}}, BackTarget::None},
      {"guide cell → guide row", {false, false, cell, seg, guide_row}, BackTarget::GuideBox},
      {"guide row → switch", {false, false, guide_row, seg, guide_row}, BackTarget::Switch},
  };
  for (const auto& c : cases) EXPECT_EQ(back_target(c.f), c.want) << c.what;
}

TEST(LiveRules, GroupWorthRemembering) {
  EXPECT_TRUE(group_worth("__all", false, false));
  EXPECT_TRUE(group_worth("__fav", false, true));
  EXPECT_TRUE(group_worth("4", true, false));
  EXPECT_FALSE(group_worth("4", false, false));  // no catalogue yet
  EXPECT_FALSE(group_worth("4", true, true));    // adult category
}
