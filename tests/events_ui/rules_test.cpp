// The sports screen's plain decisions: automatic requests, texts, chips and their filter,
// following, artwork, row menus and day tags, and the details dialog's status and channels.
#include <gtest/gtest.h>

#include "app/events_ui/rules.hpp"
#include "events/artwork.hpp"
#include "sportsmatch/schedule.hpp"
#include "support/temp.hpp"
#include "support/tz.hpp"

namespace tulvitv::app::events_ui {
namespace {

// Feeds small hand-made events and channel matches to the rule functions and compares what comes
// back with exact texts, lists and values. The clock, the followed teams and the picture lookup
// are arguments, so most cases need neither a window nor the running program. The exceptions are
// the day and time texts, which pin the time zone, and the house league's address, which changes
// an environment variable. The tests share only the separator below and the two builders, so they
// can run in any order.
const std::string DOT = " \xC2\xB7 ";

// Teams are derived from the title, so the wording a test picks decides what following, row menus
// and split titles see. The split reads e.title because the parameter has already been moved from.
// Times are in seconds, and an end of 0 stands for an unknown end.
events::Event ev(std::string league, std::string title, int64_t start, int64_t end, std::string state = "pre") {
  events::Event e;
  e.league = std::move(league);
  e.title = std::move(title);
  e.teams = events::split_teams(e.title);
  e.start = start;
  e.end = end;
  e.state = std::move(state);
  return e;
}

// The flag puts a channel ahead of the others in the dialog and ends its label with "Local"; the
// note goes between the name and that word.
events::Broadcast cast(int64_t id, std::string name, bool flag = false, std::string note = {}) {
  events::Broadcast b;
  b.channel_id = id;
  b.channel_name = std::move(name);
  b.flag = flag;
  b.note = std::move(note);
  return b;
}

// The age limit is strict: 300 seconds asks for nothing, 300.001 asks quietly. A request already
// out or the demo holds back even an age of 900, and a failed load is not repeated by age alone.
TEST(EventsRules, AutomaticRequests) {
  // state: 0 not requested, 1 loaded, 2 failed.
  struct Case {
    int state;
    bool busy, demo;
    double age;
    Ask want;
  } cases[] = {
      {0, false, false, 0, Ask::Plain},    {0, true, false, 0, Ask::None},
      {1, false, false, 300, Ask::None},   {1, false, false, 300.001, Ask::Quiet},
      {1, true, false, 900, Ask::None},    {1, false, true, 900, Ask::None},
      {2, false, false, 900, Ask::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(auto_request(c.state, c.busy, c.demo, c.age), c.want) << c.state << " " << c.age;
  // A background refresh keeps "Refresh"; only the user's own request shows it running.
  EXPECT_EQ(refresh_label(true, true), "Refresh");
  // The first argument says a request is out, the second that it is a quiet one. The escaped bytes
  // are the UTF-8 ellipsis.
  EXPECT_EQ(refresh_label(true, false), "Refreshing\xE2\x80\xA6");
}

TEST(EventsRules, HeaderAndBodyTexts) {
  // An empty extra text adds no separator, so the line does not end in a dangling dot.
  EXPECT_EQ(subtitle(""), "Live and upcoming" + DOT + "Times shown locally");
  EXPECT_EQ(subtitle("Week 13"), "Live and upcoming" + DOT + "Times shown locally" + DOT + "Week 13");
  EXPECT_EQ(follow_button(0), std::pair(std::string("Follow Teams"), uint8_t{5}));
  EXPECT_EQ(follow_button(3), std::pair(std::string("Edit My Teams (3)"), uint8_t{4}));

  // This message is already fit to read, so it becomes the main text with nothing below it. The
  // "unavailable" one gets a friendlier main text, and the original moves to the second field.
  EXPECT_EQ(failure_texts("Sports schedule is updating, try again shortly"),
            (Failure{"Sports schedule is updating, try again shortly", std::nullopt}));
  EXPECT_EQ(failure_texts("Sports schedule unavailable, try again shortly"),
            (Failure{"The sports schedule is unavailable right now.", "Sports schedule unavailable, try again shortly"}));
  // "__mine" and "__all" are reserved picks and not league names. Only "__mine" has its own text;
  // a league such as "NBA" shares the general one.
  EXPECT_EQ(empty_text("__mine"), "None of your teams play today. Edit My Teams to follow more.");
  EXPECT_EQ(empty_text("__all"), "No events scheduled right now. Refresh later to check again.");
  EXPECT_EQ(empty_text("NBA"), "No events scheduled right now. Refresh later to check again.");
}

TEST(EventsRules, Sizes) {
  // Compact rows need both a width under 900 and a height greater than the width; the next two
  // cases each break one of these.
  EXPECT_TRUE(compact_rows(899, 1000));
  EXPECT_FALSE(compact_rows(900, 1000));
  EXPECT_FALSE(compact_rows(800, 800));  // not taller than wide
  EXPECT_EQ(content_w(2000), 980);
  EXPECT_EQ(content_w(700), 700);
  // The two parts take 200 + 80 = 280. With 20 to spare at 300 the header still stacks; with 24 at
  // 304 it stays on one line.
  EXPECT_TRUE(header_stacks(300, 200, 80));
  EXPECT_FALSE(header_stacks(304, 200, 80));
  // Both widths come back 68 smaller: 488 gives 420 and 400 gives 332.
  EXPECT_EQ(dialog_content_w(488), 420);
  EXPECT_EQ(dialog_content_w(400), 332);
  EXPECT_EQ(list_limit(820, 330), 410);
  // Taking 330 from 400 leaves only 70, yet the limit is 100, so a short window still leaves the
  // list some height.
  EXPECT_EQ(list_limit(400, 330), 100);
  // Two points of overflow are no "more below"; a little more is.
  EXPECT_FALSE(more_below(502, 500));
  EXPECT_TRUE(more_below(502.5f, 500));
}

TEST(EventsRules, ChipsAndTheirFilter) {
  // Three events in two leagues, with one league repeated, so that a count of events and a count
  // of leagues cannot be confused.
  std::vector<events::Event> listed{ev("NCAA Football", "Georgia Tech at Georgia", 0, 0),
                                    ev("Premier League", "Arsenal vs Chelsea", 0, 0),
                                    ev("NCAA Football", "Army vs Navy", 0, 0)};
  auto labels = [](const std::vector<Chip>& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) out.push_back(c.label);
    return out;
  };
  // "All" counts events, while a repeated league gives one chip, placed where the league first
  // appears. The second argument is the number of followed teams; at 0 there is no "My Teams"
  // chip.
  EXPECT_EQ(labels(league_chips(listed, 0)), (std::vector<std::string>{"All" + DOT + "3", "NCAA FB", "EPL"}));
  const auto chips = league_chips(listed, 2);
  EXPECT_EQ(labels(chips), (std::vector<std::string>{"All" + DOT + "3", "My Teams", "NCAA FB", "EPL"}));
  // The label is shortened but the key keeps the full league name, because the filter compares the
  // key with the event's league.
  EXPECT_EQ(chips[2].key, "NCAA Football");

  // A league no chip carries any more falls back to every event, in the same frame.
  std::string pick = "NBA";
  // The pick is changed in place, so this has to run before the filter; filtering by a league that
  // has gone would leave an empty list.
  settle_pick(pick, chips);
  EXPECT_EQ(pick, "__all");
  EXPECT_EQ(chip_filter(listed, pick, {}).size(), 3u);
  // Unfollowing the last team drops "My Teams", and its pick with it.
  pick = "__mine";
  settle_pick(pick, league_chips(listed, 0));
  EXPECT_EQ(pick, "__all");

  EXPECT_EQ(chip_filter(listed, "NCAA Football", {}).size(), 2u);
  // My Teams: a team name ignoring ASCII case, or a whole word of a title without teams.
  auto mine = chip_filter(listed, "__mine", {"NAVY"});
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].title, "Army vs Navy");
  // Neither title has a separator to split on, so matching falls back to whole words. "Masters"
  // ends at the colon in the first title, but in "Mastersclass" the word runs on and does not
  // count.
  std::vector<events::Event> solo{ev("Golf", "The Masters: Final Round", 0, 0), ev("Golf", "Mastersclass", 0, 0)};
  // Guards the premise: if the title did yield teams, the check below would exercise team names
  // and not title words.
  ASSERT_EQ(solo[0].teams.size(), 0u);
  auto hits = chip_filter(solo, "__mine", {"masters"});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, "The Masters: Final Round");
}

TEST(EventsRules, FollowingKeepsOneSpelling) {
  // The set compares exact strings and could hold both spellings of one team. Following therefore
  // has to remove the old spelling before it adds the new one.
  std::set<std::string> teams{"dallas cowboys", "Chicago Bears"};
  EXPECT_EQ(apply_follow(teams, "Dallas Cowboys", true), "Following Dallas Cowboys. Its games gather under My Teams.");
  EXPECT_EQ(teams, (std::set<std::string>{"Chicago Bears", "Dallas Cowboys"}));
  // Removal ignores case too, while the message repeats the spelling passed in and not the stored
  // one.
  EXPECT_EQ(apply_follow(teams, "CHICAGO BEARS", false), "No longer following CHICAGO BEARS.");
  EXPECT_EQ(teams, (std::set<std::string>{"Dallas Cowboys"}));
  EXPECT_TRUE(follows(teams, "DALLAS cowboys"));
}

TEST(EventsRules, Artwork) {
  // Ids 1 and 2 give the same address once the blanks are trimmed, 3 is not a web address, 4 is a
  // different picture, and any other id has none.
  const events::IconLookup icons = [](int64_t id) -> std::optional<std::string> {
    switch (id) {
      case 1: return "  https://pics.test/ppv.png \t";
      case 2: return "https://pics.test/ppv.png";
      case 3: return "ftp://pics.test/x.png";
      case 4: return "http://pics.test/other.png";
    }
    return std::nullopt;
  };
  auto with = [](events::Event e, std::vector<std::string> logos, std::vector<events::Broadcast> b = {}) {
    e.logos = std::move(logos);
    e.broadcasts = std::move(b);
    return e;
  };
  const std::string house(hosts::kHouseLeagueArt), ufc(events::kUfcArt), builtin(events::kEventPicture);
  struct Case {
    const char* name;
    events::Event e;
    bool lookup;
    std::vector<std::string> want;
  } cases[] = {
      {"logos first", with(ev("NFL", "A at B", 0, 0), {"https://l/a.png", "https://l/b.png"}), true,
       {"https://l/a.png", "https://l/b.png"}},
      {"house league with logos", with(ev("Tulvi League", "A vs B", 0, 0), {"https://l/a.png"}), true,
       {"https://l/a.png"}},
      {"house league", ev("Tulvi League", "A vs B", 0, 0), true, {house}},
      {"UFC in the title", ev("MMA", "UFC Fight Night", 0, 0), true, {ufc}},
      {"UFC in the league", ev("UFC", "Main Card", 0, 0), true, {ufc}},
      {"lower-case ufc", ev("ufc", "ufc fight night", 0, 0), true, {builtin}},
      {"PPV trimmed and once", with(ev("PPV", "Title Fight", 0, 0), {}, {cast(1, "A"), cast(2, "B"), cast(9, "C")}),
       true, {"https://pics.test/ppv.png"}},
      {"PPV keeps order", with(ev("PPV", "Title Fight", 0, 0), {}, {cast(4, "A"), cast(1, "B")}), true,
       {"http://pics.test/other.png", "https://pics.test/ppv.png"}},
      {"PPV without web pictures", with(ev("PPV", "Title Fight", 0, 0), {}, {cast(3, "A")}), true, {builtin}},
      {"PPV without a lookup", with(ev("PPV", "Title Fight", 0, 0), {}, {cast(1, "A")}), false, {builtin}},
      {"anything else", ev("NBA", "A vs B", 0, 0), true, {builtin}},
  };
  // The order of choice is the event's own logos, the house league, UFC, PPV channel pictures,
  // then the built-in picture. The UFC test is case-sensitive. For PPV channels 1, 2 and 9, two
  // equal addresses merge and the third has no picture, so one is left.
  for (const auto& c : cases) EXPECT_EQ(events::artwork(c.e, c.lookup ? &icons : nullptr), c.want) << c.name;
}

// A new schedule's pictures go ahead event by event, each event's logos before its wide art.
TEST(EventsRules, ArtAheadEventByEvent) {
  auto a = ev("NFL", "A at B", 0, 0), b = ev("NBA", "C vs D", 0, 0), c = ev("NHL", "E vs F", 0, 0);
  a.logos = {"https://l/a.png", "https://l/b.png"};
  a.art = "https://art/1.jpg?x=1";
  b.art = "https://art/2.jpg";
  c.logos = {"https://l/e.png"};
  // Dereferences without a check, so call it only on events that have art: a and b here, not c.
  const auto wide = [](const events::Event& e) { return *e.wide_art(); };
  // The second event has no logos and the third no art; neither leaves an empty entry in the list.
  EXPECT_EQ(art_ahead({a, b, c}), (std::vector<std::string>{"https://l/a.png", "https://l/b.png", wide(a), wide(b),
                                                           "https://l/e.png"}));
  EXPECT_TRUE(wide(a).starts_with("https://art/1.jpg?"));
  EXPECT_TRUE(art_ahead({}).empty());
}

// The house league's picture is on the host of the default schedule address, the maker's file
// host, and a schedule address from the environment does not move it.
TEST(EventsRules, HouseLeaguePictureLivesOnTheScheduleHost) {
  auto origin = [](std::string_view url) { return std::string(url.substr(0, url.find('/', 8))); };
  const auto art = [] { return events::artwork(ev("Tulvi League", "A vs B", 0, 0), nullptr).at(0); };
  {
    // A value already set in the tester's environment would change the schedule address and spoil
    // the comparison. The braces end this guard before the next one is made.
    tulvitv::testing::EnvGuard env(platform::Env(platform::env()).unset("KESTO_SCHEDULE_URL"));
    EXPECT_EQ(origin(art()), origin(sportsmatch::schedule_url()));
    EXPECT_TRUE(art().starts_with("https://")) << art();
    EXPECT_TRUE(art().ends_with("/sports/tulvi-league.png")) << art();
  }
  tulvitv::testing::EnvGuard env(platform::Env(platform::env()).set("KESTO_SCHEDULE_URL", "http://127.0.0.1:9/s.json"));
  EXPECT_EQ(art(), std::string(hosts::kHouseLeagueArt));
  EXPECT_NE(origin(art()), origin(sportsmatch::schedule_url()));
}

TEST(EventsRules, RowTextsAndPictures) {
  events::Event e = ev("NCAA Football", "Georgia Tech at Georgia", 100, 200);
  EXPECT_EQ(second_line(e, {}), "Not on your channels yet");
  EXPECT_EQ(second_line(e, {cast(1, "Sport One")}), "NCAA FB" + DOT + "on Sport One");
  // The number counts the channels besides the named one: three channels give one name and "2
  // more".
  EXPECT_EQ(second_line(e, {cast(1, "Sport One"), cast(2, "Two"), cast(3, "Three")}),
            "NCAA FB" + DOT + "on Sport One and 2 more");
  EXPECT_EQ(row_hover(false), "See details");
  EXPECT_EQ(title_lines(e, true), (std::vector<std::string>{"Georgia Tech", "Georgia"}));
  EXPECT_EQ(title_lines(e, false), (std::vector<std::string>{"Georgia Tech at Georgia"}));
  // Splitting into lines needs exactly two teams, so a three-way title stays whole even when the
  // split is asked for.
  events::Event three = ev("X", "A vs B vs C", 0, 0);
  EXPECT_EQ(title_lines(three, true), (std::vector<std::string>{"A vs B vs C"}));

  e.art = "https://art.test/m.png?w=100";
  // The compact picture drops the query from the address; the wide one has a query after the path,
  // whose content is not pinned here.
  EXPECT_EQ(compact_pictures(e, nullptr), (std::vector<std::string>{"https://art.test/m.png"}));
  const auto wide = wide_pictures(e, nullptr);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_TRUE(wide[0].starts_with("https://art.test/m.png?")) << wide[0];

  // Progress rule and score.
  events::Event live = ev("NBA", "A vs B", 100, 0, "in");
  // Without an end there is no span to measure. With an end of 300, time 150 is 50 seconds into
  // 200. A PPV event shows no progress even then, though its score still appears if scores are
  // switched on.
  live.score = {"17", "21"};
  EXPECT_FALSE(progress_shown(live, 150));  // end unknown, no given progress
  live.end = 300;
  EXPECT_TRUE(progress_shown(live, 150));
  live.league = "PPV";
  EXPECT_FALSE(progress_shown(live, 150));
  EXPECT_EQ(shown_score(live, 150, true), "17 \xE2\x80\x93 21");
  EXPECT_EQ(shown_score(live, 150, false), std::nullopt);
}

TEST(EventsRules, RowMenus) {
  auto labels = [](const std::vector<MenuEntry>& m) {
    std::vector<std::string> out;
    for (const auto& x : m) out.push_back(x.label);
    return out;
  };
  events::Event e = ev("NFL", "Chicago Bears vs Green Bay Packers", 1000, 4000);
  const std::vector<events::Broadcast> ch{cast(7, "Goal Zone"), cast(8, "Arena")};
  // The followed name is in lower case, yet it turns that team's entry into "Stop Following",
  // written with the title's spelling.
  const auto future = row_menu(e, ch, 500, {"green bay packers"});
  EXPECT_EQ(labels(future), (std::vector<std::string>{"Watch on Goal Zone", "Remind Me", "Follow Chicago Bears",
                                                      "Stop Following Green Bay Packers", "Watch in Multiscreen"}));
  // Play, reminder and multiscreen all carry id 7, the first channel in the list; channel 8 gets
  // no entry of its own.
  EXPECT_EQ(future[0].game, Game(Play{7}));
  EXPECT_EQ(future[1].game, Game(Remind{7}));
  EXPECT_EQ(future[2].game, Game(Follow{"Chicago Bears", true}));
  EXPECT_EQ(future[3].game, Game(Follow{"Green Bay Packers", false}));
  EXPECT_EQ(future[4].game, Game(Multiscreen{7}));
  // Once live, no reminder; without channels, only following.
  EXPECT_EQ(labels(row_menu(e, ch, 1000, {})),
            (std::vector<std::string>{"Watch on Goal Zone", "Follow Chicago Bears", "Follow Green Bay Packers",
                                      "Watch in Multiscreen"}));
  EXPECT_EQ(labels(row_menu(e, {}, 500, {})),
            (std::vector<std::string>{"Follow Chicago Bears", "Follow Green Bay Packers"}));
}

TEST(EventsRules, DayTags) {
  // Day borders follow local time, so the zone is fixed to match the UTC arithmetic below.
  testing::TzGuard tz("UTC0");
  // Removing the remainder of 43,200 gives midnight UTC, 1,765,756,800; adding half a day gives
  // noon.
  const int64_t noon = 1'765'800'000 - 1'765'800'000 % 86'400 + 43'200;
  std::vector<events::Event> shown{ev("A", "a", noon + 60, 0), ev("A", "b", noon + 3600, 0),
                                   ev("A", "c", noon + 86'400, 0)};
  const auto tags = day_tags(shown, noon);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0], (DayTag{"TODAY", true}));
  // Only the first row of a day carries a tag, so a second event on the same day has none.
  EXPECT_EQ(tags[1], std::nullopt);
  EXPECT_EQ(tags[2], (DayTag{"TOMORROW", false}));
}

TEST(EventsRules, DialogStatusAndChannels) {
  testing::TzGuard tz("UTC0");
  const int64_t noon = 1'765'800'000 - 1'765'800'000 % 86'400 + 43'200;
  events::Event live = ev("NCAA Football", "Georgia Tech at Georgia", noon - 3600, noon + 7200, "in");
  live.score = {"17", "21"};
  live.clock = "4:10 - 3rd";
  EXPECT_EQ(dialog_status(live, noon, true), (Status{Status::Live, "NCAA FB" + DOT + "17 \xE2\x80\x93 21" + DOT + "4:10 - 3rd"}));
  // With scores switched off the clock goes as well, since it would give away the state of the
  // game.
  EXPECT_EQ(dialog_status(live, noon, false), (Status{Status::Live, "NCAA FB"}));
  live.clock.clear();
  EXPECT_TRUE(dialog_status(live, noon, true).text.ends_with(DOT));
  // "in" is live whatever the times say.
  events::Event early = ev("NFL", "A vs B", noon + 600, noon + 900, "in");
  EXPECT_EQ(dialog_status(early, noon, true).tag, Status::Live);

  events::Event later = ev("Premier League", "A vs B", noon + 3600, 0);
  EXPECT_EQ(dialog_status(later, noon, true), (Status{Status::Upcoming, "Today at 1:00 PM" + DOT + "EPL"}));
  EXPECT_TRUE(remind_shown(later, noon, true));
  EXPECT_FALSE(remind_shown(later, noon, false));
  // Ended: not live, started. Tagged as ended, with the upcoming text and no reminder.
  events::Event over = ev("NBA", "A vs B", noon - 7200, noon - 600, "pre");
  EXPECT_EQ(dialog_status(over, noon, true), (Status{Status::Ended, "Today at 10:00 AM" + DOT + "NBA"}));
  EXPECT_FALSE(remind_shown(over, noon, true));
  // Its start is still ahead, but the state "in" already makes it live, so there is nothing to
  // remind about.
  EXPECT_FALSE(remind_shown(early, noon, true));

  // Local stations first, the rest in match order; labels.
  const events::Lookup lookup = [](int64_t id) -> std::optional<std::string> {
    if (id >= 1 && id <= 4) return "Channel " + std::to_string(id);
    return std::nullopt;
  };
  const auto ch = dialog_channels({cast(1, "One"), cast(2, "Two", true, "HD"), cast(9, "Gone"), cast(3, "Three"),
                                   cast(4, "Four", true)},
                                  lookup);
  std::vector<int64_t> ids;
  for (const auto& b : ch) ids.push_back(b.channel_id);
  // Id 9 is unknown to the lookup and drops out. The flagged 2 and 4 move to the front, and both
  // groups keep their order from the input.
  EXPECT_EQ(ids, (std::vector<int64_t>{2, 4, 1, 3}));
  // The name comes from the match itself ("Two"), not from the lookup's "Channel 2".
  EXPECT_EQ(watch_label(ch[0]), "Watch on Two" + DOT + "HD" + DOT + "Local");
  EXPECT_EQ(watch_label(ch[2]), "Watch on One");
  // A provider's name of a megabyte and a long note are each cut, at a character boundary, to
  // what is kept of a guide title; a name of exactly that length is kept whole.
  const std::string ellipsis = "\xE2\x80\xA6";
  std::string huge = std::string(1 << 20, 'x');
  // The kept length is 256 bytes, 3 of them for the ellipsis, so the cut falls at 253. That is
  // between the two bytes of this character, so it goes entirely and 252 bytes stay.
  huge.replace(252, 2, "\xC3\xA9");  // "é" across the cut
  const std::string head = std::string(252, 'x');
  EXPECT_EQ(watch_label(cast(5, huge, true, std::string(300, 'n'))),
            "Watch on " + head + ellipsis + DOT + std::string(253, 'n') + ellipsis + DOT + "Local");
  EXPECT_EQ(watch_label(cast(6, std::string(256, 'y'))), "Watch on " + std::string(256, 'y'));

  // Artwork block of the dialog.
  events::Event pics = ev("NFL", "A at B", 0, 0);
  // The kind depends on the pictures and the event's logos: no pictures give None, a picture for
  // an event without logos gives Wide, and three logos are cut to the first two.
  EXPECT_EQ(dialog_art(pics, {}).kind, DialogArt::None);
  EXPECT_EQ(dialog_art(pics, {"bytes://live-event.png"}), (DialogArt{DialogArt::Wide, {"bytes://live-event.png"}}));
  pics.logos = {"https://l/a.png", "https://l/b.png", "https://l/c.png"};
  EXPECT_EQ(dialog_art(pics, pics.logos), (DialogArt{DialogArt::Logos, {"https://l/a.png", "https://l/b.png"}}));
}

TEST(EventsRules, ReminderProgrammeAndGameOn) {
  events::Event e = ev("NFL", "Big Match", 1000, 0);
  // An unknown end is taken as three hours after the start: 1000 + 10,800 = 11,800.
  EXPECT_EQ(event_programme(e), (api::Programme{"Big Match", "", 1000, 11'800}));
  e.end = 900;  // not after the start
  EXPECT_EQ(event_programme(e).stop, 11'800);
  e.end = 5000;
  EXPECT_EQ(event_programme(e).stop, 5000);
  // The start belongs to the game and the stop does not: 4999 is on, 5000 is over. The title must
  // match exactly, including case.
  EXPECT_TRUE(game_on(e, "Big Match", 1000));
  EXPECT_TRUE(game_on(e, "Big Match", 4999));
  EXPECT_FALSE(game_on(e, "Big Match", 5000));
  EXPECT_FALSE(game_on(e, "big match", 1000));
  e.end = 0;
  EXPECT_TRUE(game_on(e, "Big Match", 1000 + 10'799));
  EXPECT_FALSE(game_on(e, "Big Match", 1000 + 10'800));
  EXPECT_EQ(alert_words(store::Reminder{5, "Sport One", "Big Match", 0, 0}), "Big Match is starting on Sport One");
}

}  // namespace
}  // namespace tulvitv::app::events_ui
