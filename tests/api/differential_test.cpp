// The text readers of stream and category lists against the tree readers they replace: the same
// records on every corpus answer and on a table of odd answers, read whole and a slice at a time;
// the refusals (broken frames, deep nesting); the answers as a snapshot keeps them read back as
// the same records; out-of-range ids and elements that are no objects dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "api/readers.hpp"
#include "support/temp.hpp"

using namespace tulvitv::api;
using nlohmann::json;

namespace {

constexpr Kind kKinds[] = {Kind::Live, Kind::Movie, Kind::Series};
// One item per slice, a few per slice, and the whole answer at once.
constexpr size_t kSlices[] = {1, 300, size_t{1} << 20};

// The tree reader's verdict on a text: nothing when it does not parse.
std::optional<std::vector<Item>> tree_items(const std::string& text, Kind k) {
  auto tree = json::parse(text, nullptr, false);
  if (tree.is_discarded()) return std::nullopt;
  return parse_items(tree, k);
}

// The list as a snapshot keeps it: the pieces written while it was read, joined into a list.
std::optional<std::string> snapshot_list(const std::string& text, Kind k, size_t slice) {
  std::map<size_t, std::string> pieces;
  std::mutex m;
  SnapshotPieces receive = [&](size_t i, std::string&& t) {
    std::lock_guard lk(m);
    pieces.emplace(i, std::move(t));
  };
  auto got = read_items(text, k, &receive, slice);
  if (!got || !got->pieced) return std::nullopt;
  std::string out = "[";
  for (const auto& [i, t] : pieces)
    if (!t.empty()) out += (out.size() > 1 ? "," : "") + t;
  return out + "]";
}

void expect_same(const std::string& text, const std::string& label) {
  for (Kind k : kKinds) {
    auto want = tree_items(text, k);
    for (size_t slice : kSlices) {
      SCOPED_TRACE(label + " kind " + std::string(kind_name(k)) + " slice " + std::to_string(slice));
      auto got = read_items_answer(text, k, slice);
      ASSERT_EQ(got.has_value(), want.has_value());
      if (!got) continue;
      EXPECT_EQ(got->items, *want);
      // Written back, the answer reads as the same records, whatever the slices.
      if (auto saved = snapshot_list(text, k, slice)) {
        ASSERT_TRUE(json::accept(*saved)) << *saved;
        auto again = read_items_answer(*saved, k, 300);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->items, *want) << *saved;
      }
    }
  }
}

std::string nested(size_t depth, bool objects) {
  std::string s;
  for (size_t d = 0; d < depth; ++d) s += objects ? "{\"a\":" : "[";
  s += "1";
  for (size_t d = 0; d < depth; ++d) s += objects ? '}' : ']';
  return s;
}

}  // namespace

TEST(Differential, CorpusAnswers) {
  for (const auto& e : std::filesystem::directory_iterator(std::string(TULVITV_SOURCE_DIR) + "/tests/api/corpus"))
    expect_same(tulvitv::testing::slurp(e.path().string()), e.path().filename().string());
}

TEST(Differential, OddAnswers) {
  const std::string big_name(2 << 20, 'x');
  const std::pair<const char*, std::string> cases[] = {
      {"numbers as text", R"([{"stream_id":" 42 ","series_id":"7","num":"3","rating":"7.5","added":"1600000000",
          "tv_archive":"1","tv_archive_duration":"5","is_adult":"1","category_id":12}])"},
      {"floats", R"([{"stream_id":42.9,"num":1e2,"rating":8,"added":1.6e9,"tv_archive":1.0,"tv_archive_duration":2.5,
          "year":2019.0,"category_id":3.25,"is_adult":true}])"},
      {"nulls", R"([{"stream_id":null,"name":null,"stream_icon":null,"category_id":null,"rating":null,"year":null}])"},
      {"missing and unknown fields", R"([{},{"stream_id":5},{"stream_id":6,"other":{"deep":[1,{"x":[]}]},"tags":[1,2]}])"},
      {"duplicate keys", R"([{"stream_id":1,"name":"A","name":"B","stream_id":2,"category_id":"1","category_id":"2"}])"},
      {"non-ASCII names", R"([{"stream_id":1,"name":"Ärger \u00e9t\u00E9 \ud83d\ude00 日本","category_id":"ü"},
          {"stream_id":2,"name":"UK: CAFÃ© \u25C9 2024-01-01 12:00:00 - 2024-01-01 14:00:00"}])"},
      {"escapes and brackets in strings", R"([{"stream_id":1,"name":"a \"]\" b \\","stream_icon":"http:\/\/x\/y.png",
          "epg_channel_id":"{[,]}"}])"},
      {"backslash runs before quotes", R"([{"stream_id":1,"name":"\\","category_id":"\\\""},
          {"stream_id":2,"name":"\"","epg_channel_id":"a\\\\"},{"stream_id":3,"name":"\\\"]},{\\"}])"},
      {"not objects", R"([7, null, [], "x", true, {"series_id":5,"cover":"c","last_modified":"8"}])"},
      {"dates", R"([{"stream_id":1,"year":" 2020-01-01","release_date":"abc"},{"stream_id":2,"releaseDate":" 1999-05-05 "},
          {"stream_id":3,"year":"20","release_date":""},{"stream_id":4,"year":"1999 and more"}])"},
      {"big numbers elsewhere", R"([{"stream_id":1,"added":18446744073709551615,"num":99999999999999999999,"rating":1e400}])"},
      {"white space around", " \n\t[ {\"stream_id\" : 1 } ,\r\n {\"stream_id\":2} ] \n"},
      {"empty list", "[]"},
      {"not a list", R"({"user_info":{"auth":0}})"},
      {"a 2 MB name", R"([{"stream_id":1,"name":")" + big_name + R"("},{"stream_id":2,"name":"after"}])"},
      // Refused by both.
      {"trailing comma", "[1,]"},
      {"leading comma", "[,1]"},
      {"missing comma", "[{} {}]"},
      {"text after the list", "[{}] x"},
      {"mismatched brackets", R"([{"a":1]])"},
      {"unterminated string", R"([{"a":"b]})"},
      {"string closed only by an escaped quote", R"([{"a":"b\"}])"},
      {"text ends in a backslash", "[{\"a\":\"b\\"},
      {"unterminated list", "[{}"},
      {"nothing", ""},
      {"html", "<html>"},
  };
  for (const auto& [label, text] : cases) expect_same(text, label);
}

TEST(Differential, Categories) {
  const char* cases[] = {
      R"([{"category_id":1,"category_name":"News"},{"category_id":"2","category_name":null,"parent_id":0},7,
          {"category_name":"Only a name","category_id":"x","category_id":"y"}])",
      "{}", "[]", "[1,", "", R"([{"category_id":99999999999999999999,"category_name":"Big"}])"};
  for (const char* text : cases) {
    auto tree = json::parse(text, nullptr, false);
    auto got = parse_categories_text(text);
    ASSERT_EQ(got.has_value(), !tree.is_discarded()) << text;
    if (got) {
      EXPECT_EQ(*got, parse_categories(tree)) << text;
      EXPECT_EQ(parse_categories_text(*compact_text(text)), got) << text;
    }
  }
}

TEST(Differential, DeepAnswersAreRefusedWithoutRecursion) {
  // Deep enough to overflow any recursive walk on a worker's stack.
  for (bool objects : {false, true}) {
    std::string deep = nested(200'000, objects);
    for (Kind k : kKinds) EXPECT_FALSE(read_items_answer(deep, k)) << objects;
    EXPECT_FALSE(read_items_answer("[" + deep + "]", Kind::Live)) << objects;
    EXPECT_FALSE(read_items_answer(R"([{"stream_id":1,"x":)" + deep + "}]", Kind::Movie)) << objects;
    EXPECT_FALSE(parse_categories_text(deep)) << objects;
  }
  // The limit itself: the list counts as the first level.
  EXPECT_TRUE(read_items_answer("[" + nested(kMaxDepth - 1, false) + "]", Kind::Live));
  EXPECT_FALSE(read_items_answer("[" + nested(kMaxDepth, false) + "]", Kind::Live));
  EXPECT_TRUE(parse_categories_text(nested(kMaxDepth, true)));
  EXPECT_FALSE(parse_categories_text(nested(kMaxDepth + 1, true)));
}

// An item is kept only when its id is one whole number of the 64-bit range: ids beyond it would
// all read as one saturated id, and ids that are no number, booleans and fractions would read as
// 0 (or another item's id): each would be one more "Channel 0", film 0 or series 0.
TEST(Differential, ItemsWithoutAReadableIdAreDropped) {
  struct Case {
    const char* id;  // nullptr: no id at all
    bool kept;
  } cases[] = {
      {"1e300", false}, {"\"1e400\"", false}, {"18446744073709551616", false}, {"9223372036854775808", false},
      {"\"9223372036854775808\"", false}, {"-1e300", false}, {"\"-9223372036854775809\"", false},
      {"9223372036854775807", true}, {"\"9223372036854775807\"", true}, {"-9223372036854775808", true},
      {"1e18", true}, {"3.0", true}, {"\"1e3\"", true}, {"\" 12.0 \"", true}, {"0", true}, {"\"0\"", true},
      {"\"0e5\"", true},
      {"true", false}, {"false", false}, {"0.5", false}, {"-0.9", false}, {"1e-300", false}, {"123.9", false},
      {"\" 12.9 \"", false}, {"\"0.5\"", false}, {"\"1e-300\"", false}, {"\"1e-400\"", false},
      {"\"abc\"", false}, {"\"\"", false}, {"\"  \"", false}, {"\"nan\"", false}, {"\"inf\"", false},
      {"\"12abc\"", false}, {"null", false}, {"[]", false}, {"[1]", false}, {"{}", false}, {"{\"id\":1}", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    const std::string id = c.id ? c.id : "none";
    std::string text = c.id ? std::string(R"([{"stream_id":)") + c.id + R"(,"series_id":)" + c.id + R"(,"name":"X"}])"
                            : std::string(R"([{"name":"X"}])");
    for (Kind k : kKinds) {
      auto got = read_items_answer(text, k);
      ASSERT_TRUE(got) << id;
      EXPECT_EQ(got->items.size(), c.kept ? 1u : 0u) << id << " " << kind_name(k);
      EXPECT_EQ(parse_items(json::parse(text), k).size(), c.kept ? 1u : 0u) << id;
    }
  }
}

// Numbers, texts, nulls, booleans and lists among the items are no channels: skipped, not named
// by an id of 0.
TEST(Differential, ElementsThatAreNoObjectsAreSkipped) {
  const std::string text = R"([7, "x", null, [], [{"stream_id":2}], true, {"stream_id":3,"series_id":3,"name":"Three"}])";
  for (Kind k : kKinds) {
    for (size_t slice : kSlices) {
      auto got = read_items_answer(text, k, slice);
      ASSERT_TRUE(got);
      ASSERT_EQ(got->items.size(), 1u) << kind_name(k) << " slice " << slice;
      EXPECT_EQ(got->items[0].id, 3);
    }
    EXPECT_EQ(parse_items(json::parse(text), k).size(), 1u);
  }
}

// A snapshot keeps the answer compact, every object's keys in byte order (the last of a repeated
// key), numbers of the same type: floats stay floats, integers beyond 64 bits become floats as
// every reader here reads them.
TEST(Differential, CompactTextSortsKeysAndKeepsNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {R"( { "b" : 1 , "a" : [ 2.0 , -0.0, 1e300, 3 ] } )", R"({"a":[2.0,-0.0,1e+300,3],"b":1})"},
      {R"({"name":"A","name":"B","Z":null,"\u00e9":true,"a\"":"\u0001\/"})", R"({"Z":null,"a\"":"\u0001/","name":"B","é":true})"},
      {R"([18446744073709551615,-9223372036854775808,1E2])", R"([18446744073709551615,-9223372036854775808,100.0])"},
      {R"([99999999999999999999])", R"([1e+20])"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(compact_text(std::string_view(in)), out) << in;
  EXPECT_FALSE(compact_text(std::string_view("[1,]")));
  EXPECT_FALSE(compact_text(std::string_view("[1e400]")));  // beyond a double: refused by every reader
  EXPECT_FALSE(compact_text(std::string_view("[" + nested(kMaxDepth, false) + "]")));
}
