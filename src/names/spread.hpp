#pragma once
// Splits a loop over independent positions across the machine's cores.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace tulvitv::names {

// Calls `fn(begin, end)` on contiguous ranges that together cover [0, n), on up to one thread per
// core (the caller's thread takes the first range). Ranges are never shorter than `grain`, so a
// short loop runs on the caller alone. `fn` must only touch its own positions.
template <class F>
void spread(size_t n, size_t grain, F&& fn) {
  size_t cores = std::max(1u, std::thread::hardware_concurrency());
  size_t parts = std::clamp<size_t>(n / std::max<size_t>(grain, 1), 1, std::min<size_t>(cores, 16));
  if (parts == 1) {
    fn(size_t{0}, n);
    return;
  }
  std::vector<std::jthread> helpers;
  helpers.reserve(parts - 1);
  size_t step = (n + parts - 1) / parts;
  for (size_t p = 1; p < parts; ++p) {
    size_t b = std::min(n, p * step), e = std::min(n, b + step);
    if (b < e) helpers.emplace_back([&fn, b, e] { fn(b, e); });
  }
  fn(size_t{0}, std::min(n, step));
}  // helpers join here

// Calls `fn(state, task)` once for every task in [0, count), handed out one at a time to up to one
// thread per core (the caller's included), for tasks of uneven cost. Each thread makes one `State`
// (default-constructed) and hands it to every task it runs: scratch space that a task would
// otherwise allocate afresh every time.
template <class State, class F>
void spread_tasks_with(size_t count, F&& fn) {
  size_t cores = std::max(1u, std::thread::hardware_concurrency());
  size_t threads = std::min<size_t>({count, cores, 16});
  std::atomic<size_t> next{0};
  auto work = [&] {
    State state;
    for (size_t t; (t = next.fetch_add(1, std::memory_order_relaxed)) < count;) fn(state, t);
  };
  if (threads <= 1) {
    work();
    return;
  }
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  for (size_t k = 1; k < threads; ++k) helpers.emplace_back(work);
  work();
}

// `spread_tasks_with` for tasks that need no scratch space.
template <class F>
void spread_tasks(size_t count, F&& fn) {
  struct None {};
  spread_tasks_with<None>(count, [&fn](None&, size_t t) { fn(t); });
}

}  // namespace tulvitv::names
