/*
 * Pins down the text form of the profile document: what serialize() and pretty() write, and what
 * deserialize() accepts, refuses or fills in. It works on Store values and strings in memory,
 * without a profile file. Most tests compare whole Stores with ==, so a key lost on either the
 * writing or the reading side shows up as a difference. A table of small documents drives the
 * accept-or-refuse suite, and the tests after it check the values that accepted documents yield.
 * The last two tests cover the id and clock helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <nlohmann/json.hpp>

#include "store/store.hpp"

using tulvitv::store::Store;

namespace {

// A document with every key away from its default, nested records included.
Store everything_changed() {
  using namespace tulvitv::store;
  // Starts from the defaults, so a key left out below would survive the round trip even if it were
  // never written or read. A new key needs a line here with a value other than its default.
  Store s = Store::default_();
  // The quote and the backslash in the password come back intact only if the writer escapes them.
  s.account = tulvitv::api::Account{"http://tv.example:8080/", "ann", "p\"w\\d"};
  Provider p;
  p.name = "Home TV";
  p.account = {"http://other.example", "bob", "secret"};
  p.favorites = {Fav{"Live", 7, "News", "http://i/7.png", "", 3, 2, ""}};
  p.recent = {Recent{9, "Sport", "http://i/9.png", 4, 1, 1700000000000, {1700000000, 1700000100}}};
  p.resumes = {Resume{"movie_5", "Movie", 5, "Film", "img", "mkv", 1000, 2000, 3000, 0, 0, 0, ""}};
  p.hidden = {"Live:1", "Movie:2"};
  p.reminders = {Reminder{9, "Sport", "Final", 100, 200}};
  p.multiscreen = {1, 2};
  p.shuffles = {Shuffle{11, "Show", "cover"}};
  p.live_group = "__fav";
  p.live_channel = 9;
  p.live_view = "guide";
  // The second provider is all defaults, so empty lists and an unset live_channel make the trip
  // beside the filled record.
  s.providers = {p, Provider{}};
  s.theme = "Ocean";
  s.player = "vlc";
  s.live_format = "m3u8";
  s.buffer_mode = "large";
  s.hw_decode = false;
  s.show_scores = false;
  s.show_numbers = false;
  s.tulvi_names = false;
  s.tulvi_logos = true;
  // 1.15 has no exact binary form, so it comes back equal only if enough digits are written. The
  // 1.25 and 1.5 used further down are exact.
  s.text_size = 1.15f;
  s.favorites = {Fav{"Series", 12, "Show", "", "", 0, 0, ""}};
  s.recent = {Recent{1, "One", "", 1, 0, 5, {}}};
  s.resumes = {Resume{"ep_3_4", "Series", 3, "Show", "", "mp4", 1, 2, 3, 4, 1, 2, "Pilot"}};
  s.hidden = {"Series:9"};
  s.reminders = {Reminder{1, "One", "Talk", 10, 20}};
  s.pin_hash = "abc";
  s.pin_salt = "def";
  s.multiscreen = {-4, 5};
  s.shuffles = {Shuffle{3, "Show", ""}};
  s.pin_failures = 3;
  s.pin_until = 1700000000123;
  s.followed_teams = {"Lions", "Bears"};
  s.announce_read = {"a:1"};
  s.announce_cache = {tulvitv::announce::Announcement{"a", 1, "Hello", "Body\nline", 0}};
  s.appearance_v2 = false;
  s.tour_seen = true;
  s.favorites_offered = true;
  s.old_names_done = false;
  s.ui_zoom = 1.25f;
  s.volume = 55;
  s.picture = "16:9";
  s.speed = 1.5f;
  s.skip_secs = 30;
  s.rewind_mins = 120;
  s.live_group = "12";
  // A channel of -1 is a set value, distinct from an unset one, which is written as null.
  s.live_channel = -1;
  s.live_view = "list";
  s.rec_early_mins = 2;
  s.rec_late_mins = 5;
  s.rec_dir = "/media/tv";
  s.passthrough = true;
  s.audio_delay_ms = -250;
  s.audio_lang = "fin";
  s.sub_lang = "no";
  s.start_last_channel = true;
  s.first_use = 1700000000;
  s.last_channel_asked = true;
  // The repeated entry shows that searches is a list that keeps duplicates and order, unlike a set
  // such as hidden.
  s.searches = {"news", "news", "Ää"};
  s.kids = true;
  s.kids_on = {"Live:3"};
  s.kids_off = {"Live:4"};
  return s;
}

}  // namespace

// The two markers read as false when their keys are absent, while default_() has them true.
// Reading "{}" therefore does not give a fresh Store, and filling every missing key from
// default_() would fail here.
TEST(StoreDocument, EmptyObjectIsFreshExceptOneTimeMarkers) {
  auto s = Store::deserialize("{}");
  ASSERT_TRUE(s.has_value());
  Store expected = Store::default_();
  expected.appearance_v2 = false;
  expected.old_names_done = false;
  EXPECT_EQ(*s, expected);
  EXPECT_EQ(s->buffer_mode, "standard");
  EXPECT_TRUE(Store::default_().appearance_v2);
  EXPECT_TRUE(Store::default_().old_names_done);
}

// The last check compares text and not values: writing what was just read must give the same bytes
// again.
TEST(StoreDocument, EveryKeyChangedRoundTripsInBothForms) {
  Store s = everything_changed();
  auto compact = Store::deserialize(s.serialize());
  ASSERT_TRUE(compact.has_value());
  EXPECT_EQ(*compact, s);
  auto pretty = Store::deserialize(s.pretty());
  ASSERT_TRUE(pretty.has_value());
  EXPECT_EQ(*pretty, s);
  EXPECT_EQ(compact->serialize(), s.serialize());
}

// Each search starts at the previous key's position, so a key written too early is not found and
// its name is printed. Lists are empty in a fresh document, so no nested record can supply a
// matching key.
TEST(StoreDocument, FreshDocumentWritesAllKeysInTableOrder) {
  const std::vector<std::string> order = {
      "account", "providers", "theme", "player", "live_format", "buffer_mode", "hw_decode",
      "show_scores", "show_numbers", "tulvi_names", "tulvi_logos", "text_size", "favorites",
      "recent", "resumes", "hidden", "reminders", "pin_hash", "pin_salt", "multiscreen",
      "shuffles", "pin_failures", "pin_until", "followed_teams", "announce_read",
      "announce_cache", "appearance_v2", "tour_seen", "favorites_offered", "old_names_done",
      "ui_zoom", "volume", "picture", "speed", "skip_secs", "rewind_mins", "live_group",
      "live_channel", "live_view", "rec_early_mins", "rec_late_mins", "rec_dir", "passthrough",
      "audio_delay_ms", "audio_lang", "sub_lang", "start_last_channel", "first_use",
      "last_channel_asked", "searches", "kids", "kids_on", "kids_off"};
  // Guards the list itself. A new key has to be added to it at its place in the written order, and
  // the count changed here and in the positional test.
  ASSERT_EQ(order.size(), 53u);
  std::string compact = Store::default_().serialize();
  std::string pretty = Store::default_().pretty();
  size_t at_c = 0, at_p = 0;
  for (const auto& k : order) {
    auto c = compact.find("\"" + k + "\":", at_c);
    auto p = pretty.find("\n  \"" + k + "\": ", at_p);
    ASSERT_NE(c, std::string::npos) << k;
    ASSERT_NE(p, std::string::npos) << k;
    at_c = c;
    at_p = p;
  }
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with this prefix.
  EXPECT_EQ(compact.rfind("{\"account\":null,\"providers\":[],\"theme\":\"OLED\",", 0), 0u);
  EXPECT_EQ(pretty.rfind("{\n  \"account\": null,\n  \"providers\": [],\n  \"theme\": \"OLED\",\n", 0), 0u);
  // This holds because no default value contains a space or a line break; spaces inside a string
  // would be legitimate.
  EXPECT_EQ(compact.find_first_of(" \n"), std::string::npos);
  // Floats are written with their own short digits: 1.3f widened to a double would print as
  // 1.2999999523162842. Whole values keep their ".0".
  EXPECT_NE(pretty.find("\n  \"text_size\": 1.3,\n"), std::string::npos);
  EXPECT_NE(pretty.find("\n  \"ui_zoom\": 1.0,\n"), std::string::npos);
  EXPECT_NE(pretty.find("\n  \"speed\": 1.0,\n"), std::string::npos);
  EXPECT_EQ(pretty.back(), '}');
  EXPECT_EQ(pretty.substr(pretty.size() - 2), "\n}");
}

TEST(StoreDocument, PrettyFormMatchesByteForByte) {
  Store s = Store::default_();
  s.account = tulvitv::api::Account{"h", "u", "p"};
  s.text_size = 1.15f;
  // Given as b, a but written as a, b, because a set is ordered by value.
  s.hidden = {"b", "a"};
  s.recent = {tulvitv::store::Recent{1, "Ä \x01/", "", 0, 0, 0, {5}}};
  std::string p = s.pretty();
  EXPECT_NE(p.find("{\n  \"account\": {\n    \"server\": \"h\",\n    \"username\": \"u\",\n"
                   "    \"password\": \"p\"\n  },\n  \"providers\": [],\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find("\n  \"text_size\": 1.15,\n"), std::string::npos);
  EXPECT_NE(p.find("\n  \"hidden\": [\n    \"a\",\n    \"b\"\n  ],\n"), std::string::npos);
  EXPECT_NE(p.find("\n  \"recent\": [\n    {\n      \"stream_id\": 1,\n      \"name\": \"Ä \\u0001/\",\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find("      \"seen\": [\n        5\n      ]\n    }\n  ],\n"), std::string::npos) << p;
}

// One document and whether deserialize() must return a Store for it; the values read are not
// checked. The name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
struct Case {
  const char* name;
  std::string doc;
  bool accepted;
};

// GoogleTest finds this by argument lookup when it prints a parameter, so a failure shows the
// case's name and not the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StoreReader : public ::testing::TestWithParam<Case> {};

TEST_P(StoreReader, AcceptsOrRefusesWholeDocument) {
  const Case& c = GetParam();
  auto r = Store::deserialize(c.doc);
  EXPECT_EQ(r.has_value(), c.accepted) << c.doc;
}

// Gives that many lists inside each other: nested(2) is "[[]]". The object around it in the table
// adds one level, so nested(127) makes 128 levels and is accepted, and nested(128) makes 129 and
// is refused.
std::string nested(int levels) {
  return std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']');
}

// One bad member refuses the whole document, even a duplicate key inside an unknown member that is
// otherwise skipped. Null is accepted for members that can be unset and refused for others, such
// as theme. Integers must be written as integers and fit their type: 4294967295 passes for
// skip_secs, 4294967296 does not, and 1e2 is refused for volume although it equals 100. A record
// may also be an array in member order: a provider takes twelve values and refuses a thirteenth,
// while an account needs all three of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreReader,
    ::testing::Values(
        Case{"duplicate_key", R"({"theme":"a","theme":"b"})", false},
        Case{"distinct_keys", R"({"theme":"a","player":"b"})", true},
        Case{"duplicate_key_in_record", R"({"favorites":[{"id":1,"id":2}]})", false},
        Case{"duplicate_key_in_unknown", R"({"x":{"a":1,"a":2}})", false},
        Case{"null_theme", R"({"theme":null})", false},
        Case{"null_account", R"({"account":null})", true},
        Case{"null_pin_hash", R"({"pin_hash":null,"pin_salt":null})", true},
        Case{"null_live_channel", R"({"live_channel":null})", true},
        Case{"null_provider_account", R"({"providers":[{"account":null}]})", false},
        Case{"null_provider_live_channel", R"({"providers":[{"live_channel":null}]})", true},
        Case{"negative_u32", R"({"skip_secs":-1})", false},
        Case{"fraction_u32", R"({"skip_secs":10.5})", false},
        Case{"max_u32", R"({"skip_secs":4294967295})", true},
        Case{"over_u32", R"({"skip_secs":4294967296})", false},
        Case{"exponent_i64", R"({"volume":1e2})", false},
        Case{"integer_i64", R"({"volume":100})", true},
        Case{"over_i64", R"({"pin_until":9223372036854775808})", false},
        Case{"min_i64", R"({"pin_until":-9223372036854775808})", true},
        Case{"int_for_float", R"({"text_size":2})", true},
        Case{"string_for_bool", R"({"kids":"true"})", false},
        Case{"number_for_string", R"({"theme":1})", false},
        Case{"object_for_list", R"({"favorites":{}})", false},
        Case{"number_in_set", R"({"hidden":["a",1]})", false},
        Case{"bom", "\xEF\xBB\xBF{}", false},
        Case{"no_bom", "{}", true},
        Case{"trailing_bytes", "{} x", false},
        Case{"trailing_whitespace", "{} \r\n\t", true},
        Case{"leading_whitespace", " \n{}", true},
        Case{"empty", "", false},
        Case{"string_top", R"("x")", false},
        Case{"number_top", "1", false},
        Case{"null_top", "null", false},
        Case{"deep_unknown_ok", "{\"x\":" + nested(127) + "}", true},
        Case{"deep_unknown_too_deep", "{\"x\":" + nested(128) + "}", false},
        Case{"unknown_nested_skipped", R"({"later":{"a":[1,{"b":null}]},"theme":"Ocean"})", true},
        Case{"account_missing_member", R"({"account":{"server":"s","username":"u"}})", false},
        Case{"account_as_array", R"({"account":["s","u","p"]})", true},
        Case{"account_short_array", R"({"account":["s","u"]})", false},
        Case{"announcement_missing_member", R"({"announce_cache":[{"id":"a","updated":1,"title":"t","body":"b"}]})", false},
        Case{"announcement_float", R"({"announce_cache":[{"id":"a","updated":1.5,"title":"t","body":"b","expires":0}]})", false},
        Case{"announcement_array", R"({"announce_cache":[["a",1,"t","b",0]]})", true},
        Case{"positional_three", R"([null,[],"Ocean"])", true},
        Case{"provider_array_twelve", R"({"providers":[["n",["s","u","p"],[],[],[],[],[],[],[],"",null,""]]})", true},
        Case{"provider_array_thirteen", R"({"providers":[["n",["s","u","p"],[],[],[],[],[],[],[],"",null,"",1]]})", false},
        Case{"invalid_utf8", "{\"theme\":\"\xC3\x28\"}", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreDocument, PositionalFormFillsKeysInOrderAndCapsAt53) {
  auto s = Store::deserialize(R"([{"server":"s","username":"u","password":"p"},[],"Ocean"])");
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(s->account.has_value());
  EXPECT_EQ(s->account->server, "s");
  EXPECT_EQ(s->theme, "Ocean");
  EXPECT_EQ(s->player, "auto");

  // 53 values taken from a fresh document's own members are accepted; a 54th is refused.
  auto obj = nlohmann::ordered_json::parse(Store::default_().serialize());
  // ordered_json keeps the members in the order of the text. Plain nlohmann::json sorts them by
  // name, which would put values at the wrong positions.
  auto arr = nlohmann::ordered_json::array();
  for (auto& item : obj.items()) arr.push_back(item.value());
  ASSERT_EQ(arr.size(), 53u);
  auto all = Store::deserialize(arr.dump());
  ASSERT_TRUE(all.has_value());
  // Equal to default_() with no exception for the one-time markers, since here their values are
  // present as true.
  EXPECT_EQ(*all, Store::default_());
  arr.push_back(nullptr);
  EXPECT_FALSE(Store::deserialize(arr.dump()).has_value());
}

TEST(StoreDocument, ReadValuesFollowTheRules) {
  auto s = Store::deserialize(R"({"text_size":2,"hidden":["b","a","a"],"searches":["x","x"],
      "live_channel":null,"pin_hash":null,"account":null})");
  ASSERT_TRUE(s.has_value());
  EXPECT_FLOAT_EQ(s->text_size, 2.0f);
  EXPECT_EQ(s->hidden, (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(s->searches, (std::vector<std::string>{"x", "x"}));
  EXPECT_FALSE(s->live_channel.has_value());
  EXPECT_FALSE(s->pin_hash.has_value());
  EXPECT_FALSE(s->account.has_value());
  EXPECT_NE(s->pretty().find("\"hidden\": [\n    \"a\",\n    \"b\"\n  ]"), std::string::npos);
}

// Unlike an account or an announcement, these records may leave members out. Even an empty
// provider object is accepted and equals Provider{}.
TEST(StoreDocument, MissingRecordMembersTakeDefaults) {
  auto s = Store::deserialize(R"({"providers":[{}],
      "favorites":[{"kind":"Live","id":4}],
      "resumes":[{"key":"movie_1","position_ms":99}],
      "recent":[{"stream_id":3,"name":"N"}],
      "reminders":[{"title":"T","start":5}]})");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->providers.at(0), tulvitv::store::Provider{});
  EXPECT_EQ(s->favorites.at(0), (tulvitv::store::Fav{"Live", 4, "", "", "", 0, 0, ""}));
  tulvitv::store::Resume r;
  r.key = "movie_1";
  r.position_ms = 99;
  EXPECT_EQ(s->resumes.at(0), r);
  EXPECT_EQ(s->recent.at(0), (tulvitv::store::Recent{3, "N", "", 0, 0, 0, {}}));
  EXPECT_EQ(s->reminders.at(0), (tulvitv::store::Reminder{0, "", "T", 5, 0}));
}

// 1e39 is a valid JSON number and fits a double, but a float ends near 3.4e38. Such a value costs
// only its own key, not the document: speed beside it is still read as 2.5.
TEST(StoreDocument, FloatsOutsideFloatRangeKeepTheirDefaultSoTheDocumentStaysWritable) {
  auto s = Store::deserialize(R"({"text_size":1e39,"ui_zoom":-1e300,"speed":2.5})");
  ASSERT_TRUE(s.has_value());
  EXPECT_FLOAT_EQ(s->text_size, 1.3f);
  EXPECT_FLOAT_EQ(s->ui_zoom, 1.0f);
  EXPECT_FLOAT_EQ(s->speed, 2.5f);

  // JSON has no form for infinity or NaN. Whatever pretty() writes for them must still be
  // readable, and both come back as the default 1.0.
  Store bad = Store::default_();
  bad.speed = std::numeric_limits<float>::infinity();
  bad.ui_zoom = std::nanf("");
  auto back = Store::deserialize(bad.pretty());
  ASSERT_TRUE(back.has_value());
  EXPECT_FLOAT_EQ(back->speed, 1.0f);
  EXPECT_FLOAT_EQ(back->ui_zoom, 1.0f);
}

// C3 opens a two-byte character and "(" cannot continue it, so the lone byte is replaced by U+FFFD
// (EF BF BD) and "(" stays. Written unchanged, it would make a document that deserialize()
// refuses, as the invalid_utf8 case shows.
TEST(StoreDocument, MalformedUtf8InMemoryIsWrittenReadably) {
  Store s = Store::default_();
  s.theme = "bad\xC3(";
  auto back = Store::deserialize(s.serialize());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->theme, "bad\xEF\xBF\xBD(");
}

// The third group must start with 4 and the fourth with 8, 9, a or b, all in lower case. The set
// catches repeats: 200 calls must leave 200 entries.
TEST(StoreHelpers, UuidHasVersionFourForm) {
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string u = tulvitv::store::uuid();
    ASSERT_EQ(u.size(), 36u);
    EXPECT_TRUE(std::regex_match(u, form)) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// Two seconds of slack cover the division's rounding and a second that turns between the two
// readings. A clock counting from system start would fail.
TEST(StoreHelpers, NowMsIsWallClockMilliseconds) {
  int64_t a = tulvitv::store::now_ms();
  int64_t secs = static_cast<int64_t>(std::time(nullptr));
  EXPECT_LE(std::llabs(a / 1000 - secs), 2);
  EXPECT_EQ(tulvitv::store::standard_buffer(), "standard");
}
