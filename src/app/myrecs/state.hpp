#pragma once
// What the recordings module keeps (app/myrecs): the recorder and download queue it drives every
// frame, and the My recordings page's selection. The App holds one.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/kit/ids.hpp"

#include "localrec/downloads.hpp"
#include "localrec/recorder.hpp"

namespace tulvitv::app::myrecs {

// The recordings folder's disk figures as last read, and when (GUI clock, -1: never).
struct Storage {
  double at = -1.0;
  uint64_t used = 0, free = 0;
};

struct State {
  // The recorder; none only when its folder cannot be had (a demo without a temporary folder).
  std::optional<localrec::Recorder> recorder;
  // The download queue; none only when its folder cannot be had, like the recorder.
  std::optional<localrec::Downloads> downloads;
  // The Recordings list's selected row (`Rec::key`); written by the page's list and keys.
  std::optional<std::string> rec_selected;
  // The selected row's delete is armed (the first of its two presses came).
  bool rec_confirm = false;
  // The page's three tab buttons as last drawn (Recordings, Reminders, Downloads).
  std::array<ImGuiID, 3> myrecs_tab_ids{};
  // The storage line's figures, read again at most once a second.
  Storage myrecs_storage;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::myrecs
