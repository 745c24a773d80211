// The shared guide client against a local lookup service, file host and partner guide service.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "api/cache.hpp"
#include "api/partner.hpp"
#include "api/pool/support.hpp"
#include "sharedguide/sharedguide.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

namespace fs = std::filesystem;
namespace sg = sharedguide;
using nlohmann::json;
using sg::Pair;

// Formats Unix seconds as an XMLTV time. gmtime_r keeps it in UTC, so the literal "+0000" holds in
// whatever zone the tests run: 1,800,000,000 gives "20270115080000 +0000".
std::string stamp(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
  return buf;
}

// One programme of 1,800 seconds. The channel and title go in unescaped, so callers must pass text
// that needs no XML escaping. Starts less than 1,800 apart, such as 1000 and 2000, give programmes
// that overlap.
std::string prog(const std::string& channel, int64_t start, const std::string& title) {
  return fmt::format(R"(<programme start="{}" stop="{}" channel="{}"><title>{}</title></programme>)",
                     stamp(start), stamp(start + 1800), channel, title);
}

std::string tv(const std::string& body) { return "<?xml version=\"1.0\"?>\n<tv>" + body + "</tv>\n"; }

// Two programmes with different titles for the channel.
std::string show(const std::string& channel, const std::string& title) {
  // The second start is the first one's stop, 1,800 seconds on. The titles must differ: a partner
  // list with one title throughout is passed over for the shared file.
  return prog(channel, 1'800'000'000, title + " 1") + prog(channel, 1'800'001'800, title + " 2");
}

std::string gz(const std::string& text) { return *api::pack(text); }

// Sets the file's modification time to `age` whole seconds before `now`.
void set_age(const fs::path& p, int64_t now, int64_t age) {
  // The first entry is the access time, the second the modification time. Nanoseconds are zero so
  // that tests can sit exactly on a limit, such as 10,799 against 10,800 seconds; a negative age
  // dates the file in the future.
  timespec times[2] = {{now - age, 0}, {now - age, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

int64_t now_secs() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The maker's side on 127.0.0.1: the lookup ("/epg"), the two guide files and the partner guide
// service ("/p/epg/v1"). Every call is counted; the test scripts the answers.
struct Service {
  pooltest::Scripted s;
  // Held by each handler and by posts(), got() and file(). The tests touch the other members
  // directly, which relies on no request being under way at that moment.
  std::mutex m;
  std::vector<std::vector<Pair>> batches;  // lookup calls, as sent
  // Answers one lookup call: the reply for the batch and its number (0 first).
  std::function<json(const std::vector<Pair>&, int)> answer = [](const std::vector<Pair>& b, int) {
    // By default each channel gets "id:" and its own name, in the order asked, and the reply has
    // no "moxu" member. A test that keeps this answer therefore depends on the shared file alone.
    json ids = json::array();
    for (const auto& p : b) ids.push_back("id:" + p.first);
    return json{{"ids", ids}};
  };
  // Takes the same call number as `answer`. The body is sent whatever the status, so a 500 still
  // carries well-formed ids and only the status marks the failure.
  std::function<int(int)> lookup_status = [](int) { return 200; };
  std::map<std::string, std::pair<int, std::string>> files;  // path → (status, body)
  std::map<std::string, int> gets;
  int sign_ins = 0;
  std::vector<std::string> day_auth;  // Authorization of each partner day call
  std::vector<std::string> days;      // the day asked by each partner day call
  std::string day_text;               // every partner day's XMLTV

  Service() {
    s.srv.Post("/epg", [this](const httplib::Request& rq, httplib::Response& rs) {
      // The lock stays held while `answer` and `lookup_status` run, so those callbacks must not
      // call posts(), got() or file(): the mutex is not recursive and the handler would block
      // itself.
      std::lock_guard lk(m);
      auto body = json::parse(rq.body);
      std::vector<Pair> b;
      for (const auto& c : body.at("channels")) b.emplace_back(c.at("name"), c.at("category"));
      // Read before the batch is added, so the first call is number 0. Clearing `batches` in a
      // test starts the numbers again, and calls answered with an error are recorded too.
      int n = static_cast<int>(batches.size());
      batches.push_back(b);
      rs.status = lookup_status(n);
      // A JSON text stands for a raw body.
      json a = answer(b, n);
      // A string is sent as its bare characters, not as quoted JSON. That is how a test sends a
      // reply that does not parse, such as "<html>".
      rs.set_content(a.is_string() ? a.get<std::string>() : a.dump(), "application/json");
    });
    s.srv.Get(R"(/epg/.*)", [this](const httplib::Request& rq, httplib::Response& rs) {
      std::lock_guard lk(m);
      // Counted before the path is looked up, so a request answered with 404 counts as well.
      ++gets[rq.path];
      auto it = files.find(rq.path);
      if (it == files.end()) {
        rs.status = 404;
        return;
      }
      rs.status = it->second.first;
      rs.set_content(it->second.second, "application/octet-stream");
    });
    // The token is fixed, so the partner day calls that follow can be checked for exactly "Bearer
    // tok".
    s.srv.Post("/p/epg/v1/session", [this](const httplib::Request&, httplib::Response& rs) {
      std::lock_guard lk(m);
      ++sign_ins;
      rs.set_content(R"({"token":"tok"})", "application/json");
    });
    s.srv.Get("/p/epg/v1/guide", [this](const httplib::Request& rq, httplib::Response& rs) {
      std::lock_guard lk(m);
      day_auth.push_back(rq.get_header_value("Authorization"));
      days.push_back(rq.get_param_value("day"));
      // The same text is sent whichever day is asked, so a client that asks for two days receives
      // every programme twice.
      rs.set_content(day_text, "application/xml");
    });
    s.start();
  }
  int posts() {
    std::lock_guard lk(m);
    return static_cast<int>(batches.size());
  }
  // Indexing adds a zero entry for a path never requested. A test that checks `gets` for being
  // empty must look at the map itself, without calling this first.
  int got(const std::string& path) {
    std::lock_guard lk(m);
    return gets[path];
  }
  void file(const std::string& path, int status, std::string body) {
    std::lock_guard lk(m);
    files[path] = {status, std::move(body)};
  }
};

// Points the client at the local service and at a fresh folder for every test. The cache files
// named below appear beside KESTO_DATA's "data.json", so tests can read, age, damage or remove
// them between requests.
class SharedGuide : public ::testing::Test {
 protected:
  SharedGuide()
      : env_(platform::Env()
                 .set("KESTO_DATA", (dir_.path() / "data.json").string())
                 .set("KESTO_SHARED_GUIDE", svc.s.base())
                 .set("KESTO_GUIDE_BASE", svc.s.base() + "/p/epg/v1")) {
    // The token is kept by the process, not by the fixture. One left by an earlier test would
    // spare the client its sign-in and upset the counts of `sign_ins`.
    api::reset_service_token();
  }

  fs::path answers_file() const { return dir_.path() / "shared-guide-ids-v2.json"; }
  fs::path shared_file() const { return dir_.path() / "shared-guide-v1.xml.gz"; }
  fs::path moxu_file() const { return dir_.path() / "shared-moxu-v1.xml.gz"; }
  json answers_json() const { return json::parse(testing::slurp(answers_file())); }

  static std::vector<Pair> channels(int n, const std::string& group = "News") {
    std::vector<Pair> out;
    // Three digits keep the names' text order the same as their number order up to ch999, which
    // the tests of batch borders rely on: ch049 ends the first fifty and ch050 starts the next.
    for (int i = 0; i < n; ++i) out.emplace_back(fmt::format("ch{:03}", i), group);
    return out;
  }

  // The order of these members matters. `env_` is built from the service's address and the
  // folder's path, so both must be declared before it; it is also destroyed first, while they
  // still exist.
  Service svc;
  testing::TempDir dir_;
  testing::EnvGuard env_;
  const api::Account account{"http://127.0.0.1:9", "user", "pass"};
};

TEST_F(SharedGuide, AsksInBatchesOfFiftyAndStopsAtTheFirstFailedOne) {
  sg::get(channels(120), std::nullopt);
  ASSERT_EQ(svc.posts(), 3);
  EXPECT_EQ(svc.batches[0].size(), 50u);
  EXPECT_EQ(svc.batches[1].size(), 50u);
  EXPECT_EQ(svc.batches[2].size(), 20u);
  EXPECT_EQ(svc.batches[2].back().first, "ch119");

  // A fresh cache folder: the second call fails, the third is never made.
  fs::remove(answers_file());
  // Starts the call numbers at 0 again, so the 500 below falls on the second batch, ch050 to
  // ch099.
  svc.batches.clear();
  svc.lookup_status = [](int n) { return n == 1 ? 500 : 200; };
  sg::get(channels(120), std::nullopt);
  EXPECT_EQ(svc.posts(), 2);
  auto saved = answers_json();
  // The answers of the batch before the failure are kept: a failed call costs its own channels and
  // the later ones, not what was already learnt.
  EXPECT_EQ(saved.size(), 50u);
  EXPECT_EQ(saved["ch049"]["id"], "id:ch049");
  EXPECT_FALSE(saved.contains("ch050"));

  // The next request asks only what has no answer.
  svc.batches.clear();
  svc.lookup_status = [](int) { return 200; };
  sg::get(channels(120), std::nullopt);
  // 120 channels less the 50 saved leave 70, sent as 50 and 20.
  ASSERT_EQ(svc.posts(), 2);
  EXPECT_EQ(svc.batches[0].front().first, "ch050");
  EXPECT_EQ(svc.batches[0].size() + svc.batches[1].size(), 70u);
}

TEST_F(SharedGuide, ReadsEachIdsElementAndTheMoxuArray) {
  svc.answer = [](const std::vector<Pair>&, int n) {
    // Four kinds of element: a text is an id, and null is an answer too, meaning there is none. An
    // empty text and a number are no answers, so C and D stay out of the file.
    if (n == 0) return json{{"ids", {"a1", nullptr, "", 5}}};
    return json{{"ids", json::array({"x", "y"})}, {"moxu", {"m1"}}};
  };
  auto four = std::vector<Pair>{{"A", "g"}, {"B", "g"}, {"C", "g"}, {"D", "g"}};
  sg::get(four, std::nullopt);
  auto saved = answers_json();
  // Compact, keys sorted, members "at", "id", "u".
  int64_t at = saved["A"]["at"];
  // The whole text is compared, which fixes the format on disk. A and B come from one call and
  // share one time; B's nulls are written out, so that it is not asked again.
  EXPECT_EQ(testing::slurp(answers_file()),
            fmt::format(R"({{"A":{{"at":{0},"id":"a1","u":null}},"B":{{"at":{0},"id":null,"u":null}}}})", at));
  EXPECT_NEAR(static_cast<double>(at), static_cast<double>(now_secs()), 5);

  // The two unanswered channels are asked again; "moxu" shorter than "ids" gives the rest no `u`.
  sg::get(four, std::nullopt);
  ASSERT_EQ(svc.posts(), 2);
  EXPECT_EQ(svc.batches[1], (std::vector<Pair>{{"C", "g"}, {"D", "g"}}));
  saved = answers_json();
  EXPECT_EQ(saved["C"]["u"], "m1");
  EXPECT_TRUE(saved["D"]["u"].is_null());
}

TEST_F(SharedGuide, AReplyOfTheWrongLengthAnswersNothing) {
  // Three ids for four channels. Ids are matched to channels by position, so none is taken, not
  // even the first three, and the file is saved as an empty object.
  svc.answer = [](const std::vector<Pair>&, int) { return json{{"ids", {"a", "b", "c"}}}; };
  sg::get(channels(4), std::nullopt);
  EXPECT_EQ(answers_json(), json::object());
  // Not JSON, or no "ids" array, fails the same way.
  for (std::string body : {"<html>", R"({"ids":"a"})"}) {
    // Wrapped as a JSON string, so that the service sends `body` raw.
    svc.answer = [body](const std::vector<Pair>&, int) { return json(body); };
    sg::get(channels(4), std::nullopt);
    EXPECT_EQ(answers_json(), json::object()) << body;
  }
  // One call for each of the three requests: a rejected reply is not remembered, so the same
  // channels are asked again.
  EXPECT_EQ(svc.posts(), 3);
}

TEST_F(SharedGuide, GroupsAndRepeatedKeysDecideWhatIsSent) {
  // The first four are held back by their groups: "Adult", "24/7", "247" and, whatever the case of
  // its letters, "xXx". "One" comes twice and goes once, with group "a"; an empty group is no
  // reason to hold a channel back.
  sg::get({{"Film", "Adult"}, {"Hits", "24/7 Hits"}, {"Late", "xXx"}, {"Loop", "247 loops"},
           {"One", "b"}, {"One", "a"}, {"Two", ""}},
          std::nullopt);
  ASSERT_EQ(svc.posts(), 1);
  EXPECT_EQ(svc.batches[0], (std::vector<Pair>{{"One", "a"}, {"Two", ""}}));
}

TEST_F(SharedGuide, FreshAnswersAreNotAskedAndTheFileIsLeftAlone) {
  sg::get(channels(3), std::nullopt);
  auto before = testing::slurp(answers_file());
  // Moves the file's time well into the past. Without this, a needless rewrite within the same
  // moment could leave the time looking unchanged.
  set_age(answers_file(), now_secs(), 500);
  auto mtime = fs::last_write_time(answers_file());
  sg::get(channels(3), std::nullopt);
  EXPECT_EQ(svc.posts(), 1);
  EXPECT_EQ(fs::last_write_time(answers_file()), mtime);
  EXPECT_EQ(testing::slurp(answers_file()), before);
}

TEST_F(SharedGuide, TheOlderAnswersFileGoesAtEveryRequest) {
  testing::spit(dir_.path() / "shared-guide-ids-v1.json", "{}");
  // Even a request for no channels removes the old file.
  sg::get({}, std::nullopt);
  EXPECT_FALSE(fs::exists(dir_.path() / "shared-guide-ids-v1.json"));
}

TEST_F(SharedGuide, ADamagedAnswersFileIsReplacedAtTheNextSave) {
  // The first text is valid JSON but not an object; the second lacks its last brace. Both must
  // load as no answers, which makes the request ask again and write a whole file.
  for (std::string bad : {"[1,2]", R"({"A":{"at":1,"id":"x"})"}) {
    testing::spit(answers_file(), bad);
    EXPECT_TRUE(sg::load(answers_file(), now_secs()).empty()) << bad;
    sg::get({{"A", "g"}}, std::nullopt);
    EXPECT_EQ(answers_json()["A"]["id"], "id:A") << bad;
  }
}

TEST(SharedGuideLoad, KeepsOnlyFreshAnswers) {
  testing::TempDir dir;
  const int64_t now = 1'800'000'000;
  const int64_t day = 86'400;
  // Pairs on either side of each limit: an id 8 days old is dropped and a `u` 6 days old kept,
  // while an answer with neither lasts 2 days but not 3. Times in the future, fractions and
  // entries that are not objects are dropped. INT64_MIN is there because subtracting it from `now`
  // would overflow.
  json doc = {
      {"old id", {{"at", now - 8 * day}, {"id", "x"}, {"u", nullptr}}},
      {"6 day u", {{"at", now - 6 * day}, {"id", nullptr}, {"u", "m"}}},
      {"2 day negative", {{"at", now - 2 * day}, {"id", nullptr}, {"u", nullptr}}},
      {"3 day negative", {{"at", now - 3 * day}, {"id", nullptr}, {"u", nullptr}}},
      {"future", {{"at", now + 1}, {"id", "x"}, {"u", nullptr}}},
      {"empty id", {{"at", now}, {"id", ""}, {"u", 7}}},
      {"fraction", {{"at", now + 0.5}, {"id", "x"}}},
      {"lowest", {{"at", INT64_MIN}, {"id", "x"}}},
      {"not an object", 3},
  };
  testing::spit(dir / "a.json", doc.dump());
  auto got = sg::load(dir / "a.json", now);
  std::vector<std::string> keys;
  for (const auto& [k, a] : got) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"2 day negative", "6 day u", "empty id"}));
  // An empty id is kept as an id, distinct from none, while a `u` that is not text is read as
  // none.
  EXPECT_EQ(got["empty id"], (sg::Answer{"", std::nullopt, now}));
  EXPECT_EQ(got["6 day u"], (sg::Answer{std::nullopt, "m", now - 6 * day}));
}

TEST(SharedGuideAddresses, FromTheSettingUnchangedElseTheMakersHosts) {
  {
    // The setting is used as written: its closing slash is not trimmed, hence the double slash in
    // each address. The braces end this guard before the next one sets an empty environment.
    testing::EnvGuard g(platform::Env().set("KESTO_SHARED_GUIDE", "http://h:1/"));
    auto a = sg::addresses();
    EXPECT_EQ(a.lookup, "http://h:1//epg");
    EXPECT_EQ(a.shared_file, "http://h:1//epg/guide.xml.gz");
    EXPECT_EQ(a.moxu_file, "http://h:1//epg/moxu-guide.xml.gz");
  }
  testing::EnvGuard g(platform::Env{});
  auto a = sg::addresses();
  EXPECT_EQ(a.lookup, "https://logos.tulvitv.tv/epg");
  EXPECT_TRUE(a.shared_file.starts_with("https://") && a.shared_file.ends_with("/epg/guide.xml.gz"));
  EXPECT_TRUE(a.moxu_file.starts_with("https://") && a.moxu_file.ends_with("/epg/moxu-guide.xml.gz"));
}

TEST(SharedGuideKeys, SharedPrefix) {
  EXPECT_EQ(sg::guide_id("BBC One"), "shared:BBC One");
  EXPECT_TRUE(sg::is_shared("shared:"));
  EXPECT_FALSE(sg::is_shared("shared"));
  EXPECT_FALSE(sg::is_shared("Shared:x"));
}

// Without the fixture KESTO_DATA is not set, so there is no folder for the cache. The client then
// gives nothing and makes no call, even though the lookup service is there to answer.
TEST(SharedGuideNoCache, EmptyReplyAndNoTraffic) {
  Service svc;
  testing::EnvGuard g(platform::Env().set("KESTO_SHARED_GUIDE", svc.s.base()));
  EXPECT_TRUE(sg::get({{"A", "g"}}, std::nullopt).empty());
  EXPECT_EQ(svc.posts(), 0);
  EXPECT_TRUE(svc.gets.empty());
}

// ---- guide files and the reply

TEST_F(SharedGuide, AFileIsFreshForJustUnderThreeHours) {
  const std::string url = svc.s.base() + "/epg/guide.xml.gz";
  svc.file("/epg/guide.xml.gz", 200, gz(tv(show("c", "new"))));
  testing::spit(shared_file(), gz(tv(show("c", "old"))));
  // One `now` serves both for ageing the file and for judging it, so a second ticking over during
  // the test cannot shift the limit.
  const int64_t now = now_secs();
  set_age(shared_file(), now, 10'799);
  EXPECT_EQ(sg::file_guide(url, shared_file(), nullptr, now)["c"][0].title, "old 1");
  EXPECT_EQ(svc.got("/epg/guide.xml.gz"), 0);
  // Exactly 10,800 seconds is already too old: the guide is downloaded and "new 1" replaces "old
  // 1".
  set_age(shared_file(), now, 10'800);
  EXPECT_EQ(sg::file_guide(url, shared_file(), nullptr, now)["c"][0].title, "new 1");
  EXPECT_EQ(svc.got("/epg/guide.xml.gz"), 1);
  // A file dated in the future is not fresh.
  set_age(shared_file(), now, -60);
  sg::file_guide(url, shared_file(), nullptr, now);
  EXPECT_EQ(svc.got("/epg/guide.xml.gz"), 2);
}

TEST_F(SharedGuide, PlainXmltvIsUsedAndStoredAsGzip) {
  const std::string url = svc.s.base() + "/epg/guide.xml.gz";
  svc.file("/epg/guide.xml.gz", 200,
           tv(prog("c", 2000, "second") + prog("c", 1000, "first") + prog("c", 1000, "same start") +
              prog("d", 1000, "other")));
  auto g = sg::file_guide(url, shared_file());
  // Three programmes go in for "c" and two come out, sorted by start. Of the two that start at
  // 1000, the first in the file stays.
  ASSERT_EQ(g["c"].size(), 2u);
  EXPECT_EQ(g["c"][0].title, "first");
  EXPECT_EQ(g["c"][1].title, "second");
  auto stored = testing::slurp(shared_file());
  ASSERT_GE(stored.size(), 2u);
  // 0x1F 0x8B opens every gzip file, so the plain reply was packed before it was stored.
  EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(stored[1]), 0x8B);
  // Only the wanted channels are kept.
  sg::IdSet wanted{"d"};
  // Past the three hours, so the filter is tried on a new download and not on the cached file.
  set_age(shared_file(), now_secs(), 20'000);
  g = sg::file_guide(url, shared_file(), &wanted);
  EXPECT_EQ(g.size(), 1u);
  EXPECT_EQ(g["d"][0].title, "other");
}

TEST_F(SharedGuide, RepeatedTitlesAreOneTextDownloadedAndFromTheCachedFile) {
  const std::string url = svc.s.base() + "/epg/guide.xml.gz";
  svc.file("/epg/guide.xml.gz", 200, tv(prog("c", 1000, "News") + prog("d", 1000, "News") + prog("d", 2000, "Film")));
  for (int pass = 0; pass < 2; ++pass) {  // the download, then the fresh cached file
    auto g = sg::file_guide(url, shared_file());
    ASSERT_EQ(g["d"].size(), 2u) << pass;
    EXPECT_EQ(g["d"][0].title, "News");
    EXPECT_EQ(g["d"][1].title, "Film");
    // Equal titles share one stored text even across channels, both when parsed from the download
    // and when read back from the cache.
    EXPECT_TRUE(g["c"][0].title.same_block(g["d"][0].title)) << pass;
  }
  // A single download over both passes shows that the second one did read the cached file.
  EXPECT_EQ(svc.got("/epg/guide.xml.gz"), 1);
}

TEST_F(SharedGuide, ABadDownloadNeverReplacesTheCachedFile) {
  const std::string url = svc.s.base() + "/epg/guide.xml.gz";
  const std::string good = gz(tv(show("c", "cached")));
  struct Case {
    const char* what;
    int status;
    std::string body;
  } cases[] = {
      {"html with 200", 200, "<html><body>Down for maintenance</body></html>"},
      {"error status", 503, tv(show("c", "new"))},
      {"broken gzip", 200, gz(tv(show("c", "new"))).substr(0, 40)},
      {"not UTF-8", 200, tv(show("c", "new\xff"))},
      // Cut at the cap, a plain guide would still pass the "<tv" test.
      {"capped body", 200, tv(show("c", "new")) + std::string(sg::kMaxFileBody, ' ')},
  };
  for (const auto& c : cases) {
    // Written and aged again for each case, since a fresh file would be served without the bad
    // download being tried at all.
    testing::spit(shared_file(), good);
    set_age(shared_file(), now_secs(), 20'000);
    svc.file("/epg/guide.xml.gz", c.status, c.body);
    auto g = sg::file_guide(url, shared_file());
    EXPECT_EQ(g["c"][0].title, "cached 1") << c.what;
    EXPECT_EQ(testing::slurp(shared_file()), good) << c.what;
  }
  // Without a cached copy the file gives nothing.
  fs::remove(shared_file());
  // The service still sends the last case, the capped body. With nothing cached to fall back on,
  // the result is empty and the bad body is not stored.
  EXPECT_TRUE(sg::file_guide(url, shared_file()).empty());
  EXPECT_FALSE(fs::exists(shared_file()));
}

TEST_F(SharedGuide, ReplyTakesThePartnerListOrTheSharedFile) {
  // Channel → (id, u) answers.
  svc.answer = [](const std::vector<Pair>& b, int) {
    std::map<std::string, std::pair<json, json>> by = {
        {"Both", {"s-both", "m-good"}},    // a usable partner list wins
        {"Flat", {"s-flat", "m-flat"}},    // one title all day: the shared file instead
        {"Single", {"s-one", "m-one"}},    // one programme: the shared file instead
        {"FlatOnly", {nullptr, "m-flat"}}, // no id to fall back on: nothing
        {"Shared", {"s-shared", ""}},
        {"Unknown", {nullptr, ""}},
    };
    // Both arrays follow the order of the batch as it arrived, because the client matches them to
    // its channels by position.
    json ids = json::array(), moxu = json::array();
    for (const auto& p : b) {
      ids.push_back(by.at(p.first).first);
      moxu.push_back(by.at(p.first).second);
    }
    return json{{"ids", ids}, {"moxu", moxu}};
  };
  svc.file("/epg/moxu-guide.xml.gz", 200,
           gz(tv(show("m-good", "partner") + prog("m-flat", 1000, "Off air") +
                 prog("m-flat", 3000, "Off air") + prog("m-one", 1000, "Only"))));
  svc.file("/epg/guide.xml.gz", 200,
           gz(tv(show("s-both", "unused") + show("s-flat", "flat shared") + show("s-one", "one shared") +
                 show("s-shared", "shared") + prog("s-shared", 1'800'000'000, "dup start"))));
  auto reply = sg::get({{"Both", "g"}, {"Flat", "g"}, {"Single", "g"}, {"FlatOnly", "g"},
                        {"Shared", "g"}, {"Unknown", "g"}},
                       std::nullopt);
  // Both, Flat, Single and Shared. The other two have no usable partner list and no id for the
  // shared file, so they are left out instead of being given empty lists.
  EXPECT_EQ(reply.size(), 4u);
  EXPECT_EQ(reply["Both"][0].title, "partner 1");
  EXPECT_EQ(reply["Flat"][0].title, "flat shared 1");
  EXPECT_EQ(reply["Single"][0].title, "one shared 1");
  // "s-shared" has three programmes in the file, but "dup start" begins together with "shared 1"
  // and is dropped.
  ASSERT_EQ(reply["Shared"].size(), 2u);
  EXPECT_EQ(reply["Shared"][0].title, "shared 1");
  EXPECT_FALSE(reply.contains("FlatOnly"));
  EXPECT_FALSE(reply.contains("Unknown"));
  // Several channels need each file, yet each is fetched once.
  EXPECT_EQ(svc.got("/epg/moxu-guide.xml.gz"), 1);
  EXPECT_EQ(svc.got("/epg/guide.xml.gz"), 1);
}

TEST_F(SharedGuide, AGoodPartnerListNeverTouchesTheSharedFile) {
  svc.answer = [](const std::vector<Pair>&, int) { return json{{"ids", {"s1"}}, {"moxu", {"m1"}}}; };
  svc.file("/epg/moxu-guide.xml.gz", 200, gz(tv(show("m1", "partner"))));
  auto reply = sg::get({{"A", "g"}}, std::nullopt);
  EXPECT_EQ(reply["A"][0].title, "partner 1");
  // "A" has an id for the shared file too, but since its partner list is usable that file is never
  // requested.
  EXPECT_EQ(svc.got("/epg/guide.xml.gz"), 0);
}

TEST_F(SharedGuide, AFailedFileOnlyCostsItsOwnChannels) {
  svc.answer = [](const std::vector<Pair>&, int) {
    return json{{"ids", {nullptr, "s1"}}, {"moxu", {"m1", ""}}};
  };
  // "Partner" has no other id, so it is lost with this file; "Shared" must still be served from
  // the other one.
  svc.file("/epg/moxu-guide.xml.gz", 500, "");
  svc.file("/epg/guide.xml.gz", 200, gz(tv(show("s1", "shared"))));
  auto reply = sg::get({{"Partner", "g"}, {"Shared", "g"}}, std::nullopt);
  EXPECT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply["Shared"][0].title, "shared 1");
}

TEST_F(SharedGuide, MissingPartnerIdsComeFromThePartnerServiceWithAnAccount) {
  svc.answer = [](const std::vector<Pair>&, int) {
    return json{{"ids", {nullptr, nullptr}}, {"moxu", {"m-file", "m-service"}}};
  };
  svc.file("/epg/moxu-guide.xml.gz", 200, gz(tv(show("m-file", "file"))));
  // Whole-number division drops the time of day and leaves midnight UTC: 100,000 / 86,400 is 1,
  // which gives 86,400.
  const int64_t today = now_secs() / 86'400 * 86'400;
  svc.day_text = tv(prog("m-service", today + 3600, "svc a") + prog("m-service", today + 7200, "svc b") +
                    prog("m-file", today, "not asked"));
  std::vector<Pair> pairs{{"F", "g"}, {"S", "g"}};

  // No account: no partner call.
  auto reply = sg::get(pairs, std::nullopt);
  EXPECT_FALSE(reply.contains("S"));
  EXPECT_EQ(svc.sign_ins, 0);
  EXPECT_TRUE(svc.day_auth.empty());

  // With one: a token, then today and tomorrow with it (the shared guide needs no past days and
  // no third day).
  reply = sg::get(pairs, account);
  EXPECT_EQ(svc.sign_ins, 1);
  EXPECT_EQ(svc.day_auth, std::vector<std::string>(2, "Bearer tok"));
  const auto four = api::guide_days(now_secs());
  EXPECT_EQ(svc.days, std::vector<std::string>(four.begin(), four.begin() + 2));
  // Both day calls returned the same two programmes, so four arrived and the repeated starts were
  // merged.
  ASSERT_EQ(reply["S"].size(), 2u);
  EXPECT_EQ(reply["S"][0].title, "svc a");
  EXPECT_EQ(reply["F"][0].title, "file 1");

  // Today's saved day is now under 3,600 s old: no token, the saved days serve.
  api::reset_service_token();
  // The token was just dropped, so any call to the partner service would need a new sign-in. The
  // counts staying at 1 and 2 show that none was made.
  reply = sg::get(pairs, account);
  EXPECT_EQ(svc.sign_ins, 1);
  EXPECT_EQ(svc.day_auth.size(), 2u);
  EXPECT_EQ(reply["S"][1].title, "svc b");
}

TEST_F(SharedGuide, TwoRequestsAtOnceLeaveEveryFileWhole) {
  svc.file("/epg/guide.xml.gz", 200, gz(tv(show("id:x", "shared"))));
  for (int round = 0; round < 50; ++round) {
    // New keys each round, so both requests ask and save; an old file, so both download it.
    std::vector<Pair> one{{fmt::format("x{}", round), "g"}}, two{{fmt::format("y{}", round), "g"}};
    if (fs::exists(shared_file())) set_age(shared_file(), now_secs(), 20'000);
    // The threads use `one` and `two` by reference, so both must be joined before the round ends.
    std::thread a([&] { sg::get(one, std::nullopt); });
    std::thread b([&] { sg::get(two, std::nullopt); });
    a.join();
    b.join();
    // Checks only that the file parses. Both requests save it, and the test does not ask that the
    // keys of both are in it.
    ASSERT_TRUE(answers_json().is_object()) << round;
    ASSERT_TRUE(api::unpack(testing::slurp(shared_file()))) << round;
  }
  // A ".tmp" file still here would be a write that was never finished.
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

}  // namespace
}  // namespace tulvitv
