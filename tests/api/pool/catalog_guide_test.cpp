// Catalogue and guide requests: sources, prepared lists, empty answers, guide day files.
#include <fake_provider.hpp>
#include <fmt/format.h>
#include <sys/stat.h>

#include <mutex>

#include "api/cache.hpp"
#include "api/partner.hpp"
#include "api/savedguide.hpp"
#include "api/requests.hpp"
#include "api/pool/support.hpp"
#include "api/transport.hpp"
#include "store/store.hpp"

namespace tulvitv {
namespace {

using api::Account;
using api::Kind;
namespace fs = std::filesystem;

// A provider with scripted answers per action, and a prepared-lists host on the same server.
struct Provider {
  // The handlers run on the server's threads while the test changes the script, so the answers and
  // the record of calls are touched under the mutex. The handlers keep a pointer to this object,
  // which therefore has to stay where it was built.
  pooltest::Scripted s;
  std::mutex m;
  std::map<std::string, std::pair<int, std::string>> answers;  // action → (status, body)
  std::vector<std::string> asked;                              // actions and list paths
  std::string lists_body;
  int xmltv_status = 200;
  std::string xmltv_body;
  bool xmltv_cut = false;  // the guide's length is announced twice over and the body breaks off

  Provider() {
    s.srv.Get("/player_api.php", [this](const httplib::Request& rq, httplib::Response& rs) {
      std::lock_guard lk(m);
      std::string action = rq.get_param_value("action");
      // Recorded before the answer is looked up, so a request nobody scripted shows in calls() as
      // well.
      asked.push_back(action);
      auto it = answers.find(action);
      // An action without a script gets an empty JSON list with status 200, so a test names only
      // the answers it cares about.
      if (it == answers.end()) {
        rs.set_content("[]", "application/json");
        return;
      }
      rs.status = it->second.first;
      rs.set_content(it->second.second, "application/json");
    });
    s.srv.Get(R"(/lists/(.*))", [this](const httplib::Request& rq, httplib::Response& rs) {
      std::lock_guard lk(m);
      asked.push_back(rq.path);
      // Without a prepared list the host says 404.
      if (lists_body.empty()) rs.status = 404;
      else rs.set_content(lists_body, "application/json");
    });
    s.srv.Get("/xmltv.php", [this](const httplib::Request&, httplib::Response& rs) {
      std::lock_guard lk(m);
      asked.push_back("xmltv");
      rs.status = xmltv_status;
      if (!xmltv_cut) return rs.set_content(xmltv_body, "application/xml");
      // Announces twice the body's length, sends the body once and then reports failure, so the
      // connection ends with half of the promised bytes missing. The body is copied into the
      // callback because that runs after this handler has returned and the lock is gone.
      rs.set_content_provider(xmltv_body.size() * 2, "application/xml",
                              [body = xmltv_body](size_t, size_t, httplib::DataSink& sink) {
                                sink.write(body.data(), body.size());
                                return false;
                              });
    });
    // Started last, when the routes are in place.
    s.start();
  }
  // Replaces the script of one action, so a test can let the same list succeed first and fail
  // later.
  void answer(const std::string& action, std::string body, int status = 200) {
    std::lock_guard lk(m);
    answers[action] = {status, std::move(body)};
  }
  void lists(std::string body) {
    std::lock_guard lk(m);
    lists_body = std::move(body);
  }
  void xmltv(std::string body, int status = 200, bool cut = false) {
    std::lock_guard lk(m);
    xmltv_body = std::move(body);
    xmltv_status = status;
    xmltv_cut = cut;
  }
  // Hands out a copy made under the lock, so a test can look through it while the server goes on
  // recording.
  std::vector<std::string> calls() {
    std::lock_guard lk(m);
    return asked;
  }
  Account account() const { return {s.base(), "user", "pass"}; }
};

class Catalog : public pooltest::CacheTest {
 protected:
  // The server has to come before the account in this class: members are built in the order they
  // are declared, and the account takes its address from the running server.
  Provider p;
  Account a = p.account();
};

// Builds the prepared-list document with its time of saving. The item carries both id fields, so
// the same text serves films and series. Doubled braces are how fmt writes a literal one.
std::string prepared(int64_t saved) {
  return fmt::format(R"({{"saved":{},"categories":[{{"category_id":"1","category_name":"Drama"}}],
                         "items":[{{"stream_id":5,"series_id":5,"name":"Prepared film"}}]}})",
                     saved);
}

// A prepared list is taken when it is less than three hours old and at most ten minutes ahead of
// the clock: 10'799 passes and 10'800 does not, -600 passes and -601 does not. Outside the window
// the provider is asked instead.
TEST_F(Catalog, PreparedListsAgeWindow) {
  struct Case {
    int64_t age;  // now − saved
    bool taken;
  } cases[] = {{300, true}, {10'799, true}, {10'800, false}, {-600, true}, {-601, false}};
  p.answer("get_vod_categories", "[]");
  p.answer("get_vod_streams", R"([{"stream_id":1,"name":"Provider film"}])");
  for (const auto& c : cases) {
    // The window is in whole seconds: start just after a second begins, so that the provider
    // reads the same second as the test.
    while (store::now_ms() % 1000 > 300) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The prepared list is tried on the first request for a kind only, so each round has to forget
    // that one was made. Without this the later rounds would go to the provider whatever the age.
    api::reset_markers();
    // Removes what the round before saved, so the snapshot read at the end of this round was
    // written by this round.
    api::clear_snapshots(a);
    testing::EnvGuard lists(platform::Env(platform::env()).set("KESTO_LISTS_BASE", p.s.base() + "/lists"));
    p.lists(prepared(store::now_ms() / 1000 - c.age));
    auto r = api::catalog({a, Kind::Movie});
    ASSERT_TRUE(r.result) << c.age;
    EXPECT_EQ(r.result->items.at(0).name, c.taken ? "Prepared film" : "Provider film") << c.age;
    // Whichever source won is also what the disk holds, so a later start from the snapshot shows
    // the same list.
    EXPECT_EQ(api::read_snapshot(a, Kind::Movie)->items.at(0)["name"],
              c.taken ? "Prepared film" : "Provider film");
  }
}

TEST_F(Catalog, PreparedListsOnlyForTheFirstRequestAndAddressKeepsTheSlash) {
  // The base address ends in a slash and the path is added with another, so the server sees
  // "/lists//series.json". The expected calls at the end fix that double slash.
  testing::EnvGuard lists(platform::Env(platform::env()).set("KESTO_LISTS_BASE", p.s.base() + "/lists/"));
  p.lists(prepared(store::now_ms() / 1000));
  p.answer("get_series_categories", "[]");
  p.answer("get_series", R"([{"series_id":1,"name":"Provider series"}])");
  auto first = api::catalog({a, Kind::Series});
  ASSERT_TRUE(first.result);
  EXPECT_EQ(first.result->items.at(0).name, "Prepared film");
  // The same process and account again: the prepared list is still there and still young, but it
  // has had its one turn.
  auto second = api::catalog({a, Kind::Series});
  ASSERT_TRUE(second.result);
  EXPECT_EQ(second.result->items.at(0).name, "Provider series");
  // The order shows the whole flow: the prepared list alone for the first request, then categories
  // before items for the second.
  EXPECT_EQ(p.calls(), (std::vector<std::string>{"/lists//series.json", "get_series_categories", "get_series"}));
}

// How an empty list is taken depends on the kind: for live channels it is an error, for films a
// valid, empty catalogue. The later steps build on the earlier ones, since scripted answers stay
// until they are replaced.
TEST_F(Catalog, EmptyAndFailedAnswers) {
  // Live list empty, no snapshot.
  p.answer("get_live_categories", "[]");
  p.answer("get_live_streams", "[]");
  auto live = api::catalog({a, Kind::Live});
  ASSERT_FALSE(live.result);
  EXPECT_EQ(live.result.error(), api::kEmptyCatalog);
  // A film list that is empty is an empty catalogue.
  p.answer("get_vod_categories", "[]");
  p.answer("get_vod_streams", "[]");
  auto films = api::catalog({a, Kind::Movie});
  ASSERT_TRUE(films.result);
  EXPECT_TRUE(films.result->items.empty());
  // Categories failing: its own text, and the items are not asked.
  p.answer("get_series_categories", "", 500);
  // The categories are fetched first and their failure ends the request with its own message. The
  // count below proves that the items were not asked for.
  auto series = api::catalog({a, Kind::Series});
  ASSERT_FALSE(series.result);
  EXPECT_EQ(series.result.error(), "Server error (HTTP 500)");
  auto calls = p.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "get_series"), 0);
  // Items failing with a snapshot on disk: the snapshot.
  api::write_snapshot(a, Kind::Live, nlohmann::json::array(),
                      nlohmann::json::parse(R"([{"stream_id":3,"name":"Saved"}])"));
  // The live categories still answer from the first step, so it is the item list that fails here,
  // and the snapshot takes its place without an error.
  p.answer("get_live_streams", "", 503);
  auto saved = api::catalog({a, Kind::Live});
  ASSERT_TRUE(saved.result);
  EXPECT_EQ(saved.result->items.at(0).name, "Saved");
}

// Nesting this deep could use up the stack of a parser that calls itself for each level. Each
// answer must end in an ordinary error and leave no snapshot.
TEST_F(Catalog, DeepAnswersFailWithoutASnapshot) {
  std::string deep_list(200'000, '['), deep_object;
  deep_list += std::string(200'000, ']');
  // Opens 200'000 objects one inside the other; the line after puts a single value in the
  // innermost and closes them all, so the text is valid JSON apart from its depth.
  for (int d = 0; d < 200'000; ++d) deep_object += "{\"a\":";
  deep_object += "1" + std::string(200'000, '}');
  struct Case {
    const char* what;
    std::string categories, streams;
    // The message tells which answer was at fault: unreadable categories are invalid data, while
    // an unreadable live list counts as an empty one, which without a snapshot is the
    // empty-catalogue error.
    std::string_view error;
  } cases[] = {
      {"deep list as categories", deep_list, R"([{"stream_id":1}])", api::kInvalidData},
      {"deep object as categories", deep_object, R"([{"stream_id":1}])", api::kInvalidData},
      {"deep list as streams", "[]", deep_list, api::kEmptyCatalog},
      {"deep object as streams", "[]", deep_object, api::kEmptyCatalog},
      {"deep list inside an item", "[]", R"([{"stream_id":1,"x":)" + deep_list + "}]", api::kEmptyCatalog},
  };
  for (const auto& c : cases) {
    api::reset_markers();
    api::clear_snapshots(a);
    p.answer("get_live_categories", c.categories);
    p.answer("get_live_streams", c.streams);
    auto r = api::catalog({a, Kind::Live});
    ASSERT_FALSE(r.result) << c.what;
    EXPECT_EQ(r.result.error(), c.error) << c.what;
    // A file written here would be offered as the saved list on a later request, so a failed fetch
    // must leave none.
    EXPECT_FALSE(std::filesystem::exists(*api::snapshot_path(a, Kind::Live))) << c.what;
  }
}

// A lone surrogate escape in one name reads as U+FFFD, as invalid bytes do; the rest of the list
// (a valid pair, an escaped backslash, the other items) comes through as it stands.
TEST_F(Catalog, LoneSurrogatesReadAsReplacementCharacters) {
  struct Case {
    const char* what;
    std::string escaped;  // inside the JSON string
    std::string name;     // the name read
  } cases[] = {
      {"lone high", R"(Big \ud800 Show)", "Big \uFFFD Show"},
      {"lone low", R"(Big \udc00 Show)", "Big \uFFFD Show"},
      {"high before a non-low", R"(Big \ud800\u0041 Show)", "Big \uFFFDA Show"},
      {"high before a high and its low", R"(Big \udbff\ud83d\ude00 Show)", "Big \uFFFD\U0001F600 Show"},
      {"high at the very end", R"(Big Show \ud800)", "Big Show \uFFFD"},
      {"escaped backslash before u", R"(Big \\ud800 Show)", R"(Big \ud800 Show)"},
  };
  // Series use another id field than live channels and films, so the field name goes into the item
  // text along with the escaped name.
  struct KindCase {
    Kind kind;
    const char* categories;
    const char* items;
    const char* id;
  } kinds[] = {
      {Kind::Live, "get_live_categories", "get_live_streams", "stream_id"},
      {Kind::Movie, "get_vod_categories", "get_vod_streams", "stream_id"},
      {Kind::Series, "get_series_categories", "get_series", "series_id"},
  };
  for (const auto& k : kinds) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(api::kind_name(k.kind)) + ": " + c.what);
      api::reset_markers();
      api::clear_snapshots(a);
      // The escape is put into the category name as well as the item name, so both lists are
      // checked in one request.
      p.answer(k.categories, R"([{"category_id":"1","category_name":")" + c.escaped + R"("}])");
      p.answer(k.items, fmt::format(R"([{{"{0}":1,"name":"{1}","category_id":"1"}},)"
                                    R"({{"{0}":2,"name":"Kept Show","category_id":"1"}}])",
                                    k.id, c.escaped));
      auto r = api::catalog({a, k.kind});
      ASSERT_TRUE(r.result) << r.result.error();
      ASSERT_EQ(r.result->categories.size(), 1u);
      EXPECT_EQ(r.result->categories[0].name, c.name);
      // Two items show that the damaged name cost neither its own record nor the one after it.
      ASSERT_EQ(r.result->items.size(), 2u);
      EXPECT_EQ(r.result->items[0].name, c.name);
      EXPECT_EQ(r.result->items[1].name, "Kept Show");
    }
  }
}

// A provider at a byte a second ends its wait with the lost-connection message once the answer
// falls below the floor (a small one here); a slow line that keeps moving gives the whole list.
TEST_F(Catalog, ATricklingListEndsAndAMovingOneCompletes) {
  // The pace holds for the whole process, so it is reset by a destructor: a failed ASSERT leaves
  // the test early, and later tests would otherwise run with this one's floor.
  struct PaceGuard {
    PaceGuard() { http::set_pace(http::Request::Pace{64, std::chrono::milliseconds(1000)}); }
    ~PaceGuard() { http::set_pace(std::nullopt); }
  } pace;
  struct Case {
    const char* what;
    // One byte a second falls below the floor. A hundred bytes every 20 ms make about 5'000 bytes
    // a second, which is slow but well above it.
    int every_ms, bytes;
    bool lists;
  } cases[] = {
      {"a byte a second", 1000, 1, false},
      {"100 bytes every 20 ms", 20, 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Config cfg;
    cfg.channels = 30;
    cfg.films = 10;
    cfg.series = 5;
    cfg.trickle_ms = c.every_ms;
    cfg.trickle_bytes = c.bytes;
    fake::Server provider(cfg);
    ASSERT_GT(provider.start(), 0);
    Account b{provider.base(), "user", "pass"};
    // Every kind reads its lists the same way: one trickling kind shows the wait's end.
    const std::vector<Kind> kinds = c.lists ? std::vector{Kind::Live, Kind::Movie, Kind::Series} : std::vector{Kind::Live};
    for (Kind k : kinds) {
      // With the markers and the snapshot gone, the request has to go to the slow provider and has
      // no saved list to fall back on, so the error comes through.
      api::reset_markers();
      api::clear_snapshots(b);
      auto r = api::catalog({b, k});
      if (c.lists) {
        ASSERT_TRUE(r.result) << r.result.error();
        // The counts are those the provider was set up with, so a list that broke off early could
        // not pass.
        EXPECT_EQ(r.result->items.size(), k == Kind::Live ? 30u : k == Kind::Movie ? 10u : 5u);
      } else {
        ASSERT_FALSE(r.result);
        EXPECT_EQ(r.result.error(),
                  "The connection to the server was lost (Timeout was reached). Check your connection and try again.");
      }
    }
  }
}

// Categories that are an object instead of a list do not spoil the catalogue: they read as no
// categories, and the items still come through.
TEST_F(Catalog, CategoriesObjectWithItemsIsAcceptedAndStored) {
  p.answer("get_live_categories", "{}");
  p.answer("get_live_streams", R"([{"stream_id":1,"name":"One","category_id":"2"}])");
  auto r = api::catalog({a, Kind::Live});
  ASSERT_TRUE(r.result);
  EXPECT_TRUE(r.result->categories.empty());
  EXPECT_EQ(r.result->items.size(), 1u);
  auto snap = api::read_snapshot(a, Kind::Live);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->categories, nlohmann::json::object());  // the answer as it came
  EXPECT_EQ(snap->items.size(), 1u);
}

// Snapshots keep the provider's answers. One that an older version wrote from its records (the
// shown name under "clean_name") reads as absent: the catalogue is fetched again and the file
// replaced; with the provider down there is the provider's error, not a list of nameless items.
TEST_F(Catalog, SnapshotOfRecordsFromAnOlderVersionIsFetchedAgain) {
  p.answer("get_live_categories", R"([{"category_name":"News","category_id":"1"}])");
  p.answer("get_vod_categories", R"([{"category_name":"News","category_id":"1"}])");
  for (Kind k : {Kind::Live, Kind::Movie}) {
    SCOPED_TRACE(api::kind_name(k));
    const char* streams = k == Kind::Live ? "get_live_streams" : "get_vod_streams";
    api::reset_markers();
    auto path = *api::snapshot_path(a, k);
    // The file is written by hand: complete and valid JSON, with its item's name under the old
    // field only.
    testing::spit(path, R"({"categories":[{"category_id":"1","category_name":"News"}],)"
                        R"("items":[{"stream_id":3,"clean_name":"UK: Saved HD","category_id":"1"}],"saved":1})");
    EXPECT_FALSE(api::snapshot_lists(a, k));
    // The categories still answer and the items fail, which is the point where a readable snapshot
    // would have been used. This one must not be.
    p.answer(streams, "", 503);
    EXPECT_FALSE(api::catalog({a, k}).result);
    EXPECT_TRUE(std::filesystem::exists(path));  // only a fetched answer replaces it
    p.answer(streams, R"([{"stream_id":3,"name":"UK: Saved HD","category_id":"1"}])");
    auto r = api::catalog({a, k});
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->items.at(0).id, 3);
    // The first 133 characters reach just past "saved":, so the comparison stops before the time,
    // which differs from run to run.
    EXPECT_EQ(testing::slurp(path).substr(0, 133),
              R"({"categories":[{"category_id":"1","category_name":"News"}],)"
              R"("items":[{"category_id":"1","name":"UK: Saved HD","stream_id":3}],"saved":)");
    // The same file is now read as a snapshot and gives the records that the network request gave.
    auto again = api::snapshot_lists(a, k);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->items, r.result->items);
  }
}

TEST_F(Catalog, LiveNamesAreTidiedFromTheNetworkAndFromTheSnapshot) {
  p.answer("get_live_categories", "[]");
  p.answer("get_live_streams", R"([{"stream_id":1,"name":"UK: One HD"}])");
  auto r = api::catalog({a, Kind::Live});
  ASSERT_TRUE(r.result);
  // The name as the provider sent it is kept beside the tidied one. The comparison below covers
  // both, since it compares whole records.
  EXPECT_EQ(r.result->items.at(0).provider_name, "UK: One HD");
  auto snap = api::snapshot_lists(a, Kind::Live);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->items, r.result->items);
}

// --- Guide ---

std::string guide_text(const std::string& channel, int64_t start, const std::string& title) {
  // Writes a time in the form XMLTV uses, in UTC whatever the machine's time zone. For example
  // 1000 becomes "19700101001640 +0000", and the programme's end 600 seconds later becomes
  // "19700101002640 +0000".
  auto stamp = [](int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
    return std::string(buf);
  };
  return fmt::format(R"(<tv><programme start="{}" stop="{}" channel="{}"><title>{}</title></programme></tv>)",
                     stamp(start), stamp(start + 600), channel, title);
}

// A missing folder sets the error code and gives an empty list, so "no day files" and "no folder
// yet" look alike to the tests. The names are sorted because a directory is listed in no
// particular order.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class Guide : public Catalog {
 protected:
  void SetUp() override { api::GUIDE_ASKED = true; }  // past the first-request shortcut
  // Worked out when the fixture is built and used for both storing and checking, so the tests
  // speak of one day throughout.
  std::string today = api::utc_day(api::unix_now());
  std::string key = api::account_key(a, "guide");
};

TEST_F(Guide, DownloadLeavesExactlyTodaysDayFile) {
  // A day long past, which the successful download must clear away.
  ASSERT_TRUE(api::store_guide_day(a, "2001-01-01", guide_text("old", 0, "Old")));
  // Three complete documents in a row, with starts at 1000, 1000 and 500. All three are read, the
  // list is put in order of start, and B goes because A already has its start, which leaves C and
  // A.
  p.xmltv(guide_text("c1", 1000, "A") + guide_text("c1", 1000, "B") + guide_text("c1", 500, "C"));
  auto r = api::guide({a});
  ASSERT_TRUE(r.result) << r.result.error();
  const auto list = r.result->at("c1");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].title, "C");
  EXPECT_EQ(list[1].title, "A");  // the first of equal starts stays
  EXPECT_EQ(files_in(cache() / "guide-days-v1"), (std::vector<std::string>{key + "-" + today + ".xml.gz"}));
  EXPECT_TRUE(api::saved_guide_day(a, today)->starts_with("<tv><programme"));
}

TEST_F(Guide, NoProgrammeMeansNoGuideOrTheSavedOne) {
  // A well-formed guide that has a channel but no programme counts as no guide and must not be
  // stored, or it would later be offered as the saved one.
  p.xmltv("<tv><channel id=\"c1\"/></tv>");
  auto none = api::guide({a});
  ASSERT_FALSE(none.result);
  EXPECT_EQ(none.result.error(), api::kNoGuide);
  EXPECT_TRUE(files_in(cache() / "guide-days-v1").empty());

  ASSERT_TRUE(api::store_guide_day(a, today, guide_text("saved", 1000, "S")));
  // The provider still sends its guide without programmes; the only change is today's file on
  // disk, which now answers instead of the error.
  auto saved = api::guide({a});
  ASSERT_TRUE(saved.result);
  EXPECT_TRUE(saved.result->contains("saved"));

  p.xmltv("", 404);
  auto failed = api::guide({a});
  ASSERT_TRUE(failed.result);
  EXPECT_TRUE(failed.result->contains("saved"));
  // An empty list of days to keep removes them all. With nothing saved to fall back on, the
  // provider's own failure shows in the next request.
  api::forget_guide_days(a, {});
  auto bare = api::guide({a});
  ASSERT_FALSE(bare.result);
  EXPECT_EQ(bare.result.error(), "Provider guide unavailable (HTTP 404)");
}

TEST_F(Guide, ACutOffGuideNeverReplacesTheSavedOne) {
  ASSERT_TRUE(api::store_guide_day(a, today, guide_text("saved", 1000, "S")));
  std::string big;
  for (int k = 0; k < 200; ++k) big += guide_text("new", 1000 + k * 600, "N");
  p.xmltv(big);
  // The cap is half of the text, so about a hundred complete "new" programmes arrive before the
  // cut. They must be thrown away together, not shown or merged with the saved guide.
  auto r = api::provider_guide(a, big.size() / 2);
  ASSERT_TRUE(r.result);
  EXPECT_TRUE(r.result->contains("saved"));
  EXPECT_FALSE(r.result->contains("new"));
  EXPECT_TRUE(api::saved_guide_day(a, today)->find("saved") != std::string::npos);
  EXPECT_EQ(files_in(cache() / "guide-days-v1").size(), 1u);  // no temporary file left
}

// An error answer whose body is a whole guide, a guide over the cap and one cut short: none
// becomes the guide or a day file.
TEST_F(Guide, ErrorAndBrokenAnswersLeaveNoGuideAndNoDayFile) {
  // Fifty valid programmes, so that in each case below there is something readable that must still
  // be refused.
  std::string body;
  for (int k = 0; k < 50; ++k) body += guide_text("c1", 1000 + k * 600, "P");
  struct Case {
    const char* name;
    int status;
    bool cut;
    // The cap is half of the body in one case and the usual one in the others. A body over the cap
    // and a connection that ends early give the same message.
    size_t cap;
    std::string error;
  } cases[] = {
      {"404 with a guide", 404, false, api::kMaxBody, "Provider guide unavailable (HTTP 404)"},
      {"500 with a guide", 500, false, api::kMaxBody, "Provider guide unavailable (HTTP 500)"},
      {"200 over the cap", 200, false, body.size() / 2, "Provider guide was cut off"},
      {"200 cut short", 200, true, api::kMaxBody, "Provider guide was cut off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.xmltv(body, c.status, c.cut);
    auto r = api::provider_guide(a, c.cap);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), c.error);
    EXPECT_TRUE(files_in(cache() / "guide-days-v1").empty());
  }
}

TEST_F(Guide, YoungSavedGuideSkipsTheDownloadOnFirstRequestOnly) {
  // Takes back what SetUp did, so the next request counts as the first.
  api::GUIDE_ASKED = false;
  ASSERT_TRUE(api::store_guide_day(a, today, guide_text("saved", 1000, "S")));
  p.xmltv(guide_text("fresh", 1000, "F"));
  auto first = api::guide({a});
  ASSERT_TRUE(first.result);
  EXPECT_TRUE(first.result->contains("saved"));
  // The saved guide was written a moment ago, so the first request is answered from disk without
  // touching the server.
  EXPECT_TRUE(p.calls().empty());
  auto second = api::guide({a});
  ASSERT_TRUE(second.result);
  EXPECT_TRUE(second.result->contains("fresh"));
  // The second request downloads although the saved guide is just as young, and over both requests
  // the server was asked once.
  EXPECT_EQ(p.calls(), std::vector<std::string>{"xmltv"});
}

TEST_F(Guide, GzipGuideIsReadAndKept) {
  fake::Config cfg;
  cfg.channels = 3;
  cfg.guide_days = 2;
  // The provider sends the guide packed; it has to be unpacked before it can be read.
  cfg.xmltv_gzip = true;
  fake::Server provider(cfg);
  ASSERT_GT(provider.start(), 0);
  Account b{provider.base(), "user", "pass"};
  auto r = api::guide({b});
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(r.result->size(), 3u);
  auto day = api::saved_guide_day(b, today);
  ASSERT_TRUE(day);
  // The day file reads back as plain text, so what was kept can be parsed like any other guide.
  EXPECT_NE(day->find("<programme"), std::string::npos);
}

TEST_F(Guide, TheDownloadAndTheSavedCopyGiveTheSameProgrammesWithTitlesShared) {
  fake::Config cfg;
  cfg.channels = 3;
  cfg.guide_days = 2;
  fake::Server provider(cfg);
  ASSERT_GT(provider.start(), 0);
  Account b{provider.base(), "user", "pass"};
  auto downloaded = api::guide({b});
  ASSERT_TRUE(downloaded.result) << downloaded.result.error();
  // Reads the day file that the download has just left, so both ways of getting a guide are
  // compared on the same data.
  auto saved = api::saved_guide(b);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), downloaded.result->size());
  for (const auto& [channel, list] : *downloaded.result) {
    // Compared element by element because the two guides hold their lists in different forms until
    // share_lists has converted the saved one.
    EXPECT_TRUE(std::ranges::equal(saved->at(std::string(channel)), list)) << channel;
    // Two days of twelve programmes for each channel.
    ASSERT_EQ(list.size(), 24u) << channel;
  }
  // The guide names its programmes by the hour of the day on every channel: one text each.
  for (const auto& guide : {*downloaded.result, api::share_lists(std::move(*saved))}) {
    const auto one = guide.at("ch1.fake");
    const auto three = guide.at("ch3.fake");
    EXPECT_EQ(one[0].title, "News & Weather 0");
    // Equal text is not enough here: same_block asks whether both titles use the same storage,
    // which is what keeps a large guide small in memory.
    for (size_t k = 0; k < one.size(); ++k) EXPECT_TRUE(one[k].title.same_block(three[k].title)) << k;
    EXPECT_TRUE(one[0].title.same_block(one[12].title));  // and from one day to the next
  }
}

TEST_F(Guide, BrokenTextIsMendedAndStillSharedOnDownload) {
  // The same invalid byte stands in the titles of two channels, so both have to be mended on their
  // own way into the guide.
  p.xmltv("<tv>" + guide_text("c1", 1000, "Bad \xFF") + guide_text("c2", 1000, "Bad \xFF") + "</tv>");
  auto r = api::guide({a});
  ASSERT_TRUE(r.result) << r.result.error();
  const auto& one = r.result->at("c1")[0].title;
  // The single bad byte is replaced by the three bytes of U+FFFD, and the text before it stays.
  EXPECT_EQ(one, "Bad \xEF\xBF\xBD");
  // Mending makes a new text, so sharing has to work on the mended title; otherwise each channel
  // would hold its own copy.
  EXPECT_TRUE(one.same_block(r.result->at("c2")[0].title));
}

}  // namespace
}  // namespace tulvitv
