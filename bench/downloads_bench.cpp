// The download queue's two costs that matter: a 256 MB transfer from a loopback server (MB/s,
// the peak memory it adds, the longest hold of the queue's lock while it runs), and saving a list
// of 5,000 records, which happens under the lock at every state change. Goals: at least 200 MB/s
// with flat memory, and a save under 10 ms so that no state change stalls a frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "localrec/downloads.hpp"
#include "support/local_server.hpp"
#include "support/temp.hpp"

namespace {

using namespace tulvitv;
using Clock = std::chrono::steady_clock;

long peak_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

constexpr size_t kSize = 256u << 20;

void BM_Transfer256MB(benchmark::State& state) {
  // One 64 KiB block served again and again: the server costs next to nothing.
  static const std::string block = [] {
    std::string b(64 * 1024, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 131);
    return b;
  }();
  testing::LocalServer server;
  server.http().Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kSize, "video/mp4", [](size_t offset, size_t length, httplib::DataSink& sink) {
      const size_t at = offset % block.size();
      return sink.write(block.data() + at, std::min(length, block.size() - at));
    });
  });
  server.start();
  testing::TempDir dir;
  auto seams = localrec::Seams::system();
  double longest_hold_us = 0;
  const long before_kb = peak_kb();
  for (auto _ : state) {
    auto work = std::make_shared<localrec::DlWork>();
    localrec::Download d;
    d.id = "bench";
    d.owner = "o";
    d.source = "movie";
    d.state = "RUNNING";
    d.ext = "mp4";
    d.expected = kSize;
    d.reservation = kSize;
    work->list.push_back(d);
    work->file = localrec::ListFile(dir / "downloads" / "downloads.json", false);
    // A watcher takes the lock as the UI thread does every frame, and measures how long it waits.
    std::atomic<bool> done{false};
    std::thread ui([&] {
      while (!done) {
        const auto t0 = Clock::now();
        { std::lock_guard l(work->mu); }
        longest_hold_us =
            std::max(longest_hold_us, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const std::string out =
        localrec::fetch(dir.path(), d, server.url("/movie/x.mp4"), std::make_shared<std::atomic<bool>>(false), work,
                        *seams);
    done = true;
    ui.join();
    if (out != "COMPLETE") state.SkipWithError(("transfer ended " + out).c_str());
    std::error_code ec;
    std::filesystem::remove(localrec::file_of(dir.path(), d), ec);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  state.counters["peak_added_MB"] = static_cast<double>(peak_kb() - before_kb) / 1024.0;
  state.counters["longest_lock_wait_us"] = longest_hold_us;
}
BENCHMARK(BM_Transfer256MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveFiveThousand(benchmark::State& state) {
  testing::TempDir dir;
  localrec::DlWork work;
  work.file = localrec::ListFile(dir / "downloads" / "downloads.json", false);
  for (int i = 0; i < 5000; ++i) {
    localrec::Download d;
    d.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    d.owner = "3f7a0c9b1e2d4a5f6b7c8d9e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c";
    d.source = i % 3 ? "episode" : "movie";
    d.content = i / 10;
    d.season = i % 3 ? i % 7 : -1;
    d.episode = i % 3 ? i % 24 : -1;
    d.title = "A series title · S" + std::to_string(i % 7) + " E" + std::to_string(i % 24);
    d.state = i % 5 ? "COMPLETE" : "QUEUED";
    d.expected = 1'234'567'890;
    d.downloaded = 1'234'567'890;
    d.reservation = 1'234'567'890;
    d.stream = 100000 + i;
    d.ext = "mkv";
    work.list.push_back(std::move(d));
  }
  for (auto _ : state) {
    std::lock_guard l(work.mu);
    work.save();
  }
}
BENCHMARK(BM_SaveFiveThousand)->Unit(benchmark::kMillisecond);

}  // namespace
