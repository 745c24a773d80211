// Tidying whole live lists, switching back, and tidying from many threads at once.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "names/names.hpp"

namespace names = tulvitv::names;
using tulvitv::api::Item;

namespace {

// Items are built field by field: the catalogue owns the type and may add fields to it.
Item item(std::string name, std::string category) {
  Item it;
  it.name = std::move(name);
  it.category_id = std::move(category);
  return it;
}

// A list from (name, category) pairs.
std::vector<Item> list(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<Item> out;
  for (auto [name, cat] : rows) out.push_back(item(name, cat));
  return out;
}

// The three fields that tidying reads and writes.
using Fields = std::vector<std::tuple<std::string, std::string, std::string>>;
Fields fields(const std::vector<Item>& items) {
  Fields out;
  for (const Item& it : items) out.emplace_back(it.name, it.category_id, it.provider_name);
  return out;
}

std::vector<std::string> shown_names(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& it : items) out.push_back(it.name);
  return out;
}

using Names = std::vector<std::string>;

TEST(Tidy, EmptyListStaysEmpty) {
  std::vector<Item> none;
  names::tidy(none);
  names::shown(none, true);
  EXPECT_TRUE(none.empty());
}

TEST(Tidy, KeepsTheProviderNameBeside) {
  auto items = list({{"US| CNN HD", "1"}, {"US| FOX NEWS", "1"}, {"ESPN", "1"}});
  names::tidy(items);
  EXPECT_EQ(shown_names(items), (Names{"CNN HD", "Fox News", "ESPN"}));
  EXPECT_EQ(items[0].provider_name, "US| CNN HD");
  EXPECT_EQ(items[2].provider_name, "ESPN");
  EXPECT_EQ(items[0].category_id, "1");
}

TEST(Tidy, CountryPrefixesPerCategory) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    Names want;
  };
  std::vector<Case> cases;
  cases.push_back({"two countries share a category",
                   list({{"DE: ZDF", "7"}, {"AT: ZDF", "7"}}), {"DE: ZDF", "AT: ZDF"}});
  cases.push_back({"one coded item in four keeps its prefix",
                   list({{"UK: DAVE", "a"}, {"GOLD", "a"}, {"ALIBI", "a"}, {"YESTERDAY", "a"}}),
                   {"UK: Dave", "Gold", "Alibi", "Yesterday"}});
  cases.push_back({"one coded item in three loses it",
                   list({{"UK: DAVE", "a"}, {"GOLD", "a"}, {"ALIBI", "a"}}),
                   {"Dave", "Gold", "Alibi"}});
  cases.push_back({"categories are counted apart",
                   list({{"UK: DAVE", "a"}, {"GOLD", "b"}, {"ALIBI", "b"}, {"W", "b"}}),
                   {"Dave", "Gold", "Alibi", "W"}});
  cases.push_back({"a foreign prefix comes back where the bare name collides",
                   list({{"CA| FOX NEWS", "ca"}, {"US| FOX NEWS", "us"}}),
                   {"CA | Fox News", "Fox News"}});
  cases.push_back({"two foreign names with the same rest stay bare",
                   list({{"UK: SKY NEWS", "uk"}, {"CA: SKY NEWS", "ca"}}),
                   {"Sky News", "Sky News"}});
  cases.push_back({"collisions ignore case",
                   list({{"UK: SKY NEWS", "uk"}, {"sky news", "x"}}),
                   {"UK: Sky News", "sky news"}});
  for (auto& c : cases) {
    names::tidy(c.items);
    EXPECT_EQ(shown_names(c.items), c.want) << c.what;
  }
}

TEST(Tidy, ShownNamesFromTheRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"---", "---"},
      {"   ", "   "},
      {"Sky News HD", "Sky News HD"},
      {"CAF\u00C3\u00A9 TV", "Caf\u00E9 TV"},
      {"M\u00C3\u00A9Xico Tv", "M\u00E9xico Tv"},
      {"HBO\u00C2\u201E\u00A2", "HBO"},
      {"`ROCK`", "'Rock'"},
      {"| CNN -", "CNN"},
      {"AMC |CINEMA", "AMC | Cinema"},
      {"THE OFFICE", "The Office"},
      {"NY JETS 2ND HALF", "NY Jets 2nd Half"},
      {"Y NOTICIAS", "Y Noticias"},
      {"WOMENS SPORTS", "Women's Sports"},
      {"NICKELODEAN", "Nickelodeon"},
      {"NFL: NY GIANTS", "NFL: NY Giants"},
      {"FOX_SPORTS_1", "Fox Sports 1"},
  };
  for (auto [raw, want] : cases) {
    std::vector<Item> items{item(raw, "c")};
    names::tidy(items);
    EXPECT_EQ(items[0].name, want) << raw;
    EXPECT_EQ(items[0].provider_name, raw);
  }
}

TEST(Tidy, LocalStations) {
  auto items = list({{"ABC WSOC HD", "loc"},
                     {"ABC WSOC", "loc"},
                     {"CW69 WUPA HD", "loc"},
                     {"WUPA CW HD", "loc"},
                     {"US: ABC 7 CHICAGO (WLS) HD", "us"},
                     {"US: CNN", "us"}});
  names::tidy(items);
  EXPECT_EQ(shown_names(items), (Names{"Charlotte - ABC (WSOC) HD", "Charlotte - ABC (WSOC)",
                                       "Atlanta - CW (WUPA)", "Atlanta - CW (WUPA)",
                                       "Chicago - ABC (WLS)", "CNN"}));
}

TEST(Tidy, LocalStationClearsTheStripFlag) {
  // "CA: ABC WLS" is stripped by its category, but as a local station it no longer counts as a
  // foreign name: it must not get its prefix back beside the US item with the same station.
  auto items = list({{"CA: ABC WLS", "c"}, {"US: ABC 7 CHICAGO (WLS)", "u"}});
  names::tidy(items);
  EXPECT_EQ(shown_names(items), (Names{"Chicago - ABC (WLS)", "Chicago - ABC (WLS)"}));
}

TEST(Shown, SwitchesBetweenTidiedAndProviderNames) {
  const auto raw = list({{"US| CNN HD", "1"}, {"US| FOX NEWS", "1"}, {"ESPN", "1"}});
  auto items = raw;
  names::shown(items, false);  // not tidied: nothing to give back
  EXPECT_EQ(fields(items), fields(raw));
  names::shown(items, true);
  const auto tidied = items;
  EXPECT_EQ(shown_names(tidied), (Names{"CNN HD", "Fox News", "ESPN"}));
  names::shown(items, true);  // already tidied: unchanged
  EXPECT_EQ(fields(items), fields(tidied));
  names::shown(items, false);
  EXPECT_EQ(fields(items), fields(raw));
  // Items without a provider name are left alone when switching back.
  items = tidied;
  items.push_back(item("Added", "1"));
  names::shown(items, false);
  EXPECT_EQ(shown_names(items), (Names{"US| CNN HD", "US| FOX NEWS", "ESPN", "Added"}));
}

TEST(Tidy, RetidyingKeepsOnlyTheLatestProviderName) {
  auto items = list({{"UK: DAVE", "a"}});
  names::tidy(items);
  names::tidy(items);
  EXPECT_EQ(items[0].name, "Dave");
  EXPECT_EQ(items[0].provider_name, "Dave");
}

// A deterministic list in the shapes providers send.
std::vector<Item> big_list(size_t n) {
  const char* shapes[] = {"US| CNN HD %",       "UK: BBC ONE %",     "DE: ZDF %",
                          "FOX_SPORTS_%",       "CAF\u00C3\u00A9 TV %", "THE OFFICE %",
                          "ABC WSOC HD",        "ABC WSOC",          "NBC 4 KOB DT2",
                          "KZZZ NBC Evansvilla", "Sky News % HD",    "NICKELODEAN %",
                          "M\u00C3\u00A9Xico Tv %", "| CNN -",        "---"};
  std::vector<Item> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::string name = shapes[i % std::size(shapes)];
    if (auto at = name.find('%'); at != std::string::npos)
      name.replace(at, 1, std::to_string(i / std::size(shapes) % 50));
    out.push_back(item(name, std::to_string(i % 97)));
  }
  return out;
}

TEST(Tidy, ManyThreadsAtOnceGetTheSameResult) {
  // Run as its own process (as ctest does), the first calls race the once-only parse of both
  // tables.
  const auto source = big_list(20000);
  constexpr int kThreads = 12;
  std::vector<std::vector<Item>> results(kThreads, source);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&results, t] { names::tidy(results[t]); });
  for (auto& th : threads) th.join();
  auto expected = source;
  names::tidy(expected);
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(fields(results[t]) == fields(expected)) << "thread " << t;
  EXPECT_EQ(expected[6].name, "Charlotte - ABC (WSOC) HD");
  EXPECT_EQ(expected[9].name, "Evansville - NBC (KZZZ)");
}

TEST(Tidy, BigListsSpreadOverTheCoresMatchOneThread) {
  // A list short enough to be tidied on one thread, and the same list eight times over, which is
  // split across threads. Every count the rules use grows eightfold and the set of names stays
  // the same, so each copy must come out exactly as the short list did.
  const auto one = big_list(3000);
  auto alone = one;
  names::tidy(alone);
  std::vector<Item> eight;
  for (int k = 0; k < 8; ++k) eight.insert(eight.end(), one.begin(), one.end());
  names::tidy(eight);
  for (size_t i = 0; i < eight.size(); ++i) {
    const Item& want = alone[i % one.size()];
    ASSERT_EQ(std::tie(eight[i].name, eight[i].provider_name), std::tie(want.name, want.provider_name)) << i;
  }
}

// Stripped foreign names that collide with a plain one get their prefix back; those that meet
// only each other stay bare. A short list settles that on one thread, a long one in shards over
// the cores: each copy of the long list must come out as the short list did.
TEST(Tidy, ForeignPrefixesComeBackAlikeOnOneThreadAndInShards) {
  std::vector<Item> one;
  for (int i = 0; i < 600; ++i) {
    std::string n = std::to_string(i % 40);
    one.push_back(item("UK: SKY NEWS " + n, "1"));
    one.push_back(item("SKY NEWS " + n, "2"));
    one.push_back(item("DE: ZDF " + n, "3"));
    one.push_back(item("FR: ZDF " + n, "4"));
  }
  auto alone = one;
  names::tidy(alone);
  EXPECT_EQ(alone[0].name, "UK: Sky News 0");
  EXPECT_EQ(alone[1].name, "Sky News 0");
  EXPECT_EQ(alone[2].name.find("DE"), std::string::npos) << alone[2].name;
  EXPECT_EQ(alone[2].name, alone[3].name);
  std::vector<Item> eight;
  for (int k = 0; k < 8; ++k) eight.insert(eight.end(), one.begin(), one.end());
  names::tidy(eight);
  for (size_t i = 0; i < eight.size(); ++i)
    ASSERT_EQ(eight[i].name, alone[i % one.size()].name) << i;
}

}  // namespace

namespace {

TEST(Tidy, OddBytesNeverBreakIt) {
  // Pieces that steer every stage: separators, mangled text, capitals after accents, call signs,
  // state codes, parentheses, and bytes that are not UTF-8 at all.
  const char* pieces[] = {" ",      "_",      "|",      ":",     "-",      "(",      ")",
                          "`",      "'",      "S",      "US",    "UK",     "WLS",    "KZZZ",
                          "NBC",    "ABC",    "DT2",    "HD",    "GA",     "\u00C3", "\u00C2",
                          "\u00A9", "\u00E9", "X",      "\u201E", "\u00A2", "\xC3",   "\xFF",
                          "\xE2\x80", "\u00DF", "\u0130", "Evansvilla", "\u2013", "\t", "1"};
  std::mt19937 rng(7);
  std::vector<Item> items;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    for (int k = rng() % 12; k > 0; --k) name += pieces[rng() % std::size(pieces)];
    items.push_back(item(name, std::to_string(rng() % 5)));
  }
  const auto before = fields(items);
  names::tidy(items);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].provider_name, std::get<0>(before[i]));
    EXPECT_FALSE(items[i].name.empty() && !items[i].provider_name.empty()) << i;
  }
  names::shown(items, false);
  EXPECT_EQ(fields(items), before);
}

}  // namespace
