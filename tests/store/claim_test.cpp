// One writer per profile: the process that claims a profile is the only one whose saves reach it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "store/store.hpp"
#include "support/temp.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tulvitv::store::ClaimFailure;
using tulvitv::store::Store;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

// The profile's path, and a private temporary folder of the test's own (where the claims' stand-in
// locks live; the other process is given the same).
tulvitv::platform::Env data_env(const fs::path& profile, const fs::path& runtime) {
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", profile.string());
  e.set("XDG_RUNTIME_DIR", runtime.string());
  return e;
}

Store themed(const char* theme) {
  Store s = Store::default_();
  s.theme = theme;
  return s;
}

// The stand-in lock files in the test's private temporary folder.
size_t stand_ins(const fs::path& runtime) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(runtime / "tulvitv", ec))
    n += e.path().filename().string().starts_with("profile-");
  return n;
}

enum : int { CLAIMED = 10, HELD = 11, FAILED = 12, UNUSABLE = 13 };

int try_claim(const fs::path& profile, std::chrono::milliseconds wait = 0ms) {
  auto c = tulvitv::store::claim(profile, wait);
  if (c) return CLAIMED;
  switch (c.error().kind) {
    case ClaimFailure::Held: return HELD;
    case ClaimFailure::Unusable: return UNUSABLE;
    default: return FAILED;
  }
}

// Another process on `profile`: this test program started again to run the test below alone (a
// forked child would share this process's lock). It claims the profile and, when `theme` is given,
// saves a profile of that theme all the same; its exit status is the claim's outcome. Its private
// temporary folder is this process's, or the one under `runtime` (for both XDG_RUNTIME_DIR and
// TMPDIR) when given: a copy started from another session, where no stand-in lock is shared.
int other_process(const fs::path& profile, const std::string& theme = "", const fs::path& runtime = {}) {
  std::vector<std::string> args{"/proc/self/exe", "--gtest_filter=ProfileClaim.DISABLED_OtherProcess",
                                "--gtest_also_run_disabled_tests"};
  const std::string own_runtime = tulvitv::platform::env().get("XDG_RUNTIME_DIR").value_or("");
  std::vector<std::string> env{"KESTO_DATA=" + profile.string(), "CLAIM_TEST_THEME=" + theme,
                               "XDG_RUNTIME_DIR=" + (runtime.empty() ? own_runtime : runtime.string())};
  if (!runtime.empty()) env.push_back("TMPDIR=" + runtime.string());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The other process of the tests below; it runs only when they start it.
TEST(ProfileClaim, DISABLED_OtherProcess) {
  const char* data = std::getenv("KESTO_DATA");
  const char* theme = std::getenv("CLAIM_TEST_THEME");
  if (!data || !theme) GTEST_SKIP();
  const int claimed = try_claim(data);
  if (*theme) themed(theme).save();
  std::_Exit(claimed);
}

// While one process holds the profile, another is told so, and its saves change nothing: the
// file keeps its bytes and no temporary file stays. Once the holder lets go, the next one claims.
TEST(ProfileClaim, AHeldProfileRefusesAnotherProcessAndItsSaves) {
  TempDir t;
  const fs::path profile = t / "data.json";
  EnvGuard g(data_env(profile, t.path()));
  themed("Ocean").save();
  const std::string before = slurp(profile);
  {
    auto mine = tulvitv::store::claim(profile);
    ASSERT_TRUE(mine);
    EXPECT_EQ(try_claim(profile), HELD) << "a second claim in the same process";
    EXPECT_EQ(other_process(profile, "Rose"), HELD);
    EXPECT_EQ(slurp(profile), before);
    for (const auto& e : fs::directory_iterator(t.path()))
      EXPECT_FALSE(e.path().extension() == ".tmp") << e.path();

    // The holder's own saves go through.
    themed("Forest").save();
    EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Forest");
  }
  EXPECT_EQ(other_process(profile, "Rose"), CLAIMED);
  EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Rose");
}

// A claim waits while the holder is still closing (an update starting the new version) and gets
// the profile as soon as the holder ends; without the wait it is refused at once.
TEST(ProfileClaim, AWaitingClaimGetsTheProfileWhenTheHolderEnds) {
  TempDir t;
  const fs::path profile = t / "data.json";
  EnvGuard g(data_env(profile, t.path()));
  themed("Ocean").save();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    auto c = tulvitv::store::claim(profile);
    char b = c ? 'y' : 'n';
    (void)!::write(ready[1], &b, 1);
    std::this_thread::sleep_for(300ms);
    ::_exit(0);
  }
  char b = 0;
  ASSERT_EQ(::read(ready[0], &b, 1), 1);
  ASSERT_EQ(b, 'y');
  EXPECT_EQ(try_claim(profile), HELD);
  EXPECT_EQ(try_claim(profile, 30s), CLAIMED);
  int status = 0;
  ::waitpid(holder, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

// A fresh installation gets its folder and the profile's lock at the claim: another copy started
// at once, from another session (another temporary folder, so no shared stand-in), is refused and
// saves nothing; the first save writes the profile.
TEST(ProfileClaim, AFreshProfileIsHeldWhereverTheOtherCopyRuns) {
  TempDir t, elsewhere;
  const fs::path profile = t / "TulviTV" / "data.json";
  EnvGuard g(data_env(profile, t.path()));
  {
    auto mine = tulvitv::store::claim(profile);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(fs::is_regular_file(tulvitv::store::lock_path(profile)));
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_EQ(other_process(profile, "Rose", elsewhere.path()), HELD);
    EXPECT_EQ(other_process(profile, "Rose"), HELD);
    EXPECT_FALSE(fs::exists(profile)) << "a refused process saved";

    themed("Ocean").save();
    EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Ocean");
    EXPECT_EQ(other_process(profile, "Rose", elsewhere.path()), HELD);
    EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Ocean");
    EXPECT_EQ(stand_ins(t.path()), 1u) << "the claim holds no stand-in lock";
  }
  EXPECT_EQ(other_process(profile, "Rose", elsewhere.path()), CLAIMED);
  EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Rose");
  // Released, a stand-in goes with its lock: the temporary folder keeps nothing for a profile
  // nobody holds, after a claim or a save made without one.
  EXPECT_EQ(stand_ins(t.path()), 0u);
  themed("Ocean").save();
  EXPECT_EQ(stand_ins(t.path()), 0u);
}

// Whatever took the lock file's name (a link to a file, a link to nothing, a folder), no copy
// takes the profile, whatever its temporary folder: each is refused with the words that say what
// to remove, and no save of theirs reaches the profile. Once the name is free, a copy claims.
TEST(ProfileClaim, ALockNameTakenByNoFileIsRefusedWithAClearMessage) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& lock, const fs::path& dir)> make;
  } cases[] = {
      {"link to a file", [](const fs::path& lock, const fs::path& dir) {
         tulvitv::testing::spit(dir / "elsewhere", "");
         fs::create_symlink(dir / "elsewhere", lock);
       }},
      {"link to nothing", [](const fs::path& lock, const fs::path& dir) { fs::create_symlink(dir / "nothing", lock); }},
      {"folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t, elsewhere;
    const fs::path profile = t / "data.json";
    const fs::path lock = tulvitv::store::lock_path(profile);
    EnvGuard g(data_env(profile, t.path()));
    themed("Ocean").save();
    fs::remove(lock);  // the save made it a file
    c.make(lock, t.path());
    auto mine = tulvitv::store::claim(profile);
    ASSERT_FALSE(mine);
    EXPECT_EQ(mine.error().kind, ClaimFailure::Unusable);
    EXPECT_EQ(mine.error().lock, lock);
    EXPECT_EQ(tulvitv::store::unusable_lock_text(mine.error().lock),
              "TulviTV can't make sure it is the only copy using this profile: " + lock.string() +
                  " is not a file it can lock. Remove it, then start TulviTV again.");
    EXPECT_EQ(other_process(profile, "Rose", elsewhere.path()), UNUSABLE);
    EXPECT_EQ(other_process(profile, "Rose"), UNUSABLE);
    EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Ocean");
    fs::remove_all(lock);
    EXPECT_EQ(other_process(profile, "Rose", elsewhere.path()), CLAIMED);
    EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Rose");
  }
}

// A hard link to the profile in another folder is the same file: a copy on it is refused while
// the profile is claimed under its first name, from any session, and the file keeps its bytes.
TEST(ProfileClaim, AHardLinkedProfileIsClaimedOnce) {
  TempDir t, elsewhere;
  fs::create_directory(t / "a");
  fs::create_directory(t / "b");
  const fs::path profile = t / "a" / "data.json", linked = t / "b" / "data.json";
  EnvGuard g(data_env(profile, t.path()));
  themed("Ocean").save();
  fs::create_hard_link(profile, linked);
  const std::string before = slurp(profile);
  {
    auto mine = tulvitv::store::claim(profile);
    ASSERT_TRUE(mine);
    EXPECT_EQ(try_claim(linked), HELD) << "a second claim in the same process";
    EXPECT_EQ(other_process(linked, "Rose", elsewhere.path()), HELD);
    EXPECT_EQ(slurp(linked), before);
    EXPECT_EQ(slurp(profile), before);
  }
  EXPECT_EQ(other_process(linked, "Rose", elsewhere.path()), CLAIMED);
  EXPECT_EQ(Store::deserialize(slurp(linked))->theme, "Rose");
}

// One profile reached through other names (a linked folder, a link at the profile's own name) is
// one profile: a claim through one name refuses the others, in this process and in another. A
// save through the linked name writes the file the link leads to and keeps the link.
TEST(ProfileClaim, OneProfileUnderTwoNamesIsClaimedOnce) {
  TempDir t;
  fs::create_directory(t / "real");
  const fs::path profile = t / "real" / "data.json";
  fs::create_directory_symlink(t / "real", t / "folder-link");
  fs::create_symlink(profile, t / "file-link.json");
  EnvGuard g(data_env(profile, t.path()));
  themed("Ocean").save();
  for (const fs::path& other : {t / "folder-link" / "data.json", t / "file-link.json", t / "real" / ".." / "real" / "data.json"}) {
    SCOPED_TRACE(other.string());
    {
      auto mine = tulvitv::store::claim(other);
      ASSERT_TRUE(mine);
      EXPECT_EQ(try_claim(profile), HELD) << "a second claim in the same process";
      EXPECT_EQ(other_process(profile, "Rose"), HELD);
      EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Ocean");
    }
    {
      auto mine = tulvitv::store::claim(profile);
      ASSERT_TRUE(mine);
      EXPECT_EQ(try_claim(other), HELD);
      EXPECT_EQ(other_process(other, "Rose"), HELD);
      EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Ocean");
    }
  }
  {
    EnvGuard through_link(data_env(t / "file-link.json", t.path()));
    auto mine = tulvitv::store::claim(t / "file-link.json");
    ASSERT_TRUE(mine);
    themed("Forest").save();
  }
  EXPECT_TRUE(fs::is_symlink(t / "file-link.json"));
  EXPECT_EQ(Store::deserialize(slurp(profile))->theme, "Forest");
}
