// The shared guide client: a whole request served from a 30 MB gzip guide on disk, and the
// answers file read and written with 20,000 answers.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <fstream>
#include <random>

#include "api/cache.hpp"
#include "sharedguide/sharedguide.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

namespace sg = sharedguide;

double peak_mib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

int64_t now_secs() { return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// A guide of 2,000 channels whose gzip form is about `bytes` long, written as many members so
// that making it never holds the whole text.
void write_guide(const std::filesystem::path& p, size_t bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  std::mt19937_64 rng(7);
  size_t written = 0;
  std::string chunk = "<?xml version=\"1.0\"?>\n<tv>\n";
  while (written < bytes) {
    for (int i = 0; i < 4000; ++i) {
      int ch = static_cast<int>(rng() % 2000);
      chunk += fmt::format(
          "<programme start=\"{}\" stop=\"{}\" channel=\"c{}\"><title>{:x} {:x}</title>"
          "<desc>{:x}{:x}{:x}</desc></programme>\n",
          "20270115120000 +0000", "20270115130000 +0000", ch, rng(), rng(), rng(), rng(), rng());
    }
    auto packed = api::pack(chunk);
    out.write(packed->data(), static_cast<std::streamsize>(packed->size()));
    written += packed->size();
    chunk.clear();
  }
  auto tail = api::pack("</tv>\n");
  out.write(tail->data(), static_cast<std::streamsize>(tail->size()));
}

void BM_GetFromDiskGuide(benchmark::State& state) {
  testing::TempDir dir;
  testing::EnvGuard env(platform::Env()
                            .set("KESTO_DATA", (dir.path() / "data.json").string())
                            .set("KESTO_SHARED_GUIDE", "http://127.0.0.1:9"));
  write_guide(dir.path() / sg::kSharedFile, 30'000'000);
  // 300 channels with fresh answers pointing into the file: no lookup and no download.
  sg::Answers answers;
  std::vector<sg::Pair> pairs;
  for (int i = 0; i < 300; ++i) {
    std::string key = fmt::format("Channel {}", i);
    answers[key] = sg::Answer{fmt::format("c{}", i), std::nullopt, now_secs()};
    pairs.emplace_back(key, "News");
  }
  sg::save(dir.path() / sg::kAnswersFile, answers);
  size_t channels = 0;
  for (auto _ : state) {
    auto reply = sg::get(pairs, std::nullopt);
    channels = reply.size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["channels"] = static_cast<double>(channels);
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_GetFromDiskGuide)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AnswersLoadSave(benchmark::State& state) {
  testing::TempDir dir;
  const auto file = dir.path() / "answers.json";
  const int64_t now = 1'800'000'000;
  sg::Answers answers;
  for (int i = 0; i < 20'000; ++i) {
    sg::Answer a;
    if (i % 3 != 0) a.id = fmt::format("shared.channel.{}", i);
    if (i % 4 == 0) a.u = fmt::format("moxu-{}", i);
    a.at = now - i;
    answers[fmt::format("Channel name number {}", i)] = std::move(a);
  }
  const bool load = state.range(0) == 1;
  sg::save(file, answers);
  for (auto _ : state) {
    if (load) benchmark::DoNotOptimize(sg::load(file, now));
    else benchmark::DoNotOptimize(sg::save(file, answers));
  }
  state.SetLabel(load ? "load" : "save");
}
BENCHMARK(BM_AnswersLoadSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tulvitv
