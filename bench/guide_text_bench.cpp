// What a large guide holds once read, per programme, and what reading it costs: the fake
// provider's XMLTV (every channel's day named by the hour, as repeats and news are in real
// guides) read as it streams in, grouped by channel, sorted and shared as the guide request does.
// Beside it, the same programmes in the layout with a text of their own per programme (two
// std::string), which is what the guide held before its texts were shared.
#include <benchmark/benchmark.h>
#include <fake_provider.hpp>
#include <malloc.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "api/savedguide.hpp"
#include "api/xmltv.hpp"

namespace tulvitv {
namespace {

size_t heap_bytes() { return mallinfo2().uordblks; }

// A programme with texts of its own, for the comparison.
struct OwnTextProgramme {
  std::string title;
  std::string description;
  int64_t start = 0;
  int64_t stop = 0;
};

api::SharedLists read_guide(const std::vector<std::string>& pieces, size_t& programmes) {
  api::GuideMap g;
  programmes = 0;
  api::XmltvReader reader([&](std::string&& channel, api::Programme&& p) {
    g[std::move(channel)].push_back(std::move(p));
    ++programmes;
  });
  for (const auto& piece : pieces) reader.feed(piece);
  reader.finish();
  for (auto& [channel, list] : g) api::sort_and_thin(list);
  return api::share_lists(std::move(g));
}

// Channels of seven days of two-hour programmes (84 a channel).
void BM_GuideHeldPerProgramme(benchmark::State& state) {
  fake::Config cfg;
  cfg.channels = static_cast<int>(state.range(0));
  cfg.guide_days = 7;
  std::vector<std::string> pieces;  // the document as the network hands it over, made beforehand
  fake::xmltv(cfg, [&](std::string_view piece) { pieces.emplace_back(piece); });
  size_t programmes = 0;
  double shared_bytes = 0, own_bytes = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t before = heap_bytes();
    auto guide = read_guide(pieces, programmes);
    state.PauseTiming();
    shared_bytes = static_cast<double>(heap_bytes()) - static_cast<double>(before);
    {
      const size_t mid = heap_bytes();
      std::unordered_map<std::string, std::vector<OwnTextProgramme>> own;
      own.reserve(guide.size());
      for (const auto& [channel, list] : guide) {
        auto& out = own[channel];
        out.reserve(list->size());
        for (const auto& p : *list) out.push_back({p.title.str(), p.description.str(), p.start, p.stop});
      }
      own_bytes = static_cast<double>(heap_bytes()) - static_cast<double>(mid);
      benchmark::DoNotOptimize(own);
    }
    guide = {};
    state.ResumeTiming();
  }
  const double n = programmes ? static_cast<double>(programmes) : 1.0;
  state.counters["programmes"] = static_cast<double>(programmes);
  // Everything the guide holds (map nodes, list blocks, programmes, texts) over its programmes.
  state.counters["held_B_per_prog"] = shared_bytes / n;
  state.counters["own_text_B_per_prog"] = own_bytes / n;
  state.counters["read_ns_per_prog"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_GuideHeldPerProgramme)->Arg(10'000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tulvitv
