#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/lock.hpp"
#include "store/saver.hpp"
#include "store/store.hpp"
#include "support/temp.hpp"

namespace fs = std::filesystem;
using tulvitv::store::Saver;
using tulvitv::store::Store;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;

namespace {

// A snapshot of a real profile's size.
std::string big(char c) { return std::string(1 << 20, c); }

tulvitv::platform::Env data_at(const fs::path& p) {
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", p.string());
  return e;
}

}  // namespace

// The writer is held inside its first write while three more snapshots arrive: the test holds the
// profile's lock (as another process's save would) and sees the writer open the lock file. Only
// the first snapshot and the newest waiting one are written, in that order.
TEST(ProfileSaver, WaitingSnapshotIsReplacedByNewerAndWritesKeepTheirOrder) {
  TempDir t;
  const fs::path p = t / "data.json";
  const fs::path lock = tulvitv::store::lock_path(p);
  auto held = tulvitv::platform::FileLock::take(lock);
  ASSERT_TRUE(held);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, lock.c_str(), IN_OPEN), 0);
  ASSERT_GE(::inotify_add_watch(watch, t.path().c_str(), IN_MOVED_TO | IN_ONLYDIR), 0);
  auto events = [watch](uint32_t mask) {
    alignas(inotify_event) char buf[4096];
    int n = 0;
    ssize_t len = ::read(watch, buf, sizeof buf);
    for (ssize_t off = 0; off < len;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
      n += (ev->mask & mask) != 0;
      off += ssize_t(sizeof(inotify_event) + ev->len);
    }
    return n;
  };

  Saver s;
  s.submit(p, big('1'));
  while (events(IN_OPEN) == 0) {
  }  // the writer has taken the first snapshot and waits for the lock
  s.submit(p, "two");
  s.submit(p, "three");
  s.submit(p, "four");
  *held = tulvitv::platform::FileLock();
  s.flush();
  EXPECT_EQ(slurp(p), "four");
  auto r = s.take_result();
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->has_value());
  ::fcntl(watch, F_SETFL, O_NONBLOCK);
  int renames = 0;
  for (int n; (n = events(IN_MOVED_TO)) > 0 || errno == EINTR;) renames += n;
  EXPECT_EQ(renames, 2) << "the first snapshot and the newest one";
  ::close(watch);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A write that cannot be made reaches the owner as a failure, not silence, and takes nothing
  // half-way into the profile.
  spit(t / "file", "");
  s.submit(t / "file" / "data.json", "five");
  s.flush();
  r = s.take_result();
  ASSERT_TRUE(r.has_value());
  ASSERT_FALSE(r->has_value());
  EXPECT_NE(r->error().find("couldn't be saved"), std::string::npos) << r->error();
  EXPECT_FALSE(s.take_result().has_value()) << "an outcome is taken once";
}

// A profile whose folder cannot take it fails for root too (its folder is a file). The failure
// names the profile and the system's reason, and leaves the writer as it was: once the folder is
// there, the same document handed in again (as the window does while a failure lasts) is saved
// whole.
TEST(ProfileSaver, FailedSaveIsToldInTheUsersWordsAndTheNextTryWritesTheWholeDocument) {
  TempDir t;
  const fs::path p = t / "folder" / "data.json";
  EnvGuard g(data_at(p));
  spit(t / "folder", "a file where the folder should be");
  Store st = Store::default_();
  st.theme = "Ocean";
  st.favorites.push_back(tulvitv::store::Fav{"Live", 7, "Seven", "", "", 0, 0, ""});
  Saver s;
  s.save(st);
  s.flush();
  auto r = s.take_result();
  ASSERT_TRUE(r.has_value());
  ASSERT_FALSE(r->has_value());
  EXPECT_EQ(r->error(), "Your changes couldn't be saved to " + p.string() + ": Not a directory.");

  fs::remove(t / "folder");
  fs::create_directory(t / "folder");
  s.save(st);
  s.flush();
  r = s.take_result();
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->has_value()) << r->error();
  EXPECT_EQ(Store::load(), st);
  EXPECT_EQ(std::distance(fs::directory_iterator(t / "folder"), fs::directory_iterator()), 2)
      << "the profile and its lock file, no temporary file";
}

TEST(ProfileSaver, SnapshotsForSeveralPathsAreAllWrittenInOrder) {
  TempDir t;
  Saver s;
  // The profile path changes while snapshots wait (the demo): none is lost to another file's.
  for (int i = 0; i < 50; ++i) {
    s.submit(t / "a" / "data.json", "a" + std::to_string(i));
    s.submit(t / "b" / "data.json", "b" + std::to_string(i));
  }
  s.flush();
  EXPECT_EQ(slurp(t / "a" / "data.json"), "a49");
  EXPECT_EQ(slurp(t / "b" / "data.json"), "b49");
  EXPECT_FALSE(fs::exists(t / "a" / "data.tmp"));
}

TEST(ProfileSaver, SaveTakesThePathAtHandOverAndFlushWaitsForTheDisk) {
  TempDir t;
  Saver s;
  Store st = Store::default_();
  {
    EnvGuard g(data_at(t / "first.json"));
    st.theme = "Ocean";
    s.save(st);
  }
  {
    EnvGuard g(data_at(t / "second.json"));
    st.theme = "Rose";
    s.save(st);
    s.flush();
    EXPECT_EQ(Store::load().theme, "Rose");
  }
  EXPECT_EQ(Store::deserialize(slurp(t / "first.json"))->theme, "Ocean");
  EXPECT_EQ(slurp(t / "second.json"), st.pretty());

  EnvGuard g(data_at(""));
  s.save(st);  // no profile location: nothing to write, nothing to wait for
  s.flush();
}

TEST(ProfileSaver, DestructorWritesEverythingHandedIn) {
  TempDir t;
  {
    Saver s;
    for (int i = 0; i < 20; ++i) s.submit(t / "data.json", "v" + std::to_string(i));
  }
  EXPECT_EQ(slurp(t / "data.json"), "v19");
  // A saver moved over another one finishes the other's writes first.
  Saver a, b;
  a.submit(t / "x.json", "from a");
  b.submit(t / "y.json", "from b");
  a = std::move(b);
  EXPECT_EQ(slurp(t / "x.json"), "from a");
  a.flush();
  EXPECT_EQ(slurp(t / "y.json"), "from b");
}

TEST(ProfileSaver, ProfileThatCouldNotBeReadIsNeverSavedOver) {
  TempDir t;
  EnvGuard g(data_at(t / "data.json"));
  // A FIFO stands for a file that exists but cannot be read, even by root.
  ASSERT_EQ(::mkfifo((t / "data.json").c_str(), 0600), 0);
  EXPECT_EQ(Store::load(), Store::default_());
  Saver s;
  Store st = Store::default_();
  st.theme = "Ocean";
  s.save(st);
  s.flush();
  EXPECT_TRUE(fs::is_fifo(t / "data.json"));
  auto r = s.take_result();
  ASSERT_TRUE(r.has_value());
  ASSERT_FALSE(r->has_value());
  EXPECT_NE(r->error().find("couldn't be read"), std::string::npos) << r->error();
}

// A direct save and the writer never undo each other: an older snapshot reaching the disk after
// a newer one of the same file is dropped.
TEST(ProfileSaver, OlderSnapshotNeverReplacesNewerOne) {
  TempDir t;
  namespace d = tulvitv::store::detail;
  const fs::path p = t / "data.json";
  const uint64_t older = d::next_ticket();
  const uint64_t newer = d::next_ticket();
  ASSERT_TRUE(d::write_profile(p, "new", newer).has_value());
  ASSERT_TRUE(d::write_profile(p, "old", older).has_value());
  EXPECT_EQ(slurp(p), "new");
  // Another file keeps its own order.
  ASSERT_TRUE(d::write_profile(t / "other.json", "old", older).has_value());
  EXPECT_EQ(slurp(t / "other.json"), "old");

  // Through the writer: a snapshot handed in before a direct save stays behind it.
  EnvGuard g(data_at(p));
  Saver s;
  Store st = Store::default_();
  st.theme = "Ocean";
  s.save(st);
  st.theme = "Rose";
  st.save();
  s.flush();
  EXPECT_EQ(Store::load().theme, "Rose");
}
