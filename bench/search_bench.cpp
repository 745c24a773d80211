// Search over a large provider: 200,000 channels and 100,000 films (and no series), one
// keystroke's finders with the memo cold and warm, the fuzzy pass, the one-time preparation of a
// catalogue's names, and the worst case of the joined-initials test.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>

#include "app/search/finders.hpp"
#include "app/search/index.hpp"
#include "app/search/rules.hpp"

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
