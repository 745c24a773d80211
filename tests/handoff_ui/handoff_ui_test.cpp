// The Move Settings page's plain helpers: picks, typed codes, fetch error texts, the grid's shape.
#include <gtest/gtest.h>

#include <regex>

#include "app/handoff_ui/handoff_ui.hpp"

namespace tulvitv::app::handoff_ui {
namespace {

using handoff::GetError;

// toggle returns whether the set changed. Numbers run from 1 to 72, so 0, 73 and -1 are refused
// and leave the set empty, and list() is in ascending order however the numbers were picked.
TEST(HandoffUi, PicksToggle) {
  Picks p;
  EXPECT_FALSE(p.toggle(0));
  EXPECT_FALSE(p.toggle(73));
  EXPECT_FALSE(p.toggle(-1));
  EXPECT_EQ(p.size(), 0u);
  for (int n : {72, 3, 40, 1, 9, 33}) EXPECT_TRUE(p.toggle(n)) << n;
  EXPECT_FALSE(p.toggle(5)) << "a seventh pick is refused";
  EXPECT_EQ(p.list(), (std::vector<uint8_t>{1, 3, 9, 33, 40, 72}));
  // Taking 3 out makes room, so the 5 refused above is accepted next and the count is six again.
  EXPECT_TRUE(p.toggle(3)) << "a picked number is removed whatever the count";
  EXPECT_TRUE(p.toggle(5));
  EXPECT_EQ(p.list(), (std::vector<uint8_t>{1, 5, 9, 33, 40, 72}));
}

// Only ASCII digits survive, at most eight, and the dash is there only once a fifth digit follows
// it, so "1234-" loses it. The last case starts with a full-width digit, which is dropped; its
// literal is split because the hex escape would otherwise swallow the "12" after it.
TEST(HandoffUi, CodeField) {
  struct Case {
    const char* typed;
    const char* want;
  } cases[] = {
      {"1234a 5678", "1234-5678"}, {"123456789", "1234-5678"}, {"12345", "1234-5"}, {"123", "123"},
      {"", ""},                    {"1234-", "1234"},          {"ab-cd", ""},       {"\xef\xbc\x91" "12", "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_field(c.typed), c.want) << c.typed;
}

TEST(HandoffUi, GetErrorTexts) {
  EXPECT_EQ(get_error({GetError::WrongNumbers{0}}),
            "Too many wrong tries; the settings were deleted. Send them again from the other device.");
  EXPECT_EQ(get_error({GetError::WrongNumbers{1}}), "Those numbers don't match. 1 try left.");
  EXPECT_EQ(get_error({GetError::WrongNumbers{3}}), "Those numbers don't match. 3 tries left.");
  EXPECT_EQ(get_error({GetError::NotFound{}}), "No settings waiting under that code.");
  EXPECT_EQ(get_error({GetError::Damaged{}}), "The settings arrived damaged. Send them again from the other device.");
  EXPECT_EQ(get_error({GetError::Other{"Too many tries."}}), "Too many tries.");
}

// Each shape holds all 72 numbers. The cell width is what the gaps leave, rounded down: 1000 wide
// gives (1000 - 17 × 2) / 18 = 53. In the last two cases the height is the limit: 230 high gives
// (230 - 5 × 2) / 6 = 36.
TEST(HandoffUi, GridLayout) {
  struct Case {
    float w, h;
    int cols, rows;
    float cell_w, cell_h;
  } cases[] = {
      {1000, 400, 18, 4, 53, 66}, {800, 300, 18, 4, 42, 52}, {600, 700, 12, 6, 48, 60},
      {360, 600, 8, 9, 43, 53},   {400, 230, 12, 6, 31, 36}, {300, 300, 9, 8, 31, 35},
  };
  for (const auto& c : cases) {
    auto g = grid_layout(c.w, c.h, 1.0f);
    EXPECT_EQ(g, (GridLayout{c.cols, c.rows, c.cell_w, c.cell_h, 2.0f})) << c.w << " x " << c.h;
  }
  // At zoom 2 the gap is one zoomed point and the fitness counts unzoomed points: 500 × 200 zoomed
  // is 1000 × 400 unzoomed, which fits 18 columns.
  auto z = grid_layout(500, 200, 2.0f);
  EXPECT_EQ(z.cols, 18);
  EXPECT_EQ(z.gap, 1.0f);
  EXPECT_EQ(z.cell_w, 26.0f);  // floor((500 - 17) / 18)
}

TEST(HandoffUi, PhoneNew) {
  auto p = Phone::new_();
  EXPECT_TRUE(std::regex_match(p.code, std::regex("[0-9]{8}")));
  EXPECT_EQ(p.picks.size(), 6u);
  EXPECT_FALSE(p.note);
  EXPECT_FALSE(p.job);
}

}  // namespace
}  // namespace tulvitv::app::handoff_ui
