// The schedule download: freshness, the document tests, and the request against a local host.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

#include "sportsmatch/fetch.hpp"
#include "sportsmatch/schedule.hpp"
#include "store/store.hpp"
#include "support/local_server.hpp"
#include "support/net.hpp"
#include "support/temp.hpp"

namespace tulvitv::sportsmatch {
namespace {

using nlohmann::json;

// A fixed clock in seconds, passed in as "now", so the age limits can be tested to the second.
constexpr int64_t kNow = 1'765'000'000;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The age limit excludes its edge (7'199 seconds back passes, 7'200 does not), while the limit
// ahead includes it (600 passes, 601 does not). Values above 100'000'000'000 count as
// milliseconds: 100'000'000'001 / 1000 gives 100'000'000, equal to that row's clock. The extreme
// rows matter because a plain subtraction of the two times would overflow.
TEST(Fresh, TwoHoursBackTenMinutesAhead) {
  struct Case {
    int64_t generated, now;
    bool want;
  } cases[] = {
      {kNow - 1'000, kNow, true},
      {kNow - 7'199, kNow, true},
      {kNow - 7'200, kNow, false},
      {kNow + 600, kNow, true},
      {kNow + 601, kNow, false},
      {1'765'000'000'000, kNow, true},           // milliseconds
      {100'000'000'000, 100'000'000'000, true},  // exactly the limit is seconds
      {100'000'000'001, 100'000'000, true},      // just above it is milliseconds
      {kMax, kNow, false},                       // any size: simply not fresh
      {kMin, kNow, false},
      {0, kMax, false},
      {kMax, kMin, false},
  };
  for (const auto& c : cases) EXPECT_EQ(fresh(c.generated, c.now), c.want) << c.generated << " @" << c.now;
}

json game() {
  return json{{"league", "NCAA"}, {"away", {{"name", "Eastvale Herons"}}}, {"home", {{"name", "Northport Otters"}}}};
}

// Both a schema of 1, even as padded text, and a fresh time are required; a missing games list is
// not an error. The 1e300 row holds a number no int64_t can represent, which has to end in the
// ordinary refusal.
TEST(Accept, DocumentTests) {
  const std::string unavailable(sportsmatch::kUnavailable);
  EXPECT_EQ(unavailable.size(), 46u);
  struct Case {
    const char* what;
    json doc;
    bool ok;
  } cases[] = {
      {"fresh", {{"schema", 1}, {"generated", kNow - 60}, {"games", {game()}}}, true},
      {"schema as text", {{"schema", " 1 "}, {"generated", kNow}}, true},
      {"schema 2", {{"schema", 2}, {"generated", kNow}}, false},
      {"schema null", {{"schema", nullptr}, {"generated", kNow}}, false},
      {"schema missing", {{"generated", kNow}}, false},
      {"generated missing", {{"schema", 1}}, false},
      {"generated stale", {{"schema", 1}, {"generated", kNow - 7'200}}, false},
      {"generated huge", {{"schema", 1}, {"generated", 1e300}}, false},
      {"not an object", json::array({1}), false},
  };
  for (const auto& c : cases) {
    auto s = accept(c.doc, kNow);
    EXPECT_EQ(s.has_value(), c.ok) << c.what;
    if (!s) {
      EXPECT_EQ(s.error(), unavailable) << c.what;
    }
  }
  EXPECT_EQ(accept(cases[0].doc, kNow)->events.size(), 1u);
}

// A schedule host on 127.0.0.1 that records what it was sent.
struct Host : ::testing::Test {
  tulvitv::testing::LocalServer server;
  // The handler runs on the server's thread, so the recorded request fields are written and read
  // under this lock.
  std::mutex m;
  std::string target, cache_control, agent;
  int status = 200;
  std::string body, type = "application/json";

  void SetUp() override {
    server.http().Get("/schedule.json", [this](const httplib::Request& rq, httplib::Response& rs) {
      std::lock_guard lk(m);
      target = rq.target;
      cache_control = rq.get_header_value("Cache-Control");
      agent = rq.get_header_value("User-Agent");
      rs.status = status;
      rs.set_content(body, type);
    });
    server.start();
  }

  // The guard is a local that lives until fetch() has returned, so the setting covers the whole
  // download.
  std::expected<events::Schedule, std::string> fetch_from(std::string url) {
    tulvitv::testing::EnvGuard g(platform::Env().set("KESTO_SCHEDULE_URL", std::move(url)));
    return fetch();
  }
};

TEST_F(Host, DownloadSendsBustAndNoCache) {
  // fetch() takes no clock, so the document is stamped with the current time instead of kNow; it
  // is in milliseconds, which the freshness test accepts.
  body = json{{"schema", 1}, {"generated", store::now_ms()}, {"games", {game()}}}.dump();
  auto s = fetch_from(server.url("/schedule.json?v=2"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->events.size(), 1u);
  std::lock_guard lk(m);
  // The address already has a query, so the extra parameter must be joined with "&". Its value
  // changes from call to call, hence the prefix test.
  EXPECT_TRUE(target.starts_with("/schedule.json?v=2&t=")) << target;
  EXPECT_EQ(cache_control, "no-cache");
  EXPECT_EQ(agent, "KestoPlus-Desktop/3.3.5");
}

TEST_F(Host, EveryFailureIsTheUnavailableMessage) {
  const std::string unavailable(sportsmatch::kUnavailable);
  status = 500;
  // The body is a valid, fresh document, so only the status 500 can cause the refusal.
  body = json{{"schema", 1}, {"generated", store::now_ms()}}.dump();
  EXPECT_EQ(fetch_from(server.url("/schedule.json")).error(), unavailable);
  // Back to 200, so that this time the body that is not JSON is the cause.
  status = 200;
  body = "<html><body>Maintenance</body></html>";
  type = "text/html";
  EXPECT_EQ(fetch_from(server.url("/schedule.json")).error(), unavailable);
  EXPECT_EQ(fetch_from("").error(), unavailable);
  const std::string closed = "http://127.0.0.1:" + std::to_string(tulvitv::testing::closed_port()) + "/schedule.json";
  EXPECT_EQ(fetch_from(closed).error(), unavailable);
}

// An unset variable gives the default address, but one set to empty stays empty and is not
// replaced by the default. The inner block ends the first guard before the second one starts.
TEST(ScheduleUrl, SettingOrTheFileHost) {
  {
    tulvitv::testing::EnvGuard g{platform::Env()};
    EXPECT_EQ(sportsmatch::schedule_url(), "https://files.moxu.tv/schedule.json");
  }
  tulvitv::testing::EnvGuard g(platform::Env().set("KESTO_SCHEDULE_URL", ""));
  EXPECT_EQ(sportsmatch::schedule_url(), "");
}

}  // namespace
}  // namespace tulvitv::sportsmatch
