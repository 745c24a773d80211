#pragma once
// When the frame loop looks at a playback's progress again on its own. A plain decision over the
// `Playing` record (app/play/play.hpp); `App::update` applies it after the progress step.
#include <optional>

#include "app/play/play.hpp"

namespace tulvitv::app {

// Seconds after which the frame loop looks at the playback's progress again even when nothing
// else asks for a frame: `PROGRESS_LOOK_SECS` while its player reports a progress that is not
// done (an outside player's watcher fills it without waking the window), so that its periodic
// save and its end are not left waiting for input; none otherwise.
inline constexpr double PROGRESS_LOOK_SECS = 2.0;
std::optional<double> progress_look_after(const std::optional<Playing>& p);

}  // namespace tulvitv::app
