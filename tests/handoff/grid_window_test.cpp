// The Move Settings widgets in a real window (under Xvfb): the number layer at a wide and a phone
// size, focus on entry, the refusal of a seventh pick, Down onto Continue, Escape, and the QR code
// of a set-up link. Pictures go to build/artefacts/.
#define GL_GLEXT_PROTOTYPES
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "app/home/fonts.hpp"
#include "app/handoff_ui/widgets.hpp"
#include "app/input.hpp"
#include "app/home/style.hpp"
#include "app/home/theme.hpp"
#include "app/window.hpp"
#include "handoff/handoff.hpp"
#include "platform/env.hpp"
#include "kit/fixture.hpp"

namespace app = tulvitv::app;
namespace home = tulvitv::app::home;
namespace hui = tulvitv::app::handoff_ui;
using app::Event;
using app::Key;
using tulvitv::testing::press;

namespace {

// Draw callback that sets blending for colours already multiplied by their alpha: the source
// factor is GL_ONE, so a half-transparent white must arrive as (0.5, 0.5, 0.5, 0.5). It has to run
// from inside a draw list, because the ImGui backend sets its own blend function when it starts
// rendering and would overwrite one set earlier.
void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Owns the SDL window, the GL context and the ImGui context for one test. open() must return true
// before frame() is called. The size given here is also the size of the pictures, so px() and
// save() work only with pictures taken by the same Window.
class Window {
 public:
  Window(int w, int h) : w_(w), h_(h) {}
  // Stops at the first step that fails and returns false without undoing the earlier ones; the
  // destructor releases what was made.
  bool open() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("hand-off", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w_, h_, SDL_WINDOW_OPENGL);
    if (!window_) return false;
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) return false;
    SDL_GL_MakeCurrent(window_, gl_);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // With no ini file, window positions saved by an earlier run cannot change the layout under
    // test.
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
  // Takes things down in reverse order: the ImGui backends go while the GL context still exists,
  // since they delete GL objects. The check for a current ImGui context covers an open() that
  // failed before making one.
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

  // One frame with these events (keys only; the pointer stays off the window).
  void frame(std::vector<Event> events, const std::function<void()>& draw, std::vector<unsigned char>* keep = nullptr) {
    // Drains the SDL queue and drops what it held, so real window-system events never reach ImGui
    // and input comes from the events argument.
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    ImGuiIO& io = ImGui::GetIO();
    // All keys go up before the new events are applied, so a press lasts one frame. That is why
    // the tests run an empty frame after a key: it lets the result settle and makes the next press
    // of the same key a fresh one.
    for (bool& down : io.KeysDown) down = false;
    tulvitv::testing::apply(events);
    // When the fonts have changed, the texture is rebuilt here, before ImGui::NewFrame(), which
    // locks the font atlas for the length of the frame.
    if (home::prepare_fonts()) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // Must follow the SDL backend's NewFrame, which may write a mouse position of its own.
    // -FLT_MAX is ImGui's value for no mouse, so nothing is hovered.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    ImGui::NewFrame();
    // The background list is rendered before the windows and the foreground list after them, so
    // the first callback sets the blending for every window and the second sets it again for the
    // foreground.
    ImGui::GetBackgroundDrawList()->AddCallback(premultiplied_blend, nullptr);
    ImGui::GetForegroundDrawList()->AddCallback(premultiplied_blend, nullptr);
    draw();
    ImGui::Render();
    int fw = 0, fh = 0;
    SDL_GL_GetDrawableSize(window_, &fw, &fh);
    glViewport(0, 0, fw, fh);
    const auto clear = home::clear_color();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The pixels are read before the swap, since the back buffer's content is undefined
    // afterwards. GL puts row 0 at the bottom, so the rows are copied in reverse: with a height of
    // 820, picture row 0 comes from GL row 819. Alpha is forced to 255 to make the saved PNG
    // opaque.
    if (keep) {
      std::vector<unsigned char> pixels(static_cast<size_t>(w_) * h_ * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      keep->assign(pixels.size(), 0);
      for (int y = 0; y < h_; ++y)
        std::copy_n(&pixels[static_cast<size_t>(h_ - 1 - y) * w_ * 4], w_ * 4, &(*keep)[static_cast<size_t>(y) * w_ * 4]);
      for (size_t i = 3; i < keep->size(); i += 4) (*keep)[i] = 255;
    }
    SDL_GL_SwapWindow(window_);
  }

  // The folder is made under the current working directory. A failed ASSERT_TRUE marks the test as
  // failed but returns only from this method, so the calling test goes on.
  void save(const std::vector<unsigned char>& pic, const char* name) const {
    std::filesystem::create_directories("artefacts");
    const auto out = std::filesystem::absolute(std::string("artefacts/") + name);
    ASSERT_TRUE(stbi_write_png(out.c_str(), w_, h_, 4, pic.data(), w_ * 4));
    std::cout << "picture: " << out.string() << "\n";
  }
  // Gives the RGBA bytes of a pixel counted from the top left. In a window 1360 wide, (2, 2) is at
  // byte (2 * 1360 + 2) * 4 = 10888. The coordinates are not checked against the picture.
  const unsigned char* px(const std::vector<unsigned char>& pic, int x, int y) const {
    return &pic[(static_cast<size_t>(y) * w_ + x) * 4];
  }

 private:
  int w_, h_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
};

// Id of the item that has keyboard focus, read from ImGui's internal context.
ImGuiID nav_id() { return ImGui::GetCurrentContext()->NavId; }

// The page behind the layer: a plain full-window background.
void page() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted("Move Settings");
  ImGui::End();
}

bool have_display() { return tulvitv::platform::env().get("DISPLAY").has_value(); }

TEST(HandoffGridWindow, WideLayerFocusRefusalDownAndEscape) {
  if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Window win(1360, 820);
  ASSERT_TRUE(win.open());
  hui::Picks picks;
  // Six picks from the start, so the grid is already full when the test tries to add number 2.
  for (int n : {1, 5, 9, 33, 40, 72}) picks.toggle(n);
  int result = -1;
  bool entered = true;
  auto layer = [&] {
    page();
    result = hui::grid_layer(1.0f, picks, entered, "Pick the six numbers shown on the other device.",
                             std::optional<std::string_view>("Numbers you pick here must match."));
    entered = false;
  };
  const ImGuiID area = hui::layer_area();
  win.frame({}, layer);
  win.frame({}, layer);
  EXPECT_EQ(result, hui::OPEN);
  EXPECT_EQ(nav_id(), hui::cell_id(area, 1)) << "number 1 has the focus on entry";

  // Left on number 1 stays; Right moves to 2; OK on 2 with six picked is refused.
  win.frame({press(Key::ArrowLeft)}, layer);
  win.frame({}, layer);
  EXPECT_EQ(nav_id(), hui::cell_id(area, 1));
  win.frame({press(Key::ArrowRight)}, layer);
  win.frame({}, layer);
  EXPECT_EQ(nav_id(), hui::cell_id(area, 2));
  win.frame({press(Key::Enter)}, layer);
  std::vector<unsigned char> pic;
  win.frame({}, layer, &pic);
  EXPECT_TRUE(hui::refused(area));
  EXPECT_EQ(picks.list(), (std::vector<uint8_t>{1, 5, 9, 33, 40, 72}));
  win.save(pic, "handoff-grid-1360x820.png");
  // The dimmed page is covered: the layer fills the window with the background colour.
  const auto* corner = win.px(pic, 2, 2);
  EXPECT_LT(std::abs(corner[0] - home::bg().r) + std::abs(corner[1] - home::bg().g) + std::abs(corner[2] - home::bg().b), 12);

  // Down to the bottom row (18 columns × 4 rows here), then Down once more.
  for (int i = 0; i < 3; ++i) {
    win.frame({press(Key::ArrowDown)}, layer);
    win.frame({}, layer);
  }
  // Each Down adds one row of 18: 2, 20, 38, 56.
  EXPECT_EQ(nav_id(), hui::cell_id(area, 2 + 54));
  picks.toggle(72);  // five picked: Down from the bottom row goes nowhere
  win.frame({press(Key::ArrowDown)}, layer);
  win.frame({}, layer);
  EXPECT_EQ(nav_id(), hui::cell_id(area, 56));
  // Toggling 72 again brings the count back to six, so the next Down differs from the refused one
  // in nothing but the number of picks.
  picks.toggle(72);
  win.frame({press(Key::ArrowDown)}, layer);
  win.frame({}, layer);
  EXPECT_EQ(nav_id(), hui::continue_id(area)) << "with six picked, Down leaves the grid onto Continue";
  // OK on Continue confirms.
  win.frame({press(Key::Enter)}, layer);
  // The result is read from the very frame that had the key press; an empty frame in between would
  // call the layer again and overwrite it.
  EXPECT_EQ(result, hui::CONFIRMED);

  // Opened again: Escape closes it with 0.
  entered = true;
  win.frame({}, layer);
  win.frame({}, layer);
  EXPECT_EQ(result, hui::OPEN);
  win.frame({press(Key::Escape)}, layer);
  EXPECT_EQ(result, hui::CLOSED);
}

TEST(HandoffGridWindow, PhoneSizeLayer) {
  if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Window win(360, 640);
  ASSERT_TRUE(win.open());
  home::set_phone(true);
  hui::Picks picks;
  for (int n : {2, 7, 18, 30, 51, 64}) picks.toggle(n);
  bool entered = true;
  int result = -1;
  auto layer = [&] {
    page();
    result = hui::grid_layer(1.0f, picks, entered, "Pick six numbers.", std::nullopt);
    entered = false;
  };
  std::vector<unsigned char> pic;
  win.frame({}, layer);
  win.frame({}, layer, &pic);
  // The phone switch lies outside the Window, so it is put back before the first check that
  // follows the drawing and does not carry over into later tests.
  home::set_phone(false);
  EXPECT_EQ(result, hui::OPEN);
  win.save(pic, "handoff-grid-360x640.png");
  // Accent fills for the six picked cells: some gold pixels in the picture.
  size_t gold = 0;
  for (size_t i = 0; i + 3 < pic.size(); i += 4)
    if (std::abs(pic[i] - home::gold().r) < 16 && std::abs(pic[i + 1] - home::gold().g) < 16 &&
        std::abs(pic[i + 2] - home::gold().b) < 16)
      ++gold;
  // Asks for more than 600 matching pixels, an average of 100 for each picked cell. Each channel
  // may be off by up to 15.
  EXPECT_GT(gold, 6u * 100);
}

TEST(HandoffGridWindow, QrOfTheSetUpLinkIsBlackOnWhite) {
  if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Window win(400, 400);
  ASSERT_TRUE(win.open());
  const std::vector<uint8_t> picks = {1, 5, 9, 33, 40, 72};
  const std::string link = tulvitv::handoff::setup_link("00012345", picks);
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("qr", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorScreenPos(ImVec2(50, 50));
    hui::qr(link, 300);
    ImGui::End();
  };
  std::vector<unsigned char> pic;
  win.frame({}, draw);
  win.frame({}, draw, &pic);
  win.save(pic, "handoff-qr.png");
  auto q = hui::qr_modules(link);
  ASSERT_TRUE(q);
  // Repeats the widget's layout: whole pixels per module, with four modules of quiet zone on each
  // side, and the rest shared out evenly. For a size of 33, mod is 300 / 41 = 7, the code is 231
  // pixels wide and x0 is 50 + 69 / 2 = 84.
  const int mod = 300 / (q->size + 8);
  const int x0 = 50 + (300 - mod * q->size) / 2, y0 = 50 + (300 - mod * q->size) / 2;
  // Every module's centre pixel is pure black or pure white as the code says, and the quiet zone
  // is white.
  int wrong = 0;
  for (int y = 0; y < q->size; ++y)
    for (int x = 0; x < q->size; ++x) {
      // Sampling the middle of a module keeps clear of its edges, where a rounding difference of
      // one pixel would read the neighbour.
      const auto* p = win.px(pic, x0 + x * mod + mod / 2, y0 + y * mod + mod / 2);
      const int want = q->dark[static_cast<size_t>(y * q->size + x)] ? 0 : 255;
      if (p[0] != want || p[1] != want || p[2] != want) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // Two modules left of the code, halfway into the quiet zone. The sum is 765 only if all three
  // channels are 255.
  const auto* quiet = win.px(pic, x0 - 2 * mod, y0 + 10);
  EXPECT_EQ(quiet[0] + quiet[1] + quiet[2], 3 * 255);
}

TEST(HandoffQr, TooLongTextHasNoCode) {
  // 3000 bytes are more than the largest QR code can hold (2953 in byte mode), so there is no
  // result. This test opens no window and runs without a display.
  EXPECT_FALSE(hui::qr_modules(std::string(3000, 'x')));
  auto q = hui::qr_modules("https://tulvitv.tv/setup#c=00012345&n=1,5,9,33,40,72");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->dark.size(), static_cast<size_t>(q->size * q->size));
}

}  // namespace
