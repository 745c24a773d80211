// The poster card, its artwork and the record of drawn poster pictures.
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/widgets.hpp"
#include "app/vod/vod.hpp"
#include "piccache/piccache.hpp"
#include "names/chars.hpp"

namespace tulvitv::app::vod {

namespace {

// Draws a poster card as layers, each covering the one before: a plain panel, the title's initial,
// the picture once it is loaded, and a progress strip. The card either senses input itself or only
// reports its rectangle for the caller to sense, and it stops early when it is out of view. Each
// picture address drawn is noted in a record kept in the toolkit's memory, and addresses that
// record gives up are dropped from the picture bridge.
void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

// The first character of the name, upper-cased.
std::string initial(std::string_view name) {
  if (name.empty()) return {};
  // Takes the first byte and the UTF-8 continuation bytes after it, so a character is never cut:
  // "É" is C3 89, and end goes from 1 to 2.
  size_t end = 1;
  while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
  return names::chars::upper(name.substr(0, end));
}

}  // namespace

// Hashes the word and the index without ImGui's id stack, so the same id comes out inside and
// outside the scroll area. It belongs to the place in the list, not to the title shown there.
ImGuiID poster_id(std::string_view word, size_t index) {
  const ImGuiID seed = ImHashStr(word.data(), word.size(), ImHashStr("vod-poster"));
  const uint64_t i = index;
  return ImHashData(&i, sizeof i, seed);
}

PosterSeen& poster_seen() {
  auto& slot = kit::mem().values["poster-seen"];
  // Creates the record on first use or when the slot holds another type, which means the cast
  // below can't return null.
  if (!slot.has_value() || slot.type() != typeid(PosterSeen)) slot = PosterSeen{};
  return *std::any_cast<PosterSeen>(&slot);
}

// The frame number serves as the pass, so all posters drawn in one frame count as one pass.
void release_posters(kit::PictureBridge& pics, std::string_view address) {
  const auto pass = static_cast<uint64_t>(std::max(ImGui::GetFrameCount(), 0));
  for (const std::string& gone : poster_seen().note(address, pass)) pics.forget(gone);
}

void artwork(kit::PictureBridge& pics, ImDrawList* dl, const api::Item& item, ImVec2 min, ImVec2 max,
             bool show_progress, float fraction) {
  dl->AddRectFilled(min, max, look::panel2(), 4);
  const std::string ini = initial(item.name);
  if (!ini.empty()) {
    // The initial scales with the card: 150 points wide gives a font size of 60.
    const look::Font f = look::cond(0.4f * (max.x - min.x));
    const ImVec2 sz = look::text_extent(ini, f);
    look::draw_text(dl, f, ImVec2((min.x + max.x - sz.x) / 2, (min.y + max.y - sz.y) / 2), look::dim(), ini);
  }
  if (item.icon.size() >= 4 && item.icon.starts_with("http")) {
    piccache::mark(item.icon, piccache::Fit::Portrait);
    const kit::Picture p = pics.picture(item.icon);
    if (p.state == kit::Picture::State::Shown)
      dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(p.texture.id)), min, max, ImVec2(0, 0),
                          ImVec2(1, 1), IM_COL32_WHITE, 4);
    // Noted whether or not the picture has loaded, so an address still being fetched counts as in
    // use.
    release_posters(pics, item.icon);
  }
  if (show_progress) {
    const look::Color bg = look::bg();
    // Takes a fifth off each channel, so 100 becomes 80; the strip then stands out from the
    // background colour.
    auto dark = [](uint8_t c) { return static_cast<uint8_t>(std::clamp(std::lround(c * 0.8), 0L, 255L)); };
    const ImVec2 smin(min.x, max.y - 4);
    dl->AddRectFilled(smin, max, look::Color{dark(bg.r), dark(bg.g), dark(bg.b), dark(bg.a)});
    kit::progress_bar(dl, smin, max, fraction);
  }
}

kit::Response poster(kit::PictureBridge& pics, const api::Item& item, float w, float h, bool show_progress,
                      float fraction, bool selected, bool clickable, bool with_title, ImGuiID id) {
  const ImVec2 size(w, h + (with_title ? 48.0f : 0.0f));
  kit::Response r;
  if (clickable) {
    r = kit::sense(id, size);
  } else {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImRect bb(p, ImVec2(p.x + size.x, p.y + size.y));
    ImGui::ItemSize(bb);
    // Id 0 makes this a plain item that takes no focus and no clicks.
    r.visible = ImGui::ItemAdd(bb, 0);
    r.min = bb.Min;
    r.max = bb.Max;
    r.window = ImGui::GetCurrentWindow();
    r.hovered = r.visible && ImGui::IsMouseHoveringRect(bb.Min, bb.Max) &&
                ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  }
  // Nothing is requested or noted for a card out of view, which lets its picture age out of the
  // record.
  if (!r.visible) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The 4-point margin leaves room for the selection ring: 3 points outside the artwork plus half
  // of its 2-point line. Intersecting with the current clip keeps it inside the scroll area.
  dl->PushClipRect(ImVec2(r.min.x - 4, r.min.y - 4), ImVec2(r.max.x + 4, r.max.y + 4), true);
  const ImVec2 amin = r.min, amax(r.min.x + w, r.min.y + h);
  artwork(pics, dl, item, amin, amax, show_progress, fraction);
  // Selection and focus outrank hover, so only one outline is drawn.
  if (selected || r.ring()) {
    dl->AddRect(ImVec2(amin.x - 3, amin.y - 3), ImVec2(amax.x + 3, amax.y + 3), look::text(), 6, 0, 2);
  } else if (r.hovered) {
    dl->AddRect(ImVec2(amin.x - 2, amin.y - 2), ImVec2(amax.x + 2, amax.y + 2), look::text(), 5, 0, 1);
  }
  if (with_title) {
    const look::Font tf = look::med(15), nf = look::cond(15);
    text_mid(dl, tf, amin.x, amax.y + 15, look::text(), look::fit(item.name, tf, w));
    const float cy = amax.y + 36;
    // The second line shows the rating if there is one, else the year, else stays blank.
    if (item.rating > 0) {
      look::icon(dl, ImVec2(amin.x + 6, cy), look::Icon::StarFilled, look::dim());
      text_mid(dl, nf, amin.x + 18, cy, look::dim(), fmt::format("{:.1f}", item.rating));
    } else if (!item.year.empty()) {
      text_mid(dl, nf, amin.x, cy, look::faint(), item.year);
    }
  }
  dl->PopClipRect();
  return r;
}

}  // namespace tulvitv::app::vod
