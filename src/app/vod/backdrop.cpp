// The details window's backdrop: the cropped picture, its top cap and the gradient over it.
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/look/theme.hpp"
#include "app/kit/widgets.hpp"
#include "app/vod/vod.hpp"

namespace tulvitv::app::vod {

namespace {

// Builds and paints the faded picture behind the details window in two steps: backdrop_shapes
// works out crop, fade and gradient as plain data, and paint draws them. Nothing appears until the
// picture is Shown, which is also when its fade starts. Panel colours are scaled in all four
// channels, so at opacity 0.5 a channel of 40 becomes 20 with alpha 128.
ImU32 panel_at(float opacity) {
  const look::Color p = look::panel();
  auto ch = [&](uint8_t c) { return static_cast<int>(std::lround(c * opacity)); };
  return IM_COL32(ch(p.r), ch(p.g), ch(p.b), static_cast<int>(std::lround(opacity * 255)));
}

}  // namespace

// Moves the stored value linearly by one frame's share, so call it once per frame for an id; a
// second call would double the speed. A new id starts at 0, and zero secs jumps straight to the
// target.
float animate(ImGuiID id, bool on, float secs) {
  ImGuiStorage& s = kit::mem().ints;
  float* v = s.GetFloatRef(id, 0.0f);
  const float target = on ? 1.0f : 0.0f;
  if (*v != target) {
    const float step = secs > 0 ? ImGui::GetIO().DeltaTime / secs : 1.0f;
    *v = on ? std::min(*v + step, 1.0f) : std::max(*v - step, 0.0f);
    if (*v != target) kit::want_frame();
  }
  return *v;
}

std::optional<Backdrop> backdrop_shapes(kit::PictureBridge& pics, std::string_view address, ImVec2 area_min,
                                        ImVec2 area_max, float hero, float title_h, float fade) {
  const kit::Picture p = pics.picture(address);
  if (p.state != kit::Picture::State::Shown) return std::nullopt;
  const ImGuiID anim = ImHashStr(address.data(), address.size(), ImHashStr("backdrop"));
  const float shown = animate(anim, true, 0.2f);
  Backdrop b;
  b.texture = p.texture;
  b.min = area_min;
  b.max = ImVec2(area_max.x, area_min.y + std::min(hero + 40, (area_max.y - area_min.y) - 6));
  b.crop = backdrop_crop(static_cast<float>(p.texture.w), static_cast<float>(p.texture.h), b.max.x - b.min.x,
                         b.max.y - b.min.y);
  b.alpha = static_cast<uint8_t>(std::clamp(std::lround(shown * fade * 255), 0L, 255L));
  b.cap_max = ImVec2(area_max.x, area_min.y + 6);
  b.cap = panel_at(0.12f);
  const float bottom = b.max.y;
  auto at = [&](float off) { return std::min(area_min.y + off, bottom); };
  // With hero 400 and title_h 60 in a tall area the stops lie at 6, 200, 340, 404 and 442; a short
  // area clamps them to the picture's bottom.
  b.bands = {{at(6), panel_at(0.12f)},
             {at(0.5f * hero), panel_at(0.22f)},
             {at(hero - title_h), panel_at(0.55f)},
             {at(hero + 4), panel_at(0.9f)},
             {bottom + 2, panel_at(1.0f)}};
  return b;
}

void paint(ImDrawList* dl, const Backdrop& b) {
  dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(b.texture.id)), b.min, b.max,
                      ImVec2(b.crop.u0, b.crop.v0), ImVec2(b.crop.u1, b.crop.v1), IM_COL32(b.alpha, b.alpha, b.alpha, b.alpha),
                      6, ImDrawFlags_RoundCornersTop);
  dl->AddRectFilled(b.min, b.cap_max, b.cap, 6, ImDrawFlags_RoundCornersTop);
  for (size_t i = 0; i + 1 < b.bands.size(); ++i) {
    const auto& a = b.bands[i];
    const auto& c = b.bands[i + 1];
    // Stops clamped to the same height leave an empty band.
    if (c.y <= a.y) continue;
    dl->AddRectFilledMultiColor(ImVec2(b.min.x, a.y), ImVec2(b.max.x, c.y), a.colour, a.colour, c.colour, c.colour);
  }
}

}  // namespace tulvitv::app::vod
