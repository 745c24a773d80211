// Folded text and the word tests every sports comparison rests on.
#include <gtest/gtest.h>

#include "sportsmatch/fold.hpp"

namespace tulvitv::sportsmatch {
namespace {

TEST(Fold, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {" -- ", ""},
      {"  Cr\u00e8me Br\u00fbl\u00e9e!! ", "creme brulee"},
      {"Z\u00fcrich\u2013K\u00f6ln", "zurich koln"},
      {"\u00c9COLE", "ecole"},
      {"Brighton & Hove Albion", "brighton hove albion"},
      {"A's", "a s"},
      {"D-backs", "d backs"},
      {"St. Louis", "st louis"},
      {"\u00c6ther", "ather"},
      {"Stra\u00dfe", "strase"},
      {"\u0152uvre", "ouvre"},
      {"\u0130stanbul", "istanbul"},
      {"\u0141\u00f3d\u017a", "lodz"},
      {"\u0162ara", "\u0163ara"},                           // outside the table: lower-cased only
      {"\u0421\u041f\u0410\u0420\u0422\u0410\u041a", "\u0441\u043f\u0430\u0440\u0442\u0430\u043a"},  // Cyrillic
      {"\u65e5\u672c\u30c6\u30ec\u30d3", "\u65e5\u672c\u30c6\u30ec\u30d3"},  // no case: kept
      {"Tier \u2162 \u00bd", "tier \u2172 \u00bd"},          // Nl lower-cases; No counts as a digit
      {"Team\u00a0\u00a0\u2014\u00a0One", "team one"},      // non-ASCII separators collapse too
      {"a\xff" "b", "a b"},                                   // malformed UTF-8 is a separator
  };
  for (const auto& c : cases) EXPECT_EQ(fold(c.in), c.out) << c.in;
}

TEST(Word, WholeWordsOfFoldedText) {
  struct Case {
    const char* hay;
    const char* needle;
    bool want;
  } cases[] = {
      {"man city vs arsenal", "man city", true},
      {"manchester city", "man city", false},
      {"manchester city", "man", false},
      {"arsenal", "arsenal", true},
      {"arsenal", "x", false},
      {"arsenal", "", false},
      {"", "", false},
      {"xarsenal arsenal", "arsenal", true},  // the second occurrence counts
      {"zab ab ab", "ab ab", false},          // resumes after a refused occurrence, not inside
      {"zab ab ab ab", "ab ab", true},        // the next whole occurrence still counts
      {"abab", "ab", false},
  };
  for (const auto& c : cases) EXPECT_EQ(word(c.hay, c.needle), c.want) << c.hay << " / " << c.needle;
}

TEST(NameVariants, Cases) {
  using V = std::vector<std::string>;
  struct Case {
    const char* in;
    V out;
  } cases[] = {
      {"Ohio State", {"ohio state", "ohio st"}},
      {"Brighton and Hove Albion", {"brighton and hove albion", "brighton hove albion"}},
      {"Kansas State and Tech", {"kansas state and tech", "kansas state tech", "kansas st and tech", "kansas st tech"}},
      {"And", {"and"}},
      {"!!", {}},
      {"", {}},
      {"Arsenal", {"arsenal"}},
  };
  for (const auto& c : cases) EXPECT_EQ(name_variants(c.in), c.out) << c.in;
  // The "&" folds away, so the variant without "and" meets the other spelling.
  EXPECT_EQ(name_variants("Brighton and Hove Albion")[1], fold("Brighton & Hove Albion"));
}

}  // namespace
}  // namespace tulvitv::sportsmatch
