// In-place replacement of the program file: a 200 MB download over loopback, hashed as written,
// then swapped. Reports throughput and how far the resident memory rose above where it started
// (sampled while the download runs), and the process's peak. Goal: flat memory, 100 MB/s or more.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "apppages/apppages.hpp"
#include "support/local_server.hpp"
#include "support/temp.hpp"

namespace ap = tulvitv::apppages;
using namespace tulvitv::testing;

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kTotal = 200ull * 1000 * 1000;

// The second field of statm counts resident pages: 25,600 pages of 4,096 bytes give 100. If the
// file can't be read, the result is 0.
double rss_mb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Linux gives ru_maxrss in KiB, hence the single division. It is a high-water mark for the whole
// process, so benchmarks run earlier count too.
double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

void BM_ReplaceExe200MB(benchmark::State& state) {
  std::string chunk(kChunk, '\0');
  // The low byte of i * 131 alone repeats every 256 bytes; i >> 7 makes neighbouring blocks
  // differ.
  for (size_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<char>((i * 131) ^ (i >> 7));
  crypto_hash_sha256_state sha;
  crypto_hash_sha256_init(&sha);
  // Hashes the body without ever holding it whole: 3,051 full chunks, then a last one of 49,664
  // bytes.
  for (size_t off = 0; off < kTotal; off += kChunk)
    crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char*>(chunk.data()),
                              std::min(kChunk, kTotal - off));
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&sha, d);
  std::string hex;
  for (unsigned char c : d) {
    hex.push_back("0123456789abcdef"[c >> 4]);
    hex.push_back("0123456789abcdef"[c & 15]);
  }

  LocalServer srv;
  srv.http().Get("/exe", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kTotal, "application/octet-stream",
                             [&](size_t off, size_t len, httplib::DataSink& sink) {
                               // Sends from the start of the chunk whatever the offset, so the
                               // body matches the hash only while offsets are multiples of kChunk.
                               // Change the piece size here and in the hashing loop together.
                               sink.write(chunk.data(), std::min({kChunk, len, kTotal - off}));
                               return true;
                             });
  });
  srv.start();
  TempDir dir;
  auto exe = dir / "tulvitv";
  std::ofstream(exe) << "old";

  double rise = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    const double base = rss_mb();
    std::atomic<double> top{base};
    // The thread borrows `done` and `top` by reference, so it must be joined before the iteration
    // ends. It is the sole writer of `top`, which makes the separate compare and store enough.
    std::thread sampler([&] {
      while (!done) {
        double now = rss_mb();
        if (now > top) top = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    auto r = ap::replace_exe(srv.url("/exe"), hex, exe, {});
    done = true;
    sampler.join();
    if (!r) state.SkipWithError(r.error().c_str());
    // Read after the join, so no sample is missed. `top` starts at `base`, so the rise can't be
    // negative; the worst iteration is kept.
    rise = std::max(rise, top.load() - base);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
  state.counters["MB_per_s"] = benchmark::Counter(double(kTotal) / 1e6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["rss_rise_MB"] = rise;
  state.counters["peak_MB"] = peak_mb();
}
// Wall time, because the transfer also waits on the server's side, which this thread's CPU time
// would leave out.
BENCHMARK(BM_ReplaceExe200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
