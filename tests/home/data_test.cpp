// The Home page's data: the tiles' records and figures, the home channels and their empty text,
// the sports rows, the league labels and logos, what a game opens and what a target does.
#include <ctime>

#include "app/home/rules.hpp"
#include "fixture.hpp"

using namespace tulvitv;
using app::home::NowRow;
using app::home::Section;
using app::home::Stat;
using app::home::TickGo;
using tulvitv::testing::at;
using tulvitv::testing::cast;
using tulvitv::testing::chan;
using tulvitv::testing::game;
using tulvitv::testing::resume;
using tulvitv::testing::TzGuard;

namespace {

// Flattens a tile's figures to "value label" strings, so that one comparison checks their number,
// order and text. The pending and live flags and the logo are not in the strings and need their
// own checks.
std::vector<std::string> values(const Section& s) {
  std::vector<std::string> out;
  for (const Stat& st : s.stats) out.push_back(st.value + " " + st.label);
  return out;
}

// The expected texts hold clock times and "Tomorrow", which depend on the time zone. As a member,
// the guard is in place before SetUp runs and stays until the fixture is destroyed.
class HomeData : public tulvitv::testing::HomeApp {
 protected:
  TzGuard tz{"UTC"};
};

}  // namespace

// A catalogue that is absent or still loading shows an ellipsis, a failed one a dash, and a loaded
// one its count, even when that is 0. The second argument asks for the channels with catch-up
// instead of all items.
TEST(HomeRules, CatalogueFigures) {
  app::Catalog c;
  EXPECT_EQ(app::home::catalog_figure(nullptr, false), "\xE2\x80\xA6");
  c.loading = true;
  EXPECT_EQ(app::home::catalog_figure(&c, false), "\xE2\x80\xA6");
  c.loading = false;
  EXPECT_EQ(app::home::catalog_figure(&c, false), "0");
  c.error = "down";
  EXPECT_EQ(app::home::catalog_figure(&c, false), "\xE2\x80\x94");
  std::vector<api::Item> items(1234);
  for (size_t i = 0; i < items.size(); ++i) items[i].id = static_cast<int64_t>(i + 1);
  // One item with an archive is enough to tell the two counts apart: 1,234 in all, 1 with
  // catch-up.
  items[0].archive_days = 1;
  // The error set above is still there when the list is filled, and the figure must be the count
  // again, not the dash.
  c.fill({}, std::move(items));
  EXPECT_EQ(app::home::catalog_figure(&c, false), "1,234");
  EXPECT_EQ(app::home::catalog_figure(&c, true), "1");
}

// League names match exactly, so another case or a trailing space finds nothing: the label is then
// the name itself and the logo is empty. Label and logo are looked up apart, as "NCAA Baseball"
// shows, which has a logo but no short label.
TEST(HomeRules, LeagueLabelsAndLogos) {
  const struct {
    const char* league;
    const char* label;
    const char* logo;  // path after the host, or "" for none
  } cases[] = {
      {"Tulvi League", "TULVI", "F/sports/tulvi-league.png"},
      {"NCAA Football", "NCAA FB", "S/redesign/assets/img/icons/NCAASports_Football.png"},
      {"Premier League", "EPL", "S/i/leaguelogos/soccer/500-dark/23.png"},
      {"premier league", "premier league", ""},
      {"Premier League ", "Premier League ", ""},
      {"NCAA Basketball", "NCAA BB", "S/redesign/assets/img/icons/NCAASports_MensBasketball.png"},
      {"Champions League", "UCL", "S/i/leaguelogos/soccer/500-dark/2.png"},
      {"NCAA Baseball", "NCAA Baseball", "S/redesign/assets/img/icons/NCAASports_Baseball.png"},
      {"MLB", "MLB", "S/i/teamlogos/leagues/500-dark/mlb.png"},
      {"WNBA", "WNBA", "S/i/teamlogos/leagues/500-dark/wnba.png"},
      {"UFC", "UFC", "S/i/teamlogos/leagues/500/ufc.png"},
      {"Bundesliga", "Bundesliga", "S/i/leaguelogos/soccer/500-dark/10.png"},
      {"Bundesliga 2", "Bundesliga 2", ""},
  };
  const app::home::LogoHosts hosts{"http://127.0.0.1:7001", "http://127.0.0.1:7002"};
  for (const auto& c : cases) {
    EXPECT_EQ(app::home::league_label(c.league), c.label) << c.league;
    std::string want = c.logo;
    // The first letter of the path picks the host, S for service and F for files, and is cut off
    // before the path is joined on. Empty paths must skip this, since substr(1) throws on an empty
    // string.
    if (!want.empty()) want = (want[0] == 'S' ? hosts.service : hosts.files) + want.substr(1);
    EXPECT_EQ(app::home::league_logo(c.league, hosts), want) << c.league;
  }
}

TEST(HomeRules, HomeChannelsAndEmptyText) {
  std::vector<store::Fav> favs(4);
  favs[0] = {"Live", 5};
  favs[1] = {"Movie", 6};
  favs[2] = {"Live", 7};
  favs[3] = {"Live", 5};
  std::vector<store::Recent> rec(2);
  rec[0].stream_id = 7;
  rec[1].stream_id = 9;
  // Live favorites come first in their own order, then recent channels not yet listed. Movie 6 is
  // left out, the second 5 is kept, recent 7 is already there and 9 is added, which gives 5, 7, 5,
  // 9.
  const auto ids = app::home::home_channel_ids(favs, rec);
  EXPECT_EQ(ids, (std::vector<int64_t>{5, 7, 5, 9}));

  EXPECT_EQ(app::home::empty_channels_msg({}, [](int64_t) { return true; }),
            "Star channels in Watch TV and what's on them shows here.");
  EXPECT_EQ(app::home::empty_channels_msg(ids, [](int64_t) { return true; }),
            "No guide information for your favorite channels right now.");
  // The callback tells whether a channel's guide has been answered for. One channel still waiting,
  // here 9, is enough for the loading text; the text about missing information needs a yes for
  // each channel that counts.
  EXPECT_EQ(app::home::empty_channels_msg(ids, [](int64_t id) { return id != 9; }),
            "Loading what's on your channels\xE2\x80\xA6");
  // Only the first six count.
  std::vector<int64_t> seven{1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(app::home::empty_channels_msg(seven, [](int64_t id) { return id != 7; }),
            "No guide information for your favorite channels right now.");
}

// Positions and lengths are in milliseconds, the result in whole seconds. Stopping 9.995 seconds
// before the end starts the film over. With length 0 the end is unknown, so the position is used
// as it is: 65,400 gives 65.
TEST(HomeRules, ResumeStart) {
  const int64_t two_hours = 7'200'000;
  EXPECT_EQ(app::home::resume_start_secs(resume("Movie", 1, two_hours - 9'995, two_hours)), 0);
  EXPECT_EQ(app::home::resume_start_secs(resume("Movie", 1, 1'800'000, two_hours)), 1800);
  EXPECT_EQ(app::home::resume_start_secs(resume("Movie", 1, 65'400, 0)), 65);
}

// Live games come first by start time, then upcoming ones, six rows at most. Of the nine listed,
// "Over" has ended and is dropped, and U4 and U5 fall past the sixth row.
TEST(HomeRules, SportsRows) {
  TzGuard tz("UTC");
  const int64_t now = at(14, 11, 30);
  std::vector<events::Event> listed;
  // Three live (by start 9:00, 10:00, 11:00) and five upcoming, mixed.
  listed.push_back(game("U1", at(14, 13), 0));
  // The status still says "pre", but the game began at 10:00 and ends at 12:00, so the clock makes
  // it live at 11:30.
  listed.push_back(game("L2", at(14, 10), at(14, 12), "NBA", "pre"));
  listed.push_back(game("U2", at(14, 14), 0));
  listed.push_back(game("L1", at(14, 9), 0, "PPV", "in"));
  listed.push_back(game("U3", at(14, 15), 0));
  listed.push_back(game("L3", at(14, 11), 0, "NHL", "pre"));
  listed.push_back(game("U4", at(14, 16), 0));
  listed.push_back(game("U5", at(14, 20), 0, "Champions League"));
  listed.push_back(game("Over", at(14, 8), at(14, 10), "NHL", "pre"));
  // Index 0 is U1, the first one added, so only its row gets a channel name after the title.
  listed[0].broadcasts = {cast(1, "One")};
  const auto rows = app::home::event_rows(listed, now);
  ASSERT_EQ(rows.size(), 6u);
  std::vector<std::string> bodies;
  for (const NowRow& r : rows) bodies.push_back(r.body);
  EXPECT_EQ(bodies, (std::vector<std::string>{"L1", "L2", "L3", "U1 \xC2\xB7 One", "U2", "U3"}));
  EXPECT_TRUE(rows[0].live);
  EXPECT_FALSE(rows[0].has_progress);  // "PPV"
  EXPECT_TRUE(rows[1].has_progress);
  // 90 of 120 minutes have passed at 11:30.
  EXPECT_FLOAT_EQ(rows[1].progress, 0.75f);
  EXPECT_EQ(rows[1].head, "NBA");
  EXPECT_TRUE(rows[2].live);  // "pre" but started, end unknown
  EXPECT_FALSE(rows[2].has_progress);
  EXPECT_EQ(rows[3].head, "1:00 PM \xC2\xB7 NFL");
  EXPECT_FALSE(rows[3].live);

  // U5 was cut from the six rows above, so it is passed alone here to check its time and short
  // league label.
  const auto late = app::home::event_rows({game("U5", at(14, 20), 0, "Champions League")}, now);
  EXPECT_EQ(late.at(0).head, "8:00 PM \xC2\xB7 UCL");
  const auto tomorrow = app::home::event_rows({game("T", at(15, 20), 0, "Champions League")}, now);
  EXPECT_EQ(tomorrow.at(0).head, "Tomorrow 8:00 PM \xC2\xB7 UCL");
  // At 12:00 the 10:00–12:00 game is over, unless it is still "in" (the bar is then full).
  auto in_game = game("In", at(14, 10), at(14, 12), "NBA", "in");
  EXPECT_TRUE(app::home::event_rows({game("G", at(14, 10), at(14, 12), "NBA")}, at(14, 12)).empty());
  const auto full = app::home::event_rows({in_game}, at(14, 12, 30));
  ASSERT_EQ(full.size(), 1u);
  // At 12:30 the game is 150 minutes into a planned 120, and the bar is held at 1 instead of 1.25.
  EXPECT_FLOAT_EQ(full[0].progress, 1.0f);
}

TEST_F(HomeData, WatchTvTile) {
  // Never asked: "Refresh in Progress" channels and the favourites count.
  app.store.favorites = {{"Live", 1}, {"Movie", 2}, {"Live", 3}};
  // The sections are built from the app's state at the time of the call, so each change below
  // needs a new call before its checks. The tiles come in a fixed order: Watch TV, sports,
  // library, movies, series.
  auto s = app.home_sections(at(14, 12));
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].title, "Watch TV");
  // Only the two "Live" favorites count here; the "Movie" one does not.
  EXPECT_EQ(values(s[0]), (std::vector<std::string>{"Refresh in Progress channels", "2 favorites"}));
  EXPECT_TRUE(s[0].stats[0].pending);
  EXPECT_FALSE(s[0].go);

  // The extra channel is flagged adult. It counts in the 1,501, and further down it is the channel
  // that must not be offered by name.
  live(1500, {chan(9001, "Late Night", "2", true)});
  app.store.recent.resize(1);
  app.store.recent[0].stream_id = 4;
  s = app.home_sections(at(14, 12));
  EXPECT_EQ(values(s[0]), (std::vector<std::string>{"1,501 channels", "2 favorites", "500 catch-up"}));
  EXPECT_EQ(s[0].subtitle, "Back to Channel 4");
  EXPECT_EQ(s[0].go, (TickGo{TickGo::Channel{4}}));
  // The player's previous channel first; an adult one gives no "Back to".
  app.watching.back_to = 9001;
  // Channel 4 is still in the recent list, but the tile does not fall back to it: the adult
  // channel leaves both the subtitle and the target empty.
  s = app.home_sections(at(14, 12));
  EXPECT_EQ(s[0].subtitle, "");
  EXPECT_FALSE(s[0].go);
}

TEST_F(HomeData, SportsTile) {
  auto s = app.home_sections(at(14, 12));
  EXPECT_EQ(s[1].subtitle, "Finding events\xE2\x80\xA6");
  EXPECT_EQ(values(s[1]), (std::vector<std::string>{"Refresh in Progress live now"}));

  // A failed schedule differs from one not yet asked for: the tile says so and shows no figures at
  // all, not even a pending one.
  app.sports.schedule = app::ScheduleFailed{"no"};
  s = app.home_sections(at(14, 12));
  EXPECT_EQ(s[1].subtitle, "Couldn't load the sports schedule");
  EXPECT_TRUE(s[1].stats.empty());

  live(5);
  std::vector<events::Event> games;
  for (int i = 0; i < 3; ++i) games.push_back(game("B" + std::to_string(i), at(14, 11), 0, "NBA", "in"));
  for (int i = 0; i < 3; ++i) games.push_back(game("A" + std::to_string(i), at(14, 13 + i), 0, "MLS"));
  games.push_back(game("Empty league", at(14, 13), 0, ""));
  games.push_back(game("Next", at(15, 8), 0, "NFL"));
  schedule(games);
  s = app.home_sections(at(14, 12));
  // The three games that began at 11:00 are live and cannot be next. A0 and "Empty league" both
  // start at 13:00, and A0 was listed first.
  EXPECT_EQ(s[1].subtitle, "Next: A0 \xC2\xB7 1:00 PM");
  // Leagues follow the two counts. MLS and NBA have three games each, and MLS comes first although
  // the NBA games were listed before it. The game without a league gets no entry of its own.
  EXPECT_EQ(values(s[1]), (std::vector<std::string>{"3 live now", "7 today", "3 MLS", "3 NBA"}));
  EXPECT_TRUE(s[1].stats[0].live);
  EXPECT_EQ(s[1].stats[2].logo, "http://127.0.0.1:9/i/leaguelogos/soccer/500-dark/19.png");

  // The next game tomorrow (today's lists end at noon of the next day).
  schedule({game("Final", at(15, 8), 0, "NFL")});
  s = app.home_sections(at(14, 21));
  EXPECT_EQ(s[1].subtitle, "Next: Final \xC2\xB7 Tomorrow 8:00 AM");
  schedule({});
  s = app.home_sections(at(14, 21, 1));
  EXPECT_EQ(s[1].subtitle, "No events scheduled right now.");
}

TEST_F(HomeData, LibraryMoviesAndSeries) {
  auto s = app.home_sections(at(14, 12));
  EXPECT_EQ(s[2].subtitle, "Favorites and continue watching");
  EXPECT_EQ(s[3].subtitle, "Loading your catalogue\xE2\x80\xA6");
  EXPECT_EQ(values(s[3]), (std::vector<std::string>{"Refresh in Progress titles", "0 watch later"}));

  // A finished "Series" episode first opens the series; a finished film resumes.
  app.store.resumes = {resume("Series", 40, 96'000, 100'000), resume("Movie", 41, 10, 100)};
  s = app.home_sections(at(14, 12));
  EXPECT_EQ(s[2].go, (TickGo{TickGo::Series{40}}));
  EXPECT_EQ(s[2].subtitle, "Continue: Title 40");
  EXPECT_EQ(values(s[2]), (std::vector<std::string>{"2 to continue", "0 favorites"}));
  app.store.resumes = {resume("Movie", 41, 96'000, 100'000)};
  s = app.home_sections(at(14, 12));
  EXPECT_TRUE(std::holds_alternative<TickGo::Resume>(s[2].go->v));
  app.store.resumes = {resume("Series", 42, 96'000, 0)};
  s = app.home_sections(at(14, 12));
  EXPECT_TRUE(std::holds_alternative<TickGo::Resume>(s[2].go->v));  // no length: never finished

  // Movies loaded empty: off; Series with an error.
  app.catalog.catalogs[api::Kind::Movie].fill({}, {});
  app.catalog.catalogs[api::Kind::Series].error = "down";
  s = app.home_sections(at(14, 12));
  EXPECT_TRUE(s[3].off);
  EXPECT_EQ(s[3].subtitle, app.no_vod(api::Kind::Movie));
  EXPECT_TRUE(s[3].stats.empty());
  EXPECT_FALSE(s[4].off);
  EXPECT_EQ(s[4].subtitle, "Couldn't load the list. Open to retry.");
  EXPECT_EQ(values(s[4]), (std::vector<std::string>{"\xE2\x80\x94 shows", "0 favorites"}));
}

// A game goes straight to a channel when a suitable one carries it, and otherwise opens its
// details. Channel 50 is in the current list, yet a game shown only there opens the details, and
// beside channel 3 it is passed over.
TEST_F(HomeData, GameGo) {
  live(5, {chan(50, "Sports Replay HD")});
  auto g = game("G", at(14, 12), 0);
  g.broadcasts = {cast(50)};
  EXPECT_TRUE(std::holds_alternative<TickGo::Event>(app.game_go(g).v));
  g.broadcasts = {cast(50), cast(3), cast(3)};
  EXPECT_EQ(app.game_go(g), (TickGo{TickGo::Channel{3}}));
  g.broadcasts = {cast(2), cast(2), cast(4, "", true)};
  EXPECT_EQ(app.game_go(g), (TickGo{TickGo::Channel{4}}));  // the flagged one first
  g.broadcasts = {cast(77)};  // not a current channel
  EXPECT_TRUE(std::holds_alternative<TickGo::Event>(app.game_go(g).v));
}

TEST_F(HomeData, HomeGo) {
  app::Gui gui;
  // No account: nothing.
  app.home_go(gui, TickGo{TickGo::Resume{resume("Movie", 41, 1'800'000, 7'200'000)}});
  EXPECT_FALSE(app.playback.play_queue);

  sign_in();
  // Unknown titles count as adult (they would wait behind the PIN): the catalogues know them.
  app.catalog.catalogs[api::Kind::Movie].fill({{"1", "Drama"}}, {chan(41, "Title 41")});
  app.catalog.catalogs[api::Kind::Series].fill({{"1", "Drama"}}, {chan(42, "Title 42")});
  const int64_t two_hours = 7'200'000;
  const struct {
    // Expected start in seconds, title and address for each resume. The film's address uses its
    // own id, 41, while the series entry, id 42, plays its episode, 420, and its title gains the
    // season, episode and name.
    store::Resume r;
    int64_t start;
    std::string title;
    std::string url;
  } cases[] = {
      {resume("Movie", 41, two_hours - 9'995, two_hours), 0, "Title 41", "http://127.0.0.1:1/movie/u/p/41.mkv"},
      {resume("Movie", 41, 1'800'000, two_hours), 1800, "Title 41", "http://127.0.0.1:1/movie/u/p/41.mkv"},
      {resume("Series", 42, 65'400, 0), 65, "Title 42 \xC2\xB7 S2 E5 \xC2\xB7 Pilot",
       "http://127.0.0.1:1/series/u/p/420.mkv"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, or a request left by the one before could pass for this one's.
    app.playback.play_queue.reset();
    app.home_go(gui, TickGo{TickGo::Resume{c.r}});
    ASSERT_TRUE(app.playback.play_queue && app.playback.play_queue->size() == 1) << c.title;
    const app::PlayReq& req = app.playback.play_queue->front();
    EXPECT_EQ(req.start_secs, c.start) << c.title;
    EXPECT_EQ(req.title, c.title);
    EXPECT_EQ(req.url, c.url);
    // Films and episodes are not marked for the recent list, unlike the channel further down; they
    // carry their resume entry instead.
    EXPECT_FALSE(req.recent);
    ASSERT_TRUE(req.resume);
    EXPECT_EQ(req.resume->id, c.r.id);
  }

  // An event opens the Live Sports screen with its details.
  app.home_go(gui, TickGo{TickGo::Event{game("Cup", at(14, 20), 0)}});
  EXPECT_EQ(app.shell.screen, app::Screen::Events);
  ASSERT_TRUE(app.sports.event_open);
  EXPECT_EQ(app.sports.event_open->title, "Cup");

  // A channel plays through the gate.
  live(5);
  app.playback.play_queue.reset();
  app.home_go(gui, TickGo{TickGo::Channel{3}});
  ASSERT_TRUE(app.playback.play_queue);
  EXPECT_TRUE(app.playback.play_queue->front().recent);
  // Emptied again so that the check after the unknown channel 999 proves nothing was queued for
  // it.
  app.playback.play_queue.reset();
  app.home_go(gui, TickGo{TickGo::Channel{999}});
  EXPECT_FALSE(app.playback.play_queue);

  // A series outside the Kids categories in Kids mode: the screen changes, the gate refuses.
  app.catalog.catalogs[api::Kind::Series].fill({{"1", "Drama"}, {"3", "Kids Zone"}}, {chan(70, "Drama Show", "1")});
  app.set_kids(true);
  app.home_go(gui, TickGo{TickGo::Series{70}});
  EXPECT_EQ(app.shell.screen, app::Screen::Series);
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, "Not in Kids.");
}

// Puts the stream address into the environment that the fixture builds the app with, so it is
// there before the test body runs.
class DemoStream : public tulvitv::testing::HomeApp {
  void more_env(platform::Env& e) override { e.set("KESTO_STREAM", "http://127.0.0.1:5/demo.ts"); }
};

// With a stream address set, a resumed demo film must play that address and not one built from the
// account and the film's id, as the HomeGo cases expect.
TEST_F(DemoStream, ReachesTheResumeRequest) {
  app.fill_demo();
  ASSERT_TRUE(app.account());
  ASSERT_FALSE(app.catalog.catalogs[api::Kind::Movie].items.empty());
  // The id is taken from the demo catalogue because an unknown title counts as adult and would
  // wait behind the PIN, leaving the queue empty.
  const int64_t film = app.catalog.catalogs[api::Kind::Movie].items.front().id;
  app.home_go(app::Gui{}, TickGo{TickGo::Resume{resume("Movie", film, 1'000, 7'200'000)}});
  ASSERT_TRUE(app.playback.play_queue);
  EXPECT_EQ(app.playback.play_queue->front().url, "http://127.0.0.1:5/demo.ts");
}
