#include "platform/memory.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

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
    // The software GL renderer's shader compiler: over 100 MiB of code, of which some 50 MiB are
    // touched while it starts and compiles the first shaders, and none at rest.
    release_idle_code("libLLVM");
    lk.lock();
  }
  t.running = false;
}

}  // namespace

size_t release_idle_code(std::string_view library) {
  std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
  if (!smaps) return 0;
  struct Range {
    unsigned long from = 0, to = 0;
    bool wanted = false;
    bool clean = true;
  };
  std::vector<Range> ranges;
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t got = 0;
  while ((got = ::getline(&buf, &cap, smaps)) > 0) {
    std::string_view line(buf, static_cast<size_t>(got));
    if (line.ends_with('\n')) line.remove_suffix(1);
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    // A mapping's first line: "from-to perms offset dev inode [path]".
    if (std::sscanf(buf, "%lx-%lx %4s", &from, &to, perms) == 3) {
      const size_t slash = line.find('/');
      const std::string_view path = slash == std::string_view::npos ? std::string_view() : line.substr(slash);
      const std::string_view file = path.substr(path.rfind('/') + 1);
      // Executable, private, not writable: library code as loaded from its file.
      const bool code = perms[0] == 'r' && perms[1] == '-' && perms[2] == 'x' && perms[3] == 'p';
      ranges.push_back({from, to, code && !library.empty() && file.starts_with(library), true});
      continue;
    }
    // Any page written since the mapping was made (a text relocation, a breakpoint) would be
    // lost by dropping it: such a mapping is left alone.
    if (!ranges.empty() && (line.starts_with("Private_Dirty:") || line.starts_with("Anonymous:"))) {
      unsigned long kib = 0;
      if (std::sscanf(buf + line.find(':') + 1, "%lu", &kib) == 1 && kib != 0) ranges.back().clean = false;
    }
  }
  std::free(buf);
  std::fclose(smaps);
  size_t dropped = 0;
  for (const Range& r : ranges) {
    if (!r.wanted || !r.clean || r.to <= r.from) continue;
    if (::madvise(reinterpret_cast<void*>(r.from), r.to - r.from, MADV_DONTNEED) == 0) dropped += r.to - r.from;
  }
  return dropped;
}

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
