// Picture cache throughput: pictures answered from the disk cache, and pictures downloaded from a
// local host through the six workers (with shrinking and storing). Reports pictures per second
// and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "piccache/piccache.hpp"
#include "piccache/host.hpp"
#include "support/temp.hpp"

namespace pc = tulvitv::piccache;
using namespace tulvitv::testing;

namespace {

double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;  // Linux reports kilobytes
}

// Asks for every address and waits until the workers settled them all.
void load_all(pc::Cache& cache, std::atomic<int>& settled, const std::vector<std::string>& urls) {
  settled = 0;
  auto p = cache.loader();
  for (const auto& u : urls) p.load(u);
  while (settled.load() < int(urls.size())) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BM_FromDisk(benchmark::State& state) {
  TempDir dir;
  auto folder = dir / "pictures-v1";
  std::filesystem::create_directories(folder);
  std::string picture = jpeg(320, 180);
  std::vector<std::string> urls;
  for (int i = 0; i < 1000; ++i) {
    urls.push_back("http://127.0.0.1:9/pic/" + std::to_string(i) + ".jpg");
    spit(pc::file_for(folder, urls.back()), picture);
  }
  std::atomic<int> settled{0};
  pc::Cache cache(folder, [&] { ++settled; }, false);
  for (auto _ : state) {
    load_all(cache, settled, urls);
    cache.loader().forget_all();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(urls.size()));
  state.counters["peak_rss_MB"] = peak_mb();
}
BENCHMARK(BM_FromDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download(benchmark::State& state) {
  Host host;
  host.warm();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    std::atomic<int> settled{0};
    std::vector<std::string> urls;
    for (int i = 0; i < 100; ++i)
      urls.push_back(host.url("/pic/" + std::to_string(i) + ".png?round=" + std::to_string(round)));
    ++round;
    {
      pc::Cache cache(dir / "pictures-v1", [&] { ++settled; }, false);
      for (const auto& u : urls) cache.mark(u, pc::Fit::Landscape);
      state.ResumeTiming();
      load_all(cache, settled, urls);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);
  state.counters["peak_rss_MB"] = peak_mb();
}
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
