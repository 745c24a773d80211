// Signing in from the form: what the request carries, the provider's verdicts from a fake
// provider on 127.0.0.1, replies that arrive too late, and the pool restart while one waits.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "app/app.hpp"
#include "app/rest_ui/rest_ui.hpp"
#include "fake_provider.hpp"
#include "platform/env.hpp"
#include "support/net.hpp"
#include "support/temp.hpp"
#include "support/wait.hpp"

namespace tulvitv {
namespace {

using testing::slurp;

// Drives the app's sign-in state directly, without a window. A test fills the three boxes, calls
// submit_login, then either reads the request from a channel it put in place of the pool's, or
// starts the pool and polls until a fake provider's reply has been handled. login_pending links
// the two halves: it holds the account in flight and is empty again once the request is answered
// or given up. Replies take effect only inside poll, so a test can change the app between sending
// and receiving.
struct SignIn : ::testing::Test {
  testing::TempDir dir;
  // Members are built in order, so this must stay after dir, whose path it uses, and before the
  // App, which is then created with the environment already in place.
  testing::EnvGuard guard{testing::home_env(dir)};
  app::App a;
  app::Gui gui;

  // A reply signs in only while the login screen is up, as the Settings test at the end shows, so
  // each test has to start there.
  void SetUp() override { a.shell.screen = app::Screen::Login; }

  void fill(std::string server, std::string user, std::string pass) {
    a.signin.login_server = std::move(server);
    a.signin.login_user = std::move(user);
    a.signin.login_pass = std::move(pass);
  }
  // Takes replies frame by frame until the sign-in request is answered.
  void wait_for_reply() {
    // The pending check comes before the poll, so no further frame is polled once the answer is
    // in.
    tulvitv::testing::eventually([&] {
      if (!a.signin.login_pending) return true;
      a.poll(gui);
      return false;
    });
    ASSERT_FALSE(a.signin.login_pending) << "no reply";
  }
};

// The request as it leaves the form, caught on a channel of the test's own.
struct Submit : SignIn {
  std::optional<api::Receiver<api::Req>> sent;
  // The base SetUp has to be called by hand because this one overrides it. With tx as the app's
  // request channel, submit_login works with no pool or server running.
  void SetUp() override {
    SignIn::SetUp();
    auto [tx, rx] = api::channel<api::Req>();
    a.requests = tx;
    sent = rx;
  }
  // Takes one request off the channel, so a second look sees only what followed it. Nothing queued
  // and a request of another kind both give nullopt, which compares unequal to any account.
  std::optional<api::Account> sent_login() {
    auto r = sent->try_recv();
    if (!r) return std::nullopt;
    auto* l = std::get_if<api::Req::Login>(&r->v);
    if (!l) return std::nullopt;
    return l->account;
  }
};

TEST_F(Submit, TidiesTheBoxesAndSendsExactlyWhatTheyHold) {
  fill("  127.0.0.1:8080/player_api.php?x=1 ", " bob ", " p w ");
  a.signin.login_error = "old problem";
  a.submit_login();
  const api::Account want{"http://127.0.0.1:8080", "bob", " p w "};
  EXPECT_EQ(a.signin.login_server, want.server);
  EXPECT_EQ(a.signin.login_user, want.username);
  EXPECT_EQ(a.signin.login_pass, want.password);
  EXPECT_EQ(a.signin.login_pending, want);
  EXPECT_FALSE(a.signin.login_error);
  EXPECT_EQ(sent_login(), want);
  EXPECT_FALSE(sent->try_recv()) << "one request only";
}

TEST_F(Submit, BlankPasswordIsSentAsTyped) {
  fill("http://h", "u", "   ");
  a.submit_login();
  EXPECT_EQ(sent_login(), (api::Account{"http://h", "u", "   "}));
}

TEST_F(Submit, IncompleteFormSendsNothing) {
  // Each row leaves one box unfilled. Two spaces count as empty for the username, whereas the test
  // above sends a password of three spaces. The first row names std::tuple so the other rows can
  // be plain braces.
  for (auto [s, u, p] : {std::tuple{"", "u", "p"}, {"h", "  ", "p"}, {"h", "u", ""}}) {
    fill(s, u, p);
    a.submit_login();
    EXPECT_EQ(a.signin.login_error, "Enter the server address, username and password.");
    EXPECT_FALSE(a.signin.login_pending);
    EXPECT_FALSE(sent->try_recv());
    EXPECT_EQ(a.signin.login_user, u) << "nothing is tidied before the form is complete";
  }
}

TEST_F(SignIn, NoPoolToTakeTheRequestLeavesNothingPending) {
  fill("http://h", "u", "p");
  a.submit_login();
  EXPECT_FALSE(a.signin.login_pending);
}

TEST_F(SignIn, PoolRestartWhilePendingGivesSignInBack) {
  // A provider that holds its answer long enough for the restart to come first.
  fake::Config c;
  // The 1800 ms sleep after the restart must stay longer than this delay, or the poll would run
  // before the old answer was due and prove nothing.
  c.slow_ms = 1500;
  fake::Server srv(c);
  ASSERT_GT(srv.start(), 0);
  a.start_pool();
  fill(srv.base(), "user", "pass");
  a.submit_login();
  ASSERT_TRUE(a.signin.login_pending);
  a.start_pool();
  EXPECT_FALSE(a.signin.login_pending);
  // The old pool's answer never reaches the new reply channel.
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  a.poll(gui);
  EXPECT_EQ(a.shell.screen, app::Screen::Login);
  EXPECT_FALSE(a.store.account);
}

// The provider's verdicts as the form shows them.
TEST_F(SignIn, ProviderVerdicts) {
  // The numbers in fields are the boxes to outline: 0 for the server, 1 for the username, 2 for
  // the password.
  struct Case {
    const char* name;
    void (*setup)(fake::Config&);
    const char* pass;
    std::string message;
    std::vector<int> fields;
  } cases[] = {
      {"auth 0", [](fake::Config& c) { c.auth0 = true; }, "pass",
       "The server didn't accept this username and password. Check both, including capital letters.", {1, 2}},
      {"wrong password", [](fake::Config&) {}, "nope",
       "The server didn't accept this username and password. Check both, including capital letters.", {1, 2}},
      {"expired", [](fake::Config& c) { c.expired = true; }, "pass",
       "The server says this account has expired. Ask your TV provider to renew it.", {}},
      {"banned", [](fake::Config& c) { c.banned = true; }, "pass",
       "The server says this account is turned off. Ask your TV provider about it.", {}},
      {"not a TV service", [](fake::Config& c) { c.html = true; }, "pass",
       "This address answered, but not as a TV service. Check the server address.", {0}},
  };
  // One pool serves every case, while each case gets its own provider. submit_login clears the
  // previous error, so the message checked belongs to the current case.
  a.start_pool();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fake::Config c;
    k.setup(c);
    fake::Server srv(c);
    ASSERT_GT(srv.start(), 0);
    fill(srv.base(), "user", k.pass);
    a.submit_login();
    wait_for_reply();
    ASSERT_TRUE(a.signin.login_error);
    auto p = app::rest_ui::login_problem(*a.signin.login_error);
    EXPECT_EQ(p.message, k.message) << *a.signin.login_error;
    EXPECT_EQ(p.fields, k.fields);
    EXPECT_EQ(a.shell.screen, app::Screen::Login);
    EXPECT_FALSE(a.store.account);
  }
}

TEST_F(SignIn, ClosedPortOutlinesTheServerBox) {
  a.start_pool();
  fill("127.0.0.1:" + std::to_string(testing::closed_port()), "user", "pass");
  a.submit_login();
  wait_for_reply();
  ASSERT_TRUE(a.signin.login_error);
  EXPECT_EQ(app::rest_ui::login_problem(*a.signin.login_error).fields, std::vector<int>{0}) << *a.signin.login_error;
}

TEST_F(SignIn, SuccessLandsOnHomeWithTheAccountSaved) {
  fake::Server srv(fake::Config{});
  ASSERT_GT(srv.start(), 0);
  a.start_pool();
  fill(" " + srv.base() + "/player_api.php ", " user", "pass");
  a.submit_login();
  wait_for_reply();
  EXPECT_FALSE(a.signin.login_error);
  EXPECT_EQ(a.shell.screen, app::Screen::Home);
  const api::Account want{srv.base(), "user", "pass"};
  EXPECT_EQ(a.store.account, want);
  EXPECT_TRUE(a.signin.user_info);
  EXPECT_TRUE(a.first_run.firstrun);
  // Saves must be flushed before data.json is read back.
  a.flush_saves();
  auto saved = nlohmann::json::parse(slurp(dir / "data.json"));
  EXPECT_EQ(saved["account"]["server"], want.server);
  EXPECT_EQ(saved["account"]["username"], "user");
  // The account's lists are on their way from the new pool.
  EXPECT_TRUE(a.catalog.catalogs[api::Kind::Live].loading);
}

TEST_F(SignIn, ReplyAfterLeavingForSettingsSignsNothingIn) {
  fake::Server srv(fake::Config{});
  ASSERT_GT(srv.start(), 0);
  a.start_pool();
  fill(srv.base(), "user", "pass");
  a.submit_login();
  // The screen changes before the first poll, so even an instant reply is handled on Settings.
  a.shell.screen = app::Screen::Settings;
  wait_for_reply();
  EXPECT_EQ(a.shell.screen, app::Screen::Settings);
  EXPECT_FALSE(a.store.account);
  EXPECT_FALSE(a.signin.user_info);
  a.flush_saves();
  EXPECT_FALSE(std::filesystem::exists(dir / "data.json"));
}

}  // namespace
}  // namespace tulvitv
