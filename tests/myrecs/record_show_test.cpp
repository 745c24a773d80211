// The record entry of the channel menus and the player: when it is offered and what picking it
// does.
#include <gtest/gtest.h>

#include "localrec/support.hpp"
#include "app/app.hpp"
#include "app/myrecs/myrecs.hpp"
#include "support/temp.hpp"

namespace tulvitv::app {
namespace {

// Checks the record entry through one function, which returns the entry's label or nothing and
// starts or schedules the recording only when its last argument is true. Each test builds
// programmes around the fake world's clock, calls record_show, then reads the label, the
// recorder's state and the toast slot. The fixture signs in an account and puts a recorder on the
// fake world, so a test that wants a refusal has to take one of those conditions away.
constexpr int64_t kMin = 60'000;

struct RecordShow : ::testing::Test {
  tulvitv::testing::TempDir dir;
  tulvitv::testing::FakeWorld world;
  App app;
  Gui gui;
  api::Item channel;
  RecordShow() {
    world.hold = true;  // captures never run
    app.recs.recorder.emplace(dir.path(), world.seams());
    app.store.account = api::Account{"http://127.0.0.1:9", "alice", "pw"};
    channel.id = 42;
    channel.name = "News 24";
    channel.category_id = "1";
  }
  // The fake clock counts milliseconds while programme times are in seconds, hence the division.
  int64_t now_s() const { return world.now.load() / 1000; }
};

TEST_F(RecordShow, OnNowRecordsTheRestAtOnce) {
  const api::Programme on_now{"Evening", "", now_s() - 60, now_s() + 1800};
  // With false the call only asks for the label, so neither a capture nor a toast may result.
  EXPECT_EQ(myrecs::record_show(app, gui, channel, on_now, false), "Record the Rest of This Show on This Device");
  EXPECT_FALSE(app.recs.recorder->active());
  EXPECT_FALSE(app.signin.toast_slot);
  EXPECT_EQ(myrecs::record_show(app, gui, channel, on_now, true), "Record the Rest of This Show on This Device");
  ASSERT_TRUE(app.recs.recorder->active());
  EXPECT_EQ(app.recs.recorder->active()->title, "Evening");
  EXPECT_EQ(app.recs.recorder->active()->channel, "News 24");
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_TRUE(app.signin.toast_slot->first.starts_with("Recording on this device (saved to its storage) until "));
}

TEST_F(RecordShow, ALaterProgrammeIsScheduled) {
  const api::Programme later{"Late Show", "", now_s() + 3600, now_s() + 5400};
  EXPECT_EQ(myrecs::record_show(app, gui, channel, later, true), "Schedule Recording on This Device (Leave It On)");
  ASSERT_EQ(app.recs.recorder->schedules().size(), 1u);
  EXPECT_EQ(app.recs.recorder->schedules()[0].streamId, 42);
  // The schedule keeps milliseconds, so the programme's start in seconds is multiplied by 1000.
  EXPECT_EQ(app.recs.recorder->schedules()[0].startMs, later.start * 1000);
  EXPECT_EQ(app.signin.toast_slot->first.substr(0, 31), "Recording scheduled on this com");
}

TEST_F(RecordShow, NotOfferedWhenItCannotRecord) {
  const api::Programme on_now{"Evening", "", now_s() - 60, now_s() + 30 * kMin / 1000};
  // The end equals the current second: a programme that stops right now already counts as over.
  const api::Programme ended{"Earlier", "", now_s() - 3600, now_s()};
  EXPECT_EQ(myrecs::record_show(app, gui, channel, ended, true), std::nullopt);
  // Nobody signed in.
  app.store.account.reset();
  // The same kind of running programme is offered in the first test, so the missing account alone
  // causes this refusal.
  EXPECT_EQ(myrecs::record_show(app, gui, channel, on_now, true), std::nullopt);
  EXPECT_FALSE(app.recs.recorder->active());
  EXPECT_TRUE(app.recs.recorder->schedules().empty());
  EXPECT_FALSE(app.signin.toast_slot);
}

// An adult channel (its own flag, or its category's) has no entry while adult titles are locked,
// and picking cannot record it; once the PIN unlocked them, the recording keeps the adult flag.
TEST_F(RecordShow, AnAdultChannelOnlyOnceUnlocked) {
  // Two routes to an adult channel: this one carries the flag itself, the other gets it from
  // category 9.
  api::Item night = channel;
  night.adult = true;
  api::Item late = channel;
  late.id = 43;
  late.category_id = "9";
  app.catalog.catalogs[api::Kind::Live].fill({api::Category{"9", "Adult Night"}}, {late});
  // Makes sure the category route works before the loop, which would otherwise prove nothing about
  // it.
  ASSERT_TRUE(app.item_adult(api::Kind::Live, late));
  ASSERT_FALSE(app.catalog.unlocked);
  const api::Programme later{"Late Show", "", now_s() + 3600, now_s() + 5400};
  const api::Programme on_now{"Evening", "", now_s() - 60, now_s() + 1800};
  for (const api::Item* c : {&night, &late}) {
    EXPECT_EQ(myrecs::record_show(app, gui, *c, on_now, false), std::nullopt) << c->id;
    EXPECT_EQ(myrecs::record_show(app, gui, *c, later, true), std::nullopt) << c->id;
    EXPECT_EQ(myrecs::record_show(app, gui, *c, on_now, true), std::nullopt) << c->id;
  }
  EXPECT_TRUE(app.recs.recorder->schedules().empty());
  EXPECT_FALSE(app.recs.recorder->active());
  EXPECT_FALSE(app.signin.toast_slot);

  app.catalog.unlocked = true;
  EXPECT_EQ(myrecs::record_show(app, gui, night, later, true), "Schedule Recording on This Device (Leave It On)");
  ASSERT_EQ(app.recs.recorder->schedules().size(), 1u);
  EXPECT_TRUE(app.recs.recorder->schedules()[0].adult);
  // This programme ends 1,800 s from now and the one scheduled above starts at 3,600 s, so the two
  // don't overlap.
  EXPECT_EQ(myrecs::record_show(app, gui, late, on_now, true), "Record the Rest of This Show on This Device");
  ASSERT_TRUE(app.recs.recorder->active());
  EXPECT_TRUE(app.recs.recorder->active()->adult);
}

}  // namespace
}  // namespace tulvitv::app
