// Provider answers in the shapes real panels send, read from files: no crash, expected values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/readers.hpp"
#include "support/temp.hpp"

using namespace tulvitv::api;
using nlohmann::json;

namespace {

// The path starts at TULVITV_SOURCE_DIR, so the files are found whatever directory the test runs
// in.
std::string corpus(const std::string& name) {
  return tulvitv::testing::slurp(std::string(TULVITV_SOURCE_DIR) + "/tests/api/corpus/" + name);
}

// Both readers of stream lists must agree on every corpus file.
std::vector<Item> items(const std::string& name, Kind k) {
  std::string text = corpus(name);
  // json::parse throws on broken text, which fails the test, so a corpus file must be valid JSON
  // even when it stands for an error answer.
  auto tree = parse_items(json::parse(text), k);
  EXPECT_EQ(parse_items_text(text, k), tree) << name;
  return tree;
}

}  // namespace

TEST(Corpus, LiveStreams) {
  auto v = items("live_streams.json", Kind::Live);
  ASSERT_EQ(v.size(), 4u);
  // This id is 2^32 + 5: cut to 32 bits it would read as 5.
  EXPECT_EQ(v[0].id, 4294967301);
  EXPECT_EQ(v[0].provider_name, "UK: BBC One FHD");
  // The "UK: " prefix is gone from name but stays in provider_name, so both are checked.
  EXPECT_EQ(v[0].name, "BBC One FHD");  // tidied
  EXPECT_EQ(v[0].icon, "http://logos.example/bbc1.png");
  EXPECT_EQ(v[0].epg_id, "BBCOne.uk");
  EXPECT_EQ(v[0].added, 1614950183);
  EXPECT_EQ(v[0].category_id, "12");
  EXPECT_EQ(v[0].archive_days, 7);
  EXPECT_FALSE(v[0].adult);
  EXPECT_EQ(v[1].id, 77);
  EXPECT_EQ(v[1].provider_name, "Channel 77");
  EXPECT_EQ(v[1].num, 2);
  EXPECT_EQ(v[1].category_id, "");
  EXPECT_EQ(v[1].archive_days, 1);
  EXPECT_EQ(v[2].id, 78);
  EXPECT_EQ(v[2].num, 3);
  EXPECT_TRUE(v[2].adult);
  EXPECT_EQ(v[2].archive_days, 0);
  EXPECT_EQ(v[3].id, 79);
  EXPECT_EQ(v[3].provider_name, "Sports 2024-03-01 20:00 | Final");
  EXPECT_EQ(v[3].archive_days, 3);
  EXPECT_FALSE(v[3].adult);  // "true" is not a number
}

TEST(Corpus, VodStreams) {
  auto v = items("vod_streams.json", Kind::Movie);
  ASSERT_EQ(v.size(), 3u);
  // This is 2^53 + 1, which a double cannot hold: an id read through one would come out as
  // 9007199254740992.
  EXPECT_EQ(v[0].id, 9007199254740993);
  EXPECT_EQ(v[0].year, "2019");
  EXPECT_EQ(v[0].released, "2019");
  EXPECT_DOUBLE_EQ(v[0].rating, 7.3);
  EXPECT_EQ(v[0].ext, "mkv");
  // Text that is no date stays in year but gives an empty released, while the plain "2019" of the
  // first film fills both.
  EXPECT_EQ(v[1].year, "12 M");
  EXPECT_EQ(v[1].released, "");
  EXPECT_DOUBLE_EQ(v[1].rating, 0.0);
  EXPECT_EQ(v[1].added, 1700000001);
  EXPECT_EQ(v[1].category_id, "5");
  EXPECT_EQ(v[1].ext, "");
  EXPECT_EQ(v[2].year, "2022");
  EXPECT_EQ(v[2].released, "2022-11-20");
}

TEST(Corpus, SeriesAndFilmDetails) {
  auto d = parse_details(json::parse(corpus("series_info_object.json")), Kind::Series);
  EXPECT_EQ(d.plot, "A plot.");
  EXPECT_EQ(d.released, "2019-01-01");
  EXPECT_EQ(d.cover, "http://img.example/c.jpg");
  EXPECT_EQ(d.backdrop, "http://img.example/b.jpg");
  EXPECT_EQ(d.rating, "8");
  // ASSERT rather than EXPECT, because the lines below index into the list and must not run if it
  // is shorter.
  ASSERT_EQ(d.seasons.size(), 2u);
  EXPECT_EQ(d.seasons[0].first, 1);
  ASSERT_EQ(d.seasons[0].second.size(), 2u);
  EXPECT_EQ(d.seasons[0].second[0], (Episode{1001, 1, "Show - S01E01", "mp4", ""}));
  EXPECT_EQ(d.seasons[0].second[1], (Episode{1002, 2, "", "mp4", ""}));
  EXPECT_EQ(d.seasons[1].first, 2);
  EXPECT_EQ(d.seasons[1].second[0], (Episode{2001, 1, "Show - S02E01", "mkv", "00:45:00"}));

  // Comparing with a default Details checks the whole record, so a stray value in a field not
  // named here fails too.
  EXPECT_EQ(parse_details(json::parse(corpus("series_info_brackets.json")), Kind::Series), Details{});
  auto film = parse_details(json::parse(corpus("vod_info_brackets.json")), Kind::Movie);
  Details want;
  // The extension is the one field this film answer may fill.
  want.ext = "avi";
  EXPECT_EQ(film, want);
}

TEST(Corpus, ShortGuide) {
  auto p = parse_epg(json::parse(corpus("short_epg.json")));
  ASSERT_EQ(p.size(), 3u);
  // Times are Unix seconds: 1709328600 - 1709326800 = 1800, a half-hour programme, and the next
  // one starts at the second this one ends.
  EXPECT_EQ(p[0], (Programme{"News at Nine", "The day's news.", 1709326800, 1709328600}));
  EXPECT_EQ(p[1], (Programme{"Weather", "", 1709328600, 1709328900}));
  EXPECT_EQ(p[2], (Programme{"No title", "", 1709328900, 1709332500}));
}

TEST(Corpus, ErrorAnswerReadsAsNothing) {
  json e = json::parse(corpus("error_answer.json"));
  // The answer parses, so the readers must return an empty result for it instead of failing.
  EXPECT_TRUE(items("error_answer.json", Kind::Live).empty());
  EXPECT_TRUE(parse_categories(e).empty());
  EXPECT_TRUE(parse_epg(e).empty());
  EXPECT_EQ(parse_details(e, Kind::Series), Details{});
}
