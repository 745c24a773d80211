// Play requests and the parental gate: request building, catch-up windows, routing between the
// built-in and the outside players, and resume points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/play/play.hpp"
#include "app/play/progress.hpp"
#include "mpv/api.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using namespace tulvitv::app;
using tulvitv::testing::EnvGuard;

namespace {

// The trailing slash, the space in the user name and the '@' and '/' in the password are there on
// purpose: the address tests expect one slash after the port, and %20, %40 and %2F inside the
// path.
const api::Account ACCOUNT{"http://tv.example.test:8080/", "ann smith", "p@ss/1"};

// Kids mode, demo mode and the server offset keep their defaults here; a test that depends on one
// of them sets it on its own copy.
PlayCtx signed_in() {
  PlayCtx c;
  c.account = ACCOUNT;
  c.live_format = "m3u8";
  return c;
}

// The id, the name and the three archive days are spelled out again in the expected addresses,
// titles and records below, so a change here has to be made there as well.
api::Item news() {
  api::Item ch;
  ch.id = 101;
  ch.name = "News 24";
  ch.icon = "http://logo/n.png";
  ch.num = 7;
  ch.archive_days = 3;
  ch.category_id = "12";
  return ch;
}

TEST(LiveReq, BuildsAddressTitleAndRecent) {
  // The two flags are the adult marks of the category and of the adult set, in the order of the
  // table in the next test. The last argument is the present time in milliseconds and must come
  // back unchanged as the recent's `updated`.
  auto r = live_req(signed_in(), news(), false, false, 1'700'000'000'123);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->url, "http://tv.example.test:8080/live/ann%20smith/p%40ss%2F1/101.m3u8");
  EXPECT_EQ(r->title, "News 24");
  // A live channel has no position to return to, hence no resume record and a start of 0.
  EXPECT_FALSE(r->resume);
  EXPECT_EQ(r->start_secs, 0);
  ASSERT_TRUE(r->recent);
  store::Recent want;
  want.stream_id = 101;
  want.name = "News 24";
  want.icon = "http://logo/n.png";
  want.num = 7;
  want.archive_days = 3;
  want.updated = 1'700'000'000'123;
  EXPECT_EQ(*r->recent, want);
}

TEST(LiveReq, RefusalsAndAdultChannels) {
  auto adult = news();
  adult.adult = true;
  struct Case {
    const char* name;
    bool kids;
    bool account;
    api::Item ch;
    bool cat_adult;
    bool in_adult_set;
    bool request;
    bool recent;
  };
  // Kids mode refuses the whole request for an adult channel or category. Outside Kids mode the
  // same channels get a request, but one without a recent, so they leave no trace in the list of
  // watched channels. The last row has Kids mode on with an ordinary channel and gets both.
  const std::vector<Case> cases{
      {"adult channel in Kids mode", true, true, adult, false, false, false, false},
      {"category not for kids in Kids mode", true, true, news(), true, false, false, false},
      {"nobody signed in", false, false, news(), false, false, false, false},
      {"adult channel plays but never joins the recents", false, true, adult, false, false, true, false},
      {"channel in an adult category, unlocked, still no recent", false, true, news(), true, true, true, false},
      {"the Kids rule alone does not keep a channel from the recents", true, true, news(), false, false, true, true},
  };
  for (const auto& c : cases) {
    // A fresh context each round, so that the account reset for one row does not carry over to the
    // next.
    auto ctx = signed_in();
    ctx.kids = c.kids;
    if (!c.account) ctx.account.reset();
    auto r = live_req(ctx, c.ch, c.cat_adult, c.in_adult_set, 1);
    EXPECT_EQ(r.has_value(), c.request) << c.name;
    // The `recent` column counts only where a request came back; in the refused rows it is never
    // read.
    if (r) {
      EXPECT_EQ(r->recent.has_value(), c.recent) << c.name;
    }
  }
}

TEST(LiveReq, DemoModeTakesTheStreamFromTheEnvironment) {
  // Both variables are set at once to show which one wins: channel 101 has a variable of its own
  // and takes it, while channel 5 has none and falls back to the general one.
  EnvGuard g(platform::Env().set("KESTO_STREAM_101", "file:///demo/101.ts").set("KESTO_STREAM", "file:///demo/any.ts"));
  auto c = signed_in();
  c.demo = true;
  EXPECT_EQ(live_req(c, news(), false, false, 1)->url, "file:///demo/101.ts");
  auto other = news();
  other.id = 5;
  EXPECT_EQ(live_req(c, other, false, false, 1)->url, "file:///demo/any.ts");
  // The variables are still set at this point, so the server address shows that they count in demo
  // mode only.
  c.demo = false;
  EXPECT_EQ(live_req(c, other, false, false, 1)->url, "http://tv.example.test:8080/live/ann%20smith/p%40ss%2F1/5.m3u8");
}

TEST(Timeshift, MinutesRoundUp) {
  struct Case {
    int64_t start, stop, want;
  };
  // Part of a minute counts as a whole one: 60 s gives 1 and 61 s gives 2. A stop before the start
  // still gives 1. In the last case the difference is 2^64 - 1 s, more than an int64_t holds;
  // divided by 60 it is 307445734561825860.25, rounded up to the value shown, so the subtraction
  // must neither overflow nor be cut short.
  for (const auto& c : {Case{1000, 1001, 1}, Case{1000, 1060, 1}, Case{1000, 1061, 2}, Case{1000, 900, 1},
                        Case{0, 7200, 120}, Case{INT64_MIN, INT64_MAX, 307445734561825861}})
    EXPECT_EQ(timeshift_minutes(c.start, c.stop), c.want) << c.start << ".." << c.stop;
}

// Sets TZ for the life of the guard (libc's local time reads it, not the program's settings).
struct Tz {
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid afterwards. tzset makes libc read the variable again.
  explicit Tz(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // A variable that was not set before is removed, not set to an empty text, since libc treats an
  // empty TZ differently from a missing one.
  ~Tz() {
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  std::optional<std::string> saved;
};

TEST(Timeshift, StartTextInServerOrLocalTime) {
  // POSIX counts hours west of UTC as positive, hence the minus for a zone to the east.
  Tz tz("EET-2");  // two hours east of UTC, no summer time
  const int64_t start = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
  // Without a server offset the local zone counts: 22:13 plus two hours is 00:13 on the next day,
  // so the date has to move along with the hour.
  EXPECT_EQ(timeshift_start(start, std::nullopt), "2023-11-15:00-13");
  EXPECT_EQ(timeshift_start(start, int64_t{-5 * 3600}), "2023-11-14:17-13");
  // An offset of 0 is a known offset and means UTC. Were it taken for "not set", the local zone
  // would apply and the text would be 2023-11-15:00-13.
  EXPECT_EQ(timeshift_start(start, int64_t{0}), "2023-11-14:22-13");
  // A time too far off to be written as a date gives an empty text, with or without an offset.
  // With the offset of 10 the addition itself would also go past the int64_t range.
  EXPECT_EQ(timeshift_start(INT64_MAX, std::nullopt), "");
  EXPECT_EQ(timeshift_start(INT64_MAX, int64_t{10}), "");
}

TEST(Timeshift, RequestForAPastProgramme) {
  auto c = signed_in();
  c.server_offset = 3600;
  // The programme lasts 1830 s, which is 30.5 minutes and becomes 31 in the address. Its start of
  // 22:13 UTC becomes 23:13 with the server's offset of 3600 s.
  auto r = timeshift_req(c, news(), {"Evening News", "", 1'700'000'000, 1'700'001'830});
  ASSERT_TRUE(r);
  // The address ends in .ts although the context asks for m3u8: the live format does not apply to
  // catch-up.
  EXPECT_EQ(r->url, "http://tv.example.test:8080/timeshift/ann%20smith/p%40ss%2F1/31/2023-11-14:23-13/101.ts");
  EXPECT_EQ(r->title, "News 24 · Evening News");
  // A past programme leaves neither a recent nor a resume record; `replay` is what marks the
  // request.
  EXPECT_FALSE(r->recent);
  EXPECT_FALSE(r->resume);
  EXPECT_TRUE(r->replay);
  c.account.reset();
  EXPECT_FALSE(timeshift_req(c, news(), {"x", "", 1, 2}));
}

TEST(Catchup, ReplayWindow) {
  const int64_t now = 1'700'000'000;
  struct Case {
    const char* name;
    int64_t days, start, stop;
    bool ok;
  };
  // Both edges belong to the window: a start exactly `days` * 86'400 s ago (259'200 s for three
  // days) and an end exactly now are accepted, one second beyond either is not. Zero or negative
  // days mean no archive. INT64_MAX days times 86'400 would overflow, so the last row needs a
  // calculation that avoids the plain product.
  const std::vector<Case> cases{
      {"ended an hour ago", 3, now - 7200, now - 3600, true},
      {"started exactly days ago", 3, now - 3 * 86'400, now - 3 * 86'400 + 60, true},
      {"started a second too early", 3, now - 3 * 86'400 - 1, now - 3 * 86'400 + 60, false},
      {"ends exactly now", 1, now - 60, now, true},
      {"not ended yet", 1, now - 60, now + 1, false},
      {"no archive", 0, now - 7200, now - 3600, false},
      {"negative archive days", -1, now - 7200, now - 3600, false},
      {"huge archive days do not overflow", INT64_MAX, now - 7200, now - 3600, true},
  };
  for (const auto& c : cases) EXPECT_EQ(catchup_ok(c.days, c.start, c.stop, now), c.ok) << c.name;
}

TEST(Gate, Decisions) {
  // The first argument says whether the request is gated at all; when it is false the request runs
  // even in Kids mode. For a gated one Kids mode is looked at before the unlock, and without
  // either the request is parked.
  EXPECT_EQ(gate(false, true, false), Gate::Run);
  EXPECT_EQ(gate(true, true, true), Gate::RefuseKids) << "Kids mode wins over an unlock";
  EXPECT_EQ(gate(true, false, true), Gate::Run);
  EXPECT_EQ(gate(true, false, false), Gate::Park);
  EXPECT_EQ(NOT_IN_KIDS, "Not in Kids.");
}

TEST(Gate, KidsCheckOfTheDispatcher) {
  // Records each lookup in order. The comparison at the end of the test therefore also proves
  // which requests were answered without a lookup.
  std::vector<std::pair<api::Kind, int64_t>> asked;
  auto id_adult = [&](api::Kind k, int64_t id) {
    asked.emplace_back(k, id);
    return id == 666;
  };
  // With neither a resume nor a recent there is no id to look up, so Kids mode turns the request
  // down and `asked` stays empty.
  PlayReq catchup{"u", "t", std::nullopt, std::nullopt, 0};
  EXPECT_FALSE(kids_allows(catchup, id_adult)) << "a past programme carries no record";
  // The recent supplies the id here, looked up as a Live one.
  auto live = *live_req(signed_in(), news(), false, false, 1);
  EXPECT_TRUE(kids_allows(live, id_adult));
  store::Resume film;
  // The record keeps its kind as text; "Movie" and "Series" must lead to the matching api::Kind in
  // the lookup, since the same id may mean different things in different kinds.
  film.kind = "Movie";
  film.id = 666;
  EXPECT_FALSE(kids_allows(PlayReq{"u", "t", film, std::nullopt, 0}, id_adult));
  store::Resume ep;
  ep.kind = "Series";
  ep.id = 9;
  EXPECT_TRUE(kids_allows(PlayReq{"u", "t", ep, std::nullopt, 0}, id_adult));
  EXPECT_EQ(asked, (std::vector<std::pair<api::Kind, int64_t>>{
                       {api::Kind::Live, 101}, {api::Kind::Movie, 666}, {api::Kind::Series, 9}}));
}

TEST(Route, BuiltInOrOutside) {
  const std::string err = "The built-in player could not write its files …";
  struct Case {
    const char* player;
    bool loaded;
    Route want;
    bool asked;
  };
  // Only "app" and "auto" try to load the built-in player. When that fails, "app" stops with a
  // toast and "auto" goes on to an outside player. Any other choice, even an empty one, goes
  // outside without the loader being called.
  for (const auto& c : {Case{"app", true, Route::Queue, true}, Case{"app", false, Route::Toast, true},
                        Case{"auto", true, Route::Queue, true}, Case{"auto", false, Route::Outside, true},
                        Case{"vlc", true, Route::Outside, false}, Case{"", false, Route::Outside, false}}) {
    // Set again for each row, so that a loader call in one row cannot pass for a call in the next.
    bool asked = false;
    auto d = route(c.player, [&]() -> std::expected<void, std::string> {
      asked = true;
      if (c.loaded) return {};
      return std::unexpected(err);
    });
    EXPECT_EQ(d.route, c.want) << c.player << c.loaded;
    EXPECT_EQ(asked, c.asked) << c.player;
    // Only "app" speaks of the built-in player; "auto" moves on silently.
    EXPECT_EQ(d.toast, c.want == Route::Toast ? err : "") << c.player;
  }
  EXPECT_EQ(outside_toast("News 24", "VLC"), "Playing News 24 in VLC");
}

// The position of 1234 ms is a decoy: the tests below expect positions worked out from the
// request's start or from the player's reports, so this value must not turn up in a saved point. A
// duration of 0 stands for an unknown one.
store::Resume film(int64_t duration_ms) {
  store::Resume r;
  r.key = "movie_5";
  r.kind = "Movie";
  r.id = 5;
  r.position_ms = 1234;
  r.duration_ms = duration_ms;
  return r;
}

TEST(Resume, OutsidePlayerWithoutReportsCountsWallTime) {
  // The start is 600 s. After 300'000 ms on the clock the point is 600'000 + 300'000 = 900'000 ms,
  // and `updated` takes the time of the save.
  PlayReq req{"u", "Film", film(0), std::nullopt, 600};
  auto p = start_playing(req, nullptr, 1'000'000);
  ASSERT_TRUE(p);
  auto r = save_point(*p, 1'000'000 + 300'000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->position_ms, 900'000);
  EXPECT_EQ(r->updated, 1'300'000);
  p->resume.duration_ms = 800'000;
  EXPECT_EQ(save_point(*p, 1'300'000)->position_ms, 800'000) << "cut to a known duration";
  // Without a resume record there is nothing to save later, so no Playing is made.
  EXPECT_FALSE(start_playing(PlayReq{"u", "Live", std::nullopt, std::nullopt, 0}, nullptr, 1));
}

TEST(Resume, ReportedProgress) {
  // `prog` and `p` share this object, so what the test writes here is what the next save_point
  // reads, as with a player reporting while it runs.
  auto prog = std::make_shared<player::Progress>();
  auto p = *start_playing(PlayReq{"u", "Film", film(5'000'000), std::nullopt, 754}, prog, 0);
  EXPECT_EQ(p.start_pos_ms, 754'000);
  EXPECT_FALSE(save_point(p, 10)) << "position 0: the player has not started, keep the old point";
  prog->pos_ms = 800'000;
  auto r = save_point(p, 10);
  EXPECT_EQ(r->position_ms, 800'000);
  EXPECT_EQ(r->duration_ms, 5'000'000) << "the record's own duration when none is reported";
  // The position is cut to the reported length of 7'200'000, not to the record's older 5'000'000.
  // A reported length also replaces the old duration in the saved point.
  prog->pos_ms = 7'300'000;  // after a seek past the old duration
  prog->len_ms = 7'200'000;
  r = save_point(p, 10);
  EXPECT_EQ(r->position_ms, 7'200'000);
  EXPECT_EQ(r->duration_ms, 7'200'000);
}

TEST(Resume, ProgressStep) {
  auto prog = std::make_shared<player::Progress>();
  // The last field is the time of the last save. With 1'000 there, the next save is due 30'000 ms
  // later: 30'999 is still too early and 31'000 is on time.
  Playing with{film(0), 0, 0, prog, 1'000};
  Playing without{film(0), 0, 0, nullptr, 1'000};
  EXPECT_EQ(progress_step(without, true, 1'001), Step::End) << "back from an outside player";
  EXPECT_EQ(progress_step(with, true, 1'001), Step::Keep) << "reports say when it ends";
  EXPECT_EQ(progress_step(with, false, 30'999), Step::Keep);
  EXPECT_EQ(progress_step(with, false, 31'000), Step::Save);
  // The end does not wait for the 30 s interval: at 1'001 only 1 ms has passed since the last
  // save.
  prog->done = true;
  EXPECT_EQ(progress_step(with, false, 1'001), Step::End);
}

// While a player reports a progress that is not done, the frame loop comes back to it every 2 s
// on its own; nothing else is looked at again without a frame asked for by something else.
TEST(Resume, ProgressLookedAtAgainWhileReported) {
  auto prog = std::make_shared<player::Progress>();
  EXPECT_EQ(progress_look_after(Playing{film(0), 0, 0, prog, 0}), 2.0) << "reported, not done";
  EXPECT_EQ(progress_look_after(std::nullopt), std::nullopt) << "nothing plays";
  EXPECT_EQ(progress_look_after(Playing{film(0), 0, 0, nullptr, 0}), std::nullopt)
      << "an outside player that reports nothing: its end is the window's focus coming back";
  prog->done = true;
  EXPECT_EQ(progress_look_after(Playing{film(0), 0, 0, prog, 0}), std::nullopt) << "done";
}

}  // namespace

namespace {

// The dispatcher against recording stand-ins of the app's services and a real profile.
struct Host : ::testing::Test {
  // The order of the members matters. `store`, `queue` and `playing` come before `h`, which is
  // built from them, and `recents` and `resumes` need `store` to exist. `env` comes after `tmp`,
  // so the environment is put back before the folder goes.
  tulvitv::testing::TempDir tmp;
  std::optional<EnvGuard> env;
  store::Store store = store::Store::default_();
  PlayQueue queue;
  std::optional<Playing> playing;
  std::vector<std::string> toasts;
  int repaints = 0, shuffles_ended = 0, launches = 0;
  // What the dispatcher wrote into the profile.
  const std::vector<store::Recent>& recents = store.recent;
  const std::vector<store::Resume>& resumes = store.resumes;
  bool loaded = false;
  // Read when the launcher is called, like `loaded`, so a test sets both before play(). The null
  // progress stands for a player that reports nothing.
  std::expected<Started, std::string> launch_result = Started{"VLC", nullptr};
  PlayHost h{store, queue, playing,
             [this](const std::string& t) { toasts.push_back(t); },
             [this] { ++repaints; },
             [this] { ++shuffles_ended; },
             [this](const std::string&, const std::string&, const std::string&, int64_t, bool, player::Buffer) {
               // Only the number of calls is recorded, not the arguments.
               ++launches;
               return launch_result;
             },
             [this]() -> std::expected<void, std::string> {
               if (loaded) return {};
               return std::unexpected(std::string(mpv::LIBRARY_MISSING));
             },
             [this] { store.save(); }};
  // Points the profile at a file in this test's own folder, so that the host's save and a later
  // Store::load() in the test meet in the same new file.
  void SetUp() override { env.emplace(platform::Env().set("KESTO_DATA", (tmp / "data.json").string())); }
};

}  // namespace

namespace {

// Requests made with different ids differ in address and recent, which lets a test tell which of
// two was kept.
PlayReq channel_req(int64_t id) {
  auto ch = news();
  ch.id = id;
  return *live_req(signed_in(), ch, false, false, 5);
}

TEST_F(Host, AutoWithoutLibmpvPlaysOutsideSilently) {
  // `loaded` is false here, so the loader fails, and "auto" has to swallow its text: the single
  // toast is about the outside player.
  store.player = "auto";
  play(h, channel_req(1), 1'000);
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(toasts, std::vector<std::string>{"Playing News 24 in VLC"});
  ASSERT_EQ(recents.size(), 1u) << "an outside player counts as watched at once";
  EXPECT_EQ(store::Store::load().recent, recents) << "and the profile is saved";
  EXPECT_FALSE(queue);
  EXPECT_FALSE(playing) << "no resume record, no Playing";
}

TEST_F(Host, AppWithoutLibmpvToastsTheLoadText) {
  store.player = "app";
  play(h, channel_req(1), 1'000);
  // With "app" chosen there is no fallback: the failed load must not start an outside player. The
  // request is dropped, neither queued nor recorded as watched.
  EXPECT_EQ(launches, 0);
  EXPECT_EQ(toasts, std::vector<std::string>{
                        "The built-in player needs the mpv library, which isn't installed on this computer. "
                        "Install the libmpv2 package (sudo apt install libmpv2) and open TulviTV again, or pick "
                        "another player in Settings."});
  EXPECT_FALSE(queue);
  EXPECT_TRUE(recents.empty());
}

TEST_F(Host, SecondPickBeforeTheNextFrameReplacesTheFirst) {
  store.player = "app";
  loaded = true;
  play(h, channel_req(1), 1'000);
  play(h, channel_req(2), 1'001);
  ASSERT_TRUE(queue);
  ASSERT_EQ(queue->size(), 1u);
  EXPECT_EQ(queue->front().recent->stream_id, 2);
  // Repaints and ended shuffles count each pick, although only one request is left in the queue.
  EXPECT_EQ(repaints, 2);
  EXPECT_EQ(shuffles_ended, 2);
  EXPECT_TRUE(toasts.empty());
  EXPECT_TRUE(recents.empty()) << "the built-in player adds the recent after it has played a while";
}

TEST_F(Host, NewRequestSavesTheFilmBeingPlayed) {
  store.player = "vlc";
  store::Resume f = film(0);
  play(h, PlayReq{"u", "Film", f, std::nullopt, 600}, 1'000'000);
  ASSERT_TRUE(playing);
  EXPECT_EQ(playing->start_pos_ms, 600'000);
  // The film started at 600 s and 300 s have passed on the clock, so its point is saved at 900'000
  // ms before the channel takes over. The channel has no resume record, which leaves `playing`
  // empty.
  play(h, channel_req(1), 1'300'000);
  ASSERT_EQ(resumes.size(), 1u);
  EXPECT_EQ(resumes[0].position_ms, 900'000);
  EXPECT_FALSE(playing);
}

TEST_F(Host, OutsideFailureOnlyToasts) {
  store.player = "mpv";
  launch_result = std::unexpected(std::string("mpv is not installed."));
  // The request carries both a film record and a recent, so the checks show that a failed start
  // leaves neither a Playing nor an entry in the recents.
  play(h, PlayReq{"u", "Film", film(0), channel_req(1).recent, 0}, 1);
  EXPECT_EQ(toasts, std::vector<std::string>{"mpv is not installed."});
  EXPECT_FALSE(playing);
  EXPECT_TRUE(recents.empty());
}

TEST_F(Host, ProgressTickSavesPeriodicallyAndEndsWhenDone) {
  auto prog = std::make_shared<player::Progress>();
  prog->pos_ms = 120'000;
  // The last save is at 0, so the tick at 29'999 leaves the store alone and the one at 30'000
  // writes a point and moves last_save_ms.
  playing = Playing{film(0), 0, 0, prog, 0};
  progress_tick(h, false, 29'999);
  EXPECT_TRUE(resumes.empty());
  progress_tick(h, false, 30'000);
  ASSERT_EQ(resumes.size(), 1u);
  EXPECT_EQ(playing->last_save_ms, 30'000);
  // The end writes a final point only 1 ms after the last save. It has the same key and replaces
  // the earlier one, so the size stays 1 while `updated` moves on.
  prog->done = true;
  progress_tick(h, false, 30'001);
  ASSERT_EQ(resumes.size(), 1u) << "one resume point per key";
  EXPECT_EQ(resumes[0].updated, 30'001);
  EXPECT_EQ(store::Store::load().resumes, resumes) << "the profile is saved after each point";
  EXPECT_FALSE(playing);
}

}  // namespace
