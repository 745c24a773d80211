// The Move Settings page in headless App frames against a local relay: the code entry, the
// wrong-numbers round trip, leaving a step, the replacement of the profile and the QR side.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

#include "app/app.hpp"
#include "app/handoff_ui/widgets.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "platform/env.hpp"
#include "handoff/relay.hpp"
#include "store/store.hpp"
#include "support/app_test.hpp"
#include "support/program.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv {
namespace {

namespace hu = app::handoff_ui;
namespace fl = app::handoff_ui::flow;
using app::Key;
using app::SettingsPage;

const std::vector<uint8_t> RIGHT = {2, 4, 6, 8, 10, 12};
const std::vector<uint8_t> WRONG = {1, 3, 5, 7, 9, 11};

ImGuiWindow* window_named(std::string_view part) {
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
  return nullptr;
}

class Page : public testing::AppTest {
 protected:
  handoff::Relay relay;

  void extra_env(platform::Env& e) override { e = testing::home_env(dir).set("KESTO_HANDOFF", relay.base()); }
  void SetUp() override {
    start_app();
    app.store.sign_in(api::Account{"http://127.0.0.1:1", "here", "pw"});
    app.shell.screen = app::Screen::Settings;
    app.shell.settings_page = {SettingsPage::MoveSettings, ""};
  }
  void TearDown() override {
    app.flush_saves();
    ImGui::DestroyContext();
  }
  void frame(std::vector<app::Event> ev = {}) { driver.frame(app, std::move(ev)); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void tap(Key k) {
    frame({testing::key_event(k)});
    frame({testing::key_event(k, false)});
  }
  void type(const std::string& t) {
    for (char c : t) frame({app::Text{std::string(1, c)}});
    frame();
  }
  bool click_id(ImGuiID id) {
    auto r = app::focus::where(id);
    if (!r) return false;
    const app::Vec2 at{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
    frame({app::PointerMoved{at}, app::PointerButton{at, app::Button::Primary, true}});
    frame({app::PointerButton{at, app::Button::Primary, false}});
    frame();
    return true;
  }
  bool click(const char* label, std::string_view window = "/##settings-page_") {
    ImGuiWindow* w = window_named(window);
    return w && click_id(w->GetID(label));
  }
  // Picks these six on the open grid and confirms.
  void pick(const std::vector<uint8_t>& nums) {
    for (uint8_t n : nums) ASSERT_TRUE(click_id(hu::cell_id(hu::layer_area(), n))) << int(n);
    ASSERT_TRUE(click_id(hu::continue_id(hu::layer_area())));
  }
  // Frames until `done` holds; it is checked before each frame.
  bool frames_until(const std::function<bool()>& done, std::string_view what) {
    return tulvitv::testing::wait_until([&] {
      if (done()) return true;
      frame();
      return false;
    }, what);
  }
  // Frames until the flow leaves `index`.
  void wait_while(size_t index) {
    frames_until([&] { return app.handoff.handoff_flow.index() != index; }, "the flow to leave its step");
  }
  // Frames until the phone's step has no job running (or the step was left).
  void phone_answered() {
    frames_until([&] { return !step<fl::Phone>() || !step<fl::Phone>()->phone->job; }, "the phone step's answer");
  }
  template <class T>
  T* step() {
    return std::get_if<T>(&app.handoff.handoff_flow);
  }
  std::optional<std::string> notice() { return app.handoff.handoff_notice; }
  // A box waiting under `code` for RIGHT, as another device's send leaves it.
  void seal(const std::string& code, const store::Store& s) { relay.seal_as_setup_page(code, RIGHT, s.serialize()); }
};

TEST(HandoffQr, SideFollowsTheSpace) {
  EXPECT_EQ(hu::qr_side(150, 1000), 160);
  EXPECT_EQ(hu::qr_side(500, 1000), 300);
  EXPECT_EQ(hu::qr_side(500, 500), 200);
}

TEST_F(Page, CodeEntryTidiesAndOnlyEightDigitsGoOn) {
  frames(2);
  ASSERT_TRUE(click("Get from another device"));
  ASSERT_TRUE(step<fl::GetCode>());
  frame();
  type("1234a 567");
  ASSERT_TRUE(step<fl::GetCode>());
  EXPECT_EQ(step<fl::GetCode>()->text, "1234-567");
  tap(Key::Enter);
  ASSERT_TRUE(step<fl::GetCode>()) << "seven digits and Enter change nothing";
  EXPECT_FALSE(click("Continue")) << "greyed below eight digits";
  // Back into the field, the eighth digit, Enter.
  frame();
  type("8");
  if (step<fl::GetCode>()->text != "1234-5678") {
    // Enter left the field: the test types into it again.
    ImGuiWindow* w = window_named("/##settings-page_");
    ASSERT_TRUE(w);
    ASSERT_TRUE(click_id(w->GetID("##handoff-code")));
    type("8");
  }
  EXPECT_EQ(step<fl::GetCode>()->text, "1234-5678");
  type("9");
  EXPECT_EQ(step<fl::GetCode>()->text, "1234-5678") << "a ninth digit is not kept";
  tap(Key::Enter);
  ASSERT_TRUE(step<fl::GetPick>());
  EXPECT_EQ(step<fl::GetPick>()->code, "12345678");
  EXPECT_EQ(step<fl::GetPick>()->picks.size(), 0u);
}

TEST_F(Page, WrongNumbersGoBackToTheGridThenRunOut) {
  store::Store other = store::Store::default_();
  seal("24681357", other);
  app.handoff.handoff_flow = fl::GetPick{"24681357", {}};
  frames(2);
  pick(WRONG);
  wait_while(app.handoff.handoff_flow.index());
  ASSERT_TRUE(step<fl::GetPick>());
  EXPECT_EQ(step<fl::GetPick>()->code, "24681357");
  EXPECT_EQ(step<fl::GetPick>()->picks.size(), 0u);
  EXPECT_EQ(notice(), "Those numbers don't match. 2 tries left.");
  // Closing the grid goes back to the chooser; a later code entry starts without the notice.
  frame();
  tap(Key::Escape);
  ASSERT_TRUE(step<fl::Choose>());
  app.handoff.handoff_flow = fl::GetCode{"2468-1357"};
  frames(2);
  ASSERT_TRUE(click("Continue"));
  ASSERT_TRUE(step<fl::GetPick>());
  EXPECT_FALSE(notice());

  // No tries left: the failure step, and Start Over returns to the chooser.
  relay.script.push_back({403, R"({"left":0})"});
  frame();
  pick(WRONG);
  wait_while(app.handoff.handoff_flow.index());
  ASSERT_TRUE(step<fl::Failed>());
  EXPECT_EQ(step<fl::Failed>()->text,
            "Too many wrong tries; the settings were deleted. Send them again from the other device.");
  frame();
  ASSERT_TRUE(click("Start Over"));
  EXPECT_TRUE(step<fl::Choose>());
}

TEST_F(Page, LeavingWhileSendingAbandonsTheSend) {
  frames(2);
  ASSERT_TRUE(click("Send to another device"));
  ASSERT_TRUE(step<fl::SendPick>());
  frame();
  pick(RIGHT);
  ASSERT_TRUE(step<fl::Sending>());
  // The test keeps its own share of the slot, to let the job end before the relay goes.
  const hu::SendSlot job = step<fl::Sending>()->job;
  app.shell.settings_page = {SettingsPage::Appearance, ""};
  frame();
  EXPECT_TRUE(step<fl::Choose>());
  app.shell.settings_page = {SettingsPage::MoveSettings, ""};
  frames(30);
  EXPECT_TRUE(step<fl::Choose>()) << "the code of that send is never shown";
  tulvitv::testing::wait_until([&] {
    std::lock_guard lk(job->m);
    return job->result.has_value();
  }, "the send's end");
  std::lock_guard lk(job->m);
  ASSERT_TRUE(job->result);
  EXPECT_TRUE(*job->result) << "the send itself went through; only its code was dropped";
}

TEST_F(Page, ReplaceSettings) {
  struct Case {
    const char* name;
    bool with_account;
    app::Screen from, want;
  } cases[] = {
      {"no account", false, app::Screen::Settings, app::Screen::Login},
      {"from Settings", true, app::Screen::Settings, app::Screen::Settings},
      {"from sign-in", true, app::Screen::Login, app::Screen::Home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts as the fixture does, with the tour seen: the profile an earlier case moved
    // in has not, and its tour would hold the page's clicks.
    app.store.tour_seen = true;
    store::Store fetched = store::Store::default_();
    fetched.theme = "NAVY";
    if (c.with_account) fetched.sign_in(api::Account{"http://127.0.0.1:7", "moved", "pw"});
    app.shell.screen = c.from;
    app.handoff.handoff_flow = fl::Confirm{std::make_unique<store::Store>(fetched)};
    frames(2);
    ASSERT_TRUE(click("Replace Settings", c.from == app::Screen::Login ? "##login" : "/##settings-page_"));
    EXPECT_EQ(app.shell.screen, c.want);
    EXPECT_TRUE(step<fl::Choose>());
    EXPECT_EQ(app.store.theme, "NAVY");
    EXPECT_EQ(app.store.account.has_value(), c.with_account);
    if (c.with_account) {
      ASSERT_TRUE(app.signin.toast_slot);
      EXPECT_EQ(app.signin.toast_slot->first, "Settings moved");
    }
    app.flush_saves();
    EXPECT_EQ(store::Store::load().account, fetched.account);
  }
}

TEST_F(Page, ReplaceDuringADemoEndsItFirst) {
  app.shell.screen = app::Screen::Login;
  app.start_demo(app::Gui{});
  ASSERT_TRUE(app.signin.demo_parked);
  store::Store fetched = store::Store::default_();
  fetched.sign_in(api::Account{"http://127.0.0.1:7", "moved", "pw"});
  app.shell.screen = app::Screen::Settings;
  app.handoff.handoff_flow = fl::Confirm{std::make_unique<store::Store>(fetched)};
  frames(2);
  ASSERT_TRUE(click("Replace Settings"));
  EXPECT_FALSE(app.signin.demo_parked);
  EXPECT_FALSE(app.shell.demo);
  EXPECT_EQ(app.shell.screen, app::Screen::Home);
  app.flush_saves();
  EXPECT_EQ(store::Store::load().account, fetched.account) << "the fetched profile, not the restored one";
}

TEST_F(Page, PhoneSetUpFillsTheSignInForm) {
  app.store = store::Store::default_();
  app.shell.screen = app::Screen::Login;
  app.handoff.handoff_flow = fl::Phone{std::make_unique<hu::Phone>(hu::Phone::new_())};
  frames(2);
  ASSERT_TRUE(click("Continue", "##login"));
  phone_answered();
  ASSERT_TRUE(step<fl::Phone>());
  EXPECT_EQ(step<fl::Phone>()->phone->note, "Nothing has arrived yet. Press Send on the phone, then Continue.");

  // Sealed under other numbers: a new code with its note.
  const std::string old_code = step<fl::Phone>()->phone->code;
  relay.seal_as_setup_page(old_code, WRONG, store::Store::default_().serialize());
  ASSERT_TRUE(click("Continue", "##login"));
  phone_answered();
  ASSERT_TRUE(step<fl::Phone>());
  EXPECT_NE(step<fl::Phone>()->phone->code, old_code);
  EXPECT_EQ(step<fl::Phone>()->phone->note,
            "What arrived doesn't match this TV's numbers. Here is a new code: send again.");

  // The right numbers: the form is filled and submitted, the page closes.
  auto [tx, rx] = api::channel<api::Req>();
  app.requests = tx;
  store::Store sent = store::Store::default_();
  sent.account = api::Account{" http://tv.invalid/player_api.php ", " bob ", " p w "};
  const hu::Phone& ph = *step<fl::Phone>()->phone;
  relay.seal_as_setup_page(ph.code, ph.picks, sent.serialize());
  ASSERT_TRUE(click("Continue", "##login"));
  frames_until([&] { return !step<fl::Phone>(); }, "the phone step to close");
  EXPECT_TRUE(step<fl::Choose>());
  EXPECT_EQ(app.signin.login_server, "http://tv.invalid");
  EXPECT_EQ(app.signin.login_user, "bob");
  EXPECT_EQ(app.signin.login_pass, " p w ");
  EXPECT_EQ(app.signin.login_pending, (api::Account{"http://tv.invalid", "bob", " p w "}));
  auto r = rx.try_recv();
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<api::Req::Login>(r->v));
}

}  // namespace
}  // namespace tulvitv
