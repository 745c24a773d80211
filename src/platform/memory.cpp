#include "platform/memory.hpp"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/threads.hpp"

namespace tulvitv::platform {

namespace {

// Never destroyed: the waiting thread may outlive the statics at a fast exit.
struct Trim {
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::chrono::steady_clock::time_point> due;
  bool running = false;  // a thread waits for `due`
  bool stopping = false;
  bool hooked = false;
};

Trim& trim() {
  static Trim* t = new Trim();
  return *t;
}

void wait_and_trim() {
  Trim& t = trim();
  std::unique_lock lk(t.m);
  while (!t.stopping && t.due) {
    const auto due = *t.due;
    if (t.cv.wait_until(lk, due, [&] { return t.stopping || t.due != due; })) continue;
    t.due.reset();
    lk.unlock();
    ::malloc_trim(0);
    lk.lock();
  }
  t.running = false;
}

}  // namespace

void give_back_memory_after(std::chrono::milliseconds settle) {
  Trim& t = trim();
  std::lock_guard lk(t.m);
  if (t.stopping) return;
  if (!t.hooked) {
    t.hooked = true;
    on_stop([] {
      Trim& s = trim();
      {
        std::lock_guard g(s.m);
        s.stopping = true;
      }
      s.cv.notify_all();
    });
  }
  t.due = std::chrono::steady_clock::now() + settle;
  if (t.running) {
    t.cv.notify_all();
    return;
  }
  try {
    start_thread(wait_and_trim);
    t.running = true;
  } catch (...) {
    // No thread to be had: the memory stays with the process, as it would have anyway.
    t.due.reset();
  }
}

}  // namespace tulvitv::platform
