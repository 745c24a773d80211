#pragma once
// The PNG reader as the codec had it before its fast path, kept as the reference that the fast
// path must match byte for byte: the inflate bound, then stb_image to RGBA.
#include <stb_image.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "piccache/png.hpp"

namespace tulvitv::testing {

inline std::optional<piccache::png::Picture> stb_png(std::span<const uint8_t> b) {
  if (b.empty() || b.size() > size_t(INT32_MAX) || !piccache::png::data_fits(b)) return std::nullopt;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load_from_memory(b.data(), int(b.size()), &w, &h, &n, 4);
  if (!px) return std::nullopt;
  piccache::png::Picture p;
  p.w = uint32_t(w);
  p.h = uint32_t(h);
  p.file_channels = n;
  p.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return p;
}

// Whether the fast path's answer is stb's: the same picture when it decoded, a refusal from stb
// too when it refused. An answer left to stb agrees by itself.
inline bool agrees_with_stb(const piccache::png::Fast& fast, const std::optional<piccache::png::Picture>& stb) {
  using piccache::png::Verdict;
  if (fast.verdict == Verdict::Refused) return !stb;
  if (fast.verdict == Verdict::Elsewhere) return true;
  const auto& p = fast.picture;
  return stb && p.w == stb->w && p.h == stb->h && p.file_channels == stb->file_channels &&
         p.rgba.size() == stb->rgba.size() && std::memcmp(p.rgba.data(), stb->rgba.data(), p.rgba.size()) == 0;
}

}  // namespace tulvitv::testing
