#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "store/saver.hpp"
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

  tulvitv::store::Loaded l = Store::load_with_notice();
  Store s = l.store;
  EXPECT_EQ(l.notice, "Your profile was damaged, so it was set aside as data.json.bad and TulviTV started with fresh "
                      "settings.");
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

// Every set-aside name is taken by something no copy can go to: the damaged file is the only place
// its bytes are, so it stays, and the start says so.
TEST(ProfileFile, DamagedProfileThatCannotBeCopiedIsNeverSavedOver) {
  TempDir t;
  const fs::path p = t / "data.json";
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", p.string());
  EnvGuard g(e);
  const std::string damaged = "{\"theme\": \"Ocean\",,";
  spit(p, damaged);
  fs::create_directory(t / "data.json.bad");
  for (int n = 2; n <= 100; ++n) fs::create_directory(t / ("data.json.bad." + std::to_string(n)));

  tulvitv::store::Loaded l = Store::load_with_notice();
  EXPECT_EQ(l.store, Store::default_());
  EXPECT_EQ(l.notice, "Your profile " + p.string() +
                          " was damaged and no copy of it could be kept, so TulviTV started with fresh settings "
                          "and left that file untouched.");
  changed().save();
  EXPECT_EQ(slurp(p), damaged);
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

// Whatever stands at the profile's name without being a readable file: the start is not held up
// by it, uses the defaults, says which file it left alone, and no save of the run (the background
// writer's or a direct one) replaces it or leaves a temporary file beside it.
TEST(ProfileFile, ProfileThatCannotBeReadIsLeftUntouchedAndTheStartSaysSo) {
  struct Case {
    const char* name;
    // Makes the thing at `p` inside `dir`; false when this machine cannot make it.
    std::function<bool(const fs::path& dir, const fs::path& p)> make;
  };
  const std::vector<Case> cases{
      {"pipe", [](const fs::path&, const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"folder",
       [](const fs::path&, const fs::path& p) {
         fs::create_directory(p);
         spit(p / "inside.txt", "kept");
         return true;
       }},
      // A device node of its own (the null device's numbers), never one of the system's: a fault
      // here must not replace a file the whole machine uses.
      {"link to a device",
       [](const fs::path& dir, const fs::path& p) {
         if (::mknod((dir / "dev").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) return false;
         fs::create_symlink(dir / "dev", p);
         return true;
       }},
      {"link loop",
       [](const fs::path& dir, const fs::path& p) {
         fs::create_symlink(dir / "other.json", p);
         fs::create_symlink(p, dir / "other.json");
         return true;
       }},
      {"no permission",
       [](const fs::path&, const fs::path& p) {
         if (::geteuid() == 0) return false;  // root reads it all the same
         spit(p, changed().pretty());
         fs::permissions(p, fs::perms::none);
         return true;
       }},
  };
  // What the folder holds, each entry by name with its kind and, for a link, where it leads.
  auto listing = [](const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      const auto st = e.symlink_status();
      std::string line = e.path().filename().string() + " " + std::to_string(int(st.type()));
      if (fs::is_symlink(st)) line += " -> " + fs::read_symlink(e.path()).string();
      if (fs::is_directory(st))
        for (const auto& in : fs::directory_iterator(e.path())) line += " " + in.path().filename().string();
      out.insert(line);
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const fs::path p = t / "data.json";
    tulvitv::platform::Env e;
    e.set("KESTO_DATA", p.string());
    EnvGuard g(e);
    if (!c.make(t.path(), p)) continue;
    const auto before = listing(t.path());

    tulvitv::store::Loaded l = Store::load_with_notice();
    EXPECT_EQ(l.store, Store::default_());
    ASSERT_TRUE(l.notice.has_value());
    EXPECT_EQ(*l.notice, "TulviTV couldn't read your profile " + p.string() +
                             ", so it started with fresh settings and left that file untouched.");

    changed().save();
    tulvitv::store::Saver saver;
    saver.save(changed());
    saver.flush();
    auto r = saver.take_result();
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->has_value());
    EXPECT_EQ(r->error(), "Your changes aren't saved: " + p.string() +
                              " couldn't be read when TulviTV started, so it is left untouched.");
    EXPECT_EQ(listing(t.path()), before);
  }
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
