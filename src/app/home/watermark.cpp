#include "app/home/watermark.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "app/app.hpp"
#include "embedded/home_events.hpp"
#include "embedded/home_live.hpp"
#include "embedded/home_movies.hpp"
#include "embedded/home_mytv.hpp"
#include "embedded/home_series.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app::home {

std::optional<WatermarkArt> watermark_art(Screen s) {
  switch (s) {
    case Screen::Live: return WatermarkArt{"live", 512, embedded::home_live()};
    case Screen::Movies: return WatermarkArt{"movies", 512, embedded::home_movies()};
    case Screen::Series: return WatermarkArt{"series", 512, embedded::home_series()};
    // The wordmark below row 348 stays out: only the symbol above it becomes the watermark.
    case Screen::MyTv: return WatermarkArt{"mytv", 348, embedded::home_mytv()};
    case Screen::Events: return WatermarkArt{"events", 512, embedded::home_events()};
    default: return std::nullopt;
  }
}

std::optional<kit::Mask> watermark_pixels(const piccache::Rgba& src, uint32_t rows) {
  const uint32_t h = std::min(rows, src.h);
  if (src.pixels.size() < static_cast<size_t>(src.w) * src.h * 4) return std::nullopt;
  uint32_t x0 = src.w, y0 = h, x1 = 0, y1 = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < src.w; ++x)
      if (src.pixels[(static_cast<size_t>(y) * src.w + x) * 4 + 3] > 16) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y + 1);
      }
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  kit::Mask out;
  out.w = x1 - x0;
  out.h = y1 - y0;
  out.coverage.resize(static_cast<size_t>(out.w) * out.h);
  // The pictures are drawn in a few flat colours, so the power of the last colour is kept: the
  // same value for the same colour, without a `pow` for each of the 200,000-odd pixels.
  uint32_t last_rgb = UINT32_MAX;
  double last_k = 0;
  for (uint32_t y = 0; y < out.h; ++y)
    for (uint32_t x = 0; x < out.w; ++x) {
      const uint8_t* p = &src.pixels[(static_cast<size_t>(y + y0) * src.w + (x + x0)) * 4];
      uint8_t& q = out.coverage[static_cast<size_t>(y) * out.w + x];
      if (p[3] == 0) {
        q = 0;
        continue;
      }
      const uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      if (rgb != last_rgb) {
        const double L = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        last_k = std::pow(L / 255.0, 0.8);
        last_rgb = rgb;
      }
      const double a = p[3] * 0.12 * last_k;
      q = static_cast<uint8_t>(std::clamp(a, 0.0, 255.0));
    }
  return out;
}

std::optional<kit::Texture> watermark(App& app, Screen s) {
  auto art = watermark_art(s);
  if (!art) return std::nullopt;
  if (auto it = app.home.watermarks.find(art->name); it != app.home.watermarks.end()) return it->second;
  // Without the GL side (headless runs) there is nothing to upload to: no decoding every frame.
  if (!app.kit.textures.has_gpu()) return std::nullopt;
  auto decoded = piccache::decode(
      std::span(reinterpret_cast<const uint8_t*>(art->bytes.data()), art->bytes.size()));
  if (!decoded) return std::nullopt;
  auto px = watermark_pixels(*decoded, art->rows);
  if (!px) return std::nullopt;
  auto tex = app.kit.textures.upload_mask(std::move(*px));
  if (!tex) return std::nullopt;
  app.home.watermarks.emplace(std::string(art->name), *tex);
  return tex;
}

}  // namespace tulvitv::app::home
