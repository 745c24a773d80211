#pragma once
// The faint white pictures behind the Home tiles: one of five embedded pictures per screen,
// cropped to what it shows above its searched rows and turned into a white silhouette once per
// run; the texture handle is kept in the App's per-id memory under ("tv-watermark", name).
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/kit/pictures.hpp"
#include "piccache/piccache.hpp"

namespace tulvitv::app {
class App;
enum class Screen : uint8_t;
}  // namespace tulvitv::app

namespace tulvitv::app::home {

struct WatermarkArt {
  std::string_view name;   // "live", "movies", "series", "mytv", "events"
  uint32_t rows = 512;     // rows searched for the crop
  std::string_view bytes;  // the embedded PNG
};
// The picture of a screen: Live, Movies, Series, MyTv and Events have one.
std::optional<WatermarkArt> watermark_art(Screen s);

// The crop of pixels whose alpha is above 16 within the first `rows` rows, as the coverage of a
// white silhouette: A × 0.12 × (L / 255)^0.8; none when no pixel is above the threshold.
std::optional<kit::Mask> watermark_pixels(const piccache::Rgba& src, uint32_t rows);

// The screen's watermark texture (a mask): made on the first call through the texture bridge and kept;
// none (and nothing kept) when the screen has no picture or it fails.
std::optional<kit::Texture> watermark(App& app, Screen s);

}  // namespace tulvitv::app::home
