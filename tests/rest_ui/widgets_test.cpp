// The sign-in form, the toast layer and the settings row widgets in a headless toolkit context.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/rest_ui/rest_ui.hpp"
#include "app/look/icons_paint.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "platform/env.hpp"
#include "support/temp.hpp"
#include "kit/fixture.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv {
namespace {

using app::Key;
using testing::press;

app::PointerMoved move(float x, float y) { return {{x, y}}; }
app::PointerButton down(float x, float y) { return {{x, y}, app::Button::Primary, true, {}}; }
app::PointerButton up(float x, float y) { return {{x, y}, app::Button::Primary, false, {}}; }

// True when the last frame's draw data holds a vertex of colour `col`.
bool drawn_in(ImU32 col) {
  ImDrawData* d = ImGui::GetDrawData();
  if (!d) return false;
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer)
      if (v.col == col) return true;
  return false;
}

struct Form : testing::WidgetTest {
  testing::TempDir dir;
  testing::EnvGuard guard{platform::Env().set("KESTO_DATA", (dir / "data.json").string())};
  app::App a;
  app::Gui gui;
  std::optional<api::Receiver<api::Req>> sent;

  void SetUp() override {
    WidgetTest::SetUp();
    a.shell.screen = app::Screen::Login;
    auto [tx, rx] = api::channel<api::Req>();
    a.requests = tx;
    sent = rx;
  }
  void draw(std::vector<app::Event> events = {}) {
    frame([&] { a.login_form(gui, 440); }, std::move(events));
  }
  // A key press and a frame without it: the toolkit sees presses in adjacent frames as a hold.
  void key(Key k) {
    draw({press(k)});
    draw();
  }
  // The id a widget of the form gets in the test's window.
  ImGuiID id_of(std::string_view label, std::optional<int> push = {}) {
    ImGuiID id = 0;
    frame([&] {
      if (push) ImGui::PushID(*push);
      id = ImGui::GetID(label.data(), label.data() + label.size());
      if (push) ImGui::PopID();
    });
    return id;
  }
  // Clicks down the form's left side until the text box `id` takes text input. The clicks are
  // further apart than a double click's reach, which would select a word.
  bool click_into(ImGuiID id, float x = 100) {
    draw();
    for (float y = 0; y < 420; y += 8) {
      draw({move(x, y), down(x, y)});
      const bool hit = ImGui::GetActiveID() == id;
      draw({up(x, y)});
      if (hit) return true;
    }
    return false;
  }
  // Gives `id` keyboard focus as the remote keys would.
  void focus(ImGuiID id) {
    frame([&] { app::kit::give_focus(id); });
    draw();
  }
};

TEST_F(Form, TypingAfterAFailureRemovesMessageAndOutlinesAtOnce) {
  a.signin.login_server = "http://h";
  a.signin.login_user = "u";
  a.signin.login_pass = "p";
  a.signin.login_error = "Invalid username or password";
  draw();
  EXPECT_TRUE(drawn_in(app::rest_ui::PROBLEM_RED));
  ASSERT_TRUE(click_into(id_of("##user")));
  draw();
  EXPECT_TRUE(drawn_in(app::rest_ui::PROBLEM_RED));
  draw({app::Text{"x"}});
  EXPECT_EQ(a.signin.login_user, "ux");
  EXPECT_FALSE(a.signin.login_error);
  EXPECT_FALSE(drawn_in(app::rest_ui::PROBLEM_RED));
  // An unknown text is shown without any outline.
  a.signin.login_error = "Something else";
  draw();
  EXPECT_FALSE(drawn_in(app::rest_ui::PROBLEM_RED));
}

TEST_F(Form, EnterInThePasswordBoxSubmitsOnTheDesktop) {
  a.signin.login_server = "http://h";
  a.signin.login_pass = "p";
  ASSERT_TRUE(click_into(id_of("##pass")));
  draw({press(Key::Enter)});
  EXPECT_EQ(a.signin.login_error, "Enter the server address, username and password.");
  EXPECT_FALSE(sent->try_recv());

  a.signin.login_user = "u";
  ASSERT_TRUE(click_into(id_of("##pass")));
  draw({press(Key::Enter)});
  EXPECT_TRUE(a.signin.login_pending);
  ASSERT_TRUE(sent->try_recv());
  // While the request is pending, Enter sends nothing more.
  ASSERT_TRUE(click_into(id_of("##pass")));
  draw({press(Key::Enter)});
  EXPECT_FALSE(sent->try_recv());
}

TEST_F(Form, TvFocusMovesThroughTheForm) {
  a.shell.tv_layout = true;
  const ImGuiID server = id_of("##server"), user = id_of("##user"), pass = id_of("##pass");
  const ImGuiID eye = id_of("Show Password", int(app::look::Icon::Eye)), sign_in = id_of("Sign In");
  draw();
  focus(eye);
  ASSERT_TRUE(app::kit::has_focus(eye));
  key(Key::ArrowDown);
  EXPECT_TRUE(app::kit::has_focus(sign_in)) << "Down on the eye button moves to Sign In";
  focus(server);
  key(Key::ArrowUp);
  EXPECT_TRUE(app::kit::has_focus(server)) << "Up on the server box keeps focus there";
  key(Key::ArrowDown);
  EXPECT_TRUE(app::kit::has_focus(user));
  key(Key::ArrowDown);
  EXPECT_TRUE(app::kit::has_focus(pass));
  key(Key::ArrowUp);
  EXPECT_TRUE(app::kit::has_focus(user));
  // Enter in the username box (taking text, in the right-hand column) moves to the password box.
  ASSERT_TRUE(click_into(user, 300));
  key(Key::Enter);
  EXPECT_TRUE(app::kit::has_focus(pass));
  // The eye button's caption shows while it has focus, and flipping it keeps the focus.
  focus(eye);
  key(Key::Enter);
  EXPECT_TRUE(app::kit::has_focus(id_of("Hide Password", int(app::look::Icon::Eye))));
  EXPECT_TRUE(a.signin.login_show_password);
}

TEST_F(Form, CancelPutsTheCurrentAccountBackAndOpensProviders) {
  a.store.account = api::Account{"http://tv.example", "me", "pw"};
  a.signin.login_server = "typed";
  a.signin.login_user = "";
  a.signin.login_pass = "x";
  a.signin.login_error = "a problem";
  const ImGuiID cancel = id_of("Cancel");
  frame([&] { a.login_cancel(); });
  frame([&] {
    app::kit::give_focus(cancel);
    a.login_cancel();
  });
  EXPECT_EQ(a.shell.screen, app::Screen::Login);
  frame([&] { a.login_cancel(); }, {press(Key::Enter)});
  EXPECT_EQ(a.shell.screen, app::Screen::Settings);
  EXPECT_EQ(a.shell.settings_page.tag, app::SettingsPage::Providers);
  EXPECT_EQ(a.signin.login_server, "http://tv.example");
  EXPECT_EQ(a.signin.login_user, "me");
  EXPECT_EQ(a.signin.login_pass, "pw");
  EXPECT_FALSE(a.signin.login_error);
}

// Toasts, on the toolkit's input clock.
struct Toast : testing::WidgetTest {
  app::App a;
  app::Gui gui;
  void layer(double t, std::vector<app::Event> events = {}, const std::function<void()>& body = [] {}) {
    gui.time = t;
    gui.repaint_at.reset();
    frame(body, std::move(events), [&] { a.toast_layer(gui); });
  }
};

TEST_F(Toast, TheSecondOfTwoReplacesTheFirstForItsOwnTime) {
  gui.time = 10;
  a.toast(gui, "first");
  gui.time = 10.6;
  a.toast(gui, "second");
  layer(10.7);
  ASSERT_TRUE(a.signin.toast_slot);
  EXPECT_EQ(a.signin.toast_slot->first, "second");
  ASSERT_TRUE(gui.repaint_at);
  EXPECT_NEAR(*gui.repaint_at, 11.0, 1e-9) << "a repaint 0.3 s on while shown";
  layer(14.05);  // past the first toast's time, within the second's
  EXPECT_TRUE(a.signin.toast_slot);
  layer(14.15);
  EXPECT_FALSE(a.signin.toast_slot);
  EXPECT_FALSE(gui.repaint_at) << "an empty slot asks for nothing";
}

TEST_F(Toast, ClicksReachTheScreenUnderneath) {
  gui.time = 1;
  a.toast(gui, "A message over a button");
  int clicks = 0;
  auto body = [&] {
    // A wide button across the toast's place at the bottom centre.
    ImGui::SetCursorScreenPos(ImVec2(480, 820 - 28 - 40));
    if (app::kit::button_k("Under", app::look::NO_ICON, false, 400, 1).clicked) ++clicks;
  };
  const float x = 680, y = 820 - 28 - 20;
  layer(1.1, {}, body);
  layer(1.2, {move(x, y)}, body);
  layer(1.3, {down(x, y)}, body);
  layer(1.4, {up(x, y)}, body);
  EXPECT_TRUE(a.signin.toast_slot);
  EXPECT_EQ(clicks, 1);
}

// Settings row widgets.
using Rows = testing::WidgetTest;

TEST_F(Rows, FullWidthRowsStopAt640) {
  app::kit::Response check, option;
  frame([&] {
    check = app::settings_ui::check_row("Show scores", true);
    option = app::settings_ui::option_row("Fit", "", false);
  });
  EXPECT_EQ(check.size().x, 640);
  EXPECT_EQ(check.size().y, 38);
  EXPECT_EQ(option.size().x, 640);
  EXPECT_EQ(option.size().y, 40);
  EXPECT_EQ(app::settings_ui::row_w(500), 500);
  EXPECT_EQ(app::settings_ui::option_row_h("Second line", 640), 52);
  app::look::SIDEWAYS = true;
  EXPECT_EQ(app::settings_ui::option_row_h("", 640), 46);
  EXPECT_EQ(app::settings_ui::check_row_h(), 46);
  // A page title draws nothing sideways and leaves no gap.
  float before = 0, after = 0;
  frame([&] {
    before = ImGui::GetCursorPosY();
    app::settings_ui::page_title("Appearance");
    after = ImGui::GetCursorPosY();
  });
  EXPECT_EQ(before, after);
}

TEST_F(Rows, GreyedButtonIsNeverActivated) {
  const ImVec2 size = app::settings_ui::greyed_size("Sign In", app::look::NO_ICON, 440);
  EXPECT_EQ(size.x, 440);
  EXPECT_EQ(size.y, 40);
  bool activated = false;
  auto body = [&] { activated |= app::settings_ui::button_if(false, "Sign In", app::look::NO_ICON, true, 440, "hint"); };
  const float x = 100, y = 28;
  frame(body);
  frame(body, {move(x, y)});
  frame(body, {down(x, y)});
  frame(body, {up(x, y)});
  frame(body, {press(Key::Enter)});
  frame(body, {press(Key::Space)});
  EXPECT_FALSE(activated);
  EXPECT_EQ(GImGui->NavId, 0u) << "nothing took focus";
  // Enabled, the same call is a button.
  auto live = [&] { activated |= app::settings_ui::button_if(true, "Sign In", app::look::NO_ICON, true, 440, "hint"); };
  frame(live, {move(x, y)});
  frame(live, {down(x, y)});
  frame(live, {up(x, y)});
  EXPECT_TRUE(activated);
}

// The greyed button's hint opens under the button, never over its label where the pointer is.
TEST_F(Rows, GreyedHintSitsUnderTheButton) {
  ImVec2 bottom;
  auto body = [&] {
    app::settings_ui::button_if(false, "Sign In", app::look::NO_ICON, true, 440, "Signing in…");
    bottom = ImGui::GetItemRectMax();
  };
  frame(body);
  frame(body, {move(100, 28)});
  frame(body);
  ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_TRUE(tip && tip->Active) << "no hint shown";
  EXPECT_GE(tip->Pos.y, bottom.y);
}

}  // namespace
}  // namespace tulvitv
