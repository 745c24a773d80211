#pragma once
// Fixtures of the recorder and download tests: a fake clock and disk, and a thread starter that
// can refuse or hold a thread back.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "localrec/storage.hpp"

namespace tulvitv::testing {

struct FakeWorld {
  std::atomic<int64_t> now{1'800'000'000'000};
  std::atomic<int64_t> mono_ms{0};
  std::atomic<uint64_t> total{100'000'000'000};
  std::atomic<uint64_t> free{60'000'000'000};
  std::atomic<bool> disk_ok{true};
  // When set, the free space the disk reports instead of `free`: a volume whose free space
  // follows the files on it.
  std::function<uint64_t()> free_fn;
  // false: threads are refused; true: they run.
  std::atomic<bool> threads{true};
  // When set, a started thread's body is kept here instead of running.
  std::atomic<bool> hold{false};
  std::mutex mu;
  std::vector<std::function<void()>> held;
  std::vector<std::thread> running;
  std::vector<localrec::fs::path> disk_asked;

  void advance(int64_t ms) {
    now += ms;
    mono_ms += ms;
  }

  std::shared_ptr<const localrec::Seams> seams() {
    auto s = std::make_shared<localrec::Seams>();
    s->disk = [this](const localrec::fs::path& p) -> std::optional<localrec::DiskFigures> {
      std::lock_guard l(mu);
      disk_asked.push_back(p);
      if (!disk_ok) return std::nullopt;
      return localrec::DiskFigures{total.load(), free_fn ? free_fn() : free.load()};
    };
    s->now_ms = [this] { return now.load(); };
    s->mono = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(mono_ms.load())); };
    s->repaint = [] {};
    s->spawn = [this](const char*, std::function<void()> body) {
      if (!threads) return false;
      std::lock_guard l(mu);
      if (hold) held.push_back(std::move(body));
      else running.emplace_back(std::move(body));
      return true;
    };
    return s;
  }

  // Runs the threads held back so far.
  void release() {
    std::lock_guard l(mu);
    for (auto& b : held) running.emplace_back(std::move(b));
    held.clear();
    hold = false;
  }

  ~FakeWorld() { join(); }
  void join() {
    std::vector<std::thread> ts;
    {
      std::lock_guard l(mu);
      ts.swap(running);
    }
    for (auto& t : ts) t.join();
  }
};

}  // namespace tulvitv::testing
