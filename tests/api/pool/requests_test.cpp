// Sign-in, details and listing requests against local providers.
#include <fake_provider.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <mutex>

#include "api/requests.hpp"
#include "api/transport.hpp"
#include "api/pool/support.hpp"

namespace tulvitv {
namespace {

using api::Account;
using api::Kind;

// A provider whose answer to every player_api.php call the test writes; it records the actions
// and parameters it was asked for.
struct ScriptProvider {
  pooltest::Scripted s;
  // Guards `calls_` and `answer`: the server's worker threads use both while the test thread reads
  // or replaces them.
  std::mutex m;
  std::vector<std::string> calls_;  // "action?name=value&…" in the order received
  std::function<void(const httplib::Request&, httplib::Response&)> answer;

  ScriptProvider() {
    s.srv.Get("/player_api.php", [this](const httplib::Request& rq, httplib::Response& rs) {
      // The answer is copied under the lock and run after its release, so a slow answer does not
      // hold up other requests and an answer may itself call `set` or `calls` without a deadlock.
      std::function<void(const httplib::Request&, httplib::Response&)> f;
      {
        std::lock_guard lk(m);
        std::string c = rq.get_param_value("action");
        // Names are appended in the order of this list, not the order sent, so the expected
        // strings are stable: "get_short_epg&stream_id=3&limit=200". Other parameters are not
        // recorded.
        for (const char* key : {"vod_id", "series_id", "stream_id", "limit"})
          if (rq.has_param(key)) c += fmt::format("&{}={}", key, rq.get_param_value(key));
        calls_.push_back(c);
        f = answer;
      }
      // An empty std::function would throw here, so a test writes an answer before its first
      // request.
      f(rq, rs);
    });
  }
  // Holds from the next request on, also while the server runs. Recorded calls are not cleared, so
  // their count runs on across answers.
  void set(std::function<void(const httplib::Request&, httplib::Response&)> f) {
    std::lock_guard lk(m);
    answer = std::move(f);
  }
  void body(std::string text, int status = 200) {
    set([text, status](const httplib::Request&, httplib::Response& rs) {
      rs.status = status;
      rs.set_content(text, "application/json");
    });
  }
  std::vector<std::string> calls() {
    std::lock_guard lk(m);
    return calls_;
  }
  Account account() {
    // The port is -1 until the first call starts the server; later calls reuse it. The route is
    // already in place by then, added in the constructor.
    if (s.port < 0) s.start();
    return {s.base(), "user", "pass"};
  }
};

class Requests : public pooltest::CacheTest {
 protected:
  // Built after the base's cache folder and environment and destroyed before them, so the server
  // stops while both still exist.
  ScriptProvider p;
};

TEST_F(Requests, SignInOutcomes) {
  struct Case {
    std::string answer;
    int status;
    std::string error;  // empty: success
  } cases[] = {
      {"{}", 200, std::string(api::kUnexpected)},
      {"[]", 200, std::string(api::kUnexpected)},
      {R"({"server_info":{}})", 200, std::string(api::kUnexpected)},
      {R"({"user_info":"yes"})", 200, std::string(api::kInvalidLogin)},
      {R"({"user_info":{"status":"Active"}})", 200, std::string(api::kInvalidLogin)},
      {R"({"user_info":{"auth":2,"status":"Active"}})", 200, std::string(api::kInvalidLogin)},
      {R"({"user_info":{"auth":0,"status":"Banned"}})", 200, std::string(api::kInvalidLogin)},
      {R"({"user_info":{"auth":1,"status":"Banned"}})", 200, "This account is banned"},
      {R"({"user_info":{"auth":"1","status":"EXPIRED"}})", 200, "This account has expired"},
      {R"({"user_info":{"auth":true,"status":"disabled"}})", 200, "This account is disabled"},
      {R"({"user_info":{"auth":1.0,"status":"banned "}})", 200, ""},
      {R"({"user_info":{"auth":" 1 ","status":""}})", 200, ""},
      {"<html>", 200, std::string(api::kInvalidData)},
      {"", 404, std::string(api::kSignInFailed)},
      {"", 403, "Access denied by server (HTTP 403)"},
  };
  // An `auth` of 1, "1", true, 1.0 or " 1 " signs in; 0, 2 or none is an invalid login whatever
  // the status says. Only then does the status count, in any letter case but by its exact text:
  // "EXPIRED" is refused, while "banned " with its trailing space passes.
  for (const auto& c : cases) {
    p.body(c.answer, c.status);
    Account a = p.account();
    auto r = api::login({a});
    EXPECT_EQ(r.account, a);
    if (c.error.empty()) {
      // The streamed `error()` is evaluated only when the expectation fails, that is, when there
      // is an error to read.
      EXPECT_TRUE(r.result) << c.answer << " -> " << r.result.error();
    } else {
      // Must be an ASSERT: the next line reads `error()`, which needs a failed result.
      ASSERT_FALSE(r.result) << c.answer;
      EXPECT_EQ(r.result.error(), c.error) << c.answer;
    }
  }
}

TEST_F(Requests, SignInReadsTheAccountStateAndClockOffset) {
  fake::Server provider({});
  ASSERT_GT(provider.start(), 0);
  // The trailing slash must not break the request, and the reply gives the server address back as
  // it was passed, slash included.
  auto r = api::login({Account{provider.base() + "/", "user", "pass"}});
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(r.result->status, "Active");
  EXPECT_EQ(r.result->exp_date, 1893456000);
  EXPECT_EQ(r.result->max_connections, 1);
  EXPECT_FALSE(r.result->is_trial);
  EXPECT_EQ(r.result->offset, 0);
  EXPECT_EQ(r.account.server, provider.base() + "/");

  auto wrong = api::login({Account{provider.base(), "user", "nope"}});
  ASSERT_FALSE(wrong.result);
}

TEST(SignInOffset, QuarterHoursRoundedHalfAwayFromZero) {
  // `stamp` goes in without quotes, so a row chooses its JSON type: 1709294400 is a number,
  // "\"1709294400\"" a string.
  auto with = [](const std::string& time_now, const std::string& stamp) {
    return nlohmann::json::parse(
        fmt::format(R"({{"server_info":{{"time_now":"{}","timestamp_now":{}}}}})", time_now, stamp));
  };
  // 2024-03-01 12:00:00 UTC is 1709294400.
  struct Case {
    std::string time_now, stamp;
    std::optional<int64_t> offset;
  } cases[] = {
      {"2024-03-01 13:00:00", "1709294400", 3600},
      {"2024-03-01 12:07:29", "1709294400", 0},
      {"2024-03-01 12:07:30", "1709294400", 900},
      {"2024-03-01 11:52:30", "1709294400", -900},
      {"2024-03-01 11:52:31", "1709294400", 0},
      {"2024-03-01 17:30:00", "\"1709294400\"", 19800},
      {"2024-03-01T13:00:00", "1709294400", std::nullopt},
      {"2024-03-01 13:00:00", "0", std::nullopt},
      {"2024-03-01 13:00:00", "-5", std::nullopt},
      {"2024-03-01 13:00:00", "\"soon\"", std::nullopt},
  };
  // The offset is `time_now` read as UTC less the stamp, rounded to 900 s: 12:07:29 is 449 s ahead
  // and gives 0, 12:07:30 is 450 s and gives 900. An unreadable clock or a stamp that is not
  // positive gives no offset, which is not the same as 0.
  for (const auto& c : cases)
    EXPECT_EQ(api::server_offset(with(c.time_now, c.stamp)), c.offset) << c.time_now << " " << c.stamp;
  EXPECT_EQ(api::server_offset(nlohmann::json::parse(R"({"user_info":{}})")), std::nullopt);
}

TEST_F(Requests, DetailsAskTheRightActionAndKeepTheirIdentity) {
  // One answer serves both kinds, episodes included, so a difference in seasons can come only from
  // the kind asked for.
  p.body(R"({"info":{"plot":"P"},"movie_data":{"container_extension":"mkv"},
             "episodes":{"1":[{"id":"5","episode_num":1,"title":"E"}]}})");
  Account a = p.account();
  auto live = api::details({a, Kind::Live, 42});
  ASSERT_TRUE(live.result);
  EXPECT_EQ(live.kind, Kind::Live);
  EXPECT_EQ(live.id, 42);
  EXPECT_EQ(live.result->plot, "P");
  EXPECT_EQ(live.result->ext, "mkv");
  EXPECT_TRUE(live.result->seasons.empty());  // a film never has seasons
  auto series = api::details({a, Kind::Series, 7});
  ASSERT_TRUE(series.result);
  ASSERT_EQ(series.result->seasons.size(), 1u);
  EXPECT_EQ(p.calls(), (std::vector<std::string>{"get_vod_info&vod_id=42", "get_series_info&series_id=7"}));

  // An answer without episodes is still a success, even for a series.
  p.body(R"({"info":{"plot":"P"}})");
  auto bare = api::details({a, Kind::Series, 8});
  ASSERT_TRUE(bare.result);
  EXPECT_TRUE(bare.result->seasons.empty());

  p.body("", 500);
  auto failed = api::details({a, Kind::Movie, 9});
  ASSERT_FALSE(failed.result);
  EXPECT_EQ(failed.result.error(), "Server error (HTTP 500)");
}

TEST_F(Requests, ListingFallsBackToTheShortGuide) {
  const std::string entries = fake::short_epg({}, 3, 2);
  Account a = p.account();
  // Catch-up table empty: the short guide is asked with the stream id and the limit.
  p.set([&](const httplib::Request& rq, httplib::Response& rs) {
    // `entries` is captured by reference, so it has to outlive the requests answered this way.
    rs.set_content(rq.get_param_value("action") == "get_short_epg" ? entries : R"({"epg_listings":[]})",
                   "application/json");
  });
  auto r = api::listing({a, 3, 200});
  EXPECT_EQ(r.stream_id, 3);
  EXPECT_EQ(r.programmes.size(), 2u);
  EXPECT_EQ(p.calls(), (std::vector<std::string>{"get_simple_data_table&stream_id=3",
                                                 "get_short_epg&stream_id=3&limit=200"}));

  // Catch-up table with entries: no second call.
  p.body(entries);
  EXPECT_EQ(api::listing({a, 3, 200}).programmes.size(), 2u);
  // Two calls from the first listing plus one now: the record was not cleared in between.
  EXPECT_EQ(p.calls().size(), 3u);

  // Both calls fail: an empty list, never an error.
  p.body("", 500);
  auto failed = api::listing({a, 4, 200});
  EXPECT_TRUE(failed.programmes.empty());
  EXPECT_EQ(failed.stream_id, 4);
}

}  // namespace
}  // namespace tulvitv
