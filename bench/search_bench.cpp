// Search over a large provider: 200,000 channels and 100,000 films (and no series), one
// keystroke's finders with the memo cold and warm, the fuzzy pass, the one-time preparation of a
// catalogue's names, and the worst case of the joined-initials test; then 200,000 channels with
// names of 40 bytes and of 1 KiB: the index's time and memory and one keystroke's work.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <map>
#include <memory>

#include "app/search/finders.hpp"
#include "app/search/index.hpp"
#include "app/search/rules.hpp"
#include "peak.hpp"

namespace tulvitv {
namespace {

constexpr std::array<std::string_view, 16> kWords = {"News",  "Sport", "Movie", "Kids",   "Music", "Drama",
                                                     "Comedy", "World", "Été", "Action", "Prime", "Cinema",
                                                     "Family", "Gold",  "Max",  "Nature"};

std::vector<api::Item> names(int n, std::string_view prefix, int seed) {
  std::vector<api::Item> out;
  out.reserve(static_cast<size_t>(n));
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  auto next = [&] { return x = x * 1664525u + 1013904223u; };
  for (int i = 0; i < n; ++i) {
    api::Item it;
    it.id = i;
    it.name = fmt::format("{}{} {} {} {}", prefix, kWords[next() >> 28], kWords[(next() >> 24) & 15], i % 997,
                          kWords[(next() >> 20) & 15]);
    it.category_id = std::to_string(i % 40);
    out.push_back(std::move(it));
  }
  return out;
}

struct Big {
  app::CatalogState st;
  store::Store s;
  Big() {
    std::vector<api::Category> cats;
    for (int c = 0; c < 40; ++c) cats.push_back({std::to_string(c), fmt::format("Group {}", c)});
    st.catalogs[api::Kind::Live].fill(cats, names(200'000, "UK: ", 1));
    st.catalogs[api::Kind::Movie].fill(cats, names(100'000, "", 2));
    st.catalogs[api::Kind::Series].fill(cats, {});
    for (auto k : {api::Kind::Live, api::Kind::Movie, api::Kind::Series}) st.catalogs[k].search_index();
  }
};

Big& big() {
  static Big b;
  return b;
}

void keystroke(Big& b, std::string_view q, bool fuzzy) {
  for (auto k : {api::Kind::Live, api::Kind::Movie, api::Kind::Series})
    benchmark::DoNotOptimize(app::search::find(b.st, b.s, k, q, fuzzy));
}

// arg 0: exact, 1: fuzzy. Every iteration starts with an empty memo.
void BM_SearchFindCold(benchmark::State& state) {
  Big& b = big();
  const bool fuzzy = state.range(0) != 0;
  const std::string_view q = fuzzy ? "sprot wrld" : "sport world";
  size_t hits = 0;
  for (auto _ : state) {
    b.st.list_memo.clear();
    keystroke(b, q, fuzzy);
    hits = b.st.list_memo.get(app::MemoKey("search").text("Live").text(q).flag(false).flag(fuzzy).take())->size();
  }
  state.counters["live_hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchFindCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchFindWarm(benchmark::State& state) {
  Big& b = big();
  b.st.list_memo.clear();
  keystroke(b, "sport world", false);
  for (auto _ : state) keystroke(b, "sport world", false);
}
BENCHMARK(BM_SearchFindWarm)->Unit(benchmark::kMicrosecond);

// The names of 300,000 items lower-cased and split: once per catalogue reply, on first search.
void BM_SearchIndexBuild(benchmark::State& state) {
  Big& b = big();
  for (auto _ : state) {
    app::search::Index live(b.st.catalogs[api::Kind::Live].items);
    app::search::Index films(b.st.catalogs[api::Kind::Movie].items);
    benchmark::DoNotOptimize(live.size() + films.size());
  }
}
BENCHMARK(BM_SearchIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// 200,000 channels whose names are lengthened to `bytes` with plain words, as some panels send
// them: "UK: Sport World 17 News lorem ipsum dolor …".
struct LongNames {
  app::CatalogState st;
  store::Store s;
  explicit LongNames(size_t bytes) {
    std::vector<api::Category> cats;
    for (int c = 0; c < 40; ++c) cats.push_back({std::to_string(c), fmt::format("Group {}", c)});
    std::vector<api::Item> items = names(200'000, "UK: ", 3);
    constexpr std::string_view kFill = " lorem ipsum dolor sit amet consectetur adipiscing elit";
    for (auto& it : items) {
      std::string name(it.name.view());
      while (name.size() < bytes) name.append(kFill.substr(0, std::min(kFill.size(), bytes - name.size())));
      it.name = name;
    }
    st.catalogs[api::Kind::Live].fill(cats, std::move(items));
    st.catalogs[api::Kind::Movie].fill(cats, {});
    st.catalogs[api::Kind::Series].fill(cats, {});
  }
};

LongNames& long_names(size_t bytes) {
  static std::map<size_t, std::unique_ptr<LongNames>> made;
  auto& l = made[bytes];
  if (!l) l = std::make_unique<LongNames>(bytes);
  return *l;
}

// arg 0: the names' bytes. The search index of 200,000 channels: its time, and the memory it adds
// against what the names themselves take (ratio): bounded by the head search reads, whatever the
// names' length.
void BM_SearchLongNamesIndex(benchmark::State& state) {
  LongNames& l = long_names(static_cast<size_t>(state.range(0)));
  const auto& items = l.st.catalogs[api::Kind::Live].items;
  size_t names_bytes = 0;
  for (const auto& it : items) names_bytes += it.name.size();
  double index_mib = 0;
  for (auto _ : state) {
    const size_t before = bench::heap_in_use();
    app::search::Index ix(items.vec());
    index_mib = static_cast<double>(bench::heap_in_use() - before) / (1 << 20);
    benchmark::DoNotOptimize(ix.size());
  }
  state.counters["index_MiB"] = index_mib;
  state.counters["names_MiB"] = static_cast<double>(names_bytes) / (1 << 20);
}
BENCHMARK(BM_SearchLongNamesIndex)->Arg(40)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2);

// args: the names' bytes, then 0 exact or 1 fuzzy. One keystroke's finders with the memo cold
// and the index made: the UI-thread work of the frame that takes the key. A query whose words
// lie in every name's head ("world lorem"), and one found nowhere, which the fuzzy pass follows.
void BM_SearchLongNamesKeystroke(benchmark::State& state) {
  LongNames& l = long_names(static_cast<size_t>(state.range(0)));
  const bool fuzzy = state.range(1) != 0;
  for (auto k : {api::Kind::Live, api::Kind::Movie, api::Kind::Series}) l.st.catalogs[k].search_index();
  const std::string_view q = fuzzy ? "wrold lroem" : "world lorem";
  for (auto _ : state) {
    l.st.list_memo.clear();
    for (auto k : {api::Kind::Live, api::Kind::Movie, api::Kind::Series})
      benchmark::DoNotOptimize(app::search::find(l.st, l.s, k, q, fuzzy));
  }
}
BENCHMARK(BM_SearchLongNamesKeystroke)
    ->ArgsProduct({{40, 1024}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 20 words "aaaaaaaaaa", then "b z", against 150 "a" then "z": no match.
void BM_SearchInitialsWorstCase(benchmark::State& state) {
  std::string name;
  for (int i = 0; i < 20; ++i) name += "aaaaaaaaaa ";
  name += "b z";
  std::string query(150, 'a');
  query += 'z';
  for (auto _ : state) benchmark::DoNotOptimize(app::search::rank(name, query));
}
BENCHMARK(BM_SearchInitialsWorstCase)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tulvitv
