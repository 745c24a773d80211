// Guide days and the partner guide service, against a fake service on 127.0.0.1.
#include <fmt/format.h>

#include <mutex>

#include "api/cache.hpp"
#include "api/partner.hpp"
#include "api/savedguide.hpp"
#include "api/requests.hpp"
#include "api/pool/support.hpp"

namespace tulvitv {
namespace {

using api::Account;
namespace fs = std::filesystem;

// Formats a Unix time the way the guide documents write their times. gmtime_r keeps the fields in
// UTC, so the literal "+0000" is true whatever the machine's time zone: 0 becomes "19700101000000
// +0000". The text takes 20 characters and its terminator, well inside the buffer.
std::string stamp(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
  return buf;
}

// Each programme lasts a fixed 1800 seconds. Channel and title go into the XML unescaped, so
// callers must pass text without markup characters.
std::string programme(const std::string& channel, int64_t start, const std::string& title) {
  return fmt::format(R"(<programme start="{}" stop="{}" channel="{}"><title>{}</title></programme>)",
                     stamp(start), stamp(start + 1800), channel, title);
}

// Takes any number of programme() texts joined by +, so one document can hold several channels and
// starts.
std::string doc(const std::string& body) { return "<?xml version=\"1.0\"?><tv>" + body + "</tv>"; }

// Midnight (UTC) of a day text "YYYY-MM-DD".
int64_t midnight(const std::string& day) {
  // The zeroed fields matter: strptime fills in the date alone here, so hour, minute and second
  // stay 0. timegm then reads the fields as UTC, so "2024-03-01" gives 1709251200.
  std::tm tm{};
  strptime(day.c_str(), "%Y-%m-%d", &tm);
  return timegm(&tm);
}

// The partner guide service: "/epg/v1/session" issues tokens, "/epg/v1/guide?day=" gives one
// programme per day (titled with the day) unless the test says otherwise.
struct FakePartner {
  pooltest::Scripted s;
  std::mutex m;
  // Atomic because tests compare it without taking the lock while the sign-in handler counts up on
  // a server thread.
  std::atomic<int> sign_ins{0};
  // In order of arrival, including requests that are then refused for their token.
  std::vector<std::string> days_asked_;
  std::vector<std::string> bodies_;  // sign-in bodies as sent
  // Status and answer apply to every sign-in until the test calls session() again.
  int session_status_ = 200;
  std::string session_answer_;       // empty: a token with the default expiry
  std::map<std::string, std::pair<int, std::string>> day_answer_;  // day → (status, body)

  // The test thread reads and sets the script under the lock that the handlers take.
  std::vector<std::string> days_asked() {
    // Returns a copy, so the caller can go through the list after the lock is released while
    // handlers go on appending.
    std::lock_guard lk(m);
    return days_asked_;
  }
  std::vector<std::string> bodies() {
    std::lock_guard lk(m);
    return bodies_;
  }
  void session(int status, std::string answer) {
    std::lock_guard lk(m);
    session_status_ = status;
    session_answer_ = std::move(answer);
  }
  void day(const std::string& d, int status, std::string body) {
    std::lock_guard lk(m);
    // A second call for the same day replaces the earlier answer, and the answer is given as often
    // as the day is asked for.
    day_answer_[d] = {status, std::move(body)};
  }

  FakePartner() {
    s.srv.Post("/epg/v1/session", [this](const httplib::Request& rq, httplib::Response& rs) {
      std::lock_guard lk(m);
      // Counted before the scripted status is applied, so refused sign-ins count too. The number
      // also makes the default tokens differ (tok1, tok2), which lets a test tell a reused token
      // from a new one.
      int n = ++sign_ins;
      bodies_.push_back(rq.body);
      rs.status = session_status_;
      rs.set_content(session_answer_.empty() ? fmt::format(R"({{"token":"tok{}"}})", n) : session_answer_,
                     "application/json");
    });
    s.srv.Get("/epg/v1/guide", [this](const httplib::Request& rq, httplib::Response& rs) {
      std::lock_guard lk(m);
      std::string day = rq.get_param_value("day");
      // Recorded ahead of the token check, so an empty list proves that no guide request arrived
      // at all, not merely that none succeeded.
      days_asked_.push_back(day);
      // Just the prefix is compared: a token from an earlier sign-in stays good, and a scripted
      // token needs to start with "tok" to get a guide.
      if (!rq.get_header_value("Authorization").starts_with("Bearer tok")) {
        rs.status = 401;
        return;
      }
      if (auto it = day_answer_.find(day); it != day_answer_.end()) {
        rs.status = it->second.first;
        rs.set_content(it->second.second, "application/xml");
        return;
      }
      // The default programme runs from 01:00 to 01:30 UTC of the day asked for, so programmes of
      // different days sort in day order.
      rs.set_content(doc(programme("ch1", midnight(day) + 3600, "day " + day)), "application/xml");
    });
    // Started last, when both routes are in place and the script fields are initialised.
    s.start();
  }
  std::string base() const { return s.base() + "/epg/v1"; }
};

class Partner : public pooltest::CacheTest {
 protected:
  FakePartner svc;
  // Must stay below svc: members are built in order of declaration, and this one needs the running
  // service's base address. In reverse, the guard goes before the service does.
  testing::EnvGuard guide_base{platform::Env(platform::env()).set("KESTO_GUIDE_BASE", svc.base())};
  api::Client client;
};

// The order is today, tomorrow, yesterday, the day after tomorrow. The first two cases are one
// second apart and shift the whole list by a day; the others cross a leap day, the start of the
// epoch and a year's end.
TEST(GuideDays, FourUtcDaysInOrder) {
  struct Case {
    int64_t t;
    std::vector<std::string> days;
  } cases[] = {
      {1709251199, {"2024-02-29", "2024-03-01", "2024-02-28", "2024-03-02"}},  // 23:59:59 UTC
      {1709251200, {"2024-03-01", "2024-03-02", "2024-02-29", "2024-03-03"}},  // just after midnight
      {0, {"1970-01-01", "1970-01-02", "1969-12-31", "1970-01-03"}},
      {1735689599, {"2024-12-31", "2025-01-01", "2024-12-30", "2025-01-02"}},
  };
  for (const auto& c : cases) EXPECT_EQ(api::guide_days(c.t), c.days) << c.t;
}

TEST(GuideFrom, FirstTextWinsEqualStartsAndListsAreSorted) {
  // "late" stands before "first" in the text, so the sorted order cannot come from the input.
  // "second" has the same channel and start as "first" in an earlier document, and is dropped.
  auto g = api::guide_from({doc(programme("c", 2000, "late") + programme("c", 1000, "first")),
                            doc(programme("c", 1000, "second") + programme("d", 500, "other"))});
  ASSERT_EQ(g["c"].size(), 2u);
  EXPECT_EQ(g["c"][0].title, "first");
  EXPECT_EQ(g["c"][1].title, "late");
  EXPECT_EQ(g["d"].size(), 1u);
  // Texts that cannot be read add nothing and do not fail the call.
  EXPECT_TRUE(api::guide_from({"not xml", ""}).empty());
}

// The guide is kept for the whole run in its shared form: every list comes over whole and in
// order, and a channel without programmes stays a channel.
TEST(ShareLists, EveryListComesOverWhole) {
  api::GuideMap g;
  for (int k = 0; k < 9; ++k) g["c"].push_back({fmt::format("show {}", k), "", k * 100, k * 100 + 100});
  // Indexing alone creates the channel with an empty list.
  g["d"];
  // Copied before the move below, which gives up the contents of g.
  const auto want = g;
  const api::SharedLists shared = api::share_lists(std::move(g));
  ASSERT_EQ(shared.size(), 2u);
  for (const auto& [key, list] : want) {
    ASSERT_TRUE(shared.contains(key)) << key;
    EXPECT_TRUE(std::ranges::equal(shared.at(key), list)) << key;
  }
}

// A missing or zero expiry means 300 seconds from now, and a later one is cut to 900 seconds.
// Numbers above 100'000'000'000 are taken as milliseconds: 100000000001 becomes 100'000'000, which
// is in the past and is returned as it is.
TEST(Token, ExpiryFromTheAnswer) {
  const int64_t now = 1'800'000'000;
  struct Case {
    std::string answer;
    int64_t expiry;
  } cases[] = {
      {R"({"token":"t"})", now + 300},
      {R"({"token":"t","expires":0})", now + 300},
      {fmt::format(R"({{"expires":{}}})", now + 3600), now + 900},
      {fmt::format(R"({{"expires":"{}"}})", now + 120), now + 120},
      {R"({"expires":1700000000000})", 1'700'000'000},  // milliseconds
      {R"({"expires":100000000000})", now + 900},        // seconds, far ahead
      {R"({"expires":100000000001})", 100'000'000},      // milliseconds
      {"garbage", now + 300},
  };
  for (const auto& c : cases) EXPECT_EQ(api::token_expiry(c.answer, now), c.expiry) << c.answer;
}

// https passes in either letter case; plain http passes for loopback hosts. The whole host must
// match, so a longer name that begins with a loopback address fails, as does a user part before
// the host or an octet of 256.
TEST(Token, CredentialsGoOnlyToSecureOrLoopbackAddresses) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://guide.example/epg/v1", true},   {"HTTPS://guide.example", true},
      {"http://127.0.0.1:8080/epg/v1", true},    {"http://127.1.2.3/x", true},
      {"http://[::1]:9/epg", true},              {"http://localhost/epg", true},
      {"http://guide.example/epg/v1", false},    {"http://10.0.0.1/epg", false},
      {"http://127.0.0.1.evil.example/", false}, {"http://user@127.0.0.1/", false},
      {"ftp://127.0.0.1/", false},               {"", false},
      {"http://128.0.0.1/", false},              {"http://127.0.0.256/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(api::secure_service_address(c.url), c.ok) << c.url;
}

TEST_F(Partner, TokenIsReusedWithinItsLifeAndRenewedNearExpiry) {
  Account a{"http://p", "anna", "secret"};
  auto t1 = api::service_token(client, a);
  auto t2 = api::service_token(client, a);
  ASSERT_TRUE(t1 && t2);
  EXPECT_EQ(*t1, *t2);
  EXPECT_EQ(svc.sign_ins, 1);
  // Compared as text, so the order of the keys and the absence of spaces are part of the
  // expectation.
  EXPECT_EQ(svc.bodies()[0], R"({"password":"secret","username":"anna"})");

  // Another password is another account: a new sign-in.
  ASSERT_TRUE(api::service_token(client, {"http://p", "anna", "changed"}));
  EXPECT_EQ(svc.sign_ins, 2);

  // A token with 20 s left is not reused.
  svc.session(200, fmt::format(R"({{"token":"tokshort","expires":{}}})", api::unix_now() + 20));
  Account b{"http://p", "bert", "x"};
  EXPECT_EQ(api::service_token(client, b), "tokshort");
  EXPECT_EQ(api::service_token(client, b), "tokshort");
  // Two sign-ins came before; both calls for this account add one each, since 20 seconds is too
  // little to reuse.
  EXPECT_EQ(svc.sign_ins, 4);
  // One with 120 s left is.
  svc.session(200, fmt::format(R"({{"token":"toklong","expires":{}}})", api::unix_now() + 120));
  EXPECT_EQ(api::service_token(client, b), "toklong");
  EXPECT_EQ(api::service_token(client, b), "toklong");
  // The first call signs in because the short token is not reused, the second takes the kept one:
  // 4 + 1.
  EXPECT_EQ(svc.sign_ins, 5);
}

TEST_F(Partner, SignInFailuresAreTexts) {
  Account a{"http://p", "anna", "secret"};
  struct Case {
    int status;
    std::string answer;
    std::string text;
  } cases[] = {
      {401, R"({"error":"no"})", "Service sign-in failed (HTTP 401)"},
      {200, "<html>", "Service sign-in failed"},
      {200, R"({"token":""})", "Service sign-in failed"},
      {200, R"({"token":null})", "Service sign-in failed"},
  };
  for (const auto& c : cases) {
    // The same account is used for each case, so this also shows that a failed sign-in is not
    // remembered: every call meets the new answer.
    svc.session(c.status, c.answer);
    auto t = api::service_token(client, a);
    ASSERT_FALSE(t) << c.answer;
    EXPECT_EQ(t.error(), c.text);
  }
  // Comes after the table because the service cannot answer any more from here on.
  svc.s.stop();
  auto t = api::service_token(client, a);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "Guide service unreachable (Connection Failed)");
}

TEST_F(Partner, InsecureServiceAddressNeverGetsThePassword) {
  // Overrides the fixture's address for this test. The expected text differs from the
  // "unreachable" one, so the address is judged before a connection can fail.
  testing::EnvGuard plain(platform::Env(platform::env()).set("KESTO_GUIDE_BASE", "http://10.255.255.1/epg/v1"));
  auto t = api::service_token(client, {"http://p", "anna", "secret"});
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "Guide service address is not secure (https needed)");
}

TEST_F(Partner, A401StopsBeforeAnyDayIsFetched) {
  // The empty answer still sends a default token in the body, so it is the status alone that must
  // stop the guide request.
  svc.session(401, "");
  auto r = api::guide({Account{"http://p", "anna", "secret"}});
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error(), "Service sign-in failed (HTTP 401)");
  EXPECT_TRUE(svc.days_asked().empty());
}

TEST_F(Partner, GuideFetchesTheFourDaysInOrderAndKeepsThem) {
  Account a{"http://p", "anna", "secret"};
  auto days = api::guide_days(api::unix_now());
  // A day from an earlier week stays behind from a past run, and must go.
  ASSERT_TRUE(api::store_guide_day(a, "2001-01-01", doc(programme("ch1", 0, "old"))));

  auto r = api::guide({a});
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(svc.days_asked(), days);
  // Four documents with one programme each for the same channel are merged into one list.
  ASSERT_EQ(r.result->at("ch1").size(), 4u);
  EXPECT_EQ(r.result->at("ch1")[0].title, "day " + days[2]);  // yesterday sorts first
  for (const auto& d : days) EXPECT_TRUE(api::saved_guide_day(a, d)) << d;
  EXPECT_FALSE(api::saved_guide_day(a, "2001-01-01"));
  EXPECT_EQ(svc.sign_ins, 1);
  // The second request of the process reuses the token and fetches again.
  ASSERT_TRUE(api::guide({a}).result);
  EXPECT_EQ(svc.sign_ins, 1);
  EXPECT_EQ(svc.days_asked().size(), 8u);
}

TEST_F(Partner, AFailedOrFalseDayFallsBackToTheSavedDay) {
  Account a{"http://p", "anna", "secret"};
  auto days = api::guide_days(api::unix_now());
  // Its title differs from the service's default "day ..." title, so the result shows which copy
  // was used.
  std::string good = doc(programme("ch1", midnight(days[1]) + 60, "saved tomorrow"));
  ASSERT_TRUE(api::store_guide_day(a, days[1], good));
  auto path = *api::guide_day_path(a, days[1]);
  std::string before = testing::slurp(path);

  svc.day(days[1], 200, "<html>maintenance</html>");  // an error page with a good status
  svc.day(days[2], 500, "oops");
  svc.day(days[3], 404, "");
  auto r = api::guide({a});
  ASSERT_TRUE(r.result);
  const auto ch = r.result->at("ch1");
  ASSERT_EQ(ch.size(), 2u);  // today fetched, tomorrow saved, the others nothing
  // Today's programme starts at 01:00 and the saved one at 00:01 tomorrow, so the saved one sorts
  // second.
  EXPECT_EQ(ch[1].title, "saved tomorrow");
  EXPECT_EQ(testing::slurp(path), before);  // the error page did not replace it
  EXPECT_FALSE(api::saved_guide_day(a, days[2]));
}

TEST_F(Partner, NoDayAtAllIsAFailure) {
  Account a{"http://p", "anna", "secret"};
  // All four days fail and this test has saved none, so there is nothing to fall back to.
  for (const auto& d : api::guide_days(api::unix_now())) svc.day(d, 503, "busy");
  auto r = api::guide({a});
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error(), std::string(api::kNoPartnerGuide));
}

TEST_F(Partner, SavedGuideAgeCountsOnlyToday) {
  Account a{"http://p", "anna", "secret"};
  auto days = api::guide_days(api::unix_now());
  ASSERT_TRUE(api::store_guide_day(a, days[1], doc(programme("c", midnight(days[1]), "t"))));
  // Tomorrow is saved by now, yet it gives no age: without today's file there is none.
  EXPECT_FALSE(api::saved_guide_age(a));
  ASSERT_TRUE(api::store_guide_day(a, days[0], doc(programme("c", midnight(days[0]), "t"))));
  auto age = api::saved_guide_age(a);
  ASSERT_TRUE(age);
  // The file was written a moment ago; the 5 seconds leave room for a slow machine.
  EXPECT_LE(*age, 5);
  auto g = api::saved_guide(a);
  ASSERT_TRUE(g);
  // Unlike the age, the saved guide joins the days: one programme from today and one from
  // tomorrow.
  EXPECT_EQ(g->at("c").size(), 2u);
}

}  // namespace
}  // namespace tulvitv
