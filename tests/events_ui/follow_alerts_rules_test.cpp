// The Follow Teams dialog's candidates and filter, and the game alerts' scan, queue and keys.
#include <gtest/gtest.h>

#include "app/events_ui/rules.hpp"

namespace tulvitv::app::events_ui {
namespace {

events::Event ev(std::string league, std::string title, std::vector<std::string> teams, bool broadcast) {
  events::Event e;
  e.league = std::move(league);
  e.title = std::move(title);
  e.teams = std::move(teams);
  if (broadcast) e.broadcasts.push_back(events::Broadcast{"One", "", "", 1, false});
  return e;
}

TEST(FollowRules, Candidates) {
  // Nothing loaded, nothing followed: exactly the 32 clubs, in byte order.
  const auto fixed = follow_candidates(nullptr, {});
  ASSERT_EQ(fixed.size(), 32u);
  EXPECT_TRUE(std::is_sorted(fixed.begin(), fixed.end()));
  EXPECT_EQ(fixed.front(), "Arizona Cardinals");
  EXPECT_EQ(fixed.back(), "Washington Commanders");

  std::vector<events::Event> events{
      ev("MLS", "LA Galaxy vs Seattle", {"LA Galaxy", "Seattle"}, false),
      ev("NFL", "Bears at Cowboys", {"Chicago Bears", "Dallas Cowboys"}, true),  // both fixed: once each
      ev("Tulvi League", "Ember vs Kestrel", {"Ember Ridge", "Kestrel Harbour"}, false),
  };
  const auto c = follow_candidates(&events, {"La Galaxy", "Old Name FC"});
  EXPECT_EQ(c.size(), 32u + 4u);
  for (const char* n : {"LA Galaxy", "La Galaxy", "Seattle", "Old Name FC"})
    EXPECT_NE(std::find(c.begin(), c.end(), n), c.end()) << n;
  // A house league event without broadcasts offers no team, until it has one.
  EXPECT_EQ(std::find(c.begin(), c.end(), "Ember Ridge"), c.end());
  events[2].broadcasts.push_back(events::Broadcast{});
  const auto c2 = follow_candidates(&events, {});
  EXPECT_NE(std::find(c2.begin(), c2.end(), "Ember Ridge"), c2.end());
  EXPECT_TRUE(std::is_sorted(c2.begin(), c2.end()));
}

TEST(FollowRules, FilterAndClosing) {
  const std::vector<std::string> c{"Dallas Cowboys", "New York Jets", "S\xC3\xA3o Paulo", "\xC3\x89lan FC"};
  EXPECT_EQ(follow_filter(c, "dallas"), (std::vector<std::string>{"Dallas Cowboys"}));
  EXPECT_TRUE(follow_filter(c, "sao").empty());  // no accent folding
  EXPECT_EQ(follow_filter(c, "S\xC3\x83O"), (std::vector<std::string>{"S\xC3\xA3o Paulo"}));  // full lower-casing
  EXPECT_EQ(follow_filter(c, "\xC3\xA9lan"), (std::vector<std::string>{"\xC3\x89lan FC"}));
  EXPECT_EQ(follow_filter(c, " ").size(), 4u);  // one space: the names holding a space
  EXPECT_EQ(follow_filter({"Arsenal", "New York Jets"}, " "), (std::vector<std::string>{"New York Jets"}));
  EXPECT_EQ(follow_filter(c, "").size(), 4u);

  EXPECT_EQ(follow_explain(0), "Their games gather under My teams.");
  EXPECT_EQ(follow_explain(2), "Following 2. Their games gather under My teams.");

  using S = std::set<std::string>;
  EXPECT_EQ(follow_closed(S{}, S{"Dallas Cowboys"}, "NBA"), "__mine");
  EXPECT_EQ(follow_closed(S{"A"}, S{"A"}, "NBA"), "NBA");          // no change
  EXPECT_EQ(follow_closed(S{"A"}, S{}, "__mine"), "__mine");       // the last one unfollowed
  EXPECT_EQ(follow_closed(std::nullopt, S{"A"}, "NBA"), "NBA");    // no snapshot
}

store::Reminder rem(int64_t id, int64_t start, std::string title = "Show") {
  return store::Reminder{id, "Channel " + std::to_string(id), std::move(title), start, start + 3600};
}

TEST(AlertRules, DueScan) {
  const int64_t now = 1'000'000;
  Alerted alerted;
  std::vector<Alert> queue;
  due_scan({rem(1, now), rem(2, now - 59), rem(3, now - 60), rem(4, now + 1)}, now, false, {}, 5.0, alerted, queue);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].reminder.stream_id, 1);
  EXPECT_EQ(queue[1].reminder.stream_id, 2);
  EXPECT_EQ(queue[0].shown_at, 5.0);
  // Once per (stream id, start) per run.
  due_scan({rem(1, now)}, now + 10, false, {}, 6.0, alerted, queue);
  EXPECT_EQ(queue.size(), 2u);

  // Kids mode: none, and nothing comes back once the window has passed.
  Alerted a2;
  std::vector<Alert> q2;
  due_scan({rem(5, now)}, now, true, {}, 0, a2, q2);
  EXPECT_TRUE(q2.empty());
  due_scan({rem(5, now)}, now + 60, false, {}, 0, a2, q2);
  EXPECT_TRUE(q2.empty());

  // A playing channel's reminder is marked all the same: switching away brings no card.
  Alerted a3;
  std::vector<Alert> q3;
  due_scan({rem(7, now)}, now, false, {7}, 0, a3, q3);
  EXPECT_TRUE(q3.empty());
  due_scan({rem(7, now)}, now + 30, false, {}, 0, a3, q3);
  EXPECT_TRUE(q3.empty());

  // Watching a queued alert's channel drops it, the others keep their order.
  std::vector<Alert> q4{{rem(1, now), 0}, {rem(2, now), 0}, {rem(3, now), 0}};
  drop_playing(q4, {2});
  ASSERT_EQ(q4.size(), 2u);
  EXPECT_EQ(q4[1].reminder.stream_id, 3);
}

TEST(AlertRules, FramesOnlyWhileSomethingCanCome) {
  const int64_t now = 1'000'000;
  Alerted alerted;
  EXPECT_FALSE(alert_pending({}, now, false, alerted));
  EXPECT_TRUE(alert_pending({rem(1, now + 3600)}, now, false, alerted));
  EXPECT_FALSE(alert_pending({rem(1, now + 3600)}, now, true, alerted));  // Kids: nothing is alerted
  EXPECT_TRUE(alert_pending({rem(1, now - 30)}, now, false, alerted));
  alerted.insert({1, now - 30});
  EXPECT_FALSE(alert_pending({rem(1, now - 30)}, now, false, alerted));
  EXPECT_FALSE(alert_pending({rem(2, now - 60)}, now, false, alerted));  // its minute has passed
}

TEST(AlertRules, TwentySecondsEach) {
  std::vector<Alert> q{{rem(1, 0), 100.0}, {rem(2, 0), 100.0}};
  EXPECT_EQ(alert_step(q, 110.0, false), 10.0);
  EXPECT_EQ(alert_step(q, 120.0, false), 20.0);  // the first is over; the second starts its own 20 s
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].shown_at, 120.0);
  EXPECT_EQ(alert_step(q, 139.0, false), 1.0);
  EXPECT_EQ(alert_step(q, 140.0, false), std::nullopt);
  EXPECT_TRUE(q.empty());
  std::vector<Alert> q2{{rem(1, 0), 100.0}};
  EXPECT_EQ(alert_step(q2, 101.0, true), std::nullopt);  // acted on
  EXPECT_TRUE(q2.empty());
}

TEST(AlertRules, Keys) {
  // tv, pointer, text focus, keyboard open, ok, escape, dismiss known, dismiss focused
  struct Case {
    bool tv, pointer, text, osk, ok, esc, known, dfocus;
    AlertKeys want;
  } cases[] = {
      {true, false, false, false, true, false, true, true, {false, true}},    // OK on Dismiss
      {true, false, false, false, true, false, true, false, {true, false}},   // OK elsewhere
      {true, false, false, false, true, false, false, false, {true, false}},  // nothing remembered
      {true, false, true, false, true, false, true, false, {false, false}},   // a text field
      {true, false, false, true, true, false, true, false, {false, false}},   // the keyboard
      {true, true, false, false, true, false, true, false, {false, false}},   // pointer mode
      {false, false, false, false, true, false, false, false, {false, false}},  // desktop OK
      {false, false, false, false, false, true, false, false, {false, true}},   // Escape anywhere
      {true, false, true, false, false, true, false, false, {false, false}},    // not while typing
  };
  for (const auto& c : cases)
    EXPECT_EQ(alert_keys(c.tv, c.pointer, c.text, c.osk, c.ok, c.esc, c.known, c.dfocus), c.want)
        << c.tv << c.pointer << c.text << c.osk << c.ok << c.esc << c.known << c.dfocus;
}

TEST(AlertRules, DemoAlertAndLeague) {
  EXPECT_EQ(demo_alert({}, "Big Match", 100, 0), std::nullopt);
  const auto a = demo_alert({{3, "News"}, {1004, "Sport One"}}, "Big Match", 100, 2.0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->reminder, (store::Reminder{1004, "Sport One", "Big Match", 100, 10'900}));
  EXPECT_EQ(alert_words(a->reminder), "Big Match is starting on Sport One");
  EXPECT_EQ(demo_alert({{3, "News"}}, "X", 100, 0)->reminder.stream_id, 3);

  std::vector<events::Event> evs(2);
  evs[0].title = "Big Match";
  evs[0].league = "Premier League";
  evs[0].start = 50;
  evs[0].end = 0;  // three hours
  evs[1] = evs[0];
  evs[1].league = "NBA";
  EXPECT_EQ(alert_league(&evs, a->reminder), "EPL");
  EXPECT_EQ(alert_league(nullptr, a->reminder), "");
  store::Reminder late = a->reminder;
  late.start = 50 + 10'800;
  EXPECT_EQ(alert_league(&evs, late), "");
}

}  // namespace
}  // namespace tulvitv::app::events_ui
