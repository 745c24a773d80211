// The Recordings tab rebuilds its list every frame: the owner's share of 1,000 recordings and 200
// schedules, the merge and every row's line and actions. Goal: under 1 ms a frame.
#include <benchmark/benchmark.h>

#include "app/myrecs/rules.hpp"
#include "localrec/schedules.hpp"
#include "support/temp.hpp"

namespace {

using namespace tulvitv;

void BM_RecordingsTabList(benchmark::State& state) {
  testing::TempDir dir;
  const api::Account acc{"http://127.0.0.1:9", "alice", "pw"};
  // Taken from the same account that `mine` gets below, so the records written with it count as
  // this user's. Every tenth record has another owner, which leaves 900 of the 1,000.
  const std::string me = localrec::owner(acc);
  std::filesystem::create_directories(dir / "recordings");
  for (int i = 0; i < 1000; ++i) {
    std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    (void)localrec::write_json(localrec::json_path(dir.path(), id),
                               localrec::LocalRecording{id, i % 10 == 0 ? "someone" : me,
                                                        "A programme title " + std::to_string(i), "Channel One HD",
                                                        1'700'000'000'000 + i * 60'000, 0, "Saved", i % 7 == 0,
                                                        1'234'567'890 + static_cast<uint64_t>(i)});
  }
  // Made only after the record files are written, since nothing later in this bench asks it to
  // reload them.
  localrec::Recorder rec(dir.path());
  // Schedules start an hour apart and last half an hour. Every third is a missed one, 67 of the
  // 200, so both status texts are present.
  for (int i = 0; i < 200; ++i)
    rec.add_schedule({"s" + std::to_string(i), me, i, "Show " + std::to_string(i), "Channel Two",
                      1'800'000'000'000 + i * 3'600'000, 1'800'000'000'000 + i * 3'600'000 + 1'800'000, false,
                      i % 3 == 0 ? "Missed — program ended" : "Scheduled"});
  size_t chars = 0;
  for (auto _ : state) {
    auto m = localrec::mine(rec, acc);
    auto rows = app::myrecs::merge(m.active, m.schedules, m.recordings);
    app::myrecs::hide_locked(rows, true);
    // Adding up the lengths forces every row's text and actions to be built; the sum goes to
    // `DoNotOptimize` and is not reported.
    for (const auto& r : rows) chars += r.line().size() + r.actions(false).size();
    benchmark::DoNotOptimize(chars);
  }
}
BENCHMARK(BM_RecordingsTabList)->Unit(benchmark::kMicrosecond);

}  // namespace
