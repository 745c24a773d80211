// Channel previews: the live screens ask every frame for the preview of the channel under the
// focus or the pointer (`App::preview_show`); the frame loop's preview step opens it after the
// focus has rested 0.5 s on one channel, keeps polling it while it is asked for, and drops it
// in the first frame nobody asks.
#include <imgui.h>

#include "app/app.hpp"
#include "mpv/api.hpp"
#include "mpv/video.hpp"
#include "mpv/warm.hpp"
#include "app/kit/controls.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app {

namespace watch {

double preview_left(PreviewWait& w, int64_t channel, double now) {
  if (!w.set || w.channel != channel) w = PreviewWait{true, channel, now};
  return w.start - now + 0.5;
}

bool video_playing(bool watching, const std::optional<Preview>& p) {
  return watching || (p && p->video);
}

}  // namespace watch

std::expected<void, std::string> App::builtin_available() const {
  return watching.mpv_available ? watching.mpv_available() : mpv::available();
}

std::optional<bool> App::builtin_ready_now() const {
  if (watching.mpv_available) return watching.mpv_available().has_value();
  auto now = mpv::available_now();
  if (!now) return std::nullopt;
  return now->has_value();
}

void App::warm_player(int w, int h) {
  if (watching.open_player || watching.mpv_available || (store.player != "app" && store.player != "auto")) return;
  // Only once the library is in (the user's first input loads it): a program left at rest maps
  // neither the library nor the texture.
  if (!mpv::loaded_now()) return;
  mpv::warm_pool(w, h);
  // Then the renderer, over this and the next quiet moments; its player's repaints bring them.
  mpv::warm_up(mpv::Host{request_repaint, true}, w, h);
}

// Asks for the preview of `channel` this frame; true when its picture was painted into
// `rect`, false when the caller draws its own placeholder.
bool App::preview_show(const Gui&, const api::Item& channel, const Rect& rect) {
  std::optional<PlayReq> req = live_req(channel);
  if (!req) return false;
  if (watching.watch) return false;
  if (store.player != "app" && store.player != "auto") return false;
  // The library loads on a thread of its own (`mpv::load_ahead`): until it has, this frame asks
  // for no preview rather than waiting for it.
  if (builtin_ready_now() != true) return false;
  if (!catalog.unlocked && channel_adult(channel, cat_adult(api::Kind::Live, channel.category_id))) return false;
  // An account limited to one connection would lose its main picture to the preview.
  if (signin.user_info && signin.user_info->max_connections == 1) return false;
  watching.preview_want = std::pair{channel.id, std::move(*req)};
  if (!watching.preview || watching.preview->channel != channel.id || !watching.preview->video || !watching.preview->ready) return false;
  watching.preview->video->show(rect.min.x, rect.min.y, rect.width(), rect.height(),
                       ImGui::GetIO().DisplayFramebufferScale.x);
  return true;
}

void App::preview_step(Gui& gui) {
  std::optional<std::pair<int64_t, PlayReq>> want = std::move(watching.preview_want);
  watching.preview_want.reset();
  if (!want) {
    watching.preview.reset();
    watching.preview_wait.set = false;
    return;
  }
  const int64_t id = want->first;
  if (watching.preview && watching.preview->channel == id) {
    // An ended or failed preview keeps its place without a player: the same channel is not
    // tried again while it stays asked for.
    if (watching.preview->video) {
      const mpv::Polled ev = watching.preview->video->poll();
      const watch::PlayerState& st = watching.preview->video->state();
      if (st.pos > 0 && !st.buffering) watching.preview->ready = true;
      if (ev.kind != mpv::Polled::Kind::Nothing) {
        watching.preview->video.reset();
        watching.preview->ready = false;
      }
    }
    return;
  }
  watching.preview.reset();
  if (const double left = watch::preview_left(watching.preview_wait, id, gui.time); left > 0) {
    gui.repaint_after(left);
    return;
  }

  PlayReq r = std::move(want->second);
  watch::Preview p;
  p.channel = id;
  if (shell.demo) {
    // The demo has no streams of its own: only an address given for previews plays.
    if (auto a = demo_preview()) p.address = *a;
  } else {
    p.address = r.url;
  }
  if (!p.address.empty()) {
    r.url = p.address;
    // Not quiet: the preview plays at the profile's volume with a first tile's options, so
    // opening it empties the rewind folder as a first tile does.
    auto opts = player::video_options(store, r.resume.has_value(), r.start_secs, false, check.screenshot.has_value());
    std::expected<std::unique_ptr<watch::Player>, std::string> v;
    if (watching.open_player) {
      v = watching.open_player(r, false);
    } else if (auto m = mpv::Video::open(mpv::Host{request_repaint, true}, r.url, opts)) {
      v = watch::wrap(std::move(*m));
    } else {
      v = std::unexpected(m.error());
    }
    // A failed open shows the caller's placeholder; the text is never shown.
    if (v) p.video = std::move(*v);
  }
  watching.preview = std::move(p);
}

}  // namespace tulvitv::app
