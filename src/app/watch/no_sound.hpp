#pragma once
// The real player that tells when it plays without sound. Kept out of watch.hpp so that the
// watching screen's opening path alone depends on it.
#include <functional>
#include <memory>

#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

// The words said once when a video plays on with the null sound output.
inline constexpr const char* NO_SOUND = "No sound device could be opened, so this plays without sound.";

// Like `wrap(v)`; `no_sound` is called at most once, from `poll` on the UI thread, when the
// picture runs but the sound device failed to open and the null output took over.
std::unique_ptr<Player> wrap(mpv::Video v, std::function<void()> no_sound);

}  // namespace tulvitv::app::watch
