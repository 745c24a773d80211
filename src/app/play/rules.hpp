#pragma once
// The plain steps of a series shuffle: drawing the next episode of a run, the pick's title and
// the profile's shuffle list. The application (`App::start_shuffle`, `App::shuffle_next`,
// app/play/screen_shuffle.cpp) applies them on the UI thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "app/watch/watch.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// Toasts of a shuffle start.
inline constexpr std::string_view SHUFFLE_OUTSIDE =
    "Shuffle channels play in the built-in player. Choose In This App under Settings, Playback.";
inline constexpr std::string_view SHUFFLE_LOADING = "Loading the episodes\xE2\x80\xA6";
inline constexpr std::string_view SHUFFLE_FAILED =
    "Couldn't load this series' episodes. Check your connection and try again.";
inline constexpr std::string_view SHUFFLE_EMPTY = "This series has no episodes listed.";

// Takes the run's next episode with the random number `r`: an empty pool is refilled with every
// index except `current` (unless there is only one), the entry at r mod size is taken and the
// pool's last entry moves into its place. Sets and returns `current`; none without episodes.
std::optional<size_t> shuffle_draw(watch::ShuffleRun& run, uint64_t r);

// "{series} · S{season} E{episode} · {title}".
std::string shuffle_title(std::string_view series, int64_t season, const api::Episode& e);

}  // namespace tulvitv::app
