#pragma once
// What the play dispatcher keeps on the App (app/play): the queue the next frame opens, what
// plays, and the seam for outside players. Its types are in app/play/play.hpp.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/play/play.hpp"

namespace tulvitv::app::play_ui {

struct State {
  // The requests the next frame's opening step turns into tiles; written by the dispatcher.
  PlayQueue play_queue;
  // What plays, for progress saving; written by the dispatcher, cleared when it ends.
  std::optional<Playing> playing;
  // Takes what plays out of the slot, for its last progress save: nothing is tracked afterwards.
  std::optional<Playing> take_playing() { return std::exchange(playing, std::nullopt); }
  // Whether the window had input focus in the last frame (the progress step's focus return).
  bool had_focus = true;
  // Starts an outside player (key, address, title, start second, follow, buffer profile);
  // empty means `player::play`. Tests put a recording launcher here.
  std::function<std::expected<Started, std::string>(const std::string&, const std::string&, const std::string&,
                                                    int64_t, bool, player::Buffer)>
      launch_outside;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::play_ui
