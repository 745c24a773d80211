// Merging a shared-guide reply into the guide: 200,000 channels, 20,000 shared lists, while
// another handle (the matching job's snapshot) holds the map.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include "app/lookups.hpp"

namespace tulvitv {
namespace {

void BM_ApplySharedGuide(benchmark::State& state) {
  std::vector<api::Item> items;
  app::GuideMap guide;
  std::unordered_map<std::string, std::vector<api::Programme>> reply;
  for (int i = 0; i < 200'000; ++i) {
    api::Item it;
    it.id = i;
    it.name = fmt::format("Channel {}", i);
    it.category_id = "1";
    // Every tenth channel lacks provider data and has a shared list.
    if (i % 10 == 0) {
      reply[it.name] = std::vector<api::Programme>(24, api::Programme{"Shared show", "", 1000, 2000});
    } else {
      it.epg_id = fmt::format("ch{}.tv", i);
      guide[it.epg_id] = std::vector<api::Programme>(24, api::Programme{"Provider show", "", 1000, 2000});
    }
    items.push_back(std::move(it));
  }
  auto base = std::make_shared<const app::GuideMap>(std::move(guide));
  for (auto _ : state) {
    state.PauseTiming();
    app::CatalogState st;
    st.catalogs[api::Kind::Live].fill({{"1", "News"}}, items);
    st.guide = base;  // `base` is the other holder
    st.shared_reply = reply;
    state.ResumeTiming();
    benchmark::DoNotOptimize(app::apply_shared_guide(st));
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ApplySharedGuide)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tulvitv
