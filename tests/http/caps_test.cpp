// Every reader of outside answers against bodies made to swell it: one over its cap with its
// length announced, one without a length that never ends, and a gzip bomb (64 MiB of spaces in
// about 64 KiB). Each must fail, and the memory it takes while doing so is measured: the heap
// bytes the calling thread holds at its peak (curl inflates and hands over the body on the
// calling thread). No reader may hold more than one and a half of its cap and a little more.
#include <gtest/gtest.h>
#include <httplib.h>
#include <malloc.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

#include "api/transport.hpp"
#include "apppages/apppages.hpp"
#include "handoff/handoff.hpp"
#include "http.hpp"
#include "platform/env.hpp"
#include "sharedguide/sharedguide.hpp"
#include "sportsmatch/fetch.hpp"
#include "store/store.hpp"
#include "support/local_server.hpp"
#include "support/net.hpp"
#include "support/temp.hpp"

// The heap held by one thread: replacing the global allocation functions counts every `new` of
// the measured thread by the size the allocator really gave it. Sanitizer builds keep their own
// allocation functions and skip the measurement.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TULVITV_COUNTS_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TULVITV_COUNTS_HEAP 0
#endif
#endif
#ifndef TULVITV_COUNTS_HEAP
#define TULVITV_COUNTS_HEAP 1
#endif

namespace {
thread_local bool t_measuring = false;
thread_local long long t_live = 0;
thread_local long long t_peak = 0;
}  // namespace

#if TULVITV_COUNTS_HEAP
void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (t_measuring) {
    t_live += static_cast<long long>(malloc_usable_size(p));
    if (t_live > t_peak) t_peak = t_live;
  }
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept {
  if (!p) return;
  if (t_measuring) t_live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
#endif

using namespace tulvitv;

namespace {

constexpr size_t MiB = size_t{1} << 20;

// Serves the three bodies under /plain, /endless and /bomb (any path below them, GET or POST).
struct Swelling {
  tulvitv::testing::LocalServer server;
  size_t plain_size = 0;
  Swelling() {
    auto answer = [this](const httplib::Request& rq, httplib::Response& rs) {
      const std::string kind = rq.matches[1];
      if (kind == "plain") {
        rs.set_content(std::string(plain_size, ' '), "application/octet-stream");  // never compressed
      } else if (kind == "endless") {
        rs.set_chunked_content_provider("application/json", [](size_t off, httplib::DataSink& sink) {
          static const std::string piece(MiB, ' ');
          if (off >= (size_t{1} << 30)) return false;  // a client that never stops: give up at 1 GiB
          if (off == 0 && !sink.write("[", 1)) return false;
          return sink.write(piece.data(), piece.size());
        });
      } else {
        static const std::string bomb = tulvitv::testing::gzip("[" + std::string(64 * MiB, ' ') + "]", 9);
        rs.set_header("Content-Encoding", "gzip");
        rs.set_content(bomb, "application/json");
      }
    };
    server.http().Get("/(plain|endless|bomb).*", answer);
    server.http().Post("/(plain|endless|bomb).*", answer);
    server.start();
  }
  std::string url(const std::string& kind) const { return server.url("/" + kind); }
};

struct Reader {
  const char* name;
  size_t cap;
  // Reads from `base` (an address of the swelling server); true when it took the answer.
  std::function<bool(const std::string& base)> read;
};

TEST(ReaderCaps, EveryReaderRefusesSwollenBodiesWithinOneAndAHalfCaps) {
  Swelling server;
  const std::vector<uint8_t> picks = {1, 2, 3, 4, 5, 6};
  const std::vector<Reader> readers = {
      {"sign-in answer", api::kMaxSignInBody,
       [](const std::string& base) { return api::get_text(base, api::kMaxSignInBody).has_value(); }},
      {"update manifest", apppages::kMaxDocument,
       [](const std::string& base) { return apppages::get_json(base).has_value(); }},
      {"sports schedule", sportsmatch::kMaxScheduleBody,
       [](const std::string& base) {
         tulvitv::testing::EnvGuard g(platform::Env(platform::env()).set("KESTO_SCHEDULE_URL", base));
         return sportsmatch::fetch().has_value();
       }},
      {"shared-guide lookup", sharedguide::kMaxLookupBody,
       [](const std::string& base) { return sharedguide::ask(base, {{"bbc one", "UK"}}).has_value(); }},
      {"hand-off relay", handoff::MAX_ANSWER,
       [&picks](const std::string& base) {
         tulvitv::testing::EnvGuard g(platform::Env(platform::env()).set("KESTO_HANDOFF", base));
         return handoff::get("00012345", picks, store::Store::default_()).has_value();
       }},
  };
  for (const auto& r : readers) {
    server.plain_size = r.cap + 1;
    for (const char* body : {"plain", "endless", "bomb"}) {
      SCOPED_TRACE(std::string(r.name) + ", " + body);
      t_live = t_peak = 0;
      t_measuring = true;
      const bool took = r.read(server.url(body));
      t_measuring = false;
      EXPECT_FALSE(took);
      if (!TULVITV_COUNTS_HEAP) continue;
      std::printf("[ peak     ] %-20s %-8s %8lld KiB (cap %zu KiB)\n", r.name, body, t_peak >> 10, r.cap >> 10);
      EXPECT_LE(static_cast<size_t>(t_peak), r.cap + r.cap / 2 + MiB)
          << "peak " << (t_peak >> 10) << " KiB against a cap of " << (r.cap >> 10) << " KiB";
    }
  }
}

// The process-wide body budget counts what a body really holds, the old and the new buffer of a
// growth included: whatever the budget, the heap a failing bomb takes stays within it.
TEST(ReaderCaps, TheBudgetCountsTheBuffersABodyHolds) {
  Swelling server;
  for (size_t budget : {size_t{10} * MiB + MiB / 2, size_t{6} * MiB}) {
    SCOPED_TRACE(budget);
    http::set_body_budget(budget);
    http::Request rq;
    rq.url = server.url("bomb");
    rq.max_body = 10 * MiB;
    t_live = t_peak = 0;
    t_measuring = true;
    auto r = http::perform(rq);
    t_measuring = false;
    http::set_body_budget(http::kBodyBudget);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, http::kTooLarge);
    if (TULVITV_COUNTS_HEAP) { EXPECT_LE(static_cast<size_t>(t_peak), budget + MiB); }
  }
}

}  // namespace
