// What a large guide holds once read, per programme, and what reading it costs: the fake
// provider's XMLTV (every channel's day named by the hour, as repeats and news are in real
// guides) read as it streams in, grouped by channel, sorted and shared as the guide request does.
// Beside it, the same programmes in the layout with a text of their own per programme (two
// std::string), which is what the guide held before its texts were shared. Then what the
// guide's containers cost a channel, without the texts.
#include <benchmark/benchmark.h>
#include <fake_provider.hpp>
#include <malloc.h>

#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "api/savedguide.hpp"
#include "api/xmltv.hpp"
#include "peak.hpp"

namespace tulvitv {
namespace {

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
    const size_t before = bench::heap_in_use();
    auto guide = read_guide(pieces, programmes);
    state.PauseTiming();
    shared_bytes = static_cast<double>(bench::heap_in_use()) - static_cast<double>(before);
    {
      const size_t mid = bench::heap_in_use();
      std::unordered_map<std::string, std::vector<OwnTextProgramme>> own;
      own.reserve(guide.size());
      for (const auto& [channel, list] : guide) {
        auto& out = own[std::string(channel)];
        out.reserve(list.size());
        for (const auto& p : list) out.push_back({p.title.str(), p.description.str(), p.start, p.stop});
      }
      own_bytes = static_cast<double>(bench::heap_in_use()) - static_cast<double>(mid);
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

// What the guide kept for the run holds for its channels, beyond the programmes' own bytes: a
// provider of 200,000 channels of 12 programmes each (2.4 million), every title one shared text
// so that only the guide's containers count. Keys as long as XMLTV ids often are (16 to 21
// characters, past a string's inline room).
void BM_GuideHeldPerChannel(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  constexpr int kPerChannel = 12;
  const api::Programme show{"Show", "", 0, 3600};
  double held = 0, key_bytes = 0;
  size_t programmes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const size_t before = bench::heap_in_use();
    api::GuideMap lists;
    key_bytes = 0;
    for (int c = 0; c < channels; ++c) {
      std::string key = "ch" + std::to_string(c) + ".provider.tv";
      key_bytes += static_cast<double>(key.size());
      lists[std::move(key)].assign(kPerChannel, show);
    }
    programmes = static_cast<size_t>(channels) * kPerChannel;
    state.ResumeTiming();
    auto guide = api::share_lists(std::move(lists));
    state.PauseTiming();
    held = static_cast<double>(bench::heap_in_use()) - static_cast<double>(before);
    benchmark::DoNotOptimize(guide);
    guide = {};
    state.ResumeTiming();
  }
  const double n = static_cast<double>(channels);
  const double p = static_cast<double>(programmes);
  state.counters["held_MiB"] = held / (1024.0 * 1024.0);
  state.counters["held_B_per_prog"] = held / p;
  // Index, keys, list blocks and handles: all but the programmes' 32 bytes each.
  state.counters["overhead_B_per_channel"] = (held - p * static_cast<double>(sizeof(api::Programme))) / n;
  state.counters["key_chars_per_channel"] = key_bytes / n;
}
BENCHMARK(BM_GuideHeldPerChannel)->Arg(200'000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tulvitv
