// The play dispatcher on the application object: `App::play` and `App::play_outside` over the
// plain dispatching functions, and the frame loop's progress step.
#include "app/app.hpp"
#include "mpv/api.hpp"
#include "player/outside.hpp"

namespace tulvitv::app {

// The dispatcher's services over this App.
PlayHost App::play_host(const Gui& gui) {
  PlayHost h{store, playback.play_queue, playback.playing};
  h.toast = [this, &gui](const std::string& t) { toast(gui, t); };
  h.repaint = [] { request_repaint(); };
  h.end_shuffle = [this] { watching.end_shuffle(); };
  h.launch = [this](const std::string& key, const std::string& url, const std::string& title, int64_t start,
                    bool follow, player::Buffer b) -> std::expected<Started, std::string> {
    if (playback.launch_outside) return playback.launch_outside(key, url, title, start, follow, b);
    player::Launch l;
    l.available = [this] { return builtin_available(); };
    auto r = player::play(key, url, title, static_cast<uint64_t>(std::max<int64_t>(start, 0)), follow, b, l);
    if (!r) return std::unexpected(r.error());
    return Started{std::move(r->label), std::move(r->progress)};
  };
  h.available = [this] { return builtin_available(); };
  // The profile writer saves off the UI thread.
  h.save = [this] { save_store(); };
  return h;
}

// Sends one request to the built-in player's queue or to an outside player (the `player`
// setting), after saving and ending what plays.
void App::play(const Gui& gui, const PlayReq& r) {
  PlayHost h = play_host(gui);
  app::play(h, r, store::now_ms());
}

// Starts the request in the outside player the settings name.
void App::play_outside(const Gui& gui, const PlayReq& r) {
  PlayHost h = play_host(gui);
  app::play_outside(h, r, store::now_ms());
}

// The frame loop's progress step (before the opening step): saves a film's place every 30 s
// and ends it when its player is done; `now_ms` is the wall clock.
void App::progress_frame(const Gui& gui, int64_t now_ms) {
  const bool regained = gui.focused && !playback.had_focus;
  playback.had_focus = gui.focused;
  if (!playback.playing) return;
  PlayHost h = play_host(gui);
  progress_tick(h, regained, now_ms);
}

}  // namespace tulvitv::app
