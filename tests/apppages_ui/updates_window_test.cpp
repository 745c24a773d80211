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
#include <functional>
#include <iostream>
#include <mutex>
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
#include "app/kit/controls.hpp"

namespace app = tulvitv::app;
namespace look = tulvitv::app::look;
using app::Event;
using app::Key;
using tulvitv::apppages::Check;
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
