// Mending raw provider names and finding their country codes.
#include <gtest/gtest.h>

#include "names/names.hpp"

namespace names = tulvitv::names;

namespace {

struct MendCase {
  const char* raw;
  const char* mended;
};

class Mend : public ::testing::TestWithParam<MendCase> {};

TEST_P(Mend, CleansTheRawName) {
  EXPECT_EQ(names::mend(GetParam().raw), GetParam().mended) << "raw: " << GetParam().raw;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mend,
    ::testing::Values(
        // Underscores: two or more in a piece are spaces, a single one is a hyphen.
        MendCase{"FOX_SPORTS_1", "FOX SPORTS 1"}, MendCase{"FOX_SPORTS", "FOX-SPORTS"},
        MendCase{"A_B C_D_E", "A-B C D E"},
        // The mangled trade-mark sign goes, back-ticks become apostrophes.
        MendCase{"HBO\u00C2\u201E\u00A2", "HBO"}, MendCase{"`ROCK`", "'ROCK'"},
        // UTF-8 read as Windows-1252, once and twice over.
        MendCase{"CAF\u00C3\u00A9 TV", "CAF\u00E9 TV"},
        MendCase{"M\u00C3\u0192\u00C2\u00A9XICO", "M\u00E9XICO"},
        MendCase{"M\u00C3\u00A9Xico Tv", "M\u00E9xico Tv"},
        // A run that does not decode stays as it is.
        MendCase{"TV \u00C3", "TV \u00C3"},
        // Case repair: a capital after an accented lower-case letter, the possessive S.
        MendCase{"M\u00E9Xico", "M\u00E9xico"}, MendCase{"M\u00E9XICO", "M\u00E9XICO"},
        MendCase{"Macy'S Parade", "Macy's Parade"}, MendCase{"MACY'S", "MACY'S"},
        MendCase{"\u00E9X", "\u00E9x"}, MendCase{"eX", "eX"},
        // White space and separators.
        MendCase{"  A \t B\u00A0\u00A0C  ", "A B C"}, MendCase{"| CNN -", "CNN"},
        MendCase{"AMC |CINEMA", "AMC | CINEMA"}, MendCase{"US||CNN", "US | | CNN"},
        MendCase{"HBO:SIGNATURE", "HBO: SIGNATURE"}, MendCase{"HBO :SIGNATURE", "HBO: SIGNATURE"},
        MendCase{"TIME:2", "TIME:2"}, MendCase{"HBO:\u00C9TOILE", "HBO: \u00C9TOILE"},
        MendCase{"---", ""}, MendCase{" : | - ", ""}, MendCase{"", ""}));

TEST(Mend, RedecodesAtMostThreeTimes) {
  // "café" mangled four times comes out mangled once: three passes and no more.
  const char* four =
      "caf\u00C3\u0192\u00C6\u2019\u00C3\u2020\u00E2\u20AC\u2122\u00C3\u0192\u00E2\u20AC\u0161"
      "\u00C3\u201A\u00C2\u00A9";
  const char* three = "caf\u00C3\u0192\u00C6\u2019\u00C3\u201A\u00C2\u00A9";
  EXPECT_EQ(names::mend(three), "caf\u00E9");
  EXPECT_EQ(names::mend(four), "caf\u00C3\u00A9");
}

TEST(Mend, ByteOfWindows1252) {
  using names::unmangle::byte;
  EXPECT_EQ(byte(U'\u00E9'), 0xE9);
  EXPECT_EQ(byte(U'\u00A0'), 0xA0);
  EXPECT_EQ(byte(U'\u20AC'), 0x80);
  EXPECT_EQ(byte(U'\u0178'), 0x9F);
  EXPECT_EQ(byte(U'\u2122'), 0x99);
  EXPECT_EQ(byte(U'\u0081'), 0x81);  // unassigned in Windows-1252, read as the control
  EXPECT_EQ(byte(U'\u009D'), 0x9D);
  EXPECT_EQ(byte(U'\u0080'), std::nullopt);
  EXPECT_EQ(byte(U'\u0100'), std::nullopt);
  EXPECT_EQ(byte(U'A'), std::nullopt);
}

struct CountryCase {
  const char* name;
  const char* code;  // nullptr: no code
  const char* rest;
};

TEST(Country, FindsALeadingCodeFromTheTable) {
  const CountryCase cases[] = {
      {"UK: BBC ONE", "uk", "BBC ONE"},
      {"U-S | CNN", "us", "CNN"},
      {"EX-YU: PINK", "exyu", "PINK"},
      {"carib | X", "carib", "X"},
      {"USA   :   Y", "usa", "Y"},
      {"USA NETWORK", nullptr, nullptr},
      {"-UK: X", nullptr, nullptr},
      {"UK-: X", nullptr, nullptr},
      {"UK:", nullptr, nullptr},
      {"UK: ", nullptr, nullptr},
      {"DEU: X", nullptr, nullptr},
      {"U: X", nullptr, nullptr},
      {"USA", nullptr, nullptr},
      {"UK - X", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto got = names::country(c.name);
    if (!c.code) {
      EXPECT_FALSE(got) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->second, c.code) << c.name;
    EXPECT_EQ(std::string_view(c.name).substr(got->first), c.rest) << c.name;
  }
}

}  // namespace
