// The recorder's operations for the screens: the guide's record entry, recording or scheduling a
// programme, the record menu of a live channel, the padded end, removing schedules, the owner's
// share and the clock text.
#include <gtest/gtest.h>

#include "localrec/schedules.hpp"
#include "support.hpp"
#include "support/temp.hpp"
#include "support/tz.hpp"

namespace tulvitv::localrec {
namespace {

using testing::FakeWorld;
using testing::TempDir;

constexpr int64_t kMinute = 60'000;
// SchedulingRules also uses this text as its mark of success: a case that expects it must leave
// one more schedule behind, and any other expected text must leave none.
constexpr std::string_view kScheduledMsg =
    "Recording scheduled on this computer (saved to its storage). Keep it on and awake with TulviTV open; a sleeping "
    "computer does not record. Find it in Watch TV › Recordings.";

// The braces fill the struct in field order, so 5 is the stream id and `false` the adult flag. The
// times are taken as given, with no check against the clock.
RecordingSchedule schedule_of(std::string id, int64_t start, int64_t end, std::string owner_key = "o",
                              std::string status = "Scheduled") {
  return {std::move(id), std::move(owner_key), 5, "Show", "Ch", start, end, false, std::move(status)};
}

// A recorder on a fake clock and disk whose capture threads are held back, never run.
struct HeldRig {
  // Clock texts are in local time, so the zone is fixed to keep the expected strings the same on
  // every machine.
  testing::TzGuard tz{"UTC"};
  TempDir dir;
  FakeWorld world;
  // Declared after `dir` and `world` because it is built from both. The seams hold a pointer to
  // `world`, so the recorder must also be destroyed first, which the reverse order of members
  // ensures.
  Recorder rec{dir.path(), world.seams()};
  api::Account acc{"http://127.0.0.1:9", "alice", "pw"};
  // With `hold` set, a started thread's body lands in `world.held`. A recording therefore counts
  // as active, with its times set, while no capture runs.
  HeldRig() { world.hold = true; }
  int64_t now() const { return world.now.load(); }
  int64_t ends_at() {
    std::lock_guard l(rec.shared()->mu);
    return rec.shared()->work.ends_at;
  }
};

TEST(Clock, LocalTwelveHourText) {
  testing::TzGuard tz("UTC");
  EXPECT_EQ(clock(0), "12:00 AM");
  // 21 × 60 + 5 minutes is 21:05 of the first day.
  EXPECT_EQ(clock((21 * 60 + 5) * kMinute), "9:05 PM");
  // This is 12:00:59.999; seconds are cut off, not rounded up to 12:01.
  EXPECT_EQ(clock(12 * 60 * kMinute + 59'999), "12:00 PM");
  // The division has to round down. Rounding towards zero would turn -1 ms into second 0 and give
  // 12:00 AM.
  EXPECT_EQ(clock(-1), "11:59 PM");  // the last second of 1969
  // In a POSIX zone string the sign is reversed: "IST-5:30" lies five and a half hours ahead of
  // UTC.
  testing::TzGuard india("IST-5:30");
  EXPECT_EQ(clock(0), "5:30 AM");
}

TEST(GuideLabel, ByTimeAndVolume) {
  HeldRig rig;
  const int64_t t = rig.now();
  // A start one millisecond ahead is still to come, while a start equal to now counts as begun.
  EXPECT_EQ(guide_label(rig.rec, t + 1, t + 30 * kMinute), "Schedule Recording on This Device (Leave It On)");
  EXPECT_EQ(guide_label(rig.rec, t, t + 30 * kMinute), "Record the Rest of This Show on This Device");
  // The end is exclusive: a programme ending exactly now has nothing left to record.
  EXPECT_EQ(guide_label(rig.rec, t - 30 * kMinute, t), std::nullopt);
  rig.world.total = kMinVolume;
  // The volume changed after the rig had already been asked for labels, so the clock moves on a
  // second before the next question. ATooSmallVolumeRefuses sets the volume before its first
  // question and makes no such step.
  rig.world.advance(1000);
  EXPECT_EQ(guide_label(rig.rec, rig.now() + 1, rig.now() + 30 * kMinute), std::nullopt);
}

TEST(RecordProgramme, SchedulingRules) {
  struct Case {
    const char* name;
    std::vector<RecordingSchedule> before;
    int64_t start, end;  // from now + 1 hour
    std::string want;
  };
  const int64_t H = 60 * kMinute;
  // Spans are half-open, so one that ends where the other starts does not collide. The overlapping
  // case shares a single minute, 29 to 30. The limit is inclusive: 14,400,000 ms is accepted and
  // 14,400,001 refused.
  const Case cases[] = {
      {"exactly four hours", {}, 0, 240 * kMinute, std::string(kScheduledMsg)},
      {"a millisecond longer", {}, 0, 240 * kMinute + 1, "Recordings can be up to 4 hours long."},
      {"touching the one before", {schedule_of("a", -H, 0)}, 0, 30 * kMinute, std::string(kScheduledMsg)},
      {"touching the one after", {schedule_of("a", 30 * kMinute, H)}, 0, 30 * kMinute, std::string(kScheduledMsg)},
      {"overlapping a scheduled one", {schedule_of("a", 29 * kMinute, H)}, 0, 30 * kMinute,
       "Another recording is scheduled then. Only one recording can run at a time."},
      {"overlapping one no longer scheduled", {schedule_of("a", 0, H, "o", "Missed — program ended")}, 0, 30 * kMinute,
       std::string(kScheduledMsg)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldRig rig;
    // An hour ahead, so that each programme asked for is still to come and is scheduled, not
    // recorded at once.
    const int64_t base = rig.now() + H;
    // Taken by copy, since the table is const and its times are offsets that must be moved to the
    // rig's clock.
    for (auto s : c.before) {
      s.startMs += base;
      s.endMs += base;
      rig.rec.add_schedule(s);
    }
    EXPECT_EQ(record_programme(rig.rec, rig.acc, 7, "News 24", "Evening", base + c.start, base + c.end, true), c.want);
    auto list = rig.rec.schedules();
    const bool added = c.want == kScheduledMsg;
    ASSERT_EQ(list.size(), c.before.size() + (added ? 1 : 0));
    EXPECT_FALSE(rig.rec.active());
    if (!added) continue;
    // A new schedule goes to the end of the list whatever its start; in "touching the one after"
    // it stands behind a later programme.
    const auto& s = list.back();
    EXPECT_EQ(s.owner, owner(rig.acc));
    EXPECT_EQ(s.streamId, 7);
    EXPECT_EQ(s.title, "Evening");
    EXPECT_EQ(s.channel, "News 24");
    EXPECT_EQ(s.startMs, base + c.start);
    EXPECT_EQ(s.endMs, base + c.end);
    EXPECT_TRUE(s.adult);
    EXPECT_EQ(s.status, "Scheduled");
    // The file must already hold the whole list when the call returns, with no further save step.
    EXPECT_EQ(load_schedules(rig.dir / "recording-schedules.json").list, list);
  }
}

TEST(RecordProgramme, ATooSmallVolumeRefuses) {
  HeldRig rig;
  rig.world.total = kMinVolume;
  // The first call would schedule and the second would record at once; both ways must meet the
  // volume check.
  EXPECT_EQ(record_programme(rig.rec, rig.acc, 7, "C", "T", rig.now() + kMinute, rig.now() + 2 * kMinute, false),
            "Recording needs a device with more than 32 GB of storage.");
  EXPECT_EQ(record_programme(rig.rec, rig.acc, 7, "C", "T", rig.now(), rig.now() + 2 * kMinute, false),
            "Recording needs a device with more than 32 GB of storage.");
  EXPECT_TRUE(rig.rec.schedules().empty());
}

TEST(RecordProgramme, AStartOfNowRecordsTheRestAtOnce) {
  HeldRig rig;
  rig.rec.late = 10 * kMinute;
  const int64_t t = rig.now();
  // The full padding would run to t + 30 min, but the next start at t + 23 min cuts it to three
  // minutes.
  const int64_t end = t + 20 * kMinute;
  // The next scheduled programme starts 3 minutes after the end: the late padding stops there.
  rig.rec.add_schedule(schedule_of("next", end + 3 * kMinute, end + 60 * kMinute));
  auto msg = record_programme(rig.rec, rig.acc, 7, "News 24", "Evening", t, end, false);
  EXPECT_EQ(msg, "Recording on this device (saved to its storage) until " + clock(end + 3 * kMinute) +
                     ". Keep it on; find it in Watch TV › Recordings.");
  ASSERT_TRUE(rig.rec.active());
  EXPECT_EQ(rig.rec.active()->title, "Evening");
  EXPECT_EQ(rig.ends_at(), end + 3 * kMinute);
  EXPECT_EQ(rig.rec.schedules().size(), 1u);  // recorded at once, never scheduled
  {
    std::lock_guard l(rig.rec.shared()->mu);
    // `yield_at` holds the programme's own end, t + 20 min, while `ends_at` holds the padded one,
    // t + 23 min.
    EXPECT_EQ(rig.rec.shared()->work.yield_at, end);
  }
  // A second one is refused with the start's own text.
  EXPECT_EQ(record_programme(rig.rec, rig.acc, 7, "C", "T", t, end, false),
            "A recording is already in progress. One recording can run at a time.");
}

TEST(LateEnd, StopsAtTheNextScheduledStart) {
  HeldRig rig;
  rig.rec.late = 10 * kMinute;
  const int64_t end = rig.now() + kMinute;
  EXPECT_EQ(late_end(rig.rec, end), end + 10 * kMinute);
  // It starts inside the padding, but only entries whose status is "Scheduled" cut it short.
  rig.rec.add_schedule(schedule_of("missed", end + 2 * kMinute, end + 9 * kMinute, "o", "Missed — program ended"));
  EXPECT_EQ(late_end(rig.rec, end), end + 10 * kMinute);
  rig.rec.add_schedule(schedule_of("later", end + 5 * kMinute, end + 9 * kMinute));
  // The earliest start wins, not the first added: of 5, 3 and 11 minutes after the end, 3 is
  // taken.
  rig.rec.add_schedule(schedule_of("sooner", end + 3 * kMinute, end + 4 * kMinute));
  rig.rec.add_schedule(schedule_of("too late", end + 11 * kMinute, end + 20 * kMinute));
  EXPECT_EQ(late_end(rig.rec, end), end + 3 * kMinute);
  // A start equal to the end counts as the next one, so no padding is left.
  rig.rec.add_schedule(schedule_of("at the end", end, end + 4 * kMinute));
  EXPECT_EQ(late_end(rig.rec, end), end);
}

TEST(RecordMenu, EntriesAndPicks) {
  HeldRig rig;
  rig.rec.late = 10 * kMinute;
  const int64_t t = rig.now();
  auto plain = record_menu(rig.rec, "News 24", std::nullopt);
  EXPECT_FALSE(plain.notice);
  ASSERT_EQ(plain.entries.size(), 4u);
  const char* labels[] = {"30 Minutes", "1 Hour", "2 Hours", "4 Hours"};
  const char* said[] = {"for 30 min", "for 1 h", "for 2 h", "for 4 h"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(plain.entries[i].label, labels[i]);
    EXPECT_EQ(plain.entries[i].said, said[i]);
    EXPECT_EQ(plain.entries[i].hover, "Saves to this device");
    EXPECT_EQ(plain.entries[i].title, "News 24");
    EXPECT_FALSE(plain.entries[i].yields);
  }
  // A programme that has ended adds nothing.
  EXPECT_EQ(record_menu(rig.rec, "News 24", std::pair<std::string, int64_t>{"Old", t}).entries, plain.entries);

  // The show has 20 minutes left and 10 of padding follow, which gives the 30 minutes checked
  // below.
  auto menu = record_menu(rig.rec, "News 24", std::pair<std::string, int64_t>{"Evening", t + 20 * kMinute});
  ASSERT_EQ(menu.entries.size(), 5u);
  const auto& show = menu.entries[0];
  EXPECT_EQ(show.label, "●  This Show: Evening");
  EXPECT_EQ(show.hover, "Until " + clock(t + 30 * kMinute) + " · saves to this device");
  EXPECT_EQ(show.title, "Evening");
  EXPECT_EQ(show.duration_ms, 30 * kMinute);
  // Only the entry for the show yields; the fixed lengths above do not.
  EXPECT_TRUE(show.yields);

  // "2 Hours" records two hours under the channel's name.
  EXPECT_EQ(record_pick(rig.rec, rig.acc, 7, "News 24", false, menu.entries[3], t + 20 * kMinute),
            "Recording News 24 for 2 h on this device (saved to its storage). Keep it on; find it in Watch TV › "
            "Recordings.");
  ASSERT_TRUE(rig.rec.active());
  EXPECT_EQ(rig.rec.active()->title, "News 24");
  // A fixed length gets no late padding: two hours from now exactly, although `late` is 10
  // minutes.
  EXPECT_EQ(rig.ends_at(), t + 120 * kMinute);
  EXPECT_EQ(record_pick(rig.rec, rig.acc, 7, "News 24", false, menu.entries[0], t + 20 * kMinute),
            "A recording is already in progress. One recording can run at a time.");

  // The capture started above is still active, yet the menu reports the volume and offers no
  // entries.
  rig.world.total = kMinVolume;
  rig.world.advance(1000);
  auto small = record_menu(rig.rec, "News 24", std::pair<std::string, int64_t>{"Evening", rig.now() + kMinute});
  EXPECT_EQ(small.notice, "Recording needs a device with more than 32 GB of storage.");
  EXPECT_TRUE(small.entries.empty());
}

TEST(RemoveSchedule, EveryEntryOfTheIdGoesAndTheFileIsWritten) {
  HeldRig rig;
  // The list takes a repeated id and times long past, so removal cannot stop at the first match.
  for (const char* id : {"a", "b", "a", "c"}) rig.rec.add_schedule(schedule_of(id, 1, 2));
  remove_schedule(rig.rec, "a");
  auto list = rig.rec.schedules();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "b");
  EXPECT_EQ(list[1].id, "c");
  const auto file = rig.dir / "recording-schedules.json";
  // With the file deleted, finding the list in it again proves that removing an unknown id also
  // writes.
  fs::remove(file);
  remove_schedule(rig.rec, "nothing");
  EXPECT_EQ(load_schedules(file).list, list);
}

TEST(Mine, TheOwnersShareOnly) {
  TempDir dir;
  const api::Account alice{"http://127.0.0.1:9", "alice", "pw"}, bob{"http://127.0.0.1:9", "bob", "pw"};
  const std::string a = owner(alice);
  fs::create_directories(dir / "recordings");
  // The recordings are on disk before the recorder is built. Their start times, 100, 300 and 200,
  // do not follow the ids, so the order checked below must come from the times.
  ASSERT_TRUE(write_json(json_path(dir.path(), "r1"), LocalRecording{"r1", a, "One", "c", 100, 1, "Saved", false, 5}));
  ASSERT_TRUE(write_json(json_path(dir.path(), "r2"), LocalRecording{"r2", "", "Two", "c", 300, 1, "Saved", false, 5}));
  ASSERT_TRUE(write_json(json_path(dir.path(), "r3"), LocalRecording{"r3", a, "Three", "c", 200, 1, "Saved", false, 5}));
  FakeWorld world;
  world.hold = true;
  Recorder rec(dir.path(), world.seams());
  // Added out of order on purpose: 900 before 100, so the share has to be sorted by start.
  rec.add_schedule(schedule_of("late", 900, 1000, a));
  rec.add_schedule(schedule_of("nobody", 500, 600, ""));
  rec.add_schedule(schedule_of("early", 100, 200, a));
  rec.add_schedule(schedule_of("bob", 50, 60, owner(bob)));

  auto m = mine(rec, alice);
  ASSERT_EQ(m.schedules.size(), 2u);
  EXPECT_EQ(m.schedules[0].id, "early");
  EXPECT_EQ(m.schedules[1].id, "late");
  ASSERT_EQ(m.recordings.size(), 2u);
  EXPECT_EQ(m.recordings[0].id, "r3");  // newest first
  EXPECT_EQ(m.recordings[1].id, "r1");
  EXPECT_FALSE(m.active);

  // No account does not mean everything: it gets just the entries whose owner is empty.
  auto none = mine(rec, std::nullopt);
  ASSERT_EQ(none.schedules.size(), 1u);
  EXPECT_EQ(none.schedules[0].id, "nobody");
  ASSERT_EQ(none.recordings.size(), 1u);
  EXPECT_EQ(none.recordings[0].id, "r2");

  // Bob's running capture: in nobody else's share, and never in the recordings list.
  ASSERT_TRUE(rec.start(bob, 1, "Live", "c", false, 60'000, std::nullopt, false, 0));
  EXPECT_FALSE(mine(rec, alice).active);
  auto b = mine(rec, bob);
  ASSERT_TRUE(b.active);
  EXPECT_EQ(b.active->title, "Live");
  EXPECT_TRUE(b.recordings.empty());
  for (const auto& r : mine(rec, alice).recordings) EXPECT_NE(r.id, b.active->id);
}

}  // namespace
}  // namespace tulvitv::localrec
