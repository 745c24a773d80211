#pragma once
// What one frame of the details window collects while drawing, applied after it.
#include <optional>
#include <string_view>
#include <utility>

#include "api/types.hpp"
#include "app/kit/controls.hpp"
#include "app/vod/hover.hpp"
#include "app/vod/rules.hpp"

namespace tulvitv::app::vod {

// A season number and a copy of one of its episodes.
using EpisodePick = std::pair<int64_t, api::Episode>;

struct DetailsFrame {
  std::optional<DetailsAction> action;  // at most one per frame
  bool close = false;
  bool retry = false;
  std::optional<EpisodePick> play;      // the episode to play
  bool from_start = false;              // … from its beginning
  std::optional<EpisodePick> download;  // the episode to download
};


}  // namespace tulvitv::app::vod
