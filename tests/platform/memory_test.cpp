// Freed memory goes back to the system once things settle: a worker that parsed a big answer
// into many small blocks and freed them (all but one that pins its arena's top, as a live
// record would) leaves the process holding those pages until they are given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/memory.hpp"
#include "support/wait.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizer's allocator keeps freed memory its own way
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

long resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(Memory, FreedBlocksOfAWorkerGoBackOnceSettled) {
  if (kOwnAllocator) GTEST_SKIP() << "a sanitizer's allocator";
  constexpr size_t kBlocks = 1 << 20, kSize = 96;  // about 100 MiB in small blocks
  std::unique_ptr<char[]> pin;
  std::thread([&] {
    std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
    for (auto& b : blocks) {
      b.reset(new char[kSize]);
      std::fill_n(b.get(), kSize, 'x');
    }
    pin = std::move(blocks.back());
  }).join();
  const long freed = resident_kib();
  tulvitv::platform::give_back_memory_after(std::chrono::milliseconds(50));
  long now = freed;
  tulvitv::testing::eventually([&] {
    now = resident_kib();
    return freed - now > 50 * 1024;
  });
  EXPECT_GT(freed - now, 50 * 1024) << "resident " << freed << " KiB after the frees, " << now << " KiB later";
  EXPECT_EQ(pin[0], 'x');
}

// Resident KiB of the executable mappings of `library`. Reads the maps without calling into
// libstdc++ (whose code the test drops): a read fault maps its neighbour pages back too.
long mapped_rss_kib(std::string_view library) {
  static char buf[4 << 20];
  const int fd = ::open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t len = 0;
  for (ssize_t n; (n = ::read(fd, buf + len, sizeof buf - len)) > 0;) len += static_cast<size_t>(n);
  ::close(fd);
  std::string_view all(buf, len);
  bool in_lib = false;
  long kib = 0;
  while (!all.empty()) {
    const size_t nl = all.find('\n');
    const std::string_view line = all.substr(0, nl);
    all.remove_prefix(nl == std::string_view::npos ? all.size() : nl + 1);
    const size_t sp = line.find(' ');
    if (sp != std::string_view::npos && line.substr(0, sp).find('-') != std::string_view::npos &&
        line.find(':') > sp) {  // a mapping's first line
      const size_t slash = line.rfind('/');
      in_lib = line.substr(sp + 1, 4) == "r-xp" && slash != std::string_view::npos &&
               line.substr(slash + 1).starts_with(library);
    } else if (in_lib && line.starts_with("Rss:")) {
      std::string_view v = line.substr(4);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      long n = 0;
      for (char c : v) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
      }
      kib += n;
    }
  }
  return kib;
}

// The code of a loaded library leaves the resident set and still runs: its pages come back from
// the file when called. Other libraries, data and unknown names are left alone.
TEST(Memory, IdleCodeOfALibraryLeavesTheResidentSetAndStillRuns) {
  std::vector<std::string> words{"delta", "alpha", "charlie", "bravo"};
  std::sort(words.begin(), words.end());  // libstdc++ code in use before and after
  const long before = mapped_rss_kib("libstdc++");
  if (before <= 0) GTEST_SKIP() << "libstdc++ is not a shared library here";
  const long libc_before = mapped_rss_kib("libc.so");
  EXPECT_GT(tulvitv::platform::release_idle_code("libstdc++"), 0u);
  // What is resident again is what ran since (reading the maps calls into it too).
  const long after = mapped_rss_kib("libstdc++");
  EXPECT_LT(after, before / 2) << before << " KiB before, " << after << " KiB after";
  EXPECT_GE(mapped_rss_kib("libc.so"), libc_before / 2);
  std::string joined;
  for (const auto& w : words) joined += w + " ";
  std::ostringstream out;
  out << joined << 42;
  EXPECT_EQ(out.str(), "alpha bravo charlie delta 42");
  EXPECT_EQ(tulvitv::platform::release_idle_code("libnothing-such"), 0u);
  EXPECT_EQ(tulvitv::platform::release_idle_code(""), 0u);
}

}  // namespace
