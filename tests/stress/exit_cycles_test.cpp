// Start, sign in, exit — many times over, each cycle a process of its own (this test program run
// again for the `ExitCycle.Child` case alone), with exits that fall while provider workers are
// inside TLS handshakes, dropped connections and catalogue downloads. A cycle passes when its
// process ends by itself with status 0: no crash, no abort, no hang at exit.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "fake_provider.hpp"
#include "http.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"
#include "support/temp.hpp"
#include "support/tls.hpp"
#include "app/kit/controls.hpp"

extern char** environ;

namespace tulvitv {
namespace {

using testing::TempDir;

// ---- One cycle, in the child process ----------------------------------------------------------

// What the parent asks of the child, through its environment.
constexpr const char* kServer = "TULVITV_CYCLE_SERVER";    // the provider's address
constexpr const char* kTrust = "TULVITV_CYCLE_TRUST";      // PEM file to trust, for https
constexpr const char* kExitAfter = "TULVITV_CYCLE_EXIT_MS";  // milliseconds of frames before exit

TEST(ExitCycle, Child) {
  const char* server = std::getenv(kServer);
  if (!server) GTEST_SKIP() << "the child of the exit cycles; runs only when they start it";
  TempDir dir;
  platform::set_env(platform::Env()
                        .set("KESTO_DATA", (dir / "data.json").string())
                        .set("HOME", dir.path().string())
                        .set("XDG_CACHE_HOME", (dir / "cache").string())
                        .set("XDG_CONFIG_HOME", (dir / "config").string())
                        .set("XDG_RUNTIME_DIR", dir.path().string())
                        .set("KESTO_ICONS_URL", "")
                        .set("KESTO_GUIDE_BASE", "")
                        .set("KESTO_LISTS_BASE", ""));
  if (const char* ca = std::getenv(kTrust)) http::set_ca_file(ca);
  const auto run_for = std::chrono::milliseconds(std::atoi(std::getenv(kExitAfter) ? std::getenv(kExitAfter) : "0"));
  {
    app::App a = app::App::create(app::StartOptions{});
    a.shell.screen = app::Screen::Login;
    a.signin.login_server = server;
    a.signin.login_user = "user";
    a.signin.login_pass = "pass";
    a.submit_login();
    app::Gui gui;
    const auto until = std::chrono::steady_clock::now() + run_for;
    while (std::chrono::steady_clock::now() < until) {
      a.poll(gui);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The program's own exit path: saves flushed, then the application goes with its channels.
    a.on_exit();
  }
  platform::end_threads_or_exit(0, std::chrono::seconds(3));
  EXPECT_EQ(platform::running_threads(), 0u);
}

// ---- The cycles, in the parent ----------------------------------------------------------------

struct Outcome {
  int status = -1;
  bool ended = false;
  std::string err;
};

// Runs `cycles` children, `parallel` at a time, each exiting after a random time below `max_ms`;
// gives the failed ones.
std::vector<Outcome> run_cycles(const std::string& server, const std::string& trust, int cycles,
                                int parallel, int max_ms, const TempDir& dir) {
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<int> after(0, max_ms);
  std::vector<Outcome> failed;
  struct Running {
    pid_t pid;
    std::filesystem::path err;
    std::chrono::steady_clock::time_point started;
  };
  std::vector<Running> running;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  int started = 0;
  auto reap = [&](bool block) {
    for (auto it = running.begin(); it != running.end();) {
      int st = 0;
      pid_t r = waitpid(it->pid, &st, block ? 0 : WNOHANG);
      bool late = std::chrono::steady_clock::now() - it->started > std::chrono::seconds(60);
      if (r == 0 && late) {
        kill(it->pid, SIGKILL);
        waitpid(it->pid, &st, 0);
        failed.push_back({st, false, testing::slurp(it->err)});
        it = running.erase(it);
      } else if (r == it->pid) {
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) failed.push_back({st, true, testing::slurp(it->err)});
        std::filesystem::remove(it->err);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
  };
  while (started < cycles || !running.empty()) {
    while (started < cycles && static_cast<int>(running.size()) < parallel) {
      std::vector<std::string> env;
      for (char** e = environ; *e; ++e) env.emplace_back(*e);
      env.push_back(std::string(kServer) + "=" + server);
      if (!trust.empty()) env.push_back(std::string(kTrust) + "=" + trust);
      env.push_back(std::string(kExitAfter) + "=" + std::to_string(after(rng)));
      std::vector<std::string> args{self, "--gtest_filter=ExitCycle.Child"};
      std::vector<char*> cargs, cenv;
      for (auto& s : args) cargs.push_back(s.data());
      cargs.push_back(nullptr);
      for (auto& s : env) cenv.push_back(s.data());
      cenv.push_back(nullptr);
      auto err = dir / ("child-" + std::to_string(started) + ".err");
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      pid_t pid = -1;
      int rc = posix_spawn(&pid, self.c_str(), &fa, nullptr, cargs.data(), cenv.data());
      posix_spawn_file_actions_destroy(&fa);
      ++started;
      if (rc != 0) {
        failed.push_back({-1, false, "could not start"});
        continue;
      }
      running.push_back({pid, err, std::chrono::steady_clock::now()});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    reap(false);
  }
  return failed;
}

std::string describe(const std::vector<Outcome>& failed) {
  std::string out;
  for (const auto& f : failed) {
    out += f.ended ? (WIFSIGNALED(f.status) ? "signal " + std::to_string(WTERMSIG(f.status))
                                            : "status " + std::to_string(WEXITSTATUS(f.status)))
                   : std::string("did not end");
    out += ": " + f.err.substr(0, 800) + "\n";
    if (out.size() > 4000) break;
  }
  return out;
}

// An https provider that answers some sign-ins and drops every other connection part-way: the
// case where the TLS library's per-thread records are busiest when the process ends.
TEST(ExitCycles, HttpsProviderThatDropsConnections) {
  TempDir dir;
  auto tls = testing::make_self_signed(dir.path());
  ASSERT_TRUE(tls.ok);
  httplib::SSLServer srv(tls.cert.c_str(), tls.key.c_str());
  ASSERT_TRUE(srv.is_valid());
  std::atomic<int> n{0};
  int port = srv.bind_to_any_port("127.0.0.1");
  fake::Config cfg;
  srv.Get("/player_api.php", [&](const httplib::Request& rq, httplib::Response& rs) {
    const int k = n++;
    if (!rq.has_param("action") && k % 3 == 0) {
      rs.set_content(fake::sign_in(cfg, port), "application/json");
      return;
    }
    // Headers, a piece of the body, a pause, and the connection dropped.
    const int pause = (k % 4) * 40;
    rs.set_content_provider(1 << 20, "application/json", [pause](size_t, size_t, httplib::DataSink& sink) {
      sink.write("[{\"category_id\":\"1\",", 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      return false;
    });
  });
  std::thread th([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  auto failed = run_cycles("https://127.0.0.1:" + std::to_string(port), tls.cert.string(), 300, 6, 400, dir);
  srv.stop();
  th.join();
  EXPECT_TRUE(failed.empty()) << failed.size() << " of 300 cycles failed:\n" << describe(failed);
  // Most exits fall before a child's calls arrive when the children run slowly (a sanitizer
  // build on a loaded machine: 55 of 300 arrived under the thread sanitizer); the bound only
  // makes sure the cycles do talk to the provider, at any speed.
  EXPECT_GT(n.load(), 30) << "the children reached the provider";
}

// The fake provider with catalogues big enough that many exits fall while one downloads.
TEST(ExitCycles, FakeProviderWithCataloguesInFlight) {
  TempDir dir;
  fake::Config cfg;
  cfg.channels = 20000;
  cfg.films = 5000;
  cfg.series = 2000;
  cfg.slow_ms = 30;
  fake::Server srv(cfg);
  ASSERT_GT(srv.start(), 0);
  auto failed = run_cycles(srv.base(), "", 100, 6, 600, dir);
  EXPECT_TRUE(failed.empty()) << failed.size() << " of 100 cycles failed:\n" << describe(failed);
  EXPECT_GT(srv.api_calls(), 10) << "the children reached the provider";
}

}  // namespace
}  // namespace tulvitv
