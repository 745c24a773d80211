// XMLTV reader and name cleaning.
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <utility>

#include "api/trim.hpp"
#include "api/xmltv.hpp"
#include "fake_provider.hpp"
#include "support/net.hpp"

using namespace tulvitv::api;

namespace {

// Feeds the bytes in pieces of 1 to max_piece and returns what the reader delivered, in order. A
// piece is never empty, so the loop always advances, and the last one is cut to what is left. The
// fixed seed repeats the same cuts on each run, so a failure can be reproduced.
std::vector<ChannelProgramme> read_in_pieces(std::string_view bytes, size_t max_piece, unsigned seed) {
  std::vector<ChannelProgramme> out;
  // The reader hands over the channel and programme as rvalues, so they are moved into the list.
  XmltvReader r([&](std::string&& ch, Programme&& p) { out.emplace_back(std::move(ch), std::move(p)); });
  std::mt19937 rng(seed);
  for (size_t at = 0; at < bytes.size();) {
    size_t n = std::min(bytes.size() - at, size_t{1} + rng() % max_piece);
    r.feed(bytes.substr(at, n));
    at += n;
  }
  r.finish();
  return out;
}

// Elements written the way guides write them, and the faults they carry.
const char* kDoc = R"(<?xml version="1.0"?>
<tv><channel id="a"><display-name>A</display-name></channel>
<programme start="20240301203000 +0000" stop="20240301213000 +0000" channel="a">
  <title lang="en"> Tom &amp;amp; Jerry </title><title lang="fi">Tom ja Jerry</title>
</programme>
<programme start="20240301203000" stop="20240301213000" channel="b &amp; c"><title>  &lt;Live&gt; &quot;Q&quot; &apos;A&apos; &#233;</title></programme>
<programme start="20240301203000 -0500" stop="20240301213000 -0500" channel="a"><title></title></programme>
<programme start="202403012030" stop="20240301213000" channel="a"><title>Short start</title></programme>
<programme start="20240301213000" stop="20240301203000" channel="a"><title>Backwards</title></programme>
<programme start="20240301203000" stop="20240301213000"><title>No channel</title></programme>
<programme start="20240301203000" stop="20240301213000" channel="a"><desc>No title</desc></programme>
<programme start='20240301203000' stop="20240301213000" channel="a"><title>Single quotes</title></programme>
<programme start="20240301203000 +0100" stop="20240301213000 +0100" channel="a"><title>Same start</title></programme>
<programme start="20240301203000 +0100" stop="20240301213000 +0100" channel="a"><title>Same start</title></programme>
<programme start="20240301203000" stop="20240301213000" channel="a"><title>Never closed</title>
<programme start="20240301203000" stop="20240301213000" channel="a" </programme> <title>x</title>
</tv>)";

}  // namespace

// The offset is subtracted to reach UTC: 20:30 at +0100 is 1709325000 - 3600 = 1709321400, and at
// -0500 it is 1709325000 + 18000 = 1709343000. A zone name is ignored. Text without fourteen
// leading digits, or with a date that does not exist such as 30 February, gives 0, which stands
// for no time.
TEST(XmltvTime, Forms) {
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {
      {"20240301203000", 1709325000},
      {"20240301203000 +0000", 1709325000},
      {" 20240301203000 +0100 ", 1709321400},
      {"20240301203000 -0500", 1709343000},  // 01:30 UTC the next day
      {"20240301203000+0100", 1709321400},
      {"20240301203000 CET", 1709325000},
      {"20240301203000 +01:00", 1709325000},  // malformed offset counts as zero
      {"20240301203000 +0a00", 1709325000},   // hours that do not read count as zero
      {"202403012030", 0},
      {"2024030120300", 0},
      {"20241301203000", 0},
      {"20240230203000", 0},
      {"2024030120300x", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(xmltv_time(c.text), c.want) << c.text;
}

TEST(XmltvText, EntitiesAndAttributes) {
  // One pass only: the ampersand produced by the first replacement is not read again, so the
  // result is not a bare ampersand.
  EXPECT_EQ(unescape("Tom &amp;amp; Jerry"), "Tom &amp; Jerry");
  EXPECT_EQ(unescape("&lt;&gt;&quot;&apos;&amp;"), "<>\"'&");
  // Only the five named entities are replaced; numeric and unknown ones stay as written.
  EXPECT_EQ(unescape("&#233; & &unknown;"), "&#233; & &unknown;");
  EXPECT_EQ(xml_attr(R"( start="1" channel="b &amp; c")", "channel"), "b & c");
  // The name must be followed directly by an equals sign and a double quote. Single quotes or
  // blanks around the sign therefore count as a missing attribute, while a missing closing quote
  // takes the rest of the text.
  EXPECT_EQ(xml_attr(R"( start='1')", "start"), "");
  EXPECT_EQ(xml_attr(R"( start = "1")", "start"), "");
  EXPECT_EQ(xml_attr(R"( start="12)", "start"), "12");
  EXPECT_EQ(xml_attr(R"( xstart="9" start="1")", "start"), "9");  // the first occurrence anywhere
}

// An element needs a channel, two readable times with the stop after the start, and a title
// element. An empty title is enough, but a missing one drops the programme. The element that is
// never closed still counts with its title, and the one after it, whose opening tag is broken,
// adds nothing.
TEST(XmltvReader, KeepsUsableElementsInOrder) {
  auto got = parse_xmltv(kDoc);
  std::vector<std::pair<std::string, std::string>> titles;
  // Channel and title are enough to show which elements were kept and in what order. The two
  // programmes with the same start both stay: the reader does not remove duplicates.
  for (const auto& [ch, p] : got) titles.emplace_back(ch, p.title);
  std::vector<std::pair<std::string, std::string>> want = {
      {"a", "Tom &amp; Jerry"},
      {"b & c", "<Live> \"Q\" 'A' &#233;"},
      {"a", ""},
      {"a", "Same start"},
      {"a", "Same start"},
      {"a", "Never closed"},
  };
  EXPECT_EQ(titles, want);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].second.start, 1709325000);
  // An hour after the start, 1709325000 + 3600. The element has no desc, so the description
  // checked next is empty rather than an error.
  EXPECT_EQ(got[0].second.stop, 1709328600);
  EXPECT_EQ(got[0].second.description, "");
  EXPECT_EQ(got[2].second.start, 1709343000);
  EXPECT_EQ(got[3].second.start, 1709321400);
  EXPECT_TRUE(parse_xmltv("").empty());
  EXPECT_TRUE(parse_xmltv("<tv></tv>").empty());
}

// Guide times are held in 32 bits from 1970 to early 2106: what lies outside is dropped or cut,
// never wrapped.
TEST(XmltvReader, TimesAtTheEdgesOfTheHeldRange) {
  constexpr int64_t last = 4'294'967'295;  // 2106-02-07 06:28:15 UTC
  struct Case {
    const char *start, *stop;
    std::optional<std::pair<int64_t, int64_t>> held;  // nothing: the element is skipped
  } cases[] = {
      {"20240301203000", "20240301213000", std::pair{1709325000, 1709328600}},
      {"19700101000100", "19700101000200", std::pair{60, 120}},
      {"19700101000000", "20240301213000", std::nullopt},        // 0 reads as no time
      {"19700101003000 +0100", "20240301213000", std::nullopt},  // before 1970
      {"20240301203000", "99991231235959", std::pair{1709325000, last}},  // open end: held to 2106
      {"21060207062814", "21060207062815", std::pair{last - 1, last}},
      {"21060207062815", "21060207062816", std::nullopt},  // would last no time once held
      {"22000101000000", "22000101010000", std::nullopt},  // wholly past the range
      {"20240301213000", "20240301203000", std::nullopt},
  };
  // Start and stop are compared as held. An end in 9999 saturates to the last second, still after
  // its start, so the element stays; two times in 2200 both saturate to that second and leave no
  // length. Half past midnight at +0100 on 1 January 1970 is -1800, before the range.
  for (const auto& c : cases) {
    const std::string doc = std::string("<tv><programme start=\"") + c.start + "\" stop=\"" + c.stop +
                            "\" channel=\"a\"><title>T</title></programme></tv>";
    const auto got = parse_xmltv(doc);
    // A skipped element leaves the list empty, so the row ends here, before the checks that read
    // got[0].
    if (!c.held) {
      EXPECT_TRUE(got.empty()) << c.start << " " << c.stop;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.start << " " << c.stop;
    EXPECT_EQ(got[0].second.start, c.held->first) << c.start;
    EXPECT_EQ(got[0].second.stop, c.held->second) << c.stop;
  }
}

TEST(XmltvReader, StreamingEqualsWholeDocumentPlainAndGzip) {
  tulvitv::fake::Config c;
  c.channels = 30;
  c.guide_days = 2;
  // Midnight UTC on 1 March 2024, fixed so that the generated guide does not depend on the day the
  // test runs.
  c.guide_start = 1709251200;
  std::string doc;
  tulvitv::fake::xmltv(c, [&](std::string_view p) { doc.append(p); });
  doc += kDoc;  // a second document glued on: its faults must not disturb the reading
  // The document read in one go is the yardstick for all the readings in pieces. It must hold 30
  // channels x 2 days x 12 programmes = 720, plus the 6 usable ones of kDoc, so that two equally
  // empty results cannot pass.
  auto whole = parse_xmltv(doc);
  ASSERT_EQ(whole.size(), 30u * 2 * 12 + 6);

  // Pieces of at most 7 bytes cut through tags, entities and attribute values, so the reader has
  // to carry unfinished input from one feed to the next. Pieces of up to 70000 bytes hold many
  // elements at once.
  for (unsigned seed : {1u, 2u, 3u}) {
    EXPECT_EQ(read_in_pieces(doc, 7, seed), whole);
    EXPECT_EQ(read_in_pieces(doc, 70000, seed), whole);
  }
  // Gzip with several members, as guides glued together by `cat` are.
  std::string gz = tulvitv::testing::gzip(doc.substr(0, 1000)) + tulvitv::testing::gzip(doc.substr(1000, 50000)) +
                   tulvitv::testing::gzip(doc.substr(51000));
  // The members are split at bytes 1000 and 51000 without regard to elements, so the XML state
  // must survive the change of member. Pieces of at most 13 bytes also cut through the gzip
  // headers and trailers.
  for (unsigned seed : {4u, 5u}) {
    EXPECT_EQ(read_in_pieces(gz, 13, seed), whole);
    EXPECT_EQ(read_in_pieces(gz, 1 << 16, seed), whole);
  }
}

TEST(XmltvReader, BrokenGzipKeepsWhatWasRead) {
  std::string doc;
  tulvitv::fake::Config c;
  c.channels = 5;
  c.guide_days = 1;
  c.guide_start = 1709251200;
  tulvitv::fake::xmltv(c, [&](std::string_view p) { doc.append(p); });
  // The bytes 1F 8B open a gzip member, so the tail is taken for another one and fails only when
  // it is decoded.
  std::string gz = tulvitv::testing::gzip(doc) + "\x1f\x8bgarbage that is not deflate data";
  size_t n = 0;
  XmltvReader r([&](std::string&&, Programme&&) { ++n; });
  // The whole buffer goes in at once: feed reports the failure, yet the programmes of the intact
  // first member have already been delivered.
  EXPECT_FALSE(r.feed(gz));
  // Finishing after a failed feed is allowed and adds nothing: the count stays at 5 channels x 12
  // programmes = 60.
  r.finish();
  EXPECT_EQ(n, 5u * 12);
}

// A title of megabytes (a million nested bold tags, kept as text) is cut where it is read: every
// screen that draws it pays for the part kept, however long the guide's text.
TEST(XmltvReader, KeepsABoundedTitle) {
  std::string nested;
  for (int k = 0; k < 1'000'000; ++k) nested += "<b>";
  nested += "Nested";
  for (int k = 0; k < 1'000'000; ++k) nested += "</b>";
  std::string accents;
  for (int k = 0; k < 300; ++k) accents += "\xC3\xA9";  // é, two bytes
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* name;
    std::string title;  // as written in the element
    std::string want;
  };
  // A title over the bound is cut to leave room for the three bytes of the ellipsis. With two-byte
  // accents that cut, at the bound minus 3, falls inside a character, so one more byte goes. In
  // the blank's row it falls just after the blank, which is dropped too.
  const std::vector<Case> cases{
      {"a title of the bound: whole", std::string(kMaxTitleBytes, 'a'), std::string(kMaxTitleBytes, 'a')},
      {"nested tags: the bound's first bytes and an ellipsis", nested, nested.substr(0, kMaxTitleBytes - 3) + ellipsis},
      {"a character cut in two is left out",
       accents, accents.substr(0, kMaxTitleBytes - 4) + ellipsis},
      {"no blank before the ellipsis", std::string(kMaxTitleBytes - 4, 'a') + " " + std::string(100, 'b'),
       std::string(kMaxTitleBytes - 4, 'a') + ellipsis},
      {"entities count once replaced", [] {
         // 200 entities are 1000 bytes as written but 200 once replaced. The title must stay
         // whole, so the bound is applied after unescaping.
         std::string t;
         for (int k = 0; k < 200; ++k) t += "&amp;";
         return t;
       }(), std::string(200, '&')},
  };
  for (const Case& c : cases) {
    const std::string doc = "<tv><programme start=\"20240301203000\" stop=\"20240301213000\" channel=\"a\"><title>" +
                            c.title + "</title></programme></tv>";
    const auto got = parse_xmltv(doc);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].second.title.str(), c.want) << c.name;
    // The bound includes the ellipsis, so code that relies on kMaxTitleBytes needs no extra room.
    EXPECT_LE(got[0].second.title.size(), kMaxTitleBytes) << c.name;
  }
}

// Marks are removed first, which can join the two halves of a stamp. Then the seconds are cut from
// the first stamp only, so a second one keeps its own, and a stamp with a T between date and time
// is not touched. The ends are trimmed of tabs, no-break spaces and ideographic spaces as well as
// plain blanks, so a name made only of these becomes empty.
TEST(CleanName, MarksStampsAndBlanks) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\u25C9 BBC One \u25C9  ", "BBC One"},
      {"\u25C9\u25C9", ""},
      {"Match 2024-03-01 20:00:00 live", "Match 2024-03-01 20:00 live"},
      {"2024-03-01 20:00:00 and 2024-03-02 21:00:00", "2024-03-01 20:00 and 2024-03-02 21:00:00"},
      {"2024-03-01T20:00:00", "2024-03-01T20:00:00"},
      {"20\u25C924-03-01 20:00:00", "2024-03-01 20:00"},  // marks go first
      {"  plain  ", "plain"},
      {"\u00A0\tName\u3000", "Name"},
      {"\u3000\u00A0", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_name(c.in), c.out) << c.in;
}
