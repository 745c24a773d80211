// Team sides, prepared games, the word index and clock times read from names.
#include <gtest/gtest.h>

#include <algorithm>

#include "sportsmatch/side.hpp"

namespace tulvitv::sportsmatch {
namespace {

using Names = std::vector<std::string>;

TEST(Side, NamesInOrderWithAliases) {
  struct Case {
    Team team;
    Names names;
  } cases[] = {
      {{"Philadelphia 76ers", "Philadelphia", "76ers", "PHI", {}},
       {"76ers", "philadelphia", "phi", "philadelphia 76ers", "sixers"}},
      {{"Oakland Athletics", "Oakland", "Athletics", "OAK", {}},
       {"athletics", "oakland", "oak", "oakland athletics", "a s"}},
      {{"Manchester United", "Man United", "Manchester United", "MUN", {}},
       {"manchester united", "man united", "mun", "man utd"}},
      // "athletic" is not "athletics": no alias.
      {{"Athletic Club", "Bilbao", "Athletic", "ATH", {}}, {"athletic", "bilbao", "ath", "athletic club"}},
      {{"Ohio State Buckeyes", "Ohio State", "Buckeyes", "", {}},
       {"buckeyes", "ohio state", "ohio st", "ohio state buckeyes", "ohio st buckeyes"}},
      {{"", "", "", "", {}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Side::make(c.team).names, c.names) << c.team.name;
  EXPECT_EQ(Side::make(cases[0].team).full, "philadelphia 76ers");
}

TEST(Side, OutsideCutsExclusionPhrases) {
  Side s = Side::make({"New York", "New York", "", "", {"new york city", "", "red bull"}});
  EXPECT_EQ(s.exclude, (Names{"new york city", "red bull"}));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"new york city fc at orlando", "fc at orlando"},
      {"new york city vs new york city", "vs"},
      {"orlando at new york city", "orlando at"},
      {"new york city", ""},
      // Inner cuts leave two spaces, so no name of two words spans a cut.
      {"at new york city red bull arena", "at   arena"},
      {"new york red bulls vs orlando", "new york red bulls vs orlando"},
  };
  for (const auto& c : cases) {
    std::string scratch;
    EXPECT_EQ(s.outside(c.in, scratch), c.out) << c.in;
  }
  // Without any phrase as whole words the text itself comes back, not a copy.
  const std::string text = "new york cityfc at orlando";
  std::string scratch = "untouched";
  EXPECT_EQ(s.outside(text, scratch).data(), text.data());
  EXPECT_EQ(scratch, "untouched");

  EXPECT_FALSE(s.named_in("new york city fc at orlando"));
  EXPECT_TRUE(s.named_in("new york red bulls vs orlando"));
  EXPECT_FALSE(s.full_name_in("new york city fc"));
  EXPECT_TRUE(s.full_name_in("fc at new york"));

  Side none = Side::make({});
  EXPECT_FALSE(none.named_in("anything"));
  EXPECT_FALSE(none.full_name_in(""));
}

TEST(Prepared, NetworksAndTokens) {
  Game g;
  g.home = {"Northport Otters", "Northport", "Otters", "NPO", {}};
  g.away = {"Eastvale Herons", "Northport", "Herons", "", {}};  // a short name shared with home
  g.broadcasters = {"FOX", "ZSN", "--", "Arena Sports"};
  g.card = "title night";
  Prepared p = Prepared::make(g);
  EXPECT_EQ(p.networks, (std::vector<std::pair<std::string, std::string>>{{"zsn", "ZSN"}, {"arena sports", "Arena Sports"}}));
  EXPECT_EQ(p.game, &g);
  Names tokens = game_tokens(p);
  EXPECT_EQ(tokens, (Names{"arena sports", "eastvale herons", "fox", "herons", "northport", "northport otters", "npo",
                           "otters", "title night", "zsn"}));
}

TEST(Index, HitsOnlyWholeWordTokens) {
  Index ix = Index::build({{"fox", "fox sports"}, {"fox sports", "zsn"}, {}});
  EXPECT_EQ(ix.by_word.at("fox"), (Names{"fox", "fox sports"}));
  auto sorted = [&](std::string_view text) {
    auto h = ix.hits(text);
    std::vector<std::string> out(h.begin(), h.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  EXPECT_EQ(sorted("fox sports 1"), (Names{"fox", "fox sports"}));
  EXPECT_EQ(sorted("foxes"), Names{});
  EXPECT_EQ(sorted("us zsn hd"), Names{"zsn"});
  EXPECT_EQ(sorted(""), Names{});
  // A first word that occurs twice is looked up twice.
  EXPECT_EQ(ix.hits("zsn zsn").size(), 2u);
}

TEST(AiringTime, FirstClockTime) {
  struct Case {
    const char* in;
    std::optional<int64_t> minutes;
  } cases[] = {
      {"NHL: Kings @ Ducks 7:45pm", 1'185},
      {"19:30 Live", 1'170},
      {"12:30 PM", 750},
      {"12:05 am", 5},
      {"123:45", 1'425},
      {"99:99", 6'039},
      {"11:00   P.M.", 660},  // "p.m." is not "pm"
      {"11:00\tpm", 1'380},
      {"Kick-off 3:00 and 4:15", 180},
      {"Game 7", std::nullopt},
      {"7:5 pm", std::nullopt},
      {"7:3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(airing_time(c.in), c.minutes) << c.in;
}

}  // namespace
}  // namespace tulvitv::sportsmatch
