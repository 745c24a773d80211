// Draws every icon and the six themes' swatches in a real window (under Xvfb in CI), keeps the
// picture as build/artefacts/drawkit-icons.png for people to look at, and checks that each icon
// cell shows something.
#define GL_GLEXT_PROTOTYPES
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/style.hpp"
#include "app/look/theme.hpp"
#include "app/window.hpp"
#include "platform/env.hpp"

namespace look = tulvitv::app::look;

namespace {

constexpr int W = 1040, H = 740;
constexpr int COLS = 10;
constexpr float CELL_W = 100, CELL_H = 84, GRID_X = 20, GRID_Y = 20;
constexpr float ICON_SCALE = 2.0f;

ImVec2 icon_centre(size_t i) {
  const float col = static_cast<float>(i % COLS), row = static_cast<float>(i / COLS);
  return ImVec2(GRID_X + col * CELL_W + CELL_W / 2, GRID_Y + row * CELL_H + 30);
}

// The theme colours are premultiplied, and so is the font atlas.
void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void draw_sheet() {
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  dl->AddCallback(premultiplied_blend, nullptr);
  look::set_variant("OLED");
  dl->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), look::bg());
  for (size_t i = 0; i < look::ICON_COUNT; ++i) {
    const auto kind = static_cast<look::Icon>(i);
    const ImVec2 c = icon_centre(i);
    dl->AddRectFilled(ImVec2(c.x - CELL_W / 2 + 4, c.y - 26), ImVec2(c.x + CELL_W / 2 - 4, c.y + 50),
                      look::panel(), 6);
    look::icon_k(dl, static_cast<ImGuiID>(i + 1), c, kind, look::text(), ICON_SCALE);
    const look::Font label = look::chrome(13, false);
    const std::string name(look::icon_name(kind));
    const float w = look::text_extent(name, label).x;
    look::draw_text(dl, label, ImVec2(c.x - w / 2, c.y + 28), look::dim(), name);
  }
  // One row per theme: its name, its seven colours, and a few icons and a slanted badge in it.
  float y = GRID_Y + 4 * CELL_H + 16;
  for (const auto& t : look::THEMES) {
    look::set_variant(t.key);
    dl->AddRectFilled(ImVec2(20, y), ImVec2(W - 20, y + 44), look::bg(), 6);
    dl->AddRect(ImVec2(20, y), ImVec2(W - 20, y + 44), look::rule(), 6);
    look::draw_text(dl, look::chrome(22, true), ImVec2(32, y + 10), look::text(),
                    std::string(t.label));
    float x = 230;
    for (look::Color c : {t.bg, t.panel, t.panel2, t.text, t.dim, t.faint, t.gold}) {
      dl->AddRectFilled(ImVec2(x, y + 8), ImVec2(x + 56, y + 36), c, 4);
      dl->AddRect(ImVec2(x, y + 8), ImVec2(x + 56, y + 36), look::rule(), 4);
      x += 64;
    }
    x += 16;
    look::slant(dl, ImVec2(x, y + 11), ImVec2(x + 90, y + 33), look::gold(), false);
    look::draw_text(dl, look::chrome(16, true), ImVec2(x + 12, y + 13), look::bg(), "LIVE");
    x += 110;
    for (look::Icon k : {look::Icon::StarFilled, look::Icon::Play, look::Icon::Record,
                         look::Icon::Lock, look::Icon::Tick}) {
      look::icon(dl, ImVec2(x + 12, y + 22), k, look::gold());
      x += 32;
    }
    y += 50;
  }
  // Characters the condensed cuts lack come from the fallback fonts.
  look::set_variant("OLED");
  look::draw_text(dl, look::med(16), ImVec2(24, y + 4), look::dim(),
                  "Fallback: \xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8 "
                  "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xE2\x86\x92 \xE2\x9C\x93 "
                  "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\xA6 \xE2\x82\xAC 12,50");
  look::CURRENT = 0;
}

TEST(SwatchWindow, EveryIconAndThemeDrawsInARealWindow) {
  if (!tulvitv::platform::env().get("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("drawing kit", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, W, H, SDL_WINDOW_OPENGL);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  ASSERT_NE(gl, nullptr) << SDL_GetError();
  SDL_GL_MakeCurrent(window, gl);

  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  auto defs = look::FontDefinitions::toolkit_default();
  look::add_fallback_fonts(defs, look::FALLBACK_FONT_PATHS);
  look::register_fonts(defs);
  look::install_fonts(std::move(defs));
  look::set_text_size(1.3f);
  look::set_variant("OLED");
  look::apply_style(look::themed_visuals(look::palette()));
  ASSERT_TRUE(ImGui_ImplSDL2_InitForOpenGL(window, gl));
  ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 130"));

  std::vector<unsigned char> pixels(static_cast<size_t>(W) * H * 4);
  int fw = 0, fh = 0;
  // The first frame asks for the text sizes it uses; they are baked before the next one.
  for (int frame = 0; frame < 3; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
    tulvitv::app::new_gl_frame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    draw_sheet();
    ImGui::Render();
    SDL_GL_GetDrawableSize(window, &fw, &fh);
    glViewport(0, 0, fw, fh);
    const auto clear = look::clear_color();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (frame == 2) {
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    SDL_GL_SwapWindow(window);
  }
  tulvitv::app::release_fonts_texture();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  look::TEXT_SIZE = 1.0f;
  ASSERT_EQ(fw, W);
  ASSERT_EQ(fh, H);

  // OpenGL rows run bottom-up; the picture is stored top-down, opaque.
  std::vector<unsigned char> picture(pixels.size());
  for (int y = 0; y < H; ++y)
    std::copy_n(&pixels[static_cast<size_t>(H - 1 - y) * W * 4], W * 4,
                &picture[static_cast<size_t>(y) * W * 4]);
  for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
  // Beside the test program, wherever it was started from (never into the checkout).
  const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  const auto out = dir / "drawkit-icons.png";
  ASSERT_TRUE(stbi_write_png(out.c_str(), W, H, 4, picture.data(), W * 4));
  std::cout << "picture: " << out.string() << "\n";

  // Each icon cell: some pixels close to the text colour on the panel fill.
  look::set_variant("OLED");
  const look::Color ink = look::text();
  for (size_t i = 0; i < look::ICON_COUNT; ++i) {
    const ImVec2 c = icon_centre(i);
    size_t lit = 0;
    for (int y = static_cast<int>(c.y) - 20; y <= static_cast<int>(c.y) + 20; ++y) {
      for (int x = static_cast<int>(c.x) - 20; x <= static_cast<int>(c.x) + 20; ++x) {
        const unsigned char* p = &picture[(static_cast<size_t>(y) * W + x) * 4];
        if (std::abs(p[0] - ink.r) < 40 && std::abs(p[1] - ink.g) < 40 && std::abs(p[2] - ink.b) < 40)
          ++lit;
      }
    }
    EXPECT_GT(lit, 20u) << look::icon_name(static_cast<look::Icon>(i)) << " cell is empty";
  }
  // Opaque swatches come out in exactly their colours: the gold of the first theme row.
  const look::Color gold = look::THEMES[0].gold;
  const int sx = 230 + 6 * 64 + 28, sy = static_cast<int>(GRID_Y + 4 * CELL_H + 16) + 22;
  const unsigned char* p = &picture[(static_cast<size_t>(sy) * W + sx) * 4];
  EXPECT_EQ(p[0], gold.r);
  EXPECT_EQ(p[1], gold.g);
  EXPECT_EQ(p[2], gold.b);
}

}  // namespace
