#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "store/saver.hpp"
#include "store/store.hpp"
#include "support/temp.hpp"

namespace fs = std::filesystem;
using tulvitv::store::Saver;
using tulvitv::store::Store;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

// Reads a FIFO from the moment a writer opens it until that writer closes it.
std::string drain(const fs::path& fifo) {
  int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<open failed>";
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// More than a pipe holds: the writer stays inside this write until the FIFO's reader drains it.
std::string big(char c) { return std::string(1 << 20, c); }

tulvitv::platform::Env data_at(const fs::path& p) {
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", p.string());
  return e;
}

}  // namespace

// The temporary file's name is a FIFO: every write the writer makes is seen by the reader, in
// order, and held while the reader waits.
TEST(ProfileSaver, WaitingSnapshotIsReplacedByNewerAndWritesKeepTheirOrder) {
  TempDir t;
  const fs::path p = t / "data.json";
  ASSERT_EQ(::mkfifo((t / "data.tmp").c_str(), 0600), 0);
  Saver s;
  s.submit(p, big('1'));
  // The reader's open returns once the writer opened the FIFO: the first snapshot is taken, and
  // the writer stays in it while the three below arrive.
  int fd = ::open((t / "data.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  s.submit(p, "two");
  s.submit(p, "three");
  s.submit(p, "four");
  // The writer may open the FIFO again for its next snapshot before this end sees the first one
  // closed: read on (reopening after an end of file) until both snapshots' bytes are in.
  const std::string want = big('1') + "four";
  std::string seen;
  char buf[65536];
  while (fd >= 0 && seen.size() < want.size()) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) seen.append(buf, static_cast<size_t>(n));
    if (n == 0) {
      ::close(fd);
      fd = ::open((t / "data.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    }
  }
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(seen == want) << "the first snapshot whole, then only the newest waiting one; read "
                            << seen.size() << " bytes ending in " << seen.substr(seen.size() - 8);
  s.flush();
  // A FIFO cannot be flushed to disk: the failure reaches the owner, not silence.
  auto r = s.take_result();
  ASSERT_TRUE(r.has_value());
  ASSERT_FALSE(r->has_value());
  EXPECT_NE(r->error().find("could not be saved"), std::string::npos) << r->error();
  EXPECT_FALSE(s.take_result().has_value()) << "an outcome is taken once";
  EXPECT_FALSE(fs::exists(p)) << "nothing failed half-way into the profile";

  fs::remove(t / "data.tmp");
  s.submit(p, "five");
  s.flush();
  EXPECT_EQ(slurp(p), "five");
  r = s.take_result();
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->has_value());
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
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
  EXPECT_NE(r->error().find("could not be read"), std::string::npos) << r->error();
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
