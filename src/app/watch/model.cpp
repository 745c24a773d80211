// The watching state: opening, supervision of every tile, the frame's actions and the end of the
// frame. Plain code over the `Player` interface and the `Host` services.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <SDL.h>

#include "app/watch/watch.hpp"
#include "store/store.hpp"

namespace tulvitv::app::watch {

namespace {

// Number of Awake guards alive in the whole process. Only its steps from 0 to 1 and from 1 to 0
// touch the screen saver, so overlapping guards do not undo each other.
std::atomic<int> AWAKE{0};

// Joins several lambdas into one callable whose overloads std::visit picks from by argument type.
// An alternative that none of the lambdas accepts fails to compile, so a new action cannot be
// forgotten silently.
template <class... F>
struct overload : F... {
  using F::operator()...;
};
template <class... F>
overload(F...) -> overload<F...>;

// The timers in this state are tested only while a frame runs, so each pending wait asks for a
// frame when it falls due. An overdue wait becomes 0, never a negative delay.
void repaint(Host& h, double secs) {
  if (h.repaint_in) h.repaint_in(std::max(secs, 0.0));
}

}  // namespace

// ---- Awake: the screen saver stays off while any guard lives (the Linux form of keeping the
// display required).
Awake::Awake() {
  // fetch_add returns the count before the addition, so 0 means that this is the first guard.
  if (AWAKE.fetch_add(1) == 0) SDL_DisableScreenSaver();
}
Awake::~Awake() {
  // The count before the subtraction is 1 only for the last guard; with two alive, the first to go
  // leaves the screen saver off.
  if (AWAKE.fetch_sub(1) == 1) SDL_EnableScreenSaver();
}
int Awake::held() { return AWAKE.load(); }

Tile Tile::open(std::unique_ptr<Player> video, PlayReq req, std::optional<ShuffleRun> shuffle) {
  Tile t;
  t.video = std::move(video);
  // Read before `req` is moved away below. Presetting the flag makes supervision treat a failure
  // as a file's, shown at once, even if the player fails before it ever reports the stream as
  // seekable; a live tile gets reloads instead.
  t.was_seekable = req.resume.has_value() || shuffle.has_value();
  t.req = std::move(req);
  t.shuffle = shuffle;
  return t;
}

Watch Watch::start(std::vector<Tile> tiles, double now, bool touch, bool full_screen) {
  Watch w;
  w.tiles = std::move(tiles);
  // The guard belongs to the watch and goes with it, so dropping the watch lets the screen saver
  // return.
  w.awake = std::make_unique<Awake>();
  w.last_activity = now;
  w.touch = touch;
  w.full_screen = full_screen;
  return w;
}

void Watch::pause() {
  if (tiles.empty()) return;
  Tile& t = current();
  // The state is read before the command flips it: a live picture that is running now is about to
  // be paused and so falls behind. Resuming leaves the mark set, as the lost time is not made up.
  if (!t.was_seekable && !t.video->state().paused) t.behind = true;
  t.video->cmd({"cycle", "pause"});
}

// ---------------------------------------------------------------------------------------------
// Opening.

void note_channel(std::optional<std::pair<int64_t, int64_t>>& current, std::optional<int64_t>& back_to,
                  int64_t id, int64_t t_ms) {
  // Keeps the channel on screen with its start time, and the one to go back to. Example: channel 5
  // starts at 0 s, 7 at 12 s, 9 at 15 s. Channel 5 stayed 12 s and becomes `back_to`; 7 stayed
  // only 3 s, so `back_to` is still 5.
  int64_t start = t_ms;
  if (!current) {
    if (back_to == id) back_to.reset();
  } else if (current->first == id) {
    // Tuning the same channel again keeps the first start time, so the ten seconds count from when
    // it first came on.
    start = current->second;
  } else if (t_ms - current->second < 10'000) {
    // A channel left within ten seconds is zapping and is not remembered. The older target stays,
    // unless it is the very channel now tuned, which would lead back to itself.
    if (back_to == id) back_to.reset();
  } else {
    back_to = current->first;
  }
  current = std::pair{id, start};
}

// Adds a tile to a running watch of at most four. If the player cannot be opened, the message is
// shown and the watch stays as it was.
void add_tile(std::optional<Watch>& w, Host& h, const PlayReq& r) {
  if (!w || w->tiles.size() >= 4 || !h.open) return;
  auto p = h.open(r, true);
  if (!p) {
    if (h.toast) h.toast(p.error());
    return;
  }
  // Passthrough hands the device an encoded stream that cannot be mixed with another tile's sound,
  // so the tiles already open lose it before a second one joins.
  for (auto& t : w->tiles) t.video->set("audio-spdif", "");
  w->tiles.push_back(Tile::open(std::move(*p), r));
  w->enlarged = false;
}

// Replaces whatever is playing with one tile per request. The old watch ends before the first new
// player opens, so when nothing opens `w` is left empty rather than restored.
void open_queue(std::optional<Watch>& w, Host& h, std::vector<PlayReq> q,
                std::optional<ShuffleRun> shuffle, double now, bool touch) {
  bool full_screen = false;
  if (w) {
    // Saved here because the old watch is destroyed below; the new one opens in the same window
    // mode. A running sleep timer also carries over, and is cleared only when no watch was open.
    full_screen = w->full_screen;
  } else {
    h.sleep_at.reset();
    if (h.demo && h.demo_sleep_secs) h.sleep_at = h.now_ms() + *h.demo_sleep_secs * 1000;
  }
  if (w) {
    // Called while the old watch still exists; only afterwards is it destroyed.
    if (h.end_watch) h.end_watch();
    w.reset();
  }
  const size_t n = q.size();
  if (n != 1) shuffle.reset();
  // A single request for the preview's own address takes its player, unmuted, instead of
  // opening the stream a second time; any other preview stops here.
  std::unique_ptr<Player> adopted;
  // The preview is taken from the host whatever the queue holds. One that does not match is
  // destroyed with `pv` at the end of this statement.
  if (h.take_preview)
    if (std::optional<Preview> pv = h.take_preview(); pv && n == 1 && pv->video && pv->address == q[0].url) {
      adopted = std::move(pv->video);
      adopted->set("mute", "no");
    }
  std::vector<Tile> tiles;
  for (size_t i = 0; i < n; ++i) {
    const PlayReq& r = q[i];
    auto p = adopted  ? std::expected<std::unique_ptr<Player>, std::string>(std::move(adopted))
             : h.open ? h.open(r, i > 0)
                      : std::expected<std::unique_ptr<Player>, std::string>(std::unexpected("no player"));
    // The first failure ends the loop, but tiles opened before it are kept. A lone request may go
    // to the outside player instead, when the setting is "auto", and then no message is shown.
    if (!p) {
      if (n == 1 && h.store.player == "auto" && h.play_outside) h.play_outside(r);
      else if (h.toast) h.toast(p.error());
      break;
    }
    if (n >= 2) (*p)->set("audio-spdif", "");
    if (n == 1 && r.recent) note_channel(h.current_channel, h.back_to, r.recent->stream_id, h.now_ms());
    // Must come before the player is moved into its tile, since the progress record is fetched
    // from it.
    if (n == 1 && r.resume) h.playing = start_playing(r, (*p)->progress(), h.now_ms());
    tiles.push_back(Tile::open(std::move(*p), r, i == 0 ? shuffle : std::nullopt));
  }
  if (tiles.empty()) return;
  if (h.save) h.save();
  w = Watch::start(std::move(tiles), now, touch, full_screen);
}

// Moves a tile to another channel on the same player by clearing the supervision state of the old
// one. The track options are set before loadfile so that they are in place when the new stream
// opens, and `r` is moved into the tile last because its address and channel are still needed
// until then.
void tune_tile(Tile& t, PlayReq r, const player::Options& track,
               std::optional<std::pair<int64_t, int64_t>>& current, std::optional<int64_t>& back_to,
               int64_t now_ms) {
  // The next frames supervise a fresh start; the player, its texture and other options stay.
  t.error.reset();
  t.retries = 0;
  t.started = false;
  t.last_dur = 0;
  t.kept.reset();
  t.gauge.reset();
  t.retry_due.reset();
  t.stall_since.reset();
  t.behind = false;
  t.recent_added = false;
  t.first_play.reset();
  t.tried.clear();
  for (const auto& [k, v] : track) t.video->set(k, v);
  t.video->cmd({"loadfile", r.url});
  if (r.recent) note_channel(current, back_to, r.recent->stream_id, now_ms);
  t.req = std::move(r);
}

// Returns the index of the next channel in the direction of `step`, wrapping at both ends and
// passing over skipped and blocked ones. Gives nothing when there is no current channel, when it
// is not in the list, or when every candidate is ruled out.
std::optional<size_t> step_channel(const std::vector<int64_t>& ids, std::optional<int64_t> current,
                                   int64_t step, const std::vector<int64_t>& skip,
                                   const std::function<bool(size_t)>& blocked) {
  if (!current || ids.empty()) return std::nullopt;
  auto at = std::find(ids.begin(), ids.end(), *current);
  if (at == ids.end()) return std::nullopt;
  const int64_t n = static_cast<int64_t>(ids.size());
  int64_t pos = at - ids.begin();
  // One full circuit at most: with a step of ±1 its last candidate is the current channel.
  for (int64_t tries = 0; tries < n; ++tries) {
    // The remainder of a negative number is negative in C++, hence the second addition. With 5
    // channels, a step of -1 from index 0 gives -1, then 4.
    pos = ((pos + step) % n + n) % n;
    const size_t i = static_cast<size_t>(pos);
    if (std::find(skip.begin(), skip.end(), ids[i]) != skip.end()) continue;
    if (blocked && blocked(i)) continue;
    return i;
  }
  return std::nullopt;
}

// Scales the played time by the share of the file read for it. Example: 1,000,000,000 bytes in the
// file and 50,000,000 read over 60 s give 1200 s. A result of 0 means no estimate.
double estimated_length(uint64_t file_bytes, uint64_t read_bytes, double played_s) {
  constexpr double kMinPlayed = 5;     // seconds: a shorter stretch says little of the rate
  constexpr double kLongest = 14'400;  // seconds: the recorder stops every recording at four hours
  // Written as a negated comparison so that a NaN time is refused too. Zero bytes read would
  // divide by zero.
  if (!(played_s >= kMinPlayed) || read_bytes == 0 || read_bytes > file_bytes) return 0;
  const double length = static_cast<double>(file_bytes) * played_s / static_cast<double>(read_bytes);
  // A result over the limit is thrown away, not cut down to it, since it shows that the measured
  // rate is off.
  return length <= kLongest ? length : 0;
}

// Allows a difference of a tenth of the recorded length, but at least 5 s: 360 s for an hour, 5 s
// for a 30 s recording. Without a recorded length nothing can be judged wrong.
bool length_wrong(double file_dur, double recorded) {
  if (!(recorded > 0)) return false;
  if (!(file_dur > 0)) return true;
  return std::abs(file_dur - recorded) > std::max(5.0, recorded / 10);
}

// Adds the time since the previous tick, scaled by the speed: 0.5 s at speed 1.5 moves the clock
// by 0.75 s, never past the length.
void tick(KeptClock& c, double now, bool playing, double speed) {
  if (playing && c.ticked && now > *c.ticked) c.pos = std::min(c.length, c.pos + (now - *c.ticked) * speed);
  // Forgetting the last tick while not playing keeps a pause out of the clock; the first tick
  // after it only sets a new starting point.
  c.ticked = playing ? std::optional<double>(now) : std::nullopt;
}

std::pair<double, double> timeline(const Tile& t) {
  if (t.kept) return {t.kept->pos, t.kept->length};
  const PlayerState& st = t.video->state();
  return {st.pos, st.dur};
}

bool seekable(const Watch& w) {
  if (w.tiles.empty() || !w.single()) return false;
  const Tile& t = w.current();
  const PlayerState& st = t.video->state();
  // A stream that was seekable once still counts while it has a duration, so a passing report of
  // "not seekable" does not change the answer.
  return st.seekable || (t.was_seekable && st.dur > 0);
}

std::optional<std::pair<double, double>> live_window(const Watch& w) {
  if (w.tiles.empty() || !w.single() || seekable(w)) return std::nullopt;
  const auto& range = w.current().video->state().range;
  if (!range || range->second - range->first < 60) return std::nullopt;
  return range;
}

// Moves 10 s per press or 60 s while the key repeats, counted from the pending target if there is
// one, so quick presses add up: from 100, two repeats to the right give 160, then 220.
double seek_step(std::optional<double> target, double pos, bool left, bool repeat, double origin,
                 double span) {
  const double step = (repeat ? 60.0 : 10.0) * (left ? -1.0 : 1.0);
  // A negative span would put the upper bound below the lower one, which std::clamp does not
  // allow.
  return std::clamp(target.value_or(pos) + step, origin, origin + std::max(span, 0.0));
}

// ---------------------------------------------------------------------------------------------
// Supervision.

void supervise(Watch& w, Host& h, double now, std::vector<Act>& acts) {
  if (w.tiles.size() == 1) w.enlarged = false;
  // Stays set after the watch shrinks to one tile again; end_frame uses it to decide whether the
  // set of channels is worth storing.
  if (w.tiles.size() > 1) w.was_multi = true;

  std::vector<int64_t> live_ids;
  for (const auto& t : w.tiles)
    if (auto id = t.live_id()) live_ids.push_back(*id);

  // The sports schedule feeds the switch to another channel of the same game.
  if (!live_ids.empty() && h.schedule && h.request_events) {
    Schedule s = h.schedule();
    // This runs every frame, so nothing is asked while a request is pending. A loaded schedule is
    // refreshed after 300 s, except in the demo; a first load that failed is not asked for again
    // here.
    if (!s.pending) {
      if (!s.loaded && !s.failed) h.request_events(false);
      else if (s.loaded && !h.demo && s.age_secs > 300) h.request_events(true);
    }
  }

  for (Tile& t : w.tiles) {
    // Poll comes before any reading of the state, because the player refreshes its state there. At
    // most one event per tile is handled in a frame.
    mpv::Polled ev = t.video->poll();
    const PlayerState& st = t.video->state();
    double pos = st.pos, dur = st.dur;
    const bool buffering = st.buffering;
    t.was_seekable |= st.seekable;
    // The player can report no duration around the end of a file; the last known one then lets the
    // test for an early end still work.
    if (dur > 0) t.last_dur = dur;
    else dur = t.last_dur;
    // Both limits must hold. At 3000 of 3600 s the end came early; at 92 of 100 s it did not, as
    // only 8 s are missing.
    const bool early = dur > 0 && pos < 0.95 * dur && dur - pos > 10;

    // A moving position proves that the stream works, so the count of reloads starts over and
    // later trouble gets the full number again.
    if (pos > 0 && !buffering) {
      t.retries = 0;
      t.started = true;
      if (!t.first_play) t.first_play = now;
    }
    // A kept recording whose file tells a wrong length keeps its own clock over the length it
    // was recorded for (decided once the file tells one).
    const bool playing = t.started && !st.paused && !buffering;
    const double speed = h.store.speed > 0 ? double(h.store.speed) : 1.0;
    if (!t.kept && t.req.length_s > 0 && st.dur > 0 && length_wrong(st.dur, t.req.length_s))
      t.kept = KeptClock{t.req.length_s, 0, std::nullopt};
    // With no recorded length (the program stopped before it wrote the end), a kept recording
    // measures the byte rate it plays at; the length that rate gives its file stands in for the
    // recorded one, and is refined while the measure runs.
    if (!(t.req.length_s > 0) && t.req.file_bytes > 0) {
      if (!t.kept && !t.gauge) t.gauge = ByteGauge{};
      if (t.gauge) {
        ByteGauge& g = *t.gauge;
        if (playing && !g.from && st.read_bytes > 0) g.from = st.read_bytes;  // once the player tells one
        if (g.from) tick(g.played, now, playing, speed);
        const uint64_t file = t.req.file_bytes;
        // The counts are unsigned, so a reading below the starting point must give 0 instead of
        // wrapping to a huge number.
        const uint64_t read = g.from && st.read_bytes > *g.from ? st.read_bytes - *g.from : 0;
        const double est = st.read_bytes <= file ? estimated_length(file, read, g.played.pos) : 0;
        if (est > 0 && t.kept) {
          // A refined estimate can be shorter than the place already reached, so the position is
          // pulled back inside it.
          t.kept->length = est;
          t.kept->pos = std::min(t.kept->pos, est);
        } else if (est > 0 && st.dur > 0 && length_wrong(st.dur, est)) {
          // The place is the share of the file read so far.
          t.kept = KeptClock{est, est * static_cast<double>(st.read_bytes) / static_cast<double>(file), std::nullopt};
        }
      }
    }
    if (t.kept) {
      tick(*t.kept, now, playing, speed);
      if (playing) repaint(h, 1);  // the clock's seconds
    }

    // A live channel joins the recents after a minute of play, once.
    if (t.first_play && t.req.recent && !t.recent_added) {
      if (now - *t.first_play >= 60) {
        t.recent_added = true;
        store::Recent r = *t.req.recent;
        r.updated = h.now_ms();
        h.store.add_recent(std::move(r));
        if (h.save) h.save();
      } else {
        repaint(h, 60 - (now - *t.first_play));
      }
    }

    // Shuffle sees the event before the general handling below. Once the next episode is loaded
    // the event is cleared, or the old episode's end would be handled as an error or as leaving.
    if (t.shuffle && ev.kind != mpv::Polled::Kind::Nothing) {
      bool advance = false;
      const bool ended = ev.kind == mpv::Polled::Kind::Ended;
      // A break-off in the middle of an episode does not advance; the event goes on to the
      // handling below, which shows it as dropped.
      if (ended && early && t.started) {
        advance = false;
      } else if (ended && t.started) {
        t.shuffle->failures = 0;
        advance = true;
      } else {
        t.shuffle->failures += 1;
        // The first and second failure in a row move on to another episode, the third stops there
        // and shows its error. An episode that plays to its end sets the count back to 0.
        advance = t.shuffle->failures <= 2;
      }
      if (advance && h.shuffle_next) {
        if (auto r = h.shuffle_next(*t.shuffle)) {
          load_episode(t, std::move(*r), h.track_options ? h.track_options() : player::Options{});
          ev = mpv::Polled{};
        }
      }
    }

    std::optional<api::Item> other;
    bool other_asked = false;
    // A live stream can hang without reporting any event. Buffering for 15 s without a break
    // counts as a failure, but only if another feed is there to switch to.
    if (!t.was_seekable && ev.kind == mpv::Polled::Kind::Nothing && buffering && t.started &&
        !t.error && !t.retry_due) {
      if (!t.stall_since) {
        t.stall_since = now;
        repaint(h, 15);
      } else if (now - *t.stall_since < 15) {
        repaint(h, 15 - (now - *t.stall_since));
      } else {
        t.stall_since.reset();
        if (h.other_feed) other = h.other_feed(t, live_ids);
        other_asked = true;
        if (other) {
          // With another feed the limit below is 1, so this count makes the made-up failure switch
          // at once instead of reloading the hung stream first.
          t.retries = 1;
          ev = mpv::Polled{mpv::Polled::Kind::Failed, ""};
        } else {
          // Nothing carries the game: test again 15 s from now.
          t.stall_since = now;
          repaint(h, 15);
        }
      }
    } else {
      t.stall_since.reset();
    }

    if (ev.kind != mpv::Polled::Kind::Nothing && !t.was_seekable && !other_asked && h.other_feed)
      other = h.other_feed(t, live_ids);

    if (ev.kind != mpv::Polled::Kind::Nothing) {
      const bool ended = ev.kind == mpv::Polled::Kind::Ended;
      if (t.was_seekable) {
        if (ended && early) t.error = TileError{DROPPED, ""};
        else if (ended && w.tiles.size() == 1) acts.push_back(act::Back{});
        else if (ended) t.error = TileError{ENDED, ""};
        else t.error = TileError{DIDNT_OPEN, ev.text};
      } else {
        // Each failure below the limit reloads after 2 s. With another feed the second failure in
        // a row switches to it; without one the fourth shows the error.
        const uint32_t limit = other ? 1 : 3;
        if (t.retries < limit) {
          t.retries += 1;
          t.retry_due = now + 2;
        } else if (other) {
          // The channel's id and title are taken before the switch, because tuning replaces the
          // tile's request.
          if (auto id = t.live_id()) t.tried.push_back(*id);
          if (h.toast) h.toast(fmt::format("{} stopped. Switched to {}.", t.req.title, other->name));
          // `tune` empties `tried`; the list survives the switch.
          std::vector<int64_t> tried = std::move(t.tried);
          if (h.tune) h.tune(t, *other);
          t.tried = std::move(tried);
        } else if (ended) {
          t.error = TileError{STOPPED, ""};
        } else {
          t.error = TileError{NOT_PLAYING, ev.text};
        }
      }
    }

    if (t.retry_due) {
      if (now >= *t.retry_due) {
        t.retry_due.reset();
        // Loading the address again joins a live stream at its current point, so the tile is no
        // longer behind.
        t.behind = false;
        t.video->cmd({"loadfile", t.req.url});
      } else {
        repaint(h, *t.retry_due - now);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Actions.

Applied apply(Watch& w, Host& h, double now, const std::vector<Act>& acts) {
  Applied out;
  auto tune = [&](Tile& t, const api::Item& c) {
    if (h.tune) h.tune(t, c);
  };
  for (const Act& a : acts) {
    if (w.tiles.empty()) break;
    // Looked up afresh for each action, since an earlier one may have closed a tile or selected
    // another.
    Tile& cur = w.current();
    std::visit(
        overload{
            [&](const act::Back&) {
              if (w.enlarged) w.enlarged = false;
              else out.leave = true;
            },
            [&](const act::Pause&) { w.pause(); },
            [&](const act::ToggleControls&) {
              if (w.controls_shown) {
                w.controls_dismissed = true;
              } else {
                w.controls_dismissed = false;
                w.last_activity = now;
              }
            },
            [&](const act::SeekBy& x) {
              const PlayerState& st = cur.video->state();
              if (cur.kept) {
                kept_seek(cur, cur.kept->pos + x.s);
              } else if (st.seekable) {
                cur.gauge.reset();  // a measure of the byte rate starts again after the jump
                cur.video->cmd({"seek", shortest(x.s), "relative+exact"});
              } else if (st.range) {
                // The reported position lags behind a seek just sent. Presses less than 1 s apart
                // therefore build on the last target: from 100, two presses of +10 aim at 110 and
                // then 120.
                double base = w.seek_chain.valid && now - w.seek_chain.at < 1 ? w.seek_chain.target : st.pos;
                if (auto r = live_seek(cur, base + x.s)) w.seek_chain = SeekChain{true, *r, now};
                else w.seek_chain.valid = false;
              }
            },
            [&](const act::SeekTo& x) {
              if (cur.kept) kept_seek(cur, x.t);
              else if (cur.video->state().range) live_seek(cur, x.t);
              else {
                cur.gauge.reset();
                cur.video->cmd({"seek", fmt::format("{:.1f}", x.t), "absolute"});
              }
            },
            [&](const act::Volume& x) {
              int64_t v = h.store.volume + x.d;
              h.store.volume = v < 1 ? 0 : v > 100 ? 100 : v;
              w.muted = false;
              w.volume_badge_at = now;
            },
            [&](const act::StartOver& x) {
              // Leaves only this handler; the remaining actions and the sound update after the
              // visit still run.
              if (!h.on_now || !h.play_timeshift) return;
              if (auto p = h.on_now(x.c.id)) h.play_timeshift(x.c, *p);
            },
            [&](const act::RecordShow& x) {
              if (!h.on_now || !h.record_show) return;
              if (auto p = h.on_now(x.c.id)) h.record_show(x.c, *p);
            },
            [&](const act::Favorite& x) {
              if (h.toggle_fav) h.toggle_fav(x.c);
            },
            [&](const act::AddScreen&) {
              if (h.open_picker) h.open_picker(std::nullopt);
            },
            [&](const act::ReplaceScreen&) {
              if (h.open_picker) h.open_picker(w.active);
            },
            [&](const act::CloseScreen&) {
              if (w.tiles.size() < 2) return;
              w.tiles.erase(w.tiles.begin() + static_cast<std::ptrdiff_t>(w.active));
              // The index now points at the tile that followed the closed one, or at the new last
              // tile: closing index 3 of four selects index 2.
              w.active = std::min(w.active, w.tiles.size() - 1);
              w.enlarged = false;
              w.menu.reset();
              out.release_focus = true;
            },
            [&](const act::Enlarge&) {
              if (w.enlarged) w.enlarged = false;
              else if (w.tiles.size() >= 2) w.enlarged = true;
            },
            [&](const act::Mute&) {
              w.muted = !w.muted;
              w.volume_badge_at = now;
            },
            [&](const act::FullScreen&) {
              if (w.phone) {
                w.full_video = !w.full_video;
              } else {
                w.full_screen = !w.full_screen;
                if (h.set_full_screen) h.set_full_screen(w.full_screen);
              }
            },
            [&](const act::Select& x) { w.active = std::min(x.i, w.tiles.size() - 1); },
            [&](const act::Menu& x) {
              if (w.menu == x.m) w.menu.reset();
              else w.menu = x.m;
            },
            [&](const act::Retry& x) {
              if (x.i >= w.tiles.size()) return;
              Tile& t = w.tiles[x.i];
              t.error.reset();
              t.retries = 0;
              t.behind = false;
              if (t.shuffle) t.shuffle->failures = 0;
              double pos = t.video->state().pos;
              // Set before the load, because the player reads it when the file opens. The place is
              // rounded to whole seconds, so 83.6 becomes 84. A live tile gets no start and joins
              // at the current point.
              if (t.was_seekable && pos > 0) t.video->set("start", std::to_string(std::llround(pos)));
              t.video->cmd({"loadfile", t.req.url});
              out.release_focus = true;
            },
            [&](const act::Speed& x) {
              h.store.speed = x.x;
              cur.video->set("speed", shortest(x.x));
              w.menu.reset();
            },
            [&](const act::Picture& x) {
              h.store.picture = x.v;
              auto [keep, pan, aspect] = picture_props(x.v);
              for (auto& t : w.tiles) {
                t.video->set("keepaspect", keep);
                t.video->set("panscan", pan);
                t.video->set("video-aspect-override", aspect);
              }
              w.menu.reset();
            },
            [&](const act::Track& x) {
              cur.video->set(x.p, x.id);
              std::optional<std::string> keep;
              // The choice is remembered as "no" or as a language, not as a track number, which
              // would mean nothing in another file. A track without a language applies to this
              // playback alone.
              if (x.id == "no") keep = "no";
              else if (x.lang) keep = *x.lang;
              if (keep) {
                (x.p == "aid" ? h.store.audio_lang : h.store.sub_lang) = *keep;
                if (h.save) h.save();
              }
              w.menu.reset();
            },
            [&](const act::NextChannel& x) {
              if (!h.next_channel) return;
              if (auto c = h.next_channel(x.d)) tune(cur, *c);
            },
            [&](const act::ChannelNumber& x) {
              if (!h.channel_by_number) return;
              if (auto c = h.channel_by_number(x.n)) tune(cur, *c);
            },
            [&](const act::ShuffleNext&) {
              if (!cur.shuffle || !h.shuffle_next) return;
              if (auto r = h.shuffle_next(*cur.shuffle))
                load_episode(cur, std::move(*r), h.track_options ? h.track_options() : player::Options{});
            },
            [&](const act::GoLive&) {
              cur.behind = false;
              cur.video->set("pause", "no");
              cur.video->cmd({"loadfile", cur.req.url});
            },
            [&](const act::PreviousChannel&) {
              if (!h.previous_item) return;
              if (auto c = h.previous_item()) {
                Tile& first = w.tiles.front();
                std::optional<int64_t> before = first.live_id();
                tune(first, *c);
                // Written after the tune so that it overrides any change the tune made, and a
                // second press leads back to the channel just left.
                h.back_to = before;
              }
            },
            [&](const act::SleepTimer& x) {
              h.sleep_at = x.t;
              w.menu.reset();
            },
            [&](const act::AudioDelay& x) {
              h.store.audio_delay_ms = std::clamp<int64_t>(h.store.audio_delay_ms + x.d, -2000, 2000);
              if (h.save) h.save();
              // The setting is kept in milliseconds while the player takes seconds: 150 becomes
              // "0.150".
              std::string v = fmt::format("{:.3f}", double(h.store.audio_delay_ms) / 1000.0);
              for (auto& t : w.tiles) t.video->set("audio-delay", v);
            },
            [&](const act::Tune& x) {
              if (w.tiles.size() == 1) h.back_to = w.tiles.front().live_id();
              tune(cur, x.c);
              // Has to be tested before the menu is cleared on the next line.
              if (w.menu == Menu::MiniGuide) w.last_activity = now - 3;
              w.menu.reset();
              out.release_focus = true;
            },
            [&](const act::ClearRecent&) {
              h.store.recent.clear();
              h.back_to.reset();
              if (h.save) h.save();
            },
            [&](const act::Options&) {
              if (w.options_id && h.show_options) h.show_options(w.options_id);
            },
            [&](const act::Corner&) {
              w.corner = true;
              w.menu.reset();
              out.release_focus = true;
            },
        },
        a);
    // Only the active tile is audible.
    const std::string volume = std::to_string(h.store.volume);
    // Repeated after every action, so a change of active tile, mute or volume reaches all players
    // whichever action caused it.
    for (size_t i = 0; i < w.tiles.size(); ++i) {
      w.tiles[i].video->set("mute", i == w.active && !w.muted ? "no" : "yes");
      w.tiles[i].video->set("volume", volume);
    }
  }
  return out;
}

// Runs the closing steps of a frame and returns true when the watch is to be left, either on
// request or because the sleep time has come.
bool end_frame(Watch& w, Host& h, bool leave) {
  if (w.was_multi && !w.tiles.empty() &&
      std::all_of(w.tiles.begin(), w.tiles.end(), [](const Tile& t) { return t.req.recent.has_value(); })) {
    std::vector<int64_t> ids;
    for (const auto& t : w.tiles) {
      int64_t id = t.req.recent->stream_id;
      // Adult channels are left out of the stored set, so it can be shorter than the number of
      // tiles.
      if (!(h.id_adult && h.id_adult(id))) ids.push_back(id);
    }
    // Comparing first avoids a save on every frame.
    if (h.store.multiscreen != ids) {
      h.store.multiscreen = std::move(ids);
      if (h.save) h.save();
    }
  }
  if (h.sleep_at && *h.sleep_at - h.now_ms() <= 0) leave = true;
  if (!leave) return false;
  h.sleep_at.reset();
  if (w.full_screen) {
    w.full_screen = false;
    if (h.set_full_screen) h.set_full_screen(false);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Player operations.

std::optional<double> live_seek(Tile& t, double target) {
  const PlayerState& st = t.video->state();
  if (!st.range) return std::nullopt;
  double lo = st.range->first + 0.5;
  // Keeps the target off both edges of the held range: 100 to 160 allows 100.5 to 159. For a very
  // short range the upper bound is raised to the lower one, as std::clamp requires.
  double hi = std::max(st.range->second - 1, lo);
  double to = std::clamp(target, lo, hi);
  // A jump of half a second or less is not sent, and the empty result makes the caller drop its
  // chain of presses.
  if (std::abs(to - st.pos) <= 0.5) return std::nullopt;
  t.video->cmd({"seek", fmt::format("{:.2f}", to), "absolute+exact"});
  t.behind = true;
  return to;
}

void kept_seek(Tile& t, double target) {
  // A length above zero is needed for the division below. With a length of 5400 s, a target of
  // 1350 s is sent as 25.000 percent.
  if (!t.kept || !(t.kept->length > 0)) return;
  KeptClock& c = *t.kept;
  c.pos = std::clamp(target, 0.0, c.length);
  // An estimated length stays as it stood: the measure cannot follow the jump.
  t.gauge.reset();
  // The file's times cannot place the point: the player seeks to the same share of the file,
  // by its bytes, at the nearest key frame.
  t.video->cmd({"seek", fmt::format("{:.3f}", c.pos / c.length * 100), "absolute-percent+keyframes"});
}

void load_episode(Tile& t, PlayReq r, const player::Options& track) {
  // Clears the start point that a retry may have left, or the new episode would open in the
  // middle.
  t.video->set("start", "none");
  for (const auto& [k, v] : track) t.video->set(k, v);
  // The old episode's position would otherwise count as play of the new one in the next frame and
  // mark it as started.
  t.video->set_pos(0);
  t.video->cmd({"loadfile", r.url});
  t.error.reset();
  t.retries = 0;
  t.started = false;
  t.last_dur = 0;
  t.kept.reset();
  t.gauge.reset();
  t.retry_due.reset();
  t.behind = false;
  t.req = std::move(r);
}

// Gives the values for keepaspect, panscan and video-aspect-override, in that order. "fill" keeps
// the shape and crops the overhang, "stretch" gives up the shape, and any unknown value shows the
// whole picture in its own shape.
std::tuple<std::string, std::string, std::string> picture_props(const std::string& v) {
  // Without a forced shape, the stream's own display shape ("-1"; "no" would take its pixels as
  // square and squeeze an anamorphic picture).
  if (v == "16:9") return {"yes", "0", "16:9"};
  if (v == "4:3") return {"yes", "0", "4:3"};
  if (v == "fill") return {"yes", "1.0", "-1"};
  if (v == "stretch") return {"no", "0", "-1"};
  return {"yes", "0", "-1"};
}

}  // namespace tulvitv::app::watch
