// Folding every channel name and programme title of a matching run: 1,000,000 texts of a
// realistic mix, mostly ASCII with some accents and other scripts. Goal: under a second on one core.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "sportsmatch/fold.hpp"

namespace {

std::vector<std::string> names_and_titles(size_t n) {
  static const char* channels[] = {"US| ESPN HD", "UK: Sky Sports Premier League FHD", "CA | TSN 1",
                                   "DE: DAZN 2", "FR: beIN SPORTS 1 4K", "ES| Movistar LaLiga",
                                   "NBC 4 KOB DT2", "FOX 5 WNYW NEW YORK", "\u25C9 Channel 12 HD",
                                   "SE: C More Fotboll", "PL: Canal+ Sport 2"};
  static const char* titles[] = {"NFL Football: Chicago Bears at Green Bay Packers",
                                 "Premier League: Arsenal v Chelsea (Live)",
                                 "College Basketball - Kansas State vs. Texas Tech",
                                 "1. FC K\u00f6ln \u2013 Borussia M\u00f6nchengladbach",
                                 "Atl\u00e9tico Madrid vs. Sevilla FC",
                                 "Malm\u00f6 FF \u2013 Djurg\u00e5rdens IF",
                                 "\u015al\u0105sk Wroc\u0142aw - Lech Pozna\u0144",
                                 "SportsCenter", "NHL on ESPN: Montr\u00e9al Canadiens @ Toronto",
                                 "\u0421\u043f\u0430\u0440\u0442\u0430\u043a \u2013 \u0426\u0421\u041a\u0410",
                                 "Formula 1: Gro\u00dfer Preis von \u00d6sterreich"};
  std::mt19937 rng(20261214);
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    // About two programme titles for every channel name, as a guide window holds.
    std::string t = rng() % 3 == 0 ? channels[rng() % std::size(channels)] : titles[rng() % std::size(titles)];
    t += ' ';
    t += std::to_string(rng() % 1000);
    out.push_back(std::move(t));
  }
  return out;
}

void BM_FoldMillion(benchmark::State& state) {
  const auto texts = names_and_titles(1'000'000);
  for (auto _ : state) {
    size_t bytes = 0;
    for (const auto& t : texts) bytes += tulvitv::sportsmatch::fold(t).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["names_per_s"] =
      benchmark::Counter(static_cast<double>(texts.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FoldMillion)->Unit(benchmark::kMillisecond);

}  // namespace
