#pragma once
// The film and series views' drawing pieces: the poster card and its artwork, the title row, the
// season chip and the details window's backdrop. They paint into the current ImGui window (or a
// given draw list) and keep no state beyond the drawn-poster record in the context's memory.
#include <imgui.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/types.hpp"
#include "app/kit/pictures.hpp"
#include "app/kit/controls.hpp"
#include "app/vod/rules.hpp"

namespace tulvitv::app::vod {

// The widget id of the grid poster at `index` of the kind's list ("Movie" or "Series").
ImGuiID poster_id(std::string_view word, size_t index);

// A poster card: artwork w × h (and a 48-point title block under it when `with_title`), a focus or
// hover frame. `clickable` makes it take clicks and focus under `id`; otherwise it only reports
// hovering.
kit::Response poster(kit::PictureBridge& pics, const api::Item& item, float w, float h, bool show_progress,
                      float fraction, bool selected, bool clickable, bool with_title, ImGuiID id);
// The artwork of a title in [min, max]: card colour, the upper-cased initial, the remote picture
// over it, and the progress strip.
void artwork(kit::PictureBridge& pics, ImDrawList* dl, const api::Item& item, ImVec2 min, ImVec2 max,
             bool show_progress, float fraction);
// Notes a drawn poster picture in this context's `PosterSeen` and forgets those it gives back.
void release_posters(kit::PictureBridge& pics, std::string_view address);
// This context's record of drawn poster pictures.
PosterSeen& poster_seen();

// One title as a list row, `width` × 96.
kit::Response title_row(kit::PictureBridge& pics, const api::Item& item, float width, bool show_progress,
                         float fraction, bool highlighted, bool clickable, ImGuiID id);

// The selectable text chip (season chips, the kit's chip strip).
kit::Response season_chip(std::string_view text, bool selected);
// The width `season_chip` takes for `text`.
float season_chip_w(std::string_view text);
// A horizontally scrolling row of `season_chip` chips that scrolls the chosen chip into view
// on entering; the index of the chip activated this frame.
std::optional<size_t> chip_strip(std::string_view key, std::span<const std::string> labels,
                                 std::optional<size_t> selected);

// The backdrop of the details window as three shapes: the cropped picture, the top cap and the
// panel-coloured gradient over it.
struct Backdrop {
  kit::Texture texture;
  ImVec2 min, max;  // the picture's rectangle
  Crop crop;
  uint8_t alpha = 255;
  ImVec2 cap_max;   // the top cap spans min … cap_max
  ImU32 cap = 0;
  struct Band {
    float y;
    ImU32 colour;
  };
  std::vector<Band> bands;  // gradient rows, top to bottom, across min.x … max.x
};
// None while the picture is not ready. `area` is the content's rectangle grown by 24.
std::optional<Backdrop> backdrop_shapes(kit::PictureBridge& pics, std::string_view address, ImVec2 area_min,
                                        ImVec2 area_max, float hero, float title_h, float fade);
void paint(ImDrawList* dl, const Backdrop& b);

// A value that moves towards 1 while `on` and towards 0 otherwise, over `secs` seconds of the
// GUI clock, kept under `id` in the context's memory; asks for frames while it moves.
float animate(ImGuiID id, bool on, float secs);

}  // namespace tulvitv::app::vod
