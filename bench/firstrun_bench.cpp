// The first-run proposal over a big provider's live list: `picks` (with and without a market) and
// `markets_in` over 200,000 names. Both run on the UI thread when the step starts and when "Your
// area" first opens; the goal is under 100 ms each.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/firstrun/rules.hpp"

namespace fr = tulvitv::app::firstrun;

namespace {

// Country-tagged feeds of national channels, local stations written the ways providers write them
// (one in eight names carries a call sign or a numbered network word, the worst case for the
// market scan), and filler names that match nothing.
const std::vector<std::pair<int64_t, std::string>>& provider_lineup() {
  static const auto lineup = [] {
    static const char* prefixes[] = {"US: ", "US| ", "[US] ", "UK: ", "CA: ", "USA | ", "", "", "FR: ", "DE| "};
    static const char* quality[] = {"", "", " HD", " FHD", " 4K", " East", " West", " HEVC", " (Backup)"};
    static const char* filler[] = {"SPORTS", "NEWS", "MOVIES", "CINEMA", "KIDS", "PREMIER", "LEAGUE", "MUSIC",
                                   "Drama",  "ACTION", "COMEDY", "DOCS", "Caf\u00e9", "PLUS", "24/7", "LIVE"};
    std::mt19937 rng(20261214);
    std::vector<std::pair<int64_t, std::string>> out;
    out.reserve(200'000);
    for (int64_t id = 1; out.size() < 200'000; ++id) {
      std::string name = prefixes[rng() % std::size(prefixes)];
      switch (rng() % 8) {
        case 0: {  // a local station: network word, number, city and call sign in some order
          const auto& m = fr::MARKETS[rng() % fr::MARKETS.size()];
          const size_t k = rng() % 5;
          std::string net(fr::NETWORKS[k]);
          for (auto& c : net) c = static_cast<char>(c - 'a' + 'A');
          const std::string& city = m.city_aliases[rng() % m.city_aliases.size()];
          switch (rng() % 4) {
            case 0: name += net + " " + std::to_string(2 + rng() % 60) + " " + city; break;
            case 1: name += m.call_signs[k] + "-TV"; break;
            case 2: name += net + " " + std::to_string(2 + rng() % 60) + " " + city + " (" + m.call_signs[k] + ")"; break;
            default: name += m.call_signs[k] + " " + city + " News"; break;
          }
          break;
        }
        case 1: case 2: case 3: {  // a national channel by key or alias
          const auto& n = fr::NATIONALS[rng() % fr::NATIONALS.size()];
          name += n.aliases.empty() || rng() % 2 ? n.key : n.aliases[rng() % n.aliases.size()];
          break;
        }
        default:
          for (size_t w = 0, count = 1 + rng() % 4; w < count; ++w) {
            if (w) name += ' ';
            name += filler[rng() % std::size(filler)];
          }
      }
      name += quality[rng() % std::size(quality)];
      out.emplace_back(id, std::move(name));
    }
    return out;
  }();
  return lineup;
}

void BM_PicksNational(benchmark::State& state) {
  const auto& l = provider_lineup();
  for (auto _ : state) benchmark::DoNotOptimize(fr::picks(l, std::nullopt));
}
BENCHMARK(BM_PicksNational)->Unit(benchmark::kMillisecond);

void BM_PicksNewYork(benchmark::State& state) {
  const auto& l = provider_lineup();
  for (auto _ : state) benchmark::DoNotOptimize(fr::picks(l, 0));
}
BENCHMARK(BM_PicksNewYork)->Unit(benchmark::kMillisecond);

void BM_MarketsIn(benchmark::State& state) {
  const auto& l = provider_lineup();
  for (auto _ : state) benchmark::DoNotOptimize(fr::markets_in(l));
}
BENCHMARK(BM_MarketsIn)->Unit(benchmark::kMillisecond);

}  // namespace
