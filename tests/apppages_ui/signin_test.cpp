// The update window on the sign-in screen: a signed-out user is offered a newer release like any
// other, a required one above all. Headless through the application's own frame loop, and the
// program itself at rest on the sign-in screen asking the manifest host by its automatic check.
#include <gtest/gtest.h>
#include <httplib.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>

#include "apppages/apppages.hpp"
#include "support/app_test.hpp"
#include "support/local_server.hpp"
#include "support/program.hpp"

using tulvitv::apppages::Check;
using tulvitv::testing::LocalServer;

namespace {

// A manifest of 3.3.6 with a program file; `mandatory` makes it required. Counts the requests.
struct CountingManifestHost {
  std::atomic<int> asked{0};
  bool mandatory = false;
  LocalServer srv;
  explicit CountingManifestHost(bool required) : mandatory(required) {
    srv.http().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      ++asked;
      res.set_content(std::string(R"({"versionCode":30306,"versionName":"3.3.6","exeUrl":"https://files.moxu.tv/TulviTV",)") +
                          R"("exeSha256":")" + std::string(64, 'a') + R"(","mandatory":)" + (mandatory ? "true" : "false") + "}",
                      "application/json");
    });
    srv.start();
  }
};

class SignInUpdate : public tulvitv::testing::AppTest {
 protected:
  std::unique_ptr<CountingManifestHost> host;
  void extra_env(tulvitv::platform::Env& e) override { e.set("KESTO_UPDATE_URL", host->srv.url("/latest.json")); }
};

}  // namespace

// Signed out, the frame loop's automatic check asks the manifest host at once, and a required
// release shows in its window over the sign-in screen.
TEST_F(SignInUpdate, TheAutomaticCheckOffersTheReleaseOverTheSignInScreen) {
  host = std::make_unique<CountingManifestHost>(true);
  start_app();
  ASSERT_EQ(app.shell.screen, tulvitv::app::Screen::Login);
  driver.frame(app);
  ASSERT_TRUE(tulvitv::testing::eventually([&] { return std::holds_alternative<Check::Found>(app.app_pages.updates.check->get()); }))
      << "the sign-in screen never checked for updates";
  EXPECT_EQ(host->asked.load(), 1);
  for (int i = 0; i < 3; ++i) driver.frame(app);
  EXPECT_EQ(app.shell.screen, tulvitv::app::Screen::Login);
  ImGuiWindow* w = ImGui::FindWindowByName("Update Required##update-window");
  ASSERT_TRUE(w && w->Active) << "no update window over the sign-in screen";
}

// The program itself, started signed out and left alone (no check run: those never check on
// their own), asks the manifest host from the sign-in screen.
TEST(SignInUpdateWindow, TheProgramAtRestOnTheSignInScreenChecksForUpdates) {
  if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  CountingManifestHost host(true);
  tulvitv::testing::TempDir dir;
  tulvitv::testing::Child r =
      tulvitv::testing::spawn_program(dir, {}, {.extra = {"KESTO_UPDATE_URL=" + host.srv.url("/latest.json")}});
  ASSERT_GT(r.pid, 0);
  // Start-up under software OpenGL can take a while on a busy machine.
  const bool asked = tulvitv::testing::eventually([&] { return host.asked.load() > 0; });
  ::kill(r.pid, SIGTERM);  // a quit request: the normal exit path
  if (!tulvitv::testing::finish(r)) ADD_FAILURE() << "the program did not end in time";
  EXPECT_TRUE(asked) << "no update check from the sign-in screen\n" << r.err();
  EXPECT_EQ(r.exit_code(), 0) << r.err();
}
