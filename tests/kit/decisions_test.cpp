// Decisions of the widget kit, the menus, the list sheet and the on-screen keyboard, without a
// window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/menu/menu.hpp"
#include "app/osk/osk.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/rail.hpp"
#include "app/kit/controls.hpp"
#include "kit/fixture.hpp"

namespace app = tulvitv::app;
namespace menu = tulvitv::app::menu;
namespace osk = tulvitv::app::osk;
namespace live = tulvitv::app::live;
namespace kit = tulvitv::app::kit;
using app::Event;
using app::Key;
using tulvitv::testing::press;
using tulvitv::testing::release;

namespace {

// ---- the held OK key

struct Hold {
  std::optional<double> since;
  bool fired = false;
  bool click = false;
  // Runs one frame of the shell's step; returns the events left and whether a hold fired.
  std::pair<std::vector<Event>, bool> frame(std::vector<Event> ev, double now) {
    auto r = menu::hold_input(since, fired, click, ev, now);
    return {ev, r.held};
  }
};

bool ok_pair_at_end(const std::vector<Event>& ev) {
  return ev.size() >= 2 && ev[ev.size() - 2] == Event(press(Key::Enter)) &&
         ev.back() == Event(release(Key::Enter));
}

TEST(HeldOk, AShortHoldClicksOnReleaseAndAHalfSecondHoldOpensOnce) {
  {  // 0.499 s: nothing while down, one OK at the release, no hold.
    Hold h;
    auto [a, held_a] = h.frame({press(Key::Enter)}, 10.0);
    EXPECT_TRUE(a.empty());
    EXPECT_FALSE(held_a);
    auto [b, held_b] = h.frame({}, 10.499);
    EXPECT_FALSE(held_b);
    auto [c, held_c] = h.frame({release(Key::Enter)}, 10.499);
    EXPECT_FALSE(held_c);
    EXPECT_EQ(c.size(), 2u);
    EXPECT_TRUE(ok_pair_at_end(c));
  }
  {  // 0.5 s: the hold fires once, repeats change nothing, the release gives nothing.
    Hold h;
    h.frame({press(Key::Enter)}, 10.0);
    auto [a, held_a] = h.frame({}, 10.5);
    EXPECT_TRUE(held_a);
    EXPECT_TRUE(a.empty());
    app::KeyEvent rep{Key::Enter, true, true, {}};
    auto [b, held_b] = h.frame({rep, rep}, 11.2);
    EXPECT_FALSE(held_b);
    EXPECT_TRUE(b.empty());
    auto [c, held_c] = h.frame({release(Key::Enter)}, 11.3);
    EXPECT_FALSE(held_c);
    EXPECT_TRUE(c.empty());
  }
}

TEST(HeldOk, RepeatsDoNotRestartTheHalfSecond) {
  Hold h;
  h.frame({press(Key::Enter)}, 0.0);
  app::KeyEvent rep{Key::Enter, true, true, {}};
  EXPECT_FALSE(h.frame({rep}, 0.3).second);
  EXPECT_TRUE(h.frame({rep}, 0.5).second);
}

TEST(HeldOk, PressAndReleaseInOneFrameGiveOneOkAfterTheOtherEvents) {
  Hold h;
  std::vector<Event> ev{press(Key::Enter), app::Text{"x"}, release(Key::Enter), press(Key::ArrowDown)};
  auto [out, held] = h.frame(ev, 1.0);
  EXPECT_FALSE(held);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], Event(app::Text{"x"}));
  EXPECT_EQ(out[1], Event(press(Key::ArrowDown)));
  EXPECT_TRUE(ok_pair_at_end(out));
  EXPECT_FALSE(h.since);
}

TEST(HeldOk, PendingClickAndRepaintTime) {
  Hold h;
  h.click = true;  // a hold that no menu took in the previous frame
  auto [out, held] = h.frame({}, 3.0);
  EXPECT_TRUE(ok_pair_at_end(out));
  EXPECT_FALSE(h.click);
  std::vector<Event> ev{press(Key::Enter)};
  auto r = menu::hold_input(h.since, h.fired, h.click, ev, 5.0);
  ASSERT_TRUE(r.repaint_in);
  EXPECT_DOUBLE_EQ(*r.repaint_in, 0.5);
  std::vector<Event> none;
  r = menu::hold_input(h.since, h.fired, h.click, none, 5.2);
  ASSERT_TRUE(r.repaint_in);
  EXPECT_NEAR(*r.repaint_in, 0.3, 1e-9);
}

TEST(Locked, SplitsOffThePadlockPrefix) {
  const std::string prefix(menu::LOCK);
  EXPECT_EQ(menu::locked(prefix + "Adult TV"), std::make_pair(std::string_view("Adult TV"), true));
  EXPECT_EQ(menu::locked(prefix), std::make_pair(std::string_view(""), true));
  const std::string bare = "\xF0\x9F\x94\x92" "Adult";  // the symbol without the space
  EXPECT_EQ(menu::locked(bare), std::make_pair(std::string_view(bare), false));
  EXPECT_EQ(menu::locked("Watch"), std::make_pair(std::string_view("Watch"), false));
}

// ---- kit decisions

TEST(PageScroll, MovesByPagesAndKeepsTheRowVisible) {
  struct Case {
    std::optional<size_t> focus;
    size_t page, rows;
    bool down;
    float offset;
    std::optional<size_t> row;
    float want_offset;
  };
  // Rows of 50 in a view of 500: 10 rows show, the largest offset of 100 rows is 4500.
  const Case cases[] = {
      {95, 10, 100, true, 4500, 99, 4500},
      {3, 10, 100, false, 0, 0, 0},
      {5, 0, 100, true, 0, 6, 50},       // a page of 0 moves one row
      {5, 0, 100, false, 0, 4, 0},
      {std::nullopt, 10, 100, true, 4400, std::nullopt, 4500},
      {0, 10, 0, true, 0, 0, 0},         // no rows
      {20, 10, 100, true, 0, 30, 1050},  // row 30 ends at 1550: offset 1050 shows it
  };
  for (const Case& c : cases) {
    auto [row, offset] = kit::page_scroll(c.focus, c.page, c.rows, c.down, c.offset, 50, 500);
    EXPECT_EQ(row, c.row);
    EXPECT_FLOAT_EQ(offset, c.want_offset);
  }
}

TEST(JumpRail, SizesAndNearestEntry) {
  auto sz = app::rail_sizes(520, 40);
  EXPECT_FLOAT_EQ(sz.entry_h, 13);
  EXPECT_FLOAT_EQ(sz.label_size, 11);  // 0.85 × 13 = 11.05
  sz = app::rail_sizes(2000, 10);
  EXPECT_FLOAT_EQ(sz.entry_h, 26);
  EXPECT_FLOAT_EQ(sz.label_size, 16);  // 22.1 clamped
  EXPECT_FLOAT_EQ(app::rail_sizes(100, 0).entry_h, 0);

  std::vector<app::RailEntry> e{{"A", 0}, {"B", std::nullopt}, {"C", std::nullopt},
                                {"D", std::nullopt}, {"E", 40}};
  // Over "C" (index 2): "A" and "E" are both two away; the later one wins.
  EXPECT_EQ(app::rail_pick(e, 100, 10, 125), 4u);
  EXPECT_EQ(app::rail_pick(e, 100, 10, 112), 0u);  // "B": "A" is nearer
  EXPECT_EQ(app::rail_pick(e, 100, 10, 50), 0u);   // above the rail: the first entry
  EXPECT_EQ(app::rail_pick(e, 100, 10, 900), 4u);  // below it: the last
  std::vector<app::RailEntry> none{{"A", std::nullopt}};
  EXPECT_EQ(app::rail_pick(none, 0, 10, 5), std::nullopt);
}

struct Prog {
  int64_t start, stop;
};

TEST(Guide, CellAtEdgeStepAndFraction) {
  const std::vector<Prog> p{{100, 200}, {200, 300}, {400, 500}};
  std::span<const Prog> s(p);
  EXPECT_EQ(live::cell_at(s, 150), 0u);
  EXPECT_EQ(live::cell_at(s, 200), 1u);
  EXPECT_EQ(live::cell_at(s, 350), 2u);  // in the gap: the later one
  EXPECT_EQ(live::cell_at(s, 50), 0u);
  EXPECT_EQ(live::cell_at(s, 900), 2u);
  EXPECT_EQ(live::cell_at(std::span<const Prog>(), 5), std::nullopt);

  EXPECT_EQ(live::edge_step(s, p[1], 100, 600, true), 400);
  EXPECT_EQ(live::edge_step(s, p[1], 100, 250, true), 200);  // ends beyond the window
  EXPECT_EQ(live::edge_step(s, p[2], 0, 600, true), 400);     // nothing after it
  EXPECT_EQ(live::edge_step(s, p[1], 100, 600, false), std::nullopt);
  EXPECT_EQ(live::edge_step(s, p[2], 250, 600, false), 200);
  EXPECT_EQ(live::edge_step(s, p[1], 250, 600, false), 200);  // starts before the window

  EXPECT_FLOAT_EQ(live::frac_of(Prog{100, 200}, 150), 0.5f);
  EXPECT_FLOAT_EQ(live::frac_of(Prog{100, 100}, 100), 0.0f);  // divides by 1
  EXPECT_FLOAT_EQ(live::frac_of(Prog{100, 100}, 101), 1.0f);
  EXPECT_FLOAT_EQ(live::frac_of(Prog{100, 200}, 50), 0.0f);
}

TEST(BackToBox, ClassifiesTheFocusedRectangle) {
  const ImVec2 bmin(0, 100), bmax(500, 400);
  EXPECT_EQ(kit::back_to_box({10, 50}, {20, 100}, bmin, bmax, std::nullopt), std::nullopt);  // above
  EXPECT_EQ(kit::back_to_box({10, 150}, {20, 200}, bmin, bmax, std::nullopt), std::nullopt); // inside
  EXPECT_EQ(kit::back_to_box({600, 150}, {700, 200}, bmin, bmax, std::nullopt), kit::BackTo::No);
  const std::pair<ImVec2, ImVec2> other{{550, 0}, {800, 800}};
  EXPECT_EQ(kit::back_to_box({600, 150}, {700, 200}, bmin, bmax, other), kit::BackTo::No);
  EXPECT_EQ(kit::back_to_box({10, 450}, {20, 500}, bmin, bmax, other), kit::BackTo::Yes);
}

TEST(VisibleRows, OnlyTheRowsInViewAreLaidOut) {
  EXPECT_EQ(kit::visible_rows(0, 400, 48, 10000), std::make_pair(size_t(0), size_t(9)));
  EXPECT_EQ(kit::visible_rows(4800, 400, 48, 10000), std::make_pair(size_t(100), size_t(109)));
  EXPECT_EQ(kit::visible_rows(0, 400, 48, 3), std::make_pair(size_t(0), size_t(3)));
  EXPECT_EQ(kit::visible_rows(0, 400, 48, 0), std::make_pair(size_t(0), size_t(0)));
  EXPECT_FLOAT_EQ(kit::scroll_to_show(0, 480, 40, 400), 120);
  EXPECT_FLOAT_EQ(kit::scroll_to_show(500, 480, 40, 400), 480);
  EXPECT_FLOAT_EQ(kit::scroll_to_show(200, 480, 40, 400), 200);
}

TEST(FocusRings, PointerHidesKeysShow) {
  EXPECT_TRUE(app::kit::rings_after(false, {app::PointerButton{{1, 1}, app::Button::Primary, true, {}}}));
  EXPECT_FALSE(app::kit::rings_after(true, {press(Key::ArrowDown)}));
  EXPECT_TRUE(app::kit::rings_after(true, {app::PointerMoved{{1, 1}}, release(Key::ArrowDown)}));
  EXPECT_FALSE(app::kit::rings_after(true, {app::PointerButton{{1, 1}, app::Button::Primary, true, {}},
                                            press(Key::Enter)}));
}

TEST(SheetDecisions, WidthTargetsAndFirstFocus) {
  EXPECT_FLOAT_EQ(menu::sheet_width(1360), 420);
  EXPECT_FLOAT_EQ(menu::sheet_width(400), 304);
  // Rows 0..2 and "Close" at 3.
  EXPECT_EQ(menu::sheet_target(3, 3, true, false), 3u);  // down on Close stays
  EXPECT_EQ(menu::sheet_target(0, 3, false, true), 0u);  // up on the first row stays
  EXPECT_EQ(menu::sheet_target(1, 3, true, true), 2u);   // both: down wins
  EXPECT_EQ(menu::sheet_target(3, 3, false, true), 2u);
  const std::vector<std::string> labels{"A", "B", "C"};
  EXPECT_EQ(menu::sheet_first_focus(labels, std::string("C")), 2u);
  EXPECT_EQ(menu::sheet_first_focus(labels, std::string("Z")), 0u);
  EXPECT_EQ(menu::sheet_first_focus(labels, std::nullopt), 0u);
  EXPECT_EQ(menu::sheet_first_focus({}, std::nullopt), 0u);  // "Close"
}

// ---- the on-screen keyboard

osk::Osk at(unsigned row, unsigned col, bool digits = false) {
  osk::Osk k;
  k.row = row;
  k.col = col;
  k.digits = digits;
  return k;
}

TEST(Keyboard, MovesByGeometry) {
  struct Case {
    unsigned row, col;
    bool digits;
    osk::Arrow a;
    unsigned want_row, want_col;
    std::string want_label;
  };
  const Case cases[] = {
      {3, 6, false, osk::Arrow::Down, 4, 3, "Clear"},  // "m"
      {4, 2, false, osk::Arrow::Up, 3, 4, "b"},        // Space
      {1, 1, true, osk::Arrow::Up, 0, 4, "5"},         // Delete on the digit pad
      {1, 0, true, osk::Arrow::Left, 1, 2, "Enter"},   // Clear wraps
      {0, 9, false, osk::Arrow::Down, 1, 9, "p"},
      {3, 0, false, osk::Arrow::Down, 4, 0, "Shift"},  // "z"
      {2, 9, false, osk::Arrow::Right, 2, 0, "a"},
      {2, 0, false, osk::Arrow::Left, 2, 9, "@"},
      {4, 5, false, osk::Arrow::Down, 4, 5, "Enter"},  // bottom row stays
      {0, 3, false, osk::Arrow::Up, 0, 3, "4"},        // no strip: row 0 stays
  };
  for (const Case& c : cases) {
    osk::Osk k = at(c.row, c.col, c.digits);
    k.step(c.a);
    EXPECT_EQ(k.row, c.want_row) << c.want_label;
    EXPECT_EQ(k.col, c.want_col) << c.want_label;
    EXPECT_EQ(k.label(k.row, k.col), c.want_label);
  }
}

TEST(Keyboard, ShiftSymbolsAndPresses) {
  osk::Osk k = at(1, 0);
  k.shift = true;
  EXPECT_EQ(k.label(1, 0), "Q");
  EXPECT_EQ(k.label(0, 0), "1");
  EXPECT_EQ(k.label(3, 7), ".");
  std::vector<Event> ev{press(Key::Enter)};
  k.shown = true;
  osk::input(k, ev);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], Event(app::Text{"Q"}));
  EXPECT_FALSE(k.shift);
  EXPECT_EQ(k.last_letters, osk::Pos(1, 0));

  k.symbols = true;
  EXPECT_EQ(k.label(4, 1), "abc");
  EXPECT_EQ(k.press(), (osk::Press{osk::Press::Char, '-'}));
  EXPECT_EQ(k.label(2, 1), "\\");
  k.symbols = false;
  EXPECT_EQ(k.label(4, 1), "#+=");
  EXPECT_EQ(at(4, 2).press(), (osk::Press{osk::Press::Char, ' '}));
  EXPECT_EQ(at(1, 2, true).press().kind, osk::Press::Enter);

  EXPECT_EQ(osk::Osk::spans().size(), 10u);
  auto bottom = osk::bottom_row(false);
  ASSERT_EQ(bottom.size(), 6u);
  EXPECT_FLOAT_EQ(bottom[3].second.start, 5.5f);
  auto pad = osk::bottom_row(true);
  EXPECT_FLOAT_EQ(pad[2].second.start, 6.5f);
  EXPECT_FLOAT_EQ(pad[2].second.width, 3.5f);
}

TEST(Keyboard, InputTakesArrowsOkAndBackOnly) {
  osk::Osk k = at(4, 3);  // Clear
  k.shown = true;
  std::vector<Event> ev{app::Text{"z"}, press(Key::Enter), release(Key::Enter), press(Key::Backspace)};
  osk::input(k, ev);
  app::Mods cmd;
  cmd.command = true;
  const std::vector<Event> want{app::Text{"z"}, press(Key::Backspace),
                                app::KeyEvent{Key::A, true, false, cmd}, app::KeyEvent{Key::A, false, false, cmd},
                                press(Key::Backspace), release(Key::Backspace)};
  EXPECT_EQ(ev, want);

  k = at(4, 5);  // Enter
  k.shown = true;
  ev = {press(Key::Enter)};
  osk::input(k, ev);
  EXPECT_EQ(ev, (std::vector<Event>{press(Key::Enter), release(Key::Enter)}));

  k = at(2, 4);
  k.shown = true;
  ev = {press(Key::ArrowRight), app::KeyEvent{Key::ArrowRight, true, true, {}}, release(Key::ArrowRight)};
  osk::input(k, ev);
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(k.col, 6u);  // a repeat moves too

  // Back hides it; the next OK brings it back and does not reach the field.
  ev = {press(Key::Escape), release(Key::Escape)};
  osk::input(k, ev);
  EXPECT_TRUE(ev.empty());
  EXPECT_TRUE(k.dismissed);
  EXPECT_FALSE(k.shown);
  ev = {press(Key::Enter), release(Key::Enter), app::Text{"a"}};
  osk::input(k, ev);
  EXPECT_EQ(ev, (std::vector<Event>{app::Text{"a"}}));
  EXPECT_FALSE(k.dismissed);
  // Hidden and not dismissed: OK passes.
  ev = {press(Key::Enter)};
  osk::input(k, ev);
  EXPECT_EQ(ev.size(), 1u);
}

TEST(Keyboard, StripAboveTheKeys) {
  osk::Osk k = at(0, 3);
  k.shown = true;
  k.strip_len = 3;
  std::vector<Event> ev{press(Key::ArrowUp), press(Key::ArrowRight), press(Key::ArrowRight),
                        press(Key::ArrowRight), press(Key::Enter)};
  osk::input(k, ev);
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(k.strip_focus, 2u);
  EXPECT_EQ(k.strip_pick, 2u);
  ev = {press(Key::ArrowDown)};
  osk::input(k, ev);
  EXPECT_FALSE(k.strip_focus);
  EXPECT_EQ(k.row, 0u);
}

TEST(Keyboard, ShowsHalfASecondAfterAFieldTakesFocus) {
  osk::Osk k;
  osk::TickIn in{ImGuiID(7), false, true, false, 100.0};
  auto wait = osk::tick(k, in);
  EXPECT_FALSE(k.shown);
  ASSERT_TRUE(wait);
  EXPECT_DOUBLE_EQ(*wait, 0.5);
  EXPECT_EQ(k.label(k.row, k.col), "g");
  in.now = 100.5;
  EXPECT_FALSE(osk::tick(k, in));
  EXPECT_TRUE(k.shown);

  // Typing "t" then a new field: the highlight starts on "t".
  k.row = 1;
  k.col = 4;
  std::vector<Event> ev{press(Key::Enter)};
  osk::input(k, ev);
  in.active = ImGuiID(8);
  in.now = 101;
  osk::tick(k, in);
  EXPECT_EQ(k.label(k.row, k.col), "t");
  EXPECT_FALSE(k.shown);

  // Pointer mode keeps it hidden; the TV layout off too.
  in.now = 102;
  in.pointer_mode = true;
  osk::tick(k, in);
  EXPECT_FALSE(k.shown);
  in.pointer_mode = false;
  in.tv = false;
  osk::tick(k, in);
  EXPECT_FALSE(k.shown);

  // A digit field opens the pad on "1"; no field resets.
  in.tv = true;
  in.active = ImGuiID(9);
  in.digits_for_active = true;
  osk::tick(k, in);
  EXPECT_TRUE(k.digits);
  EXPECT_EQ(k.label(k.row, k.col), "1");
  in.active.reset();
  osk::tick(k, in);
  EXPECT_FALSE(k.field);
  EXPECT_FALSE(k.shown);
}

TEST(Keyboard, PanelTopAndLift) {
  EXPECT_FLOAT_EQ(osk::panel_height(false), 272);
  EXPECT_FLOAT_EQ(osk::panel_height(true), 122);
  EXPECT_FLOAT_EQ(osk::panel_top(820, true), 698);
  EXPECT_FLOAT_EQ(osk::panel_top(820, false), 548);
  // A field ending at 700 over a keyboard whose top is 548 lifts by 166 (14 points of air).
  EXPECT_FLOAT_EQ(osk::lift_target(700.0f, true, 0, 548), 166);
  // Already lifted by 166 the field is measured at 534: the target stays.
  EXPECT_FLOAT_EQ(osk::lift_target(534.0f, true, 166, 548), 166);
  EXPECT_FLOAT_EQ(osk::lift_target(300.0f, true, 0, 548), 0);
  EXPECT_FLOAT_EQ(osk::lift_target(700.0f, false, 0, 548), 0);
  EXPECT_FLOAT_EQ(osk::lift_target(std::nullopt, true, 50, 548), 0);
}

}  // namespace
