// Pay-per-view events: titles cleaned from names and guides, and the events of one run.
#include <gtest/gtest.h>

#include <climits>

#include "sportsmatch/ppv.hpp"
#include "sportsmatch/times.hpp"

namespace tulvitv::sportsmatch {
namespace {

using testing::H;
using testing::kDay0;

TEST(PpvTitle, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"8:00 PM ET | Title Fight Night: Main Card", "Title Fight Night: Main Card"},
      {"PPV 1: Big Fight Night", "Big Fight Night"},
      {"Event 12 - Title Bout", "Title Bout"},
      {"PPV: Title Bout", "Title Bout"},
      {"Events 3: Title Bout", "Events 3: Title Bout"},
      {"PPV 1 | Main Event", "Main Event"},
      {"  Title Fight Night  ", "Title Fight Night"},
      {"20:00 |   ", ""},        // nothing after the time: the whole text, numbering words only
      {"- Title Bout", "Title Bout"},  // an empty prefix is a numbering prefix
      {"PPV 01 HD", ""},
      {"Event 5", ""},
      {"Backup Channel", ""},
      {"CH 12 FHD", ""},
      {"PPV 1: No Event Scheduled", ""},
      {"PPV 1: TBA", ""},
      {"TBA Fight", "TBA Fight"},
      {"Off-Air", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ppv_title(c.in), c.out) << c.in;
}

struct Fixture {
  std::vector<LiveChannel> channels;
  PlainGuide guide;
  TakenPairs taken;

  Fixture& channel(int64_t id, std::string name, std::string epg = "") {
    channels.push_back({id, std::move(name), std::move(epg)});
    return *this;
  }
  Fixture& prog(const std::string& epg, std::string title, int64_t start, int64_t stop) {
    guide[epg].push_back({std::move(title), "", start, stop});
    return *this;
  }
  std::vector<events::Event> run(int64_t now = kDay0) const { return ppv_events(channels, share(guide), taken, now); }
};

// (title, start) of each event.
std::vector<std::pair<std::string, int64_t>> titles(const std::vector<events::Event>& evs) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const auto& e : evs) out.emplace_back(e.title, e.start);
  return out;
}

TEST(PpvEvents, OneFightOnTwoChannels) {
  Fixture f;
  f.channel(1, "PPV 1", "p1").channel(2, "PPV 2", "p2");
  f.prog("p1", "PPV 1: Champ vs Challenger", kDay0 + H, kDay0 + 4 * H);
  f.prog("p1", "PPV 1: Champ vs Challenger", kDay0 + H, kDay0 + 4 * H);
  f.prog("p2", "Event 2 - CHAMP vs. Challenger!", kDay0 + H, kDay0 + 4 * H);
  auto evs = f.run();
  ASSERT_EQ(evs.size(), 1u);
  const auto& e = evs[0];
  EXPECT_EQ(e.league, "PPV");
  EXPECT_EQ(e.title, "Champ vs Challenger");
  EXPECT_EQ(e.teams, (std::vector<std::string>{"Champ", "Challenger"}));
  EXPECT_EQ(e.state, "pre");
  EXPECT_EQ(e.start, kDay0 + H);
  EXPECT_EQ(e.end, 0);
  EXPECT_FALSE(e.game);
  ASSERT_EQ(e.broadcasts.size(), 2u);
  EXPECT_EQ(e.broadcasts[0], (events::Broadcast{"PPV 1", "", "PPV 1: Champ vs Challenger", 1, false}));
  EXPECT_EQ(e.broadcasts[1].channel_id, 2);
  EXPECT_EQ(e.broadcasts[1].programme_title, "Event 2 - CHAMP vs. Challenger!");
}

TEST(PpvEvents, ListedProgrammesInsideTheWindow) {
  Fixture f;
  f.channel(1, "PPV 1", "p1");
  f.prog("p1", "Early Card", kDay0 - 12 * H, kDay0 - 11 * H);      // exactly 12 h back
  f.prog("p1", "Prelims", kDay0 - 12 * H + 1, kDay0 - 11 * H);     // just inside
  f.prog("p1", "Marathon Card", kDay0, kDay0 + 12 * H + 1);        // lasts 43,201 s
  f.prog("p1", "Main Card", kDay0 + 2 * H, kDay0 + 5 * H);
  f.prog("p1", "Next Week", kDay0 + 48 * H, kDay0 + 50 * H);       // exactly 48 h ahead
  f.prog("p1", "Broken", kDay0 + 3 * H, kDay0 + 3 * H);            // lasts nothing
  EXPECT_EQ(titles(f.run()), (std::vector<std::pair<std::string, int64_t>>{{"Prelims", kDay0 - 12 * H + 1},
                                                                             {"Main Card", kDay0 + 2 * H}}));
  // Listed programmes all outside the window: nothing, even with a programme on now.
  Fixture g;
  g.channel(1, "PPV 1", "p1");
  g.prog("p1", "Old Card", kDay0 - 20 * H, kDay0 - 19 * H).prog("p1", "Replay Block", kDay0 - H, kDay0 + 20 * H);
  EXPECT_TRUE(g.run().empty());
}

TEST(PpvEvents, OnNowAndChannelName) {
  Fixture f;
  f.channel(1, "PPV 1", "p1").prog("p1", "Title Fight Night", kDay0 - 6 * H, kDay0 + 18 * H);
  f.channel(2, "PPV 2", "p2").prog("p2", "No Event", kDay0 - 6 * H, kDay0 + 18 * H);
  f.channel(3, "PPV 3: Title Fight");
  f.channel(4, "PPV 3");
  f.channel(5, "PPV 5: Grudge Match", "missing");
  auto evs = f.run();
  EXPECT_EQ(titles(evs), (std::vector<std::pair<std::string, int64_t>>{
                             {"Title Fight Night", kDay0}, {"Title Fight", kDay0}, {"Grudge Match", kDay0}}));
  EXPECT_EQ(evs[0].broadcasts[0].programme_title, "Title Fight Night");
  EXPECT_EQ(evs[1].broadcasts[0].programme_title, "");
}

TEST(PpvEvents, ChannelsTakenByAGame) {
  auto with_game_in = [](int64_t offset) {
    Fixture f;
    f.channel(1, "PPV 1", "p1").prog("p1", "Main Card", kDay0 + H, kDay0 + 3 * H);
    f.channel(2, "PPV 2: Title Fight");
    // A game on channel 1 `offset` after its programme, one on channel 2 nine hours and `offset`
    // after now, and one on another channel.
    f.taken = {{1, kDay0 + H + offset}, {2, kDay0 + 9 * H + offset}, {3, kDay0 + H}};
    return titles(f.run());
  };
  using T = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(with_game_in(2 * H), (T{}));
  EXPECT_EQ(with_game_in(3 * H), (T{{"Main Card", kDay0 + H}, {"Title Fight", kDay0}}));
  EXPECT_EQ(with_game_in(-2 * H), (T{}));
}

TEST(PpvEvents, TimesOfAnySize) {
  for (int64_t now : {INT64_MIN, INT64_MAX}) {
    Fixture f;
    f.channel(1, "PPV 1", "p1").prog("p1", "Main Card", INT64_MIN, INT64_MAX).prog("p1", "Card", now, now);
    f.channel(2, "PPV 2", "p2").prog("p2", "Late Card", INT64_MAX - 10, INT64_MAX);
    f.channel(3, "PPV 3: Fight");
    f.taken = {{3, INT64_MIN}, {2, INT64_MAX}};
    EXPECT_LE(f.run(now).size(), 3u);
  }
}

}  // namespace
}  // namespace tulvitv::sportsmatch
