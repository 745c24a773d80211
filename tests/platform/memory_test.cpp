// Freed memory goes back to the system once things settle: a worker that parsed a big answer
// into many small blocks and freed them (all but one that pins its arena's top, as a live
// record would) leaves the process holding those pages until they are given back.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory.hpp"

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
  for (int i = 0; i < 100 && freed - now < 50 * 1024; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    now = resident_kib();
  }
  EXPECT_GT(freed - now, 50 * 1024) << "resident " << freed << " KiB after the frees, " << now << " KiB later";
  EXPECT_EQ(pin[0], 'x');
}

}  // namespace
