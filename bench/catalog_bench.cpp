// Catalogue lists at provider scale: 200,000 channels in 2,000 categories and 100,000 films.
// Each list is built cold (memo cleared before every build, outside the timing) and then taken
// from the memo, so the two figures show what switching groups costs once and on every later
// frame. Goal: the biggest cold list under 50 ms, a memo hit in microseconds. Cold builds copy
// every listed item, so they are sensitive to the allocator giving memory back to the system
// between builds (a page fault per fresh page on a busy machine).
#include <benchmark/benchmark.h>
#include <fake_provider.hpp>
#include <httplib.h>
#include <malloc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/cache.hpp"
#include "api/pool.hpp"
#include "api/readers.hpp"
#include "api/requests.hpp"
#include "api/transport.hpp"
#include "app/catalog/lists.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"
#include "peak.hpp"

namespace {

using namespace tulvitv;
using bench::peak_mib;
using bench::peak_start;
using api::Kind;

struct World {
  app::CatalogState st;
  store::Store s;
  std::string biggest;  // the category with the most channels
};

World& world() {
  static World w = [] {
    World w;
    std::vector<api::Category> cats;
    for (int c = 0; c < 2000; ++c)
      cats.push_back({std::to_string(c), (c % 97 == 5 ? "Adult " : c % 31 == 3 ? "Kids " : "US| Channels ") +
                                             std::to_string(c)});
    std::vector<api::Item> live;
    live.reserve(200'000);
    for (int i = 0; i < 200'000; ++i) {
      api::Item it;
      it.id = i;
      // Category 0 holds a tenth of the channels, the rest spread evenly.
      it.category_id = i % 10 == 0 ? "0" : std::to_string(1 + i % 1999);
      it.name = "US| Channel Number " + std::to_string(i) + " HD";
      it.provider_name = "US| CHANNEL NUMBER " + std::to_string(i);
      it.icon = "http://127.0.0.1/logos/" + std::to_string(i) + ".png";
      it.epg_id = "channel" + std::to_string(i) + ".us";
      it.archive_days = i % 7 == 0 ? 3 : 0;
      it.adult = i % 1000 == 999;
      live.push_back(std::move(it));
    }
    std::vector<api::Item> films;
    films.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
      api::Item it;
      it.id = i;
      it.category_id = std::to_string(i % 500);
      it.name = (i % 3 ? "The " : "") + std::string("Film Title ") + std::to_string((int64_t{i} * 7919) % 100'000);
      it.icon = "http://127.0.0.1/posters/" + std::to_string(i) + ".jpg";
      it.released = "20" + std::to_string(10 + i % 14) + "-0" + std::to_string(1 + i % 9) + "-15";
      it.added = 1'600'000'000 + (int64_t{i} * 104729) % 90'000'000;
      films.push_back(std::move(it));
    }
    w.st.catalogs[Kind::Live].fill(cats, std::move(live));
    w.st.catalogs[Kind::Movie].fill(std::vector<api::Category>(cats.begin(), cats.begin() + 500), std::move(films));
    for (int i = 0; i < 50; ++i) {
      store::Fav f;
      f.kind = "Live";
      f.id = i * 3001;
      w.s.favorites.push_back(f);
      store::Recent r;
      r.stream_id = i * 17;
      if (i < 10) w.s.recent.push_back(r);
    }
    w.s.hidden = {"Live:7", "Live:8", "Movie:9"};
    w.biggest = "0";
    return w;
  }();
  return w;
}

void live_list(benchmark::State& state, const std::string& group, bool catchup, bool cold) {
  World& w = world();
  w.st.live_group = group;
  w.st.list_memo.clear();
  size_t n = app::live_channels(w.st, w.s, catchup)->size();
  for (auto _ : state) {
    // Releasing the old lists is the memo clear's cost (a catalogue reply), not the build's.
    if (cold) {
      state.PauseTiming();
      w.st.list_memo.clear();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(app::live_channels(w.st, w.s, catchup));
  }
  state.counters["items"] = static_cast<double>(n);
}

void vod_list(benchmark::State& state, const std::string& choice, int sort, bool cold) {
  World& w = world();
  w.st.vod_sort = sort;
  w.st.list_memo.clear();
  size_t n = app::vod_items(w.st, w.s, Kind::Movie, choice, "")->size();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      w.st.list_memo.clear();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(app::vod_items(w.st, w.s, Kind::Movie, choice, ""));
  }
  state.counters["items"] = static_cast<double>(n);
}

// The screen picker's search over the 200,000 channels: at most 40 distinct names, cold (memo
// cleared outside the timing) and as a memo hit, which is what every later frame of the picker
// costs. Goal: cold under 50 ms, the hit in microseconds.
void picker_search(benchmark::State& state, const std::string& query, bool cold) {
  World& w = world();
  w.st.list_memo.clear();
  size_t n = app::search_hits(w.st, w.s, query)->size();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      w.st.list_memo.clear();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(app::search_hits(w.st, w.s, query));
  }
  state.counters["items"] = static_cast<double>(n);
}
BENCHMARK_CAPTURE(picker_search, common_cold, std::string("number 1"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picker_search, rare_cold, std::string("number 199999"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picker_search, memo_hit, std::string("number 1"), false)->Unit(benchmark::kMicrosecond);

// Filling the Live catalogue of 200,000 channels (done on a worker for every reply) and the heap
// its indexes hold beside the records, per channel: the id index is most of it.
void BM_LiveFillIndexes(benchmark::State& state) {
  const app::Catalog& live = world().st.catalogs[Kind::Live];
  const std::vector<api::Item>& items = live.items;
  double held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<api::Item> copy = items;
    std::vector<api::Category> cats = live.categories;
    app::Catalog fresh;
    const size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    fresh.fill(std::move(cats), std::move(copy));
    state.PauseTiming();
    // The records moved in as they were: what grew is the indexes (and the category list's move).
    held = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
    benchmark::DoNotOptimize(fresh);
    state.ResumeTiming();
  }
  state.counters["items"] = static_cast<double>(items.size());
  state.counters["index_bytes_per_channel"] = held / static_cast<double>(items.size());
}
BENCHMARK(BM_LiveFillIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LiveGroups(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(app::live_groups(w.st, w.s, state.range(0) != 0));
}
BENCHMARK(BM_LiveGroups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(live_list, all_cold, std::string("__all"), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(live_list, all_memo_hit, std::string("__all"), false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(live_list, all_catchup_cold, std::string("__all"), true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(live_list, biggest_category_cold, std::string("0"), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(live_list, biggest_category_memo_hit, std::string("0"), false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(live_list, small_category_cold, std::string("1234"), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(live_list, favourites_cold, std::string("__fav"), false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(live_list, recents_cold, std::string("__recent"), false, true)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(vod_list, all_provider_order_cold, std::string("__all"), 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vod_list, all_name_order_cold, std::string("__all"), 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vod_list, all_release_order_cold, std::string("__all"), 3, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vod_list, all_memo_hit, std::string("__all"), 1, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(vod_list, newest_cold, std::string("__new"), 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vod_list, category_cold, std::string("42"), 1, true)->Unit(benchmark::kMillisecond);

// Every one of the 2,003 groups built cold once per iteration: a user paging through them all.
void BM_LiveEveryGroupCold(benchmark::State& state) {
  World& w = world();
  auto rows = app::live_groups(w.st, w.s, false);
  for (auto _ : state) {
    for (const auto& r : rows) {
      w.st.live_group = r.id;
      w.st.list_memo.clear();
      benchmark::DoNotOptimize(app::live_channels(w.st, w.s, false));
    }
  }
  state.counters["groups"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_LiveEveryGroupCold)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// ---- From the provider's answer to lists ready -------------------------------------------------
//
// A loopback provider serves answers made once before timing (200,000 channels in 400 categories,
// 100,000 films), streamed from memory with a Content-Length, so the figures are the client's:
// request, reading, snapshot written, catalogue filled and the first list built. "peak_mib" is the
// resident high-water mark above the start of the run (the allocator trimmed first); "landed" runs
// the tree-document path kept for comparison (parse into a document, snapshot dumped from it).
namespace {




struct Provider {
  httplib::Server srv;
  std::thread thread;
  int port = 0;
  std::map<std::string, std::string> answers;  // action → body
  std::filesystem::path dir;
  api::Account account;

  Provider() {
    fake::Config c;
    c.channels = 200'000;
    c.categories = 400;
    c.films = 100'000;
    answers["get_live_categories"] = fake::live_categories(c);
    answers["get_live_streams"] = fake::live_streams(c);
    answers["get_vod_categories"] = fake::vod_categories(c);
    answers["get_vod_streams"] = fake::vod_streams(c);
    srv.Get("/player_api.php", [this](const httplib::Request& rq, httplib::Response& rs) {
      auto it = answers.find(rq.get_param_value("action"));
      if (it == answers.end()) {
        rs.set_content("[]", "application/json");
        return;
      }
      const std::string* body = &it->second;
      rs.set_content_provider(body->size(), "application/json",
                              [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                return sink.write(body->data() + offset, std::min<size_t>(length, 1 << 20));
                              });
    });
    port = srv.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { srv.listen_after_bind(); });
    while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dir = std::filesystem::temp_directory_path() / ("tulvitv-catbench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    platform::set_env(e);
    account = {"http://127.0.0.1:" + std::to_string(port), "user", "pass"};
  }
  ~Provider() {
    srv.stop();
    thread.join();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Provider& provider() {
  static Provider p;
  return p;
}

// The first list the screen shows: all channels, or all films in name order.
size_t lists_ready(api::Kind kind, api::CatalogLists&& lists) {
  app::CatalogState st;
  store::Store s;
  st.catalogs[kind].fill(std::move(lists.categories), std::move(lists.items));
  st.vod_sort = 1;
  auto list = kind == api::Kind::Live ? app::live_channels(st, s, false) : app::vod_items(st, s, kind, "__all", "");
  return list->size();
}

template <typename F>
void end_to_end(benchmark::State& state, F&& run) {
  provider();
  double peak = 0;
  size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    api::reset_markers();
    api::clear_snapshots(provider().account);
    long base = peak_start();
    state.ResumeTiming();
    n = run();
    state.PauseTiming();
    peak = std::max(peak, peak_mib(base));
    state.ResumeTiming();
  }
  state.counters["items"] = static_cast<double>(n);
  state.counters["peak_mib"] = peak;
}

void BM_CatalogToLists(benchmark::State& state) {
  auto kind = static_cast<api::Kind>(state.range(0));
  end_to_end(state, [&] {
    auto r = api::catalog({provider().account, kind});
    return r.result ? lists_ready(kind, std::move(*r.result)) : 0;
  });
}
BENCHMARK(BM_CatalogToLists)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CatalogToListsLanded(benchmark::State& state) {
  auto kind = static_cast<api::Kind>(state.range(0));
  const char* actions[2][2] = {{"get_live_categories", "get_live_streams"}, {"get_vod_categories", "get_vod_streams"}};
  end_to_end(state, [&] {
    const api::Account& a = provider().account;
    auto cats = api::get(a.api(actions[state.range(0)][0]));
    auto items = api::get(a.api(actions[state.range(0)][1]));
    if (!cats || !items) return size_t{0};
    api::write_snapshot(a, kind, *cats, *items);
    return lists_ready(kind, api::lists_from(*cats, *items, kind));
  });
}
BENCHMARK(BM_CatalogToListsLanded)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same catalogue from the snapshot the request wrote.
void BM_CatalogFromSnapshot(benchmark::State& state) {
  auto kind = static_cast<api::Kind>(state.range(0));
  const api::Account& a = provider().account;
  api::reset_markers();
  api::catalog({a, kind});
  double peak = 0;
  size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    long base = peak_start();
    state.ResumeTiming();
    auto lists = api::snapshot_lists(a, kind);
    n = lists ? lists_ready(kind, std::move(*lists)) : 0;
    state.PauseTiming();
    peak = std::max(peak, peak_mib(base));
    state.ResumeTiming();
  }
  state.counters["items"] = static_cast<double>(n);
  state.counters["peak_mib"] = peak;
  if (auto p = api::snapshot_path(a, kind))
    state.counters["file_mib"] = static_cast<double>(std::filesystem::file_size(*p)) / (1 << 20);
}
BENCHMARK(BM_CatalogFromSnapshot)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Reading the get_live_streams bytes into records: with the name tidying of a live list, and
// without it (the same bytes read as films).
void BM_ReadLiveStreamBytes(benchmark::State& state) {
  const std::string& text = provider().answers.at("get_live_streams");
  auto kind = state.range(0) ? api::Kind::Live : api::Kind::Movie;
  size_t n = 0;
  long base = peak_start();
  for (auto _ : state) {
    auto items = api::parse_items_text(text, kind);
    n = items ? items->size() : 0;
    benchmark::DoNotOptimize(items);
  }
  state.counters["peak_mib"] = peak_mib(base);
  state.counters["items"] = static_cast<double>(n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLiveStreamBytes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Heap bytes in use: the allocator's small-block arenas (every thread's) and its mapped blocks.
size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// What a live catalogue of 200,000 channels holds at rest, per channel: the records as read from
// the provider's answer (names tidied) with every text they own, counted as the allocator's growth
// while they live; then with the catalogue's indexes after a fill. The answer's bytes are made
// before counting starts.
void BM_CatalogueHeldPerChannel(benchmark::State& state) {
  const std::string& text = provider().answers.at("get_live_streams");
  double records = 0, with_indexes = 0;
  size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const size_t before = heap_in_use();
    state.ResumeTiming();
    auto items = api::parse_items_text(text, api::Kind::Live);
    state.PauseTiming();
    n = items ? items->size() : 0;
    if (n) {
      records = static_cast<double>(heap_in_use() - before) / static_cast<double>(n);
      app::Catalog live;
      live.fill({}, std::move(*items));
      with_indexes = static_cast<double>(heap_in_use() - before) / static_cast<double>(n);
      // Freed here rather than on the catalogue's freeing thread, before the next count starts.
      std::vector<api::Item> back = live.items.take();
    }
    state.ResumeTiming();
  }
  state.counters["channels"] = static_cast<double>(n);
  state.counters["record_bytes"] = static_cast<double>(sizeof(api::Item));
  state.counters["held_bytes_per_channel"] = records;
  state.counters["with_indexes_per_channel"] = with_indexes;
}
BENCHMARK(BM_CatalogueHeldPerChannel)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
