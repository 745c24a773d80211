// The desktop sign-in form through the window's input path: Tab carries typing from box to box
// with the focus ring, and Enter in the password box signs in.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/widgets.hpp"
#include "platform/env.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv {
namespace {

using app::Key;

struct SignInKeys : ::testing::Test {
  testing::TempDir dir;
  std::unique_ptr<testing::EnvGuard> env;
  app::App a;
  testing::FrameDriver driver;
  std::optional<api::Receiver<api::Req>> sent;

  void SetUp() override {
    env = std::make_unique<testing::EnvGuard>(platform::Env()
                                                  .set("KESTO_DATA", (dir / "data.json").string())
                                                  .set("HOME", dir.path().string())
                                                  .set("XDG_CACHE_HOME", (dir / "cache").string())
                                                  .set("XDG_CONFIG_HOME", (dir / "config").string()));
    testing::FrameDriver::create_context();
    a = app::App::create({});
    a.attach_gui();
    app::look::prepare_fonts();
    a.replies.reset();
    auto [tx, rx] = api::channel<api::Req>();
    a.requests = tx;
    sent = rx;
    a.shell.screen = app::Screen::Login;
  }
  void TearDown() override {
    // A demo a test started puts the real profile path back, so no later test writes to the
    // demo's folder.
    if (a.signin.demo_parked) a.end_demo();
    ImGui::DestroyContext();
  }
  void step(std::vector<app::Event> ev = {}) { driver.frame(a, std::move(ev)); }
  void press(Key k) {
    step({testing::key_event(k, true)});
    step({testing::key_event(k, false)});
  }
  void type(const std::string& s) {
    step({app::Text{s}});
    step();
  }
  std::optional<api::Account> sent_login() {
    auto r = sent->try_recv();
    if (!r) return std::nullopt;
    auto* l = std::get_if<api::Req::Login>(&r->v);
    if (!l) return std::nullopt;
    return l->account;
  }
};

TEST_F(SignInKeys, TabCarriesTypingAndEnterSignsIn) {
  step();
  step();
  type("http://127.0.0.1:9");
  press(Key::Tab);
  type("u");
  press(Key::Tab);
  type("p");
  EXPECT_EQ(a.signin.login_server, "http://127.0.0.1:9");
  EXPECT_EQ(a.signin.login_user, "u");
  EXPECT_EQ(a.signin.login_pass, "p");
  press(Key::Enter);
  step();
  auto acc = sent_login();
  ASSERT_TRUE(acc) << "Enter in the password box sent nothing";
  EXPECT_EQ(acc->username, "u");
  EXPECT_EQ(acc->password, "p");
}

// On a television the sign-in screen starts on the phone offer; Down goes on to the row beneath it
// ("What Do I Need?", then Right to "Try the Demo"), not across into the form.
TEST_F(SignInKeys, TvDownFromPhoneOfferReachesTheHelpRow) {
  a.shell.tv_layout = true;
  for (int i = 0; i < 4; ++i) step();
  press(Key::ArrowDown);
  step();
  press(Key::Enter);
  step();
  EXPECT_TRUE(a.signin.login_help_open) << "Down then Enter did not press \"What Do I Need?\"";
  press(Key::ArrowRight);
  step();
  press(Key::Enter);
  for (int i = 0; i < 3; ++i) step();
  EXPECT_TRUE(a.signin.demo_parked) << "Right then Enter did not start the demo";
  if (a.signin.demo_parked) a.end_demo();  // puts the real profile and its data setting back
}

}  // namespace
}  // namespace tulvitv
