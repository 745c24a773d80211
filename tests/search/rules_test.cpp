// The matching core: tiers of the exact mode, the head of a long name that matching reads, the
// joined-initials test and its worst case, and the fuzzy distance with its bounds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/search/rules.hpp"
#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::app::search {
namespace {

using Tier = std::optional<uint32_t>;

TEST(SearchWords, SplitOnEverythingButLettersAndDigits) {
  EXPECT_EQ(words("Spider-Man: No Way Home"), (std::vector<Word>{U"spider", U"man", U"no", U"way", U"home"}));
  EXPECT_EQ(words("9-1-1"), (std::vector<Word>{U"9", U"1", U"1"}));
  EXPECT_EQ(words("  --  "), std::vector<Word>{});
  // Full lower-casing and non-ASCII letters and digits stay inside words.
  EXPECT_EQ(words("ÉTÉ ½ Straße"), (std::vector<Word>{U"été", U"½", U"straße"}));
  EXPECT_EQ(joined(words("Spider-Man")), U"spiderman");
}

TEST(SearchRank, Tiers) {
  struct Case {
    const char* name;
    const char* query;
    Tier tier;
  };
  const Case cases[] = {
      {"The Office", "the office", 0},
      {"  The Office\t", "the office", 0},
      {"The Office (US)", "the office", 1},
      {"The Office", "", 1},
      {"The Office", "office", 2},
      {"The Office", "the-office", 2},
      {"Spider-Man: No Way Home", "wa ho", 2},
      {"Breaking Bad", "bb", 3},
      {"World Wrestling Entertainment", "wwe", 3},
      {"Spider Man", "spidman", 3},
      {"Spider Man", "sman", 3},
      {"Spider Man", "pman", std::nullopt},
      {"The Office", "ffice", 4},
      {"The Office", "xyz", std::nullopt},
      {"Breaking Bad", "bdr", std::nullopt},
      {"Spiderman", "spider man", std::nullopt},
      {"Rock -- Live", "--", 4},
      {"Rock - Live", "--", std::nullopt},
      {"Rock", "--", std::nullopt},
      {"", "", 0},
      {"", "a", std::nullopt},
      {"", "--", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rank(c.name, c.query), c.tier) << c.name << " / " << c.query;
}

TEST(SearchRank, PreparedNameGivesTheSameTier) {
  Name n = prepare("  Breaking Bad ");
  EXPECT_EQ(n.lower, "breaking bad");
  EXPECT_EQ(rank(n, "bb"), 3u);
  EXPECT_EQ(rank(n, "breaking"), 1u);
}

// `n` bytes of words: "lorem ipsum dolor lorem …".
std::string filler(size_t n) {
  std::string out;
  const std::string_view words[] = {"lorem ", "ipsum ", "dolor "};
  for (size_t k = 0; out.size() < n; ++k) out += words[k % 3];
  out.resize(n);
  return out;
}

TEST(SearchHead, CutAtACharacterBoundaryAfterLeadingSpace) {
  struct Case {
    std::string name;
    size_t kept;  // bytes of the head, counted after the leading white space
    bool cut;
  };
  const std::string exact = filler(kHeadBytes);
  const Case cases[] = {
      {"Sky News", 8, false},
      {exact, kHeadBytes, false},
      {" \t " + exact, kHeadBytes, false},           // leading white space is not read
      {exact + "   \n", kHeadBytes, false},          // nor trailing white space past the head
      {exact + "x", kHeadBytes, true},
      {filler(kHeadBytes - 1) + "\xC3\xA9", kHeadBytes - 1, true},       // "é" across the cut: left out whole
      {filler(kHeadBytes - 2) + "\xE2\x82\xAC", kHeadBytes - 2, true},  // so is "€"
      {filler(kHeadBytes - 1) + "\x80\x80\x80\x80\x80", kHeadBytes, true},  // stray bytes count one by one
      {filler(kHeadBytes) + std::string(1 << 20, 'x'), kHeadBytes, true},
  };
  for (const auto& c : cases) {
    const Head h = head(c.name);
    EXPECT_EQ(h.text.size(), c.kept) << c.name.size();
    EXPECT_EQ(h.cut, c.cut) << c.name.size();
    const size_t lead = c.name.find_first_not_of(" \t");
    EXPECT_EQ(h.text, std::string_view(c.name).substr(lead, c.kept));
  }
}

// A name longer than the head matches by what lies within the head, exactly as a name of that
// head alone would, except that it never equals a query; what lies beyond is not read.
TEST(SearchHead, LongNamesMatchByTheirHead) {
  const std::string head_text = "Sky Sports Main Event " + filler(kHeadBytes - 22);
  const std::string name = head_text + " zebra crossing " + filler(1 << 16);
  struct Case {
    std::string query;
    Tier tier;
    Tier dist;
  };
  const Case cases[] = {
      {"sky sports", 1, 0},
      {"main event", 2, std::nullopt},
      {"sme", 3, std::nullopt},
      {"ports main", 4, std::nullopt},
      {"mian", std::nullopt, 1},
      {"sky sprots", std::nullopt, 1},
      // Only past the head: not found, exactly nor by a guess.
      {"zebra", std::nullopt, std::nullopt},
      {"crossing", std::nullopt, std::nullopt},
      // The whole head typed out is a prefix, not the name; typing on past it finds nothing.
      {store::lower_full(text::trim_space(head_text)), 1, 0},
      {store::lower_full(head_text) + " zebra", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rank(name, c.query), c.tier) << c.query;
    EXPECT_EQ(fuzzy(name, c.query), c.dist) << c.query;
  }
  // A name that is its head alone is read whole and can equal the query.
  EXPECT_EQ(rank(head_text, store::lower_full(text::trim_space(head_text))), 0u);
}

TEST(SearchInitials, PiecesBeginAtWordStarts) {
  std::vector<Word> ws{U"spider", U"man"};
  const std::u32string_view fits[] = {U"s", U"spiderman", U"spidman", U"sman", U"spiderm"};
  for (size_t i = 0; i < std::size(fits); ++i) EXPECT_TRUE(initials(fits[i], ws)) << "case " << i;
  EXPECT_FALSE(initials(U"pman", ws));
  EXPECT_FALSE(initials(U"spidermanx", ws));
  EXPECT_FALSE(initials(U"", ws));
  EXPECT_FALSE(initials(U"s", {}));
}

// Many words of one letter against a long query of that letter: trying every split is exponential.
TEST(SearchInitials, ManyLookAlikeWordsAnswerQuickly) {
  std::string name;
  for (int i = 0; i < 20; ++i) name += "aaaaaaaaaa ";
  name += "b z";
  std::string query(150, 'a');
  query += 'z';
  EXPECT_EQ(rank(name, query), std::nullopt);
  auto ws = words(name);
  Word q(150, U'a');
  q += U'z';
  EXPECT_FALSE(initials(q, ws));
  EXPECT_TRUE(initials(Word(150, U'a') + U"bz", ws));
}

TEST(SearchPrefixEdits, DistanceToTheClosestPrefix) {
  std::vector<uint32_t> scratch;
  EXPECT_EQ(prefix_edits(U"batmn", U"batman", 2, scratch), 1u);
  EXPECT_EQ(prefix_edits(U"bat", U"batman", 1, scratch), 0u);
  EXPECT_EQ(prefix_edits(U"abtman", U"batman", 2, scratch), 1u);  // a transposition
  EXPECT_EQ(prefix_edits(U"", U"batman", 1, scratch), 0u);
  EXPECT_EQ(prefix_edits(U"ab", U"", 3, scratch), 2u);
  // Early exit reports bound + 1, whatever the full distance is.
  EXPECT_EQ(prefix_edits(U"xyzzy", U"office", 2, scratch), 3u);
  EXPECT_EQ(prefix_edits(U"xyzzy", U"office", 1, scratch), 2u);
  // A longer candidate first, then a shorter one: the stale rows must not leak.
  EXPECT_EQ(prefix_edits(U"off", U"officeofficeoffice", 1, scratch), 0u);
  EXPECT_EQ(prefix_edits(U"ofx", U"of", 1, scratch), 1u);
  // Only |q| + bound letters of the candidate can be within the bound; a long candidate answers
  // the same as its start.
  EXPECT_EQ(prefix_edits(U"batmn", U"batman" + Word(100'000, U'x'), 2, scratch), 1u);
  EXPECT_EQ(prefix_edits(U"batmn", U"bat" + Word(100'000, U'x'), 2, scratch), 2u);
  EXPECT_EQ(prefix_edits(U"batmn", U"ba" + Word(100'000, U'x'), 2, scratch), 3u);
}

TEST(SearchFuzzy, BoundsAndCandidates) {
  struct Case {
    const char* name;
    const char* query;
    Tier dist;
  };
  const Case cases[] = {
      {"Spiderman", "spider man", 0},
      {"The Office", "ofice", 1},
      {"The Office", "ofise", 2},
      {"The Office", "xyzzy", std::nullopt},
      {"The Office", "of", std::nullopt},
      {"The Office", "o-f", std::nullopt},
      {"Batman", "batmn", 1},
      {"Spider-Man", "spidermn", 1},
      {"The Walking Dead", "thewalkng", 1},
      {"The Office", "ofx", 1},
      {"The Office", "oxx", std::nullopt},
      {"", "abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fuzzy(c.name, c.query), c.dist) << c.name << " / " << c.query;
  // Neither crosses a word boundary in the exact mode.
  EXPECT_EQ(rank("Spider-Man", "spidermn"), std::nullopt);
  EXPECT_EQ(rank("The Walking Dead", "thewalkng"), std::nullopt);
}

TEST(SearchFuzzy, BoundGrowsWithTheQuery) {
  EXPECT_EQ(fuzzy_bound(2), 0u);
  EXPECT_EQ(fuzzy_bound(3), 1u);
  EXPECT_EQ(fuzzy_bound(7), 2u);
  EXPECT_EQ(fuzzy_bound(8), 3u);
  // No candidate long enough to come within the bound: no match, not a distance.
  EXPECT_EQ(typo(U"abcdefgh", std::vector<Word>{U"ab"}, U"ab", 3), std::nullopt);
  EXPECT_EQ(typo(U"abcdefgh", std::vector<Word>{U"abcde"}, U"abcde", 3), 3u);
}

}  // namespace
}  // namespace tulvitv::app::search
