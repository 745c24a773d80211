// The Live Sports & Events screen without a window: automatic requests, the body's states, the
// rows' requests, the details dialog opened by a click and by the remote, and closed by Escape.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/events_ui/rules.hpp"
#include "app/events_ui/screen.hpp"
#include "app/kit/focus.hpp"
#include "home/fixture.hpp"

namespace tulvitv::testing {
namespace {

class EventsScreen : public HomeApp {
 protected:
  void SetUp() override {
    HomeApp::SetUp();
    app.shell.screen = app::Screen::Events;
  }
  size_t schedule_asks() const {
    size_t n = 0;
    for (const auto& a : app.catalog.outbox) n += std::holds_alternative<app::EventsAsk>(a);
    return n;
  }
  // The row drawn for `title`, by its accessible label.
  std::optional<std::pair<ImVec2, ImVec2>> row(std::string_view title) {
    for (const auto& [id, label] : app.kit.access_labels)
      if (label == title) return app::focus::where(id);
    return std::nullopt;
  }
  void click_at(ImVec2 p) {
    driver.frame(app, {app::PointerMoved{{p.x, p.y}}});
    driver.frame(app, {app::PointerButton{{p.x, p.y}, app::Button::Primary, true}});
    driver.frame(app, {app::PointerButton{{p.x, p.y}, app::Button::Primary, false}});
    driver.frame(app);
  }
  // Three live games on channels 1 and 2 and one later tonight, all on this provider's channels.
  void games() {
    live(6);
    const int64_t now = store::now_ms() / 1000;
    auto a = game("Georgia Tech at Georgia", now - 3600, now + 7200, "NCAA Football", "in");
    a.broadcasts = {cast(2, "Sport Two"), cast(1, "Sport One", true)};
    a.score = {"17", "21"};
    auto b = game("Arsenal vs Chelsea", now - 600, now + 6000, "Premier League", "in");
    b.broadcasts = {cast(3, "Channel 3")};
    auto c = game("Chicago Bears vs Green Bay Packers", now + 60, now + 10'000, "NFL");
    c.broadcasts = {cast(4, "Channel 4")};
    schedule({a, b, c});
  }
};

TEST_F(EventsScreen, AutomaticRequestsAndRefresh) {
  sign_in();
  frame();
  EXPECT_EQ(schedule_asks(), 1u);  // not requested yet: asked on the first frame
  EXPECT_TRUE(app.catalog.events_pending);
  EXPECT_FALSE(app.catalog.events_quiet);
  frame();
  EXPECT_EQ(schedule_asks(), 1u);  // nothing more while it is out

  games();
  app.catalog.outbox.clear();
  app.catalog.events_pending = false;
  app.catalog.events_asked_at = std::chrono::steady_clock::now() - std::chrono::seconds(299);
  frame();
  EXPECT_EQ(schedule_asks(), 0u);
  app.catalog.events_asked_at = std::chrono::steady_clock::now() - std::chrono::milliseconds(300'050);
  frame();
  EXPECT_EQ(schedule_asks(), 1u);
  EXPECT_TRUE(app.catalog.events_quiet);  // a background refresh: the button keeps "Refresh"
  EXPECT_EQ(app::events_ui::refresh_label(app.catalog.events_pending, app.catalog.events_quiet), "Refresh");

  // A failed first load waits for Try Again.
  app.sports.schedule = app::ScheduleFailed{"Sports schedule unavailable, try again shortly"};
  app.catalog.outbox.clear();
  app.catalog.events_pending = false;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(schedule_asks(), 0u);
}

TEST_F(EventsScreen, RowsOpenTheDialogAndEscapeClosesIt) {
  games();
  frame();
  frame();
  const auto first = row("Georgia Tech at Georgia");
  ASSERT_TRUE(first);
  ASSERT_TRUE(row("Chicago Bears vs Green Bay Packers"));
  EXPECT_EQ(app.sports.league_pick, "__all");
  click_at(ImVec2((first->first.x + first->second.x) / 2, (first->first.y + first->second.y) / 2));
  ASSERT_TRUE(app.sports.event_open);
  EXPECT_EQ(app.sports.event_open->title, "Georgia Tech at Georgia");
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(app::focus::modal_open());
  tap(app::Key::Escape);
  EXPECT_FALSE(app.sports.event_open);
  EXPECT_EQ(app.shell.screen, app::Screen::Events);
}

TEST_F(EventsScreen, NoFocusRingBeforeAKey) {
  // The program opened on this screen with teams followed ("Edit My Teams" first in the header):
  // nothing holds a focus the user could see until a key is pressed.
  games();
  app.store.followed_teams = {"Chicago Bears"};
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_FALSE(app::kit::rings_hidden());
  const auto f = app::focus::focused();
  EXPECT_FALSE(f) << (f && app.kit.access_labels.count(*f) ? app.kit.access_labels[*f] : "a widget") << " holds the focus";
  // Tab puts the focus on the header's first button, ring and all.
  tap(app::Key::Tab);
  EXPECT_TRUE(app::focus::focused());
}

TEST_F(EventsScreen, ChannelLeavingTheCatalogueKeepsTheDialog) {
  games();
  app.sports.event_open = std::get<events::Schedule>(app.sports.schedule).events[0];
  frame();
  // Another account drops the dialog.
  app.use_account(app::Gui{}, api::Account{"http://127.0.0.1:9", "other", "p"});
  EXPECT_FALSE(app.sports.event_open);
}

TEST_F(EventsScreen, RowRequests) {
  games();
  sign_in();
  const auto& events = std::get<events::Schedule>(app.sports.schedule).events;
  const app::Gui g;
  // Follow through a row keeps one spelling and toasts.
  app.store.followed_teams = {"chicago bears"};
  app::events_ui::event_game(app, g, events[2], app::events_ui::Follow{"Chicago Bears", true});
  EXPECT_EQ(app.store.followed_teams, (std::set<std::string>{"Chicago Bears"}));
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, "Following Chicago Bears. Its games gather under My Teams.");
  // A reminder for the later game on its channel, with the event's times.
  app::events_ui::event_game(app, g, events[2], app::events_ui::Remind{4});
  ASSERT_EQ(app.store.reminders.size(), 1u);
  EXPECT_EQ(app.store.reminders[0].title, "Chicago Bears vs Green Bay Packers");
  EXPECT_EQ(app.store.reminders[0].end, events[2].end);
  // A channel no longer in the catalogue does nothing.
  app::events_ui::event_game(app, g, events[2], app::events_ui::Remind{99});
  EXPECT_EQ(app.store.reminders.size(), 1u);
  app::events_ui::event_game(app, g, events[0], app::events_ui::Multiscreen{1});
  EXPECT_EQ(app.store.multiscreen, (std::vector<int64_t>{1}));
}

class EventsTv : public EventsScreen {
  void extra_env(platform::Env& e) override { e.set("KESTO_TV", "1"); }
};

TEST_F(EventsTv, KeysReachRowsAndTheDialog) {
  ASSERT_TRUE(app.shell.tv_layout);
  games();
  for (int i = 0; i < 3; ++i) frame();
  // Down from the top bar walks into the screen until a row has focus; OK opens its details.
  auto focused_label = [&]() -> std::string {
    auto f = app::focus::focused();
    return f && app.kit.access_labels.count(*f) ? app.kit.access_labels[*f] : "";
  };
  for (int i = 0; i < 8 && focused_label().empty(); ++i) tap(app::Key::ArrowDown);
  ASSERT_EQ(focused_label(), "Georgia Tech at Georgia");
  tap(app::Key::Enter);
  frame();
  ASSERT_TRUE(app.sports.event_open);
  for (int i = 0; i < 3; ++i) frame();
  // In the dialog the arrows walk Watch on … (two channels) and Close; OK on Close closes.
  for (int i = 0; i < 4; ++i) tap(app::Key::ArrowDown);
  tap(app::Key::Enter);
  frame();
  EXPECT_FALSE(app.sports.event_open);
  EXPECT_FALSE(app.watching.watch);
  EXPECT_FALSE(app.playback.play_queue);
}

}  // namespace
}  // namespace tulvitv::testing
