#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "store/store.hpp"
#include "support/temp.hpp"

namespace fs = std::filesystem;
using tulvitv::store::Store;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;

namespace {

tulvitv::platform::Env roaming_env(const TempDir& t) {
  tulvitv::platform::Env e;
  e.set("HOME", t.path().string());
  e.set("XDG_CONFIG_HOME", (t / "config").string());
  return e;
}

Store changed() {
  Store s = Store::default_();
  s.theme = "Ocean";
  s.account = tulvitv::api::Account{"http://h", "u", "pw"};
  // The account's own record, so that the clean-up after a load leaves the document as saved.
  s.providers = {tulvitv::store::Provider{.name = "h", .account = *s.account}};
  return s;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(ProfileFile, FirstStartUsesDefaultsAndFirstSaveCreatesFolderAndFile) {
  TempDir t;
  EnvGuard g(roaming_env(t));
  fs::path expected = t / "config" / "TulviTV" / "data.json";
  EXPECT_EQ(tulvitv::store::path(), expected);
  EXPECT_EQ(Store::load(), Store::default_());
  EXPECT_FALSE(fs::exists(t / "config" / "TulviTV"));

  Store s = changed();
  s.save();
  ASSERT_TRUE(fs::exists(expected));
  EXPECT_FALSE(fs::exists(t / "config" / "TulviTV" / "data.tmp"));
  EXPECT_EQ(slurp(expected), s.pretty());
  EXPECT_EQ(mode_of(expected), 0600u);
  EXPECT_EQ(Store::load(), s);
}

TEST(ProfileFile, DamagedDocumentIsSetAsideAndDefaultsUsed) {
  TempDir t;
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", (t / "data.json").string());
  EnvGuard g(e);
  const std::string damaged = "{\"theme\": \"Ocean\",, \x01\xff";
  spit(t / "data.json", damaged);

  Store s = Store::load();
  EXPECT_EQ(s, Store::default_());
  EXPECT_EQ(slurp(t / "data.json.bad"), damaged);
  EXPECT_EQ(mode_of(t / "data.json.bad"), 0600u);
  EXPECT_EQ(slurp(t / "data.json"), damaged) << "the damaged file stays until the next save";

  s.theme = "Rose";
  s.save();
  EXPECT_EQ(Store::deserialize(slurp(t / "data.json"))->theme, "Rose");
  EXPECT_EQ(slurp(t / "data.json.bad"), damaged);
}

// Each damaged profile keeps its own numbered copy: a later one never costs the user an earlier
// one, and the same damaged file seen again at the next start makes no new copy.
TEST(ProfileFile, EveryDamagedProfileKeepsItsOwnCopy) {
  TempDir t;
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", (t / "data.json").string());
  EnvGuard g(e);
  const std::vector<std::string> damaged = {"{\"first\":", "[second", "third}"};
  for (const auto& bytes : damaged) {
    spit(t / "data.json", bytes);
    EXPECT_EQ(Store::load(), Store::default_());
    EXPECT_EQ(Store::load(), Store::default_()) << "a second start on the same file";
  }
  EXPECT_EQ(slurp(t / "data.json.bad"), damaged[0]);
  EXPECT_EQ(slurp(t / "data.json.bad.2"), damaged[1]);
  EXPECT_EQ(slurp(t / "data.json.bad.3"), damaged[2]);
  EXPECT_EQ(mode_of(t / "data.json.bad.3"), 0600u);
  EXPECT_FALSE(fs::exists(t / "data.json.bad.4"));
}

TEST(ProfileFile, NameWithoutExtensionGetsTmpAndJsonBadBesideIt) {
  TempDir t;
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", (t / "profile").string());
  EnvGuard g(e);
  spit(t / "profile", "not json");
  EXPECT_EQ(Store::load(), Store::default_());
  EXPECT_EQ(slurp(t / "profile.json.bad"), "not json");

  // A leftover temporary file of an older version does not stand in the save's way.
  fs::create_directory(t / "profile.tmp");
  changed().save();
  EXPECT_EQ(slurp(t / "profile"), changed().pretty());
  // Beside the profile: the set-aside copy, the lock and that leftover; no temporary file of the save.
  std::set<std::string> names;
  for (const auto& f : fs::directory_iterator(t.path())) names.insert(f.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"profile", "profile.json.bad", "profile.lock", "profile.tmp"}));
}

TEST(ProfileFile, EmptyDataPathReadsDefaultsAndSavesNothing) {
  TempDir t;
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", "");
  e.set("XDG_CONFIG_HOME", (t / "config").string());
  EnvGuard g(e);
  EXPECT_EQ(tulvitv::store::path(), fs::path(""));
  EXPECT_EQ(Store::load(), Store::default_());
  changed().save();
  EXPECT_FALSE(fs::exists(t / "config"));
}

TEST(ProfileFile, SaveThatCannotWriteLeavesOldFileByteIdentical) {
  TempDir t;
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", (t / "dir" / "data.json").string());
  EnvGuard g(e);
  Store first = changed();
  first.save();
  const std::string before = slurp(t / "dir" / "data.json");

  Store second = first;
  second.theme = "Rose";
  if (::geteuid() != 0) {
    fs::permissions(t / "dir", fs::perms::owner_read | fs::perms::owner_exec);
    second.save();
    fs::permissions(t / "dir", fs::perms::owner_all);
    EXPECT_EQ(slurp(t / "dir" / "data.json"), before);
  }
  // Root ignores folder permissions: a write that fails part-way under root is
  // ProfileWriters.FailedWriteOnAFullDiskLeavesNoTemporaryFile.
}

TEST(ProfileFile, ExistingButUnreadableProfileIsNeverOverwrittenThisRun) {
  TempDir t;
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", (t / "data.json").string());
  EnvGuard g(e);
  // A FIFO stands for a file that exists but cannot be read, even by root.
  ASSERT_EQ(::mkfifo((t / "data.json").c_str(), 0600), 0);
  EXPECT_EQ(Store::load(), Store::default_());
  EXPECT_FALSE(fs::exists(t / "data.json.bad"));
  changed().save();
  EXPECT_TRUE(fs::is_fifo(t / "data.json"));
}

TEST(ProfileFile, OldFolderMovesWholeWhenNewFolderIsAbsent) {
  TempDir t;
  EnvGuard g(roaming_env(t));
  fs::path old_dir = t / "config" / "KestoPlus";
  spit(old_dir / "data.json", changed().pretty());
  spit(old_dir / "other.txt", "x");
  EXPECT_EQ(Store::load(), changed());
  EXPECT_FALSE(fs::exists(old_dir));
  EXPECT_EQ(slurp(t / "config" / "TulviTV" / "other.txt"), "x");
}

TEST(ProfileFile, OldFileIsCopiedIntoExistingNewFolderThenRemoved) {
  TempDir t;
  EnvGuard g(roaming_env(t));
  fs::path old_dir = t / "config" / "KestoPlus";
  fs::path new_dir = t / "config" / "TulviTV";
  spit(old_dir / "data.json", changed().pretty());
  spit(old_dir / "other.txt", "x");
  spit(new_dir / "pictures.txt", "y");
  EXPECT_EQ(Store::load(), changed());
  EXPECT_FALSE(fs::exists(old_dir / "data.json"));
  EXPECT_TRUE(fs::exists(old_dir / "other.txt"));
  EXPECT_FALSE(fs::exists(new_dir / "data.json.tmp"));
  EXPECT_EQ(slurp(new_dir / "data.json"), changed().pretty());
}

TEST(ProfileFile, BothFoldersHoldingProfilesMigrateNothing) {
  TempDir t;
  EnvGuard g(roaming_env(t));
  fs::path old_dir = t / "config" / "KestoPlus";
  fs::path new_dir = t / "config" / "TulviTV";
  Store newer = changed();
  newer.theme = "Newer";
  spit(old_dir / "data.json", newer.pretty());
  spit(new_dir / "data.json", changed().pretty());
  EXPECT_EQ(Store::load(), changed());
  EXPECT_EQ(slurp(old_dir / "data.json"), newer.pretty());
}

TEST(ProfileFile, DataPathDisablesMigration) {
  TempDir t;
  tulvitv::platform::Env e = roaming_env(t);
  e.set("KESTO_DATA", (t / "mine.json").string());
  EnvGuard g(e);
  spit(t / "config" / "KestoPlus" / "data.json", changed().pretty());
  EXPECT_EQ(Store::load(), Store::default_());
  EXPECT_TRUE(fs::exists(t / "config" / "KestoPlus" / "data.json"));
  EXPECT_FALSE(fs::exists(t / "config" / "TulviTV"));
}

// A profile far larger than any real one (a sparse file of 40 GiB, and one just over the bound) is
// never read: it is moved aside unread under the next free set-aside name, the defaults are used,
// and the user is told where it went. A damaged copy set aside earlier is kept.
TEST(ProfileFile, TooLargeProfileIsMovedAsideUnreadAndSaid) {
  TempDir t;
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", (t / "data.json").string());
  EnvGuard g(e);
  spit(t / "data.json.bad", "earlier damage");
  struct Case {
    uint64_t size;
    const char* aside;
    const char* said;
  };
  for (const Case& c : {Case{uint64_t(40) << 30, "data.json.bad.2", "(40.0 GB)"},
                        Case{tulvitv::store::max_profile_bytes + 1, "data.json.bad.3", "(256 MB)"}}) {
    {
      std::ofstream f(t / "data.json", std::ios::binary);
    }
    fs::resize_file(t / "data.json", c.size);
    tulvitv::store::Loaded l = Store::load_with_notice();
    EXPECT_EQ(l.store, Store::default_());
    EXPECT_FALSE(fs::exists(t / "data.json"));
    ASSERT_TRUE(fs::exists(t / c.aside)) << c.aside;
    EXPECT_EQ(fs::file_size(t / c.aside), c.size);
    ASSERT_TRUE(l.notice);
    EXPECT_NE(l.notice->find(std::string("set aside as ") + c.aside), std::string::npos) << *l.notice;
    EXPECT_NE(l.notice->find(c.said), std::string::npos) << *l.notice;
  }
  EXPECT_EQ(slurp(t / "data.json.bad"), "earlier damage");

  // The next save writes a fresh profile in its place.
  changed().save();
  EXPECT_EQ(Store::load(), changed());
  EXPECT_FALSE(Store::load_with_notice().notice);
}
