// The App & Updates panel and the update window in a real window (under Xvfb in CI): the panel
// with the licences shown, then a "Check for Updates" clicked by a scripted pointer against a
// local manifest of 3.3.6, optional and mandatory, and the TV layout's Escape. The pictures are
// kept under artefacts/ beside the test program.
#include <gtest/gtest.h>
#include <httplib.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/apppages_ui/rules.hpp"
#include "app/look/fonts.hpp"
#include "app/look/style.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/window.hpp"
#include "platform/env.hpp"
#include "support/gl_window.hpp"
#include "support/local_server.hpp"
#include "support/temp.hpp"
#include "support/wait.hpp"
#include "app/kit/controls.hpp"

namespace app = tulvitv::app;
namespace look = tulvitv::app::look;
using app::Event;
using app::Key;
using tulvitv::apppages::Check;
using tulvitv::apppages::WinJob;
using tulvitv::testing::EnvGuard;

namespace {

constexpr int W = 1100, H = 760;

// The page as the Settings screen will host it: the panel in a scrolling column, then the update
// window over it.
struct Page {
  tulvitv::apppages::UpdatesPanel panel;
  bool tour = false;
  void draw() {
    app::Gui gui;
    gui.screen = app::Rect{{0, 0}, {float(W), float(H)}};
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(W, H));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, look::bg().vec4());
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleColor();
    tour = panel.ui(gui) || tour;
    ImGui::End();
    panel.dialog(gui, false);
  }
  // The centre of the panel's button `label`, as drawn in the last frame.
  std::optional<app::Vec2> centre(const char* label) const {
    ImGuiWindow* w = ImGui::FindWindowByName("page");
    if (!w) return std::nullopt;
    const ImGuiID seed = w->GetID("##updates-panel");
    auto r = app::focus::where(ImHashStr(label, 0, seed));
    if (!r) return std::nullopt;
    return app::Vec2{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
  }
};

std::vector<Event> click(app::Vec2 at) {
  return {app::PointerMoved{at}, app::PointerButton{at, app::Button::Primary, true},
          app::PointerButton{at, app::Button::Primary, false}};
}

struct SettableManifestHost {
  std::mutex m;
  std::string body;
  tulvitv::testing::LocalServer srv;
  SettableManifestHost() {
    srv.http().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lk(m);
      res.set_content(body, "application/json");
    });
    srv.start();
  }
  void serve(bool mandatory) {
    std::lock_guard lk(m);
    body = std::string(R"({"versionCode":30306,"versionName":"3.3.6","exeUrl":"https://files.moxu.tv/TulviTV",)") +
           R"("exeSha256":")" + std::string(64, 'a') + R"(","exeSize":12582912,"mandatory":)" +
           (mandatory ? "true" : "false") +
           R"(,"releaseNotes":"Faster guide.\nSharper logos.\nFixes for the phone remote."})";
  }
};

}  // namespace

TEST(UpdatesWindow, PanelLicencesCheckAndTheUpdateWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  SettableManifestHost host;
  for (bool tv : {false, true}) {
    tulvitv::platform::Env e;
    e.set("KESTO_UPDATE_URL", host.srv.url("/latest.json"));
    if (tv) e.set("KESTO_TV", "1");
    EnvGuard guard(e);
    tulvitv::testing::GlWindow win(W, H, "app and updates", tulvitv::testing::GlWindow::Input::Window);
    ASSERT_TRUE(win.open());
    Page page;
    auto draw = [&] { page.draw(); };
    std::vector<unsigned char> pic;
    for (int i = 0; i < 3; ++i) win.frame({}, draw);

    if (!tv) {
      // The licences, shown by a click on their toggle: the notice, then the blocks.
      auto toggle = page.centre("Open-Source Licenses");
      ASSERT_TRUE(toggle);
      win.frame(click(*toggle), draw);
      for (int i = 0; i < 3; ++i) win.frame({}, draw);
      EXPECT_TRUE(page.centre("Hide Open-Source Licenses"));
      win.frame({}, draw, &pic);
      ASSERT_FALSE(win.save(pic, "app-updates-licences.png").empty());
      // Hidden again for the update window's pictures.
      win.frame(click(*page.centre("Hide Open-Source Licenses")), draw);
      for (int i = 0; i < 2; ++i) win.frame({}, draw);
    }

    for (bool mandatory : {false, true}) {
      host.serve(mandatory);
      auto check = page.centre("Check for Updates");
      ASSERT_TRUE(check);
      win.frame(click(*check), draw);
      win.frame({}, draw);  // the release, held back to the next frame
      ASSERT_TRUE(tulvitv::testing::eventually(
          [&] { return std::holds_alternative<Check::Found>(page.panel.check->get()); }));
      for (int i = 0; i < 4; ++i) win.frame({}, draw);
      const char* title = mandatory ? "Update Required##update-window" : "Update Available##update-window";
      ImGuiWindow* w = ImGui::FindWindowByName(title);
      ASSERT_TRUE(w && w->Active) << title;
      const auto& found = std::get<Check::Found>(page.panel.check->get());
      EXPECT_EQ(app::apppages_ui::ready_line(found.release), "Version 3.3.6 is ready. You have 3.3.5 (30305).");
      const ImGuiID later = w->GetID("Later");
      EXPECT_TRUE(app::focus::where(later));
      EXPECT_TRUE(app::focus::where(w->GetID("Install")));
      if (tv) { EXPECT_EQ(GImGui->NavId, later); }  // the remote starts on Later
      win.frame({}, draw, &pic);
      const std::string name = std::string("app-updates-window") + (mandatory ? "-required" : "") + (tv ? "-tv" : "") + ".png";
      ASSERT_FALSE(win.save(pic, name.c_str()).empty());

      if (tv) {
        // The remote's Back dismisses it.
        win.frame({app::KeyEvent{Key::Escape, true, false, {}}, app::KeyEvent{Key::Escape, false, false, {}}}, draw);
      } else {
        auto r = app::focus::where(later);
        ASSERT_TRUE(r);
        win.frame(click({(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2}), draw);
      }
      for (int i = 0; i < 3; ++i) win.frame({}, draw);
      EXPECT_TRUE(std::holds_alternative<Check::Idle>(page.panel.check->get()));
      EXPECT_FALSE(ImGui::FindWindowByName(title)->Active);
    }
  }
}

// A download under way stops at a click on Cancel (pressed and released over frames, as a mouse
// does): its partial file is removed, the program file is untouched and the window offers Install
// again.
TEST(UpdatesWindow, CancelClickedStopsTheDownload) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  constexpr size_t kSize = size_t{12} << 20;
  tulvitv::testing::LocalServer host;
  // The program file, 4 KiB every 50 ms: far from done when Cancel comes.
  host.http().Get("/exe", [](const httplib::Request&, httplib::Response& rs) {
    rs.set_content_provider(kSize, "application/octet-stream", [](size_t, size_t length, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::string piece(std::min<size_t>(4096, length), 'x');
      return sink.write(piece.data(), piece.size());
    });
  });
  host.start();
  tulvitv::testing::TempDir dir;
  const std::filesystem::path exe = dir.path() / "tulvitv";
  std::ofstream(exe) << "the running program";
  const std::filesystem::path partial = tulvitv::apppages::beside(exe, "new");

  tulvitv::testing::GlWindow win(W, H, "update cancel", tulvitv::testing::GlWindow::Input::Window);
  ASSERT_TRUE(win.open());
  Page page;
  page.panel.program = exe;
  tulvitv::apppages::Release r;
  r.version_name = "3.3.6";
  r.version_code = 30306;
  r.exe_url = "https://files.moxu.tv/TulviTV";
  r.exe_sha256 = std::string(64, 'a');
  r.exe_size = static_cast<int64_t>(kSize);
  page.panel.check->set(Check::Found{r});
  auto draw = [&] { page.draw(); };
  win.frame({}, draw);
  // The download as Install starts it, from the local host.
  page.panel.install({}, host.url("/exe"), *r.exe_sha256, r.exe_size);
  const char* title = "Update Available##update-window";
  std::optional<std::pair<ImVec2, ImVec2>> cancel;
  ASSERT_TRUE(tulvitv::testing::eventually([&] {
    win.frame({}, draw);
    const WinJob::State job = page.panel.job->get();
    const auto* d = std::get_if<WinJob::Downloading>(&job);
    ImGuiWindow* w = ImGui::FindWindowByName(title);
    cancel = w ? app::focus::where(w->GetID("Cancel")) : std::nullopt;
    return d && d->bytes > 0 && cancel;
  }));
  EXPECT_TRUE(std::filesystem::exists(partial));
  const app::Vec2 at{(cancel->first.x + cancel->second.x) / 2, (cancel->first.y + cancel->second.y) / 2};
  win.frame({app::PointerMoved{at}, app::PointerButton{at, app::Button::Primary, true}}, draw);
  win.frame({}, draw);
  win.frame({app::PointerButton{at, app::Button::Primary, false}}, draw);
  ASSERT_TRUE(tulvitv::testing::eventually([&] {
    win.frame({}, draw);
    ImGuiWindow* w = ImGui::FindWindowByName(title);
    return std::holds_alternative<WinJob::Idle>(page.panel.job->get()) && w && app::focus::where(w->GetID("Install"));
  }));
  EXPECT_FALSE(std::filesystem::exists(partial));
  std::ifstream in(exe);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the running program");
  EXPECT_TRUE(std::holds_alternative<Check::Found>(page.panel.check->get()));
}
