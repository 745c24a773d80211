// The built-in player against the real libmpv, drawing into a hidden SDL OpenGL window (run
// under xvfb-run). The stream is an ffmpeg-made MPEG-TS test pattern served from 127.0.0.1.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <thread>

#include "mpv/api.hpp"
#include "app/play/play.hpp"
#include "embedded/font_semibold.hpp"
#include "mpv/video.hpp"
#include "mpv/warm.hpp"
#include "support/temp.hpp"
#include "support/wait.hpp"

using namespace tulvitv;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

// A 2-second 320×240 clip of SMPTE colour bars with two audio tracks (English and Japanese).
std::string make_clip(const std::filesystem::path& dir) {
  auto out = dir / "bars.ts";
  // The clip lasts 2 seconds at 25 frames a second, so 50 pictures. The two sine inputs are mapped
  // after the video in a fixed order, which makes stream a:0 English and a:1 Japanese;
  // AudioTracksCarryReadableLabels relies on that order.
  std::string cmd =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i smptebars=size=320x240:rate=25 "
      "-f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=48000 "
      "-t 2 -map 0:v -map 1:a -map 2:a -c:v mpeg2video -q:v 1 -pix_fmt yuv420p -c:a mp2 "
      "-metadata:s:a:0 language=eng -metadata:s:a:1 language=jpn -f mpegts '" + out.string() + "'";
  // A failed ffmpeg run gives an empty string instead of stopping here; SetUp turns that into a
  // test failure with a readable message.
  if (std::system(cmd.c_str()) != 0) return {};
  return tulvitv::testing::slurp(out);
}

// The clip, the server and its thread are made once and shared by the whole suite, while the
// environment, the hidden window and the GL context are made anew for each test. A test opens a
// player with host() and url(), then drives it from its own thread through frames_until, since
// nothing else polls or paints.
class VideoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = new TempDir();
    // The clip must exist before the server starts, because both request handlers read it through
    // the static pointer.
    clip_ = new std::string(make_clip(tmp_->path()));
    server_ = new httplib::Server();
    // The number in the path is not looked at: each id gets the same bytes. It exists so that
    // players can be given different addresses. set_content sends a known length, which makes this
    // a finite stream.
    server_->Get(R"(/live/u/p/(\d+)\.ts)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(*clip_, "video/mp2t");
    });
    // A live channel: no length, the clip sent a few times over.
    server_->Get(R"(/chunked/(\d+)\.ts)", [](const httplib::Request&, httplib::Response& res) {
      // Chunked transfer carries no length, so the player cannot learn the size up front. One call
      // of the provider writes four copies and then closes the stream with done(); a failed write
      // means the client has gone, and returning false ends the transfer.
      res.set_chunked_content_provider("video/mp2t", [](size_t, httplib::DataSink& sink) {
        for (int i = 0; i < 4; ++i)
          if (!sink.write(clip_->data(), clip_->size())) return false;
        sink.done();
        return true;
      });
    });
    // Binding before the thread starts means the port is already known here; the system picks a
    // free one.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = new std::thread([] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  static void TearDownTestSuite() {
    // The order matters: stop() makes listen_after_bind return, only then can join() finish, and
    // the server and the clip are freed after nothing can serve from them any more.
    server_->stop();
    thread_->join();
    delete thread_;
    delete server_;
    delete clip_;
    delete tmp_;
  }

  void SetUp() override {
    // A fatal failure or a skip in SetUp leaves out the test body, but gtest still runs TearDown.
    // That is why window_ and gl_ start as null and are checked there.
    ASSERT_FALSE(clip_->empty()) << "ffmpeg could not make the test clip";
    platform::Env e = platform::Env::capture();
    // Settings from the caller's shell must not reach the player, or its options would differ from
    // those the tests pass. TMPDIR points into the suite's folder, where
    // EnvironmentOverridesComeLast later looks for the font.
    e.set("TMPDIR", tmp_->path().string()).unset("XDG_RUNTIME_DIR").unset("KESTO_MPV").unset("KESTO_HWDEC");
    env_.emplace(e);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
    // SDL reads these attributes when the window and context are made, so they have to be set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gl_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(gl_, nullptr) << SDL_GetError();
    SDL_GL_MakeCurrent(window_, gl_);
    // The lookup is set once the context is current, since on some platforms function addresses
    // belong to the current context.
    tulvitv::mpv::set_gl_lookup([](const char* name) { return SDL_GL_GetProcAddress(name); });
  }
  void TearDown() override {
    if (gl_) {
      // Pooled textures belong to this context, so they are dropped while it still exists. This
      // also resets the pool between tests, which is what lets a later test expect textures_made()
      // to be 0.
      mpv::drop_pool();
      SDL_GL_DeleteContext(gl_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    env_.reset();
  }

  std::string url(int id = 1) const { return "http://127.0.0.1:" + std::to_string(port_) + "/live/u/p/" + std::to_string(id) + ".ts"; }

  // The callback only counts, because libmpv may report updates from a thread of its own; hence
  // the atomic. The second field says that an OpenGL renderer is there:
  // NoOpenGlRendererRefusesToOpen passes false and is refused.
  mpv::Host host() {
    return mpv::Host{[this] { repaints_.fetch_add(1); }, true};
  }

  // The null audio output makes no sound but still keeps playback at its normal speed, so waiting
  // for a position works on a machine with no sound card. Decoding stays in software, so the
  // result does not hang on the graphics hardware.
  static player::Options quiet() { return {{"ao", "null"}, {"mute", "yes"}, {"hwdec", "no"}}; }

  // Runs frames (poll + paint) until `done` or the time is up (by default only a hang ends the
  // wait); returns whether `done` came.
  template <class F>
  bool frames_until(std::vector<mpv::Video*> vs, F done, std::optional<double> secs = std::nullopt) {
    // A duration in doubles does not convert to the clock's own by itself, hence the cast. A
    // caller that gives seconds usually wants a timed wait and ignores the result.
    auto end = secs ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*secs))
                    : Clock::now() + tulvitv::testing::patience();
    while (Clock::now() < end) {
      for (auto* v : vs) {
        // With several players last_ keeps the result of the last one in the list, so checks on
        // last_ belong in tests that drive a single player. Each round overwrites it, so `done`
        // must look at it in the same round.
        last_ = v->poll();
        // This is the clip's own size, so the picture is not scaled and pixel positions in the
        // tests match those of the pattern.
        v->paint(320, 240);
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static std::vector<uint8_t> read_texture(const mpv::Video& v) {
    auto [w, h] = v.tex_size();
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    glBindTexture(GL_TEXTURE_2D, v.gl_texture());
    // Rows are read without padding, so pixel (x, y) starts at byte (y * w + x) * 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }

  // Draws the texture the way the GUI does (sampled in a shader, no blending) into an RGBA8
  // target of the same size and reads it back, so that a texture format that changes sampled
  // values (an sRGB one) would show.
  static std::vector<uint8_t> sample_as_gui(const mpv::Video& v) {
    auto [w, h] = v.tex_size();
    // One triangle covers the whole target without a vertex buffer. Vertices 0, 1 and 2 give uv
    // (0,0), (2,0) and (0,2), so positions (-1,-1), (3,-1) and (-1,3); the parts outside the
    // target are clipped, and uv runs from 0 to 1 across what remains.
    const char* vs_src =
        "#version 330 core\nout vec2 uv;\nvoid main(){vec2 p=vec2((gl_VertexID<<1)&2,gl_VertexID&2);"
        "uv=p;gl_Position=vec4(p*2.0-1.0,0.0,1.0);}";
    const char* fs_src =
        "#version 330 core\nin vec2 uv;uniform sampler2D t;out vec4 c;void main(){c=texture(t,uv);}";
    auto compile = [](GLenum kind, const char* src) {
      GLuint s = glCreateShader(kind);
      glShaderSource(s, 1, &src, nullptr);
      glCompileShader(s);
      return s;
    };
    GLuint prog = glCreateProgram();
    GLuint vsh = compile(GL_VERTEX_SHADER, vs_src), fsh = compile(GL_FRAGMENT_SHADER, fs_src);
    glAttachShader(prog, vsh);
    glAttachShader(prog, fsh);
    glLinkProgram(prog);
    GLuint vao, tex, fbo;
    // A core profile context refuses to draw without a bound vertex array, even though the shader
    // reads no attributes.
    glGenVertexArrays(1, &vao);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    glUseProgram(prog);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, v.gl_texture());
    // The default minifying filter wants mipmaps, and a texture without them would sample as
    // black. Source and target have the same size, so nearest gives each texel back unmixed. The
    // setting belongs to the player's texture and stays after this call.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // The default framebuffer is bound again first, so that later drawing does not go to the one
    // being deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    glDeleteVertexArrays(1, &vao);
    // The program is still in use here, so GL marks it and frees it once another takes its place.
    glDeleteProgram(prog);
    glDeleteShader(vsh);
    glDeleteShader(fsh);
    return px;
  }

  inline static TempDir* tmp_ = nullptr;
  inline static std::string* clip_ = nullptr;
  inline static httplib::Server* server_ = nullptr;
  inline static std::thread* thread_ = nullptr;
  inline static int port_ = 0;
  std::optional<EnvGuard> env_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::atomic<int> repaints_{0};
  mpv::Polled last_;
};

TEST_F(VideoTest, RendersColourBarsAtTheirTrueValues) {
  auto v = mpv::Video::open(host(), url(), quiet());
  ASSERT_TRUE(v) << v.error();
  EXPECT_NE(v->texture_id, 0u);
  // Nothing has been polled yet, so the player starts out as buffering.
  EXPECT_TRUE(v->buffering);
  ASSERT_TRUE(frames_until({&*v}, [&] { return v->pos > 0.5; })) << "no picture within the time";
  EXPECT_GT(repaints_.load(), 0) << "the update callback asks for repaints";
  EXPECT_EQ(v->size, (std::pair<uint32_t, uint32_t>{320, 240}));
  EXPECT_NEAR(v->fps, 25.0, 0.01);
  // Pause, so that the frame read back is the one last rendered, and render it once more.
  v->set("pause", "yes");
  frames_until({&*v}, [&] { return v->paused; });
  v->paint(320, 240);
  // Waits until GL has carried out the paint before its result is read.
  glFinish();
  // The top two thirds of the pattern: 75 % bars, white, yellow, cyan, green, magenta, red, blue.
  // Row 120 lies inside them whichever way up the texture is.
  const std::array<std::array<int, 3>, 7> bars{{{191, 191, 191}, {191, 191, 0}, {0, 191, 191},
                                                {0, 191, 0}, {191, 0, 191}, {191, 0, 0}, {0, 0, 191}}};
  for (const auto& [how, px] : {std::pair{"stored", read_texture(*v)}, std::pair{"sampled", sample_as_gui(*v)}}) {
    for (int i = 0; i < 7; ++i) {
      // The middle of bar i. A bar is about 45.7 pixels wide, so bar 0 is read at x = 22 and bar 6
      // at x = 297, well away from the blurred edges between colours.
      const int x = static_cast<int>((i + 0.5) * 320 / 7);
      const uint8_t* p = &px[(static_cast<size_t>(120) * 320 + x) * 4];
      // Alpha is not compared. 75 % of 255 is 191, and the margin of 8 takes up the rounding of
      // the lossy codec and the colour conversion.
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p[c], bars[i][c], 8) << how << " bar " << i << " channel " << c << " at x=" << x;
    }
  }
}

TEST_F(VideoTest, FiniteClipReportsItsEndAndProgress) {
  auto v = mpv::Video::open(host(), url(), quiet());
  ASSERT_TRUE(v) << v.error();
  auto progress = v->progress;
  bool ended = frames_until({&*v}, [&] { return last_.kind == mpv::Polled::Kind::Ended; });
  ASSERT_TRUE(ended);
  // The position is shared under this mutex, so it is read with the lock held even after the end
  // was reported.
  std::lock_guard lk(progress->m);
  EXPECT_GT(progress->pos_ms, 1000);
  EXPECT_FALSE(progress->done) << "the player never sets done; its owner does";
}

TEST_F(VideoTest, MissingStreamFailsWithLibmpvText) {
  auto v = mpv::Video::open(host(), "http://127.0.0.1:" + std::to_string(port_) + "/nothing.ts", quiet());
  // Opening succeeds although the server has no such path; the failure comes later, through
  // poll().
  ASSERT_TRUE(v) << v.error();
  ASSERT_TRUE(frames_until({&*v}, [&] { return last_.kind == mpv::Polled::Kind::Failed; }));
  EXPECT_FALSE(last_.text.empty());
}

TEST_F(VideoTest, StoppedByLoadingAnotherAddressIsNotAnEnd) {
  auto v = mpv::Video::open(host(), url(1), quiet());
  ASSERT_TRUE(v) << v.error();
  ASSERT_TRUE(frames_until({&*v}, [&] { return v->pos > 0.2; }));
  v->load(url(2));
  bool odd = false;
  frames_until({&*v}, [&] {
    // Any result other than Nothing, in any round, sticks. The lambda returns false so that the
    // whole half second is watched, which is too short for the 2-second clip to reach its real
    // end.
    odd = odd || last_.kind != mpv::Polled::Kind::Nothing;
    return false;
  }, 0.5);
  EXPECT_FALSE(odd) << "a stop for another address must give Nothing";
}

TEST_F(VideoTest, AudioTracksCarryReadableLabels) {
  auto v = mpv::Video::open(host(), url(), quiet());
  ASSERT_TRUE(v) << v.error();
  ASSERT_TRUE(frames_until({&*v}, [&] { return v->tracks("audio").size() == 2; }));
  auto t = v->tracks("audio");
  EXPECT_EQ(t[0].label, "English");
  EXPECT_EQ(t[0].lang, "eng");
  // English gets its full name, while this code is shown as its capitals.
  EXPECT_EQ(t[1].label, "JPN");
  EXPECT_TRUE(v->tracks("sub").empty());
}

TEST_F(VideoTest, PaintSizesAndRendersOnlyNewFrames) {
  // Taking the count also sets it back to zero, so pictures drawn by earlier tests do not count
  // here.
  mpv::take_pictures_drawn();
  auto v = mpv::Video::open(host(), url(), quiet());
  ASSERT_TRUE(v) << v.error();
  // 8 × 4 points at 1.5 pixels per point is 12 × 6 pixels, which paints at the 16 × 16 floor.
  mpv::TextureId drawn = 0;
  v->show(8, 4, 1.5f, [&](mpv::TextureId id) { drawn = id; });
  EXPECT_EQ(drawn, v->texture_id);
  EXPECT_EQ(v->tex_size(), (std::pair<int32_t, int32_t>{16, 16}));
  ASSERT_TRUE(frames_until({&*v}, [&] { return v->pos > 0.5; }));
  v->set("pause", "yes");
  frames_until({&*v}, [] { return false; }, 1.0);  // let the pause settle
  // Both counters are read after the pause has settled; a frame still arriving would otherwise
  // upset the exact comparisons below.
  const auto before = v->frames_rendered();
  const auto pictures = mpv::take_pictures_drawn();
  EXPECT_GT(pictures, 0u) << "decoded pictures were drawn";
  EXPECT_LT(pictures, before) << "the first paint, before the picture's size was known, drew none";
  v->paint(320, 240);
  v->paint(320, 240);
  EXPECT_EQ(v->frames_rendered(), before) << "no new frame, no render";
  v->paint(200, 100);
  // The player is paused, so this one render can only come from the change of size.
  EXPECT_EQ(v->frames_rendered(), before + 1) << "a new size renders at once";
  EXPECT_EQ(mpv::take_pictures_drawn(), 1u) << "the held picture drawn again at its new size";
}

// The window readies the first player's texture while it is quiet: the first picture then finds
// storage of its size and needs no new texture.
TEST_F(VideoTest, TheFirstPlayerTakesTheTextureReadiedAtItsSize) {
  ASSERT_EQ(mpv::textures_made(), 0) << "a new context starts with an empty pool, whatever played before";
  auto width_of = [](unsigned tex) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    return std::pair{w, h};
  };
  mpv::warm_pool(10, 10);
  EXPECT_EQ(mpv::textures_made(), 0) << "below the 16-pixel floor nothing is readied";
  mpv::warm_pool(640, 360);
  // Three calls with usable sizes, 640 × 360 and twice 320 × 240, must still add up to one
  // texture.
  mpv::warm_pool(320, 240);  // the window changed size while quiet: the same texture follows it
  mpv::warm_pool(320, 240);
  EXPECT_EQ(mpv::textures_made(), 1);

  auto v = mpv::Video::open(host(), url(), quiet());
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(mpv::textures_made(), 1) << "the readied texture is the first player's";
  EXPECT_EQ(width_of(v->gl_texture()), (std::pair<GLint, GLint>{320, 240})) << "storage before the first paint";
  ASSERT_TRUE(frames_until({&*v}, [&] { return v->frames_rendered() >= 2 && v->pos > 0.2; }));
  const auto px = read_texture(*v);
  EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](uint8_t b) { return b > 16; })) << "the picture is drawn into it";

  // The player holds the texture now; resizing it for the window here would pull the storage from
  // under its picture.
  mpv::warm_pool(800, 600);  // once a player has opened, the pool is the players' own
  EXPECT_EQ(mpv::textures_made(), 1);
  EXPECT_EQ(width_of(v->gl_texture()), (std::pair<GLint, GLint>{320, 240}));
}

// The renderer readied while the window is quiet: step by step the throw-away player's picture
// is drawn into the pool's texture at the window's size, shown to nobody, and its player goes;
// the first real player then takes that texture and draws its own pictures into it.
TEST_F(VideoTest, AWarmUpDrawsItsPictureIntoThePoolAndLetsItsPlayerGo) {
  if (mpv::textures_made() != 0) GTEST_SKIP() << "a player of this process opened before the test";
  // What the players of earlier tests drew is theirs, not this warm-up's.
  (void)mpv::take_pictures_drawn();
  (void)mpv::take_drawn_textures();
  mpv::warm_pool(320, 240);
  EXPECT_FALSE(mpv::warm_up(host(), 10, 10)) << "below the 16-pixel floor nothing starts";
  ASSERT_TRUE(mpv::warm_up(host(), 320, 240)) << "the throw-away player did not open";
  bool more = true;
  // True means that more steps are to come, so the call is repeated until it gives false. `more`
  // keeps the last answer, which tells a finished warm-up from one that ran out of time.
  tulvitv::testing::eventually([&] { return !(more = mpv::warm_up(host(), 320, 240)); });
  ASSERT_FALSE(more) << "the warm-up never drew its picture";
  EXPECT_GT(repaints_.load(), 0) << "its player asks for the frames that bring its steps";
  EXPECT_EQ(mpv::textures_made(), 1) << "the pool's texture, and no other";
  EXPECT_EQ(mpv::take_pictures_drawn(), 0u) << "a warm-up's picture is nobody's";
  EXPECT_TRUE(mpv::take_drawn_textures().empty()) << "nothing that shows a texture changed";
  EXPECT_TRUE(mpv::wait_shutdowns(tulvitv::testing::patience())) << "its player was let go";
  // False also stands for "nothing to do", so the same answer ends the steps above and refuses a
  // second warm-up here.
  EXPECT_FALSE(mpv::warm_up(host(), 320, 240)) << "readied once per process";

  auto v = mpv::Video::open(host(), url(), quiet());
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(mpv::textures_made(), 1) << "the first player takes the pool's texture";
  // Until the first paint the texture holds the warm-up's picture: its grey (samples of 120).
  std::vector<uint8_t> px(320 * 240 * 4);
  glBindTexture(GL_TEXTURE_2D, v->gl_texture());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // Row 120, column 160 is the centre of the picture: byte (120 * 320 + 160) * 4 = 154240.
  const size_t mid = (120 * 320 + 160) * 4;
  // Video samples run from 16 to 235, so a grey sample of 120 becomes (120 - 16) * 255 / 219,
  // about 121.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[mid + c], 121, 12) << "channel " << c;
  uint32_t pictures = 0;
  // Taking the count empties it, so the rounds are summed to reach two.
  ASSERT_TRUE(frames_until({&*v}, [&] { return (pictures += mpv::take_pictures_drawn()) >= 2; }))
      << "a real player's pictures are counted";
}

// A player that opens while the warm-up is under way ends it and takes the pool's texture.
TEST_F(VideoTest, APlayerOpenedDuringTheWarmUpEndsIt) {
  // The warm-up happens once per process and not after a player has opened, so this test can only
  // run in a process where neither has happened.
  if (mpv::textures_made() != 0) GTEST_SKIP() << "a player of this process opened before the test";
  mpv::warm_pool(320, 240);
  ASSERT_TRUE(mpv::warm_up(host(), 320, 240));
  {
    auto v = mpv::Video::open(host(), url(), quiet());
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(mpv::textures_made(), 1) << "the warm-up's texture came back to the pool first";
    EXPECT_FALSE(mpv::warm_up(host(), 320, 240)) << "nothing is readied once a player opened";
    ASSERT_TRUE(frames_until({&*v}, [&] { return mpv::take_pictures_drawn() >= 1; }));
  }
  // The inner block has ended by now, so the real player is being shut down as well as the
  // throw-away one.
  EXPECT_TRUE(mpv::wait_shutdowns(tulvitv::testing::patience())) << "both players were let go";
}

TEST_F(VideoTest, FourPlayAtOnceAndDropWithoutBlockingOrNewTextures) {
  std::vector<mpv::Video> vs;
  for (int i = 0; i < 4; ++i) {
    auto v = mpv::Video::open(host(), url(10 + i), quiet());
    ASSERT_TRUE(v) << v.error();
    vs.push_back(std::move(*v));
  }
  std::vector<mpv::Video*> ptrs;
  // Pointers are taken only after the last push_back, because a growing vector moves its players
  // and would leave earlier pointers dangling.
  for (auto& v : vs) ptrs.push_back(&v);
  // Each of the four must have rendered twice and moved past 0.2 seconds, so one stalled player is
  // enough to fail the wait.
  ASSERT_TRUE(frames_until(ptrs, [&] {
    for (auto& v : vs)
      if (v.frames_rendered() < 2 || v.pos <= 0.2) return false;
    return true;
  }));
  const int made = mpv::textures_made();
  vs.clear();  // the teardown runs on threads of its own
  // The next four open straight after the clear, without waiting for the old players' shutdown.
  // Their textures must therefore be back in the pool already.
  for (int i = 0; i < 4; ++i) {
    auto v = mpv::Video::open(host(), url(20 + i), quiet());
    ASSERT_TRUE(v) << v.error();
    vs.push_back(std::move(*v));
  }
  EXPECT_EQ(mpv::textures_made(), made) << "textures of dropped players are reused";
  vs.clear();
  EXPECT_TRUE(mpv::wait_shutdowns(tulvitv::testing::patience()));
  EXPECT_EQ(mpv::pending_shutdowns(), 0);
}

TEST_F(VideoTest, EnvironmentOverridesComeLast) {
  platform::Env e = platform::env();
  // The value mixes leading blanks, tabs, a word without = and a value that itself holds =. It
  // should yield volume 37, title "a=b" and speed 1.5, with the bare word passed over.
  e.set("KESTO_HWDEC", "no").set("KESTO_MPV", "  volume=37\t\tbare-word  title=a=b speed=1.5");
  EnvGuard g(e);
  auto opts = quiet();
  // quiet() already holds hwdec=no, so "auto" is added after it; otherwise reading back "no" would
  // not show that the environment won.
  opts.emplace_back("hwdec", "auto");
  opts.emplace_back("volume", "80");
  auto v = mpv::Video::open(host(), url(), opts);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->text("hwdec"), "no") << "KESTO_HWDEC beats the caller";
  EXPECT_EQ(v->num("volume"), 37.0) << "KESTO_MPV beats everything before it";
  EXPECT_EQ(v->num("speed"), 1.5) << "tokens after several blanks and a bare word are still taken";
  EXPECT_EQ(v->text("title"), "a=b") << "split at the first =";
  EXPECT_EQ(v->text("vo"), "libmpv");
  // The length of 8 keeps the zero byte inside the name. Cut off at that byte it would read as
  // "volume" and give a value; the call must give none.
  EXPECT_FALSE(v->text(std::string("volume\0x", 8)));
  // The subtitle font lies in the private temporary folder.
  auto fonts = tmp_->path() / ("tulvitv-" + std::to_string(::geteuid())) / "tulvitv-fonts";
  // The file is compared byte for byte with the font built into the program.
  EXPECT_EQ(tulvitv::testing::slurp(fonts / "BarlowCondensed-SemiBold.ttf"), embedded::font_semibold());
  EXPECT_EQ(v->text("sub-ass-force-style"), "FontName=Barlow Condensed SemiBold");
}

TEST_F(VideoTest, LiveCacheReportsAHeldRangeAndFilmsADuration) {
  auto live_opts = quiet();
  // These two options let the player keep and seek in what it has read although the stream itself
  // has no length.
  live_opts.emplace_back("demuxer-seekable-cache", "yes");
  live_opts.emplace_back("force-seekable", "yes");
  auto live = mpv::Video::open(host(), "http://127.0.0.1:" + std::to_string(port_) + "/chunked/1.ts", live_opts);
  ASSERT_TRUE(live) << live.error();
  ASSERT_TRUE(frames_until({&*live}, [&] { return live->pos > 0.5 && live->held; }));
  // Zero stands for an unknown length; the held range takes its place and must enclose the current
  // position.
  EXPECT_EQ(live->dur, 0.0);
  EXPECT_LE(live->held->first, live->pos);
  EXPECT_GE(live->held->second, live->pos);

  auto film = mpv::Video::open(host(), url(), quiet());
  ASSERT_TRUE(film) << film.error();
  ASSERT_TRUE(frames_until({&*film}, [&] { return film->pos > 0.2 && film->dur > 0; }));
  EXPECT_NEAR(film->dur, 2.0, 0.2);
  // A finite stream has a duration instead, so no held range is reported.
  EXPECT_FALSE(film->held);
  EXPECT_TRUE(film->seekable);
}

TEST_F(VideoTest, ResumePointFollowsASeek) {
  auto v = mpv::Video::open(host(), url(), quiet());
  ASSERT_TRUE(v) << v.error();
  ASSERT_TRUE(frames_until({&*v}, [&] { return v->pos > 0.1; }));
  // Pausing first keeps the position still after the seek, so that the saved point and v->pos can
  // be compared to within a millisecond.
  v->set("pause", "yes");
  EXPECT_GE(v->cmd({"seek", "1.5", "absolute"}), 0);
  // The wait accepts 1.4 rather than 1.5, leaving room for a seek that lands slightly early.
  ASSERT_TRUE(frames_until({&*v}, [&] { return v->pos >= 1.4; }));
  store::Resume film;
  film.key = "movie_1";
  film.kind = "Movie";
  // The playing item is given the player's own progress object, so save_point sees the position
  // after the seek without asking the player.
  auto playing = app::start_playing(app::PlayReq{url(), "Bars", film, std::nullopt, 0}, v->progress, 0);
  auto saved = app::save_point(*playing, 1);
  ASSERT_TRUE(saved);
  EXPECT_NEAR(static_cast<double>(saved->position_ms), v->pos * 1000, 1.0);
  EXPECT_NEAR(static_cast<double>(saved->duration_ms), 2000, 200);
}

TEST_F(VideoTest, NoOpenGlRendererRefusesToOpen) {
  platform::Env e = platform::env();
  EnvGuard g(e.set("KESTO_ENGINE_LOG", "1"));
  ::testing::internal::CaptureStderr();
  auto v = mpv::Video::open(mpv::Host{{}, false}, url(), quiet());
  // The capture is ended before the assertion below, which may leave the test early. The exact
  // text shows that the attempt is logged even when it is refused.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "engine: open\n");
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), "The built-in player needs the OpenGL renderer.");
}

}  // namespace
