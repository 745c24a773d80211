// The kit, the sheet and the menus in a headless ImGui context with the real fonts.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/menu/menu.hpp"
#include "app/osk/osk.hpp"
#include "app/kit/drawn_text.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/focus.hpp"
#include "app/vod/vod.hpp"
#include "kit/fixture.hpp"

namespace app = tulvitv::app;
namespace look = tulvitv::app::look;
namespace menu = tulvitv::app::menu;
namespace kit = tulvitv::app::kit;
using app::Event;
using app::Key;
using tulvitv::testing::press;
using tulvitv::testing::release;
using tulvitv::testing::WidgetTest;

namespace {

using Kit = WidgetTest;

TEST_F(Kit, ButtonSizesAndLabelPlaces) {
  kit::Response icon_only, close_wide, close_plain, with_icon;
  frame([&] {
    icon_only = kit::button("", uint8_t(look::Icon::Play), false, 0);
    close_wide = kit::button("Close", look::NO_ICON, false, 100);
    close_plain = kit::button("Close##2", look::NO_ICON, false, 0);
    with_icon = kit::button("Watch", uint8_t(look::Icon::Play), true, 0);
  });
  EXPECT_FLOAT_EQ(icon_only.size().x, 56);
  EXPECT_FLOAT_EQ(icon_only.size().y, 40);
  EXPECT_GE(close_wide.size().x, 100);
  const float tw = look::text_w("Close", kit::button_font());
  EXPECT_FLOAT_EQ(close_plain.size().x, tw + 36);
  EXPECT_FLOAT_EQ(with_icon.size().x, look::text_w("Watch", kit::button_font()) + 58);

  auto centred = kit::button_layout("Close", look::NO_ICON, 100, 1);
  EXPECT_FLOAT_EQ(centred.label_x, (centred.w - tw) / 2);
  EXPECT_FLOAT_EQ(kit::button_layout("Close", look::NO_ICON, 0, 1).label_x, 18);
  auto icon = kit::button_layout("", uint8_t(look::Icon::Play), 0, 1);
  EXPECT_FLOAT_EQ(*icon.icon_x, 28);
  auto scaled = kit::button_layout("", uint8_t(look::Icon::Play), 0, 1.5f);
  EXPECT_FLOAT_EQ(scaled.w, 84);
  EXPECT_FLOAT_EQ(scaled.h, 60);
  look::PHONE = true;
  EXPECT_FLOAT_EQ(kit::button_layout("", uint8_t(look::Icon::Play), 0, 1).h, 46);
}

// The bounding box of the vertices of one colour that a widget added to the window's list.
struct Ink {
  size_t count = 0;
  ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
};
Ink ink_of(const ImDrawList* dl, int from, ImU32 col) {
  Ink ink;
  for (int i = from; i < dl->VtxBuffer.Size; ++i) {
    const ImDrawVert& v = dl->VtxBuffer[i];
    if (v.col != col) continue;
    ++ink.count;
    ink.min = ImVec2(std::min(ink.min.x, v.pos.x), std::min(ink.min.y, v.pos.y));
    ink.max = ImVec2(std::max(ink.max.x, v.pos.x), std::max(ink.max.y, v.pos.y));
  }
  return ink;
}

TEST_F(Kit, ButtonLooksByState) {
  // Draws the button once more and returns what it added to the list.
  auto draw = [&](bool primary, uint8_t icon, kit::Response& r) {
    int mark = 0;
    const ImDrawList* list = nullptr;
    frame([&] {
      ImDrawList* dl = ImGui::GetWindowDrawList();
      mark = dl->VtxBuffer.Size;
      r = kit::button("Play", icon, primary, 0);
      list = dl;
    });
    return std::make_pair(list, mark);
  };
  kit::Response r;
  draw(false, look::NO_ICON, r);
  const ImGuiID id = r.id;
  // The toolkit focuses a new window's first widget: move focus away.
  frame([&] {}, {}, [&] { app::kit::give_focus(12345, ImGui::FindWindowByName("screen")); });
  {  // Idle, not primary: no fill, a faint outline.
    auto [dl, mark] = draw(false, look::NO_ICON, r);
    EXPECT_EQ(ink_of(dl, mark, look::panel2()).count, 0u);
    EXPECT_GT(ink_of(dl, mark, look::rule()).count, 0u);
    EXPECT_EQ(ink_of(dl, mark, look::gold()).count, 0u);
  }
  frame([&] {}, {}, [&] { app::kit::give_focus(id, ImGui::FindWindowByName("screen")); });
  {  // Focused, not primary: raised fill and a text-colour outline inside the edge.
    auto [dl, mark] = draw(false, look::NO_ICON, r);
    EXPECT_TRUE(r.lit());
    EXPECT_GT(ink_of(dl, mark, look::panel2()).count, 0u);
    const Ink outline = ink_of(dl, mark, look::text());
    EXPECT_NEAR(outline.min.x, r.min.x, 0.6);
    EXPECT_NEAR(outline.max.y, r.max.y, 0.6);
  }
  {  // Focused primary: text-colour fill and an accent outline 3 outside the edge.
    auto [dl, mark] = draw(true, look::NO_ICON, r);
    const Ink accent = ink_of(dl, mark, look::gold());
    ASSERT_GT(accent.count, 0u);
    EXPECT_NEAR(accent.min.x, r.min.x - 3, 0.6);  // anti-aliasing adds half a point
    EXPECT_NEAR(accent.max.y, r.max.y + 3, 0.6);
  }
  {  // The star keeps its yellow on a plain button and takes the background on a primary one.
    auto [dl, mark] = draw(false, uint8_t(look::Icon::StarFilled), r);
    EXPECT_GT(ink_of(dl, mark, kit::STAR_YELLOW).count, 0u);
    auto [dl2, mark2] = draw(true, uint8_t(look::Icon::StarFilled), r);
    EXPECT_EQ(ink_of(dl2, mark2, kit::STAR_YELLOW).count, 0u);
  }
  // Pointer input hides the ring: focus stays, the button is no longer lit.
  app::kit::set_rings_hidden(true);
  draw(false, look::NO_ICON, r);
  EXPECT_TRUE(r.focused);
  EXPECT_FALSE(r.lit());
}

// The ring and touch modes are the context's: a window (or test) that starts a new context starts
// with rings shown and mouse input, whatever the pointer did in another one.
TEST_F(Kit, RingAndTouchModesBelongToTheirContext) {
  kit::set_rings_hidden(true);
  kit::set_touch_input(true);
  ImGuiContext* first = ImGui::GetCurrentContext();
  ImGuiContext* second = ImGui::CreateContext();
  ImGui::SetCurrentContext(second);
  EXPECT_FALSE(kit::rings_hidden());
  EXPECT_FALSE(kit::touch_input());
  kit::set_rings_hidden(true);
  ImGui::SetCurrentContext(first);
  ImGui::DestroyContext(second);
  EXPECT_TRUE(kit::rings_hidden());
  EXPECT_TRUE(kit::touch_input());
  ImGuiContext* third = ImGui::CreateContext();
  ImGui::SetCurrentContext(third);
  EXPECT_FALSE(kit::rings_hidden()) << "a context made where another was freed starts anew";
  EXPECT_FALSE(kit::touch_input());
  ImGui::SetCurrentContext(first);
  ImGui::DestroyContext(third);
}

// A selected chip with the focus: its text-colour fill, and a ring whose path runs 2 outside the
// chip (the 2-point stroke's outer edge 3 outside), leaving a point of background between them.
TEST_F(Kit, SelectedChipRingsTwoOutside) {
  auto draw = [&](kit::Response& r) {
    int mark = 0;
    const ImDrawList* list = nullptr;
    frame([&] {
      ImDrawList* dl = ImGui::GetWindowDrawList();
      ImGui::SetCursorScreenPos(ImVec2(40, 40));
      mark = dl->VtxBuffer.Size;
      r = tulvitv::app::vod::season_chip("Season 2", true);
      list = dl;
    });
    return std::make_pair(list, mark);
  };
  kit::Response r;
  draw(r);
  frame([&] {}, {}, [&] { app::kit::give_focus(r.id, ImGui::FindWindowByName("screen")); });
  auto [dl, mark] = draw(r);
  ASSERT_TRUE(r.ring());
  const Ink ink = ink_of(dl, mark, look::text());
  EXPECT_NEAR(ink.min.x, r.min.x - 3, 0.6);  // anti-aliasing adds half a point
  EXPECT_NEAR(ink.min.y, r.min.y - 3, 0.6);
  EXPECT_NEAR(ink.max.x, r.max.x + 3, 0.6);
  EXPECT_NEAR(ink.max.y, r.max.y + 3, 0.6);
}

TEST_F(Kit, OkActivatesTheFocusedButton) {
  kit::Response a, b;
  frame([&] {
    a = kit::button("One", look::NO_ICON, false, 0);
    b = kit::button("Two", look::NO_ICON, false, 0);
  });
  frame([&] {}, {}, [&] { app::kit::give_focus(b.id, ImGui::FindWindowByName("screen")); });
  frame([&] {
    a = kit::button("One", look::NO_ICON, false, 0);
    b = kit::button("Two", look::NO_ICON, false, 0);
  }, {press(Key::Enter)});
  EXPECT_FALSE(a.clicked);
  EXPECT_TRUE(b.clicked);
}

// One Enter does one thing. With its ring showing, the focused widget takes the Enter, and what
// reads the key in that frame (a screen's own cursor) sees none; a taker that comes before the
// widget is drawn (a card over every screen) takes it instead, and the widget stays unpressed.
// A focus whose ring is hidden leaves the Enter to the screen.
TEST_F(Kit, OneEnterGoesToOneTaker) {
  namespace focus = tulvitv::app::focus;
  kit::Response a, b;
  auto buttons = [&] {
    a = kit::button("One", look::NO_ICON, false, 0);
    b = kit::button("Two", look::NO_ICON, false, 0);
  };
  auto focus_two = [&] { kit::give_focus(b.id, ImGui::FindWindowByName("screen")); };
  frame(buttons);
  frame(buttons, {}, focus_two);
  bool seen_before = true, seen_after = true;
  frame([&] {
    focus::begin_frame();
    seen_before = kit::ok_pressed();
    buttons();
    seen_after = kit::key_pressed(Key::Enter, false);
  }, {press(Key::Enter)});
  EXPECT_TRUE(b.clicked);
  EXPECT_FALSE(a.clicked);
  EXPECT_FALSE(seen_before);
  EXPECT_FALSE(seen_after);

  frame(buttons);  // the key goes up
  bool took = false;
  frame([&] {
    focus::begin_frame();
    took = kit::consume_key(Key::Enter);
    buttons();
  }, {press(Key::Enter)});
  EXPECT_TRUE(took);
  EXPECT_FALSE(b.clicked) << "the card and the focused button both took the Enter";

  kit::set_rings_hidden(true);
  frame(buttons, {}, focus_two);
  bool seen = false;
  frame([&] {
    focus::begin_frame();
    buttons();
    seen = kit::ok_pressed();
  }, {press(Key::Enter)});
  EXPECT_FALSE(b.clicked) << "a focus with no ring took the Enter";
  EXPECT_TRUE(seen);
}

TEST_F(Kit, CategoryRowPrefixesAndEntered) {
  auto star = kit::row_label("\xE2\x98\x85 Favorites");
  EXPECT_TRUE(star.star);
  EXPECT_EQ(star.rest, "Favorites");
  auto clock = kit::row_label("\xE2\x97\xB7 Watch Later");
  EXPECT_FALSE(clock.star);
  EXPECT_EQ(clock.rest, "\xE2\x97\xB7 Watch Later");
  auto both = kit::row_label("\xE2\x98\x85 \xE2\x96\xB6 Live");
  EXPECT_TRUE(both.star && both.play);
  EXPECT_EQ(both.rest, "Live");
  EXPECT_TRUE(kit::row_label("\xE2\x98\x85 ").star);  // four bytes are enough
  EXPECT_FALSE(kit::row_label("\xE2\x98\x85").star);
  std::vector<bool> seen;
  frame([&] { seen.push_back(kit::entered("strip")); });
  frame([&] { seen.push_back(kit::entered("strip")); });
  frame([&] {});
  frame([&] { seen.push_back(kit::entered("strip")); });
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  EXPECT_FLOAT_EQ(kit::row_h(), 60);
  look::TEXT_SIZE = 1.5f;
  EXPECT_FLOAT_EQ(kit::row_h(), 60 + 10 + 8);  // 29 − 19 and 23 − 15, rounded
}

// Outside text keeps an id and words of its own whatever the toolkit would read in it: no id is 0
// or the window's own (an empty category's row stopped the program there), "###" tails no longer
// make two names one id, the same text keeps its id from frame to frame, and the rows of a list
// (pushed under their category's id, as the lists do) and a selectable line draw the words whole.
TEST_F(Kit, OutsideTextKeepsAnIdAndWordsOfItsOwn) {
  const std::vector<std::string> texts = {"", "##", "###x", "a###x", "b###x", "%s%n", "Kitchen##hidden", "Kitchen"};
  std::vector<std::vector<ImGuiID>> ids;
  ImGuiID window = 0;
  const auto draw = [&] {
    window = ImGui::GetCurrentWindow()->ID;
    ids.emplace_back();
    for (const std::string& t : texts) ids.back().push_back(kit::outside(t).id);
    for (const std::string& t : texts) {
      kit::push_outside(t);
      const kit::Outside name = kit::outside(t);
      kit::category_row(name.id, name.words, false, false);
      ImGui::PopID();
    }
    kit::selectable("##%s", false);
  };
  frame(draw);
  frame(draw);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], ids[1]);
  std::vector<ImGuiID> sorted = ids[0];
  std::ranges::sort(sorted);
  EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end()) << "two texts share an id";
  for (ImGuiID id : ids[0]) EXPECT_TRUE(id != 0 && id != window);
  std::vector<std::string> texts_drawn;
  for (const auto& t : app::kit::drawn_texts(ImGui::GetDrawData())) texts_drawn.push_back(t.text);
  std::vector<std::string> want = {std::string(kit::UNNAMED)};
  want.insert(want.end(), texts.begin() + 1, texts.end());
  want.push_back("##%s");
  EXPECT_EQ(texts_drawn, want);
}

// ---- sheets

struct Opener {
  ImGuiID id = 0;
  std::optional<size_t> answer;
};

TEST_F(Kit, SheetPickIsAnsweredOnTheNextFrameToItsOwnerOnly) {
  const std::vector<std::string> labels{"Watch", "Add to Favorites", "Hide"};
  Opener mine, other;
  auto screen = [&] {
    kit::Response a = kit::button("Mine", look::NO_ICON, false, 0);
    kit::Response b = kit::button("Other", look::NO_ICON, false, 0);
    mine.id = a.id;
    other.id = b.id;
    mine.answer = menu::picked(a.id, labels);
    other.answer = menu::picked(b.id, labels);
  };
  frame(screen, {}, menu::sheet);
  menu::show(mine.id, "Channel", labels);
  frame(screen, {}, menu::sheet);  // first frame: the first row takes focus
  ASSERT_TRUE(menu::open());
  frame(screen, {press(Key::ArrowDown)}, menu::sheet);
  frame(screen, {press(Key::Enter)}, menu::sheet);  // picks "Add to Favorites"
  EXPECT_FALSE(menu::open());
  EXPECT_FALSE(mine.answer);
  frame(screen, {}, menu::sheet);
  EXPECT_EQ(mine.answer, 1u);
  EXPECT_FALSE(other.answer);
  frame(screen, {}, menu::sheet);
  EXPECT_FALSE(mine.answer);  // answered once
  // Focus went back to the owner.
  EXPECT_EQ(GImGui->NavId, mine.id);
}

TEST_F(Kit, APickAskedForTwoFramesLaterIsGoneAndAChangedListMatchesByText) {
  const std::vector<std::string> labels{"A", "B", "C"};
  menu::show(42, "T", labels);
  frame([] {}, {}, menu::sheet);
  frame([] {}, {press(Key::ArrowDown)}, menu::sheet);
  frame([] {}, {press(Key::Enter)}, menu::sheet);
  frame([] {}, {}, menu::sheet);  // nobody asked
  EXPECT_EQ(menu::picked(42, labels), std::nullopt);

  menu::show(42, "T", labels);
  frame([] {}, {}, menu::sheet);
  frame([] {}, {press(Key::ArrowDown)}, menu::sheet);
  frame([] {}, {press(Key::Enter)}, menu::sheet);
  const std::vector<std::string> changed{"X", "B"};
  std::optional<size_t> got;
  frame([&] { got = menu::picked(42, changed); }, {}, menu::sheet);
  EXPECT_EQ(got, 1u);
}

TEST_F(Kit, SheetArrowsStopAtTheEndsAndEscapeOrBackdropCloses) {
  const std::vector<std::string> labels{"A", "B"};
  menu::show(7, "T", labels);
  frame([] {}, {}, menu::sheet);
  // A key pressed in two frames running needs a frame without it in between.
  for (Key k : {Key::ArrowUp, Key::ArrowDown, Key::ArrowDown, Key::ArrowDown}) {  // "Close" stays
    frame([] {}, {press(k)}, menu::sheet);
    frame([] {}, {}, menu::sheet);
  }
  frame([] {}, {press(Key::Enter)}, menu::sheet);
  EXPECT_FALSE(menu::open());
  std::optional<size_t> got;
  frame([&] { got = menu::picked(7, labels); }, {}, menu::sheet);
  EXPECT_EQ(got, std::nullopt);

  menu::show(7, "T", labels);
  frame([] {}, {}, menu::sheet);
  frame([] {}, {}, menu::sheet);
  frame([] {}, {press(Key::Escape)}, menu::sheet);
  EXPECT_FALSE(menu::open());

  menu::show(7, "T", labels);
  frame([] {}, {}, menu::sheet);
  frame([] {}, {app::PointerMoved{{5, 5}}}, menu::sheet);
  frame([] {}, {app::PointerButton{{5, 5}, app::Button::Primary, true, {}}}, menu::sheet);
  EXPECT_FALSE(menu::open());
  EXPECT_EQ(menu::take_choice(), std::nullopt);
}

TEST_F(Kit, EmptySheetFocusesClose) {
  menu::show(7, "Nothing here", {});
  frame([] {}, {}, menu::sheet);
  frame([] {}, {press(Key::Enter)}, menu::sheet);
  EXPECT_FALSE(menu::open());
}

TEST_F(Kit, InTheSidewaysLayoutATouchOpenedSheetLeavesFocusAlone) {
  look::SIDEWAYS = true;
  const std::vector<std::string> labels{"A", "B"};
  const app::PointerButton down{{5, 5}, app::Button::Primary, true, {}};
  frame([] {}, {app::PointerMoved{{5, 5}}}, menu::sheet);
  frame([] {}, {down}, menu::sheet);
  frame([&] { menu::show(7, "T", labels); }, {down}, menu::sheet);  // a long touch opens it
  EXPECT_TRUE(menu::current()->opened_by_pointer);
  frame([] {}, {app::PointerButton{{5, 5}, app::Button::Primary, false, {}}}, menu::sheet);
  EXPECT_TRUE(menu::open()) << "after release";
  frame([] {}, {press(Key::Enter)}, menu::sheet);
  frame([] {}, {}, menu::sheet);
  EXPECT_TRUE(menu::open());  // OK reached no row

  // Opened by a held OK (no pointer), the first row takes focus and OK picks it.
  menu::show(7, "T", labels);
  EXPECT_FALSE(menu::current()->opened_by_pointer);
  frame([] {}, {}, menu::sheet);
  frame([] {}, {press(Key::Enter)}, menu::sheet);
  std::optional<size_t> got;
  frame([&] { got = menu::picked(7, labels); }, {}, menu::sheet);
  EXPECT_EQ(got, 0u);
}

TEST_F(Kit, DropdownOpensOnItsCurrentRowAndLocksStayInTheAnswer) {
  std::vector<std::string> options;
  for (int i = 1; i <= 20; ++i) options.push_back("Option " + std::to_string(i));
  options[4] = std::string(menu::LOCK) + "Adult";
  ImGuiID id = 0;
  std::optional<size_t> got;
  auto screen = [&] {
    got = menu::dropdown("Quality", options, size_t(9));
    id = GImGui->LastItemData.ID;
  };
  frame(screen, {}, menu::sheet);
  frame([] {}, {}, [&] { app::kit::give_focus(id, ImGui::FindWindowByName("screen")); });
  frame(screen, {press(Key::Enter)}, menu::sheet);
  ASSERT_TRUE(menu::open());
  EXPECT_EQ(menu::current()->current, "Option 10");
  frame(screen, {}, menu::sheet);
  frame(screen, {}, menu::sheet);
  // Twenty rows of 48 in a view of 0.6 × 820: the tenth row sits in the middle.
  ImGuiWindow* rows = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find("##sheet-rows") != std::string_view::npos) rows = w;
  ASSERT_NE(rows, nullptr);
  EXPECT_NEAR(rows->Scroll.y, 9 * 48 - (0.6f * 820 - 40) / 2, 1.0f);
  // The tenth row is the focused one; five rows up reaches the locked one.
  for (int i = 0; i < 5; ++i) {
    frame(screen, {press(Key::ArrowUp)}, menu::sheet);
    frame(screen, {}, menu::sheet);
  }
  frame(screen, {press(Key::Enter)}, menu::sheet);
  frame(screen, {}, menu::sheet);
  EXPECT_EQ(got, 4u);

  // Out of range: the title shows, the first row takes focus, and nothing is current.
  auto screen2 = [&] {
    got = menu::dropdown("Quality", options, size_t(99));
    id = GImGui->LastItemData.ID;
  };
  frame(screen2, {}, menu::sheet);
  frame(screen2, {press(Key::Enter)}, menu::sheet);
  ASSERT_TRUE(menu::open());
  EXPECT_FALSE(menu::current()->current);
  frame(screen2, {}, menu::sheet);
  frame(screen2, {press(Key::Enter)}, menu::sheet);
  frame(screen2, {}, menu::sheet);
  EXPECT_EQ(got, 0u);
}

// ---- menus

TEST_F(Kit, HeldOkOpensTheFocusedItemsMenuAndAnUnusedHoldBecomesOk) {
  const std::vector<std::string> labels{"Watch", "Hide"};
  kit::Response r;
  std::optional<size_t> got;
  auto screen = [&] {
    r = kit::button("Channel", look::NO_ICON, false, 0);
    got = menu::menu(r, "Channel", labels);
  };
  frame(screen);
  frame([] {}, {}, [&] { app::kit::give_focus(r.id, ImGui::FindWindowByName("screen")); });
  menu::set_held();
  frame(screen, {}, menu::sheet);
  EXPECT_TRUE(menu::open());
  EXPECT_FALSE(menu::unused_hold());
  frame(screen, {}, menu::sheet);
  frame(screen, {press(Key::ArrowDown)}, menu::sheet);
  frame(screen, {press(Key::Enter)}, menu::sheet);
  frame(screen, {}, menu::sheet);
  EXPECT_EQ(got, 1u);

  // No labels: nothing opens, and the hold is left for the end of the frame.
  auto bare = [&] {
    r = kit::button("Channel", look::NO_ICON, false, 0);
    got = menu::menu(r, "Channel", {});
  };
  menu::set_held();
  frame(bare, {}, menu::sheet);
  EXPECT_FALSE(menu::open());
  EXPECT_TRUE(menu::unused_hold());
}

TEST_F(Kit, RightClickPopupPicksInTheSameFrameAndEscapeCloses) {
  const std::vector<std::string> labels{"Watch", "Add to Favorites"};
  kit::Response r;
  std::optional<size_t> got;
  auto screen = [&] {
    r = kit::button("Channel", look::NO_ICON, false, 0);
    got = menu::menu(r, "Channel", labels);
  };
  frame(screen, {app::PointerMoved{{20, 20}}});
  frame(screen, {app::PointerButton{{20, 20}, app::Button::Secondary, true, {}}});
  frame(screen, {app::PointerButton{{20, 20}, app::Button::Secondary, false, {}}});
  frame(screen);
  ImGuiWindow* popup = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(menu::open());  // a popup, not the sheet
  // The second entry lies one button height plus spacing below the first.
  const ImVec2 first(popup->Pos.x + popup->WindowPadding.x + 10, popup->Pos.y + popup->WindowPadding.y + 20);
  const ImVec2 second(first.x, first.y + 48);
  frame(screen, {app::PointerMoved{{second.x, second.y}}});
  frame(screen, {app::PointerButton{{second.x, second.y}, app::Button::Primary, true, {}}});
  frame(screen, {app::PointerButton{{second.x, second.y}, app::Button::Primary, false, {}}});
  EXPECT_EQ(got, 1u);
  frame(screen);
  EXPECT_TRUE(GImGui->OpenPopupStack.empty());

  frame(screen, {app::PointerButton{{20, 20}, app::Button::Secondary, true, {}}});
  frame(screen, {app::PointerButton{{20, 20}, app::Button::Secondary, false, {}}});
  frame(screen);
  EXPECT_FALSE(GImGui->OpenPopupStack.empty());
  frame(screen, {press(Key::Escape)});
  frame(screen);
  EXPECT_TRUE(GImGui->OpenPopupStack.empty());
  EXPECT_FALSE(got);
}

TEST_F(Kit, LongTouchOpensTheSheet) {
  app::kit::set_touch_input(true);
  const std::vector<std::string> labels{"Watch"};
  kit::Response r;
  auto screen = [&] {
    r = kit::button("Channel", look::NO_ICON, false, 0);
    menu::menu(r, "Channel", labels);
  };
  frame(screen, {app::PointerMoved{{20, 20}}});
  frame(screen, {app::PointerButton{{20, 20}, app::Button::Primary, true, {}}});
  for (int i = 0; i < 35 && !menu::open(); ++i) {
    frame(screen);
    if (i == 3) {
      EXPECT_TRUE(r.pressed);
      EXPECT_FALSE(menu::open());
    }
  }
  EXPECT_TRUE(menu::open()) << ImGui::GetIO().MouseDownDuration[0];
  EXPECT_TRUE(GImGui->OpenPopupStack.empty());
}

// ---- the keyboard follows a real text field

TEST_F(Kit, KeyboardShowsHalfASecondAfterAFieldIsFocusedAndTypesIntoIt) {
  tulvitv::app::osk::Osk k;
  char search[64] = "", code[16] = "";
  bool focus_search = true, focus_code = false;
  ImGuiID code_id = 0;
  std::vector<Event> pending;
  auto screen = [&] {
    if (std::exchange(focus_search, false)) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("Search", search, sizeof search);
    code_id = ImGui::GetItemID();
    if (std::exchange(focus_code, false)) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("Code", code, sizeof code);
    code_id = ImGui::GetItemID();
    tulvitv::app::osk::want_digits(code_id);
  };
  auto after = [&] { tulvitv::app::osk::tick(k, true, false); };
  auto run = [&](std::vector<Event> ev) {
    tulvitv::app::osk::input(k, ev);
    frame(screen, ev, after);
  };
  run({});
  run({});
  ASSERT_TRUE(k.field);
  EXPECT_FALSE(k.digits);
  EXPECT_FALSE(k.shown);
  for (int i = 0; i < 31; ++i) run({});
  EXPECT_TRUE(k.shown);
  EXPECT_EQ(k.label(k.row, k.col), "g");
  // Right twice, OK: "j" goes into the field as typed text; the field keeps focus.
  run({press(Key::ArrowRight)});
  run({});
  run({press(Key::ArrowRight)});
  run({});
  run({press(Key::Enter)});
  run({});
  EXPECT_STREQ(search, "j");
  EXPECT_TRUE(k.shown);
  // Back hides it; the next OK brings it back and types nothing.
  run({press(Key::Escape)});
  run({});
  EXPECT_FALSE(k.shown);
  run({press(Key::Enter)});
  run({});
  EXPECT_TRUE(k.shown);
  EXPECT_STREQ(search, "j");
  // The code field asks for the digit pad, which starts on "1".
  focus_code = true;
  run({});
  run({});
  EXPECT_EQ(k.field, code_id);
  EXPECT_TRUE(k.digits);
  EXPECT_EQ(k.label(k.row, k.col), "1");
}

}  // namespace

namespace {

using DrawnText = WidgetTest;

// The check mode's reading of a rendered frame: every line of text, whoever drew it, with its
// words apart, and nothing for shapes or pictures.
TEST_F(DrawnText, ReadsBackEveryLineOfTextWithItsSpaces) {
  const auto draw = [] {
    ImGui::TextUnformatted("Plain toolkit label");
    kit::button_k("Try Again", look::NO_ICON, true, 0, 1);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    look::draw_text(dl, look::cond(26), ImVec2(400, 300), IM_COL32_WHITE, "Big  heading");
    look::draw_text(dl, look::med(14), ImVec2(400, 340), IM_COL32_WHITE, "Second line \xC2\xB7 12 MB");
    dl->AddRectFilled(ImVec2(10, 500), ImVec2(60, 550), IM_COL32_WHITE);
  };
  frame(draw);
  // The fonts asked for in the first frame are baked before the second.
  frame(draw);
  std::vector<std::string> texts;
  for (const auto& t : app::kit::drawn_texts(ImGui::GetDrawData())) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Plain toolkit label", "Try Again", "Big heading",
                                             "Second line \xC2\xB7 12 MB"}));
  const auto all = app::kit::drawn_texts(ImGui::GetDrawData());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_NEAR(all[2].x0, 400, 4);
  EXPECT_NEAR(all[2].y0, 300, 12);
  EXPECT_LT(all[2].y1, all[3].y0 + 1) << "the heading lies above the second line";
  EXPECT_FALSE(app::kit::drawn_texts(nullptr).size());
}

}  // namespace
