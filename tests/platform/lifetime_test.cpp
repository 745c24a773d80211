// What threads rely on at exit and across tests: settings handed out stay valid when another
// value is installed, and the process's threads are counted, waited for and joined.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/env.hpp"
#include "platform/spawn.hpp"
#include "platform/threads.hpp"
#include "support/temp.hpp"
#include "support/wait.hpp"

namespace {

using tulvitv::platform::Env;

// A worker that read the settings before a test installed others keeps a valid value (the
// sanitizers once reported a use-after-free here), and readers never see a half-installed one.
TEST(Environment, ValuesHandedOutStayValidWhileOthersAreInstalled) {
  tulvitv::testing::EnvGuard guard(Env().set("ROUND", "0"));
  const Env& first = tulvitv::platform::env();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const Env& e = tulvitv::platform::env();
      auto v = e.get("ROUND");
      if (!v || v->empty()) ++bad;
    }
  });
  for (int i = 1; i <= 300; ++i) tulvitv::platform::set_env(Env().set("ROUND", std::to_string(i)));
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(first.get("ROUND"), "0") << "the first value is unchanged";
  EXPECT_EQ(tulvitv::platform::env().get("ROUND"), "300");
}

TEST(Threads, AreCountedWaitedForAndJoined) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(tulvitv::platform::wait_threads(5s));
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i)
    tulvitv::platform::start_thread([&] {
      while (!release.load()) std::this_thread::sleep_for(1ms);
      ++ran;
    });
  EXPECT_EQ(tulvitv::platform::running_threads(), 3u);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(tulvitv::platform::wait_threads(100ms)) << "a bounded wait gives up";
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
  release = true;
  EXPECT_TRUE(tulvitv::platform::wait_threads(5s));
  EXPECT_EQ(ran.load(), 3);
  EXPECT_EQ(tulvitv::platform::running_threads(), 0u);
  // A body that throws still counts as finished.
  tulvitv::platform::start_thread([] { throw 1; });
  EXPECT_TRUE(tulvitv::platform::wait_threads(5s));
}

// A child let go of is reaped by a thread of the process's own: one the exit path counts, asks to
// stop and joins, so that none of ours runs while the static destructors and exit handlers do.
TEST(Threads, ChildrenLetGoOfAreReapedByAThreadTheExitStops) {
  // One that ends at once is reaped: its process entry goes.
  auto quick = tulvitv::platform::spawn("true", {});
  ASSERT_TRUE(quick) << quick.error();
  const pid_t pid = quick->pid();
  quick->release();
  EXPECT_TRUE(tulvitv::testing::eventually([&] {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
  })) << "the child's entry was never reaped";

  // One that outlives the process: while it runs, the reaper counts among the process's threads,
  // and a plain exit stops it at once instead of waiting for the child, which is then init's. The
  // child ends by itself: it holds the death test's pipe, so one that waited for its parent's
  // entry to go (a zombie until the test reads that pipe's end) would never end.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto slow = tulvitv::platform::spawn("sleep", {"2"});
        if (!slow) std::_Exit(5);
        slow->release();
        if (tulvitv::platform::running_threads() == 0) std::_Exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
