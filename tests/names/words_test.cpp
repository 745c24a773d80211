// The word list and word casing.
#include <gtest/gtest.h>

#include "names/names.hpp"

namespace names = tulvitv::names;

namespace {

TEST(Words, EmbeddedListHoldsEveryWordAndMisspelling) {
  const names::Words& w = names::words();
  EXPECT_EQ(w.words.size(), 860u);
  EXPECT_EQ(w.misspellings.size(), 30u);
  EXPECT_EQ(&w, &names::words());  // parsed once, shared
  const std::pair<const char*, const char*> listed[] = {
      {"bein", "beIN"},       {"izombie", "iZombie"}, {"zdfneo", "ZDFneo"}, {"y", "y"},
      {"allblk", "ALLBLK"},   {"newsmax2", "Newsmax2"}, {"telef\u00F3rmula", "TeleF\u00F3rmula"},
      {"m\u00E1s", "M\u00E1s"}, {"l'equipe", "L'Equipe"}};
  for (auto [key, form] : listed) {
    auto it = w.words.find(key);
    ASSERT_NE(it, w.words.end()) << key;
    EXPECT_EQ(it->second, form);
  }
  EXPECT_EQ(w.misspellings.at("nickelodean"), "Nickelodeon");
  EXPECT_EQ(w.misspellings.at("starzinblack"), "Starz in Black");
  EXPECT_EQ(w.misspellings.at("womens"), "Women's");
  EXPECT_FALSE(w.words.contains("hald"));  // a misspelling line is not a word
}

TEST(Words, ParseRules) {
  // CRLF endings, trimmed lines, indented comments, "=>" anywhere, later lines replace earlier.
  const char* text =
      "# header\r\n"
      "  \t# indented comment\n"
      "\n"
      "  McAfee  \r\n"
      "BeIN\n"
      "beIN\n"
      "# misspellings\n"
      " FOO  =>  Bar Baz \n"
      "foo=>Qux\n"
      "A=>B=>C\n"
      "ALLBLK";
  names::Words w = names::parse_words(text);
  EXPECT_EQ(w.words.size(), 3u);
  EXPECT_EQ(w.words.at("mcafee"), "McAfee");
  EXPECT_EQ(w.words.at("bein"), "beIN");
  EXPECT_EQ(w.words.at("allblk"), "ALLBLK");
  EXPECT_EQ(w.misspellings.size(), 2u);
  EXPECT_EQ(w.misspellings.at("foo"), "Qux");
  EXPECT_EQ(w.misspellings.at("a"), "B=>C");
}

TEST(Recase, WordByWord) {
  const std::pair<const char*, const char*> cases[] = {
      // Plain words, small words of the list, segment starts.
      {"THE OFFICE", "The Office"},
      {"OF MICE AND MEN", "Of Mice and Men"},
      {"ALL THE BEST", "All the Best"},
      {"MOVIES - THE BEST", "Movies - The Best"},
      {"CINEMA (THE CLASSICS)", "Cinema (The Classics)"},
      {"NEWS / THE DAY", "News / The Day"},
      {"MUSIC \u2022 THE HITS", "Music \u2022 The Hits"},
      {"GAME, THE FINAL", "Game, the Final"},
      // Ordinals, possessive s, one-letter words.
      {"NY JETS 2ND HALF", "NY Jets 2nd Half"},
      {"21ST CENTURY", "21st Century"},
      {"90'S HITS", "90's Hits"},
      {"Y NOTICIAS", "Y Noticias"},
      {"CANAL Y", "Canal Y"},
      {"A & E", "A & E"},
      // Apostrophes inside words.
      {"DON'T STOP", "Don't Stop"},
      {"O'BRIEN", "O'Brien"},
      {"ROCK'N'ROLL", "Rock'n'Roll"},
      {"'ROCK'", "'Rock'"},
      // The word list: brand words, misspellings, lookups by lower-case key.
      {"BEIN SPORTS", "beIN Sports"},
      {"Bein", "beIN"},
      {"bein", "beIN"},
      {"ICARLY", "iCarly"},
      {"NICKELODEAN", "Nickelodeon"},
      {"WOMENS SPORTS", "Women's Sports"},
      {"STARZINBLACK", "Starz in Black"},
      {"HALD TIME", "Half Time"},
      {"DR WHO", "Dr Who"},
      {"KOMO", "KOMO"},
      // Plain: acronyms without a vowel or under four letters stay in capitals.
      {"CNBC", "CNBC"},
      {"ZDF", "ZDF"},
      {"LYNX", "Lynx"},
      {"TV5", "TV5"},
      // Accented capitals, full case mappings.
      {"\u00C9COLE", "\u00C9cole"},
      {"TELEF\u00D3RMULA", "TeleF\u00F3rmula"},
      {"UNIMAS", "UniM\u00E1s"},
      {"\u00D1AND\u00DA", "\u00D1and\u00FA"},
      // Kept blocks: a short code before " |", a league with a two-letter team code.
      {"UK | DAVE", "UK | Dave"},
      {"NFL: NY GIANTS", "NFL: NY Giants"},
      {"NBA: LAKERS TV", "NBA: Lakers TV"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(names::recase(in), out) << in;
}

TEST(Recase, PlainAndCapital) {
  EXPECT_EQ(names::plain("DON'T"), "Don't");
  EXPECT_EQ(names::plain("L'AB"), "L'Ab");
  EXPECT_EQ(names::plain("BCDF"), "BCDF");
  EXPECT_EQ(names::plain("RHYTHM"), "Rhythm");  // y counts as a vowel
  EXPECT_EQ(names::plain("\u00C9T\u00C9"), "\u00C9T\u00C9");
  EXPECT_EQ(names::capital(""), "");
  EXPECT_EQ(names::capital("abc"), "Abc");
  EXPECT_EQ(names::capital("\u00E9cole"), "\u00C9cole");
  EXPECT_EQ(names::capital("\u00DFx"), "SSx");  // one character may map to several
}

}  // namespace
