// The station list and the rewrite of US local-station names.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "names/names.hpp"

namespace names = tulvitv::names;

namespace {

TEST(Stations, EmbeddedListAsShipped) {
  const names::Stations& st = names::stations();
  // Compares addresses: repeated calls hand out the same object, not a new parse of the list.
  EXPECT_EQ(&st, &names::stations());
  EXPECT_EQ(st.by_pair.size(), 580u);
  // Three fewer than the pairs, because WGGB, KRQE and WEVV each carry two networks and a call
  // sign has a single entry here.
  EXPECT_EQ(st.by_call.size(), 577u);
  EXPECT_EQ(st.by_city.size(), 203u);
  size_t flagged = 0;
  // The bool adds 1 for each city that is listed with a state code.
  for (const auto& [key, entry] : st.by_city) flagged += entry.second;
  EXPECT_EQ(flagged, 15u);

  const char* rows[] = {
      "Albany GA - NBC (WALB)",      "Columbus GA - NBC (WLTZ)",     "Columbus MS - NBC (WTVA)",
      "Columbus OH - NBC (WCMH)",    "Springfield MA - ABC (WGGB)",  "Springfield MA - FOX (WGGB)",
      "Albuquerque - CBS (KRQE)",    "Albuquerque - FOX (KRQE)",     "Evansville - CBS (WEVV)",
      "Evansville - FOX (WEVV)",     "Providence - NBC (WJAR)",      "Providence - NBC (WYCN)",
      "Waco - NBC (KAGS)",           "Waco - NBC (KCEN)",            "Albuquerque - NBC (KOB)",
      "Chicago - ABC (WLS)",         "Atlanta - CW (WUPA)",          "Boston - MyTV (WSBK)",
      "Chicago - UNM (WXFT)",        "Chicago - UNV (WGBO)",         "Dallas - IND (KTXA)",
      "Dallas - TLM (KXTX)",         "Puerto Rico - UNV (WLII)",     "Tri-Cities TN - FOX (WEMT)",
      "Wilkes-Barre - CBS (WYOU)",   "Washington DC - NBC (WRC)",    "Abilene - NBC (KRBC)"};
  for (std::string_view row : rows) {
    // For "Albany GA - NBC (WALB)" dash is 9 and open is 15, so the network is 3 characters from
    // 12 and the call sign 22 - 15 - 3 = 4 characters from 17. The spaces in " - " matter: they
    // keep the hyphen of "Tri-Cities" from being taken for the separator.
    size_t open = row.find(" (");
    size_t dash = row.find(" - ");
    std::string network(row.substr(dash + 3, open - dash - 3));
    std::string call(row.substr(open + 2, row.size() - open - 3));
    // The key is call sign, newline, network; the value is the whole row, ready for display.
    auto it = st.by_pair.find(call + "\n" + network);
    ASSERT_NE(it, st.by_pair.end()) << row;
    EXPECT_EQ(it->second, row);
  }
  EXPECT_EQ(st.by_call.at("WALB"), "Albany GA");
  // City keys are lower case and without the state, while by_call above keeps the state with the
  // city.
  EXPECT_EQ(st.by_city.at("albany"), (std::pair<std::string, bool>{"Albany", true}));
  EXPECT_EQ(st.by_city.at("chicago"), (std::pair<std::string, bool>{"Chicago", false}));
  EXPECT_EQ(st.by_city.at("tri-cities"), (std::pair<std::string, bool>{"Tri-Cities", true}));

  // Rows per network as listed, and no other network.
  std::map<std::string, size_t> per_network;
  // Counts by the part of the key after the newline. Comparing the whole map makes an unexpected
  // network fail too; the counts add up to the 580 pairs above.
  for (const auto& [key, line] : st.by_pair) ++per_network[key.substr(key.find('\n') + 1)];
  EXPECT_EQ(per_network, (std::map<std::string, size_t>{{"NBC", 204}, {"FOX", 127}, {"CBS", 124}, {"ABC", 66},
                                                         {"CW", 19}, {"MyTV", 10}, {"UNM", 9}, {"UNV", 9},
                                                         {"TLM", 7}, {"IND", 5}}));
}

TEST(Stations, ParseRules) {
  const char* text =
      "# comment\r\n"
      "Springfield - NBC (KAAA)\r\n"
      "Springfield MO - CBS (KBBB)\n"
      "springfield - FOX (KCCC)\n"
      "No dash here (KDDD)\n"
      "Nowhere - NBC KEEE\n"
      "Odd - NBC ()\n"
      "Other - NBC (KAAA)\n"
      "Again - NBC (KAAA)\n";
  // The text mixes both line endings, so a stray carriage return left on a row would break the
  // comparisons below.
  names::Stations st = names::parse_stations(text);
  // A later (letters, network) pair replaces the line; the first city of a call sign wins.
  EXPECT_EQ(st.by_pair.at("KAAA\nNBC"), "Again - NBC (KAAA)");
  // KAAA stands on three NBC lines: by_pair keeps the last, by_call the first.
  EXPECT_EQ(st.by_call.at("KAAA"), "Springfield");
  // Missing letters still enter the lookups under empty letters.
  EXPECT_EQ(st.by_pair.at("\nNBC"), "Odd - NBC ()");
  EXPECT_EQ(st.by_call.at(""), "Odd");
  // A line without " - " or without the bracketed call sign is dropped whole, so its city is
  // missing from by_city as well.
  EXPECT_FALSE(st.by_call.contains("KDDD"));
  EXPECT_FALSE(st.by_call.contains("KEEE"));
  // The first written form of a city wins; a state code on any line sets the flag.
  EXPECT_EQ(st.by_city.at("springfield"), (std::pair<std::string, bool>{"Springfield", true}));
  // The replaced KAAA rows still leave their cities behind; only pairs are overwritten.
  EXPECT_EQ(st.by_city.size(), 4u);  // springfield, odd, other, again
}

// One name and what local() must make of it. A null display expects no result, and quality is then
// not looked at.
struct LocalCase {
  const char* name;
  const char* display;  // nullptr: absent
  const char* quality;
};

// A name needs one network and one call sign, so "KRQE CBS FOX" and "ABC WLS KOB" are refused. A
// listed call sign brings its own city, and a city in the name must agree: WLS with Dallas fails.
// An unlisted one such as KZZZ needs the city from the name, where a near miss like "Evansvilla"
// is mended to the listed spelling. Bracketed letters give way to a call sign outside: "(KZZZ)
// KYYY" yields KYYY.
TEST(Local, RecognisesExactlyOneStation) {
  const LocalCase cases[] = {
      {"US: ABC 7 CHICAGO (WLS) HD", "Chicago - ABC (WLS)", "HD"},
      {"ABC 7 WLS", "Chicago - ABC (WLS)", ""},
      {"WLS Chicago", nullptr, nullptr},
      {"WLS-TV ABC", "Chicago - ABC (WLS)", ""},
      {"WLS-HD ABC", "Chicago - ABC (WLS)", "HD"},
      {"NBC 4 KOB DT2", "Albuquerque - NBC (KOB DT2)", ""},
      {"CW69 WUPA 4K FHD", "Atlanta - CW (WUPA)", "4K FHD"},
      {"KRQE FOX", "Albuquerque - FOX (KRQE)", ""},
      {"KRQE CBS FOX", nullptr, nullptr},
      {"ABC WLS KOB", nullptr, nullptr},
      {"ABC NEWS WLS", nullptr, nullptr},
      {"NBC KIDS", nullptr, nullptr},
      {"WLS ABC Dallas", nullptr, nullptr},
      {"WALB NBC Albany NY", nullptr, nullptr},
      {"WALB NBC Albany GA", "Albany GA - NBC (WALB)", ""},
      {"KZZZ NBC Springfield", "Springfield - NBC (KZZZ)", ""},
      {"KZZZ NBC Springfield MO", "Springfield MO - NBC (KZZZ)", ""},
      {"KZZZ NBC Evansvilla", "Evansville - NBC (KZZZ)", ""},
      {"NBC KZZZ", nullptr, nullptr},
      {"KZZZ KYYY NBC", nullptr, nullptr},
      {"(WLS) ABC, CHICAGO", "Chicago - ABC (WLS)", ""},
      {"NBC ABC NBC WJAR", nullptr, nullptr},
      {"NBC Springfield (KZZZ) KYYY", "Springfield - NBC (KYYY)", ""},
      // Further edges.
      {"", nullptr, nullptr},
      {" \t ", nullptr, nullptr},
      {"NBC wabc", nullptr, nullptr},               // call signs need capitals
      {"KZZZ-HD NBC Springfield", nullptr, nullptr},  // unlisted, suffix not a call suffix
      {"NBC (WJAR PROVIDENCE", "Providence - NBC (WJAR)", ""},  // unbalanced parenthesis
      {"NBC WJAR RI", "Providence - NBC (WJAR)", ""},
      {"KZZZ NBC TX", nullptr, nullptr},             // a state hint but no city
      {"KZZZ NBC SAN DIEGO", "San Diego - NBC (KZZZ)", ""},  // a city in capitals is recased
      {"KZZZ NBC Smalltown", "Smalltown - NBC (KZZZ)", ""},  // an unknown city is kept
      {"KZZZ-TV FOX Springfield MO HD", "Springfield MO - FOX (KZZZ)", "HD"},
  };
  for (const auto& c : cases) {
    auto got = names::local(c.name);
    // A refusal has to be an empty result, not an empty display text; the message prints what came
    // back instead.
    if (!c.display) {
      EXPECT_FALSE(got) << c.name << " gave " << (got ? got->first : "");
      continue;
    }
    // Stops the test here, since the next lines read through the optional.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->first, c.display) << c.name;
    // Quality words leave the display text and keep their order, as in "4K FHD"; a "DT2" is no
    // quality and stays beside the call sign.
    EXPECT_EQ(got->second, c.quality) << c.name;
  }
}

}  // namespace
