/*
 * Lets tests drive the watching model without a real player or network. A test holds a Script by
 * shared pointer and the ScriptedPlayer inside a tile holds the same one, so state or events set
 * by the test reach the next poll, and commands sent by the model can be read back. Rig plays the
 * application: its host() hands out callbacks that record into the Rig's own fields or answer from
 * them. Players opened through that host get fresh scripts, kept in `opened`; watch_of instead
 * starts from scripts the test already made.
 */
#pragma once
// A scripted player and a recording host for the watching-state tests: the test sets what the
// player reports and what its next poll returns, and reads back every command and property.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/watch/watch.hpp"
#include "store/store.hpp"

namespace tulvitv::testing {

using namespace tulvitv::app;
using namespace tulvitv::app::watch;
namespace api = tulvitv::api;

struct Script {
  PlayerState st;
  std::deque<mpv::Polled> events;  // returned by the next polls, then nothing
  std::vector<std::vector<std::string>> cmds;
  std::vector<std::pair<std::string, std::string>> props;
  std::vector<mpv::Track> audio, subs;  // what `tracks` lists

  void ends() { events.push_back({mpv::Polled::Kind::Ended, ""}); }
  void fails(std::string text) { events.push_back({mpv::Polled::Kind::Failed, std::move(text)}); }
  // Counts the commands whose first word is "loadfile"; an empty command is skipped before its
  // first word is read.
  size_t loads() const {
    size_t n = 0;
    for (auto& c : cmds) n += !c.empty() && c[0] == "loadfile";
    return n;
  }
  // The last value set wins, since props keeps every set in order: "pause" set to yes, then no,
  // gives no. Empty when the name was never set.
  std::optional<std::string> prop(const std::string& name) const {
    std::optional<std::string> v;
    for (auto& [k, x] : props)
      if (k == name) v = x;
    return v;
  }
};

class ScriptedPlayer final : public Player {
 public:
  explicit ScriptedPlayer(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  // Hands out one event per call, oldest first; with the queue empty it returns a default Polled.
  mpv::Polled poll() override {
    if (s_->events.empty()) return {};
    auto e = s_->events.front();
    s_->events.pop_front();
    return e;
  }
  const PlayerState& state() const override { return s_->st; }
  void cmd(const std::vector<std::string>& a) override { s_->cmds.push_back(a); }
  void set(const std::string& n, const std::string& v) override { s_->props.emplace_back(n, v); }
  // Moves the reported position at once and leaves no entry in cmds or props, so a seek made this
  // way shows only in st.pos.
  void set_pos(double p) override { s_->st.pos = p; }
  std::vector<mpv::Track> tracks(const std::string& kind) const override {
    return kind == "audio" ? s_->audio : kind == "sub" ? s_->subs : std::vector<mpv::Track>{};
  }

 private:
  std::shared_ptr<Script> s_;
};

// A playing live channel: position moving, not buffering.
inline PlayerState playing_live(double pos = 5) {
  PlayerState st;
  st.pos = pos;
  st.buffering = false;
  return st;
}

// The id goes into both the address and the recent entry: live(7) ends in 7.ts and is titled
// "Channel 7" unless a title is given.
inline PlayReq live(int64_t id, std::string title = "") {
  PlayReq r;
  r.url = "http://127.0.0.1:1/live/u/p/" + std::to_string(id) + ".ts";
  r.title = title.empty() ? "Channel " + std::to_string(id) : title;
  store::Recent rec;
  rec.stream_id = id;
  rec.name = r.title;
  r.recent = rec;
  return r;
}

// Address and resume key are fixed, so two films with different titles still share one resume key.
inline PlayReq film(std::string title = "Film") {
  PlayReq r;
  r.url = "http://127.0.0.1:1/movie/u/p/9.mp4";
  r.title = std::move(title);
  store::Resume res;
  res.key = "movie:9";
  r.resume = res;
  return r;
}

// The application side: a fresh profile and recorders for every service.
struct Rig {
  store::Store store = store::Store::default_();
  std::optional<int64_t> sleep_at;
  std::optional<int64_t> back_to;
  std::optional<std::pair<int64_t, int64_t>> current_channel;
  std::optional<Playing> playing;
  // Stands still until a test changes it.
  int64_t wall_ms = 1'700'000'000'000;
  int saves = 0;
  std::vector<std::string> toasts;
  std::vector<double> repaints;
  std::vector<std::shared_ptr<Script>> opened;  // every player opened, in order
  // Entry i belongs to opened[i]; a failed open adds to neither.
  std::vector<bool> quiet;                      // the quiet flag of each open
  std::optional<std::string> open_fails_at;     // an address whose open fails
  std::vector<std::string> outside;
  int end_watches = 0;
  std::vector<std::optional<api::Item>> feeds;  // what `other_feed` answers, in turn
  int feed_asks = 0;
  std::vector<std::pair<std::string, int64_t>> tunes;  // (tile title, channel id)
  std::vector<bool> fullscreen_calls;
  std::vector<std::pair<std::string, int64_t>> timeshifts;
  std::vector<int64_t> adult;
  std::vector<api::Item> channels;  // for `channel_by_number`

  // The callbacks capture this Rig by pointer, so it must outlive the Host and must not be moved
  // while the Host is in use.
  Host host() {
    Host h{store, sleep_at, back_to, current_channel, playing};
    h.now_ms = [this] { return wall_ms; };
    h.save = [this] { ++saves; };
    h.toast = [this](const std::string& t) { toasts.push_back(t); };
    h.repaint_in = [this](double s) { repaints.push_back(s); };
    h.open = [this](const PlayReq& r, bool q) -> std::expected<std::unique_ptr<Player>, std::string> {
      if (open_fails_at && r.url == *open_fails_at) return std::unexpected("could not open " + r.title);
      auto s = std::make_shared<Script>();
      opened.push_back(s);
      quiet.push_back(q);
      return std::make_unique<ScriptedPlayer>(s);
    };
    h.play_outside = [this](const PlayReq& r) { outside.push_back(r.url); };
    h.end_watch = [this] { ++end_watches; };
    h.other_feed = [this](const Tile&, const std::vector<int64_t>&) -> std::optional<api::Item> {
      ++feed_asks;
      if (feeds.empty()) return std::nullopt;
      auto f = feeds.front();
      // The last answer stays and repeats: with feeds {A, B}, three asks give A, B, B. An empty
      // optional in the list is an answer too.
      if (feeds.size() > 1) feeds.erase(feeds.begin());
      return f;
    };
    h.tune = [this](Tile& t, const api::Item& c) {
      // Recorded before the request is replaced, so the title is that of the channel being left.
      tunes.emplace_back(t.req.title, c.id);
      t.req = live(c.id, c.name);
      t.tried.clear();
      t.retries = 0;
      t.error.reset();
    };
    h.id_adult = [this](int64_t id) { return std::find(adult.begin(), adult.end(), id) != adult.end(); };
    h.set_full_screen = [this](bool on) { fullscreen_calls.push_back(on); };
    h.channel_by_number = [this](int64_t n) -> std::optional<api::Item> {
      for (auto& c : channels)
        if (c.num == n) return c;
      return std::nullopt;
    };
    return h;
  }
};

// A watching state over scripted players, one per request.
inline Watch watch_of(std::vector<std::pair<PlayReq, std::shared_ptr<Script>>> tiles, double now = 0) {
  std::vector<Tile> ts;
  for (auto& [r, s] : tiles) ts.push_back(Tile::open(std::make_unique<ScriptedPlayer>(s), r));
  return Watch::start(std::move(ts), now, false, false);
}

}  // namespace tulvitv::testing
