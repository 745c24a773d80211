#include "platform/threads.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace tulvitv::platform {

namespace {

struct Entry {
  std::thread t;
  bool done = false;
};

// Never destroyed: a thread that ends during the process's own exit still finds it whole.
struct Registry {
  std::mutex m;
  std::condition_variable cv;
  std::list<Entry> threads;
  size_t live = 0;
  bool atexit_added = false;
  std::vector<std::function<void()>> hooks;
  bool stopped = false;
};

Registry& reg() {
  static Registry* r = new Registry();
  return *r;
}

// Takes out the entries of finished threads, to be joined without the lock.
std::list<Entry> take_done(Registry& r) {
  std::list<Entry> out;
  for (auto it = r.threads.begin(); it != r.threads.end();) {
    auto next = std::next(it);
    if (it->done) out.splice(out.end(), r.threads, it);
    it = next;
  }
  return out;
}

void join_all(std::list<Entry>& done) {
  for (auto& e : done)
    if (e.t.joinable()) e.t.join();
}

// The end of a test program (or any plain exit): stop and wait before the static destructors of
// everything constructed before the first thread started. A thread still running afterwards
// would meet those destructors, so the process ends here without them.
void at_exit() {
  stop_threads();
  if (wait_threads(std::chrono::seconds(10))) return;
  std::fprintf(stderr, "TulviTV: %zu thread(s) still running at exit\n", running_threads());
  std::fflush(nullptr);
  std::_Exit(3);
}

}  // namespace

void start_thread(std::function<void()> body) {
  Registry& r = reg();
  std::list<Entry> done;
  {
    std::lock_guard lk(r.m);
    if (!r.atexit_added) {
      std::atexit(at_exit);
      r.atexit_added = true;
    }
    done = take_done(r);
    r.threads.emplace_back();
    Entry* e = &r.threads.back();
    try {
      // The thread marks itself done under the lock, which is held until `t` is assigned.
      e->t = std::thread([e](std::function<void()> b) {
        try {
          b();
        } catch (...) {
          // A thread body reports its failures as values; nothing may end the process from here.
        }
        // What the body captured goes before the thread counts as done: from then on it touches
        // nothing but the registry.
        b = nullptr;
        Registry& rr = reg();
        std::lock_guard lk2(rr.m);
        e->done = true;
        --rr.live;
        rr.cv.notify_all();
      }, std::move(body));
    } catch (...) {
      r.threads.pop_back();
      throw;
    }
    ++r.live;
  }
  join_all(done);
}

size_t running_threads() {
  Registry& r = reg();
  std::lock_guard lk(r.m);
  return r.live;
}

bool wait_threads(std::chrono::milliseconds max) {
  Registry& r = reg();
  std::list<Entry> done;
  bool none;
  {
    std::unique_lock lk(r.m);
    none = r.cv.wait_for(lk, max, [&] { return r.live == 0; });
    done = take_done(r);
  }
  join_all(done);
  return none;
}

void on_stop(std::function<void()> hook) {
  Registry& r = reg();
  std::lock_guard lk(r.m);
  r.hooks.push_back(std::move(hook));
}

void stop_threads() {
  Registry& r = reg();
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lk(r.m);
    if (r.stopped) return;
    r.stopped = true;
    hooks = r.hooks;
  }
  for (auto& h : hooks) h();
}

void end_threads_or_exit(int status, std::chrono::milliseconds max) {
  stop_threads();
  if (wait_threads(max)) return;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace tulvitv::platform
