// The application's answers to the watching screen: another feed of a stalled game (from the
// held schedule and the Live catalogue) and the shuffle of a series (start, picks, its wait for
// the episodes and its hand-over to the tile).
#include <set>

#include "app/play/rules.hpp"
#include "app_support.hpp"
#include "shuffle.hpp"
#include "store/store.hpp"

namespace tulvitv::testing {
namespace {

// Drives the two ways the app puts something else on a watching tile. The Feeds tests build a
// schedule with bc and game, set it beside a catalogue of channels 1001 to 1008, then ask
// other_feed directly or let a scripted player fail or stall until the tile changes channel. The
// ShuffleDraw tests call the draw and the title on bare data. The Shuffling tests start a series
// through an action and follow its run from app.watching.shuffle into the first tile, so frames
// have to run between the start and a look at that tile.
events::Broadcast bc(int64_t id, std::string name = "", bool flag = false) {
  events::Broadcast b;
  b.channel_id = id;
  b.channel_name = std::move(name);
  b.flag = flag;
  return b;
}

events::Event game(std::string title, int64_t start, std::vector<events::Broadcast> b, std::string state = "in") {
  events::Event e;
  e.title = std::move(title);
  e.state = std::move(state);
  e.start = start;
  e.broadcasts = std::move(b);
  return e;
}

class Feeds : public WatchApp {
 protected:
  // In seconds, the unit of every start time below, while now_ms counts milliseconds. It is read
  // once per test, so the games of one test are offset from the same moment.
  int64_t now = store::now_ms() / 1000;
  void SetUp() override {
    WatchApp::SetUp();
    // 1001 … 1008; channel 6 sits in the adult category, channel 7 carries the adult flag.
    auto items = numbered(8, {6});
    // The list counts from 0: items[6] is channel 1007 and items[4] is 1005. Both edits come
    // before load because the list is moved into it.
    items[6].adult = true;
    items[4].name = "Sports Replay";
    load(std::move(items));
  }
  // Replaces the whole schedule, so a second call in a test leaves nothing of the earlier games.
  void games(std::vector<events::Event> e) { app.sports.schedule = events::Schedule{"", std::move(e)}; }
  // `tried` belongs to the asking tile, while `skip` stands for channels on screen in other tiles.
  // Only the id is returned, and nullopt means that there is no feed to switch to.
  std::optional<int64_t> feed(int64_t watched, std::vector<int64_t> tried = {}, std::vector<int64_t> skip = {}) {
    Tile t;
    t.req = live(watched);
    t.tried = std::move(tried);
    auto c = app.other_feed(t, skip);
    return c ? std::optional<int64_t>(c->id) : std::nullopt;
  }
};

TEST_F(Feeds, PicksTheNextChannelOfTheGameInOrder) {
  EXPECT_FALSE(feed(1001)) << "no schedule held";
  games({game("alone", now - 600, {bc(1001)})});
  EXPECT_FALSE(feed(1001)) << "only the channel itself carries it";

  // A double header: the later game's channels; its flagged broadcast first.
  games({game("early", now - 7200, {bc(1001), bc(1002)}),
         game("late", now - 600, {bc(1003), bc(1001), bc(1004, "", true)}),
         game("elsewhere", now - 60, {bc(1008)})});
  // 1001 is in two games and the one with the later start counts. "elsewhere" starts later still
  // but does not carry 1001, so 1008 is no candidate. Within "late", 1004 goes ahead of 1003 for
  // its flag although it is listed last.
  EXPECT_EQ(feed(1001), 1004);
  EXPECT_EQ(feed(1001, {1004}), 1003) << "a feed this tile tried is skipped";
  EXPECT_EQ(feed(1001, {}, {1004}), 1003) << "a channel on screen in another tile is skipped";
  // With 1004 and 1003 both ruled out the answer is empty: the search does not fall back to 1002
  // of the earlier game.
  EXPECT_FALSE(feed(1001, {1004}, {1003}));
  EXPECT_EQ(feed(1002), 1001) << "1002 carries only the earlier game";
}

TEST_F(Feeds, SkipsReplaysAdultWhileLockedAndChannelsNotInTheCatalogue) {
  // The order of the list matters: 1003 stands last, so it is the answer only if every channel
  // before it is passed over, each for its own reason. The odd capitals in "rePlay" check that the
  // word is found in any case.
  games({game("big game", now - 600,
              {bc(1001), bc(1005), bc(1002, "Arena rePlay HD"), bc(4242), bc(1006), bc(1007), bc(1003)})});
  // 1005 is named "Sports Replay"; 1002's broadcast names a replay; 4242 is unknown.
  EXPECT_EQ(feed(1001), 1003);
  app.catalog.unlocked = true;
  // Unlocking lets in both kinds of adult channel: 1006 by its category, then 1007 by its own flag
  // once 1006 was tried. The replays and the unknown 4242 stay out.
  EXPECT_EQ(feed(1001), 1006);
  EXPECT_EQ(feed(1001, {1006}), 1007);
  EXPECT_FALSE(feed(1006 + 100)) << "a channel outside every game";
}

TEST_F(Feeds, PostGamesAndFilmsAreIgnored) {
  games({game("over", now - 600, {bc(1001), bc(1002)}, "post")});
  EXPECT_FALSE(feed(1001));
  // The same two channels in a running game would give a live tile on 1001 a feed, so the empty
  // answer below comes from the film alone.
  games({game("on", now - 600, {bc(1001), bc(1002)})});
  Tile t;
  t.req = film();
  EXPECT_FALSE(app.other_feed(t, {})) << "a film tile has no live channel";
}

TEST_F(Feeds, FailingChannelReloadsOnceThenSwitchesToTheOtherFeed) {
  games({game("final", now - 600, {bc(1001), bc(1002)})});
  watch({live(1001, "Channel 1")});
  // The channel gives no more pictures: every reload fails again.
  players[0]->st = PlayerState{};
  players[0]->fails("HTTP 503");
  frame();
  // The reload waits a moment after the failure, and 2.5 s on the scripted clock is enough for it.
  // The player count of 1 shows that the reload reuses the same player.
  frame({}, 2.5);
  ASSERT_EQ(players.size(), 1u);
  // loads() does not count the opening of the player, so 1 means one load after it.
  EXPECT_EQ(players[0]->loads(), 1u) << "one reload of the same channel";
  EXPECT_FALSE(app.signin.toast_slot);
  // The second failure finds the one reload already spent, which is what turns it into a switch.
  players[0]->fails("HTTP 503");
  frame();
  frame();
  ASSERT_TRUE(app.watching.watch);
  EXPECT_EQ(app.watching.watch->tiles[0].live_id(), 1002);
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, "Channel 1 stopped. Switched to Channel 2.");
}

TEST_F(Feeds, FifteenSecondStallSwitchesAtOnce) {
  games({game("final", now - 600, {bc(1001), bc(1002)})});
  watch({live(1001, "Channel 1")});
  players[0]->st.buffering = true;
  frame();
  // 16 s of buffering passes the fifteen-second limit in one step. Unlike after a reported
  // failure, no reload of the same channel is awaited first.
  frame({}, 16);
  frame();
  ASSERT_TRUE(app.watching.watch);
  EXPECT_EQ(app.watching.watch->tiles[0].live_id(), 1002);
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, "Channel 1 stopped. Switched to Channel 2.");
}

// ---- shuffle

watch::ShuffleRun run_of(size_t n) {
  // Builds a run of n episodes, all in season 1, with ids from 500. The pool stays empty, so the
  // first draw has to fill it, and count must equal the number of episodes.
  watch::ShuffleRun r;
  for (size_t i = 0; i < n; ++i) {
    api::Episode e;
    e.id = 500 + static_cast<int64_t>(i);
    e.episode_num = static_cast<int64_t>(i) + 1;
    e.title = "Ep " + std::to_string(i + 1);
    e.ext = "mkv";
    r.episodes.emplace_back(1, e);
  }
  r.count = n;
  r.series_name = "Show";
  return r;
}

TEST(ShuffleDraw, CyclesWithoutRepeatsAndNeverTwiceInARow) {
  // The sizes are the edge cases: 0 gives no pick, 1 has to repeat itself, 2 has to alternate, and
  // 5 is the ordinary case. The picks are random, so only the rules are checked, over many draws.
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
    watch::ShuffleRun r = run_of(n);
    std::optional<size_t> last;
    std::set<size_t> cycle;
    for (int i = 0; i < 10'000; ++i) {
      auto pick = shuffle_draw(r, tulvitv::shuffle::random());
      if (n == 0) {
        ASSERT_FALSE(pick);
        break;
      }
      ASSERT_TRUE(pick);
      ASSERT_LT(*pick, n);
      if (n > 1) {
        // On the first draw `last` is empty and differs from any pick. A single episode is exempt,
        // since it can only follow itself.
        ASSERT_NE(pick, last) << "n=" << n << " at pick " << i;
      }
      ASSERT_TRUE(cycle.insert(*pick).second) << "an episode twice in one cycle";
      // A cycle ends when its pool is used up; the next one leaves out the last pick.
      if (r.pool.empty()) cycle.clear();
      last = pick;
    }
  }
}

TEST(ShuffleDraw, Title) {
  api::Episode e;
  e.episode_num = 4;
  e.title = "Pilot";
  // C2 B7 is the middle dot in UTF-8. The space after each escape also ends it, as a hex escape
  // would swallow any hex digits that follow.
  EXPECT_EQ(shuffle_title("Show", 2, e), "Show \xC2\xB7 S2 E4 \xC2\xB7 Pilot");
}

class Shuffling : public WatchApp {
 protected:
  static constexpr int64_t SERIES = 77;
  void SetUp() override {
    WatchApp::SetUp();
    app.watching.mpv_available = [] { return std::expected<void, std::string>{}; };
    app.catalog.catalogs[api::Kind::Series].fill({{"9", "Drama"}}, {series_item()});
    // The series starts in second place with an outdated name and picture, so a start has to move
    // it, rename it and not add a second entry.
    app.store.shuffles = {{5, "Other", ""}, {SERIES, "Old name", "old.png"}};
  }
  static api::Item series_item() {
    api::Item it;
    it.id = SERIES;
    it.name = "Harbour Lights";
    it.icon = "http://127.0.0.1:1/cover.jpg";
    it.category_id = "9";
    return it;
  }
  // Stands in for the answer with the episodes. With 0 the details are present but have no season,
  // which is different from details that have not arrived.
  void details(size_t episodes) {
    api::Details d;
    std::vector<api::Episode> eps;
    for (size_t i = 0; i < episodes; ++i) {
      api::Episode e;
      e.id = 900 + static_cast<int64_t>(i);
      e.episode_num = static_cast<int64_t>(i) + 1;
      e.title = "Part " + std::to_string(i + 1);
      e.ext = "mp4";
      eps.push_back(e);
    }
    if (episodes) d.seasons = {{1, eps}};
    app.catalog.details[{api::Kind::Series, SERIES}] = d;
  }
  std::vector<std::string> toasts;
  // Notes the toast showing after the action. The slot is not emptied first, so an old toast would
  // be noted again.
  void start() {
    app.run(app::Gui{}, app::Action{app::Action::StartShuffle{SERIES}});
    if (app.signin.toast_slot) toasts.push_back(app.signin.toast_slot->first);
  }
};

TEST_F(Shuffling, WaitsForTheEpisodesOnceThenStartsAlone) {
  start();
  EXPECT_EQ(toasts, std::vector<std::string>{"Loading the episodes\xE2\x80\xA6"});
  EXPECT_EQ(app.watching.shuffle_start, SERIES);
  app.signin.toast_slot.reset();
  frame();
  EXPECT_FALSE(app.signin.toast_slot) << "a retry toasts nothing";
  EXPECT_EQ(app.watching.shuffle_start, SERIES);
  details(3);
  // One frame starts the waiting series now that its details are there, and a further one lets the
  // run reach the tile.
  frame();
  frame();
  EXPECT_FALSE(app.watching.shuffle_start);
  ASSERT_TRUE(app.watching.watch);
  ASSERT_TRUE(app.watching.watch->tiles[0].shuffle) << "the run moved into the one tile";
  const auto& run = *app.watching.watch->tiles[0].shuffle;
  EXPECT_EQ(run.count, 3u);
  EXPECT_EQ(run.series_name, "Harbour Lights");
  // Three episodes less the one now playing.
  EXPECT_EQ(run.pool.size(), 2u);
  const auto& req = app.watching.watch->tiles[0].req;
  // rfind with position 0 tests for a prefix. The episode is random, so the title is checked only
  // up to its number and the address only up to the 9 that ids 900 to 902 share.
  EXPECT_EQ(req.title.rfind("Harbour Lights \xC2\xB7 S1 E", 0), 0u) << req.title;
  EXPECT_NE(req.url.find("/series/u/p/9"), std::string::npos) << req.url;
  EXPECT_FALSE(req.resume);
  EXPECT_FALSE(req.recent);
  // The series moved to the front, with the catalogue's name and cover, not duplicated.
  EXPECT_EQ(app.store.shuffles, (std::vector<store::Shuffle>{{SERIES, "Harbour Lights", series_item().icon},
                                                             {5, "Other", ""}}));
  EXPECT_FALSE(app.signin.toast_slot);
}

TEST_F(Shuffling, OneEpisodeEveryTimeAndNextPicksFromTheSameTile) {
  details(1);
  start();
  frame();
  frame();
  ASSERT_TRUE(app.watching.watch);
  for (int i = 0; i < 3; ++i) {
    auto r = app.shuffle_next(*app.watching.watch->tiles[0].shuffle);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title, "Harbour Lights \xC2\xB7 S1 E1 \xC2\xB7 Part 1");
  }
  app.store.account.reset();
  EXPECT_FALSE(app.shuffle_next(*app.watching.watch->tiles[0].shuffle)) << "no account, no pick";
}

TEST_F(Shuffling, FailuresAndRefusalsLeaveTheProfileAlone) {
  const auto before = app.store.shuffles;
  // Failed details: the toast, and the entry is forgotten so that the next try asks again.
  app.catalog.details[{api::Kind::Series, SERIES}] = std::unexpected(std::string("HTTP 500"));
  start();
  EXPECT_EQ(toasts.back(), "Couldn't load this series' episodes. Check your connection and try again.");
  EXPECT_FALSE(app.catalog.details.contains({api::Kind::Series, SERIES}));
  // No episodes listed.
  details(0);
  start();
  EXPECT_EQ(toasts.back(), "This series has no episodes listed.");
  // An outside player.
  details(4);
  app.store.player = "vlc";
  start();
  EXPECT_EQ(toasts.back(),
            "Shuffle channels play in the built-in player. Choose In This App under Settings, Playback.");
  EXPECT_EQ(app.store.shuffles, before);
  EXPECT_FALSE(app.watching.shuffle);
  EXPECT_FALSE(app.playback.play_queue);
}

TEST_F(Shuffling, PlayAndQueuesEndTheRun) {
  details(3);
  start();
  // No frame has run yet, so the run is still held by the app and not by a tile.
  ASSERT_TRUE(app.watching.shuffle);
  app.play(app::Gui{}, live(1001));
  EXPECT_FALSE(app.watching.shuffle);
  start();
  ASSERT_TRUE(app.watching.shuffle);
  app.run(app::Gui{}, app::Action{app::Action::PlayQueue{{live(1001), live(1002)}}});
  EXPECT_FALSE(app.watching.shuffle);
  app.watching.shuffle_start = SERIES;
  app.use_account(app::Gui{}, api::Account{"http://127.0.0.1:2", "v", "q"});
  EXPECT_FALSE(app.watching.shuffle_start);
}

TEST_F(Shuffling, ThreeFailingPicksStop) {
  details(5);
  start();
  frame();
  frame();
  ASSERT_TRUE(app.watching.watch);
  // Three of the five episodes get used, so the stop comes from the count of failures and not from
  // an empty pool.
  for (int i = 0; i < 3; ++i) {
    players.back()->fails("gone");
    frame();
  }
  ASSERT_TRUE(app.watching.watch);
  EXPECT_EQ(app.watching.watch->tiles[0].shuffle->failures, 3u);
  EXPECT_EQ(players.back()->loads(), 2u) << "two more picks were loaded, the third failure stops";
  ASSERT_TRUE(app.watching.watch->tiles[0].error);
}

}  // namespace
}  // namespace tulvitv::testing
