// The phone remote on 127.0.0.1: a NOW round trip to a listener whose UI thread answers at once,
// and 200 NAME requests started together (median and worst time, peak connection threads).
//
// Goal: NOW well under 1 ms beyond the UI's own reply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "api/channel.hpp"
#include "remote/remote.hpp"

namespace {

using namespace tulvitv;
using namespace std::chrono_literals;

const std::string KEY = "00112233445566778899aabbccddeeff";

void BM_RemoteNowRoundTrip(benchmark::State& state) {
  auto sh = std::make_shared<remote::Shared>();
  // The saved key must be the one the request sends below.
  sh->saved.phones = {{"bench", KEY, ""}};
  auto [tx, rx] = api::channel<remote::Ask>();
  // Port 0 lets the system pick a free port, which l->local() then supplies to the sender. The
  // handler only queues the Ask; the reply comes from the ui thread.
  auto l = remote::listen("127.0.0.1:0", sh, [tx = tx](remote::Ask a) { tx.send(std::move(a)); });
  if (!l) {
    state.SkipWithError(l.error().c_str());
    return;
  }
  std::atomic<bool> done{false};
  // The UI: answers each Ask as soon as it is queued.
  std::thread ui([&, rx = rx] {
    while (!done) {
      auto a = rx.try_recv();
      // Yielding instead of sleeping keeps a sleep interval out of the measured round trip.
      if (!a) {
        std::this_thread::yield();
        continue;
      }
      if (auto* n = std::get_if<remote::Ask::Now>(&a->what)) n->reply.send("OK\tNews\tEvening\n");
    }
  });
  for (auto _ : state) {
    auto r = remote::send(l->local(), {"NOW", KEY}, 2000ms);
    if (!r || r->size() != 3) state.SkipWithError("no answer");
  }
  // The ui thread loops until this is set, so joining first would never return. A failed request
  // does not leave the function early, so this is still reached.
  done = true;
  ui.join();
}
// Wall time is used because much of the round trip happens on other threads.
BENCHMARK(BM_RemoteNowRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RemoteParallelNames(benchmark::State& state) {
  auto sh = std::make_shared<remote::Shared>();
  sh->saved.name = "Bench TV";
  auto l = remote::listen("127.0.0.1:0", sh, {});
  if (!l) {
    state.SkipWithError(l.error().c_str());
    return;
  }
  std::vector<double> times;
  int answered = 0;
  for (auto _ : state) {
    // -1 marks a request without a valid answer. Each thread writes only its own slot, and the
    // slots are read after the joins, so no lock is needed.
    std::vector<double> ms(200, -1);
    std::vector<std::thread> ts;
    std::atomic<bool> go{false};
    for (int i = 0; i < 200; ++i)
      ts.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        auto t0 = std::chrono::steady_clock::now();
        auto r = remote::send(l->local(), {"NAME"}, 2000ms);
        if (r && r->size() == 2) ms[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      });
    // Opens the gate once all 200 threads exist, so starting them is not part of the single
    // request times.
    go = true;
    for (auto& t : ts) t.join();
    for (double m : ms)
      if (m >= 0) {
        times.push_back(m);
        ++answered;
      }
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    // With an even count this is the upper of the two middle values: 1000 times give index 500.
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
  }
  // 200 when every request was answered; 990 answers over 5 runs give 198.
  state.counters["answered_per_run"] = static_cast<double>(answered) / static_cast<double>(state.iterations());
  state.counters["peak_threads"] = l->peak();
}
BENCHMARK(BM_RemoteParallelNames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
