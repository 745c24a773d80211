#pragma once
// What the Watch TV screens keep on the App between frames (app/live).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/kit/ids.hpp"

namespace tulvitv::app::live {

using Spot = kit::Spot;

// A channel number being typed.
struct NumberEntry {
  std::string digits;    // "0"–"9", at most 5
  double last_key = 0;   // input time of the last digit, seconds
  int seen_frame = -1;   // the toolkit frame that last ticked it (-1: none yet)
  bool operator==(const NumberEntry&) const = default;
};

struct State {
  // The current channel's row, written while the list is drawn in the TV layout; it becomes the
  // focus manager's `focus_next`, where a lost focus goes.
  std::optional<Spot> row_focus;
  // TV layout only: a pointer press or touch came after the last key (the focus upkeep's
  // `pointer_mode`, as of the last frame).
  bool pointer_input = false;
  // The channel number being typed, until it commits or goes stale.
  std::optional<NumberEntry> number_entry;
  // The mode switch's selected segment as last drawn (also the My recordings tabs' way up).
  std::optional<Spot> mode_switch;
  // The Full Guide's group control (or its sideways steps) as last drawn: the switch's way down.
  std::optional<Spot> guide_box;
  // The group whose channel list was last shown; another one scrolls to its selection.
  std::string shown_group;
  // The selected row's index in the last frame's list: where the search for the current channel starts.
  size_t row_hint = 0;
  // The catch-up list's focused row; the channel list leaves the page keys to it while it has the focus.
  std::optional<ImGuiID> catchup_focus;
  // The information panel's measured heights in points, from its last frame: its fixed parts
  // (-1 before a measure) and the description's share.
  std::optional<float> info_fixed, info_desc;
  // Per channel (stream id): its inline record menu is open (TV layout), and the button that opened it.
  std::map<int64_t, bool> rec_menu_open;
  std::map<int64_t, ImGuiID> rec_menu_button;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::live
