// The recorder's capture as fast as a local server sends (goal: at least 100 MB/s; a 50 Mbit/s
// channel is about 6 MB/s), and the reload of 1,000 record files that `delete` runs on the UI
// thread (goal: under 20 ms).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>

#include "localrec/recorder.hpp"
#include "support/local_server.hpp"
#include "support/temp.hpp"

namespace {

using namespace tulvitv::localrec;
using tulvitv::testing::LocalServer;
using tulvitv::testing::TempDir;

// 256 MiB for one capture; the server cuts this down to a whole number of its chunks.
constexpr size_t kStreamBytes = size_t{256} << 20;

// Rounds `bytes` down to whole packets and starts each with 0x47, the MPEG-TS sync byte. Because
// no packet is cut short, the result can be sent over and over without losing packet alignment.
std::string packets(size_t bytes) {
  std::string s(bytes / kPacket * kPacket, '\x11');
  for (size_t i = 0; i < s.size(); i += kPacket) s[i] = 0x47;
  return s;
}

void BM_CaptureFromLocalServer(benchmark::State& state) {
  const std::string chunk = packets(1 << 20);
  LocalServer srv;
  srv.http().Get(R"(/live/.*)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kStreamBytes / chunk.size() * chunk.size(), "video/mp2t",
                             [&](size_t off, size_t len, httplib::DataSink& sink) {
                               // `off` counts from the start of the whole stream, so the remainder
                               // is the place in the repeated chunk. One call writes no further
                               // than the chunk's end: at offset chunk size + 10 it sends from
                               // byte 10, and the next call carries on from byte 0.
                               size_t at = off % chunk.size();
                               return sink.write(chunk.data() + at, std::min(len, chunk.size() - at));
                             });
  });
  srv.start();
  TempDir dir;
  // A copy of the system's seams, so the disk function replaced below changes only this run.
  auto seams = std::make_shared<Seams>(*Seams::system());
  // A roomy disk, so the disk rules measure but never delete.
  seams->disk = [](const fs::path&) { return std::optional<DiskFigures>(DiskFigures{1ull << 50, 1ull << 49}); };
  uint64_t total = 0;
  for (auto _ : state) {
    CaptureJob job;
    job.root = dir.path();
    job.url = tulvitv::api::Account{srv.url(""), "u", "p"}.live_url(1, "ts");
    job.record = LocalRecording{"bench", "o", "t", "c", 1, 0, "Recording", false, 0};
    job.seams = seams;
    // The two limits use different clocks, this one monotonic and `ends_at` wall-clock
    // milliseconds. Both lie an hour ahead, so the end of the stream comes first. The stop flag
    // and `Shared` are new in each round, so no state is carried over.
    job.deadline = seams->mono() + std::chrono::hours(1);
    job.ends_at = seams->now_ms() + 3'600'000;
    job.stop = std::make_shared<std::atomic<bool>>(false);
    job.shared = std::make_shared<Shared>();
    auto r = record(job);
    if (r.error) state.SkipWithError(r.error->c_str());
    total += r.written;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
// Wall-clock time is what gives a rate to hold against the goal, since CPU time would leave out
// waiting for the server. Three rounds move about 768 MiB.
BENCHMARK(BM_CaptureFromLocalServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReloadThousandRecords(benchmark::State& state) {
  TempDir dir;
  for (int i = 0; i < 1000; ++i) {
    // Adding to a twelve-digit base keeps the last group at full width: record 7 ends in
    // 100000000007.
    std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    (void)write_json(json_path(dir.path(), id),
                     LocalRecording{id, std::string(64, 'a'), "A programme title " + std::to_string(i), "Channel One HD",
                                    1'700'000'000'000 + i, 1'700'000'360'000 + i, "Saved", false, 123456789});
  }
  Work w;
  for (auto _ : state) {
    w.reload(dir.path());
    benchmark::DoNotOptimize(w.recordings.data());
  }
  // Checked after the loop: a reload that dropped records would look fast, and one that added to
  // the old list would pass 1,000 on the second round.
  if (w.recordings.size() != 1000) state.SkipWithError("not every record was read");
}
BENCHMARK(BM_ReloadThousandRecords)->Unit(benchmark::kMillisecond);

}  // namespace
