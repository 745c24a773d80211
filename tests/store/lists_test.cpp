/*
 * Checks how Store keeps its lists: favourites, resume points, recent channels, searches,
 * reminders and shuffle sets. The builders in the anonymous namespace make records from the few
 * fields a case needs, and the key and id helpers reduce a list to its identifiers, so one
 * comparison covers both membership and order. Some tests go through the changing methods from an
 * empty Store; others assign a list directly, to start from a full list or from repeats that those
 * methods do not create. Time values are literals, so results do not depend on the clock.
 */
#include <gtest/gtest.h>

#include "store/store.hpp"

using namespace tulvitv::store;
using tulvitv::api::Kind;

namespace {

Fav fav(const char* kind, int64_t id, const char* name = "n") {
  return Fav{kind, id, name, "", "", 0, 0, ""};
}

std::vector<std::string> fav_keys(const Store& s) {
  std::vector<std::string> out;
  for (const auto& f : s.favorites) out.push_back(f.key());
  return out;
}

Resume resume(std::string key, const char* kind, int64_t pos, int64_t dur, int64_t updated) {
  Resume r;
  r.key = std::move(key);
  r.kind = kind;
  r.position_ms = pos;
  r.duration_ms = dur;
  r.updated = updated;
  return r;
}

std::vector<std::string> resume_keys(const Store& s) {
  std::vector<std::string> out;
  for (const auto& r : s.resumes) out.push_back(r.key);
  return out;
}

// The updated argument is in milliseconds while the entries of seen are whole seconds, so adding a
// channel with updated 2000 records the stamp 2.
Recent recent(int64_t id, int64_t updated, std::vector<int64_t> seen = {}) {
  return Recent{id, "ch" + std::to_string(id), "", id, 0, updated, std::move(seen)};
}

std::vector<int64_t> recent_ids(const Store& s) {
  std::vector<int64_t> out;
  for (const auto& r : s.recent) out.push_back(r.stream_id);
  return out;
}

}  // namespace

TEST(Favourites, Keys) {
  EXPECT_EQ(fav("Live", 731).key(), "Live:731");
  EXPECT_EQ(fav("Movie", -5).key(), "Movie:-5");
  EXPECT_EQ(Store::hidden_key(Kind::Live, "0"), "Live:0");
  EXPECT_EQ(Store::hidden_key(Kind::Movie, "12"), "Movie:12");
  EXPECT_EQ(Store::hidden_key(Kind::Series, ""), "Series:");
}

TEST(Favourites, ToggleAddsAtEndAndRemovesByKey) {
  Store s;
  EXPECT_TRUE(s.toggle_fav(fav("Live", 1)));
  EXPECT_TRUE(s.toggle_fav(fav("Movie", 1)));  // same id, other kind: another favourite
  EXPECT_TRUE(s.toggle_fav(fav("live", 1)));   // kind texts compare byte for byte
  EXPECT_EQ(fav_keys(s), (std::vector<std::string>{"Live:1", "Movie:1", "live:1"}));

  // The key alone decides, so a different name still matches the stored Movie:1 and takes it out.
  // The result tells whether the entry is in the list afterwards.
  EXPECT_FALSE(s.toggle_fav(fav("Movie", 1, "another name")));
  EXPECT_EQ(fav_keys(s), (std::vector<std::string>{"Live:1", "live:1"}));
  EXPECT_EQ(s.favorites[0].name, "n");
}

TEST(Favourites, ToggleRemovesOnlyFirstOfHandWrittenRepeats) {
  Store s;
  s.favorites = {fav("Live", 1, "first"), fav("Live", 2), fav("Live", 1, "second")};
  // Only index 0 is erased, so Live:1 is still a favourite through its second entry, now at index
  // 1 behind Live:2.
  EXPECT_FALSE(s.toggle_fav(fav("Live", 1)));
  ASSERT_EQ(s.favorites.size(), 2u);
  EXPECT_EQ(s.favorites[1].name, "second");
}

TEST(Favourites, MembershipAndKidsMode) {
  Store s;
  s.favorites = {fav("Live", 7)};
  EXPECT_TRUE(s.is_fav("Live", 7));
  EXPECT_FALSE(s.is_fav("live", 7));
  EXPECT_FALSE(s.is_fav("Movie", 7));
  // Kids mode masks the answer of is_fav without touching the list. If adding or removing relied
  // on is_fav, a toggle here would append a second Live:7.
  s.kids = true;
  EXPECT_FALSE(s.is_fav("Live", 7));  // what the screens show
  EXPECT_TRUE(s.has_fav("Live", 7));  // what add-or-remove decides on
  EXPECT_EQ(s.favorites.size(), 1u);
}

// The target is a position in the list after the item has been taken out: 0 to 2 removes A from
// ABC, leaving BC, and inserts it at 2 for BCA. An index equal to the size, here 3, is already out
// of range for either argument and leaves the order alone.
TEST(Favourites, Move) {
  struct Case {
    size_t from, to;
    const char* after;
  } cases[] = {
      {0, 2, "BCA"}, {2, 0, "CAB"}, {1, 1, "ABC"}, {0, 1, "BAC"},
      {1, 0, "BAC"}, {3, 0, "ABC"}, {0, 3, "ABC"}, {99, 99, "ABC"},
  };
  for (const auto& c : cases) {
    Store s;
    s.favorites = {fav("Live", 'A', "A"), fav("Live", 'B', "B"), fav("Live", 'C', "C")};
    s.move_fav(c.from, c.to);
    std::string order;
    for (const auto& f : s.favorites) order += f.name;
    EXPECT_EQ(order, c.after) << c.from << " -> " << c.to;
  }
}

// A point is kept from 30,000 ms on, and a movie is dropped once it is past 95 % or has less than
// 10 s left, whichever comes first. For 6,000,000 ms the 95 % mark, 5,700,000, comes first; for
// 40,000 ms the 10 s mark, 30,000, comes before 38,000. Both limits are exclusive.
TEST(ResumePoints, Bounds) {
  struct Case {
    const char* kind;
    int64_t pos, dur;
    bool kept;
  } cases[] = {
      {"Movie", 29'999, 0, false},
      {"Movie", 30'000, 0, true},
      {"Movie", 9'000'000, 0, true},            // unknown length: never finished
      {"Movie", 5'700'000, 6'000'000, true},    // 95 % exactly
      {"Movie", 5'700'001, 6'000'000, false},
      {"Movie", 30'000, 40'000, true},          // 10 s before the end exactly
      {"Movie", 30'001, 40'000, false},
      {"movie", 39'999, 40'000, true},          // not "Movie": never dropped as finished
      {"Series", 40'000, 40'000, true},         // a finished episode stays
  };
  for (const auto& c : cases) {
    Store s;
    s.save_resume(resume("k", c.kind, c.pos, c.dur, 1));
    EXPECT_EQ(s.resumes.size(), c.kept ? 1u : 0u) << c.kind << " " << c.pos << "/" << c.dur;
  }
}

// The rule itself ignores the kind, so the exemption for episodes belongs to save_resume. At
// 50,001 of 60,000 only 83 % has played, but 9,999 ms remain, which counts as finished. A zero or
// negative length means unknown and is never finished.
TEST(ResumePoints, FinishedRule) {
  EXPECT_FALSE(resume("k", "Movie", 100, 0, 0).finished());
  EXPECT_FALSE(resume("k", "Movie", 100, -5, 0).finished());
  EXPECT_TRUE(resume("k", "Series", 9'500'001, 10'000'000, 0).finished());
  EXPECT_TRUE(resume("k", "Series", 50'001, 60'000, 0).finished());
  EXPECT_FALSE(resume("k", "Series", 50'000, 60'000, 0).finished());
}

// The two refusals differ: a position below the floor leaves the stored point as it was, while a
// finished movie also removes its old point.
TEST(ResumePoints, ReplaceAndDrop) {
  Store s;
  s.save_resume(resume("movie_1", "Movie", 60'000, 0, 10));
  s.save_resume(resume("movie_2", "Movie", 60'000, 0, 20));
  EXPECT_EQ(resume_keys(s), (std::vector<std::string>{"movie_2", "movie_1"}));

  s.save_resume(resume("movie_1", "Movie", 29'999, 0, 30));  // below the floor: nothing changes
  EXPECT_EQ(s.resume_for("movie_1")->position_ms, 60'000);

  s.save_resume(resume("movie_1", "Movie", 90'000, 0, 30));  // replaced, now newest
  EXPECT_EQ(resume_keys(s), (std::vector<std::string>{"movie_1", "movie_2"}));
  EXPECT_EQ(s.resume_for("movie_1")->position_ms, 90'000);

  s.save_resume(resume("movie_2", "Movie", 100'000, 100'000, 40));  // finished: leaves the list
  EXPECT_EQ(resume_keys(s), (std::vector<std::string>{"movie_1"}));
  EXPECT_FALSE(s.resume_for("movie_2"));
}

// The list runs from the newest stamp to the oldest. With all stamps at 5 nothing may change
// places, so a and b stay as they were and c lands after them.
TEST(ResumePoints, EqualStampsKeepOrderAndNewGoesBehind) {
  Store s;
  s.resumes = {resume("a", "Movie", 40'000, 0, 5), resume("b", "Movie", 40'000, 0, 5)};
  s.save_resume(resume("c", "Movie", 40'000, 0, 5));
  EXPECT_EQ(resume_keys(s), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ResumePoints, CapOf200) {
  Store full;
  // Stamps fall from 1000 for k0 to 801 for k199, so the list is full and already in order. The
  // cases below each work on their own copy.
  for (int i = 0; i < 200; ++i)
    full.resumes.push_back(resume("k" + std::to_string(i), "Movie", 40'000, 0, 1000 - i));

  Store newest = full;
  newest.save_resume(resume("new", "Movie", 40'000, 0, 5000));
  ASSERT_EQ(newest.resumes.size(), 200u);
  EXPECT_EQ(newest.resumes.front().key, "new");
  EXPECT_EQ(newest.resumes.back().key, "k198");  // the last one went

  Store oldest = full;
  // Stamp 1 is older than 801, so the record sorts to place 201 and the cap removes it, leaving a
  // store equal to the original.
  oldest.save_resume(resume("new", "Movie", 40'000, 0, 1));
  EXPECT_EQ(oldest, full);  // the new record is the one cut

  Store again = full;
  // Removing the old k199 leaves 199 entries, so the replacement fits as number 200 even with the
  // oldest stamp.
  again.save_resume(resume("k199", "Movie", 50'000, 0, 1));  // its old entry goes first
  ASSERT_EQ(again.resumes.size(), 200u);
  EXPECT_EQ(again.resumes.back().position_ms, 50'000);
}

TEST(ResumePoints, SaveRepairsAHandWrittenList) {
  Store s;
  s.resumes = {resume("x", "Movie", 40'000, 0, 1), resume("y", "Movie", 40'000, 0, 9),
               resume("x", "Movie", 50'000, 0, 2)};
  EXPECT_EQ(s.resume_for("x")->position_ms, 40'000);  // the first of two
  // Every old x is removed, not just the one resume_for finds, and the rest is put in order: y
  // with stamp 9 comes before x with stamp 3.
  s.save_resume(resume("x", "Movie", 60'000, 0, 3));
  EXPECT_EQ(resume_keys(s), (std::vector<std::string>{"y", "x"}));
}

// The fraction is held between 0 and 1, so a position past the end gives 1 and a negative one
// gives 0. An unknown length gives 0 instead of a division by zero.
TEST(ResumePoints, Progress) {
  EXPECT_FLOAT_EQ(resume("k", "Movie", 30'000, 60'000, 0).progress(), 0.5f);
  EXPECT_FLOAT_EQ(resume("k", "Movie", 70'000, 60'000, 0).progress(), 1.0f);
  EXPECT_FLOAT_EQ(resume("k", "Movie", -10, 60'000, 0).progress(), 0.0f);
  EXPECT_FLOAT_EQ(resume("k", "Movie", 30'000, 0, 0).progress(), 0.0f);
}

TEST(Recents, MoveToFrontKeepsStampsInSeconds) {
  Store s;
  // Each channel gets one stamp, its id in seconds, so channel 1 holds {1} before it is added
  // again.
  for (int64_t id = 1; id <= 5; ++id) s.add_recent(recent(id, id * 1000));
  EXPECT_EQ(recent_ids(s), (std::vector<int64_t>{5, 4, 3, 2, 1}));

  Recent again = recent(1, 1'700'000'000'999, {42});  // its own stamps lose to the stored ones
  again.name = "renamed";
  // The name comes from the new record, but the history comes from the stored entry, so 42 is
  // lost. The new stamp is 1,700,000,000,999 ms cut down to whole seconds, not rounded up.
  s.add_recent(again);
  EXPECT_EQ(recent_ids(s), (std::vector<int64_t>{1, 5, 4, 3, 2}));
  EXPECT_EQ(s.recent[0].name, "renamed");
  EXPECT_EQ(s.recent[0].seen, (std::vector<int64_t>{1, 1'700'000'000}));

  s.add_recent(recent(9, 9'000, {7, 8}));  // not in the list: keeps what it carries
  EXPECT_EQ(s.recent[0].seen, (std::vector<int64_t>{7, 8, 9}));
}

TEST(Recents, Caps) {
  Store s;
  // Eleven additions exceed the cap of ten by one, so channel 1, the first added, falls off the
  // end.
  for (int64_t id = 1; id <= 11; ++id) s.add_recent(recent(id, 0));
  ASSERT_EQ(s.recent.size(), 10u);
  EXPECT_EQ(s.recent.back().stream_id, 2);

  std::vector<int64_t> thirty;
  for (int64_t i = 1; i <= 30; ++i) thirty.push_back(i);
  s.recent = {recent(1, 0, thirty)};
  // The history is already full with 1 to 30; appending 31 pushes out the oldest stamp at the
  // front.
  s.add_recent(recent(1, 31'000));
  ASSERT_EQ(s.recent[0].seen.size(), 30u);
  EXPECT_EQ(s.recent[0].seen.front(), 2);
  EXPECT_EQ(s.recent[0].seen.back(), 31);
}

TEST(Recents, HandWrittenRepeatReplacesFirstOnly) {
  Store s;
  s.recent = {recent(3, 0), recent(1, 0, {5}), recent(3, 0, {6})};
  // The first entry for channel 3 has an empty history, so the result holds only the new stamp 2.
  // The later repeat keeps both its place and its own history.
  s.add_recent(recent(3, 2000, {}));
  EXPECT_EQ(recent_ids(s), (std::vector<int64_t>{3, 1, 3}));
  EXPECT_EQ(s.recent[0].seen, (std::vector<int64_t>{2}));
  EXPECT_EQ(s.recent[2].seen, (std::vector<int64_t>{6}));
}

TEST(Searches, FoldedTrimmedAndCapped) {
  Store s;
  s.add_search("News");
  // Queries are trimmed and lower-cased before they are compared, so this one equals the stored
  // text and does not add a second entry.
  s.add_search(" news\t");
  EXPECT_EQ(s.searches, (std::vector<std::string>{"news"}));

  s.add_search("ÄITI");
  s.add_search("\u00a0äiti ");  // a no-break space is white space too
  EXPECT_EQ(s.searches, (std::vector<std::string>{"äiti", "news"}));

  // Together with äiti and news these six fill the list to its cap of eight, and nothing is
  // dropped yet.
  for (int i = 1; i <= 6; ++i) s.add_search("q" + std::to_string(i));
  ASSERT_EQ(s.searches.size(), 8u);
  EXPECT_EQ(s.searches.front(), "q6");
  EXPECT_EQ(s.searches.back(), "news");
  s.add_search("q7");  // a ninth drops the oldest
  ASSERT_EQ(s.searches.size(), 8u);
  EXPECT_EQ(s.searches.back(), "äiti");

  s.add_search("   ");  // stored like any other query
  EXPECT_EQ(s.searches.front(), "");
}

TEST(Searches, NothingInKidsMode) {
  Store s;
  s.searches = {"a"};
  s.kids = true;
  s.add_search("cartoons");
  EXPECT_EQ(s.searches, std::vector<std::string>{"a"});
}

// A reminder is identified by channel and start time, so a different title or end does not make it
// new. The start must lie after now; one starting exactly at now is refused. Equal starts keep the
// order in which they were added.
TEST(Reminders, OrderedByStartStable) {
  Store s;
  const int64_t now = 1'000;
  EXPECT_TRUE(s.add_reminder(Reminder{1, "A", "late", 3'000, 4'000}, now));
  EXPECT_TRUE(s.add_reminder(Reminder{2, "B", "first", 2'000, 2'500}, now));
  EXPECT_TRUE(s.add_reminder(Reminder{3, "C", "second", 2'000, 2'600}, now));
  EXPECT_FALSE(s.add_reminder(Reminder{2, "B", "again", 2'000, 9'000}, now));  // same channel and start
  EXPECT_FALSE(s.add_reminder(Reminder{4, "D", "started", now, 9'000}, now));
  ASSERT_EQ(s.reminders.size(), 3u);
  EXPECT_EQ(s.reminders[0].title, "first");
  EXPECT_EQ(s.reminders[1].title, "second");
  EXPECT_EQ(s.reminders[2].title, "late");

  // An end equal to the given time counts as ended, so the reminders ending at 2,500 and at 2,600
  // both go and the one ending at 4,000 stays.
  s.drop_ended_reminders(2'600);
  ASSERT_EQ(s.reminders.size(), 1u);
  EXPECT_EQ(s.reminders[0].title, "late");
}

TEST(ShuffleSets, NewestFirstWithoutRepeats) {
  Store s;
  s.add_shuffle(Shuffle{1, "One", ""});
  s.add_shuffle(Shuffle{2, "Two", ""});
  // The id alone marks a repeat. The new record replaces the old one whole, name and cover
  // included, and moves to the front.
  s.add_shuffle(Shuffle{1, "One again", "cover"});
  ASSERT_EQ(s.shuffles.size(), 2u);
  EXPECT_EQ(s.shuffles[0], (Shuffle{1, "One again", "cover"}));
  EXPECT_EQ(s.shuffles[1].id, 2);
}
