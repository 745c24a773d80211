// The App & Updates panel and the update window in a real window (under Xvfb in CI): the panel
// with the licences shown, then a "Check for Updates" clicked by a scripted pointer against a
// local manifest of 3.3.6, optional and mandatory, and the TV layout's Escape. The pictures are
// kept under artefacts/ beside the test program.
#define GL_GLEXT_PROTOTYPES
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>
#include <stb/stb_image_write.h>

#include <cfloat>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/apppages_ui/rules.hpp"
#include "app/home/fonts.hpp"
#include "app/home/style.hpp"
#include "app/home/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/window.hpp"
#include "platform/env.hpp"
#include "support/local_server.hpp"
#include "support/temp.hpp"

namespace app = tulvitv::app;
namespace home = tulvitv::app::home;
using app::Event;
using app::Key;
using tulvitv::apppages::Check;
using tulvitv::testing::EnvGuard;

namespace {

constexpr int W = 1100, H = 760;

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

class Window {
 public:
  bool open() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("app and updates", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, W, H,
                               SDL_WINDOW_OPENGL);
    if (!window_) return false;
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) return false;
    SDL_GL_MakeCurrent(window_, gl_);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    auto defs = home::FontDefinitions::toolkit_default();
    home::add_fallback_fonts(defs, home::FALLBACK_FONT_PATHS);
    home::register_fonts(defs);
    home::install_fonts(std::move(defs));
    home::set_variant("OLED");
    home::apply_style(home::themed_visuals(home::palette()));
    if (!ImGui_ImplSDL2_InitForOpenGL(window_, gl_) || !ImGui_ImplOpenGL3_Init("#version 130")) return false;
    app::map_keys(io);
    return true;
  }
  ~Window() {
    if (ImGui::GetCurrentContext()) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // One frame with these events, split and applied the way the program's own window does.
  void frame(std::vector<Event> events, const std::function<void()>& draw, std::vector<unsigned char>* keep = nullptr) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    std::vector<Event> all = std::move(carry_);
    all.insert(all.end(), events.begin(), events.end());
    auto [now, later] = app::split_frame(std::move(all));
    carry_ = std::move(later);
    app::apply_to_imgui(now, {});
    if (home::prepare_fonts()) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(W, H);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::GetBackgroundDrawList()->AddCallback(premultiplied_blend, nullptr);
    ImGui::GetForegroundDrawList()->AddCallback(premultiplied_blend, nullptr);
    draw();
    ImGui::Render();
    glViewport(0, 0, W, H);
    const auto clear = home::clear_color();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (keep) {
      std::vector<unsigned char> pixels(static_cast<size_t>(W) * H * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      keep->assign(pixels.size(), 0);
      for (int y = 0; y < H; ++y)
        std::copy_n(&pixels[static_cast<size_t>(H - 1 - y) * W * 4], W * 4, &(*keep)[static_cast<size_t>(y) * W * 4]);
      for (size_t i = 3; i < keep->size(); i += 4) (*keep)[i] = 255;
    }
    SDL_GL_SwapWindow(window_);
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::vector<Event> carry_;
};

void save(const std::vector<unsigned char>& picture, const char* name) {
  const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  const auto out = dir / name;
  ASSERT_TRUE(stbi_write_png(out.c_str(), W, H, 4, picture.data(), W * 4));
  std::cout << "picture: " << out.string() << "\n";
}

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
    ImGui::PushStyleColor(ImGuiCol_WindowBg, home::bg().vec4());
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

struct ManifestHost {
  std::mutex m;
  std::string body;
  tulvitv::testing::LocalServer srv;
  ManifestHost() {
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
  ManifestHost host;
  for (bool tv : {false, true}) {
    tulvitv::platform::Env e;
    e.set("KESTO_UPDATE_URL", host.srv.url("/latest.json"));
    if (tv) e.set("KESTO_TV", "1");
    EnvGuard guard(e);
    Window win;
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
      save(pic, "app-updates-licences.png");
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
      if (tv) EXPECT_EQ(GImGui->NavId, later);  // the remote starts on Later
      win.frame({}, draw, &pic);
      const std::string name = std::string("app-updates-window") + (mandatory ? "-required" : "") + (tv ? "-tv" : "") + ".png";
      save(pic, name.c_str());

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
