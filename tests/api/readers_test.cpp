// Provider answer readers: tolerant values, items, details, seasons and short guides.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <nlohmann/json.hpp>
#include <utility>

#include "api/readers.hpp"
#include "api/trim.hpp"

using namespace tulvitv::api;
using nlohmann::json;

namespace {

// Readings and sums beyond the 64-bit range are expected to stop at these ends, not wrap.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

json obj(const char* text) { return json::parse(text); }

}  // namespace

TEST(Readings, IntegerReading) {
  struct Case {
    const char* value;  // JSON text of the member
    int64_t want;
  } cases[] = {
      {"123", 123},
      {"\" 123 \"", 123},
      {"123.9", 123},
      {"-123.9", -123},
      {"true", 1},
      {"false", 0},
      {"\"abc\"", 0},
      {"\"1e3\"", 1000},
      {"\"12.9\"", 12},
      {"\"\"", 0},
      {"null", 0},
      {"[]", 0},
      {"{}", 0},
      {"\"+7\"", 7},
      {"\"NaN\"", 0},
      {"1e300", kMax},
      {"\"-1e300\"", kMin},
      {"18446744073709551615", kMax},
      // Ids beyond 32 bits, and beyond 2^53 where a float would round them.
      {"\"4294967297\"", 4294967297},
      {"\"9007199254740993\"", 9007199254740993},
      {"\"99999999999999999999\"", kMax},
      {"\"\\t42\\n\"", 42},
      {"\"12 3\"", 0},
  };
  // Each value is pasted in as JSON text, so "123" is a number and "\"123\"" a string. Fractions
  // are cut toward zero (-123.9 gives -123). A string is trimmed and must then be a number as a
  // whole: "1e3" gives 1000, but "12 3" gives 0.
  for (const auto& c : cases) {
    json o = json::parse(std::string("{\"k\":") + c.value + "}");
    EXPECT_EQ(i(o, "k"), c.want) << c.value;
  }
  EXPECT_EQ(i(obj("{}"), "k"), 0);
  // A root that is not an object reads as 0, like a missing member, and must not throw.
  EXPECT_EQ(i(json::array({1}), "k"), 0);
}

TEST(Readings, TextAndNumberReadings) {
  struct Case {
    const char* value;
    const char* text;
    double number;
  } cases[] = {
      {"\" 7 \"", " 7 ", 7.0},
      {"7", "7", 7.0},
      {"7.0", "7.0", 7.0},
      {"2.5", "2.5", 2.5},
      {"-0.1", "-0.1", -0.1},
      {"true", "true", 0.0},
      {"null", "", 0.0},
      {"[1]", "", 0.0},
      {"{\"a\":1}", "", 0.0},
      {"\"x\"", "x", 0.0},
      {"\" 2.5 \"", " 2.5 ", 2.5},
      {"12345678901234", "12345678901234", 12345678901234.0},
  };
  // The text reading keeps the spaces of " 7 " while the number reading ignores them. A JSON 7.0
  // keeps its ".0" as text, which matters where a year is cut from it. true is "true" as text and
  // 0 as a number, although the integer reading makes it 1.
  for (const auto& c : cases) {
    json o = json::parse(std::string("{\"k\":") + c.value + "}");
    EXPECT_EQ(s(o, "k"), c.text) << c.value;
    EXPECT_DOUBLE_EQ(f(o, "k"), c.number) << c.value;
  }
  EXPECT_EQ(s(obj("{}"), "k"), "");
}

TEST(Readings, LenientBase64) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"SGVsbG8=", "Hello"},
      {"SGVsbG8", "Hello"},
      {"SGVs\nbG8=", "Hello"},
      {"  SGk=  ", "Hi"},
      {"SGk=garbage after", "Hi"},
      {"ICAgSGkgIA==", "Hi"},        // decoded text is trimmed
      {"abcde", "abcde"},            // five kept characters: given back as sent
      {" a-b-c-d-e ", " a-b-c-d-e "},
      {"", ""},
      {"w6k=", "\xC3\xA9"},
      {"/w==", "\xEF\xBF\xBD"},      // invalid UTF-8 becomes U+FFFD
  };
  // Line breaks and spaces among the characters are skipped, padding may be missing, and reading
  // ends at the first "=", so "SGk=garbage after" is "Hi". Text that cannot be Base64 comes back
  // untouched, outer spaces included, since some providers' titles may be plain text.
  for (const auto& c : cases) EXPECT_EQ(b(c.in), c.out) << c.in;
}

TEST(Readings, ParseTime) {
  // The text is read as UTC, with no local time zone applied.
  EXPECT_EQ(parse_time("2024-03-01 20:00:00"), 1709323200);
  EXPECT_EQ(parse_time("1970-01-01 00:00:00"), 0);
  EXPECT_EQ(parse_time("2024-02-29 00:00:00"), 1709164800);
  // The calendar is checked: 2023 has no 29 February, so the date is refused and not moved to 1
  // March.
  EXPECT_EQ(parse_time("2023-02-29 00:00:00"), 0);
  EXPECT_EQ(parse_time("2024-03-01T20:00:00"), 0);
  EXPECT_EQ(parse_time("2024-03-01 20:00"), 0);
  // The form is exact, and unlike the JSON readings nothing is trimmed. A refusal gives 0, the
  // same value as the start of 1970, so a caller cannot tell the two apart by the result.
  EXPECT_EQ(parse_time("2024-03-01 20:00:00 "), 0);
  EXPECT_EQ(parse_time(""), 0);
}

TEST(Readings, SaturatingArithmetic) {
  EXPECT_EQ(sat_add(kMax, 1), kMax);
  EXPECT_EQ(sat_add(kMin, -1), kMin);
  EXPECT_EQ(sat_sub(kMin, 1), kMin);
  EXPECT_EQ(sat_sub(kMax, -1), kMax);
  // Half the maximum times three is about 1.38e19, past the limit of about 9.22e18; the sign of
  // the true product decides which end is returned.
  EXPECT_EQ(sat_mul(kMax / 2, 3), kMax);
  EXPECT_EQ(sat_mul(kMax / 2, -3), kMin);
  EXPECT_EQ(sat_add(2, 3), 5);
}

TEST(Items, FieldsAndFallbacks) {
  json live = json::parse(R"([
    {"stream_id":" 123 ","name":"\u25C9 \u25C9 ","stream_icon":"i.png","category_id":5,
     "epg_channel_id":"bbc.uk","num":"7","added":"1700000000","tv_archive":"1",
     "tv_archive_duration":0,"is_adult":"1"},
    {"stream_id":42,"name":"","tv_archive":1,"tv_archive_duration":"5"},
    {"stream_id":1.0,"name":"  News 2024-03-01 20:00:00 \u25C9","tv_archive":0,"tv_archive_duration":7},
    {"stream_id":"abc","name":null,"tv_archive":1,"tv_archive_duration":1},
    {"stream_id":true,"name":"Yes","tv_archive":1,"tv_archive_duration":1},
    "not an object"
  ])");
  // Live names go through the channel-name tidier: the reader's own name is `provider_name`. The
  // text among the items is no channel, and neither are the items whose id is no whole number
  // (each would be a "Channel 0" or "Channel 1" that plays nothing).
  auto items = parse_items(live, Kind::Live);
  // Kept are the ids " 123 ", 42 and 1.0. "abc" and true are dropped, although the plain integer
  // reading would give 0 and 1 for them.
  ASSERT_EQ(items.size(), 3u);
  for (const auto& it : items) EXPECT_FALSE(it.name.empty());
  EXPECT_EQ(items[0].id, 123);
  // Nothing is left of a name made only of symbols and spaces, so the id supplies one.
  EXPECT_EQ(items[0].provider_name, "Channel 123");
  EXPECT_EQ(items[0].icon, "i.png");
  EXPECT_EQ(items[0].category_id, "5");
  EXPECT_EQ(items[0].epg_id, "bbc.uk");
  EXPECT_EQ(items[0].num, 7);
  EXPECT_EQ(items[0].added, 1700000000);
  // The archive flag is set but its length is 0: this counts as one day. The third item is the
  // reverse, a length of 7 with the flag off, and has no archive.
  EXPECT_EQ(items[0].archive_days, 1);
  EXPECT_TRUE(items[0].adult);
  EXPECT_EQ(items[1].provider_name, "Channel 42");
  EXPECT_EQ(items[1].archive_days, 5);
  EXPECT_EQ(items[2].id, 1);
  // Outer spaces and the symbol go, and the time inside the name loses its seconds.
  EXPECT_EQ(items[2].provider_name, "News 2024-03-01 20:00");
  EXPECT_EQ(items[2].archive_days, 0);
  EXPECT_FALSE(items[2].adult);

  json films = json::parse(R"([
    {"stream_id":"42","name":"","container_extension":"mkv","rating":"7.5","year":"",
     "release_date":"2019-05-01","genre":"Drama","added":"5"},
    {"stream_id":43,"name":"F","release_date":"May 1, 2019","year":"2019","rating":8},
    {"stream_id":44,"name":"G","releaseDate":" 2020-01-01 ","rating":null},
    {"stream_id":45,"name":"H","year":2021.0}
  ])");
  auto f = parse_items(films, Kind::Movie);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].name, "Movie 42");
  EXPECT_EQ(f[0].ext, "mkv");
  EXPECT_DOUBLE_EQ(f[0].rating, 7.5);
  // Taken from the first four characters of the release date.
  EXPECT_EQ(f[0].year, "2019");
  EXPECT_EQ(f[0].released, "2019-05-01");
  EXPECT_EQ(f[0].genre, "Drama");
  EXPECT_EQ(f[0].added, 5);
  EXPECT_EQ(f[1].year, "2019");
  EXPECT_EQ(f[1].released, "2019");  // the month-name date does not qualify; "year" does
  EXPECT_DOUBLE_EQ(f[1].rating, 8.0);
  // The year is cut from the raw " 2020-01-01 ", whose leading space takes one of the four places,
  // while `released` is trimmed.
  EXPECT_EQ(f[2].year, " 202");      // not trimmed
  EXPECT_EQ(f[2].released, "2020-01-01");
  EXPECT_EQ(f[3].year, "2021");      // "2021.0" cut to four characters
  // With no date at all, `released` takes the year's text, here uncut.
  EXPECT_EQ(f[3].released, "2021.0");

  json series = json::parse(R"([{"series_id":42,"name":"  ","cover":"c.jpg","stream_icon":"x",
                                  "last_modified":"77","added":"1"}])");
  // A series has its own sources: the id from `series_id`, the icon from `cover` and not
  // `stream_icon`, and the added time from `last_modified` and not `added`.
  auto s = parse_items(series, Kind::Series);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].id, 42);
  EXPECT_EQ(s[0].name, "Series 42");
  EXPECT_EQ(s[0].icon, "c.jpg");
  EXPECT_EQ(s[0].added, 77);

  // A refused login sends an object where the list belongs; it reads as no items.
  EXPECT_TRUE(parse_items(json::parse(R"({"user_info":{"auth":0}})"), Kind::Live).empty());
}

TEST(Items, TextReaderEqualsTreeReader) {
  // Holds what a text reader could treat differently from a parsed tree: a repeated key (the tree
  // keeps the last, "B"), an id past 2^53, an id written 1e3, the largest unsigned number, and
  // entries that are not objects.
  const char* text = R"([
    {"stream_id":"9007199254740993","name":"A","name":"B","rating":"7.5","tv_archive":true,
     "tv_archive_duration":"3","is_adult":1.0,"year":2019,"num":null,"category_id":12},
    {"stream_id":1e3,"name":"\u25C9","added":18446744073709551615,"release_date":"2019-05-01"},
    7, null, [], {"series_id":5,"cover":"c","last_modified":"8"}
  ])";
  // Every kind is compared because each reads its own members: the last entry has only a
  // `series_id`.
  for (Kind k : {Kind::Live, Kind::Movie, Kind::Series})
    EXPECT_EQ(parse_items_text(text, k), parse_items(json::parse(text), k));
  // Valid JSON that is not a list gives an empty list; text that is not JSON, or is cut short,
  // gives nothing. Callers can thus tell "no items" from a broken answer.
  EXPECT_EQ(parse_items_text("{\"a\":1}", Kind::Live), std::vector<Item>{});
  EXPECT_EQ(parse_items_text("<html>", Kind::Live), std::nullopt);
  EXPECT_EQ(parse_items_text("[1,", Kind::Live), std::nullopt);
  // An id beyond 64 bits cannot be told from other such ids: the item is dropped.
  const char* huge = R"([{"stream_id":99999999999999999999,"name":"Big"},{"stream_id":1,"name":"One"}])";
  // Checked first because the next line dereferences the optional.
  ASSERT_TRUE(parse_items_text(huge, Kind::Live));
  EXPECT_EQ(parse_items_text(huge, Kind::Live)->size(), 1u);
  EXPECT_EQ(parse_items_text("", Kind::Live), std::nullopt);
}

TEST(Categories, InOrderUnfiltered) {
  // Unlike items, no entry is dropped or merged: four go in and four come out. The number 1 and
  // the text "1" give equal ids, and the bare 3 becomes a blank category.
  auto c = parse_categories(json::parse(R"([{"category_id":1,"category_name":"News"},
      {"category_id":"1","category_name":"News"},{"category_name":null},3])"));
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], (Category{"1", "News"}));
  EXPECT_EQ(c[1], (Category{"1", "News"}));
  EXPECT_EQ(c[2], (Category{"", ""}));
  EXPECT_EQ(c[3], (Category{"", ""}));
  EXPECT_TRUE(parse_categories(json::parse("{}")).empty());
}

TEST(Details, FilmFields) {
  auto d = parse_details(json::parse(R"({"info":{"plot":"","description":"Desc","cast":"","actors":"A",
      "director":"D","genre":"G","releasedate":"","releaseDate":"2019","duration":"01:45:00",
      "rating":7.5,"movie_image":"","cover":"c.jpg","backdrop_path":[" ",5,"  http://b.jpg  ","x"],
      "youtube_trailer":"yt"},"movie_data":{"container_extension":"mkv"},"episodes":{"1":[{"id":1}]}})"),
                         Kind::Movie);
  EXPECT_EQ(d.plot, "Desc");
  EXPECT_EQ(d.cast, "A");
  EXPECT_EQ(d.director, "D");
  EXPECT_EQ(d.genre, "G");
  EXPECT_EQ(d.released, "2019");
  EXPECT_EQ(d.duration, "01:45:00");
  // Details hold the rating as text, whereas an item holds it as a number.
  EXPECT_EQ(d.rating, "7.5");
  EXPECT_EQ(d.cover, "c.jpg");
  // The first usable entry wins and is trimmed: the blank one and the number 5 are passed over,
  // and "x" is never reached.
  EXPECT_EQ(d.backdrop, "http://b.jpg");
  EXPECT_EQ(d.trailer, "yt");
  EXPECT_EQ(d.ext, "mkv");
  EXPECT_TRUE(d.seasons.empty());  // films have no seasons

  // A single text is accepted in place of the list; a number is not.
  EXPECT_EQ(parse_details(json::parse(R"({"info":{"backdrop_path":" b "}})"), Kind::Movie).backdrop, "b");
  EXPECT_EQ(parse_details(json::parse(R"({"info":{"backdrop_path":7}})"), Kind::Movie).backdrop, "");
  // Panels send [] where an object belongs, or nothing at all.
  EXPECT_EQ(parse_details(json::parse(R"({"info":[],"movie_data":[]})"), Kind::Movie), Details{});
  EXPECT_EQ(parse_details(json::parse("[]"), Kind::Series), Details{});
}

TEST(Details, SeasonsFromObjectAndArray) {
  auto d = parse_details(json::parse(R"({"episodes":{
      "10":[{"id":"100","episode_num":"1","title":"Ten","container_extension":"mkv","info":{"duration":"00:45:00"}}],
      "2":[{"id":20},{"id":21}],
      "1":[{"id":10,"info":[]}],
      "x":[{"id":99}],
      "3":{"id":30}}})"),
                         Kind::Series);
  ASSERT_EQ(d.seasons.size(), 5u);
  std::vector<int64_t> numbers;
  for (const auto& [n, eps] : d.seasons) numbers.push_back(n);
  // Seasons are ordered by number. The keys as text would put "10" before "2".
  EXPECT_EQ(numbers, (std::vector<int64_t>{0, 1, 2, 3, 10}));
  EXPECT_EQ(d.seasons[0].second[0].id, 99);  // "x" reads as season 0
  EXPECT_EQ(d.seasons[2].second.size(), 2u);
  EXPECT_TRUE(d.seasons[3].second.empty());  // not a list: no episodes
  const Episode& e = d.seasons[4].second[0];
  EXPECT_EQ(e, (Episode{100, 1, "Ten", "mkv", "00:45:00"}));
  EXPECT_EQ(d.seasons[1].second[0].duration, "");

  // In the list form a season's number is its place, counted from 1, unless its first episode
  // names a season other than 0. The 5 on the second episode of the first list is not used.
  auto a = parse_details(json::parse(R"({"episodes":[
      [{"id":1},{"id":2,"season":5}],
      "nothing",
      [{"id":3,"season":0}],
      [{"id":4,"season":"2"}]]})"),
                         Kind::Series);
  ASSERT_EQ(a.seasons.size(), 4u);
  // Positions 1 and 3 (no usable "season"), position 2 (not a list), and "season" 2; stable sort.
  EXPECT_EQ(a.seasons[0].first, 1);
  // Two seasons numbered 2 stay apart: the empty one from place 2 comes before the one named "2"
  // from place 4, because the stable sort keeps their order.
  EXPECT_EQ(a.seasons[1].first, 2);
  EXPECT_TRUE(a.seasons[1].second.empty());
  EXPECT_EQ(a.seasons[2].first, 2);
  EXPECT_EQ(a.seasons[2].second[0].id, 4);
  EXPECT_EQ(a.seasons[3].first, 3);
}

TEST(ShortGuide, ReadsSortsAndTrimsOverlaps) {
  // Titles are Base64: "News" = TmV3cw==, "Film" = RmlsbQ==, "   " = ICAg.
  auto p = parse_epg(json::parse(R"({"epg_listings":[
      {"title":"RmlsbQ==","start_timestamp":"1709326200","stop_timestamp":"1709327400"},
      {"title":"TmV3cw==","description":"RGVzYw==","start_timestamp":0,
       "start":"2024-03-01 20:00:00","end":"2024-03-01 21:00:00"},
      {"title":"ICAg","start_timestamp":1709327400,"stop_timestamp":1709331000},
      {"title":"","start_timestamp":1709331000,"stop_timestamp":1709331000},
      {"title":"abcde","start_timestamp":1709331000,"stop_timestamp":1709334600}
  ]})"));
  // Five entries give four: the one that starts and stops at 1709331000 has no length and is
  // dropped.
  ASSERT_EQ(p.size(), 4u);
  // Second in the answer but first by time. Its `start_timestamp` of 0 gives way to the `start`
  // text, and `end` stands in for the missing stop.
  EXPECT_EQ(p[0], (Programme{"News", "Desc", 1709323200, 1709326800}));
  // 20:50–21:10 overlaps 20:00–21:00 and keeps more than 300 s: it starts at 21:00.
  EXPECT_EQ(p[1], (Programme{"Film", "", 1709326800, 1709327400}));
  // A title that decodes to blanks gets this text, whereas "abcde", which is not Base64, is shown
  // as sent.
  EXPECT_EQ(p[2].title, "No title");
  EXPECT_EQ(p[3].title, "abcde");

  auto q = parse_epg(json::parse(R"({"epg_listings":[
      {"title":"QQ==","start_timestamp":1709323200,"stop_timestamp":1709326800},
      {"title":"Qg==","start_timestamp":1709326200,"stop_timestamp":1709326980},
      {"title":"Qw==","start_timestamp":1709323200,"stop_timestamp":1709326000}]})"));
  ASSERT_EQ(q.size(), 1u);  // 3 minutes left after 21:00, and one inside: both dropped
  EXPECT_EQ(q[0].title, "A");

  // An object in place of the listings, or a root that is not an object, gives an empty guide and
  // no error.
  EXPECT_TRUE(parse_epg(json::parse(R"({"epg_listings":{}})")).empty());
  EXPECT_TRUE(parse_epg(json::parse("[]")).empty());
}

// A listing's title and description of any length are kept to their bounds: "PGI+" is "<b>" and
// "QUJD" is "ABC" in Base64.
TEST(ShortGuide, KeepsBoundedTexts) {
  std::string title, desc;
  // Each group decodes to three bytes, so the title has 600,000 bytes and the description 60,000.
  for (int k = 0; k < 200'000; ++k) title += "PGI+";
  for (int k = 0; k < 20'000; ++k) desc += "QUJD";
  const auto p = parse_epg(json::parse(R"({"epg_listings":[{"title":")" + title + R"(","description":")" + desc +
                                       R"(","start_timestamp":1709323200,"stop_timestamp":1709326800}]})"));
  ASSERT_EQ(p.size(), 1u);
  std::string want_title, want_desc;
  while (want_title.size() < kMaxTitleBytes - 3) want_title += "<b>";
  // The loop may overshoot by up to two bytes, so the text is cut to size. Three bytes stay free
  // for the ellipsis, which is three bytes in UTF-8, so the whole result fills the bound exactly.
  want_title.resize(kMaxTitleBytes - 3);
  while (want_desc.size() < kMaxDescriptionBytes - 3) want_desc += "ABC";
  want_desc.resize(kMaxDescriptionBytes - 3);
  EXPECT_EQ(p[0].title.str(), want_title + "\xE2\x80\xA6");
  EXPECT_EQ(p[0].description.str(), want_desc + "\xE2\x80\xA6");
}

// The details window's wrapped texts and an episode's title are kept to the same bounds.
TEST(Details, KeepsBoundedTexts) {
  const std::string huge(1 << 20, 'x');
  // The kind must be a series here, since a film would give no seasons and no episode title to
  // check.
  auto d = parse_details(json::parse(R"({"info":{"plot":")" + huge + R"(","cast":")" + huge + R"(","director":")" +
                                     huge + R"(","genre":")" + huge + R"("},"episodes":{"1":[{"id":1,"title":")" +
                                     huge + R"("}]}})"),
                         Kind::Series);
  // The plot, cast, director and genre share the description bound; the episode title below has
  // the title bound.
  const std::string want = std::string(kMaxDescriptionBytes - 3, 'x') + "\xE2\x80\xA6";
  EXPECT_EQ(d.plot, want);
  EXPECT_EQ(d.cast, want);
  EXPECT_EQ(d.director, want);
  EXPECT_EQ(d.genre, want);
  ASSERT_EQ(d.seasons.size(), 1u);
  ASSERT_EQ(d.seasons[0].second.size(), 1u);
  EXPECT_EQ(d.seasons[0].second[0].title, std::string(kMaxTitleBytes - 3, 'x') + "\xE2\x80\xA6");
}

// Times are held in 32 bits from 1970 to early 2106: each is cut to that range, never wrapped,
// and a programme with nothing inside it is dropped.
TEST(ShortGuide, TimesOutsideTheHeldRange) {
  // The largest unsigned 32-bit number, 2^32 - 1.
  constexpr int64_t last = 4'294'967'295;  // 2106-02-07 06:28:15 UTC
  struct Case {
    const char* entry;
    std::optional<std::pair<int64_t, int64_t>> held;  // nothing: dropped
  } cases[] = {
      {R"("start_timestamp":"-9223372036854775808","stop_timestamp":"-1")", std::nullopt},
      {R"("start_timestamp":"-100","stop_timestamp":"9223372036854775807")", std::pair{0, last}},
      {R"("start_timestamp":1709323200,"stop_timestamp":"99999999999")", std::pair{1709323200, last}},
      {R"("start_timestamp":4294967295,"stop_timestamp":4294970895)", std::nullopt},
      {R"("start_timestamp":4294967296,"stop_timestamp":4294970896)", std::nullopt},  // not 0 … 3,600
      {R"("start_timestamp":4294967294,"stop_timestamp":4294967295)", std::pair{last - 1, last}},
      // Only a start of 0 falls back to the start text: one before 1970 is held as 1970.
      {R"("start_timestamp":-100,"start":"2024-03-01 20:00:00","stop_timestamp":1709326800)",
       std::pair{0, 1709326800}},
      {R"("start":"2024-03-01 20:00:00","end":"2200-01-01 00:00:00")", std::pair{1709323200, last}},
  };
  // Both ends are cut first and the length is checked after: a start of -9223372036854775808 and a
  // stop of -1 both become 0, which leaves nothing. From 4294967294 to 4294967295 one second
  // remains, and that is enough to be kept.
  for (const auto& c : cases) {
    const auto p = parse_epg(json::parse(std::string(R"({"epg_listings":[{"title":"QQ==",)") + c.entry + "}]}"));
    if (!c.held) {
      EXPECT_TRUE(p.empty()) << c.entry;
      // A dropped programme leaves no first element for the checks below.
      continue;
    }
    ASSERT_EQ(p.size(), 1u) << c.entry;
    EXPECT_EQ(p[0].start, c.held->first) << c.entry;
    EXPECT_EQ(p[0].stop, c.held->second) << c.entry;
  }
}

TEST(UserInfoReader, FieldsAndClockOffset) {
  auto u = read_user_info(json::parse(R"({"user_info":{"status":"Active","exp_date":"1893456000",
      "max_connections":"2","active_cons":1,"is_trial":"1"},
      "server_info":{"time_now":"2024-03-01 21:00:00","timestamp_now":1709323100}})"));
  EXPECT_EQ(u.status, "Active");
  EXPECT_EQ(u.exp_date, 1893456000);
  EXPECT_EQ(u.max_connections, 2);
  EXPECT_EQ(u.active_cons, 1);
  EXPECT_TRUE(u.is_trial);
  EXPECT_EQ(u.offset, 3600);  // 3,700 s rounds to one hour

  struct Case {
    const char* server_info;
    std::optional<int64_t> offset;
  } cases[] = {
      {R"({"time_now":"2024-03-01 20:00:00","timestamp_now":"1709323200"})", 0},
      {R"({"time_now":"2024-03-01 20:07:30","timestamp_now":1709323200})", 900},   // half: away from zero
      {R"({"time_now":"2024-03-01 19:52:30","timestamp_now":1709323200})", -900},
      {R"({"time_now":"2024-03-01 19:52:31","timestamp_now":1709323200})", 0},
      {R"({"time_now":"2024-03-01T20:00:00","timestamp_now":1709323200})", std::nullopt},
      {R"({"time_now":"2024-03-01 20:00:00","timestamp_now":0})", std::nullopt},
      {R"({"timestamp_now":1709323200})", std::nullopt},
      {R"({"time_now":"1970-01-01 00:00:00","timestamp_now":"9223372036854775807"})", kMin / 900 * 900},
  };
  // In the last row the clock is 0, which counts as a valid time here. Less the largest stamp it
  // gives kMin + 1, and the nearest multiple of 900 lies 7 s closer to zero: kMin / 900 * 900.
  // Rounding must get there without overflowing.
  for (const auto& c : cases) {
    auto v = read_user_info(json::parse(std::string(R"({"server_info":)") + c.server_info + "}"));
    EXPECT_EQ(v.offset, c.offset) << c.server_info;
  }
  // A root that is not an object leaves every field at its default.
  EXPECT_EQ(read_user_info(json::parse("[]")), UserInfo{});
}
