// The kept widget words.
#include "app/kit/labels.hpp"

#include <imgui_internal.h>

#include <unordered_map>

namespace tulvitv::app::kit {

namespace {

struct Kept {
  bool on = false;
  int frame = -1;
  // This frame's words and the previous frame's, so that a lookup after the frame ends (or
  // before a widget is drawn again) still finds them.
  std::unordered_map<ImGuiID, std::string> now, prev;
};

Kept& kept() {
  static Kept k;
  return k;
}

}  // namespace

void keep_labels(bool on) {
  kept() = Kept{};
  kept().on = on;
}

void label(ImGuiID id, std::string_view words) {
  Kept& k = kept();
  if (!k.on || id == 0 || !GImGui) return;
  if (k.frame != GImGui->FrameCount) {
    k.prev = std::move(k.now);
    k.now.clear();
    k.frame = GImGui->FrameCount;
  }
  k.now.insert_or_assign(id, std::string(words));
}

std::optional<std::string> label_of(ImGuiID id) {
  const Kept& k = kept();
  if (auto it = k.now.find(id); it != k.now.end()) return it->second;
  if (auto it = k.prev.find(id); it != k.prev.end()) return it->second;
  return std::nullopt;
}

}  // namespace tulvitv::app::kit
