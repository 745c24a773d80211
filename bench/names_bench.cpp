// Tidying a big provider's live list: 200,000 names in categories of realistic sizes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "names/names.hpp"

namespace {

// Draws one category after another until `n` names exist, so the last category is cut short at
// `n`. The fixed seed gives every iteration and every run the same random numbers.
std::vector<tulvitv::api::Item> provider_list(size_t n) {
  // Category sizes from a handful of channels to a few thousand, as big line-ups have them.
  static const char* prefixes[] = {"US| ", "UK: ", "CA | ", "DE: ", "FR: ", "ES| ", "", "", ""};
  // One word holds U+00C3 U+00A9, which is what é turns into when its two UTF-8 bytes are read as
  // Latin-1 and encoded again.
  static const char* words[] = {"SPORTS", "NEWS",   "MOVIES", "CINEMA", "KIDS",   "FOX",
                                "ESPN",   "HBO",    "THE",    "OFFICE", "PREMIER", "LEAGUE",
                                "NFL:",   "NY",     "GIANTS", "2ND",    "HALF",   "MUSIC",
                                "Sky",    "Drama",  "ACTION", "COMEDY", "DOCS",   "CAF\u00C3\u00A9",
                                "BEIN",   "TV",     "PLUS",   "WOMENS", "24/7",   "LIVE"};
  static const char* quality[] = {"", "", " HD", " FHD", " 4K", " SD", " HEVC"};
  static const char* locals[] = {"ABC 7 CHICAGO (WLS)", "NBC 4 KOB DT2", "CW69 WUPA",
                                 "KRQE FOX",            "WALB NBC Albany GA", "KZZZ NBC Evansvilla",
                                 "US: CBS 2 WBBM",      "FOX 5 WNYW NEW YORK"};
  std::mt19937 rng(20261213);
  std::vector<tulvitv::api::Item> out;
  out.reserve(n);
  size_t cat = 0;
  while (out.size() < n) {
    size_t size = std::uniform_int_distribution<size_t>(5, 60)(rng);
    // One category in ten is twenty times larger: a drawn 5 becomes 100 and a drawn 60 becomes
    // 1,200.
    if (rng() % 10 == 0) size *= 20;
    const char* prefix = prefixes[rng() % std::size(prefixes)];
    // About one category in twelve takes whole station names from `locals`, without the prefix,
    // words or number.
    bool local_cat = rng() % 12 == 0;
    for (size_t k = 0; k < size && out.size() < n; ++k) {
      std::string name;
      if (local_cat) {
        name = locals[rng() % std::size(locals)];
      } else {
        name = prefix;
        size_t count = 1 + rng() % 4;
        for (size_t w = 0; w < count; ++w) {
          // The first word gets no separator; later ones get an underscore one time in eight,
          // otherwise a space.
          if (w) name += rng() % 8 == 0 ? "_" : " ";
          name += words[rng() % std::size(words)];
        }
        if (rng() % 3 == 0) name += " " + std::to_string(rng() % 20);
      }
      name += quality[rng() % std::size(quality)];
      tulvitv::api::Item it;
      it.name = std::move(name);
      it.category_id = std::to_string(cat);
      out.push_back(std::move(it));
    }
    ++cat;
  }
  return out;
}

void BM_TidyLiveList(benchmark::State& state) {
  const auto source = provider_list(static_cast<size_t>(state.range(0)));
  // Both are called once ahead of the loop, so whatever their first call costs stays out of the
  // measured time.
  tulvitv::names::words();
  tulvitv::names::stations();
  for (auto _ : state) {
    state.PauseTiming();
    // `tidy` works on the list in place, so each iteration starts from an untouched copy, made
    // while the clock is paused.
    auto items = source;
    state.ResumeTiming();
    tulvitv::names::tidy(items);
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["names_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * source.size()),
                         benchmark::Counter::kIsRate);
}
// Tidying is spread over the cores: wall time is the measure.
BENCHMARK(BM_TidyLiveList)->Arg(200000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
