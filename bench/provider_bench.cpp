// Reading big provider answers: stream lists (nlohmann against simdjson) and a large XMLTV guide.
// Each benchmark reports throughput and the peak memory it added over what the process held
// before it (resident set, from the kernel's high-water mark).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "api/readers.hpp"
#include "api/xmltv.hpp"
#include "fake_provider.hpp"
#include "peak.hpp"

using namespace tulvitv;
using bench::peak_mib;
using bench::peak_start;

namespace {


// Expects the base taken by peak_start, and has to run after the timed loop, since the high-water
// mark covers the iterations only once they are done.
void peak_report(benchmark::State& st, long base_kb) {
  st.counters["peak_MiB"] = bench::peak_mib(base_kb);
}

// The text is built on the first call and kept for the whole run. Callers fetch it before
// peak_start, so the text counts towards the base and not towards the memory a parse adds.
const std::string& live_text() {
  static const std::string t = [] {
    fake::Config c;
    c.channels = 200000;
    c.categories = 40;
    return fake::live_streams(c);
  }();
  return t;
}

const std::string& vod_text() {
  static const std::string t = [] {
    fake::Config c;
    c.films = 100000;
    c.categories = 40;
    return fake::vod_streams(c);
  }();
  return t;
}

// Takes the bytes and items of one iteration and multiplies them by the iteration count, because
// the library expects totals: 3 iterations over 200,000 items are set as 600,000.
void report(benchmark::State& st, size_t bytes, size_t items) {
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes));
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * items));
}

void BM_LiveStreams_Nlohmann(benchmark::State& st) {
  const std::string& text = live_text();
  long base = peak_start();
  size_t n = 0;
  for (auto _ : st) {
    // The parsed document is a temporary that lives until this statement ends, so the whole tree
    // and the finished items exist together and both count in the peak.
    auto items = api::parse_items(nlohmann::json::parse(text), api::Kind::Live);
    n = items.size();
    benchmark::DoNotOptimize(items);
  }
  peak_report(st, base);
  report(st, text.size(), n);
}

void BM_LiveStreams_Simdjson(benchmark::State& st) {
  const std::string& text = live_text();
  long base = peak_start();
  size_t n = 0;
  for (auto _ : st) {
    auto items = api::parse_items_text(text, api::Kind::Live);
    // An empty result counts as no items, so a failed parse shows as an item rate of zero and does
    // not stop the run.
    n = items ? items->size() : 0;
    benchmark::DoNotOptimize(items);
  }
  peak_report(st, base);
  report(st, text.size(), n);
}

void BM_VodStreams_Nlohmann(benchmark::State& st) {
  const std::string& text = vod_text();
  long base = peak_start();
  size_t n = 0;
  for (auto _ : st) {
    auto items = api::parse_items(nlohmann::json::parse(text), api::Kind::Movie);
    n = items.size();
    benchmark::DoNotOptimize(items);
  }
  peak_report(st, base);
  report(st, text.size(), n);
}

void BM_VodStreams_Simdjson(benchmark::State& st) {
  const std::string& text = vod_text();
  long base = peak_start();
  size_t n = 0;
  for (auto _ : st) {
    auto items = api::parse_items_text(text, api::Kind::Movie);
    n = items ? items->size() : 0;
    benchmark::DoNotOptimize(items);
  }
  peak_report(st, base);
  report(st, text.size(), n);
}

// Both catalogues together, the way a sign-in loads them: the goal is under a second on one core.
void BM_BothCatalogues_Simdjson(benchmark::State& st) {
  const std::string& live = live_text();
  const std::string& vod = vod_text();
  for (auto _ : st) {
    // The first list stays alive while the second is parsed, as both are held until the iteration
    // ends.
    auto a = api::parse_items_text(live, api::Kind::Live);
    auto b = api::parse_items_text(vod, api::Kind::Movie);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  // 300000 is the 200,000 channels of live_text plus the 100,000 films of vod_text, written by
  // hand: change it along with either count.
  report(st, live.size() + vod.size(), 300000);
}

// The guide is written to a file once (20,000 channels x 7 days) and read back in 1 MiB pieces,
// so the text is never whole in memory.
const std::filesystem::path& guide_file(bool gzip) {
  // One path for each form of the guide. An empty path means that form has not been written yet,
  // so each is made at most once per process.
  static std::filesystem::path plain, packed;
  std::filesystem::path& p = gzip ? packed : plain;
  if (!p.empty()) return p;
  // The process id keeps runs at the same time apart. CleanUp builds the same name again, so the
  // two expressions must change together.
  p = std::filesystem::temp_directory_path() /
      (std::string("tulvitv-bench-guide-") + std::to_string(::getpid()) + (gzip ? ".xml.gz" : ".xml"));
  fake::Config c;
  c.channels = 20000;
  c.guide_days = 7;
  c.guide_start = 1709251200;
  if (!gzip) {
    std::ofstream out(p, std::ios::binary);
    fake::xmltv(c, [&](std::string_view piece) { out.write(piece.data(), static_cast<std::streamsize>(piece.size())); });
  } else {
    // Level 1 is zlib's fastest compression, which shortens the setup at the price of a larger
    // file.
    gzFile gz = gzopen(p.c_str(), "wb1");
    fake::xmltv(c, [&](std::string_view piece) { gzwrite(gz, piece.data(), static_cast<unsigned>(piece.size())); });
    // Closing writes out what zlib still buffers and the gzip trailer, so it has to come before
    // the path is handed to a reader.
    gzclose(gz);
  }
  return p;
}

void read_guide(benchmark::State& st, bool gzip, bool keep_some) {
  const auto& path = guide_file(gzip);
  size_t file_bytes = std::filesystem::file_size(path);
  // Allocated and filled before peak_start, so this 1 MiB buffer belongs to the base. The same
  // buffer serves each read.
  std::string chunk(1 << 20, '\0');
  long base = peak_start();
  size_t text = 0, programmes = 0, kept = 0;
  // Channels the caller wants (as a guide request wants those of its catalogue): 1 in 100.
  std::unordered_set<std::string> wanted;
  // Picks channels 1, 101, 201 up to 19901, which makes 200 ids. The set is filled after the base
  // is taken, so it counts in the reported peak.
  if (keep_some)
    for (int ch = 1; ch <= 20000; ch += 100) wanted.insert(fake::epg_id(ch));
  for (auto _ : st) {
    std::vector<api::ChannelProgramme> keep;
    programmes = 0;
    api::XmltvReader r([&](std::string&& ch, api::Programme&& p) {
      ++programmes;
      // The lookup reads ch before it is moved from; programmes of other channels are counted and
      // then dropped.
      if (keep_some && wanted.count(ch)) keep.emplace_back(std::move(ch), std::move(p));
    });
    std::ifstream in(path, std::ios::binary);
    // The last read usually comes up short and sets the stream's fail state, yet its bytes are
    // still fed because gcount gives the real length. A 2.5 MiB file gives pieces of 1, 1 and 0.5
    // MiB, then the loop ends.
    while (in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      r.feed(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())));
    }
    r.finish();
    text = r.text_bytes();
    kept = keep.size();
    benchmark::DoNotOptimize(keep);
  }
  peak_report(st, base);
  // Throughput is measured on the reader's text bytes, not on the file size, so the plain and gzip
  // runs can be compared.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text));
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * programmes));
  st.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
  st.counters["xml_MB"] = static_cast<double>(text) / 1e6;
  st.counters["kept"] = static_cast<double>(kept);
}

void BM_Xmltv_Plain(benchmark::State& st) { read_guide(st, false, true); }
void BM_Xmltv_Gzip(benchmark::State& st) { read_guide(st, true, true); }

// Removes the guide files at exit. It rebuilds the names because the paths inside guide_file are
// constructed later than this object and so destroyed before it.
struct CleanUp {
  ~CleanUp() {
    // With an error code, remove does not throw when a file was never made, as after a filtered
    // run.
    std::error_code ec;
    for (bool gz : {false, true}) {
      auto p = std::filesystem::temp_directory_path() /
               (std::string("tulvitv-bench-guide-") + std::to_string(::getpid()) + (gz ? ".xml.gz" : ".xml"));
      std::filesystem::remove(p, ec);
    }
  }
} clean_up;

}  // namespace

BENCHMARK(BM_LiveStreams_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveStreams_Simdjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VodStreams_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VodStreams_Simdjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BothCatalogues_Simdjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmltv_Plain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Xmltv_Gzip)->Unit(benchmark::kMillisecond)->Iterations(2);
