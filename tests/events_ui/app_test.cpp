// The application's sports state: the channel lookup, today's list and the schedule reply.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/watch/watch.hpp"
#include "demo/demo.hpp"
#include "sportsmatch/schedule.hpp"
#include "support/temp.hpp"
#include "support/tz.hpp"

namespace tulvitv {
namespace {

using api::Kind;

struct SportsApp : ::testing::Test {
  testing::TempDir dir;
  testing::EnvGuard guard{platform::Env()
                              .set("KESTO_DATA", (dir / "data.json").string())
                              .set("HOME", dir.path().string())
                              .set("XDG_RUNTIME_DIR", dir.path().string())};
  testing::TzGuard tz{"UTC0"};
  app::App a;
  app::Gui gui;

  static api::Item channel(int64_t id, std::string name, std::string provider_name = "") {
    api::Item it;
    it.id = id;
    it.name = std::move(name);
    it.provider_name = std::move(provider_name);
    it.category_id = "1";
    return it;
  }
};

TEST_F(SportsApp, LookupGivesTheProviderName) {
  EXPECT_FALSE(a.channel_lookup()(1));  // no Live catalogue
  a.catalog.catalogs[Kind::Live].fill({api::Category{"1", "Sports"}},
                              {channel(1, "Sports One", "US| SPORTS ONE HD"), channel(2, "Arena")});
  auto look = a.channel_lookup();
  EXPECT_EQ(look(1), "US| SPORTS ONE HD");
  EXPECT_EQ(look(2), "Arena");
  EXPECT_FALSE(look(3));
}

TEST_F(SportsApp, DemoScheduleListsInStartOrder) {
  const int64_t now = 1'709'726'400;
  auto [label, games] = demo::schedule_for(now, false);
  a.sports.schedule = events::Schedule{label, games};
  auto listed = a.listed_events(now);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front().title, "Georgia Tech at Georgia");
  for (size_t i = 1; i < listed.size(); ++i) EXPECT_LE(listed[i - 1].start, listed[i].start);
  // Tomorrow's game after noon and the one two days out are past today's list.
  EXPECT_EQ(listed.size(), games.size() - 2);
}

api::Resp::Events ok(std::string label) {
  return {std::make_shared<const events::Schedule>(events::Schedule{std::move(label), {}})};
}
api::Resp::Events failed(std::string message) { return {std::unexpected(std::move(message))}; }

TEST_F(SportsApp, ScheduleReplies) {
  const std::string msg(sportsmatch::kUnavailable);
  // A first failure is the screen's state, not a toast.
  a.catalog.events_pending = true;
  a.take_events(gui, failed(msg));
  EXPECT_FALSE(a.catalog.events_pending);
  ASSERT_TRUE(std::holds_alternative<app::ScheduleFailed>(a.sports.schedule));
  EXPECT_EQ(std::get<app::ScheduleFailed>(a.sports.schedule).message, msg);
  EXPECT_FALSE(a.signin.toast_slot);
  EXPECT_TRUE(a.watch_schedule().failed);
  EXPECT_FALSE(a.watch_schedule().loaded);

  // A success replaces whatever was there.
  a.take_events(gui, ok("one"));
  ASSERT_TRUE(a.loaded_schedule());
  EXPECT_EQ(a.loaded_schedule()->label, "one");
  EXPECT_TRUE(a.watch_schedule().loaded);
  a.take_events(gui, ok("two"));
  EXPECT_EQ(a.loaded_schedule()->label, "two");

  // A quiet refresh fails silently and keeps the schedule.
  a.catalog.events_pending = a.catalog.events_quiet = true;
  a.take_events(gui, failed(msg));
  EXPECT_FALSE(a.catalog.events_pending || a.catalog.events_quiet);
  ASSERT_TRUE(a.loaded_schedule());
  EXPECT_EQ(a.loaded_schedule()->label, "two");
  EXPECT_FALSE(a.signin.toast_slot);

  // The user's own refresh keeps it too, and says why it did not change.
  a.catalog.events_pending = true;
  a.take_events(gui, failed(msg));
  ASSERT_TRUE(a.loaded_schedule());
  ASSERT_TRUE(a.signin.toast_slot);

  // A new account starts without the old games.
  a.load_all();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(a.sports.schedule));
  EXPECT_FALSE(a.watch_schedule().loaded || a.watch_schedule().failed);
}

TEST_F(SportsApp, DemoScheduleIsLoadedOnce) {
  a.shell.demo = true;
  a.request_events(false);
  ASSERT_TRUE(a.loaded_schedule());
  auto s = a.watch_schedule();
  EXPECT_TRUE(s.loaded);
  EXPECT_FALSE(s.pending);
}

}  // namespace
}  // namespace tulvitv
