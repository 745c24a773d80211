// The shelf focus functions on plain widgets: the scroll that follows a newly focused card once,
// the refocus that waits for a modal, the key jump and the last card's hand-off.
#include <imgui_internal.h>

#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/mytv/mytv.hpp"
#include "kit/fixture.hpp"

using namespace tulvitv;
using app::Key;
using tulvitv::testing::press;
using tulvitv::testing::WidgetTest;

namespace {

ImGuiID row_id(int i) { return ImHashData(&i, sizeof i, ImHashStr("focus-test-row")); }

class ShelfFocus : public WidgetTest {
 protected:
  float scroll = 0;
  ImGuiWindow* list = nullptr;
  std::optional<float> set_scroll;
  std::function<void()> inside;

  // A 200-high list of 20 buttons 40 apart; each calls `tv_scroll`.
  void draw() {
    ImGui::BeginChild("list", ImVec2(300, 200));
    list = ImGui::GetCurrentWindow();
    if (set_scroll) ImGui::SetScrollY(*std::exchange(set_scroll, std::nullopt));
    for (int i = 0; i < 20; ++i) {
      auto r = app::kit::button_id(row_id(i), "Row " + std::to_string(i), 255, false, 200, 1.0f);
      app::mytv::tv_scroll(r);
    }
    scroll = ImGui::GetScrollY();
    if (inside) inside();
    ImGui::EndChild();
  }
  void frames(int n, std::vector<app::Event> events = {}) {
    for (int i = 0; i < n; ++i) frame([&] { draw(); }, i == 0 ? events : std::vector<app::Event>{});
  }
  void give(int i) {
    frame([&] {
      draw();
      app::kit::give_focus(row_id(i), list);
    });
  }
};

}  // namespace

TEST_F(ShelfFocus, ScrollsOncePerNewlyFocusedWidget) {
  frames(2);
  EXPECT_EQ(scroll, 0);
  give(15);
  frames(3);
  const float first = scroll;
  EXPECT_GT(first, 0) << "row 15 was not scrolled into view";
  // The user scrolls back by hand: the card is not pulled into view again.
  set_scroll = 0.0f;
  frames(3);
  EXPECT_EQ(scroll, 0);
  // Focus moves away and comes back: it scrolls again.
  give(0);
  frames(2);
  give(15);
  frames(3);
  EXPECT_EQ(scroll, first);
}

TEST_F(ShelfFocus, RefocusWaitsForTheModal) {
  frames(2);
  bool modal = true;
  inside = [&] {
    if (modal) {
      if (!ImGui::IsPopupOpen("confirm")) ImGui::OpenPopup("confirm");
      if (ImGui::BeginPopupModal("confirm", nullptr, ImGuiWindowFlags_NoTitleBar)) {
        app::kit::button_id(ImHashStr("confirm-ok"), "OK", 255, false, 0, 1.0f);
        ImGui::EndPopup();
      }
    }
    app::mytv::tv_refocus_apply();
  };
  frames(2);
  frame([&] {
    draw();
    app::mytv::tv_refocus_later(row_id(3));
  });
  frames(3);
  EXPECT_NE(app::focus::focused(), row_id(3)) << "focus moved behind an open modal";
  // The modal goes: the next frame focuses the stored widget, once.
  modal = false;
  frame([&] {
    ImGui::CloseCurrentPopup();
    draw();
  });
  frames(2);
  EXPECT_EQ(app::focus::focused(), row_id(3));
  app::kit::give_focus(row_id(5), list);
  frames(2);
  EXPECT_EQ(app::focus::focused(), row_id(5));
}

TEST_F(ShelfFocus, JumpOnlyForTheFocusedWidgetAndItsKey) {
  give(2);
  frames(1);
  // Right on row 2 jumps to row 9.
  auto jump_frame = [&](std::vector<app::Event> ev) {
    frame(
        [&] {
          ImGui::BeginChild("list", ImVec2(300, 200));
          for (int i = 0; i < 20; ++i) {
            auto r = app::kit::button_id(row_id(i), "Row " + std::to_string(i), 255, false, 200, 1.0f);
            app::mytv::tv_jump(r, Key::ArrowRight, row_id(9));
            if (i == 4) app::mytv::tv_jump(r, Key::ArrowUp, row_id(12));  // row 4 has no focus
          }
          ImGui::EndChild();
        },
        std::move(ev));
  };
  jump_frame({press(Key::ArrowDown)});
  EXPECT_FALSE(app::mytv::tv_jump_pending()) << "a key that was not asked for";
  jump_frame({press(Key::ArrowUp)});
  EXPECT_FALSE(app::mytv::tv_jump_pending()) << "a widget without focus";
  const auto at = app::focus::focused();
  ASSERT_TRUE(at);
  jump_frame({press(Key::ArrowRight)});
  EXPECT_TRUE(app::mytv::tv_jump_pending());
  frame([&] {
    app::mytv::tv_jump_apply();
    draw();
  });
  EXPECT_FALSE(app::mytv::tv_jump_pending());
  EXPECT_EQ(app::focus::focused(), row_id(9));
}

TEST_F(ShelfFocus, LastCardHandsFocusToThePreviousOne) {
  frames(1);
  frame([&] {
    app::mytv::last_card_goes(std::nullopt, 0, 1);  // the first card has none before it
    app::mytv::last_card_goes(row_id(1), 1, 3);     // not the last card
  });
  EXPECT_FALSE(app::kit::mem().refocus);
  frame([&] { app::mytv::last_card_goes(row_id(1), 2, 3); });
  EXPECT_EQ(app::kit::mem().refocus, row_id(1));
}
