// The sports matcher over a large provider: 300 games against 5,000 / 20,000 / 50,000 live
// channels with 20 programmes each inside the run's window (goal: 50,000 channels under 2 s on one
// core), and the pay-per-view scan of 50 and 500 channels with 48 hours of programmes. Each
// iteration does what tools/match does: match with kinds and list the report lines. "peak_mib" is
// the resident high-water mark above the start of the run (the allocator trimmed first).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sportsmatch/match.hpp"
#include "sportsmatch/ppv.hpp"
#include "sportsmatch/report.hpp"
#include "peak.hpp"

namespace {

using namespace tulvitv;
using bench::peak_mib;
using bench::peak_start;
using sportsmatch::Guide;
using sportsmatch::LiveChannel;

constexpr int64_t kStart = 1'773'100'800;  // 2026-03-10 00:00 UTC
constexpr int64_t H = 3'600;




// With the 15 nicknames these 20 cities make 300 different teams. `games` and `provider` both draw
// on the two lists, which is how channel and programme names come to mention scheduled teams.
const char* kCities[] = {"Northport", "Eastvale", "Lakeside", "Hillcrest", "Riverton", "Stonebridge", "Ashford",
                         "Bayview", "Cedar Falls", "Dunmore", "Elmwood", "Fairhaven", "Glenrock", "Harbor City",
                         "Ironwood", "Juniper", "Kingsport", "Lowell", "Maple Grove", "Newbury"};
const char* kNicks[] = {"Otters", "Herons", "Foxes", "Badgers", "Pilots", "Comets", "Miners", "Rangers",
                        "Wolves", "Hawks", "Bears", "Sharks", "Lynx", "Falcons", "Titans"};
// Used both for the games' broadcasters and for the network feeds' channel names, so the matcher
// has real pairs to find.
const char* kNetworks[] = {"ZSN", "ZSN+", "Arena Sports", "Arena Sports 1", "Pitch TV", "Court Network",
                           "Rink One", "Diamond TV", "Goal Channel", "FOX", "ABC", "Sportline"};
const char* kLeagues[] = {"NBA", "NHL", "MLB", "NFL", "Premier League", "NCAA Football", "MLS", "WNBA"};

// Builds `n` games from a fixed seed, so repeated runs of one build measure the same schedule.
std::vector<events::Event> games(int n) {
  std::vector<events::Event> out;
  std::mt19937 rng(64);
  for (int k = 0; k < n; ++k) {
    auto g = std::make_shared<sportsmatch::Game>();
    // The city changes with every index and the nickname after every 20: team 45 is city 5 with
    // nickname 2, Stonebridge Foxes. Indexes repeat after 300, so in a schedule of 300 games each
    // pairing comes twice (games 0 and 150). Abbreviations are shared too: Northport Herons and
    // Northport Hawks are both "NoH".
    auto team = [&](int t) {
      sportsmatch::Team tm;
      tm.short_name = kCities[t % std::size(kCities)];
      tm.nickname = kNicks[(t / std::size(kCities)) % std::size(kNicks)];
      tm.name = tm.short_name + " " + tm.nickname;
      tm.abbreviation = tm.short_name.substr(0, 2) + tm.nickname.substr(0, 1);
      return tm;
    };
    g->id = "g" + std::to_string(k);
    g->league = kLeagues[k % std::size(kLeagues)];
    g->home = team(2 * k);
    g->away = team(2 * k + 1);
    // The two draws are independent, so a game can list the same network twice.
    g->broadcasters = {kNetworks[rng() % std::size(kNetworks)], kNetworks[rng() % std::size(kNetworks)]};
    // Games go round three days and start on a full hour from 12:00 to 23:00 UTC. Game 4 falls on
    // day 1, and a draw of 7 puts it at 19:00 on 11 March.
    g->start = kStart + (k % 3) * 86'400 + (12 + rng() % 12) * H;
    g->tbd = k % 50 == 0;
    events::Event e;
    e.title = g->away.name + " vs " + g->home.name;
    e.start = g->start;
    // The pointer is given away last, because the title and start above still read through `g`.
    e.game = std::move(g);
    out.push_back(std::move(e));
  }
  return out;
}

// Most channels carry nothing of the schedule; a few are network feeds or game channels, and a
// few programmes name a game.
struct Provider {
  std::vector<LiveChannel> channels;
  std::shared_ptr<const Guide> guide;
};

// Makes `n` channels, each with its own guide list of back-to-back programmes that fill `span`
// seconds. `progs_per_channel` must be above zero, as the span is divided by it.
Provider provider(int n, int progs_per_channel, int64_t span) {
  std::mt19937 rng(65);
  const char* countries[] = {"UK", "US", "DE", "FR", "CA", "ES"};
  const char* kinds[] = {"Movies", "News", "Kids", "Music", "Docs", "Comedy", "Drama", "Sport"};
  const char* shows[] = {"Evening News", "The Long Film", "Cartoon Hour", "Top Hits", "Wild Planet",
                         "Stand-Up Night", "Courtroom", "Sports Tonight", "College Football Tonight",
                         "Cooking Live", "Weather", "Talk Show"};
  Provider p;
  sportsmatch::PlainGuide plain;
  for (int k = 0; k < n; ++k) {
    LiveChannel c;
    c.id = 1000 + k;
    c.epg_id = "ch" + std::to_string(k) + ".tv";
    // One draw of 0 to 99 picks the sort of channel: 3% network feeds, 2% game channels, 95%
    // fillers. For 50,000 channels that is about 1,500, 1,000 and 47,500.
    int r = static_cast<int>(rng() % 100);
    std::string country = countries[rng() % std::size(countries)];
    if (r < 3) {
      c.name = country + ": " + kNetworks[rng() % std::size(kNetworks)] + " HD";
    } else if (r < 5) {
      c.name = std::string("NBA 0") + std::to_string(rng() % 9) + ": " + kNicks[rng() % std::size(kNicks)] + " vs " +
               kNicks[rng() % std::size(kNicks)] + " 7:30 PM";
    } else {
      c.name = country + ": " + kinds[rng() % std::size(kinds)] + " " + std::to_string(k) + " FHD";
    }
    auto& list = plain[c.epg_id];
    // Four days over 20 programmes gives slots of 17,280 seconds, or 4.8 hours. The first starts
    // an hour before `kStart`.
    const int64_t step = span / progs_per_channel;
    for (int j = 0; j < progs_per_channel; ++j) {
      api::Programme pr;
      pr.start = kStart - H + j * step;
      pr.stop = pr.start + step;
      // About one title in 200 names a team and a city, some 5,000 of the million programmes at
      // the largest size. The others come from 12 shows with 500 numbers, so many titles repeat
      // across channels.
      if (rng() % 200 == 0)
        pr.title = std::string(kNicks[rng() % std::size(kNicks)]) + " at " + kCities[rng() % std::size(kCities)];
      else
        pr.title = std::string(shows[rng() % std::size(shows)]) + " " + std::to_string(rng() % 500);
      list.push_back(std::move(pr));
    }
    p.channels.push_back(std::move(c));
  }
  p.guide = std::make_shared<Guide>(sportsmatch::share(std::move(plain)));
  return p;
}

void BM_Fill(benchmark::State& state) {
  const auto schedule = games(300);
  // Twenty programmes inside the run's window (three days of games, one day before, 36 h after).
  const Provider prov = provider(static_cast<int>(state.range(0)), 20, 4 * 86'400);
  double peak = 0;
  size_t lines = 0, matched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // `fill` adds broadcasts to the events it gets, so each round needs a fresh copy. It is made
    // before `peak_start`, which keeps it out of both the time and the memory figure.
    auto evs = schedule;
    long base = peak_start();
    state.ResumeTiming();
    sportsmatch::KindsById kinds;
    sportsmatch::fill(evs, prov.channels, *prov.guide, &kinds);
    lines = sportsmatch::report_lines(evs, kinds).size();
    state.PauseTiming();
    peak = std::max(peak, peak_mib(base));
    // Set back to zero each round, so the counter tells the broadcasts of one run, not the sum of
    // three.
    matched = 0;
    for (const auto& e : evs) matched += e.broadcasts.size();
    state.ResumeTiming();
  }
  state.counters["peak_mib"] = peak;
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["broadcasts"] = static_cast<double>(matched);
}
BENCHMARK(BM_Fill)->Arg(5'000)->Arg(20'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PpvEvents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(66);
  std::vector<LiveChannel> chans;
  sportsmatch::PlainGuide plain;
  const char* titles[] = {"PPV {n}: Fight Night {k}", "Event {n} - Title Bout {k}", "No Event Scheduled",
                          "8:00 PM ET | Main Card {k}", "Off-Air", "PPV {n} HD"};
  for (int k = 0; k < n; ++k) {
    LiveChannel c{5000 + k, "PPV " + std::to_string(k), "ppv" + std::to_string(k)};
    auto& list = plain[c.epg_id];
    // Sixty hours in steps of three give 20 programmes a channel, the last ending exactly 48 hours
    // after `kStart`.
    for (int64_t t = kStart - 12 * H; t < kStart + 48 * H; t += 3 * H) {
      std::string title = titles[rng() % std::size(titles)];
      // Both placeholders are three characters long, hence the fixed length in `replace`. For
      // channel 7 and a draw of 12, "PPV {n}: Fight Night {k}" becomes "PPV 7: Fight Night 12"; a
      // title without a placeholder stays as it is.
      for (auto [key, val] : {std::pair{"{n}", std::to_string(k)}, std::pair{"{k}", std::to_string(rng() % 20)}})
        if (auto at = title.find(key); at != std::string::npos) title.replace(at, 3, val);
      list.push_back({title, "", t, t + 3 * H});
    }
    chans.push_back(std::move(c));
  }
  const auto guide = std::make_shared<Guide>(sportsmatch::share(std::move(plain)));
  sportsmatch::TakenPairs taken;
  // These ids run from 1000 to 1999 and the channels' from 5000, so no pair belongs to a channel
  // of this run. The list adds its size to the work without claiming any of the programmes.
  for (int k = 0; k < 1'000; ++k) taken.emplace_back(1000 + k, kStart + (k % 48) * H);
  // The high-water mark of one call, measured once before the timed ones.
  const long base = peak_start();
  benchmark::DoNotOptimize(sportsmatch::ppv_events(chans, *guide, taken, kStart));
  state.counters["peak_mib"] = peak_mib(base);
  size_t events = 0;
  for (auto _ : state) {
    // The time passed is `kStart`, not the clock's, so it keeps its place in the made-up guide
    // whatever day the bench runs.
    auto evs = sportsmatch::ppv_events(chans, *guide, taken, kStart);
    events = evs.size();
    benchmark::DoNotOptimize(evs);
  }
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_PpvEvents)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
