// The demo's made-up sports schedule, laid out around the current time.
#include <array>

#include "demo/demo.hpp"
#include "platform/env.hpp"

namespace tulvitv::demo {
namespace {

// One channel that carries a game; `local` ends up as the broadcast's `flag`.
struct Cast {
  int64_t id;
  bool local;
};

// An id without a case yields an empty view, so a new id in the tables needs one here for its
// broadcast to have a name.
std::string_view sports_channel(int64_t id) {
  switch (id) {
    case 1004: return "Sport One";
    case 1005: return "Sport Two";
    case 1006: return "Goal Zone";
    case 1007: return "Arena Extra";
  }
  return {};
}

// The teams come from the title through `split_teams`, which needs a separator word between two
// others: "Georgia Tech at Georgia" gives two teams, "UFC Fight Night: Prelims" gives none.
events::Event game(std::string_view league, std::string_view title, int64_t start, bool live,
                   std::initializer_list<Cast> casts) {
  events::Event e;
  e.league = std::string(league);
  e.title = std::string(title);
  e.teams = events::split_teams(title);
  e.state = live ? "in" : "pre";
  for (const Cast& c : casts) {
    events::Broadcast b;
    b.channel_name = std::string(sports_channel(c.id));
    b.note = "HD";
    b.channel_id = c.id;
    b.flag = c.local;
    e.broadcasts.push_back(std::move(b));
  }
  if (live) {
    // Live games start out with the same score; `Event::score_line` gives a line only when there
    // are exactly two entries.
    e.score = {"17", "21"};
    e.clock = "4:10 - 3rd";
  }
  e.start = start;
  // Three hours long: a game begun at now - 3'600 ends at now + 7'200, so the live rows are on now
  // by their times as well as by their state.
  e.end = start + 10'800;
  // Set for the games of both tables; the `made_up` argument of `schedule_for` only chooses which
  // table is built.
  e.made_up = true;
  return e;
}

void rescore(events::Event& e, std::string_view a, std::string_view b, std::string_view clock) {
  e.score = {std::string(a), std::string(b)};
  e.clock = std::string(clock);
}

}  // namespace

std::pair<std::string, std::vector<events::Event>> schedule_for(int64_t now, bool made_up) {
  std::vector<events::Event> g;
  if (!made_up) {
    g.push_back(game("NCAA Football", "Georgia Tech at Georgia", now - 3'600, true, {{1004, true}, {1005, false}}));
    g.push_back(game("NCAA Basketball", "Kansas vs Kentucky", now - 1'800, true, {{1007, true}}));
    g.push_back(game("NCAA Basketball", "Gonzaga vs Baylor", now - 1'200, true, {}));
    g.push_back(game("NCAA Basketball", "UCLA vs Arizona", now - 900, true, {}));
    g.push_back(game("NCAA Basketball", "Purdue vs Houston", now - 600, true, {}));
    g.push_back(game("NBA", "Boston Celtics vs New York Knicks", now - 2'400, true, {{1006, false}}));
    g.push_back(game("NBA", "Denver Nuggets vs Phoenix Suns", now - 1'800, true, {}));
    g.push_back(game("NBA", "Miami Heat vs Chicago Bulls", now - 1'500, true, {}));
    g.push_back(game("NHL", "Toronto Maple Leafs vs Montreal Canadiens", now - 2'700, true, {}));
    g.push_back(game("NHL", "Edmonton Oilers vs Calgary Flames", now - 2'000, true, {}));
    g.push_back(game("Premier League", "Arsenal vs Chelsea", now - 3'000, true, {}));
    g.push_back(game("UFC", "UFC Fight Night: Prelims", now - 1'000, true, {}));
    g.push_back(game("MLS", "LA Galaxy vs Seattle Sounders", now - 2'200, true, {}));
    g.push_back(game("NFL", "Chicago Bears vs Green Bay Packers", now + 7'200, false, {{1006, false}}));
    // 26 hours ahead, so it falls on a later day than `now`.
    g.push_back(game("NCAA Basketball", "Duke vs North Carolina", now + 93'600, false, {{1007, true}}));
    g.push_back(game("Boxing", "Title Fight Night PPV", now + 180'000, false, {}));
    return {"Week 13", std::move(g)};
  }
  // Has to equal `events::kHouseLeague`, the text by which `events::artwork` picks the house
  // league's picture.
  constexpr std::string_view L = "Tulvi League";
  g.push_back(game(L, "Juniper Falls vs Big Buck Rovers", now - 3'600, true, {{1004, true}, {1005, false}}));
  g.push_back(game(L, "Tulvi City vs Lantern Bay", now - 1'800, true, {{1006, true}}));
  g.push_back(game(L, "Ember Ridge vs Kestrel Harbour", now - 1'200, true, {{1007, true}}));
  g.push_back(game(L, "Sintel Athletic vs Llama Valley Wanderers", now + 7'200, false, {{1006, false}}));
  g.push_back(game(L, "Lantern Bay vs Juniper Falls", now + 14'400, false, {{1004, true}}));
  g.push_back(game(L, "Big Buck Rovers vs Ember Ridge", now + 93'600, false, {{1007, true}}));
  // The indices follow the push order: the three live games have to stay first, in this order, or
  // a score lands on the wrong game.
  rescore(g[0], "17", "21", "4:10 - 3rd");
  rescore(g[1], "2", "1", "62'");
  rescore(g[2], "48", "52", "Q2 3:41");
  return {std::string(), std::move(g)};
}

std::pair<std::string, std::vector<events::Event>> schedule(const Clock& clock) {
  const bool made_up = platform::env().get("KESTO_MADE_UP").has_value();
  int64_t ms = clock();
  // Rounds down, where plain division rounds toward zero: -1500 ms gives -1 with remainder -500,
  // hence -2.
  int64_t now = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  return schedule_for(now, made_up);
}

}  // namespace tulvitv::demo
