// Picture decoding to RGBA as the program does it: the five Home pictures that start-up decodes on
// the UI thread (512 × 512 RGBA PNGs of flat colours, 3.5–5.6 KB each), and provider-style logos
// (colour ramps whose rows the encoder filters with every PNG filter) as the picture workers meet
// them by the thousands. Reports pictures per second.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "embedded/home_events.hpp"
#include "embedded/home_live.hpp"
#include "embedded/home_movies.hpp"
#include "embedded/home_mytv.hpp"
#include "embedded/home_series.hpp"
#include "piccache/piccache.hpp"
#include "piccache/pictures.hpp"

namespace pc = tulvitv::piccache;
namespace embedded = tulvitv::embedded;

namespace {

std::span<const uint8_t> span_of(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

void decode_all(benchmark::State& state, const std::vector<std::string_view>& pictures) {
  for (auto _ : state) {
    for (std::string_view p : pictures) {
      auto rgba = pc::decode(span_of(p));
      if (!rgba) {
        state.SkipWithError("a picture failed to decode");
        return;
      }
      benchmark::DoNotOptimize(rgba->pixels.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pictures.size()));
}

// All five per iteration: the start-up cost.
void BM_DecodeHomePictures(benchmark::State& state) {
  decode_all(state, {embedded::home_live(), embedded::home_movies(), embedded::home_series(),
                     embedded::home_mytv(), embedded::home_events()});
}
BENCHMARK(BM_DecodeHomePictures)->Unit(benchmark::kMillisecond);

// One 400 × 225 logo with `channels` channels (3 RGB, 4 RGBA).
void BM_DecodeLogo(benchmark::State& state) {
  static const std::string rgb = tulvitv::testing::png(400, 225, 3);
  static const std::string rgba = tulvitv::testing::png(400, 225, 4);
  decode_all(state, {state.range(0) == 4 ? rgba : rgb});
}
BENCHMARK(BM_DecodeLogo)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
