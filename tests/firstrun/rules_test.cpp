// The first-run tables, the channel-name parser, the affiliate test, the market lookup and the
// proposal, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/firstrun/rules.hpp"
#include "demo/demo.hpp"
#include "names/names.hpp"
#include "platform/env.hpp"
#include "support/temp.hpp"

namespace fr = tulvitv::app::firstrun;

namespace {

using Lineup = std::vector<std::pair<int64_t, std::string>>;

// Ids run upwards from first_id in the order of the names, so the third name gets 103. The
// expected id lists below count on this.
Lineup lineup_of(std::initializer_list<const char*> names, int64_t first_id = 101) {
  Lineup l;
  for (const char* n : names) l.emplace_back(first_id++, n);
  return l;
}

// Keeps the order and drops the local flag, so a comparison with the result checks ranking as well
// as membership.
std::vector<int64_t> ids_of(const std::vector<fr::Pick>& p) {
  std::vector<int64_t> out;
  for (const auto& x : p) out.push_back(x.channel_id);
  return out;
}

}  // namespace

// ---- Tables ----

TEST(Tables, MarketsAreWholeAndWellFormed) {
  // An assertion that stops the test, because the fixed indexes further down, up to MARKETS[99],
  // would read past the end of a shorter table.
  ASSERT_EQ(fr::MARKETS.size(), 100u);
  std::set<uint16_t> metros;
  // cells counts call sign slots over the whole table (100 markets with 5 slots give 500), and
  // repeating counts markets where one station fills more than one slot.
  size_t repeating = 0, cells = 0;
  for (const auto& m : fr::MARKETS) {
    EXPECT_NE(m.metro, 0) << m.market_name;
    metros.insert(m.metro);
    EXPECT_GE(m.city_aliases.size(), 1u) << m.market_name;
    EXPECT_LE(m.city_aliases.size(), 4u) << m.market_name;
    std::set<std::string> distinct;
    for (const auto& c : m.call_signs) {
      ++cells;
      distinct.insert(c);
      EXPECT_TRUE(c.size() == 3 || c.size() == 4) << c;
      EXPECT_TRUE(c[0] == 'W' || c[0] == 'K') << c;
      EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; })) << c;
    }
    // The comparison adds 1 or 0. Miami lists WSVN twice, so its five slots hold four distinct
    // signs and the market counts as repeating.
    repeating += distinct.size() < 5;
  }
  // A set of 100 codes from 100 rows means no code occurs twice, so a metro code can lead to one
  // market at most.
  EXPECT_EQ(metros.size(), 100u);
  EXPECT_EQ(cells, 500u);
  EXPECT_EQ(repeating, 37u);
  // The slot is the network index used by the affiliate tests: 0 ABC, 1 CBS, 2 NBC, 3 FOX, 4 CW.
  // WSVN stands in slots 0 and 3. Reordering the slots would give stations to the wrong network.
  const std::array<std::string, 5> miami{"WSVN", "WFOR", "WTVJ", "WSVN", "WBFS"};
  EXPECT_EQ(fr::MARKETS[17].call_signs, miami);
  EXPECT_EQ(fr::MARKETS[17].market_name, "Miami-Fort Lauderdale");
  EXPECT_EQ(fr::MARKETS[0].metro, 501);
  EXPECT_EQ(fr::MARKETS[99].market_name, "South Bend-Elkhart");
  EXPECT_EQ(fr::MARKETS[22].market_name, "Portland, OR");  // a comma inside a name survives the file
  const std::vector<std::string> cedar{"Cedar Rapids", "Waterloo", "Iowa City", "Dubuque"};
  EXPECT_EQ(fr::MARKETS[93].city_aliases, cedar);
}

TEST(Tables, NationalsAndTheirNetworkEntries) {
  // The position in this table is the rank that orders the proposal, so inserting or moving an
  // entry shifts the picks as well as the indexes checked here.
  ASSERT_EQ(fr::NATIONALS.size(), 119u);
  EXPECT_EQ(fr::NATIONALS[0].key, "CBS");
  EXPECT_EQ(fr::NATIONALS[98].key, "Galavisión");
  EXPECT_EQ(fr::NATIONALS[118].key, "GalaNovelas");
  const std::vector<std::string> hmm{"Hallmark Movies & Mysteries", "Hallmark Movies Mysteries", "HMM"};
  EXPECT_EQ(fr::NATIONALS[24].aliases, hmm);
  EXPECT_EQ(fr::NATIONALS[117].aliases, std::vector<std::string>{"beIN Sports en Español"});
  std::vector<size_t> network_ranks;
  for (size_t r = 0; r < fr::NATIONALS.size(); ++r) {
    // The key goes through the same parse and normalised steps as a channel name, so the
    // comparison with NETWORKS is between like forms.
    const std::string form = fr::normalised(fr::parse(fr::NATIONALS[r].key));
    if (std::find(fr::NETWORKS.begin(), fr::NETWORKS.end(), form) != fr::NETWORKS.end()) network_ranks.push_back(r);
  }
  // The five networks sit at these ranks among the nationals. A local station is placed at its
  // network's rank, which is why the New York picks below have national channels between the
  // stations.
  EXPECT_EQ(network_ranks, (std::vector<size_t>{0, 1, 2, 8, 14}));
}

// Aliases are parsed like channel names, which removes some words. An alias left with no words
// would match no channel, since both has and names_city answer false for an empty list.
TEST(Tables, EveryCityAliasKeepsWords) {
  const auto& c = fr::cities();
  ASSERT_EQ(c.size(), 100u);
  for (size_t m = 0; m < 100; ++m)
    for (size_t a = 0; a < c[m].size(); ++a) EXPECT_FALSE(c[m][a].empty()) << fr::MARKETS[m].city_aliases[a];
  EXPECT_EQ(c[38][0], (std::vector<std::string>{"palm", "beach"}));  // "west" is a removed word
  EXPECT_EQ(c[45][2], (std::vector<std::string>{"winston", "salem"}));
}

// ---- Parsing ----

TEST(Parse, NamesAsProvidersWriteThem) {
  struct Case {
    const char* name;
    const char* prefix;
    std::vector<std::string> words;
    bool west;
  };
  const Case cases[] = {
      {"US: ABC 7 New York HD", "us", {"abc", "7", "new", "york"}, false},
      {"[US] WABC-TV", "us", {"wabc", "tv"}, false},
      {"CBS - East", "", {"cbs"}, false},
      {"(US) NBC 4 Los Angeles", "", {"us", "nbc", "4", "los", "angeles"}, false},
      {"USA Network", "", {"usa", "network"}, false},
      {"US: HGTV West", "us", {"hgtv"}, true},
      {"ABC: Good Morning", "", {"abc", "good", "morning"}, false},
      {"UK | Sky News", "uk", {"sky", "news"}, false},
      {"CA-EN: CTV", "caen", {"ctv"}, false},
      {"A&E", "", {"a", "and"}, false},                 // a trailing "e" goes like "us"
      {"A & E", "", {"a", "and"}, false},
      {"E!", "", {"e"}, false},                        // the last word is never removed
      {"Galavisión", "", {"galavision"}, false},
      {"  |[ FR: TF1 Pacific FHD 1080p Backup", "fr", {"tf1"}, true},
      {"CNN US", "", {"cnn"}, false},
      {"Fox News E", "", {"fox", "news"}, false},
      {"ÉCOLE TV", "", {"ecole", "tv"}, false},        // full lower-casing before the folding
      {"Ångström", "", {"ngstrom"}, false},            // å is not folded: a separator
      {"Toolongtag: News", "", {"toolongtag", "news"}, false},
      {"Beyond the seventh: X", "", {"beyond", "the", "seventh", "x"}, false},
      {"AMC - HD", "amc", {}, false},                  // " - " before byte 6 makes a tag
  };
  // A short leading tag becomes the prefix in lower case without punctuation, so "CA-EN:" gives
  // "caen". A network's name is kept as a word instead: "CBS - East" yields "cbs", while "AMC -
  // HD" yields the prefix "amc" and no words. "West" and "Pacific" are taken out and set the west
  // flag; "East" is taken out without a flag. Quality marks such as HD, FHD and 1080p go too, but
  // "tv" stays.
  for (const auto& c : cases) {
    const fr::Name n = fr::parse(c.name);
    EXPECT_EQ(n.prefix, c.prefix) << c.name;
    EXPECT_EQ(n.words, c.words) << c.name;
    EXPECT_EQ(n.west, c.west) << c.name;
  }
  // The words are joined without a separator, {"a", "and"} becoming "aand", so both spellings
  // reach the same table entry.
  EXPECT_EQ(fr::normalised(fr::parse("A&E")), "aand");
  EXPECT_EQ(fr::normalised(fr::parse("A & E")), "aand");
}

TEST(Parse, FoldsOnlyTheListedAccents) {
  // The pairs take in the ends of the folded groups and their neighbours. The division sign lies
  // between ö and ø in Unicode, so a fold written as one wide range would catch it by mistake.
  const std::pair<char32_t, char32_t> cases[] = {
      {U'à', U'a'}, {U'ä', U'a'}, {U'ç', U'c'}, {U'è', U'e'}, {U'ë', U'e'}, {U'ì', U'i'}, {U'ï', U'i'},
      {U'ñ', U'n'}, {U'ò', U'o'}, {U'ö', U'o'}, {U'ù', U'u'}, {U'ü', U'u'}, {U'å', U'å'}, {U'æ', U'æ'},
      {U'ð', U'ð'}, {U'ø', U'ø'}, {U'ý', U'ý'}, {U'ÿ', U'ÿ'}, {U'÷', U'÷'}, {U'a', U'a'},
  };
  // The code point is printed as a number because, from C++20 on, a narrow stream refuses a
  // char32_t.
  for (auto [in, out] : cases) EXPECT_EQ(fr::fold(in), out) << static_cast<uint32_t>(in);
}

TEST(Parse, FeedRanks) {
  const std::pair<const char*, int> cases[] = {
      {"CNN", 0}, {"US: CNN", 0}, {"USA: CNN", 0}, {"US: CNN West", 1}, {"UK: CNN", 2}, {"UK: CNN Pacific", 3},
  };
  // A foreign prefix costs 2 and a west feed 1, so "UK: CNN Pacific" gets 3. The lower rank wins,
  // which puts an American west feed (1) ahead of a foreign east feed (2). No prefix counts the
  // same as US or USA.
  for (auto [name, rank] : cases) EXPECT_EQ(fr::feed_rank(fr::parse(name)), rank) << name;
}

TEST(Parse, CallSignsAndRuns) {
  // Letter case does not matter and three letters are enough, but the sign must be in the market
  // table.
  EXPECT_TRUE(fr::is_call("wabc"));
  EXPECT_TRUE(fr::is_call("KMOV"));
  EXPECT_TRUE(fr::is_call("wjw"));
  EXPECT_FALSE(fr::is_call("wxyzz"));
  EXPECT_FALSE(fr::is_call("abc"));
  EXPECT_FALSE(fr::is_call("kxyz"));  // shaped like one, not in the table
  const fr::Name n = fr::parse("ABC 7 New York");
  EXPECT_TRUE(n.has(std::vector<std::string>{"new", "york"}));
  // The words must appear in the given order.
  EXPECT_FALSE(n.has(std::vector<std::string>{"york", "new"}));
  // An empty run counts as absent; if it counted as present, an alias without words would match
  // every channel.
  EXPECT_FALSE(n.has(std::vector<std::string>{}));
  // A run longer than the name must give false without reading past the last word.
  EXPECT_FALSE(n.has(std::vector<std::string>{"abc", "7", "new", "york", "x"}));
  EXPECT_TRUE(n.names_city(fr::cities()[0][0]));
  // The word "york" is in the name, but there it belongs to "new york". names_city is therefore
  // stricter than a plain search for the alias's words, and the next check shows the same for
  // "petersburg" after "st".
  EXPECT_FALSE(n.names_city(fr::cities()[41][2]));  // 'york' of Harrisburg-Lancaster-York
  EXPECT_FALSE(fr::parse("WTSP St. Petersburg").names_city(fr::cities()[55][1]));  // 'petersburg'
  EXPECT_FALSE(n.names_city(std::vector<std::string>{}));
}

// ---- Affiliates ----

TEST(Affiliate, StationsOfTheirMarket) {
  struct Case {
    const char* name;
    // Index into MARKETS; network is the slot number within that market's call signs.
    size_t market;
    size_t network;
    bool want;
  };
  const Case cases[] = {
      // New York
      {"WABC", 0, 0, true},
      {"WABC 7", 0, 0, true},
      {"[US] WABC-TV", 0, 0, true},
      {"ABC 7 New York", 0, 0, true},
      {"ABC 7", 0, 0, false},
      {"ABC News Live", 0, 0, false},
      {"ABC 7 New York News", 0, 0, false},
      {"FOX 5 New York WNYW WPIX", 0, 3, false},  // a second call sign
      {"WPIX 11 New York", 0, 4, true},
      {"WBZ-TV DT 2", 9, 1, true},
      {"WBZ DT2", 9, 1, false},
      {"WABC CBS", 0, 0, false},                   // a call sign beside another network's word
      {"WABC", 0, 1, false},
      // Miami-Fort Lauderdale: WSVN stands for ABC and FOX
      {"WSVN 7 Miami", 17, 0, false},
      {"WSVN 7 Miami", 17, 3, false},
      {"WSVN FOX 7", 17, 3, true},
      {"WSVN FOX 7", 17, 0, false},
      // St. Louis: KMOV stands for ABC and CBS
      {"KMOV St Louis", 23, 0, false},
      {"KMOV St Louis", 23, 1, false},
      {"KMOV CBS 4", 23, 1, true},
      // Norfolk-Portsmouth-Newport News: "news" of the city is no news channel
      {"WAVY Newport News", 43, 2, true},
      {"NBC 10 Newport News", 43, 2, true},
      {"NBC News Norfolk", 43, 2, false},
      // Richmond-Petersburg
      {"CBS 6 Petersburg", 55, 1, true},
      {"WTSP St. Petersburg", 55, 1, false},
      {"WTSP St. Petersburg", 10, 1, true},
      {"NBC Sports Boston", 9, 2, false},
      {"fox5 denver", 16, 3, true},
  };
  // A station's own call sign is enough when it fills one slot of the market; a sign with two
  // slots, such as WSVN or KMOV, also needs the network's word. Without a call sign, the network's
  // word and the city are both needed: "ABC 7" fails and "ABC 7 New York" passes. Words such as
  // "news" or "sports" outside the city's name rule a channel out.
  for (const auto& c : cases)
    EXPECT_EQ(fr::affiliate(fr::parse(c.name), c.market, c.network), c.want)
        << c.name << " market " << c.market << " network " << c.network;
}

TEST(MarketFor, MetroThenOneCity) {
  struct Case {
    const char* metro;
    const char* city;
    std::optional<size_t> want;
  };
  const Case cases[] = {
      {"501", "", 0},
      {" 803 ", "Anything", 1},
      {"+0501", "", 0},
      {"", "boston", 9},
      {"999", "Tampa", 10},
      {"", "Portland", std::nullopt},
      {"", "Springfield", std::nullopt},
      {"", "St Petersburg", std::nullopt},
      {"", "St. Petersburg", 10},
      {"", "  winston-salem ", 45},
      {"", "", std::nullopt},
      {"0", "Boston", 9},
      {"501.5", "Chicago", 2},
      {"-501", "", std::nullopt},
      {"65536", "", std::nullopt},
      {"70037", "Denver", 16},  // above 16 bits: unreadable, so the city decides
      {"5 01", "", std::nullopt},
  };
  // The metro code is trimmed and may carry a plus sign or leading zeros. If it is unreadable,
  // zero or unknown, the city decides, compared without regard to case or outer spaces.
  // Punctuation counts: "St Petersburg" without its full stop finds nothing. A city that does not
  // settle on one market, such as "Portland", gives no market.
  for (const auto& c : cases) EXPECT_EQ(fr::market_for(c.metro, c.city), c.want) << c.metro << " / " << c.city;
}

TEST(MarketsIn, FindsTheMarketsOfItsStations) {
  // A bare network name, even with a channel number or HD, places the list in no market.
  EXPECT_TRUE(fr::markets_in(lineup_of({"CNN", "ABC", "NBC 4", "US: FOX HD", "ESPN"})).empty());
  // The result follows the table, not the lineup: Boston's WBZ stands before the Chicago station
  // here, yet 2 comes before 9.
  EXPECT_EQ(fr::markets_in(lineup_of({"CNN", "ABC 7 New York", "WBZ-TV", "ABC 7 Chicago (WLS)", "fox5 denver"})),
            (std::vector<size_t>{0, 2, 9, 16}));
  // 'WTSP St. Petersburg' is Tampa's, never Richmond-Petersburg's.
  EXPECT_EQ(fr::markets_in(lineup_of({"WTSP St. Petersburg"})), (std::vector<size_t>{10}));
  EXPECT_TRUE(fr::markets_in(Lineup{}).empty());
}

// ---- Picks ----

TEST(Picks, TheFourteenChannelLineup) {
  const Lineup l = lineup_of({"US: CBS East", "US: CBS HD", "US: NBC", "US: ABC 7 New York HD", "US: FOX 5 WNYW",
                              "US: CNN HD", "UK: CNN", "US: HGTV", "US: HGTV West", "US: WCBS 2",
                              "US: NBC 4 New York", "US: The CW", "US: WPIX 11", "US: FOX"});
  // CBS has two feeds of equal rank, so the earlier 101 wins; the American CNN 106 beats the
  // British 107, and HGTV 108 beats its west feed 109. ABC is missing because its one channel,
  // 104, is a New York station and no market was given.
  const auto national = fr::picks(l, std::nullopt);
  EXPECT_EQ(ids_of(national), (std::vector<int64_t>{101, 103, 108, 106, 112, 114}));
  EXPECT_TRUE(std::none_of(national.begin(), national.end(), [](const fr::Pick& p) { return p.local; }));
  // Local stations take over their networks' places: 110 replaces 101, 111 replaces 103, 113
  // replaces 112 and 105 replaces 114, while 104 fills the ABC place that was empty. HGTV and CNN
  // stay as national picks.
  const std::vector<fr::Pick> ny{{110, true}, {111, true}, {104, true}, {108, false},
                                 {106, false}, {113, true}, {105, true}};
  EXPECT_EQ(fr::picks(l, 0), ny);
  // A market without stations in the list keeps the national feeds.
  EXPECT_EQ(ids_of(fr::picks(l, 2)), (std::vector<int64_t>{101, 103, 108, 106, 112, 114}));
}

TEST(Picks, AtMostTheTwentyFourBest) {
  // Thirty known nationals, listed worst rank first.
  Lineup l;
  // The decrement sits in the condition, so r runs from 59 down to 30 and each id equals its rank.
  for (size_t r = 60; r-- > 30;) l.emplace_back(static_cast<int64_t>(r), fr::NATIONALS[r].key);
  const auto p = fr::picks(l, std::nullopt);
  ASSERT_EQ(p.size(), 24u);
  // Ranks 30 to 53 remain and 54 to 59 are dropped. Cutting the list to 24 before sorting would
  // have kept 59 to 36 instead.
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(p[i].channel_id, static_cast<int64_t>(30 + i));
}

TEST(Picks, BestFeedAndOneChannelOnce) {
  EXPECT_EQ(ids_of(fr::picks(lineup_of({"UK: CNN", "US: CNN"}), std::nullopt)), std::vector<int64_t>{102});
  // The feed ranks are 1, 2 and 0 in lineup order, so the last channel wins.
  EXPECT_EQ(ids_of(fr::picks(lineup_of({"CNN West", "UK: CNN", "CNN"}), std::nullopt)), std::vector<int64_t>{103});
  EXPECT_EQ(ids_of(fr::picks(lineup_of({"CNN", "US: CNN"}), std::nullopt)), std::vector<int64_t>{101});  // earlier wins
  // Aliases reach their entry; a channel named by two entries' forms is proposed once.
  EXPECT_EQ(ids_of(fr::picks(lineup_of({"MSNBC", "Fox News Channel", "A & E"}), std::nullopt)),
            (std::vector<int64_t>{102, 101, 103}));
  // The local station's west feed loses to its east feed, wherever it stands.
  EXPECT_EQ(fr::picks(lineup_of({"WABC West", "WABC"}), 0), (std::vector<fr::Pick>{{102, true}}));
}

// The demo's lineup carries New York's stations whether its names are tidied or not.
TEST(Picks, DemoLineupFindsNewYork) {
  tulvitv::testing::TempDir dir;
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", (dir / "data.json").string());
  tulvitv::testing::EnvGuard guard(e);
  for (bool tidied : {false, true}) {
    // The catalog is fetched anew in each pass, so the tidied pass does not start from names the
    // first pass has handled.
    auto lists = tulvitv::demo::catalog(tulvitv::api::Kind::Live);
    tulvitv::names::shown(lists.items, tidied);
    Lineup l;
    for (const auto& it : lists.items)
      if (!it.adult) l.emplace_back(it.id, it.name);
    const auto markets = fr::markets_in(l);
    EXPECT_NE(std::find(markets.begin(), markets.end(), 0u), markets.end()) << "tidied " << tidied;
    const auto p = fr::picks(l, 0);
    // Counts picks flagged as local; national feeds in the same proposal do not add to it.
    const size_t local = static_cast<size_t>(std::count_if(p.begin(), p.end(), [](const fr::Pick& x) { return x.local; }));
    EXPECT_EQ(local, 5u) << "tidied " << tidied;  // ABC, CBS, NBC, FOX and CW of New York
    EXPECT_LE(p.size(), fr::MAX_PICKS);
  }
}

TEST(Grid, ColumnsAndTileHeights) {
  struct Case {
    float width;
    bool phone, phone_env;
    size_t cols;
  };
  const Case cases[] = {
      {1830, false, false, 8}, {2600, false, false, 8}, {1360, false, false, 5}, {1829, false, false, 7},
      {300, false, false, 2},  {0, false, false, 2},    {1830, false, true, 3},  {300, false, true, 2},
      {1830, true, false, 2},  {1830, true, true, 2},
  };
  // The width decides between a floor of 2 and a cap of 8, and one point less than 1830 already
  // costs a column. phone_env lowers the cap to 3, and phone fixes the count at 2 whatever the
  // width.
  for (const auto& c : cases)
    EXPECT_EQ(fr::grid_columns(c.width, c.phone, c.phone_env), c.cols) << c.width << " " << c.phone << c.phone_env;
  EXPECT_FLOAT_EQ(fr::tile_height(false, false, false), 56);
  EXPECT_FLOAT_EQ(fr::tile_height(true, false, false), 64.4f);
  EXPECT_FLOAT_EQ(fr::tile_height(false, true, false), 64.4f);
  // 67.2 is 56 times 1.2, where 64.4 is 56 times 1.15. With the first and third flags both set the
  // height is 64.4, so the factors are not multiplied and the first flag wins.
  EXPECT_FLOAT_EQ(fr::tile_height(false, false, true), 67.2f);
  EXPECT_FLOAT_EQ(fr::tile_height(true, false, true), 64.4f);
}
