// Profile store: the adult and kids name rules over a catalogue's worth of category names, and a
// resume point saved into a full list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "store/store.hpp"

namespace {

using namespace tulvitv::store;

std::vector<std::string> category_names(size_t n) {
  static const char* stems[] = {"US| News", "UK: Sports HD", "Kids Zone", "Adult XXX", "Movies 18+",
                                "Nick Jr.", "Familia Español", "Спорт", "Documentary 4K",
                                "Disney Junior", "Cartoon Network", "Music Hits"};
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i)
    out.push_back(std::string(stems[i % std::size(stems)]) + " " + std::to_string(i));
  return out;
}

// 10,000 names through both rules per iteration; "per_call" is the time of one name test.
void BM_StoreNameRules(benchmark::State& state) {
  auto names = category_names(10'000);
  for (auto _ : state) {
    size_t hits = 0;
    for (const auto& n : names) hits += is_adult_name(n) + is_kids_name(n);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["per_call"] = benchmark::Counter(
      2.0 * static_cast<double>(names.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StoreNameRules)->Unit(benchmark::kMillisecond);

// One resume point saved into a list of 200: the key pass, the stable sort and the cut.
void BM_StoreResumeInsert(benchmark::State& state) {
  Store s;
  for (int i = 0; i < 200; ++i) {
    Resume r;
    r.key = "movie_" + std::to_string(i);
    r.kind = "Movie";
    r.position_ms = 60'000;
    r.updated = 1'000'000 + i;
    s.resumes.push_back(r);
  }
  int64_t stamp = 2'000'000;
  for (auto _ : state) {
    Resume r;
    r.key = "ep_1_" + std::to_string(stamp);
    r.kind = "Series";
    r.position_ms = 60'000;
    r.updated = ++stamp;
    s.save_resume(std::move(r));
  }
  benchmark::DoNotOptimize(s.resumes.size());
}
BENCHMARK(BM_StoreResumeInsert)->Unit(benchmark::kMicrosecond);

}  // namespace
