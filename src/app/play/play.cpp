/*
 * Builds play requests, decides whether and where they may play, and keeps the resume position of
 * what is playing. `play` saves and drops the current `playing`, then `route` picks the queue, a
 * toast or `play_outside`, which launches a player and starts a new `Playing` if the request has a
 * resume entry. `progress_tick` then saves at intervals and once more at the end. The deciding
 * functions work on plain values, while effects go through `PlayHost`. `Progress` is shared, so
 * its fields are read under its mutex.
 */
#include "app/play/play.hpp"
#include "app/play/progress.hpp"

#include <fmt/format.h>

#include <ctime>

#include "demo/demo.hpp"
#include "platform/env.hpp"

namespace tulvitv::app {

std::string demo_stream(bool demo, int64_t stream_id, const std::string& url) {
  return demo::stream(demo, stream_id, url);
}

std::optional<PlayReq> live_req(const PlayCtx& c, const api::Item& ch, bool cat_adult,
                                bool in_adult_set, int64_t now_ms) {
  // `in_adult_set` doesn't refuse the channel here; it only keeps it out of the recents below.
  if (c.kids && (ch.adult || cat_adult)) return std::nullopt;
  if (!c.account) return std::nullopt;
  PlayReq r;
  r.url = demo_stream(c.demo, ch.id, c.account->live_url(ch.id, c.live_format));
  r.title = ch.name;
  // Adult channels never join the recents, whatever the Kids rule or the unlock say.
  if (!ch.adult && !in_adult_set) {
    store::Recent rec;
    rec.stream_id = ch.id;
    rec.name = ch.name;
    rec.icon = ch.icon;
    rec.num = ch.num;
    rec.archive_days = ch.archive_days;
    rec.updated = now_ms;
    r.recent = std::move(rec);
  }
  return r;
}

// With a server offset in seconds, the shifted time is formatted as UTC, which gives the server's
// wall clock: start 0 and offset 3600 give "1970-01-01:01-00". Without one, this machine's time
// zone is used. An overflow or a failed conversion gives an empty string.
std::string timeshift_start(int64_t start, std::optional<int64_t> server_offset) {
  std::tm tm{};
  if (server_offset) {
    if (__builtin_add_overflow(start, *server_offset, &start)) return {};
    const std::time_t t = static_cast<std::time_t>(start);
    if (!::gmtime_r(&t, &tm)) return {};
  } else {
    const std::time_t t = static_cast<std::time_t>(start);
    if (!::localtime_r(&t, &tm)) return {};
  }
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d:%H-%M", &tm);
  return std::string(buf, n);
}

// Rounds up to whole minutes, so 3600 s gives 60 and 3601 s gives 61. A stop at or before the
// start still gives 1.
int64_t timeshift_minutes(int64_t start, int64_t stop) {
  // Computed in 128 bits: guide times from a provider may be anything.
  const __int128 m = (static_cast<__int128>(stop) - start + 59) / 60;
  if (m < 1) return 1;
  if (m > INT64_MAX) return INT64_MAX;
  return static_cast<int64_t>(m);
}

std::optional<PlayReq> timeshift_req(const PlayCtx& c, const api::Item& ch,
                                     const api::Programme& p) {
  if (!c.account) return std::nullopt;
  PlayReq r;
  r.url = c.account->timeshift_url(ch.id, timeshift_start(p.start, c.server_offset),
                                   timeshift_minutes(p.start, p.stop));
  r.title = fmt::format("{} · {}", ch.name, p.title);
  r.replay = true;
  return r;
}

// Takes only programmes that have ended and began within the archive: with 7 days, a start exactly
// 604800 s ago still passes. The 128-bit product keeps a huge day count from overflowing.
bool catchup_ok(int64_t archive_days, int64_t start, int64_t stop, int64_t now) {
  if (archive_days <= 0) return false;
  const __int128 earliest = static_cast<__int128>(now) - static_cast<__int128>(archive_days) * 86'400;
  return start < now && stop <= now && static_cast<__int128>(start) >= earliest;
}

Gate gate(bool adult, bool kids, bool adult_unlocked) {
  if (!adult) return Gate::Run;
  // Tested before the unlock, so an unlocked PIN doesn't open adult content in Kids.
  if (kids) return Gate::RefuseKids;
  if (adult_unlocked) return Gate::Run;
  return Gate::Park;
}

// Looks the id up as a live channel or by the resume entry's kind, where anything but "Movie"
// counts as a series. A request with neither entry can't be checked and is refused, which includes
// the replays from `timeshift_req`.
bool kids_allows(const PlayReq& r, const std::function<bool(api::Kind, int64_t)>& id_adult) {
  if (r.recent) return !id_adult(api::Kind::Live, r.recent->stream_id);
  if (r.resume)
    return !id_adult(r.resume->kind == "Movie" ? api::Kind::Movie : api::Kind::Series, r.resume->id);
  return false;
}

Dispatch route(const std::string& player,
               const std::function<std::expected<void, std::string>()>& available) {
  // Any other player goes outside without `available` being asked.
  if (player != "app" && player != "auto") return {Route::Outside, {}};
  auto ok = available();
  if (ok) return {Route::Queue, {}};
  // "auto" falls back to an outside player without a word about the built-in one.
  if (player == "auto") return {Route::Outside, {}};
  return {Route::Toast, ok.error()};
}

std::string outside_toast(const std::string& title, const std::string& player_name) {
  return fmt::format("Playing {} in {}", title, player_name);
}

std::optional<Playing> start_playing(const PlayReq& r, std::shared_ptr<player::Progress> progress,
                                     int64_t now_ms) {
  // Only requests with a resume entry are followed; live channels and replays leave nothing to
  // save.
  if (!r.resume) return std::nullopt;
  Playing p;
  p.resume = *r.resume;
  p.started_ms = now_ms;
  p.start_pos_ms = r.start_secs * 1000;
  p.progress = std::move(progress);
  // Counts as just saved, so the first periodic save comes 30 seconds in.
  p.last_save_ms = now_ms;
  return p;
}

std::optional<store::Resume> save_point(const Playing& p, int64_t now_ms) {
  store::Resume r = p.resume;
  int64_t position = 0;
  int64_t duration = r.duration_ms;
  if (p.progress) {
    int64_t pos, len;
    {
      std::lock_guard lk(p.progress->m);
      pos = p.progress->pos_ms;
      len = p.progress->len_ms;
    }
    // No position reported yet: saving now would overwrite the earlier resume point with zero.
    if (pos <= 0) return std::nullopt;
    position = pos;
    if (len > 0) duration = len;
  } else {
    // Without reports the position is estimated from the clock: a start at 90000 ms and 60 s
    // elapsed give 150000, pauses included.
    position = p.start_pos_ms + (now_ms - p.started_ms);
  }
  // A duration of zero means unknown, so there is no limit to apply.
  if (duration > 0 && position > duration) position = duration;
  r.position_ms = position;
  r.duration_ms = duration;
  r.updated = now_ms;
  return r;
}

Step progress_step(const Playing& p, bool focus_regained, int64_t now_ms) {
  // Without reports, the focus coming back is taken as the end of playing. With them, only `done`
  // ends it.
  if (focus_regained && !p.progress) return Step::End;
  if (p.progress) {
    std::lock_guard lk(p.progress->m);
    if (p.progress->done) return Step::End;
  }
  // Due from 30000 ms after the last save.
  if (now_ms - p.last_save_ms > 29'999) return Step::Save;
  return Step::Keep;
}

std::optional<double> progress_look_after(const std::optional<Playing>& p) {
  // No look is asked for when there are no reports to read.
  if (!p || !p->progress) return std::nullopt;
  std::lock_guard lk(p->progress->m);
  if (p->progress->done) return std::nullopt;
  return PROGRESS_LOOK_SECS;
}

void save_progress(PlayHost& h, const Playing& p, int64_t now_ms) {
  auto r = save_point(p, now_ms);
  if (!r) return;
  h.store.save_resume(std::move(*r));
  if (h.save) h.save();
}

void play_outside(PlayHost& h, const PlayReq& r, int64_t now_ms) {
  auto started = h.launch(h.store.player, r.url, r.title, r.start_secs, r.resume.has_value(),
                          player::buffer_for(h.store.buffer_mode));
  // A failed launch adds no recent and starts no `playing`.
  if (!started) {
    h.toast(started.error());
    return;
  }
  h.toast(outside_toast(r.title, started->name));
  if (r.recent) {
    h.store.add_recent(*r.recent);
    if (h.save) h.save();
  }
  // An earlier `playing` is replaced without a save: `play` saved it already.
  if (auto p = start_playing(r, started->progress, now_ms)) h.playing = std::move(p);
}

void play(PlayHost& h, const PlayReq& r, int64_t now_ms) {
  if (h.playing) {
    // Saved before the routing, so the old position is kept even if the new request ends in a
    // toast or a failed launch.
    Playing p = std::move(*h.playing);
    h.playing.reset();
    save_progress(h, p, now_ms);
  }
  h.end_shuffle();
  auto d = route(h.store.player, h.available);
  switch (d.route) {
    case Route::Queue:
      h.play_queue = std::vector<PlayReq>{r};  // a request not yet opened is replaced
      h.repaint();
      break;
    case Route::Toast:
      h.toast(d.toast);
      break;
    case Route::Outside:
      play_outside(h, r, now_ms);
      break;
  }
}

void progress_tick(PlayHost& h, bool focus_regained, int64_t now_ms) {
  if (!h.playing) return;
  switch (progress_step(*h.playing, focus_regained, now_ms)) {
    case Step::Keep:
      break;
    case Step::End: {
      Playing p = std::move(*h.playing);
      h.playing.reset();
      save_progress(h, p, now_ms);
      break;
    }
    case Step::Save:
      save_progress(h, *h.playing, now_ms);
      // Set even if `save_point` had nothing to give, so the next attempt waits the full interval
      // instead of coming at every tick.
      h.playing->last_save_ms = now_ms;
      break;
  }
}

}  // namespace tulvitv::app
