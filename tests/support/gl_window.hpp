#pragma once
// A real window (SDL and OpenGL; under xvfb-run in CI) with the program's fonts, the OLED theme and
// the shell's key map, for tests that draw through the real renderer and keep their pictures.
// Each frame takes the program's own input events, in one of two ways:
// - `Input::Window`: split so that no key or button changes twice in one frame (the rest waits for
//   the next frame) and applied by the window's own `apply_to_imgui`; the pointer is where the
//   events put it.
// - `Input::KeysOnly`: every key is released, then the frame's events are set as they stand, and the
//   pointer is kept off the window so that keys alone drive focus.
#define GL_GLEXT_PROTOTYPES
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/look/fonts.hpp"
#include "app/look/style.hpp"
#include "app/look/theme.hpp"
#include "app/input.hpp"
#include "app/window.hpp"
#include "kit/fixture.hpp"

namespace tulvitv::testing {

// A picture read back from the window: `w` × `h` RGBA pixels, top row first, opaque.
using Pixels = std::vector<unsigned char>;

class GlWindow {
 public:
  enum class Input { Window, KeysOnly };

  GlWindow(int w, int h, const char* title, Input input) : w_(w), h_(h), title_(title), input_(input) {}
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  bool open() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow(title_, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w_, h_, SDL_WINDOW_OPENGL);
    if (!window_) return false;
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) return false;
    SDL_GL_MakeCurrent(window_, gl_);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    auto defs = app::look::FontDefinitions::toolkit_default();
    app::look::add_fallback_fonts(defs, app::look::FALLBACK_FONT_PATHS);
    app::look::register_fonts(defs);
    app::look::install_fonts(std::move(defs));
    app::look::set_variant("OLED");
    app::look::apply_style(app::look::themed_visuals(app::look::palette()));
    if (!ImGui_ImplSDL2_InitForOpenGL(window_, gl_) || !ImGui_ImplOpenGL3_Init("#version 130")) return false;
    app::map_keys(io);
    return true;
  }

  ~GlWindow() {
    if (ImGui::GetCurrentContext()) {
      app::release_fonts_texture();
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  int w() const { return w_; }
  int h() const { return h_; }

  // One frame with these events; `draw` runs between the toolkit's new frame and its render. With
  // `keep` the picture is read back into it.
  void frame(std::vector<app::Event> events, const std::function<void()>& draw, Pixels* keep = nullptr) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    ImGuiIO& io = ImGui::GetIO();
    if (input_ == Input::Window) {
      std::vector<app::Event> all = std::move(carry_);
      all.insert(all.end(), events.begin(), events.end());
      auto [now, later] = app::split_frame(std::move(all));
      carry_ = std::move(later);
      app::apply_to_imgui(now, {});
    } else {
      for (bool& down : io.KeysDown) down = false;
      apply(events);
    }
    app::new_gl_frame();
    if (input_ == Input::Window) {
      io.DisplaySize = ImVec2(float(w_), float(h_));
      io.DeltaTime = 1.0f / 60;
    } else {
      ImGui_ImplSDL2_NewFrame();
      io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    ImGui::NewFrame();
    ImGui::GetBackgroundDrawList()->AddCallback(premultiplied_blend, nullptr);
    ImGui::GetForegroundDrawList()->AddCallback(premultiplied_blend, nullptr);
    draw();
    ImGui::Render();
    glViewport(0, 0, w_, h_);
    const auto clear = app::look::clear_color();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (keep) {
      Pixels pixels(size_t(w_) * h_ * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      keep->assign(pixels.size(), 0);
      for (int y = 0; y < h_; ++y)
        std::copy_n(&pixels[size_t(h_ - 1 - y) * w_ * 4], w_ * 4, &(*keep)[size_t(y) * w_ * 4]);
      for (size_t i = 3; i < keep->size(); i += 4) (*keep)[i] = 255;
    }
    SDL_GL_SwapWindow(window_);
  }

  // Writes the picture as artefacts/<name> beside the test program; its path, or "" when the
  // file could not be written.
  std::string save(const Pixels& pic, const std::string& name) const {
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "artefacts";
    std::filesystem::create_directories(dir);
    const auto out = dir / name;
    if (!stbi_write_png(out.c_str(), w_, h_, 4, pic.data(), w_ * 4)) return "";
    std::cout << "picture: " << out.string() << "\n";
    return out.string();
  }

  // The pixel at (x, y) of a picture of this window.
  const unsigned char* px(const Pixels& pic, int x, int y) const { return &pic[(size_t(y) * w_ + x) * 4]; }

 private:
  // The renderer draws premultiplied colours.
  static void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }

  int w_, h_;
  const char* title_;
  Input input_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::vector<app::Event> carry_;
};

}  // namespace tulvitv::testing
