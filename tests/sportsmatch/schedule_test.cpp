// The schedule document: key rules, skipped games, and the shared matching record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sportsmatch/schedule.hpp"

namespace tulvitv::sportsmatch {
namespace {

using nlohmann::json;

json herons_otters() {
  return json{{"league", "NCAA"},
              {"away", {{"name", "Eastvale Herons"}, {"logo", "https://l/a.png"}}},
              {"home", {{"name", "Northport Otters"}, {"logo", "https://l/h.png"}}}};
}

events::Event one(json game) {
  auto s = parse_schedule(json{{"schema", 1}, {"games", json::array({std::move(game)})}});
  EXPECT_TRUE(s);
  if (!s || s->events.size() != 1) {
    ADD_FAILURE() << "expected one event";
    return {};
  }
  return s->events[0];
}

TEST(ParseSchedule, UntitledGameAndItsRecord) {
  json g = herons_otters();
  g["id"] = "g1";
  g["card"] = "Rivalry Week!";
  g["timeTbd"] = true;
  g["broadcasters"] = json::array({"ESPN", "", 7, "ABC"});
  g["home"]["short"] = "Otters";
  g["home"]["abbreviation"] = "NPO";
  g["home"]["nickname"] = "The Otters";
  g["home"]["exclude"] = json::array({"Northport Otters Women", "--", 3});
  g["start"] = 1'700'000'000'999;
  auto e = one(g);
  EXPECT_EQ(e.title, "Eastvale Herons vs Northport Otters");
  EXPECT_EQ(e.teams, (std::vector<std::string>{"Eastvale Herons", "Northport Otters"}));
  EXPECT_EQ(e.state, "pre");
  EXPECT_EQ(e.start, 1'700'000'000);
  EXPECT_EQ(e.end, 0);
  EXPECT_EQ(e.logos, (std::vector<std::string>{"https://l/a.png", "https://l/h.png"}));
  EXPECT_FALSE(e.made_up);
  ASSERT_TRUE(e.game);
  EXPECT_EQ(e.game->title, "");
  EXPECT_EQ(e.game->id, "g1");
  EXPECT_EQ(e.game->league, "NCAA");
  EXPECT_EQ(e.game->card, "rivalry week");
  EXPECT_TRUE(e.game->tbd);
  EXPECT_EQ(e.game->start, 1'700'000'000);
  EXPECT_EQ(e.game->broadcasters, (std::vector<std::string>{"ESPN", "ABC"}));
  EXPECT_EQ(e.game->home.short_name, "Otters");
  EXPECT_EQ(e.game->home.nickname, "The Otters");
  EXPECT_EQ(e.game->home.abbreviation, "NPO");
  EXPECT_EQ(e.game->home.exclude, (std::vector<std::string>{"northport otters women"}));
  EXPECT_EQ(e.game->away.name, "Eastvale Herons");
  // Copies share the one record.
  events::Event copy = e;
  EXPECT_EQ(copy.game.get(), e.game.get());
}

TEST(ParseSchedule, KeyRules) {
  struct Case {
    const char* what;
    json set;  // keys merged into the game
    std::function<void(const events::Event&)> check;
  };
  std::vector<Case> cases = {
      {"progress above 1", {{"progress", 1.7}}, [](auto& e) { EXPECT_TRUE(e.has_progress); EXPECT_EQ(e.progress, 1.0f); }},
      {"progress below 0", {{"progress", -0.2}}, [](auto& e) { EXPECT_TRUE(e.has_progress); EXPECT_EQ(e.progress, 0.0f); }},
      {"progress as text", {{"progress", "0.5"}}, [](auto& e) { EXPECT_FALSE(e.has_progress); }},
      {"http art", {{"art", "http://a/x.png"}}, [](auto& e) { EXPECT_EQ(e.art, ""); }},
      {"capital scheme", {{"art", "HTTPS://a/x.png"}}, [](auto& e) { EXPECT_EQ(e.art, ""); }},
      {"https art", {{"art", "https://a/x.png?w=1"}}, [](auto& e) { EXPECT_EQ(e.art, "https://a/x.png?w=1"); }},
      {"numeric score", {{"score", json::array({2, 1})}}, [](auto& e) { EXPECT_TRUE(e.score.empty()); }},
      {"text score", {{"score", json::array({"2", "", "1"})}},
       [](auto& e) { EXPECT_EQ(e.score, (std::vector<std::string>{"2", "1"})); }},
      {"timeTbd as text", {{"timeTbd", "true"}}, [](auto& e) { EXPECT_FALSE(e.game->tbd); }},
      {"own title and state", {{"title", "Final"}, {"state", "halftime"}},
       [](auto& e) { EXPECT_EQ(e.title, "Final"); EXPECT_EQ(e.game->title, "Final"); EXPECT_EQ(e.state, "halftime"); }},
      {"numbers as text", {{"league", 42}, {"clock", 12.5}, {"start", " 5000 "}, {"end", "7999.9"}},
       [](auto& e) { EXPECT_EQ(e.league, "42"); EXPECT_EQ(e.clock, "12.5"); EXPECT_EQ(e.start, 5); EXPECT_EQ(e.end, 7); }},
      {"huge times saturate", {{"start", 1e300}, {"end", -1e300}},
       [](auto& e) { EXPECT_EQ(e.start, INT64_MAX / 1000); EXPECT_EQ(e.end, INT64_MIN / 1000); }},
      {"huge unsigned", {{"start", 18'446'744'073'709'551'615ull}}, [](auto& e) { EXPECT_EQ(e.start, INT64_MAX / 1000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json g = herons_otters();
    g.update(c.set);
    c.check(one(g));
  }
  // One-sided logos.
  json g = herons_otters();
  g["home"]["logo"] = "";
  EXPECT_EQ(one(g).logos, std::vector<std::string>{"https://l/a.png"});
  g = herons_otters();
  g["away"].erase("logo");
  EXPECT_EQ(one(g).logos, std::vector<std::string>{"https://l/h.png"});
}

TEST(ParseSchedule, SkipsBadGamesAloneAndReadsDemoLast) {
  json bad_league = herons_otters();
  bad_league["league"] = "";
  json no_home = herons_otters();
  no_home.erase("home");
  json array_away = herons_otters();
  array_away["away"] = json::array({"Eastvale Herons"});
  json later = herons_otters();
  later["title"] = "demo game";
  json first = herons_otters();
  first["title"] = "first";
  json doc = {{"schema", 1},
              {"demo", json::array({later})},
              {"games", json::array({first, 7, nullptr, bad_league, no_home, array_away, herons_otters()})}};
  auto s = parse_schedule(doc);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->label, "");
  ASSERT_EQ(s->events.size(), 3u);
  EXPECT_EQ(s->events[0].title, "first");
  EXPECT_EQ(s->events[1].title, "Eastvale Herons vs Northport Otters");
  EXPECT_EQ(s->events[2].title, "demo game");
  // No usable game is an empty schedule, not a failure; "games" of another type adds nothing.
  auto empty = parse_schedule(json{{"schema", "1"}, {"games", json::object()}});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->events.empty());
}

TEST(ParseSchedule, SchemaMustReadAsOne) {
  struct Case {
    json schema;
    bool ok;
  } cases[] = {{1, true},        {" 1 ", true},   {1.0, true},  {true, true},           {2, false},
               {nullptr, false}, {"one", false},  {json::array({1}), false}, {json::object(), false}};
  for (const auto& c : cases) {
    auto s = parse_schedule(json{{"schema", c.schema}});
    EXPECT_EQ(s.has_value(), c.ok) << c.schema.dump();
    if (!s) {
      EXPECT_EQ(s.error(), kUpdating);
    }
  }
  EXPECT_FALSE(parse_schedule(json{{"games", json::array()}}));
  EXPECT_FALSE(parse_schedule(json::array()));
}

}  // namespace
}  // namespace tulvitv::sportsmatch
