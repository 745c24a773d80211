// The tiles' watermarks: the crop and recolouring on synthetic pixels, and the texture made once
// per picture through the texture bridge.
#include "app/home/watermark.hpp"
#include "fixture.hpp"

using namespace tulvitv;

namespace {

piccache::Rgba blank(uint32_t w, uint32_t h) {
  piccache::Rgba p;
  p.w = w;
  p.h = h;
  p.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  return p;
}
void put(piccache::Rgba& p, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t* q = &p.pixels[(static_cast<size_t>(y) * p.w + x) * 4];
  q[0] = r, q[1] = g, q[2] = b, q[3] = a;
}
uint8_t alpha(const app::kit::Mask& m, uint32_t x, uint32_t y) { return m.coverage[static_cast<size_t>(y) * m.w + x]; }

}  // namespace

TEST(Watermark, CropAndRecolour) {
  auto src = blank(10, 10);
  put(src, 2, 3, 255, 255, 255, 255);  // opaque white → 30
  put(src, 5, 6, 255, 0, 0, 255);      // red: L = 54.2 → 255 × 0.12 × (54.2/255)^0.8
  put(src, 1, 1, 255, 255, 255, 16);   // at the threshold: outside the box
  put(src, 8, 9, 255, 255, 255, 255);  // below the searched rows in the second case
  auto wm = app::home::watermark_pixels(src, 10);
  ASSERT_TRUE(wm);
  EXPECT_EQ(wm->w, 7u);  // x 2 … 8
  EXPECT_EQ(wm->h, 7u);  // y 3 … 9
  EXPECT_EQ(alpha(*wm, 0, 0), 30);
  EXPECT_EQ(alpha(*wm, 3, 3), static_cast<uint8_t>(255 * 0.12 * std::pow(0.2126, 0.8)));
  EXPECT_EQ(alpha(*wm, 1, 1), 0);  // transparent stays transparent

  // Only the first 7 rows searched: the pixel at row 9 is left out of the box.
  wm = app::home::watermark_pixels(src, 7);
  ASSERT_TRUE(wm);
  EXPECT_EQ(wm->w, 4u);
  EXPECT_EQ(wm->h, 4u);
  EXPECT_FALSE(app::home::watermark_pixels(blank(4, 4), 4));
}

// Every pixel follows the formula with its own colour, whatever came before it: runs of one
// colour, colours that return, transparent pixels between them.
TEST(Watermark, EachPixelTakesItsOwnColour) {
  auto src = blank(16, 4);
  const uint8_t colours[][3] = {{255, 150, 0}, {255, 196, 40}, {230, 110, 0}, {0, 0, 0}, {255, 150, 0}};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const auto& c = colours[(x / 3 + y) % 5];
      put(src, x, y, c[0], c[1], c[2], (x + y) % 4 == 0 ? 0 : uint8_t(40 + 13 * x + 7 * y));
    }
  auto wm = app::home::watermark_pixels(src, 4);
  ASSERT_TRUE(wm);
  ASSERT_EQ(wm->w, 16u);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const uint8_t* p = &src.pixels[(size_t(y) * 16 + x) * 4];
      const double L = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
      EXPECT_EQ(alpha(*wm, x, y), static_cast<uint8_t>(p[3] * 0.12 * std::pow(L / 255.0, 0.8))) << x << "," << y;
    }
}

TEST(Watermark, MyTvLeavesTheWordmarkOut) {
  auto art = app::home::watermark_art(app::Screen::MyTv);
  ASSERT_TRUE(art);
  auto px = piccache::decode(std::span(reinterpret_cast<const uint8_t*>(art->bytes.data()), art->bytes.size()));
  ASSERT_TRUE(px);
  EXPECT_EQ(px->w, 512u);
  EXPECT_EQ(px->h, 512u);
  auto all = app::home::watermark_pixels(*px, 512), top = app::home::watermark_pixels(*px, art->rows);
  ASSERT_TRUE(all && top);
  EXPECT_LT(top->h, all->h);
  EXPECT_LE(top->h, 348u);
  EXPECT_GT(all->h, 400u);  // the wordmark reaches far below
  EXPECT_FALSE(app::home::watermark_art(app::Screen::Search));
}

class WatermarkTexture : public tulvitv::testing::HomeApp {};

TEST_F(WatermarkTexture, MadeOncePerPicture) {
  // No GL side: nothing, and nothing kept.
  EXPECT_FALSE(app::home::watermark(app, app::Screen::Live));
  int uploads = 0;
  app.kit.textures.set_gpu([&](const piccache::Rgba&) { return std::optional<uint64_t>(100 + ++uploads); },
                       [](uint64_t) {});
  const app::Screen screens[] = {app::Screen::Live, app::Screen::Movies, app::Screen::Series,
                                 app::Screen::MyTv, app::Screen::Events};
  std::vector<uint64_t> first;
  for (auto s : screens) {
    auto t = app::home::watermark(app, s);
    ASSERT_TRUE(t);
    first.push_back(t->id);
  }
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(app::home::watermark(app, screens[i])->id, first[i]);
  EXPECT_EQ(uploads, 5);
  EXPECT_FALSE(app::home::watermark(app, app::Screen::Home));
  // A failed upload keeps nothing: the next call tries again.
  app.home.watermarks.erase("live");
  app.kit.textures.set_gpu([&](const piccache::Rgba&) { ++uploads; return std::optional<uint64_t>(); }, [](uint64_t) {});
  EXPECT_FALSE(app::home::watermark(app, app::Screen::Live));
  EXPECT_FALSE(app::home::watermark(app, app::Screen::Live));
  EXPECT_EQ(uploads, 7);
}
