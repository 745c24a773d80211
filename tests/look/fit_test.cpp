/*
 * Checks how text is cut or shrunk to a width, and the small layout rules around it: digit
 * grouping, dialog widths, moves between tiles, rail and keyboard positions, sheet rows and panes.
 * Expected text widths come from look::text_w with the same font, so those checks hold whatever
 * the glyphs measure, while the pure functions are compared with literal tables. TEXT_SIZE, PHONE
 * and SIDEWAYS are globals that steer sizing, so a test sets them before the calls they should
 * affect. The pane test must stay between begin_frame and end_frame, because it reads the
 * toolkit's current window and last item.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/look/fit.hpp"
#include "platform/env.hpp"
#include "kit_fixture.hpp"

namespace look = tulvitv::app::look;
using look::Family;
using look::Font;

namespace {

// U+2026 takes three bytes in UTF-8, so the tests strip it by ELLIPSIS.size() and not by one
// character.
const std::string ELLIPSIS = "\xE2\x80\xA6";

using Fit = tulvitv::testing::KitTest;

TEST_F(Fit, KeepsWhatFitsAndCutsTheRestAtACharacter) {
  const Font f{20, Family::Semi};
  const std::string title = "The Late Evening News";
  const float full = look::text_w(title, f);
  // The limit is inclusive: a width equal to the measured one leaves the text whole.
  EXPECT_EQ(look::fit(title, f, full), title);
  EXPECT_EQ(look::fit(title, f, 10000), title);
  // Trailing spaces of a text that fits stay.
  EXPECT_EQ(look::fit("News  ", f, 10000), "News  ");

  const std::string cut = look::fit(title, f, full * 0.6f);
  ASSERT_TRUE(cut.ends_with(ELLIPSIS));
  EXPECT_LE(look::text_w(cut, f), full * 0.6f);
  const std::string kept = cut.substr(0, cut.size() - ELLIPSIS.size());
  EXPECT_TRUE(title.starts_with(kept));
  // It is the longest such prefix: one more character would not fit.
  const std::string longer = title.substr(0, kept.size() + 1);
  // A next character that is a blank proves nothing: fit drops blanks before the ellipsis, so "The
  // " may have fitted and still come back as "The" plus the ellipsis.
  if (!longer.ends_with(' ')) {
    EXPECT_GT(look::text_w(longer + ELLIPSIS, f), full * 0.6f);
  }
}

TEST_F(Fit, NeverLeavesABlankBeforeTheEllipsis) {
  const Font f{20, Family::Semi};
  // Widths at which the cut falls just after "Late " (and "Late  " with two blanks).
  for (const std::string title : {"Late Show Tonight", "Late  Show Tonight", "Late\u00A0Show Now"}) {
    // The no-break space in the third title is a two-byte character, and it must be dropped before
    // the ellipsis just like the ordinary blanks.
    const float w = look::text_w("Late" + ELLIPSIS, f) + 1.0f;
    const std::string cut = look::fit(title, f, w);
    EXPECT_EQ(cut, "Late" + ELLIPSIS) << title;
  }
  // Every possible cut of a spaced text: never a blank right before the ellipsis.
  const std::string text = "a b  c d e f g h";
  for (float w = 0; w < look::text_w(text, f); w += 1.0f) {
    const std::string cut = look::fit(text, f, w);
    // An empty result or a lone ellipsis has nothing before it, and the unsigned index below would
    // wrap. With one letter kept the size is 4, and 4 - 3 - 1 = 0 is that letter.
    if (cut.size() > ELLIPSIS.size()) {
      EXPECT_NE(cut[cut.size() - ELLIPSIS.size() - 1], ' ') << w;
    }
  }
}

TEST_F(Fit, TinyWidthsGiveTheEllipsisAloneOrNothing) {
  const Font f{20, Family::Semi};
  EXPECT_EQ(look::fit("Documentary", f, 0), "");
  EXPECT_EQ(look::fit("Documentary", f, -5), "");
  // Exactly the ellipsis's own width is enough for it; a width of zero or less gives an empty
  // string instead.
  EXPECT_EQ(look::fit("Documentary", f, look::text_w(ELLIPSIS, f)), ELLIPSIS);
  EXPECT_EQ(look::fit("", f, 0), "");
}

TEST_F(Fit, NeverSplitsAMultiByteCharacter) {
  const Font f{20, Family::Semi};
  const std::string text = "Ääkkösiä ÅÖ Ærø ÑŃÇ";
  // The accented letters take two bytes each, so a cut counted in bytes would at some width leave
  // a lone lead byte and fail the check.
  for (float w = 0; w < look::text_w(text, f); w += 0.5f) {
    const std::string cut = look::fit(text, f, w);
    EXPECT_TRUE(tulvitv::platform::valid_utf8(cut)) << w;
  }
}

TEST_F(Fit, AMegabyteNameFitsLikeItsStart) {
  const Font f{20, Family::Semi};
  std::string huge;
  while (huge.size() < (1u << 20)) huge += "Channel Ä 24 ";
  const float w = 300;
  const std::string cut = look::fit(huge, f, w);
  ASSERT_TRUE(cut.ends_with(ELLIPSIS));
  // The pattern is 14 bytes long, so 1000 bytes hold 71 repeats (994 bytes) and "Channe": the
  // shortened copy does not itself end inside the two-byte Ä.
  EXPECT_EQ(cut, look::fit(huge.substr(0, 1000), f, w));
  EXPECT_LE(look::text_w(cut, f), w);
}

TEST_F(Fit, FitSizeStepsDownByTwoToTheFloor) {
  look::TEXT_SIZE = 1.3f;
  const std::string heading = "Champions League Final";
  // Plenty of room: the start size.
  EXPECT_EQ(look::fit_size(heading, 40, 10000), 40);
  // Room for exactly the width at 36: 40 and 38 are too wide.
  const float at36 = look::text_w(heading, look::cond(36));
  // The answer is the design size, before scaling: at 1.3 cond(36) gives a 42 point font, yet
  // fit_size returns 36.
  EXPECT_EQ(look::fit_size(heading, 40, at36), 36);
  // No room at all: the floor comes back (30 on the desktop, 24 on the phone).
  EXPECT_EQ(look::fit_size(heading, 40, 1), 30);
  // 41 goes down to 31, which is still above 30, so one more step lands on 29.
  EXPECT_EQ(look::fit_size(heading, 41, 1), 29);  // odd starts step by two past the floor
  EXPECT_EQ(look::fit_size(heading, 30, 1), 30);
  // A start already below the floor comes back unchanged; it is not raised to 30.
  EXPECT_EQ(look::fit_size(heading, 12, 1), 12);
  look::PHONE = true;
  EXPECT_EQ(look::fit_size(heading, 40, 1), 24);
  look::PHONE = false;
  look::SIDEWAYS = true;  // only the phone flag lowers the floor
  EXPECT_EQ(look::fit_size(heading, 40, 1), 30);
}

TEST(Thousands, GroupsOfThree) {
  struct Case {
    uint64_t n;
    const char* want;
  };
  // The largest value has 20 digits: a leading group of two, then six groups of three.
  for (Case c : {Case{0, "0"}, Case{7, "7"}, Case{999, "999"}, Case{1000, "1,000"},
                 Case{100000, "100,000"}, Case{9876543, "9,876,543"},
                 Case{std::numeric_limits<uint64_t>::max(), "18,446,744,073,709,551,615"}})
    EXPECT_EQ(look::thousands(c.n), c.want) << c.n;
}

TEST(DialogWidth, CappedByTheScreen) {
  // The cap is the screen width less 68: 400 - 68 = 332, and 1360 - 68 = 1292. A narrower request,
  // such as 300, is kept.
  EXPECT_EQ(tulvitv::app::dialog_w(500, 400), 332);
  EXPECT_EQ(tulvitv::app::dialog_w(300, 400), 300);
  EXPECT_EQ(tulvitv::app::dialog_w(2000, 1360), 1292);
}

TEST_F(Fit, DialogWidthReadsTheScreenArea) {
  // Width and height differ so that the result shows which one is read: 400 gives 332, while 300
  // would give 232.
  ImGui::GetIO().DisplaySize = ImVec2(400, 300);
  EXPECT_EQ(tulvitv::app::dialog_w(1000), 332);
}

TEST(Neighbour, MovesOnTheHomeGrid) {
  struct Case {
    size_t from;
    int dir;
    size_t n;
    std::vector<bool> hidden;
    // Equal to from when the move leads nowhere.
    size_t want;
  };
  const std::vector<bool> none(5, false);
  // The table implies tile 0 at the left, tile 1 to its right, and tiles 2, 3 and 4 in a row below
  // tile 1. Direction 0 is down, 1 left, 2 right and 3 up. With 2 and 3 hidden, going left from 4
  // passes both and reaches 0; with 0 hidden too, it stays at 4.
  const Case cases[] = {
      {0, 2, 5, none, 1}, {1, 0, 5, none, 2}, {4, 1, 5, none, 3}, {2, 1, 5, none, 0},
      {3, 3, 5, none, 1}, {0, 1, 5, none, 0}, {1, 3, 5, none, 1}, {2, 0, 5, none, 2},
      {3, 0, 5, none, 3}, {4, 0, 5, none, 4}, {4, 2, 5, none, 4}, {2, 2, 5, none, 3},
      {0, 0, 5, none, 0}, {0, 3, 5, none, 0}, {1, 1, 5, none, 0},
      // Directions outside 0..3 stay.
      {1, 4, 5, none, 1}, {1, -1, 5, none, 1},
      // Hidden tiles are passed over in the same direction.
      {0, 2, 5, {false, true, false, false, false}, 0},
      {2, 2, 5, {false, false, true, false, false}, 3},
      {2, 2, 5, {false, false, false, true, false}, 4},
      {4, 1, 5, {false, false, true, true, false}, 0},
      {4, 1, 5, {true, false, true, true, false}, 4},
      // Only the first n tiles exist.
      {2, 2, 3, none, 2}, {1, 0, 2, none, 1}, {1, 1, 3, none, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(look::neighbour(c.from, c.dir, c.n, c.hidden), c.want)
        << "from " << c.from << " dir " << c.dir << " n " << c.n;
}

TEST(JumpRail, NearestAvailableEntryPrefersLaterOnTies) {
  // Entries 0, 3 and 5 are available. From 2, entry 3 is one step away and 0 is two, so 3 wins.
  const std::vector<bool> rail{true, false, false, true, false, true, false};
  EXPECT_EQ(look::nearest_available(rail, 4), 5u);  // 3 and 5 both at distance 1
  EXPECT_EQ(look::nearest_available(rail, 1), 0u);
  EXPECT_EQ(look::nearest_available(rail, 2), 3u);
  EXPECT_EQ(look::nearest_available(rail, 6), 5u);
  EXPECT_EQ(look::nearest_available(rail, 0), 3u);  // the landed entry itself is not looked at
  EXPECT_EQ(look::nearest_available(std::vector<bool>{false, false, false}, 1), std::nullopt);
  EXPECT_EQ(look::nearest_available(std::vector<bool>{}, 0), std::nullopt);
}

TEST(KeyboardSpans, EvenRowsAndRowsOfWidths) {
  // The end is exclusive: 2 to 5 gives unit spans at 2, 3 and 4, and equal bounds give none.
  const auto even = look::even_spans(2, 5);
  EXPECT_EQ(even, (std::vector<look::Span>{{2, 1}, {3, 1}, {4, 1}}));
  EXPECT_TRUE(look::even_spans(3, 3).empty());

  const std::vector<std::pair<char, float>> keys{{'a', 1.0f}, {'b', 1.5f}, {' ', 4.0f}};
  // Each span starts where the one before ends: 0.5 + 1 = 1.5, then 1.5 + 1.5 = 3. These values
  // are exact in binary, so comparing with EXPECT_EQ is sound.
  const auto row = look::spans_of<char>(keys, 0.5f);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0], (std::pair<char, look::Span>{'a', {0.5f, 1.0f}}));
  EXPECT_EQ(row[1], (std::pair<char, look::Span>{'b', {1.5f, 1.5f}}));
  EXPECT_EQ(row[2], (std::pair<char, look::Span>{' ', {3.0f, 4.0f}}));
}

TEST_F(Fit, SheetRowsMarkTheChoiceAndLockedEntries) {
  look::TEXT_SIZE = 1.3f;
  const std::optional<std::string> current = "Movies";
  auto plain = look::sheet_row("Movies", current, 400);
  EXPECT_TRUE(plain.current);
  EXPECT_FALSE(plain.locked);
  EXPECT_EQ(plain.shown, "Movies");

  auto locked = look::sheet_row("\xF0\x9F\x94\x92 Adult films", current, 400);
  EXPECT_FALSE(locked.current);
  EXPECT_TRUE(locked.locked);
  EXPECT_EQ(locked.shown, "Adult films");
  const float tw = look::text_w("Adult films", look::med(17));
  // The label is centred in the 400 wide row, at 200, and the padlock sits 16 left of the label's
  // left edge.
  EXPECT_FLOAT_EQ(locked.lock_x, 200 - tw / 2 - 16);

  // The locked label is compared whole with the current choice, prefix included.
  auto chosen = look::sheet_row("\xF0\x9F\x94\x92 Adult films",
                                std::string("\xF0\x9F\x94\x92 Adult films"), 400);
  EXPECT_TRUE(chosen.current);
  EXPECT_FALSE(look::sheet_row("Movies", std::nullopt, 400).current);

  // Locked rows leave room for the padlock: 72 points rather than 36.
  const std::string long_label(60, 'W');
  const float w = 300;
  EXPECT_LE(look::text_w(look::sheet_row(long_label, std::nullopt, w).shown, look::med(17)), w - 36);
  EXPECT_LE(look::text_w(look::sheet_row("\xF0\x9F\x94\x92 " + long_label, std::nullopt, w).shown,
                         look::med(17)),
            w - 72);
}

TEST_F(Fit, PaneTakesTheRemainingSpaceWithTheCallersFrame) {
  begin_frame();
  ImGui::Dummy(ImVec2(10, 100));
  // Read before the pane is laid out, since the pane uses up this space.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImVec2 inside_pos, inside_avail;
  ImDrawList* pane_list = nullptr;
  tulvitv::app::Frame frame{look::Color{20, 20, 20, 255}, ImVec2(16, 12), 6, 1,
                            look::rule()};
  tulvitv::app::pane("col", frame, [&] {
    inside_pos = ImGui::GetCursorScreenPos();
    inside_avail = ImGui::GetContentRegionAvail();
    pane_list = ImGui::GetWindowDrawList();
  });
  // This reports the last item submitted, so no other item may come between the pane and this
  // call.
  const ImVec2 after = ImGui::GetItemRectSize();
  end_frame();
  EXPECT_EQ(after.x, avail.x);
  EXPECT_EQ(after.y, avail.y);
  // The frame's 16 by 12 padding counts on both sides: 32 across and 24 down.
  EXPECT_NEAR(inside_avail.x, avail.x - 32, 1);
  EXPECT_NEAR(inside_avail.y, avail.y - 24, 1);
  // Still null if pane never ran the callback.
  ASSERT_NE(pane_list, nullptr);
  // The pane's own style does not leak: the window's padding is back to normal afterwards.
  EXPECT_NE(ImGui::GetStyle().WindowPadding.x, 16);
}

}  // namespace
