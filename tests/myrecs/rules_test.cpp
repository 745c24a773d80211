// The Recordings tab's rows: how the list is merged and ordered, the row line, the actions a row
// offers, the storage line and the parental lock's hiding.
#include <gtest/gtest.h>

#include "app/myrecs/rules.hpp"

namespace tulvitv::app::myrecs {
namespace {

using localrec::LocalRecording;
using localrec::RecordingSchedule;

// Tests the pure row rules without a window or a recorder. The helpers build recordings and
// schedules with millisecond starts, merge turns them into rows whose starts are in seconds, and
// the tests then read each row's order, text and actions. The storage line is checked on its own
// from two byte counts, and the lock's hiding is applied to rows already merged.
LocalRecording recording(std::string id, int64_t created, std::string status = "Saved", uint64_t bytes = 0,
                         std::string channel = "News 24", bool adult = false) {
  return {std::move(id), "o", "Title " + std::to_string(created), std::move(channel), created, 0, std::move(status),
          adult, bytes};
}

RecordingSchedule schedule(std::string id, int64_t start, std::string status = "Scheduled", bool adult = false) {
  return {std::move(id), "o", 5, "Show", "News 24", start, start + 60'000, adult, std::move(status)};
}

std::vector<std::string> keys(const std::vector<Rec>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.key);
  return out;
}

TEST(Merge, TheRunningCaptureStandsForItsScheduleAndOrderIsByStart) {
  // The running capture's record says something else: the row says "Recording" with no size.
  auto active = recording("live", 5'000'999, "Saved", 777);
  // The first two start in the capture's second, 5,000, and are already starting or recording, so
  // the capture's row replaces them. The third shares that second but is still only scheduled, and
  // keeps its own row.
  const std::vector<RecordingSchedule> schedules = {schedule("its own", 5'000'000, "Starting"),
                                                    schedule("also its own", 5'000'000, "Recording"),
                                                    schedule("same second", 5'000'500),
                                                    schedule("future", 9'000'000),
                                                    schedule("missed", 1'000'000, "Missed — program ended")};
  const std::vector<LocalRecording> recordings = {recording("kept", 5'000'000, "Saved", 10),
                                                  recording("old", 2'000'000, "Stream ended", 5)};
  auto rows = merge(active, schedules, recordings);
  // Latest start first. Within second 5,000 the capture leads, then the schedule, then the saved
  // recording. Keys begin with "s:" for schedules and "d:" for recordings, the running one
  // included.
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"s:future", "d:live", "s:same second", "d:kept", "d:old",
                                                   "s:missed"}));
  const Rec& live = rows[1];
  EXPECT_EQ(live.from, From::Active);
  EXPECT_EQ(live.status, "Recording");
  EXPECT_EQ(live.bytes, 0u);
  EXPECT_EQ(live.start, 5'000);
  EXPECT_EQ(rows[3].bytes, 10u);
  EXPECT_EQ(rows[3].from, From::Saved);
  EXPECT_EQ(rows[0].from, From::Schedule);
  EXPECT_EQ(rows[0].start, 9'000);
  // The id comes back without the key's prefix.
  EXPECT_EQ(rows[0].id(), "future");
}

TEST(Merge, StartsBeforeNineteenSeventyTruncateTowardZero) {
  auto rows = merge(std::nullopt, {schedule("s", -1'500)}, {recording("r", -999)});
  ASSERT_EQ(rows.size(), 2u);
  // -999 ms is second 0 and -1,500 ms second -1: toward zero, not toward minus infinity.
  EXPECT_EQ(rows[0].key, "d:r");
  // Rounding down would give -1 and -2 and leave the order unchanged, so only the start values
  // reveal the difference.
  EXPECT_EQ(rows[0].start, 0);
  EXPECT_EQ(rows[1].start, -1);
}

TEST(RecLine, Parts) {
  struct Case {
    LocalRecording r;
    std::string want;
  };
  // Sizes are in units of 1,000,000,000 bytes with one decimal: 1,049,999,999 reads 1.0 and one
  // byte more reads 1.1. A size of zero or an empty channel drops out together with its separator,
  // and spaces around the channel name are trimmed.
  const Case cases[] = {
      {recording("a", 1, "Saved", 2'340'000'000), "News 24 · This computer · Saved · 2.3 GB"},
      {recording("b", 1, "Saved", 1'049'999'999), "News 24 · This computer · Saved · 1.0 GB"},
      {recording("c", 1, "Saved", 1'050'000'000), "News 24 · This computer · Saved · 1.1 GB"},
      {recording("d", 1, "Stream ended", 0, ""), "This computer · Stream ended"},
      {recording("e", 1, "Saved", 12'000'000'000, " News 24 "), "News 24 · This computer · Saved · 12.0 GB"},
  };
  for (const auto& c : cases) {
    auto rows = merge(std::nullopt, {}, {c.r});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].line(), c.want) << c.r.id;
  }
}

TEST(RecActions, ByRowAndConfirmation) {
  using A = std::vector<std::pair<std::string, Do>>;
  // All four starts truncate to second 0, yet the indexes below rely on the order live, s, m, r.
  auto rows = merge(recording("live", 9), {schedule("s", 3), schedule("m", 2, "Missed — program ended")},
                    {recording("r", 1)});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].actions(false), (A{{"Stop Recording", Do::Stop}}));
  EXPECT_EQ(rows[1].actions(false), (A{{"Cancel Recording", Do::Stop}}));
  // A missed schedule is dismissed in one step: even with the confirmation flag set, the label
  // asks for nothing more.
  EXPECT_EQ(rows[2].actions(true), (A{{"Dismiss", Do::Stop}}));
  EXPECT_EQ(rows[3].actions(false), (A{{"Play", Do::Play}, {"Delete…", Do::Delete}}));
  // Confirmation changes only the label; the action stays Do::Delete in both states, so the action
  // value alone can't tell a first press from a second.
  EXPECT_EQ(rows[3].actions(true), (A{{"Play", Do::Play}, {"Confirm Delete", Do::Delete}}));
}

TEST(StorageLine, Table) {
  struct Case {
    uint64_t used, free;
    std::string want;
  };
  // The rows fit a warning when free space is below what is left of the 10 GB plus 5 GB. With 4 GB
  // used that is 6 + 5 = 11, so 10.9 warns and 11 does not; with 12 GB used nothing is left and
  // the limit is 5. Free space of 0 gives no warning. One decimal is kept unless it is zero, so
  // 4,999,999,999 reads as 5.
  const Case cases[] = {
      {0, 0, "Using 0 GB of 10 GB set aside"},
      {1'049'999'999, 0, "Using 1 GB of 10 GB set aside"},
      {1'500'000'000, 100'000'000'000, "Using 1.5 GB of 10 GB set aside"},
      {12'000'000'000, 4'999'999'999, "Using 12 GB of 10 GB set aside · only 5 GB free on this computer"},
      {12'000'000'000, 5'000'000'000, "Using 12 GB of 10 GB set aside"},
      {4'000'000'000, 10'900'000'000, "Using 4 GB of 10 GB set aside · only 10.9 GB free on this computer"},
      {4'000'000'000, 11'000'000'000, "Using 4 GB of 10 GB set aside"},
      {10'000'000'000, 4'000'000'000, "Using 10 GB of 10 GB set aside · only 4 GB free on this computer"},
  };
  for (const auto& c : cases) EXPECT_EQ(storage_line(c.used, c.free), c.want) << c.used << " " << c.free;
}

TEST(HideLocked, AdultRowsLoseTitleAndChannelWhileLocked) {
  const auto rows = merge(std::nullopt, {schedule("s", 3, "Scheduled", true)},
                          {recording("r", 1, "Saved", 0, "Night", true), recording("p", 2)});
  ASSERT_EQ(rows.size(), 3u);
  // hide_locked edits the rows in place, so each call gets a copy and the merged rows stay as the
  // reference.
  auto open = rows;
  hide_locked(open, false);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(open[i].title, rows[i].title);
  auto locked = rows;
  hide_locked(locked, true);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].key);
    // The key survives hiding, so a locked row can still be told apart from the others.
    EXPECT_EQ(locked[i].key, rows[i].key);
    if (rows[i].adult()) {
      EXPECT_EQ(locked[i].title, "Locked title");
      EXPECT_EQ(locked[i].channel, "");
      // The emptied channel drops out of the line, and no size follows because the adult recording
      // was built with 0 bytes.
      EXPECT_EQ(locked[i].line(), "This computer · " + rows[i].status);
    } else {
      EXPECT_EQ(locked[i].title, rows[i].title);
      EXPECT_EQ(locked[i].channel, rows[i].channel);
    }
  }
}

}  // namespace
}  // namespace tulvitv::app::myrecs
