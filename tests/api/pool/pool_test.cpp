// The worker pool: concurrency limit, stale copies first, closing, and a stress run.
#include <fake_provider.hpp>
#include <fmt/format.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <map>
#include <set>

#include "api/cache.hpp"
#include "api/partner.hpp"
#include "api/savedguide.hpp"
#include "api/pool.hpp"
#include "api/requests.hpp"
#include "api/pool/support.hpp"
#include "platform/threads.hpp"
#include "support/local_server.hpp"

// The thread sanitizer cannot see inside the prebuilt HTTP server library that the local test
// servers run on, and reports its internal buffer hand-offs between its own threads; the code
// under test is fully instrumented and stays checked.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace tulvitv {
namespace {

using api::Account;
using api::Kind;
using api::Req;
using api::Resp;
namespace fs = std::filesystem;

class Pool : public pooltest::CacheTest {};

// Counts repaints; shared with the workers, which may outlive the test body.
std::shared_ptr<std::atomic<int>> counter() { return std::make_shared<std::atomic<int>>(0); }
api::Repaint counting(std::shared_ptr<std::atomic<int>> c) {
  return [c] { ++*c; };
}

void age_file(const fs::path& p, int64_t seconds) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = api::unix_now() - seconds;
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

// Nothing more arrives within a short wait.
void expect_quiet(const api::Receiver<Resp>& rx) {
  EXPECT_FALSE(pooltest::next(rx, std::chrono::milliseconds(300)));
}

TEST_F(Pool, ThirteenSlowRequestsNeverRunMoreThanTwelveAtOnce) {
  pooltest::Scripted s;
  std::atomic<int> running{0}, most{0};
  s.srv.Get("/player_api.php", [&](const httplib::Request&, httplib::Response& rs) {
    int now = ++running;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    --running;
    rs.set_content(R"({"info":{"plot":"x"}})", "application/json");
  });
  s.start();
  auto repaints = counter();
  auto [tx, rx] = api::spawn(counting(repaints), api::kWorkers);
  Account a{s.base(), "u", "p"};
  auto t0 = std::chrono::steady_clock::now();
  for (int id = 1; id <= 13; ++id) tx.send(Req{Req::Details{a, Kind::Movie, id}});
  std::set<int64_t> ids;
  for (int k = 0; k < 13; ++k) {
    auto r = pooltest::next(rx);
    ASSERT_TRUE(r);
    auto& d = std::get<Resp::Details>(r->v);
    EXPECT_TRUE(d.result);
    ids.insert(d.id);
  }
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(ids.size(), 13u);
  EXPECT_EQ(most.load(), 12);
  // The thirteenth waited for a free worker: two rounds of 400 ms.
  EXPECT_GE(took, std::chrono::milliseconds(790));
  // A worker sends its reply and only then asks for a repaint: the last one may come a moment
  // after the last reply was taken.
  EXPECT_TRUE(::tulvitv::testing::eventually([&] { return repaints->load() == 13; }));
  EXPECT_EQ(repaints->load(), 13);
}

TEST_F(Pool, ClosingTheRequestChannelEndsTheWorkers) {
  auto [tx, rx] = api::spawn({}, 12);
  { auto drop = std::move(tx); }
  // Every worker holds a reply sender: the reply channel closes once all of them have ended.
  auto done = std::async(std::launch::async, [rx = rx] { return rx.recv(); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(done.get());
}

// When the owner goes (both ends of its channels dropped), the transfer in flight stops within
// about a second, queued requests never run, and every worker ends: nothing keeps reading the
// settings or the disk for an owner that is gone.
TEST_F(Pool, WorkersStopWhenTheirOwnerGoes) {
  pooltest::Scripted s;
  std::atomic<int> calls{0};
  s.srv.Get("/player_api.php", [&](const httplib::Request&, httplib::Response& rs) {
    ++calls;
    // Headers at once, then a body that takes far longer than the test.
    rs.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return sink.write(" ", 1);
    });
  });
  s.start();
  ASSERT_TRUE(platform::wait_threads(std::chrono::seconds(10))) << "threads of earlier tests";
  Account a{s.base(), "user", "pass"};
  {
    auto [tx, rx] = api::spawn({}, 1);
    for (int i = 0; i < 5; ++i) tx.send(Req{Req::Login{a}});
    ASSERT_TRUE(testing::eventually([&] { return calls.load() == 1; }));
    EXPECT_EQ(platform::running_threads(), 1u);
  }
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::wait_threads(std::chrono::seconds(5)));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
  EXPECT_EQ(platform::running_threads(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(calls.load(), 1) << "queued requests of a gone owner never run";
}

TEST_F(Pool, FailingJobsStillReply) {
  auto [tx, rx] = api::spawn({}, 2);
  Account nowhere{"http://127.0.0.1:1", "u", "p"};
  tx.send(Req{Req::Login{nowhere}});
  tx.send(Req{Req::Events{}});
  tx.send(Req{Req::SharedGuide{{{"BBC One", "UK"}}, std::nullopt}});
  int seen = 0;
  for (int k = 0; k < 3; ++k) {
    auto r = pooltest::next(rx);
    ASSERT_TRUE(r);
    if (auto* l = std::get_if<Resp::Login>(&r->v)) {
      ASSERT_FALSE(l->result);
      EXPECT_TRUE(l->result.error().starts_with("Could not reach the server")) << l->result.error();
      EXPECT_EQ(l->account, nowhere);
      ++seen;
    } else if (auto* e = std::get_if<Resp::Events>(&r->v)) {
      EXPECT_FALSE(e->result);
      ++seen;
    } else if (auto* g = std::get_if<Resp::SharedGuide>(&r->v)) {
      EXPECT_TRUE(g->guide.empty());
      ++seen;
    }
  }
  EXPECT_EQ(seen, 3);
}

// A snapshot that is no regular file, or far longer than the answers it keeps can be, is never
// read: no saved copy comes first, the request is answered by the provider at once, and the
// worker neither waits on a FIFO nor tries to hold 40 GiB. The files are sparse (no disk used).
TEST_F(Pool, SnapshotsThatAreNoFileOrTooLongAreNotRead) {
  fake::Server provider({});
  ASSERT_GT(provider.start(), 0);
  Account a{provider.base(), "user", "pass"};
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"40 GiB", [](const fs::path& p) {
         { std::ofstream(p) << R"({"categories":[],"items":[)"; }
         fs::resize_file(p, uint64_t{40} << 30);
       }},
      {"700 MiB", [](const fs::path& p) {
         { std::ofstream(p) << R"({"categories":[],"items":[)"; }
         fs::resize_file(p, uint64_t{700} << 20);
       }},
      {"one byte past the longest", [](const fs::path& p) {
         { std::ofstream(p) << R"({"categories":[],"items":[)"; }
         fs::resize_file(p, api::kMaxSnapshotBytes + 1);
       }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api::reset_markers();
    for (Kind k : {Kind::Live, Kind::Movie}) {
      const fs::path p = *api::snapshot_path(a, k);
      fs::create_directories(p.parent_path());
      fs::remove_all(p);
      c.make(p);
      EXPECT_FALSE(api::read_snapshot(a, k));
      EXPECT_FALSE(api::snapshot_lists(a, k));
    }
    auto [tx, rx] = api::spawn({}, 2);
    tx.send(Req{Req::Catalog{a, Kind::Live}});
    tx.send(Req{Req::Catalog{a, Kind::Movie}});
    std::map<Kind, size_t> items;
    for (int n = 0; n < 2; ++n) {
      auto r = pooltest::next(rx);
      ASSERT_TRUE(r) << "a request was not answered";
      auto& cat = std::get<Resp::Catalog>(r->v);
      ASSERT_TRUE(cat.result) << cat.result.error();
      items[cat.kind] = cat.result->items.size();
    }
    EXPECT_EQ(items[Kind::Live], 50u) << "the provider's answer";
    EXPECT_EQ(items[Kind::Movie], 20u) << "the provider's answer";
    expect_quiet(rx);
  }
}

// Work that throws (memory running out on an answer, say) still answers its request, in the
// screen's words, and the worker goes on with the next request.
TEST_F(Pool, WorkThatThrowsIsAnsweredAndTheWorkerGoesOn) {
  fake::Server provider({});
  ASSERT_GT(provider.start(), 0);
  Account a{provider.base(), "user", "pass"};
  auto throws = std::make_shared<std::atomic<int>>(2);
  // The pool's hook on catalogue replies runs on the worker, inside the request's work.
  api::Ready ready = [throws](Resp::Catalog& c) {
    if (!c.result) return;
    const int left = throws->fetch_sub(1);
    if (left == 2) throw std::bad_alloc();
    if (left == 1) throw std::runtime_error("anything else");
  };
  auto [tx, rx] = api::spawn({}, 1, ready);
  for (Kind k : {Kind::Live, Kind::Movie, Kind::Series}) tx.send(Req{Req::Catalog{a, k}});
  std::vector<Resp::Catalog> got;
  for (int n = 0; n < 3; ++n) {
    auto r = pooltest::next(rx);
    ASSERT_TRUE(r) << "a request was not answered";
    got.push_back(std::move(std::get<Resp::Catalog>(r->v)));
  }
  ASSERT_FALSE(got[0].result);
  EXPECT_EQ(got[0].kind, Kind::Live);
  EXPECT_EQ(got[0].result.error(), api::kOutOfMemory);
  ASSERT_FALSE(got[1].result);
  EXPECT_EQ(got[1].kind, Kind::Movie);
  EXPECT_EQ(got[1].result.error(), api::kWorkFailed);
  ASSERT_TRUE(got[2].result) << "the one worker went on";
  EXPECT_EQ(got[2].kind, Kind::Series);
  EXPECT_EQ(got[2].result->items.size(), 5u);
  expect_quiet(rx);
}

// A failed reply carries its request's own parts, and a failure only where the reply has one.
TEST(PoolFailed, RepliesCarryTheirRequestsParts) {
  Account a{"http://p", "u", "p"};
  const std::string_view text = "words";
  auto login = api::failed(Req{Req::Login{a}}, text);
  EXPECT_EQ(std::get<Resp::Login>(login.v).account, a);
  EXPECT_EQ(std::get<Resp::Login>(login.v).result.error(), text);
  auto details = api::failed(Req{Req::Details{a, Kind::Series, 7}}, text);
  EXPECT_EQ(std::get<Resp::Details>(details.v).kind, Kind::Series);
  EXPECT_EQ(std::get<Resp::Details>(details.v).id, 7);
  EXPECT_EQ(std::get<Resp::Details>(details.v).result.error(), text);
  auto listing = api::failed(Req{Req::Listing{a, 9, 200}}, text);
  EXPECT_EQ(std::get<Resp::Listing>(listing.v).stream_id, 9);
  EXPECT_TRUE(std::get<Resp::Listing>(listing.v).programmes.empty());
  EXPECT_TRUE(std::get<Resp::SharedGuide>(api::failed(Req{Req::SharedGuide{}}, text).v).guide.empty());
  EXPECT_EQ(std::get<Resp::Guide>(api::failed(Req{Req::Guide{a}}, text).v).result.error(), text);
  EXPECT_EQ(std::get<Resp::Events>(api::failed(Req{Req::Events{}}, text).v).result.error(), text);
  EXPECT_EQ(std::get<Resp::Events>(api::failed(api::failed(Req{Req::Events{}}, text), "other").v).result.error(),
            "other");
}

TEST_F(Pool, StaleLiveSnapshotFirstThenTheProvidersAnswer) {
  fake::Server provider({});
  ASSERT_GT(provider.start(), 0);
  Account a{provider.base(), "user", "pass"};
  api::write_snapshot(a, Kind::Live, nlohmann::json::array(),
                      nlohmann::json::parse(R"([{"stream_id":1,"name":"Saved channel"}])"));
  auto [tx, rx] = api::spawn({}, 4);
  tx.send(Req{Req::Catalog{a, Kind::Live}});
  auto first = pooltest::next(rx);
  auto second = pooltest::next(rx);
  ASSERT_TRUE(first && second);
  auto& c1 = std::get<Resp::Catalog>(first->v);
  auto& c2 = std::get<Resp::Catalog>(second->v);
  ASSERT_TRUE(c1.result && c2.result);
  ASSERT_EQ(c1.result->items.size(), 1u);
  EXPECT_EQ(c1.result->items[0].name, "Saved channel");
  EXPECT_EQ(c2.result->items.size(), 50u);
  // The fresh answer is now the snapshot.
  EXPECT_EQ(api::read_snapshot(a, Kind::Live)->items.size(), 50u);

  // The second live request of the process gets one reply only.
  tx.send(Req{Req::Catalog{a, Kind::Live}});
  auto again = pooltest::next(rx);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::get<Resp::Catalog>(again->v).result->items.size(), 50u);
  expect_quiet(rx);
}

TEST_F(Pool, FreshFilmSnapshotAnswersAloneStaleOneComesFirst) {
  fake::Server provider({});
  ASSERT_GT(provider.start(), 0);
  Account a{provider.base(), "user", "pass"};
  auto saved = nlohmann::json::parse(R"([{"stream_id":9,"name":"Saved film"}])");
  api::write_snapshot(a, Kind::Movie, nlohmann::json::array(), saved);
  api::write_snapshot(a, Kind::Series, nlohmann::json::array(),
                      nlohmann::json::parse(R"([{"series_id":9,"name":"Saved series"}])"));
  age_file(*api::snapshot_path(a, Kind::Series), 21'600);

  auto [tx, rx] = api::spawn({}, 1);
  tx.send(Req{Req::Catalog{a, Kind::Movie}});
  auto film = pooltest::next(rx);
  ASSERT_TRUE(film);
  EXPECT_EQ(std::get<Resp::Catalog>(film->v).result->items.at(0).name, "Saved film");
  expect_quiet(rx);
  EXPECT_EQ(provider.api_calls(), 0);

  tx.send(Req{Req::Catalog{a, Kind::Series}});
  auto stale = pooltest::next(rx);
  auto fresh = pooltest::next(rx);
  ASSERT_TRUE(stale && fresh);
  EXPECT_EQ(std::get<Resp::Catalog>(stale->v).result->items.at(0).name, "Saved series");
  EXPECT_EQ(std::get<Resp::Catalog>(fresh->v).result->items.size(), 5u);
  EXPECT_EQ(provider.api_calls(), 2);
}

class PoolGuide : public Pool {
 protected:
  void SetUp() override {
    ASSERT_GT(provider.start(), 0);
    a = {provider.base(), "user", "pass"};
    ASSERT_TRUE(api::store_guide_day(
        a, api::utc_day(api::unix_now()),
        R"(<tv><programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="saved"><title>S</title></programme></tv>)"));
  }
  fake::Server provider{{}};
  Account a;
};

TEST_F(PoolGuide, SavedGuideThirteenHoursOldComesFirstThenTheDownload) {
  age_file(*api::guide_day_path(a, api::utc_day(api::unix_now())), 13 * 3600);
  auto [tx, rx] = api::spawn({}, 2);
  tx.send(Req{Req::Guide{a}});
  auto first = pooltest::next(rx);
  auto second = pooltest::next(rx);
  ASSERT_TRUE(first && second);
  auto& g1 = std::get<Resp::Guide>(first->v);
  auto& g2 = std::get<Resp::Guide>(second->v);
  ASSERT_TRUE(g1.result && g2.result);
  EXPECT_TRUE(g1.result->contains("saved"));
  EXPECT_FALSE(g2.result->contains("saved"));
  EXPECT_EQ(g2.result->size(), 50u);
  // A second guide request never gets a saved copy first.
  tx.send(Req{Req::Guide{a}});
  ASSERT_TRUE(pooltest::next(rx));
  expect_quiet(rx);
}

TEST_F(PoolGuide, SavedGuideTwoHoursOldIsTheOnlyAnswer) {
  auto day = *api::guide_day_path(a, api::utc_day(api::unix_now()));
  age_file(day, 2 * 3600);
  auto [tx, rx] = api::spawn({}, 2);
  tx.send(Req{Req::Guide{a}});
  auto only = pooltest::next(rx);
  ASSERT_TRUE(only);
  EXPECT_TRUE(std::get<Resp::Guide>(only->v).result->contains("saved"));
  expect_quiet(rx);
  // No download replaced the saved day.
  EXPECT_TRUE(api::saved_guide(a)->contains("saved"));
}

// 500 mixed requests through 12 workers while other threads write and read the same cache files.
TEST_F(Pool, StressMixedRequestsWithCacheTraffic) {
  fake::Config cfg;
  cfg.channels = 30;
  pooltest::QuickProvider provider(cfg);
  Account a = provider.account();
  // Twelve workers keep twelve connections; a smaller idle pool makes them reconnect in bursts.
  size_t idle = http::idle_connections();
  http::set_idle_connections(2 * api::kWorkers);
  struct Restore {
    size_t n;
    ~Restore() { http::set_idle_connections(n); }
  } restore{idle};
  auto repaints = counter();
  auto [tx, rx] = api::spawn(counting(repaints), api::kWorkers);

  std::atomic<bool> stop{false};
  std::atomic<int> corrupt{0};
  std::vector<std::thread> traffic;
  for (int t = 0; t < 2; ++t)
    traffic.emplace_back([&, t] {
      auto items = nlohmann::json::parse(fmt::format(R"([{{"stream_id":{},"name":"x"}}])", t));
      while (!stop) {
        api::write_snapshot(a, Kind::Live, nlohmann::json::array(), items);
        if (auto s = api::read_snapshot(a, Kind::Movie); s && !s->items.is_array()) ++corrupt;
        if (auto g = api::saved_guide_day(a, api::utc_day(api::unix_now())); g && g->find("</tv>") == std::string::npos)
          ++corrupt;
      }
    });

  std::map<std::string, int> sent;
  const Kind kinds[] = {Kind::Live, Kind::Movie, Kind::Series};
  for (int k = 0; k < 500; ++k) {
    switch (k % 6) {
      case 0: tx.send(Req{Req::Login{a}}); ++sent["login"]; break;
      case 1: tx.send(Req{Req::Details{a, k % 4 ? Kind::Movie : Kind::Series, k}}); ++sent["details"]; break;
      case 2: tx.send(Req{Req::Listing{a, k, 200}}); ++sent["listing"]; break;
      case 3: tx.send(Req{Req::Catalog{a, kinds[(k / 6) % 3]}}); ++sent["catalog"]; break;
      case 4: tx.send(Req{Req::Catalog{a, kinds[(k / 6 + 1) % 3]}}); ++sent["catalog"]; break;
      case 5: tx.send(Req{Req::Guide{a}}); ++sent["guide"]; break;
    }
  }
  std::map<std::string, int> got;
  std::set<int64_t> detail_ids, listing_ids;
  int failures = 0;
  // Saved copies may add up to four replies (the first request of each kind and the first
  // guide request), so: wait until every kind has at least its count, then until it is quiet.
  auto complete = [&] {
    for (auto& [name, n] : sent)
      if (got[name] < n) return false;
    return true;
  };
  const auto until = std::chrono::steady_clock::now() + tulvitv::testing::patience();
  for (;;) {
    auto r = pooltest::next(rx, complete() ? std::chrono::milliseconds(1500) : tulvitv::testing::patience());
    if (!r || std::chrono::steady_clock::now() > until) break;
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Resp::Login>) {
            ++got["login"], failures += !x.result;
          } else if constexpr (std::is_same_v<T, Resp::Details>) {
            ++got["details"], failures += !x.result, detail_ids.insert(x.id);
          } else if constexpr (std::is_same_v<T, Resp::Listing>) {
            ++got["listing"], failures += x.programmes.empty(), listing_ids.insert(x.stream_id);
          } else if constexpr (std::is_same_v<T, Resp::Catalog>) {
            ++got["catalog"], failures += !x.result;
          } else if constexpr (std::is_same_v<T, Resp::Guide>) {
            ++got["guide"], failures += !x.result;
          }
        },
        r->v);
  }
  stop = true;
  for (auto& t : traffic) t.join();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(got["login"], sent["login"]);
  EXPECT_EQ(got["details"], sent["details"]);
  EXPECT_EQ(got["listing"], sent["listing"]);
  EXPECT_EQ(detail_ids.size(), static_cast<size_t>(sent["details"]));
  EXPECT_EQ(listing_ids.size(), static_cast<size_t>(sent["listing"]));
  EXPECT_GE(got["catalog"], sent["catalog"]);
  EXPECT_LE(got["catalog"], sent["catalog"] + 3);
  EXPECT_GE(got["guide"], sent["guide"]);
  EXPECT_LE(got["guide"], sent["guide"] + 1);
  EXPECT_EQ(corrupt.load(), 0);
  EXPECT_GE(repaints->load(), 500);
  for (Kind k : kinds) EXPECT_TRUE(api::read_snapshot(a, k)) << api::kind_name(k);
  EXPECT_TRUE(api::saved_guide(a));
  for (auto& e : fs::recursive_directory_iterator(cache()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

}  // namespace
}  // namespace tulvitv
