#pragma once
// Pictures made on the spot for the picture-cache tests.
#include <stb_image.h>
#include <stb_image_write.h>
#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tulvitv::testing {

inline void append_bytes(void* ctx, void* data, int size) {
  auto* out = static_cast<std::string*>(ctx);
  out->append(static_cast<const char*>(data), size_t(size));
}

// A w × h PNG with `channels` channels (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA) in a colour ramp.
inline std::string png(int w, int h, int channels = 3, uint8_t alpha = 128) {
  std::vector<uint8_t> px(size_t(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        bool is_alpha = (channels == 2 && c == 1) || (channels == 4 && c == 3);
        px[(size_t(y) * w + x) * channels + c] = is_alpha ? alpha : uint8_t((x * 7 + y * 3 + c * 50) & 255);
      }
  std::string out;
  stbi_write_png_to_func(append_bytes, &out, w, h, channels, px.data(), w * channels);
  return out;
}

inline std::string jpeg(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 3, 90);
  std::string out;
  stbi_write_jpg_to_func(append_bytes, &out, w, h, 3, px.data(), 90);
  return out;
}

struct Info {
  int w = 0, h = 0, channels = 0;
};
inline Info info(const std::string& bytes) {
  Info i;
  stbi_info_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), &i.w,
                        &i.h, &i.channels);
  return i;
}

inline bool is_png(const std::string& b) { return b.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }
inline bool is_jpeg(const std::string& b) { return b.rfind("\xff\xd8\xff", 0) == 0; }

// The first bytes of a PNG whose header claims w × h pixels; the image data is junk. A decoder
// that trusts the header would try to allocate w × h × 4 bytes.
inline std::string png_claiming(uint32_t w, uint32_t h) {
  std::string b = "\x89PNG\r\n\x1a\n";
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b += char((v >> s) & 255);
  };
  be32(13);
  b += "IHDR";
  be32(w);
  be32(h);
  b += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  be32(0);                                     // CRC (not checked by the reader)
  be32(64);
  b += "IDAT";
  b += std::string(64, '\x78');
  be32(0);
  return b;
}

// The start of a baseline JPEG whose frame header claims w × h colour pixels; nothing follows.
inline std::string jpeg_claiming(uint16_t w, uint16_t h) {
  std::string b = "\xff\xd8\xff\xc0";
  b += std::string("\x00\x11\x08", 3);
  b += char(h >> 8);
  b += char(h & 255);
  b += char(w >> 8);
  b += char(w & 255);
  b += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
  return b;
}

// A w × h WebP in a colour ramp: lossless RGBA with the given alpha when `with_alpha`, else lossy
// RGB.
inline std::string webp(int w, int h, bool with_alpha = false, uint8_t alpha = 128) {
  const int channels = with_alpha ? 4 : 3;
  std::vector<uint8_t> px(size_t(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        px[(size_t(y) * w + x) * channels + c] = c == 3 ? alpha : uint8_t((x * 7 + y * 3 + c * 50) & 255);
  uint8_t* out = nullptr;
  size_t n = with_alpha ? WebPEncodeLosslessRGBA(px.data(), w, h, w * 4, &out)
                        : WebPEncodeRGB(px.data(), w, h, w * 3, 90, &out);
  std::string bytes(reinterpret_cast<const char*>(out), n);
  WebPFree(out);
  return bytes;
}

inline std::vector<uint8_t> as_vec(const std::string& s) { return {s.begin(), s.end()}; }
inline std::string as_str(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

}  // namespace tulvitv::testing
