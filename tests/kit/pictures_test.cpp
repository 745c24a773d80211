// The texture bridge without a GPU (fake upload and release) and the logo candidate order.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "app/kit/bytes.hpp"
#include "app/kit/pictures.hpp"

namespace {

using tulvitv::app::kit::logo_choice;
using tulvitv::app::kit::Picture;
using tulvitv::app::kit::PictureBridge;
namespace piccache = tulvitv::piccache;

// A w × h PNG of one colour with the given alpha.
piccache::Bytes png(int w, int h, uint8_t alpha = 255) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 200;
    px[i + 1] = 100;
    px[i + 2] = 50;
    px[i + 3] = alpha;
  }
  auto out = std::make_shared<std::vector<uint8_t>>();
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      out.get(), w, h, 4, px.data(), w * 4);
  return out;
}

// The picture cache as the bridge sees it, and a GPU that counts.
struct Rig {
  std::map<std::string, piccache::Answer> answers;
  std::vector<std::string> forgotten;
  std::vector<piccache::Rgba> uploaded;
  std::vector<uint64_t> released;
  uint64_t next_id = 1;
  PictureBridge bridge{[this](std::string_view a) -> piccache::Answer {
                         auto it = answers.find(std::string(a));
                         return it == answers.end() ? piccache::Answer{piccache::Pending{}} : it->second;
                       },
                       [this](std::string_view a) { forgotten.emplace_back(a); }};
  Rig() {
    bridge.set_gpu(
        [this](const piccache::Rgba& px) -> std::optional<uint64_t> {
          uploaded.push_back(px);
          return next_id++;
        },
        [this](uint64_t id) { released.push_back(id); });
  }
};

TEST(PictureBridge, StatesOfAnAddress) {
  Rig r;
  r.answers["http://x/ok.png"] = piccache::Ready{png(4, 2)};
  r.answers["http://x/404"] = piccache::Failed{"Not found"};
  r.answers["http://x/junk"] = piccache::Ready{std::make_shared<std::vector<uint8_t>>(10, uint8_t{7})};
  r.bridge.begin_frame();
  const Picture ok = r.bridge.picture("http://x/ok.png");
  EXPECT_EQ(ok.state, Picture::State::Shown);
  EXPECT_EQ(ok.texture.w, 4u);
  EXPECT_EQ(ok.texture.h, 2u);
  EXPECT_EQ(r.bridge.picture("http://x/slow").state, Picture::State::Pending);
  EXPECT_TRUE(r.bridge.picture("http://x/slow").usable());  // loading counts as usable
  EXPECT_EQ(r.bridge.picture("http://x/404").state, Picture::State::Failed);
  EXPECT_EQ(r.bridge.picture("http://x/junk").state, Picture::State::Failed);
  for (const char* other : {"", "/tmp/a.png", "data:image/png;base64,AAAA", "ftp://x/a.png"})
    EXPECT_EQ(r.bridge.picture(other).state, Picture::State::Failed) << other;
  // Drawn again in later frames: no second decode or upload, the broken bytes not decoded again.
  for (int i = 0; i < 5; ++i) {
    r.bridge.begin_frame();
    EXPECT_EQ(r.bridge.picture("http://x/ok.png").texture.id, ok.texture.id);
    EXPECT_EQ(r.bridge.picture("http://x/junk").state, Picture::State::Failed);
  }
  EXPECT_EQ(r.uploaded.size(), 1u);
  EXPECT_EQ(r.bridge.shown(), 1u);  // the broken bytes are remembered, but show nothing
  // The slow one arrives later and shows.
  r.answers["http://x/slow"] = piccache::Ready{png(3, 3)};
  r.bridge.begin_frame();
  EXPECT_EQ(r.bridge.picture("http://x/slow").state, Picture::State::Shown);
  EXPECT_EQ(r.bridge.shown(), 2u);
  r.bridge.clear();
  EXPECT_EQ(r.bridge.shown(), 0u);
}

TEST(PictureBridge, PremultipliesAtUpload) {
  Rig r;
  r.answers["http://x/half.png"] = piccache::Ready{png(1, 1, 128)};
  r.bridge.begin_frame();
  ASSERT_EQ(r.bridge.picture("http://x/half.png").state, Picture::State::Shown);
  ASSERT_EQ(r.uploaded.size(), 1u);
  const auto& p = r.uploaded[0].pixels;
  EXPECT_EQ(p[0], (200 * 128 + 127) / 255);
  EXPECT_EQ(p[1], (100 * 128 + 127) / 255);
  EXPECT_EQ(p[2], (50 * 128 + 127) / 255);
  EXPECT_EQ(p[3], 128);
}

// A mask goes to the mask uploader when there is one, else up as premultiplied white RGBA; either
// texture is the bridge's to free. A short buffer uploads nothing.
TEST(PictureBridge, MasksGoUpOnceAndAreFreedWithTheBridge) {
  using tulvitv::app::kit::Mask;
  using tulvitv::app::kit::Texture;
  const Mask m{3, 2, {0, 51, 255, 7, 128, 200}};
  Rig r;
  auto plain = r.bridge.upload_mask(m);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->u1, 1.0f);
  ASSERT_EQ(r.uploaded.size(), 1u);
  for (size_t i = 0; i < m.coverage.size(); ++i) {
    const uint8_t a = m.coverage[i];
    EXPECT_EQ(std::vector<uint8_t>(r.uploaded[0].pixels.begin() + i * 4, r.uploaded[0].pixels.begin() + i * 4 + 4),
              std::vector<uint8_t>({a, a, a, a})) << i;
  }
  EXPECT_FALSE(r.bridge.upload_mask(Mask{3, 2, {1, 2, 3}}));

  std::vector<Mask> masks;
  r.bridge.set_gpu([&](const piccache::Rgba& px) -> std::optional<uint64_t> { r.uploaded.push_back(px); return 50; },
                   [&](uint64_t id) { r.released.push_back(id); },
                   [&](const Mask& mask) -> std::optional<Texture> {
                     masks.push_back(mask);
                     return Texture{60, mask.w, mask.h, 0.75f, 0.5f};
                   });
  r.released.clear();
  auto own = r.bridge.upload_mask(m);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->id, 60u);
  EXPECT_EQ(own->v1, 0.5f);
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(masks[0].coverage, m.coverage);
  EXPECT_EQ(r.uploaded.size(), 1u);  // not as RGBA as well
  r.bridge.clear();
  EXPECT_EQ(r.released, std::vector<uint64_t>{60});
}

TEST(PictureBridge, UploadBudgetSpreadsManyNewPicturesOverFrames) {
  Rig r;
  // 300 × 450 posters: 540,000 bytes each, so the 4 MiB budget takes eight a frame.
  const auto poster = png(300, 450);
  std::vector<std::string> addrs;
  for (int i = 0; i < 40; ++i) {
    addrs.push_back("http://x/p" + std::to_string(i) + ".png");
    r.answers[addrs.back()] = piccache::Ready{poster};
  }
  int frames = 0;
  size_t shown = 0;
  while (shown < addrs.size() && frames < 100) {
    r.bridge.begin_frame();
    ++frames;
    size_t this_frame = 0;
    shown = 0;
    const size_t before = r.uploaded.size();
    for (const auto& a : addrs) shown += r.bridge.picture(a).state == Picture::State::Shown;
    this_frame = r.uploaded.size() - before;
    EXPECT_LE(this_frame, 8u);
    EXPECT_EQ(r.bridge.more_waiting(), shown < addrs.size());
  }
  EXPECT_EQ(shown, addrs.size());
  EXPECT_EQ(frames, 5);
}

TEST(PictureBridge, IdleTexturesAreFreedAndTheCacheForgetsThem) {
  Rig r;
  r.answers["http://x/a.png"] = piccache::Ready{png(2, 2)};
  r.answers["http://x/b.png"] = piccache::Ready{png(2, 2)};
  r.bridge.begin_frame();
  r.bridge.picture("http://x/a.png");
  r.bridge.picture("http://x/b.png");
  EXPECT_EQ(r.bridge.textures(), 2u);
  for (uint64_t i = 0; i <= PictureBridge::IDLE_FRAMES; ++i) {
    r.bridge.begin_frame();
    r.bridge.picture("http://x/b.png");  // b stays in view
  }
  r.bridge.begin_frame();
  EXPECT_EQ(r.bridge.textures(), 1u);
  EXPECT_EQ(r.released, std::vector<uint64_t>{1});
  EXPECT_EQ(r.forgotten, std::vector<std::string>{"http://x/a.png"});
  EXPECT_EQ(r.bridge.texture_bytes(), 16u);
  // Larger bytes for b (a bigger size class) replace its texture.
  r.answers["http://x/b.png"] = piccache::Ready{png(4, 4)};
  EXPECT_EQ(r.bridge.picture("http://x/b.png").texture.w, 4u);
  EXPECT_EQ(r.bridge.texture_bytes(), 64u);
  r.bridge.clear();
  EXPECT_EQ(r.bridge.textures(), 0u);
  EXPECT_EQ(r.bridge.texture_bytes(), 0u);
}

TEST(PictureBridge, ForgettingAnAddressFreesItsTexture) {
  Rig r;
  r.answers["http://x/a.png"] = piccache::Ready{png(2, 2)};
  r.bridge.begin_frame();
  ASSERT_EQ(r.bridge.picture("http://x/a.png").state, Picture::State::Shown);
  r.bridge.forget("http://x/a.png");
  EXPECT_EQ(r.bridge.textures(), 0u);
  EXPECT_EQ(r.bridge.texture_bytes(), 0u);
  EXPECT_EQ(r.released, std::vector<uint64_t>{1});
  EXPECT_EQ(r.forgotten, std::vector<std::string>{"http://x/a.png"});
  // An address never drawn is still forgotten by the cache; an embedded one is not the cache's.
  r.bridge.forget("http://x/never.png");
  r.bridge.forget("bytes://x/own.png");
  EXPECT_EQ(r.forgotten, (std::vector<std::string>{"http://x/a.png", "http://x/never.png"}));
}

TEST(PictureBridge, EmbeddedPicturesGoThroughTheSameBridge) {
  Rig r;
  static const auto bytes = png(5, 5);
  tulvitv::app::register_bytes("bytes://test/logo.png",
                               std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  r.bridge.begin_frame();
  EXPECT_EQ(r.bridge.picture("bytes://test/logo.png").texture.w, 5u);
  EXPECT_EQ(r.bridge.picture("bytes://test/none.png").state, Picture::State::Failed);
}

TEST(Logo, CandidateOrderByMode) {
  const std::string provider = "http://p/logo.png";
  const std::string matcher = "http://m/logo.png";
  struct Case {
    uint8_t mode;
    bool has_match;     // the matcher knows a logo for the name
    bool provider_ok;   // the provider's picture is usable (loading counts)
    std::optional<std::string> want;
    int asks;           // times the matcher is asked
  } cases[] = {
      {0, true, true, provider, 0},   {0, true, false, std::nullopt, 0},
      {1, true, true, provider, 0},   {1, true, false, matcher, 1},
      {1, false, false, std::nullopt, 1}, {1, false, true, provider, 0},
      {2, true, true, matcher, 1},    {2, true, false, matcher, 1},
      {2, false, true, provider, 1},  {2, false, false, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    int asks = 0;
    auto got = logo_choice(
        c.mode, provider,
        [&]() -> std::optional<std::string> {
          ++asks;
          return c.has_match ? std::optional<std::string>(matcher) : std::nullopt;
        },
        [&](std::string_view a) { return a == matcher || (a == provider && c.provider_ok); });
    EXPECT_EQ(got, c.want) << int(c.mode) << c.has_match << c.provider_ok;
    EXPECT_EQ(asks, c.asks) << int(c.mode) << c.has_match << c.provider_ok;
  }
  // A matcher logo that failed to load falls through to the provider's picture.
  auto got = logo_choice(2, provider, [&] { return std::optional<std::string>(matcher); },
                         [&](std::string_view a) { return a == provider; });
  EXPECT_EQ(got, provider);
}

}  // namespace
