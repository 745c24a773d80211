// Several processes saving one profile: whatever they do and whenever they die, "data.json" holds a
// whole document and no temporary file is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "store/saver.hpp"
#include "store/store.hpp"
#include "support/temp.hpp"

namespace fs = std::filesystem;
using tulvitv::store::Store;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

tulvitv::platform::Env data_env(const fs::path& profile) {
  tulvitv::platform::Env e;
  e.set("KESTO_DATA", profile.string());
  return e;
}

// A signed-in profile with `favourites` starred channels.
Store starred(int favourites) {
  Store s = Store::default_();
  s.account = tulvitv::api::Account{"http://tv.example:8080", "user", "secret"};
  s.providers = {tulvitv::store::Provider{.name = "tv.example", .account = *s.account}};
  for (int i = 0; i < favourites; ++i)
    s.favorites.push_back(tulvitv::store::Fav{"Live", i, "Channel " + std::to_string(i),
                                              "http://img.example/logo/" + std::to_string(i) + ".png", "", i, 0, ""});
  return s;
}

// Runs `body` in a child process; its exit status is what `body` returns.
pid_t child(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int exit_code(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The temporary files of saves found beside the profile ("data*.tmp").
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("data") && name.ends_with(".tmp")) out.push_back(name);
  }
  return out;
}

}  // namespace

// Two processes save documents of different lengths 200 times each while this one reads and
// parses the profile without pause: every read finds a whole document, never a mix of the two or a
// file cut short, and no save is lost to the other's temporary file.
TEST(ProfileWriters, TwoProcessesSavingNeverLeaveAnUnreadableProfile) {
  TempDir t;
  const fs::path profile = t / "data.json";
  EnvGuard g(data_env(profile));
  const Store small = starred(1), large = starred(300);
  small.save();

  auto writer = [](const Store& doc) {
    return [&doc] {
      for (int i = 0; i < 200; ++i) doc.save();
      return 0;
    };
  };
  // The writers are started before the reader's thread: a child process is forked from one thread.
  const pid_t a = child(writer(small));
  const pid_t b = child(writer(large));
  std::atomic<bool> writing{true};
  int reads = 0, unreadable = 0;
  std::string first_bad;
  std::thread reader([&] {
    while (writing) {
      const std::string bytes = slurp(profile);
      ++reads;
      auto doc = Store::deserialize(bytes);
      if (!doc || (*doc != small && *doc != large)) {
        if (unreadable++ == 0) first_bad = bytes.substr(0, 200);
      }
    }
  });
  EXPECT_EQ(exit_code(a), 0);
  EXPECT_EQ(exit_code(b), 0);
  writing = false;
  reader.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(unreadable, 0) << "of " << reads << " reads; the first began: " << first_bad;
  auto last = Store::deserialize(slurp(profile));
  ASSERT_TRUE(last);
  EXPECT_TRUE(*last == small || *last == large);
  EXPECT_EQ(leftovers(t.path()), std::vector<std::string>{});
}

// A save that runs out of room part-way (the file-size limit stands in for a full disk) leaves the
// profile as it was and takes its partial temporary file away with it.
TEST(ProfileWriters, FailedWriteOnAFullDiskLeavesNoTemporaryFile) {
  TempDir t;
  const fs::path profile = t / "data.json";
  EnvGuard g(data_env(profile));
  starred(1).save();
  const std::string before = slurp(profile);

  const pid_t pid = child([] {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the process
    rlimit small{8192, 8192};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 2;
    auto r = tulvitv::store::detail::write_profile(tulvitv::store::path(), starred(500).pretty(),
                                                   tulvitv::store::detail::next_ticket());
    return r ? 1 : 0;
  });
  EXPECT_EQ(exit_code(pid), 0) << "the save must fail";
  EXPECT_EQ(slurp(profile), before);
  EXPECT_EQ(leftovers(t.path()), std::vector<std::string>{});
}

// Two copies on one profile, one moving through channels and one starring, both killed at a
// random moment while they save, 40 times over: the profile is always one of the documents saved
// whole (so the next start finds the account and every favourite), never a mix or a stub. (With
// 60,000 favourites, as in the report of the fault, a round takes seconds on a busy disk; the
// outcome is the same.)
TEST(ProfileWriters, TwoCopiesKilledAtRandomMomentsLoseNoProfile) {
  constexpr int ROUNDS = 40;
  constexpr int FAVOURITES = 6'000;
  TempDir t;
  const fs::path profile = t / "data.json";
  EnvGuard g(data_env(profile));
  // The documents of both copies are made once: a round is about the moment of the kill.
  Store base = starred(FAVOURITES);
  Store moved = base, starred_more = base;
  moved.live_channel = 7;
  starred_more.favorites.push_back(tulvitv::store::Fav{"Movie", 1, "Film", "", "", 0, 0, ""});
  const std::vector<std::string> docs{base.pretty(), moved.pretty(), starred_more.pretty()};
  base.save();

  std::mt19937 rng(20261216);
  int lost = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Each copy claims the profile as the program does at start, says it is ready and saves its
    // own document and the first in turn as fast as it can; the copy that finds the profile held
    // saves all the same, as a copy without the claim would.
    auto copy = [&](const std::string& mine) {
      return [&] {
        auto claim = tulvitv::store::claim(profile);
        (void)!::write(ready[1], "r", 1);
        for (uint64_t i = 0;; ++i)
          (void)tulvitv::store::detail::write_profile(profile, i % 2 ? docs[0] : mine,
                                                      tulvitv::store::detail::next_ticket());
        return 0;
      };
    };
    const pid_t a = child(copy(docs[1]));
    const pid_t b = child(copy(docs[2]));
    char r[2];
    ASSERT_EQ(::read(ready[0], r, 1) + ::read(ready[0], r + 1, 1), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(rng)));
    ::kill(a, SIGKILL);
    ::kill(b, SIGKILL);
    exit_code(a);
    exit_code(b);
    ::close(ready[0]);
    ::close(ready[1]);

    const std::string now = slurp(profile);
    if (std::find(docs.begin(), docs.end(), now) == docs.end()) ++lost;
  }
  std::cout << "two copies killed with kill -9: " << ROUNDS << " rounds, profiles lost: " << lost << "\n";
  EXPECT_EQ(lost, 0);
  const Store next = Store::load();
  EXPECT_TRUE(next.account);
  EXPECT_GE(next.favorites.size(), size_t(FAVOURITES));
  // What the killed writers left half-written goes with the next claim.
  auto claim = tulvitv::store::claim(profile);
  ASSERT_TRUE(claim);
  EXPECT_EQ(leftovers(t.path()), std::vector<std::string>{});
}
