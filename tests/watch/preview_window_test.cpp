// A channel preview with the real libmpv (run under xvfb-run): the application asks for the
// preview of a fake provider's live channel every frame; after the pause the preview opens,
// becomes ready and paints the colour bars, whose colours are read back from the picture it
// painted. The picture is kept under the build tree's artefacts folder.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <thread>

#include "api/requests.hpp"
#include "fake_provider.hpp"
#include "live/fixture.hpp"
#include "mpv/api.hpp"
#include "mpv/video.hpp"
#include "support/program.hpp"

namespace tulvitv::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The texture a frame's draw lists painted besides the font atlas, if any.
std::optional<GLuint> painted_texture() {
  ImDrawData* d = ImGui::GetDrawData();
  if (!d) return std::nullopt;
  const ImTextureID font = ImGui::GetIO().Fonts->TexID;
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawCmd& c : d->CmdLists[i]->CmdBuffer)
      if (!c.UserCallback && c.TextureId && c.TextureId != font)
        return static_cast<GLuint>(reinterpret_cast<intptr_t>(c.TextureId));
  return std::nullopt;
}

// The RGBA pixels of a texture, top row first.
Picture read_texture(GLuint tex) {
  Picture p;
  glBindTexture(GL_TEXTURE_2D, tex);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  p.w = w;
  p.h = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  // The player's framebuffer is drawn the way the toolkit shows it: row 0 at the top.
  return p;
}

// The seven top bars of the SMPTE pattern at 75 %: grey, yellow, cyan, green, magenta, red, blue.
bool shows_bars(const Picture& p, float fy) {
  if (p.w <= 0 || p.h <= 0) return false;
  const std::array<std::array<int, 3>, 7> want{{{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                                {191, 0, 191}, {191, 0, 0}, {0, 0, 191}}};
  for (int i = 0; i < 7; ++i) {
    const float fx = (i + 0.5f) / 7.0f;
    const uint32_t c = p.at(std::clamp(int(fx * p.w), 0, p.w - 1), std::clamp(int(fy * p.h), 0, p.h - 1));
    for (int k = 0; k < 3; ++k)
      if (std::abs(int(c >> (24 - 8 * k) & 0xFF) - want[i][k]) > 30) return false;
  }
  return true;
}

class PreviewWindow : public LiveApp {
 protected:
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;

  void SetUp() override {
    if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    if (!mpv::available()) GTEST_SKIP() << "no libmpv";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gl_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(gl_, nullptr) << SDL_GetError();
    SDL_GL_MakeCurrent(window_, gl_);
    mpv::set_gl_lookup([](const char* name) { return SDL_GL_GetProcAddress(name); });
    LiveApp::SetUp();
    app.watching.open_player = nullptr;  // the real player
  }
  void TearDown() override {
    app.watching.preview.reset();
    if (gl_) {
      LiveApp::TearDown();
      mpv::wait_shutdowns(tulvitv::testing::patience());
      mpv::drop_pool();
      SDL_GL_DeleteContext(gl_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
};

TEST_F(PreviewWindow, FakeProviderChannelBecomesReadyAndPaintsTheBars) {
  fake::Config cfg;
  cfg.max_connections = 2;
  fake::Server srv(cfg);
  ASSERT_GT(srv.start(), 0);
  app.store.account = api::Account{srv.base(), cfg.username, cfg.password};
  auto login = api::read_login(nlohmann::json::parse(fake::sign_in(cfg, srv.port())));
  ASSERT_TRUE(login) << login.error();
  app.signin.user_info = *login;
  ASSERT_EQ(app.signin.user_info->max_connections, 2);
  api::Item ch;
  ch.id = 7;
  ch.num = 7;
  ch.name = "City News 24";
  ch.category_id = "1";
  app.catalog.catalogs[api::Kind::Live].fill({{"1", "News"}}, {ch});
  app.catalog.list_memo.clear();

  const auto t0 = Clock::now();
  auto secs = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  double last = 0;
  bool painted = false;
  std::optional<double> ready_at;
  while (secs() < 60 && !painted) {
    const double now = secs();
    driver.frame(app, {}, std::max(now - last, 1e-3), [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(480, 270));
      ImGui::SetNextWindowFocus();
      ImGui::Begin("##preview-test", nullptr, ImGuiWindowFlags_NoDecoration);
      painted = app.preview_show(app::Gui{}, ch, app::Rect{{0, 0}, {480, 270}});
      ImGui::End();
    });
    last = now;
    if (app.watching.preview && app.watching.preview->ready && !ready_at) ready_at = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(app.watching.preview);
  EXPECT_EQ(app.watching.preview->address, srv.base() + "/live/user/pass/7.ts");
  ASSERT_TRUE(painted) << "the preview never became ready";
  EXPECT_GE(*ready_at, 0.5);  // the pause before opening comes first
  auto tex = painted_texture();
  ASSERT_TRUE(tex);
  Picture p = read_texture(*tex);
  const auto out = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "artefacts";
  std::filesystem::create_directories(out);
  stbi_write_png((out / "preview-bars.png").c_str(), p.w, p.h, 4, p.rgba.data(), p.w * 4);
  EXPECT_TRUE(shows_bars(p, 0.5f)) << "the preview did not paint the bars at their own colours";
  std::printf("first painted preview after %.2f s\n", secs());
}

}  // namespace
}  // namespace tulvitv::testing
