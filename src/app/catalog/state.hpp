#pragma once
// The catalogue model's state on the App (app/catalog): the catalogues, list memo, list choices,
// guide and details caches (`CatalogState`, app/catalog/catalog.hpp), and the reply intake's own.
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "api/types.hpp"
#include "app/catalog/catalog.hpp"
#include "app/catalog/lists.hpp"
#include "app/catalog/lookups.hpp"
#include "app/kit/job.hpp"

namespace tulvitv::app::catalog {

struct State {
  // Whether Live names are shown tidied, as the UI last saw it. The pool's workers read it to
  // make a catalogue reply ready in the form the UI shows; a stale value only leaves that work
  // to the UI.
  std::shared_ptr<std::atomic<bool>> tidy_hint = std::make_shared<std::atomic<bool>>(true);
  // The shared-guide lookup whose channel list is being made off the UI thread; sent when done.
  kit::Job<SharedGuideAsk> shared_lookup_job;
  // Set by reply intake when the first good Live catalogue of this run arrived: only that one
  // may start the most recently watched channel.
  bool first_live_done = false;
  // Set by reply intake when that first Live catalogue is to start the most recently watched
  // channel; the start waits here, without blocking a frame, until the built-in player's library
  // has loaded (`App::poll` tries once per frame and clears it).
  bool last_channel_due = false;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::catalog
