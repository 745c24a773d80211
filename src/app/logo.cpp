// Channel logos in every list: the matcher's logo or the provider's picture, in the order the
// logo mode gives, else a box with the channel's initials. Always exactly the size asked for.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "app/app.hpp"
#include "app/catalog/intake.hpp"
#include "app/look/fonts.hpp"
#include "logos.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

// A picture address the screens may draw: noted at the smallest size class, "http…" or
// "bytes://…", and not failed (a picture still loading counts).
bool App::usable_picture(std::string_view address) {
  piccache::mark(address, piccache::Fit::Landscape);
  if (!address.starts_with("http") && !address.starts_with("bytes://")) return false;
  return kit.textures.picture(address).usable();
}

void App::logo_at(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view address, std::string_view name,
                  const look::Palette& pal) {
  const std::optional<std::string> chosen = kit::logo_choice(
      logos::mode(), address, [&] { return logos::for_channel(name); },
      [&](std::string_view a) { return usable_picture(a); });
  if (chosen) {
    // A picture still on its way leaves its place empty until it arrives.
    const kit::Picture p = kit.textures.picture(*chosen);
    if (p.state == kit::Picture::State::Shown)
      dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(p.texture.id)), min, max,
                          ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4);
    return;
  }
  dl->AddRectFilled(min, max, pal.panel2, 4);
  const std::string ini = initials(name);
  if (ini.empty()) return;
  const look::Font f = look::med(0.4f * (max.y - min.y));
  const ImVec2 sz = look::text_extent(ini, f);
  const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
  look::draw_text(dl, f, ImVec2(c.x - sz.x / 2, c.y - sz.y / 2), pal.dim, ini);
}

void App::logo(float w, float h, std::string_view address, std::string_view name, const look::Palette& pal) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + w, min.y + h);
  ImGui::ItemSize(ImRect(min, max));
  ImGui::ItemAdd(ImRect(min, max), 0);
  logo_at(ImGui::GetWindowDrawList(), min, max, address, name, pal);
}

}  // namespace tulvitv::app
