// The App & Updates panel's and the update window's decisions, and the window in headless frames.
#include "apppages_ui/fixture.hpp"

#include <filesystem>
#include <fstream>
#include <thread>
#include <httplib.h>

#include "support/local_server.hpp"
#include "support/temp.hpp"
#include "support/wait.hpp"

#include "app/app.hpp"
#include "app/apppages_ui/rules.hpp"
#include "app/kit/controls.hpp"

using namespace tulvitv;
using namespace tulvitv::app::apppages_ui;
using apppages::Check;
using apppages::Release;
using apppages::WinJob;
using app::Key;
using tulvitv::testing::Headless;

namespace {

// ImGui shows only the part before "##" but derives the window's ID from the whole string, so the
// two titles are two separate windows and each must be looked up by its full name.
constexpr const char* WINDOW = "Update Available##update-window";
constexpr const char* REQUIRED = "Update Required##update-window";
constexpr int64_t MIB = 1'048'576;

// The defaults describe a release that can be installed. Each argument breaks one condition:
// another address, or `sum` false to leave the checksum unset.
Release release(std::string url = "https://files.moxu.tv/TulviTV", bool sum = true) {
  Release r;
  r.version_name = "3.3.6";
  r.version_code = 30306;
  r.exe_url = std::move(url);
  if (sum) r.exe_sha256 = std::string(64, 'a');
  r.exe_size = 12 * MIB;
  return r;
}

}  // namespace

// The expected texts carry this build's own version, 3.3.5 (30305), here and in the ready line at
// the end, so they change with it.
TEST(UpdatesRules, Lines) {
  EXPECT_EQ(version_line(), "Version: 3.3.5 (30305)");
  // rfind() with position 0 tests for a prefix, as the rest of the line depends on the machine.
  EXPECT_EQ(device_line().rfind("Device: linux ", 0), 0u);
  EXPECT_EQ(check_line(Check::Idle{}), std::nullopt);
  EXPECT_EQ(check_line(Check::Found{release()}), std::nullopt);
  EXPECT_EQ(check_line(Check::Checking{}), (Line{"Checking…"}));
  EXPECT_EQ(check_line(Check::UpToDate{}), (Line{"You're up to date."}));
  EXPECT_EQ(check_line(Check::Failed{"Couldn't check for updates: HTTP 500"}),
            (Line{"Couldn't check for updates: HTTP 500", true}));

  // Sizes of 0 and -1 give no figures. Otherwise both numbers round down to whole MiB: one byte
  // short of 6 MiB reads as 5, and 12 MiB plus 5 bytes reads as 12. A finished job keeps the
  // downloading text.
  struct {
    WinJob::State job;
    int64_t size;
    std::optional<Line> want;
  } jobs[] = {
      {WinJob::Idle{}, 12 * MIB, std::nullopt},
      {WinJob::Downloading{0}, 0, Line{"Downloading…"}},
      {WinJob::Downloading{5 * MIB}, -1, Line{"Downloading…"}},
      {WinJob::Downloading{5 * MIB + MIB - 1}, 12 * MIB + 5, Line{"Downloading… 5 of 12 MB"}},
      {WinJob::Done{"/x"}, 12 * MIB, Line{"Downloading…"}},
      {WinJob::Failed{"the checksum did not match"}, 12 * MIB,
       Line{"Couldn't update: the checksum did not match. Download it instead and run it.", true}},
  };
  for (const auto& j : jobs) EXPECT_EQ(job_line(j.job, j.size), j.want) << j.job.index();

  Release r = release();
  EXPECT_EQ(window_title(r), "Update Available");
  r.required = true;
  EXPECT_EQ(window_title(r), "Update Required");
  EXPECT_EQ(ready_line(r), "Version 3.3.6 is ready. You have 3.3.5 (30305).");
}

TEST(UpdatesRules, InstallButtonByAddressChecksumAndJob) {
  using B = InstallButton;
  // Address and checksum count before the job's state: the foreign host gives None even after a
  // failure, where a good release would offer Download. The right host over plain http gives None
  // as well.
  struct {
    Release r;
    WinJob::State job;
    B want;
  } cases[] = {
      {release(), WinJob::Idle{}, B::Install},
      {release(), WinJob::Downloading{}, B::Cancel},
      {release(), WinJob::Failed{"x"}, B::Download},
      {release(), WinJob::Done{"/x"}, B::Close},
      {release("http://files.moxu.tv/TulviTV"), WinJob::Idle{}, B::None},
      {release("https://evil.example/TulviTV"), WinJob::Failed{"x"}, B::None},
      {release("https://files.moxu.tv/TulviTV", false), WinJob::Idle{}, B::None},
  };
  for (const auto& c : cases) EXPECT_EQ(install_button(c.r, c.job), c.want) << *c.r.exe_url << " " << c.job.index();
}

TEST(UpdatesRules, LicenceBlocksOfTwelveLines) {
  std::string doc;
  // 25 lines split as 12, 12 and 1.
  for (int i = 1; i <= 25; ++i) doc += "line " + std::to_string(i) + "\n";
  auto b = licence_blocks(doc);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].rfind("line 1\n", 0), 0u);
  EXPECT_TRUE(b[0].ends_with("\nline 12"));
  EXPECT_EQ(b[2], "line 25");  // the last block holds what is left; no empty last line
  EXPECT_EQ(licence_blocks("a\nb").size(), 1u);
  EXPECT_TRUE(licence_blocks("").empty());

  // The document this build carries: its title first, sections set apart by rules, the notice
  // naming the run-time player library.
  const std::string_view d = licence_document();
  EXPECT_TRUE(d.starts_with("TulviTV for Linux: open-source licences\n"));
  EXPECT_TRUE(d.ends_with("\n"));
  EXPECT_NE(d.find("SIL OPEN FONT LICENSE"), std::string_view::npos);
  EXPECT_NE(d.find("Dear ImGui (Debian package libimgui-dev)"), std::string_view::npos);
  EXPECT_EQ(d.find('\r'), std::string_view::npos);
  EXPECT_NE(licence_notice().find("KESTO_LIBMPV"), std::string_view::npos);
}

// Drives the window through the panel's two shared states, `check` and `job`, so most tests need
// neither a server nor a real download.
class UpdateWindow : public Headless {
 protected:
  apppages::UpdatesPanel panel;
  app::Gui gui;
  // Starts each frame with a fresh Gui, so `gui.close` tells what the last frame asked for and
  // nothing older.
  void show() {
    gui = app::Gui{};
    gui.screen = driver.screen;
    panel.dialog(gui, false);
  }
  // The job is set as well, Idle by default, so no state from an earlier case carries over.
  void found(Release r, WinJob::State job = WinJob::Idle{}) {
    panel.check->set(Check::Found{std::move(r)});
    panel.job->set(std::move(job));
  }
  // Asks the check's state, not ImGui: dismissing the window moves the check away from Found.
  bool open() const { return std::holds_alternative<Check::Found>(panel.check->get()); }
};

TEST_F(UpdateWindow, ButtonsFollowTheJob) {
  auto body = [this] { show(); };
  // Nothing is drawn without a found release.
  frame(body);
  // Has to come before any release is set, because ImGui keeps a window's record after it stops
  // being drawn and would still find it by name.
  EXPECT_EQ(ImGui::FindWindowByName(WINDOW), nullptr);

  struct {
    Release r;
    WinJob::State job;
    const char* install;  // the install button shown, or none
  } cases[] = {
      {release(), WinJob::Idle{}, "Install"},
      {release("https://files.moxu.tv.evil.example/x"), WinJob::Idle{}, nullptr},
      {release("https://files.moxu.tv/TulviTV", false), WinJob::Idle{}, nullptr},
      {release(), WinJob::Downloading{5 * MIB}, "Cancel"},
      {release(), WinJob::Failed{"no space"}, "Download"},
  };
  // The cases share one panel, so each also proves that the button of the case before is gone.
  for (const auto& c : cases) {
    found(c.r, c.job);
    frame(body);
    frame(body);
    ImGuiWindow* w = ImGui::FindWindowByName(WINDOW);
    ASSERT_TRUE(w);
    EXPECT_TRUE(drawn(WINDOW, "Later"));
    // Looks for all three labels, so a second install button beside the wanted one fails too. With
    // a null `install` none may show, and the null test keeps it out of the string_view
    // comparison.
    for (const char* b : {"Install", "Cancel", "Download"})
      EXPECT_EQ(drawn(WINDOW, b), c.install && std::string_view(b) == c.install) << b << " " << c.job.index();
  }
  Release req = release();
  req.required = true;
  found(req);
  frame(body);
  frame(body);
  ASSERT_TRUE(ImGui::FindWindowByName(REQUIRED));
  // Finding the window is not enough, as ImGui remembers closed ones; Active says it was drawn in
  // the current frame.
  EXPECT_TRUE(ImGui::FindWindowByName(REQUIRED)->Active);
  // Even a required release can be put off.
  EXPECT_TRUE(drawn(REQUIRED, "Later"));

  // A finished job (the new version already started) closes the window and the program.
  found(release(), WinJob::Done{"/opt/tulvitv/tulvitv"});
  // One frame must be enough for the close request.
  frame(body);
  EXPECT_TRUE(gui.close);
}

TEST_F(UpdateWindow, LaterDuringADownloadHidesTheWindowAndTheJobGoesOn) {
  tv(true);
  auto body = [this] { show(); };
  found(release(), WinJob::Downloading{5 * MIB});
  // A few frames let the focus settle on Later before the key is pressed.
  for (int i = 0; i < 3; ++i) frame(body);
  // In the TV layout Later has the focus; OK on it dismisses the window.
  ImGuiWindow* w = ImGui::FindWindowByName(WINDOW);
  ASSERT_TRUE(w);
  EXPECT_EQ(GImGui->NavId, w->GetID("Later"));
  tap(body, Key::Enter);
  EXPECT_FALSE(open());
  // Dismissing changes only the check; the job's state stays as it was set.
  EXPECT_TRUE(std::holds_alternative<WinJob::Downloading>(panel.job->get()));
}

// Cancel, reached by the remote's keys (Left from Later), stops a download under way: the partial
// file goes, the program file stays, and the window offers Install again. The desktop reaches it
// by the pointer (the window test below) and by the shell's focus manager, which this fixture
// does not run.
TEST_F(UpdateWindow, KeysReachCancelAndItUndoesTheDownload) {
  // Declared outside the block below, so the server is still there while the block's directory is
  // torn down.
  tulvitv::testing::LocalServer host;
  // A program file that arrives slowly: 4 KiB every 50 ms of 12 MiB.
  host.http().Get("/exe", [](const httplib::Request&, httplib::Response& rs) {
    // At this pace the file takes 3072 pieces, or more than two and a half minutes, so the
    // download cannot finish before the test cancels it.
    rs.set_content_provider(12 * MIB, "application/octet-stream",
                            [](size_t, size_t length, httplib::DataSink& sink) {
                              std::this_thread::sleep_for(std::chrono::milliseconds(50));
                              const std::string piece(std::min<size_t>(4096, length), 'x');
                              return sink.write(piece.data(), piece.size());
                            });
  });
  host.start();
  {
    tv(true);
    tulvitv::testing::TempDir dir;
    const std::filesystem::path exe = dir.path() / "tulvitv";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // install starts.
    std::ofstream(exe) << "the running program";
    const std::filesystem::path partial = apppages::beside(exe, "new");
    // Points the install at the file in the temporary directory, so the test's own binary is not
    // the one replaced.
    panel.program = exe;
    auto body = [this] { show(); };
    found(release());
    frame(body);
    // Called directly, since the Install button would use the release's own address and not the
    // local server. The checksum does not fit the served bytes, which does not matter because the
    // download never gets to its end.
    panel.install({}, host.url("/exe"), std::string(64, 'a'), 12 * MIB);
    // Under way, with bytes on disk.
    ASSERT_TRUE(tulvitv::testing::eventually([&] {
      // Frames are drawn inside the wait because Cancel appears only once a frame has seen the job
      // downloading.
      frame(body);
      // Kept in a local because get_if() returns a pointer into it.
      const WinJob::State job = panel.job->get();
      const auto* d = std::get_if<WinJob::Downloading>(&job);
      return d && d->bytes > 0 && drawn(WINDOW, "Cancel");
    }));
    EXPECT_TRUE(std::filesystem::exists(partial));
    ImGuiWindow* w = ImGui::FindWindowByName(WINDOW);
    ASSERT_TRUE(w);
    const ImGuiID cancel = w->GetID("Cancel");
    // Later keeps the focus although Cancel has appeared beside it, so OK pressed at once would
    // hide the window and not stop the download.
    EXPECT_EQ(GImGui->NavId, w->GetID("Later"));
    tap(body, Key::ArrowLeft);
    ASSERT_EQ(GImGui->NavId, cancel);
    tap(body, Key::Enter);
    // Cancelling is not expected to finish within the key press, so frames go on until the job is
    // Idle and Install is drawn again.
    ASSERT_TRUE(tulvitv::testing::eventually([&] {
      frame(body);
      return std::holds_alternative<WinJob::Idle>(panel.job->get()) && drawn(WINDOW, "Install");
    }));
    // Checked without further waiting: the partial file must be gone by the time the job reads
    // Idle.
    EXPECT_FALSE(std::filesystem::exists(partial));
    std::ifstream in(exe);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the running program");
    EXPECT_TRUE(open());  // the window stays, as it was before Install
  }
}

TEST_F(UpdateWindow, EscapeDismissesOnlyInTheTvLayout) {
  for (bool on : {false, true}) {
    tv(on);
    auto body = [this] { show(); };
    // Set anew in each round, so the TV round does not depend on what the desktop round left.
    found(release());
    frame(body);
    tap(body, Key::Escape);
    // Escape moves the check away from Found in the TV layout and leaves it alone on the desktop.
    EXPECT_EQ(open(), !on);
  }
}
