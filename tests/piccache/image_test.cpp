#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>

#include "piccache/piccache.hpp"
#include "piccache/pictures.hpp"

namespace pc = tulvitv::piccache;
using namespace tulvitv::testing;

namespace {

std::span<const uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Sniff, RecognisesPictureSignaturesOnly) {
  struct Case {
    std::string bytes;
    std::optional<pc::Format> want;
  } cases[] = {
      {"", std::nullopt},
      {"<html><body>Not found</body></html>", std::nullopt},
      {"{\"error\":1}", std::nullopt},
      {png(2, 2), pc::Format::Png},
      {jpeg(2, 2), pc::Format::Jpeg},
      {"GIF89a\x01\x00\x01\x00", pc::Format::Gif},
      {"GIF87a\x01\x00\x01\x00", pc::Format::Gif},
      {"BM\x3a\x00\x00\x00", pc::Format::Bmp},
      {"\x89PNG", std::nullopt},  // cut inside the signature
      {"P6\n2 2\n255\n", pc::Format::Pnm},
      {webp(2, 2), pc::Format::Webp},
      {"RIFF\x10\x00\x00\x00WAVEfmt ", std::nullopt},  // another RIFF file
  };
  for (const auto& c : cases) EXPECT_EQ(pc::sniff(span_of(c.bytes)), c.want) << c.bytes.size();
}

TEST(Shrink, SizesFollowTheClassBox) {
  struct Case {
    int w, h;
    pc::Fit fit;
    int want_w, want_h;  // 0: kept as it is
  } cases[] = {
      {1000, 1000, pc::Fit::Landscape, 180, 180},
      {1000, 1000, pc::Fit::Portrait, 220, 220},
      {1000, 1000, pc::Fit::Wide, 524, 524},  // covers the box: s = 0.524
      {300, 300, pc::Fit::Wide, 0, 0},        // s = 1.7467: never enlarged
      {4000, 1, pc::Fit::Landscape, 320, 1},  // s = 0.08, the short side stays one pixel
      {640, 360, pc::Fit::Landscape, 320, 180},
      {320, 180, pc::Fit::Landscape, 0, 0},   // s = 1 exactly: kept
      {1000, 100, pc::Fit::Wide, 0, 0},       // s = 1.25: kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " class " + std::to_string(int(c.fit)));
    auto out = pc::shrink(span_of(png(c.w, c.h)), c.fit);
    if (c.want_w == 0) {
      EXPECT_FALSE(out);
      continue;
    }
    ASSERT_TRUE(out);
    Info i = info(as_str(*out));
    EXPECT_EQ(i.w, c.want_w);
    EXPECT_EQ(i.h, c.want_h);
  }
}

TEST(Shrink, AnyRatioResizes) {
  // Widths whose reduction ratios once tripped an assertion inside a library resizer.
  for (int w = 400; w < 464; ++w) {
    auto out = pc::shrink(span_of(png(w, 240, 3)), pc::Fit::Landscape);
    ASSERT_TRUE(out) << w;
    Info i = info(as_str(*out));
    double s = std::min(320.0 / w, 180.0 / 240);
    EXPECT_EQ(i.w, std::lround(w * s)) << w;
    EXPECT_EQ(i.h, std::lround(240 * s)) << w;
  }
}

TEST(Shrink, AlphaStaysPngAndOpaqueBecomesJpeg) {
  auto rgba = pc::shrink(span_of(png(800, 800, 4)), pc::Fit::Landscape);
  ASSERT_TRUE(rgba);
  EXPECT_TRUE(is_png(as_str(*rgba)));
  EXPECT_EQ(info(as_str(*rgba)).channels, 4);

  auto grey_alpha = pc::shrink(span_of(png(800, 800, 2)), pc::Fit::Landscape);
  ASSERT_TRUE(grey_alpha);
  EXPECT_TRUE(is_png(as_str(*grey_alpha)));
  EXPECT_EQ(info(as_str(*grey_alpha)).channels, 2);

  for (int channels : {1, 3}) {
    auto opaque = pc::shrink(span_of(png(800, 800, channels)), pc::Fit::Landscape);
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(is_jpeg(as_str(*opaque))) << channels;
    EXPECT_EQ(info(as_str(*opaque)).channels, 3) << channels;
  }

  // The shrunk picture keeps what it shows: a uniform half-transparent picture stays so.
  auto px = pc::decode(*rgba);
  ASSERT_TRUE(px);
  EXPECT_NEAR(px->pixels[3], 128, 2);
}

// Providers serve WebP logos and posters: they are measured, shrunk like any other picture
// (alpha stays PNG, opaque becomes JPEG) and decoded for display.
TEST(Webp, ReadShrunkAndDecoded) {
  const std::string opaque = webp(640, 360), clear = webp(800, 800, true);
  auto size = pc::dimensions(span_of(opaque));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->w, 640u);
  EXPECT_EQ(size->h, 360u);

  auto small = pc::shrink(span_of(opaque), pc::Fit::Landscape);
  ASSERT_TRUE(small);
  EXPECT_TRUE(is_jpeg(as_str(*small)));
  EXPECT_EQ(info(as_str(*small)).w, 320);
  EXPECT_EQ(info(as_str(*small)).h, 180);

  auto small_clear = pc::shrink(span_of(clear), pc::Fit::Landscape);
  ASSERT_TRUE(small_clear);
  EXPECT_TRUE(is_png(as_str(*small_clear)));
  EXPECT_EQ(info(as_str(*small_clear)).channels, 4);

  auto px = pc::decode(span_of(clear));
  ASSERT_TRUE(px);
  EXPECT_EQ(px->w, 800u);
  EXPECT_EQ(px->pixels.size(), 800u * 800u * 4u);
  EXPECT_EQ(px->pixels[3], 128);

  // A WebP cut short is kept as it came and then fails to display with the usual words.
  const std::string cut = opaque.substr(0, 40);
  EXPECT_FALSE(pc::shrink(span_of(cut), pc::Fit::Landscape));
  auto broken = pc::decode(span_of(cut));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "the picture cannot be read");
}

TEST(Shrink, KeepsBytesItCannotRead) {
  std::string broken = png(600, 600).substr(0, 60);  // a valid header, then nothing
  EXPECT_FALSE(pc::shrink(span_of(broken), pc::Fit::Landscape));
  EXPECT_FALSE(pc::shrink(span_of(std::string("\x89PNG\r\n\x1a\n")), pc::Fit::Landscape));
}

TEST(HeaderBomb, RefusedBeforeDecoding) {
  // Headers that claim more than 40 megapixels; the data behind them is junk. A 30,000 × 20,000
  // JPEG would make the decoder allocate 1.8 GB before it finds out.
  for (const std::string& bomb : {jpeg_claiming(30'000, 20'000), png_claiming(8'000, 5'001)}) {
    auto size = pc::dimensions(span_of(bomb));
    ASSERT_TRUE(size);
    EXPECT_GT(uint64_t(size->w) * size->h, pc::max_pixels);
    EXPECT_FALSE(pc::shrink(span_of(bomb), pc::Fit::Landscape));
    auto d = pc::decode(span_of(bomb));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), "too large for a picture");
  }

  // A thin picture within the pixel limit is refused by its long side: shrinking it would cost
  // scratch space and filter taps in proportion to that side (16,000,000 × 2: seconds and
  // hundreds of megabytes). At the side limit the header passes.
  struct Side {
    uint32_t w, h;
    bool refused;
  } sides[] = {
      {16'000'000, 2, true}, {2, 16'000'000, true}, {16'385, 100, true}, {16'384, 100, false}, {100, 16'384, false},
  };
  for (const auto& c : sides) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::string thin = png_claiming(c.w, c.h);
    ASSERT_LE(uint64_t(c.w) * c.h, pc::max_pixels);
    EXPECT_FALSE(pc::shrink(span_of(thin), pc::Fit::Landscape));
    auto d = pc::decode(span_of(thin));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), c.refused ? "too large for a picture" : "the picture cannot be read");
  }

  // At the limit the header passes and the junk data then fails to decode, cleanly.
  auto at_limit = pc::decode(span_of(png_claiming(8'000, 5'000)));
  ASSERT_FALSE(at_limit);
  EXPECT_EQ(at_limit.error(), "the picture cannot be read");
}

TEST(Decode, GivesRgbaForTheShell) {
  auto d = pc::decode(span_of(png(3, 2, 3)));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->w, 3u);
  EXPECT_EQ(d->h, 2u);
  EXPECT_EQ(d->pixels.size(), 3u * 2 * 4);
  EXPECT_EQ(d->pixels[3], 255);
  EXPECT_FALSE(pc::decode(span_of(std::string("hello"))));
}

TEST(ScaleFor, ZeroSidesCountAsOne) {
  EXPECT_DOUBLE_EQ(pc::scale_for(pc::Fit::Landscape, 0, 0), 180.0);
  EXPECT_DOUBLE_EQ(pc::scale_for(pc::Fit::Wide, 0, 1000), 524.0);
  EXPECT_DOUBLE_EQ(pc::scale_for(pc::Fit::Portrait, 440, 330), 0.5);
}

}  // namespace

namespace {

void chunk(std::string& png, const char* type, const std::string& data) {
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xFF);
  };
  put32(static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A 640 × 360 RGB picture whose image data inflates to `inflated` bytes.
std::vector<uint8_t> png_with_data(size_t inflated) {
  std::string raw(inflated, '\0');
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string z(n, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  z.resize(n);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr = {0, 0, 2, char(0x80), 0, 0, 1, 0x68, 8, 2, 0, 0, 0};
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return {png.begin(), png.end()};
}

}  // namespace

TEST(HeaderBomb, ImageDataLongerThanItsHeaderAllowsIsRefused) {
  // 360 rows of a filter byte and 640 RGB pixels.
  auto exact = png_with_data(360 * (1 + 640 * 3));
  auto ok = pc::decode(exact);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->w, 640u);

  // A few hundred kilobytes that would inflate to 300 MB: refused without decoding.
  auto bomb = png_with_data(size_t{300} << 20);
  EXPECT_LT(bomb.size(), size_t{1} << 20);
  EXPECT_FALSE(pc::decode(bomb).has_value());
  EXPECT_FALSE(pc::shrink(bomb, pc::Fit::Landscape).has_value());
}
