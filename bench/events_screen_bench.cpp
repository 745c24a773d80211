// One frame's decisions of the Live Sports & Events screen, nothing memoised: today's list of 300
// events over a Live catalogue of 50,000 channels, the chips and their filter, the day tags, and
// per row the channel match, second line, pictures and menu, plus one details dialog's status and
// channels. Goal: under 2 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/catalog/catalog.hpp"
#include "app/events_ui/rules.hpp"
#include "events/artwork.hpp"
#include "events/lists.hpp"

namespace {

using namespace tulvitv;

// Builds one fixed set of channels and events outside the timed loop, then runs the screen's rules
// over it in the order their data needs. The listed events give the chips, the settled chip
// filters the list, and the filtered list feeds the day tags, the rows and the dialog. Names and
// icons are looked up in the catalogue by channel id. Sizes and flags from the results are summed,
// so that the work counts as used.
struct Setup {
  app::Catalog live;
  std::vector<events::Event> events;
  std::set<std::string> followed{"Chicago Bears", "Arsenal", "Georgia"};
  int64_t now = 1'765'800'000;

  Setup() {
    std::mt19937 rng(66);
    std::vector<api::Item> items;
    items.reserve(50'000);
    for (int64_t k = 1; k <= 50'000; ++k) {
      api::Item it;
      it.id = k;
      it.name = "Channel " + std::to_string(k) + (k % 97 == 0 ? " Replay" : "");
      it.category_id = std::to_string(k % 40);
      // The remainder leaves 500 different picture addresses, each shared by 100 channels.
      it.icon = "https://pics.test/" + std::to_string(k % 500) + ".png";
      items.push_back(std::move(it));
    }
    live.fill({api::Category{"1", "Sports"}}, std::move(items));
    static const char* leagues[] = {"NFL", "NBA", "NCAA Football", "Premier League", "PPV", "UFC", "NHL", "MLS"};
    for (int i = 0; i < 300; ++i) {
      events::Event e;
      e.league = leagues[i % std::size(leagues)];
      e.title = "Team " + std::to_string(i) + " vs Side " + std::to_string(i * 7 % 300);
      e.teams = events::split_teams(e.title);
      // Starts run two minutes apart from two hours ago, so event 60 starts exactly at now: events
      // 0 to 60 are in play and the other 239 are still to come. At three hours each, even the
      // first ends an hour after now.
      e.start = now - 7200 + i * 120;
      e.end = e.start + 10'800;
      e.state = e.start <= now ? "in" : "pre";
      if (e.state == "in") e.score = {"1", "2"};
      for (int b = 0; b < 4; ++b) {
        events::Broadcast bc;
        // Ids run from 1 to 60,000 and the catalogue stops at 50,000, so about one lookup in six
        // finds nothing.
        bc.channel_id = static_cast<int64_t>(rng() % 60'000) + 1;  // some not on this provider
        bc.channel_name = "Network " + std::to_string(b);
        bc.flag = b == 2;
        e.broadcasts.push_back(std::move(bc));
      }
      events.push_back(std::move(e));
    }
  }
};

void BM_EventsFrameDecisions(benchmark::State& state) {
  Setup s;
  const app::Catalog* live = &s.live;
  const events::Lookup lookup = [live](int64_t id) -> std::optional<std::string> {
    const api::Item* it = live->item(id);
    if (!it) return std::nullopt;
    return it->name;
  };
  const events::IconLookup icons = [live](int64_t id) -> std::optional<std::string> {
    const api::Item* it = live->item(id);
    if (!it) return std::nullopt;
    return it->icon;
  };
  namespace ui = app::events_ui;
  for (auto _ : state) {
    size_t work = 0;
    auto listed = events::listed_here(s.events, s.now, lookup);
    auto chips = ui::league_chips(listed, s.followed.size());
    std::string pick = "__all";
    ui::settle_pick(pick, chips);
    // The list is given away here, so the chips have to be made from it first.
    const auto shown = ui::chip_filter(std::move(listed), pick, s.followed);
    const auto tags = ui::day_tags(shown, s.now);
    for (const auto& e : shown) {
      const auto channels = events::match_channels(e.broadcasts, lookup);
      work += ui::second_line(e, channels).size();
      work += ui::wide_pictures(e, &icons).size();
      work += ui::row_menu(e, channels, s.now, s.followed).size();
      work += ui::shown_score(e, s.now, true).has_value();
      work += ui::progress_shown(e, s.now);
    }
    // front() needs at least one event, so the dialog's part is left out when the filter leaves
    // none.
    if (!shown.empty()) {
      const auto& e = shown.front();
      const auto ch = ui::dialog_channels(e.broadcasts, lookup);
      for (const auto& b : ch) work += ui::watch_label(b).size();
      work += ui::dialog_status(e, s.now, true).text.size();
      work += events::artwork(e, &icons).size();
    }
    benchmark::DoNotOptimize(work);
    benchmark::DoNotOptimize(tags);
  }
}
BENCHMARK(BM_EventsFrameDecisions)->Unit(benchmark::kMicrosecond);

}  // namespace
