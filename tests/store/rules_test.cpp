#include <gtest/gtest.h>

#include "store/store.hpp"

using namespace tulvitv::store;

TEST(NameRules, AdultAndKids) {
  struct Case {
    const char* name;
    bool adult, kids;
  } cases[] = {
      {"XXX Movies", true, false},
      {"Adults Only", true, false},
      {"EROTIC", true, false},
      {"Playboy TV", true, false},
      {"Pornhub", false, false},
      {"xxx1", false, false},
      {"Adult_Channel", true, false},
      {"Movies 18+", true, false},
      {"Movies 18 +", true, false},
      {"U18+", true, false},
      {"+18", false, false},
      {"18 Plus", false, false},
      {"Kids", false, true},
      {"Nick Jr.", false, true},
      {"Nickelodeon", false, true},
      {"Family Movies", false, true},
      {"Cartoon Network", false, true},
      {"Disney Junior", false, true},
      {"Children's", false, true},
      {"Kids2", false, true},
      {"Kidnapped", false, true},
      {"Nickname Club", false, true},
      {"XXX Kids", true, false},
      {"Adult Cartoons", true, false},
      {"", false, false},
      // Beyond ASCII: Unicode letters, digits, white space and case mapping.
      {"Movies 18\u00a0+", true, false},        // a no-break space is white space
      {"Kids\u3000TV", false, true},            // an ideographic space separates words
      {"Adult\u0663", false, false},            // an Arabic-Indic digit belongs to the word
      {"\u00c9rotic", false, false},            // é is not e
      {"KIDS \u00e9t\u00e9", false, true},
      {"\u0130ki Kids", false, true},           // İ lower-cases to two code points
      {"\uff38\uff38\uff38", false, false},     // full-width letters are other letters
      {"p\u00f6rn adult\u00b7x", true, false},  // the middle dot separates words
      {"Ki", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_adult_name(c.name), c.adult) << c.name;
    EXPECT_EQ(is_kids_name(c.name), c.kids) << c.name;
  }
}

TEST(NameRules, MalformedUtf8IsHandled) {
  EXPECT_TRUE(is_adult_name("\xff xxx \xc3"));
  EXPECT_TRUE(is_kids_name("\xfe" "kids"));
  EXPECT_FALSE(is_adult_name("\xc0\xaf"));
}

TEST(NameRules, FullLowerCasing) {
  EXPECT_EQ(lower_full("ÄITI"), "äiti");
  EXPECT_EQ(lower_full("\u0130"), "i\u0307");
  EXPECT_EQ(lower_full("ABC def"), "abc def");
}
