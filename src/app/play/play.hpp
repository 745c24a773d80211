#pragma once
// Play requests and the parental gate: what a pick turns into, whether it may play, and where it
// plays. Plain functions over plain values; the application object (`App::live_req`,
// `App::guarded`, `App::play`, `App::save_progress`, the progress step) calls them on the UI
// thread and applies their answers to its own state.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "player.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// One thing to play.
struct PlayReq {
  std::string url;
  std::string title;
  std::optional<store::Resume> resume;  // films and episodes: makes the app keep a `Playing`
  std::optional<store::Recent> recent;  // non-adult live channels: joins the recents once played
  int64_t start_secs = 0;               // 0 plays from the start
  bool replay = false;                  // a catch-up replay of a past programme: never live
  double length_s = 0;                  // a kept recording: its length as recorded, seconds (0 unknown)
  uint64_t file_bytes = 0;              // a kept recording: its file's size in bytes (0 unknown)

  bool operator==(const PlayReq&) const = default;
};

// The film or episode being played, with what the resume saver needs.
struct Playing {
  store::Resume resume;
  int64_t started_ms = 0;    // wall clock, ms since 1970
  int64_t start_pos_ms = 0;  // start_secs × 1000
  std::shared_ptr<player::Progress> progress;  // absent for an outside player that reports nothing
  int64_t last_save_ms = 0;
};

// Requests waiting for the next frame; always replaced whole. Absent when nothing waits.
using PlayQueue = std::optional<std::vector<PlayReq>>;

inline constexpr std::string_view NOT_IN_KIDS = "Not in Kids.";

// In demo mode the address from KESTO_STREAM_<id>, else KESTO_STREAM, else `url`; outside demo
// mode `url` (`demo::stream`, which `App::demo_stream` also calls).
std::string demo_stream(bool demo, int64_t stream_id, const std::string& url);

// What the app knows when it builds a request.
struct PlayCtx {
  std::optional<api::Account> account;
  std::string live_format = "ts";
  bool kids = false;
  bool demo = false;
  std::optional<int64_t> server_offset;  // seconds; the signed-in account's server clock offset
};

// The request for a live channel, or none (refused in Kids mode, or nobody signed in).
// `cat_adult`: `App::cat_adult(Live, category)` (the Kids rule included); `in_adult_set`: the
// category is in the Live catalogue's adult category set.
std::optional<PlayReq> live_req(const PlayCtx& c, const api::Item& ch, bool cat_adult,
                                bool in_adult_set, int64_t now_ms);

// The adult flag the gate gets for a channel: its own flag, else `cat_adult`.
inline bool channel_adult(const api::Item& ch, bool cat_adult) { return ch.adult || cat_adult; }

// "%Y-%m-%d:%H-%M" of `start`: shifted by the server's clock offset and written as is when there
// is one, else in local time; empty when the instant cannot be represented.
std::string timeshift_start(int64_t start, std::optional<int64_t> server_offset);
// The programme's length in whole minutes, rounded up, at least 1.
int64_t timeshift_minutes(int64_t start, int64_t stop);
// The request for a past programme, or none when nobody is signed in.
std::optional<PlayReq> timeshift_req(const PlayCtx& c, const api::Item& ch,
                                     const api::Programme& p);

// Whether a past programme can be replayed now (`now` in whole seconds).
bool catchup_ok(int64_t archive_days, int64_t start, int64_t stop, int64_t now);

// The parental gate's decision for one action.
enum class Gate { Run, RefuseKids, Park };
Gate gate(bool adult, bool kids, bool adult_unlocked);

// `App::run`'s Kids check for a `Play` request: allowed only with a `recent` (checked as Live by
// stream id) or a `resume` (as Movie when its kind is "Movie", else as Series, by its id) whose
// item is not adult. `id_adult` is `App::id_adult`.
bool kids_allows(const PlayReq& r, const std::function<bool(api::Kind, int64_t)>& id_adult);

// Where one request goes.
enum class Route { Queue, Toast, Outside };
struct Dispatch {
  Route route = Route::Outside;
  std::string toast;  // the load error text for Route::Toast
};
// By the `player` setting; `available` (normally `mpv::available`) is asked only for "app" and
// "auto".
Dispatch route(const std::string& player,
               const std::function<std::expected<void, std::string>()>& available);

// The toast after an outside player started.
std::string outside_toast(const std::string& title, const std::string& player_name);

// The `Playing` kept for a request with a resume record; none without one.
std::optional<Playing> start_playing(const PlayReq& r, std::shared_ptr<player::Progress> progress,
                                     int64_t now_ms);

// The resume record to hand to `Store::save_resume`, or none when nothing is to be saved (a
// reported position not above 0).
std::optional<store::Resume> save_point(const Playing& p, int64_t now_ms);

// The frame loop's progress step for a `Playing`.
enum class Step { Keep, Save, End };
Step progress_step(const Playing& p, bool focus_regained, int64_t now_ms);

// An outside player that started: its shown name and, when it reports progress, the shared
// progress.
struct Started {
  std::string name;
  std::shared_ptr<player::Progress> progress;
};

// The application fields and services that dispatching touches: `App::play`, `App::play_outside`
// and the progress step are thin calls of the functions below with these filled from the App.
struct PlayHost {
  store::Store& store;
  PlayQueue& play_queue;
  std::optional<Playing>& playing;
  std::function<void(const std::string&)> toast;
  std::function<void()> repaint;
  // Ends a running shuffle and cancels a waiting shuffle start.
  std::function<void()> end_shuffle;
  // `player::play` of the outside players: the `player` setting, address, title, start second,
  // whether a resume record is present, and the buffer profile.
  std::function<std::expected<Started, std::string>(const std::string&, const std::string&,
                                                    const std::string&, int64_t, bool, player::Buffer)>
      launch;
  // `mpv::available`.
  std::function<std::expected<void, std::string>()> available;
  // Hands the changed profile to the background writer (`App::save_store`).
  std::function<void()> save;
};

// `App::save_progress`: writes the resume point of `p` and saves the profile.
void save_progress(PlayHost& h, const Playing& p, int64_t now_ms);
// `App::play_outside`.
void play_outside(PlayHost& h, const PlayReq& r, int64_t now_ms);
// `App::play`: saves and ends `playing`, ends the shuffle, then queues the request for the
// built-in player or hands it to an outside one.
void play(PlayHost& h, const PlayReq& r, int64_t now_ms);
// The frame loop's progress step: acts on `progress_step` for the current `playing`.
void progress_tick(PlayHost& h, bool focus_regained, int64_t now_ms);

}  // namespace tulvitv::app
