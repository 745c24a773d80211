// Load and save of a large profile: 20 providers, each with 200 resume points, 10 recents and
// 100 favourites parked, the same lists in the working set.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/env.hpp"
#include "store/store.hpp"

namespace {

using namespace tulvitv::store;

// Takes a Store or a Provider, since both carry these three lists, and appends without clearing.
// The seed reaches only the poster addresses: seed * 1000 + i with i below 200 keeps the ranges
// apart, so seed 2 yields 2000 to 2199.
template <class P>
void fill(P& p, int seed) {
  for (int i = 0; i < 200; ++i)
    p.resumes.push_back(Resume{"movie_" + std::to_string(i), "Movie", i, "A film title " + std::to_string(i),
                               "http://img.example/poster/" + std::to_string(seed * 1000 + i) + ".jpg",
                               "mkv", 1234567, 7654321, 1700000000000 + i, 0, 0, 0, ""});
  for (int i = 0; i < 10; ++i) {
    Recent r{i, "Channel " + std::to_string(i), "http://img.example/logo.png", i, 3, 1700000000000, {}};
    // Thirty stamps a minute apart, in seconds: 1700000000 up to 1700001740.
    for (int k = 0; k < 30; ++k) r.seen.push_back(1700000000 + k * 60);
    p.recent.push_back(r);
  }
  for (int i = 0; i < 100; ++i)
    p.favorites.push_back(Fav{"Live", i, "Favourite channel " + std::to_string(i),
                              "http://img.example/" + std::to_string(i) + ".png", "", i, 7, ""});
}

Store big() {
  Store s = Store::default_();
  s.account = tulvitv::api::Account{"http://tv.example:8080", "user", "pass"};
  fill(s, 0);
  for (int n = 0; n < 20; ++n) {
    Provider p;
    p.name = "Provider " + std::to_string(n);
    p.account = {"http://p" + std::to_string(n) + ".example", "user", "pass"};
    // n + 1 because seed 0 already belongs to the working set.
    fill(p, n + 1);
    s.providers.push_back(std::move(p));
  }
  return s;
}

// Points KESTO_DATA at a private folder for its lifetime. The initialiser of `saved` runs before
// the constructor body, so it holds the environment from before the switch. Declare it ahead of
// any save or load.
struct TempProfile {
  std::filesystem::path dir;
  tulvitv::platform::Env saved = tulvitv::platform::env();
  TempProfile() {
    // The process id keeps benchmark processes running side by side out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("tulvitv-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    tulvitv::platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    tulvitv::platform::set_env(e);
  }
  ~TempProfile() {
    tulvitv::platform::set_env(saved);
    std::filesystem::remove_all(dir);
  }
};

void BM_ProfileSave(benchmark::State& state) {
  TempProfile t;
  Store s = big();
  for (auto _ : state) s.save();
  // Formats the text once more after the loop, so this stays out of the measured time.
  state.counters["bytes"] = static_cast<double>(s.pretty().size());
}
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond);

void BM_ProfileLoad(benchmark::State& state) {
  TempProfile t;
  // Written once, untimed, so that every load has a profile to read.
  big().save();
  for (auto _ : state) benchmark::DoNotOptimize(Store::load());
}
BENCHMARK(BM_ProfileLoad)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
void BM_ProfileWriteText(benchmark::State& state) {
  Store s = big();
  for (auto _ : state) benchmark::DoNotOptimize(s.pretty());
}
BENCHMARK(BM_ProfileWriteText)->Unit(benchmark::kMillisecond);

void BM_ProfileReadText(benchmark::State& state) {
  std::string text = big().pretty();
  for (auto _ : state) benchmark::DoNotOptimize(Store::deserialize(text));
  // Bytes of one pass times the passes, from which the library derives throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProfileReadText)->Unit(benchmark::kMillisecond);
}  // namespace
