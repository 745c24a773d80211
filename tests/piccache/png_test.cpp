// The PNG fast path against stb_image: for every form it reads, the same pixels, size and channel
// count; for every form it refuses, a refusal from stb too; every other form left to stb.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "piccache/piccache.hpp"
#include "piccache/pictures.hpp"
#include "piccache/png.hpp"
#include "piccache/png_reference.hpp"
#include "support/temp.hpp"

namespace pc = tulvitv::piccache;
namespace pp = tulvitv::piccache::png;
using pp::Verdict;
using namespace tulvitv::testing;

namespace {

std::span<const uint8_t> bytes_of(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

void put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
}

std::string chunk(const char* type, const std::string& data) {
  std::string out;
  put32(out, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return out;
}

std::string ihdr(uint32_t w, uint32_t h, int colour, int depth = 8, int interlace = 0) {
  std::string d;
  put32(d, w);
  put32(d, h);
  d += char(depth);
  d += char(colour);
  d += std::string(2, '\0');
  d += char(interlace);
  return chunk("IHDR", d);
}

std::string deflated(const std::string& raw, int level = 6) {
  uLongf n = compressBound(uLong(raw.size()));
  std::string z(n, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), level);
  z.resize(n);
  return z;
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";

// A PNG of the given chunks after IHDR: the image data is `z` in one IDAT, then IEND.
std::string file(const std::string& header, const std::string& before, const std::string& z, const std::string& after = "") {
  return kSignature + header + before + chunk("IDAT", z) + after + chunk("IEND", "");
}

// Rows of `row_bytes` bytes of noise, row y with filter (first + y) % 5: every filter type, each
// over noise that lands anywhere in 0..255 once unfiltered. `values` caps the noise bytes
// (palette indices within a short palette, with filter 0 only).
std::string rows(uint32_t h, size_t row_bytes, int first_filter, unsigned values = 256, uint32_t seed = 1) {
  std::string raw;
  uint32_t x = seed * 2654435761u + 12345;
  for (uint32_t y = 0; y < h; ++y) {
    raw += char(first_filter < 0 ? 0 : (first_filter + int(y)) % 5);
    for (size_t k = 0; k < row_bytes; ++k) {
      x = x * 1664525u + 1013904223u;
      raw += char((x >> 24) % values);
    }
  }
  return raw;
}

std::string palette(int entries) {
  std::string p;
  for (int i = 0; i < entries; ++i) p += {char(i * 3), char(255 - i), char(i * 7)};
  return chunk("PLTE", p);
}

struct Case {
  std::string name;
  std::string bytes;
  Verdict route;     // what the fast path makes of it
  bool readable;     // what stb (behind its inflate bound) makes of it
};

std::vector<Case> cases() {
  std::vector<Case> c;
  // Every colour type the fast path reads, with every filter on the first row and on later ones.
  // 13 × 7: an odd width, so rows end part-way through a 16-byte register.
  const int per_pixel[7] = {1, 0, 3, 1, 2, 0, 4};
  for (int colour : {0, 2, 3, 4, 6})
    for (int first = 0; first < 5; ++first) {
      std::string raw = rows(7, 13 * size_t(per_pixel[colour]), first, 256, uint32_t(colour * 5 + first));
      c.push_back({"colour " + std::to_string(colour) + " filters from " + std::to_string(first),
                   file(ihdr(13, 7, colour), colour == 3 ? palette(256) : "", deflated(raw)), Verdict::Decoded, true});
    }

  // As encoders write them: stb_image_write picks a filter per row.
  for (int channels : {1, 2, 3, 4})
    c.push_back({"encoded, " + std::to_string(channels) + " channels", png(61, 37, channels), Verdict::Decoded, true});

  // Transparency: a short palette with fewer alphas, and colour keys that occur in the picture.
  std::string indices = rows(6, 9, -1, 5);
  c.push_back({"palette with transparency",
               file(ihdr(9, 6, 3), palette(5) + chunk("tRNS", std::string("\x00\x80\xff", 3)), deflated(indices)),
               Verdict::Decoded, true});
  c.push_back({"palette with empty transparency", file(ihdr(9, 6, 3), palette(5) + chunk("tRNS", ""), deflated(indices)),
               Verdict::Decoded, true});
  {
    std::string raw = rows(6, 9, -1, 4);  // grey values 0..3, key 2 (a 16-bit sample: stb keeps the low byte)
    c.push_back({"grey with a colour key", file(ihdr(9, 6, 0), chunk("tRNS", std::string("\x01\x02", 2)), deflated(raw)),
                 Verdict::Decoded, true});
    std::string rgb = rows(6, 27, -1, 2);
    c.push_back({"RGB with a colour key",
                 file(ihdr(9, 6, 2), chunk("tRNS", std::string("\x00\x01\x00\x00\x00\x01", 6)), deflated(rgb)),
                 Verdict::Decoded, true});
  }

  const std::string raw = rows(20, 16 * 4, 0);
  const std::string z = deflated(raw);
  const std::string head = ihdr(16, 20, 6);
  // The stream split over several IDATs, one empty, with an ancillary chunk among them; a palette in
  // an RGBA file (read and ignored); bytes after IEND; a stream of stored blocks.
  {
    std::string split = kSignature + head + chunk("IDAT", z.substr(0, 1)) + chunk("IDAT", "") + chunk("tEXt", "a\0b") +
                        chunk("IDAT", z.substr(1, 40)) + chunk("IDAT", z.substr(41)) + chunk("IEND", "");
    c.push_back({"split image data", split, Verdict::Decoded, true});
  }
  c.push_back({"palette in RGBA", file(head, palette(3), z), Verdict::Decoded, true});
  c.push_back({"junk after IEND", file(head, "", z) + "junk", Verdict::Decoded, true});
  c.push_back({"stored blocks", file(head, "", deflated(raw, 0)), Verdict::Decoded, true});
  // More data than the image needs: stb reads the picture from its start.
  c.push_back({"extra rows", file(head, "", deflated(raw + rows(3, 16 * 4, 2))), Verdict::Decoded, true});
  // Far more: past the inflate bound, which refuses it.
  c.push_back({"bomb", file(head, "", deflated(raw + std::string(1 << 20, '\0'), 9)), Verdict::Elsewhere, false});

  // Refused alike: too little data, and a filter type above 4 in a middle row.
  c.push_back({"short stream", file(head, "", deflated(raw.substr(0, raw.size() - 1))), Verdict::Refused, false});
  {
    std::string bad = raw;
    bad[10 * (1 + 16 * 4)] = 5;
    c.push_back({"filter type 5", file(head, "", deflated(bad)), Verdict::Refused, false});
  }

  // Left to stb, which reads some and refuses others.
  c.push_back({"cut inside IDAT", file(head, "", z).substr(0, 8 + 25 + 8 + z.size() / 2), Verdict::Elsewhere, false});
  c.push_back({"no IEND", kSignature + head + chunk("IDAT", z), Verdict::Elsewhere, false});
  c.push_back({"stream cut short", file(head, "", z.substr(0, z.size() / 2)), Verdict::Elsewhere, false});
  c.push_back({"signature only", kSignature, Verdict::Elsewhere, false});
  {
    std::string sum = z;
    sum.back() = char(sum.back() ^ 1);  // stb does not check the Adler-32 sum
    c.push_back({"wrong checksum", file(head, "", sum), Verdict::Decoded, true});
    // Without the sum's bytes stb may misread the last codes: left to it.
    c.push_back({"no checksum", file(head, "", z.substr(0, z.size() - 4)), Verdict::Elsewhere, true});
  }
  c.push_back({"unknown critical chunk", file(head, chunk("ABCD", "x"), z), Verdict::Elsewhere, false});
  c.push_back({"colour key on RGBA", file(head, chunk("tRNS", std::string(8, '\0')), z), Verdict::Elsewhere, false});
  c.push_back({"chunk before IHDR", kSignature + chunk("tEXt", "a") + head + chunk("IDAT", z) + chunk("IEND", ""),
               Verdict::Elsewhere, false});
  // The seven passes of a 16 × 20 RGBA picture take 1,318 bytes; filter bytes are kept valid.
  c.push_back({"interlaced", file(ihdr(16, 20, 6, 8, 1), "", deflated(rows(1, 1317, -1, 5))), Verdict::Elsewhere, true});
  c.push_back({"16-bit", file(ihdr(16, 20, 6, 16), "", deflated(rows(20, 16 * 8, 0))), Verdict::Elsewhere, true});
  c.push_back({"4-bit palette", file(ihdr(16, 20, 3, 4), palette(16), deflated(rows(20, 8, 0))), Verdict::Elsewhere, true});
  c.push_back({"palette without PLTE", file(ihdr(9, 6, 3), "", deflated(indices)), Verdict::Elsewhere, false});

  for (const char* name : {"events", "live", "movies", "mytv", "series"})
    c.push_back({std::string("Home picture ") + name,
                 slurp(std::string(TULVITV_SOURCE_DIR) + "/assets/home/" + name + ".png"), Verdict::Decoded, true});
  return c;
}

TEST(PngFastPath, MatchesStbByteForByte) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto bytes = bytes_of(c.bytes);
    const pp::Fast fast = pp::decode_fast(bytes);
    EXPECT_EQ(int(fast.verdict), int(c.route));
    const auto stb = stb_png(bytes);
    EXPECT_EQ(stb.has_value(), c.readable);
    EXPECT_TRUE(agrees_with_stb(fast, stb));

    // The codec's answer is stb's, whichever way it went.
    auto rgba = pc::decode(bytes);
    ASSERT_EQ(rgba.has_value(), stb.has_value());
    if (!rgba) continue;
    EXPECT_EQ(rgba->w, stb->w);
    EXPECT_EQ(rgba->h, stb->h);
    EXPECT_TRUE(rgba->pixels == stb->rgba);
  }
}

TEST(PngFastPath, TransparencyCountsAsAChannel) {
  // stb reports the channels a transparency chunk adds; the shrinker keeps such pictures as PNG.
  struct Expect {
    const char* name;
    int channels;
  } expect[] = {{"palette with transparency", 4}, {"palette with empty transparency", 4}, {"grey with a colour key", 2},
                {"RGB with a colour key", 4},     {"colour 3 filters from 0", 3},         {"colour 0 filters from 0", 1}};
  const auto all = cases();
  for (const auto& e : expect) {
    SCOPED_TRACE(e.name);
    auto it = std::find_if(all.begin(), all.end(), [&](const Case& c) { return c.name == e.name; });
    ASSERT_NE(it, all.end());
    const pp::Fast fast = pp::decode_fast(bytes_of(it->bytes));
    ASSERT_EQ(int(fast.verdict), int(Verdict::Decoded));
    EXPECT_EQ(fast.picture.file_channels, e.channels);
  }
}

TEST(PngFastPath, PaletteIndexPastThePaletteIsLeftToStb) {
  // stb reads such an index from memory it never set; the fast path does not guess.
  std::string raw = rows(6, 9, -1, 5);
  raw[3] = 7;
  const std::string bytes = file(ihdr(9, 6, 3), palette(5), deflated(raw));
  EXPECT_EQ(int(pp::decode_fast(bytes_of(bytes)).verdict), int(Verdict::Elsewhere));
}

TEST(PngFastPath, LargePictureAcrossStrips) {
  // Rows are inflated a strip at a time; a picture of many strips, with every filter, crosses
  // their edges in every way.
  for (int colour : {2, 6}) {
    SCOPED_TRACE(colour);
    const size_t row = 700 * size_t(colour == 2 ? 3 : 4);
    const std::string bytes = file(ihdr(700, 300, colour), "", deflated(rows(300, row, 3, 256, 9)));
    const pp::Fast fast = pp::decode_fast(bytes_of(bytes));
    EXPECT_EQ(int(fast.verdict), int(Verdict::Decoded));
    EXPECT_TRUE(agrees_with_stb(fast, stb_png(bytes_of(bytes))));
  }
}

}  // namespace
