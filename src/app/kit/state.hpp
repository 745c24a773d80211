#pragma once
// What the widget kit and the shell's focus upkeep keep on the App between frames (app/kit,
// app/frame_keys.cpp): the pictures, the remote's focus, the bars' heights, the tour's step, the
// accessibility labels, and the generic per-widget memory for values that are not numbers.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/kit/ids.hpp"
#include "app/kit/pictures.hpp"
#include "piccache/piccache.hpp"

namespace tulvitv::app::kit {

struct State {
  // The picture cache's loader: made by `App::create`, for the process's first App only (the
  // cache is the process's), so absent in most headless tests.
  std::optional<piccache::Pictures> pictures;
  // The textures made from the loader's bytes on the UI thread (the window gives them their GL side).
  PictureBridge textures;
  // The tour's step while it shows: written by start-up and the tour overlay (app/tour.cpp).
  std::optional<size_t> tour_step;
  // A hold the raw-input hook saw (it runs without the toolkit's memory); the frame hands it to
  // the menus' held slot before any screen is drawn.
  bool menu_held = false;
  // A menu (a popup that is not modal) was open when the last frame ended: the toolkit closes it
  // on this frame's Escape before anything is drawn, so that Escape is the menu's. Back key only.
  bool back_key_menu_open = false;
  // ImGui 1.86 has no accessibility layer: labels that a screen reader would get, by widget id,
  // rewritten every frame they are drawn (tests read them).
  std::map<ImGuiID, std::string> access_labels;

  // Remote focus and frame-level keys (written by app/frame_keys.cpp; the focus manager itself is
  // app/kit/focus.hpp).
  bool pointer_mode = false;          // the last input was a pointer press or a touch
  int8_t last_dir = 0;                // this frame's arrow: +1 Right or Down, -1 Left or Up
  std::optional<ImGuiID> last_focus;  // the last widget that held focus while it was visible
  std::optional<ImGuiID> focus_next;  // a screen's wish for where lost focus goes; one frame
  bool focus_wait = false;            // one frame of waiting for a modal to take focus
  std::optional<ImGuiID> edited_text; // the text field being edited this frame
  float lift = 0;                     // points the interface is moved up for the keyboard
  bool keys_busy = false;             // per frame: a popup, modal or overlay owns the keys
  float bar_top = 0, bar_bottom = 0;  // this frame's bar heights in points (0: no bar drawn)
  // The focused widget when this frame's Escape arrived, taken by the raw-input hook before the
  // toolkit's own navigation cancels or moves the focus; read by the Back key of Watch TV.
  std::optional<ImGuiID> back_from;

  // Per-widget temporary memory for values that are not numbers, under the same fixed keys the
  // toolkit's own storage (`ImGui::GetStateStorage()`, numbers only) would use. Not persisted.
  template <class T>
  T& remember(std::string_view key, T start = T{}) {
    auto it = memory.find(key);
    if (it == memory.end() || it->second.type() != typeid(T))
      it = memory.insert_or_assign(std::string(key), std::any(std::move(start))).first;
    return *std::any_cast<T>(&it->second);
  }
  void forget(std::string_view key) {
    if (auto it = memory.find(key); it != memory.end()) memory.erase(it);
  }
  std::map<std::string, std::any, std::less<>> memory;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::kit
