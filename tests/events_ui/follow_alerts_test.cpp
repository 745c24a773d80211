// The Follow Teams dialog, the game alerts and the Reminders tab without a window, driven through
// the program's own input path.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/events_ui/rules.hpp"
#include "app/kit/focus.hpp"
#include "app/rest_ui/reminders.hpp"
#include "home/fixture.hpp"

namespace tulvitv::testing {
namespace {

// Drives the sports dialog, the alert cards and the Reminders tab by feeding pointer and key
// events to drawn frames, then checks the app's state. Tests first fill channels, schedule and
// reminders, then draw, since a widget can be found only once a frame has registered it. Clicks go
// to the centre of a widget looked up by label or id, or to a point worked out from the row
// layout. SetUp puts the app on the Events screen.
class SportsOverlays : public HomeApp {
 protected:
  void SetUp() override {
    HomeApp::SetUp();
    app.shell.screen = app::Screen::Events;
  }
  // Goes on past a matching label that has no known rectangle, and gives nullopt when no match has
  // one, so a test can also assert that a row is not shown.
  std::optional<ImVec2> centre_of(std::string_view label) {
    for (const auto& [id, l] : app.kit.access_labels)
      if (l == label)
        if (auto r = app::focus::where(id)) return ImVec2((r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2);
    return std::nullopt;
  }
  // Move, press and release each get their own frame; the last frame has no input and lets the
  // click's effect be drawn before the test looks again.
  void click_at(ImVec2 p) {
    driver.frame(app, {app::PointerMoved{{p.x, p.y}}});
    driver.frame(app, {app::PointerButton{{p.x, p.y}, app::Button::Primary, true}});
    driver.frame(app, {app::PointerButton{{p.x, p.y}, app::Button::Primary, false}});
    driver.frame(app);
  }
  const std::vector<app::events_ui::Alert>& queue() { return app.sports.alert_queue; }
};

TEST_F(SportsOverlays, FollowingFromTheDialogPicksMyTeams) {
  live(3);
  schedule({game("Arsenal vs Chelsea", store::now_ms() / 1000 - 60, 0, "Premier League", "in")});
  app.sports.league_pick = "Premier League";
  app.sports.follow_query = "dallas";
  app.sports.follow_open = true;
  frame();
  frame();
  // The query kept from before filters the list to one row.
  const auto row = centre_of("Dallas Cowboys");
  ASSERT_TRUE(row);
  EXPECT_FALSE(centre_of("Arizona Cardinals"));
  click_at(*row);
  EXPECT_EQ(app.store.followed_teams, (std::set<std::string>{"Dallas Cowboys"}));
  // The followed set grew from empty to one team while the dialog was open, so closing moves the
  // pick from "Premier League" to "__mine".
  tap(app::Key::Escape);
  EXPECT_FALSE(app.sports.follow_open);
  EXPECT_EQ(app.sports.league_pick, "__mine");
  EXPECT_EQ(app.sports.follow_query, "dallas");

  // Following then unfollowing before closing leaves the chip as it was.
  app.sports.league_pick = "__all";
  app.sports.follow_open = true;
  frame();
  frame();
  // The team is already followed at this point: the first click removes it and the second puts it
  // back, so the set on closing equals the set on opening. The row is looked up again before each
  // click.
  click_at(*centre_of("Dallas Cowboys"));
  click_at(*centre_of("Dallas Cowboys"));
  EXPECT_EQ(app.store.followed_teams, (std::set<std::string>{"Dallas Cowboys"}));
  tap(app::Key::Escape);
  EXPECT_EQ(app.sports.league_pick, "__all");
}

TEST_F(SportsOverlays, EscapeDismissesTheCardAndLeavesTheDialog) {
  live(3);
  const int64_t now = store::now_ms() / 1000;
  auto g = game("Big Match", now + 600, now + 4000, "Premier League");
  g.broadcasts = {cast(1, "Channel 1")};
  schedule({g});
  app.sports.event_open = g;
  // Started 5 s ago, inside the 60 s in which a reminder still raises an alert, with room to spare
  // for a slow run.
  app.store.reminders = {store::Reminder{2, "Channel 2", "Evening News", now - 5, now + 1800}};
  frame();
  frame();
  ASSERT_EQ(queue().size(), 1u);
  // One Escape closes one layer: the card takes this one, and the next reaches the dialog.
  tap(app::Key::Escape);
  EXPECT_TRUE(queue().empty());
  EXPECT_TRUE(app.sports.event_open);  // the dialog stays
  EXPECT_EQ(app.shell.screen, app::Screen::Events);
  tap(app::Key::Escape);
  EXPECT_FALSE(app.sports.event_open);
}

TEST_F(SportsOverlays, RemindersTab) {
  live(3);
  const int64_t now = store::now_ms() / 1000;
  app.store.reminders = {store::Reminder{1, "Channel 1", "Ended", now - 3600, now},
                         store::Reminder{1, "Channel 1", "On Now", now - 60, now + 30},
                         store::Reminder{2, "Channel 2", "Second", now + 600, now + 1200},
                         store::Reminder{3, "Channel 3", "Third", now + 900, now + 1800}};
  app::Gui gui;
  // Draws the tab in a bare window at the origin, so that the click points below can be computed
  // from the layout alone.
  auto tab = [&](float w, std::vector<app::Event> ev = {}) {
    driver.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(w, 700));
          ImGui::Begin("##tab", nullptr, ImGuiWindowFlags_NoDecoration);
          app.reminders(gui);
          ImGui::End();
        },
        std::move(ev));
  };
  tab(1200);
  // `end` = now is gone, a later end stays (not saved here). The later end leaves room for the
  // clock's second to turn between `now` above and the frame's own reading of it.
  ASSERT_EQ(app.store.reminders.size(), 3u);
  EXPECT_EQ(app.store.reminders[0].title, "On Now");
  EXPECT_EQ(app::rest_ui::reminder_tag(app.store.reminders[0], now), "ON NOW");
  // Remove the second of three: two left, one toast.
  // The rows are 64 high and 6 apart; "Remove" sits at the right end of each row, 12 in.
  const float y2 = 8 + 64 + 6 + 32;
  // Rows stop growing at 980, so x is 8 + 980 - 12 - 30 = 966, 30 inside the button's right edge;
  // y2 is 110, the middle of the second row.
  const float x = 8 + 980 - 12 - 30;
  tab(1200, {app::PointerMoved{{x, y2}}});
  tab(1200, {app::PointerButton{{x, y2}, app::Button::Primary, true}});
  tab(1200, {app::PointerButton{{x, y2}, app::Button::Primary, false}});
  ASSERT_EQ(app.store.reminders.size(), 2u);
  EXPECT_EQ(app.store.reminders[1].title, "Third");
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, "Reminder removed.");
  // Saves are written later, so they must be flushed before the file is read.
  app.flush_saves();
  EXPECT_NE(slurp(dir / "data.json").find("Third"), std::string::npos);
  EXPECT_EQ(slurp(dir / "data.json").find("Second"), std::string::npos);
}

TEST_F(SportsOverlays, EmptyRemindersOpenGuideAndSports) {
  app.shell.screen = app::Screen::Recordings;
  app::Gui gui;
  auto tab = [&](std::vector<app::Event> ev = {}) {
    driver.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(900, 600));
          ImGui::Begin("##tab", nullptr, ImGuiWindowFlags_NoDecoration);
          app.reminders(gui);
          ImGui::End();
        },
        std::move(ev));
  };
  tab();
  tab();
  // The two buttons stand side by side under the text; find them by the registered widgets.
  ImGuiWindow* w = ImGui::FindWindowByName("##tab");
  ASSERT_TRUE(w);
  // GetID hashes the label with the window's own seed, so these ids match only while the buttons
  // are submitted directly in "##tab", with no id pushed around them.
  const ImGuiID guide = w->GetID("Open the Full Guide"), sports = w->GetID("Open Live Sports");
  // The screen goes from Recordings to Events to Guide, so each click has to change it; a click
  // without effect fails.
  for (auto [id, want] : {std::pair{sports, app::Screen::Events}, std::pair{guide, app::Screen::Guide}}) {
    const auto r = app::focus::where(id);
    ASSERT_TRUE(r);
    const ImVec2 c((r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2);
    tab({app::PointerMoved{{c.x, c.y}}});
    tab({app::PointerButton{{c.x, c.y}, app::Button::Primary, true}});
    tab({app::PointerButton{{c.x, c.y}, app::Button::Primary, false}});
    EXPECT_EQ(app.shell.screen, want);
  }
}

TEST(ReminderRows, Geometry) {
  EXPECT_EQ(app::rest_ui::reminder_row(500), (app::rest_ui::ReminderRow{500, 72, true}));
  EXPECT_EQ(app::rest_ui::reminder_row(519.5f), (app::rest_ui::ReminderRow{519.5f, 72, true}));
  EXPECT_EQ(app::rest_ui::reminder_row(520), (app::rest_ui::ReminderRow{520, 64, false}));
  EXPECT_EQ(app::rest_ui::reminder_row(1200), (app::rest_ui::ReminderRow{980, 64, false}));
  TzGuard tz("UTC0");
  // Rounds down to midnight UTC (1'765'756'800), then adds a day and one hour: the show runs from
  // 1:00 to 2:00 the next day.
  const store::Reminder r{1, "US| SPORT ONE HD", "Match", 1'765'800'000 - 1'765'800'000 % 86'400 + 86'400 + 3600,
                          1'765'800'000 - 1'765'800'000 % 86'400 + 86'400 + 7200};
  EXPECT_EQ(app::rest_ui::reminder_tag(r, r.start - 86'400), "TOMORROW");
  // Compares only from the middle dot on. The expected literal is split after \x93 because a hex
  // escape would otherwise take in the digit 2.
  EXPECT_EQ(app::rest_ui::reminder_line(r).substr(app::rest_ui::reminder_line(r).find("\xC2\xB7")),
            "\xC2\xB7 1:00 AM\xE2\x80\x93" "2:00 AM");
}

}  // namespace
}  // namespace tulvitv::testing
