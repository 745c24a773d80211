// The announcements feed and bell without a window: reading the feed, active and unread
// messages, the refresh rules against a local feed on a fake clock, Back, and the panel's
// placement and texts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

#include "announce/bell.hpp"
#include "app/announce_ui/panel.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"
#include "support/local_server.hpp"
#include "support/net.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using namespace tulvitv::announce;
using nlohmann::json;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::LocalServer;
namespace tt = tulvitv::testing;

TEST(Feed, ParseKeepsMessagesWithIdAndTitle) {
  auto list = parse(json::parse(R"({"items":[{"id":"a","title":"T"},{"id":"","title":"x"},{"title":"y"},
      {"id":"b","title":" "},{"id":"c"},5,null,{"id":"a","title":"T"}],"other":1})"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (Announcement{"a", 0, "T", "", 0}));
  EXPECT_EQ(list[0].key(), "a:0");
  EXPECT_EQ(list[1].title, " ");  // a blank title counts; duplicates stay
  EXPECT_EQ(list[2].key(), "a:0");

  struct {
    const char* doc;
    size_t n;
  } empty[] = {{"{}", 0}, {R"({"items":5})", 0}, {R"({"items":{"id":"a","title":"T"}})", 0},
               {"[]", 0}, {R"("items")", 0}};
  for (auto& c : empty) EXPECT_EQ(parse(json::parse(c.doc)).size(), c.n) << c.doc;
}

TEST(Feed, FieldReadings) {
  auto one = [](const char* item) {
    auto l = parse(json::parse(std::string(R"({"items":[)") + item + "]}"));
    return l.empty() ? Announcement{} : l[0];
  };
  EXPECT_EQ(one(R"({"id":7,"title":"T"})").id, "7");
  EXPECT_EQ(one(R"({"id":"x","title":true,"body":"a\nb"})").title, "true");
  EXPECT_EQ(one(R"({"id":"x","title":"T","body":"a\nb"})").body, "a\nb");
  struct {
    const char* updated;
    int64_t want;
  } cases[] = {{R"("12")", 12}, {R"("1.9e1")", 19}, {R"("x")", 0}, {"true", 1}, {"2.7", 2},
               {"-2.7", -2}, {"null", 0}, {R"(" 5 ")", 5}, {"18446744073709551615", INT64_MAX}};
  for (auto& c : cases) {
    auto a = one((std::string(R"({"id":"x","title":"T","updated":)") + c.updated + "}").c_str());
    EXPECT_EQ(a.updated, c.want) << c.updated;
    EXPECT_EQ(a.key(), "x:" + std::to_string(c.want));
  }
}

TEST(Feed, ActiveAndUnread) {
  const int64_t now = 1'700'000'000;
  std::vector<Announcement> list{
      {"never", 0, "T", "", 0}, {"past", 0, "T", "", now - 1}, {"edge", 0, "T", "", now},
      {"future", 0, "T", "", now + 1}, {"neg", 0, "T", "", -5}};
  auto act = active(list, now);
  ASSERT_EQ(act.size(), 2u);
  EXPECT_EQ(act[0].id, "never");
  EXPECT_EQ(act[1].id, "future");
  EXPECT_EQ(unread(list, {}, now), 2u);
  EXPECT_EQ(unread(list, {"never:0"}, now), 1u);
  EXPECT_EQ(unread(list, {"past:0"}, now), 2u);  // read or not, an expired one is not counted

  // A new `updated` makes a read message unread again; its old key stays where it was.
  std::set<std::string> read{"never:0", "future:0"};
  list[0].updated = 2;
  EXPECT_EQ(unread(list, read, now), 1u);
  EXPECT_TRUE(read.contains("never:0"));

  std::vector<Announcement> many;
  for (int i = 0; i < 150; ++i) many.push_back({"m" + std::to_string(i), 0, "T", "", 0});
  EXPECT_EQ(unread(many, {}, now), 150u);  // the badge shows min(count, 99): see the window test
}

namespace {

// A feed that counts its requests; while `hold` is set each request waits for `release`.
struct Feed {
  std::mutex m;
  std::condition_variable cv;
  std::atomic<int> requests{0};
  std::string body = R"({"items":[{"id":"a","title":"A"},{"id":"b","title":"B","updated":3}]})";
  int status = 200;
  bool hold = false;
  LocalServer srv;  // last: it stops (and its handlers end) before the rest goes

  Feed() {
    srv.http().Get("/feed.json", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lk(m);
      ++requests;
      cv.wait(lk, [this] { return !hold; });
      res.status = status;
      res.set_content(body, "application/json");
    });
    srv.start();
  }
  ~Feed() { release(); }
  void release() {
    {
      std::lock_guard lk(m);
      hold = false;
    }
    cv.notify_all();
  }
  void set(std::string b, int st = 200) {
    std::lock_guard lk(m);
    body = std::move(b);
    status = st;
  }
};

bool idle(const Bell& b) { return !b.status().first; }

}  // namespace

TEST(BellRules, RefreshOnAFakeClock) {
  Feed feed;
  EnvGuard g(platform::Env().set("KESTO_ANNOUNCE_URL", feed.srv.url("/feed.json")));
  store::Store profile;
  Bell bell;
  std::atomic<int> repaints{0};
  auto repaint = [&] { ++repaints; };
  int64_t t = 1'000'000'000'000;

  // The first drawn frame fetches; the list arrives at a later frame and replaces the cache.
  auto requests_reach = [&](int n) { return tt::eventually([&] { return feed.requests == n; }); };
  EXPECT_FALSE(bell.take(profile, repaint, t));
  EXPECT_EQ(bell.last, t);
  ASSERT_TRUE(requests_reach(1));
  ASSERT_TRUE(tt::eventually([&] { return idle(bell); }));
  // The fetch thread marks itself done, lets go of the lock and only then asks for a repaint.
  EXPECT_TRUE(tt::eventually([&] { return repaints.load() >= 1; }));
  EXPECT_TRUE(bell.take(profile, repaint, t + 1000));
  ASSERT_EQ(profile.announce_cache.size(), 2u);
  EXPECT_EQ(profile.announce_cache[1].key(), "b:3");
  EXPECT_FALSE(bell.take(profile, repaint, t + 2000));  // taken once only

  // Within 60 s nothing more (no thread starts: the slot stays idle); opening the list fetches
  // at once.
  EXPECT_FALSE(bell.take(profile, repaint, t + 59'999));
  EXPECT_TRUE(idle(bell));
  EXPECT_EQ(bell.last, t);
  bell.toggle(repaint, t + 30'000);
  EXPECT_TRUE(bell.open);
  EXPECT_EQ(bell.last, t + 30'000);
  ASSERT_TRUE(requests_reach(2));
  ASSERT_TRUE(tt::eventually([&] { return idle(bell); }));
  bell.toggle(repaint, t + 31'000);  // closing fetches nothing
  EXPECT_FALSE(bell.open);
  EXPECT_TRUE(idle(bell));
  EXPECT_EQ(bell.last, t + 30'000);

  // One fetch at a time, forced or not.
  {
    std::lock_guard lk(feed.m);
    feed.hold = true;
  }
  bell.take(profile, repaint, t + 200'000);
  ASSERT_TRUE(requests_reach(3));
  bell.toggle(repaint, t + 200'001);
  bell.refresh(repaint, false, t + 400'000);
  EXPECT_EQ(feed.requests, 3);
  EXPECT_EQ(bell.last, t + 200'000);
  EXPECT_TRUE(bell.status().first);
  feed.release();
  ASSERT_TRUE(tt::eventually([&] { return idle(bell); }));

  // A clock set back waits until 60 s past `last`.
  const int64_t last = bell.last;
  bell.refresh(repaint, false, last - 3'600'000);
  bell.refresh(repaint, false, last + 59'999);
  EXPECT_TRUE(idle(bell));
  EXPECT_EQ(bell.last, last);
  bell.refresh(repaint, false, last + 60'000);
  EXPECT_EQ(bell.last, last + 60'000);
  ASSERT_TRUE(requests_reach(4));
  ASSERT_TRUE(tt::eventually([&] { return idle(bell); }));
  EXPECT_EQ(feed.requests, 4);
}

TEST(BellRules, FailureKeepsTheCacheAndNoFetchNeverAsks) {
  Feed feed;
  EnvGuard g(platform::Env().set("KESTO_ANNOUNCE_URL", feed.srv.url("/feed.json")));
  store::Store profile;
  profile.announce_cache = {{"old", 1, "Old", "", 0}};
  Bell bell;
  int64_t t = 1'000'000'000'000;

  for (auto [body, status] : {std::pair<const char*, int>{"{}", 500}, {"not json", 200}}) {
    feed.set(body, status);
    bell.refresh({}, true, t);
    ASSERT_TRUE(tt::eventually([&] { return idle(bell); }));
    EXPECT_EQ(bell.status(), std::make_pair(false, true)) << body;
    EXPECT_FALSE(bell.take(profile, {}, t + 1));
    ASSERT_EQ(profile.announce_cache.size(), 1u);
    EXPECT_EQ(unread(profile.announce_cache, profile.announce_read, t / 1000), 1u);
  }
  // The next success clears `failed`; a document without messages empties the cache.
  for (const char* body : {"{}", R"({"items":5})"}) {
    profile.announce_cache = {{"old", 1, "Old", "", 0}};
    feed.set(body);
    bell.refresh({}, true, t);
    ASSERT_TRUE(tt::eventually([&] { return idle(bell); }));
    EXPECT_EQ(bell.status(), std::make_pair(false, false));
    EXPECT_TRUE(bell.take(profile, {}, t + 1)) << body;
    EXPECT_TRUE(profile.announce_cache.empty());
  }

  const int before = feed.requests;
  Bell quiet;
  quiet.no_fetch = true;
  quiet.take(profile, {}, t);
  quiet.toggle({}, t);
  EXPECT_TRUE(quiet.open);
  quiet.refresh({}, true, t + 1);
  EXPECT_EQ(feed.requests, before);
  EXPECT_EQ(quiet.last, 0);

  // An address nobody answers is a failed fetch like any other.
  EnvGuard dead(platform::Env().set("KESTO_ANNOUNCE_URL",
                                    "http://127.0.0.1:" + std::to_string(tt::closed_port()) + "/f"));
  Bell b2;
  b2.refresh({}, false, t);
  ASSERT_TRUE(tt::eventually([&] { return idle(b2); }));
  EXPECT_TRUE(b2.status().second);
}

TEST(BellRules, BackClosesTheMessageThenTheList) {
  Bell b;
  b.open = true;
  b.reading = Announcement{"a", 0, "T", "", 0};
  EXPECT_TRUE(b.close());
  EXPECT_FALSE(b.reading);
  EXPECT_TRUE(b.open);
  EXPECT_TRUE(b.close());
  EXPECT_FALSE(b.open);
  EXPECT_FALSE(b.close());
  // A message read with the list closed: Back closes only the message.
  b.reading = Announcement{"a", 0, "T", "", 0};
  EXPECT_TRUE(b.close());
  EXPECT_FALSE(b.close());
}

TEST(Panel, PlacementAndTexts) {
  using namespace tulvitv::app::announce_ui;
  EXPECT_EQ(list_place(800, 1200, false), (ListPlace{520, -14, 84}));
  EXPECT_EQ(list_place(1360, 820, false), (ListPlace{520, -36, 84}));
  EXPECT_EQ(list_place(500, 800, false), (ListPlace{432, -14, 84}));
  EXPECT_EQ(list_place(950, 1200, false), (ListPlace{520, -36, 84}));  // tall but wide enough
  EXPECT_EQ(list_place(844, 390, true), (ListPlace{520, -14, 60}));
  EXPECT_EQ(list_max_h(820, false), 420);
  EXPECT_EQ(list_max_h(390, true), 220);
  EXPECT_EQ(list_max_h(200, true), 62);
  EXPECT_EQ(reading_w(1360), 560);
  EXPECT_EQ(reading_w(400), 332);
  EXPECT_EQ(body_max_h(820, false), 360);
  EXPECT_EQ(body_max_h(390, true), 210);
  EXPECT_EQ(body_max_h(220, true), 80);

  EXPECT_EQ(count_text(3, 3), "3 new");
  EXPECT_EQ(count_text(150, 150), "150 new");  // the header is not capped
  EXPECT_EQ(count_text(0, 2), "all read");
  EXPECT_EQ(count_text(0, 0), "");
  // The status lines and their sizes: a fetch running says only that; a failed one heads the
  // saved messages, or with none saved comes before "No announcements right now.".
  using Lines = std::vector<StatusLine>;
  const StatusLine checking{"Checking for news…", 14}, failed{"Couldn't refresh. Showing saved messages.", 14},
      none{"No announcements right now.", 16};
  EXPECT_EQ(status_lines(true, true, true), Lines{checking});
  EXPECT_EQ(status_lines(true, false, false), Lines{checking});
  EXPECT_EQ(status_lines(false, true, true), (Lines{failed, none}));
  EXPECT_EQ(status_lines(false, true, false), Lines{failed});
  EXPECT_EQ(status_lines(false, false, true), Lines{none});
  EXPECT_EQ(status_lines(false, false, false), Lines{});
  EXPECT_EQ(hint_text(true, true), "Tap a message to read it");
  EXPECT_EQ(hint_text(false, true), "OK opens a message · Back closes");
  EXPECT_EQ(hint_text(false, false), "Click a message to read it");

  EXPECT_EQ(first_line("one\r\ntwo"), "one");
  EXPECT_EQ(first_line("\nsecond"), "");
  EXPECT_EQ(first_line("only"), "only");
  EXPECT_EQ(first_line("ends\r"), "ends\r");
  EXPECT_EQ(first_line(""), "");
}
