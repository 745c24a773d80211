// The guide's plain decisions: the window, cells, placements, activations, hints and labels.
#include <gtest/gtest.h>

#include "app/guide/rules.hpp"
#include "support/tz.hpp"
#include "guide/programmes.hpp"

using namespace tulvitv;
using namespace tulvitv::app::guide;
using tulvitv::app::live::Geometry;
using tulvitv::testing::TzGuard;

using tulvitv::testing::prog;

namespace {

// 2026-12-14 at hh:mm:ss UTC.
int64_t at(int hh, int mm, int ss = 0) { return 1'797'206'400 + hh * 3600 + mm * 60 + ss; }

}  // namespace

TEST(GuideRules, WindowStartsOneSlotEarlyExceptInPortrait) {
  TzGuard tz("UTC");
  struct Case {
    int64_t now;
    Geometry g;
    int64_t offset;
    int64_t start;
  } cases[] = {
      {at(10, 47), Geometry::Wide, 0, at(10, 0)},
      {at(10, 47), Geometry::Sideways, 0, at(10, 0)},
      {at(10, 47), Geometry::Portrait, 0, at(10, 30)},
      {at(11, 0), Geometry::Wide, 0, at(10, 30)},
      {at(10, 47), Geometry::Wide, -4, at(8, 0)},
      {at(10, 47), Geometry::Wide, 3, at(11, 30)},
  };
  for (const Case& c : cases) {
    const Window w = window(c.g, c.now, c.offset, 1300, 36);
    EXPECT_EQ(w.start, c.start) << c.now << " offset " << c.offset;
  }
  // Negative times floor to the slot below.
  EXPECT_EQ(floor_slot(-1), -1800);
  EXPECT_EQ(floor_slot(-1800), -1800);
  EXPECT_EQ(floor_slot(-1801), -3600);
  EXPECT_EQ(floor_slot(1799), 0);
  EXPECT_EQ(window(Geometry::Portrait, -10, 0, 400, 0).start, -1800);
}

TEST(GuideRules, WindowGeometry) {
  // Wide: a 240-point channel column, 180 points a slot, at least 300 points of grid.
  Window w = window(Geometry::Wide, at(10, 47), 0, 1288, 36);
  EXPECT_EQ(w.column, 240);
  EXPECT_EQ(w.grid_w, 1040);
  EXPECT_EQ(w.end - w.start, 10'400);
  EXPECT_EQ(w.grid_left, 276);
  EXPECT_FLOAT_EQ(w.now_x, 276 + 2820 * 0.1f);
  EXPECT_TRUE(w.now_visible);
  EXPECT_EQ(window(Geometry::Wide, at(10, 47), 0, 100, 0).grid_w, 300);
  EXPECT_EQ(window(Geometry::Sideways, at(10, 47), 0, 1000, 0).column, 186);
  // Portrait: 136 points and 120 a slot; the grid may shrink to nothing.
  w = window(Geometry::Portrait, at(10, 47), 0, 372, 0);
  EXPECT_EQ(w.column, 136);
  EXPECT_EQ(w.grid_w, 228);
  EXPECT_EQ(w.end - w.start, 3420);
  EXPECT_EQ(window(Geometry::Portrait, at(10, 47), 0, 100, 0).grid_w, 0);
  // Two hours later: now is out of the window.
  EXPECT_FALSE(window(Geometry::Wide, at(10, 47), 8, 1288, 36).now_visible);
  EXPECT_EQ(slot_count(window(Geometry::Wide, at(10, 47), 0, 1288, 36)), 6);
}

TEST(GuideRules, CellsAreClippedAndTooNarrowOnesDropped) {
  const Window w = window(Geometry::Wide, at(10, 47), 0, 1288, 0);  // 10:00 to 12:53:20
  ASSERT_EQ(w.start, at(10, 0));
  // 09:50–10:40 starts at the grid's left edge, 2,400 visible seconds less the 3-point gap.
  EXPECT_EQ(cell_span(w, at(9, 50), at(10, 40)), (Span{0, 237}));
  EXPECT_EQ(cell_span(w, at(10, 30), at(11, 0)), (Span{180, 357}));
  // Running past the end: clipped there.
  EXPECT_EQ(cell_span(w, at(12, 30), at(14, 0)), (Span{900, 1037}));
  // 20 seconds make 2 points less 3: dropped; 50 seconds make 5 less 3: drawn.
  EXPECT_FALSE(cell_span(w, at(10, 10), at(10, 10, 20)));
  EXPECT_TRUE(cell_span(w, at(10, 10), at(10, 10, 50)));
  EXPECT_FALSE(cell_span(w, at(9, 0), at(10, 0)));    // ends at the start
  EXPECT_FALSE(cell_span(w, w.end, w.end + 1800));     // starts at the end

  // A row's drawn programmes keep list order, overlaps included, and stop at the window's end.
  const std::vector<api::Programme> ps = {prog(at(8, 0), at(9, 0)),       prog(at(9, 50), at(10, 40)),
                                          prog(at(10, 10), at(10, 10, 20)), prog(at(10, 40), at(11, 40)),
                                          prog(at(11, 0), at(11, 30)),     prog(at(13, 0), at(14, 0))};
  EXPECT_EQ(drawn(ps, w), (std::vector<size_t>{1, 3, 4}));
  // The focus request's programme: running at t, else the next, else the last.
  const std::vector<size_t> shown = drawn(ps, w);
  EXPECT_EQ(focus_target(ps, shown, at(10, 0)), 0u);
  EXPECT_EQ(focus_target(ps, shown, at(11, 10)), 1u);  // the first of two overlapping
  EXPECT_EQ(focus_target(ps, shown, at(12, 0)), 2u);   // nothing later: the last
  EXPECT_FALSE(focus_target(ps, std::vector<size_t>{}, at(10, 0)));
}

TEST(GuideRules, ChannelCellLayout) {
  struct Case {
    bool portrait, numbers, numbered;
    float logo, name, name_dy;
    bool number;
  } cases[] = {
      {false, false, true, 8, 50, 0, false},
      {false, true, true, 44, 86, 0, true},
      {false, true, false, 44, 86, 0, false},  // the names line up without a number too
      {true, true, true, 8, 48, -9, true},
      {true, true, false, 8, 48, 0, false},
      {true, false, true, 8, 48, 0, false},
  };
  for (const Case& c : cases) {
    const ChannelCell cell = channel_cell(c.portrait, c.numbers, c.numbered);
    EXPECT_EQ(cell.logo_x, c.logo);
    EXPECT_EQ(cell.name_x, c.name);
    EXPECT_EQ(cell.name_dy, c.name_dy);
    EXPECT_EQ(cell.number_at.has_value(), c.number);
  }
  EXPECT_EQ(channel_cell(false, true, true).number_at, (std::pair{10.0f, 0.0f}));
  EXPECT_EQ(channel_cell(true, true, true).number_at, (std::pair{48.0f, 11.0f}));
  // The name's room: to the cell's right, less the star's 28 (else 8) and the mark's 6.
  EXPECT_EQ(name_room(234, 50, false, false), 176);
  EXPECT_EQ(name_room(234, 50, true, true), 150);
}

TEST(GuideRules, TitlePlacement) {
  EXPECT_EQ(placement(90, 0, 100), Placement::OneLine);
  EXPECT_EQ(placement(140, 60, 100), Placement::Wrapped);
  EXPECT_EQ(placement(140, 120, 100), Placement::Fitted);

  // 10 points a byte: two short words too wide together wrap to two lines; more words than two
  // lines hold leave the rest on the last line for the ellipsis.
  auto measure = [](std::string_view s) { return 10.0f * static_cast<float>(s.size()); };
  EXPECT_EQ(wrap("Evening News", 80, 2, measure), (std::vector<std::string>{"Evening", "News"}));
  EXPECT_EQ(wrap("The Big Game Live Tonight", 80, 2, measure),
            (std::vector<std::string>{"The Big", "Game Live Tonight"}));
  EXPECT_EQ(wrap("One", 80, 2, measure), (std::vector<std::string>{"One"}));
  // Unicode white space splits words too (a no-break space and an ideographic space).
  EXPECT_EQ(words("a\xC2\xA0" "b\xE3\x80\x80 c\n"), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(words(" \t ").empty());
}

TEST(GuideRules, ActivationTable) {
  struct Case {
    bool clicked, held, tv, pointer, on_now, ended, catchup;
    Outcome out;
  } cases[] = {
      // The remote: OK plays what is on now or a past programme from catch-up, else the options.
      {true, false, true, false, true, false, false, Outcome::Watch},
      {true, false, true, false, false, true, true, Outcome::CatchUp},
      {true, false, true, false, false, true, false, Outcome::Options},
      {true, false, true, false, false, false, false, Outcome::Options},  // tomorrow
      // A held OK always opens the options.
      {false, true, true, false, true, false, false, Outcome::Options},
      // A pointer or a touch: every click opens the options.
      {true, false, true, true, true, false, false, Outcome::Options},
      {true, false, false, false, true, false, false, Outcome::Options},
      {true, false, false, false, false, true, true, Outcome::Options},
      {false, false, true, false, true, false, false, Outcome::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(activate(c.clicked, c.held, c.tv, c.pointer, c.on_now, c.ended, c.catchup), c.out);
}

TEST(GuideRules, HintFollowsTheInputStyle) {
  const int64_t now = at(10, 47);
  const auto on_now = prog(at(10, 30), at(11, 0));
  const auto later = prog(at(11, 0), at(12, 0));
  const auto past = prog(at(8, 0), at(9, 0));
  const std::string_view ok_watch = "OK to watch \xC2\xB7 Hold OK for more";
  EXPECT_EQ(hint(false, false, on_now, now, true, 3), "Click a show for more");
  EXPECT_EQ(hint(true, true, on_now, now, true, 3), "Tap a show for more");
  EXPECT_EQ(hint(true, false, on_now, now, true, 0), ok_watch);
  EXPECT_EQ(hint(true, false, later, now, true, 3), "OK for more");
  EXPECT_EQ(hint(true, false, past, now, true, 3), ok_watch);
  EXPECT_EQ(hint(true, false, past, now, true, 0), "OK for more");
  EXPECT_EQ(hint(true, false, past, now, false, 3), "OK for more");  // the channel left the catalogue
  EXPECT_EQ(hint(true, false, prog(now - 4 * 86'400, now - 4 * 86'400 + 1800), now, true, 3), "OK for more");
}

TEST(GuideRules, SlotLabelsKeepClearOfTheBadgeAndTheDay) {
  const std::pair<float, float> badge{500, 560};
  EXPECT_FALSE(label_dropped(400, 80, badge, std::nullopt));  // ends 16 before the badge
  EXPECT_TRUE(label_dropped(420, 80, badge, std::nullopt));   // 4 points of room on each side
  EXPECT_TRUE(label_dropped(560, 40, badge, std::nullopt));
  EXPECT_FALSE(label_dropped(564, 40, badge, std::nullopt));
  EXPECT_FALSE(label_dropped(420, 80, std::nullopt, std::nullopt));
  EXPECT_TRUE(label_dropped(200, 50, std::nullopt, std::pair{190.0f, 260.0f}));
}

TEST(GuideRules, StepsAndGroupLabels) {
  EXPECT_EQ(stepped(0, Step::Earlier), -4);
  EXPECT_EQ(stepped(stepped(0, Step::Earlier), Step::Later), 0);
  EXPECT_EQ(stepped(-12, Step::Now), 0);
  EXPECT_EQ(combo_label("\xE2\x98\x85 Favorites"), "Favorites");
  EXPECT_EQ(combo_label("News \xE2\x98\x85 "), "News \xE2\x98\x85 ");
  EXPECT_EQ(combo_line("Adult Night", true), "     Adult Night");
  EXPECT_EQ(combo_line("\xE2\x98\x85 Favorites", false), "Favorites");
}
