// The Watch TV screen in a real window (under xvfb-run) with the synthetic provider on
// 127.0.0.1: On Now, Catch Up, the portrait layout and, in the TV layout, a typed channel number.
// The pictures stay in "live-artefacts" beside the test program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake_provider.hpp"
#include "support/temp.hpp"

extern char** environ;

using namespace tulvitv;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

std::filesystem::path here() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

struct Outcome {
  int status = -1;
  std::string err;
  double seconds = 0;
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// Runs the program with `args` in folders of its own under `dir`, with `extra` in its environment.
Outcome run(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    bool drop = false;
    for (auto p : {"KESTO_", "XDG_", "HOME=", "TMPDIR="}) drop |= v.starts_with(p);
    if (!drop) env.emplace_back(v);
  }
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"HOME", dir.path().string()}, {"XDG_CONFIG_HOME", (dir / "config").string()},
           {"XDG_CACHE_HOME", (dir / "cache").string()}, {"XDG_RUNTIME_DIR", dir.path().string()},
           {"KESTO_DATA", (dir / "data.json").string()}})
    env.push_back(k + "=" + v);
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<std::string> argv{(here() / "tulvitv").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const auto err_file = dir / "stderr.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  Outcome r;
  const auto t0 = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  if (pid <= 0) return r;
  const auto until = t0 + std::chrono::seconds(120);
  while (waitpid(pid, &r.status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &r.status, 0);
      ADD_FAILURE() << "the program did not end in time";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.err = slurp(err_file);
  return r;
}

std::pair<int, int> picture_size(const std::filesystem::path& p) {
  int w = 0, h = 0, n = 0;
  if (!stbi_info(p.c_str(), &w, &h, &n)) return {0, 0};
  return {w, h};
}

class LiveWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake::Config c;
    c.channels = 150;  // numbers 1 … 150; every fifth channel from 4 on is in the adult group
    server = new fake::Server(c);
    ASSERT_GT(server->start(), 0);
    std::filesystem::create_directories(artefacts());
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static std::filesystem::path artefacts() { return here() / "live-artefacts"; }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    std::ofstream(dir / "data.json") << R"({"account":{"server":")" << server->base()
                                     << R"(","username":"user","password":"pass"}})";
  }
  nlohmann::json profile() const { return nlohmann::json::parse(slurp(dir / "data.json"), nullptr, false); }

  // Runs until `frames` with the picture saved under `name`.
  Outcome shot(const std::string& name, std::vector<std::string> args, const std::string& frames,
           const std::vector<std::string>& extra = {}) {
    args.insert(args.end(), {"--frames", frames, "--screenshot", (artefacts() / name).string()});
    Outcome r = run(dir, args, extra);
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    return r;
  }

  static inline fake::Server* server = nullptr;
  TempDir dir;
};

}  // namespace

TEST_F(LiveWindow, OnNowRemembersTheFirstChannel) {
  shot("live.png", {"--screen", "live", "--size", "1360x820"}, "240");
  EXPECT_EQ(picture_size(artefacts() / "live.png"), std::pair(1360, 820));
  auto p = profile();
  EXPECT_EQ(p.value("live_group", ""), "__all");
  EXPECT_EQ(p.value("live_channel", int64_t{0}), 1);
  EXPECT_EQ(p.value("live_view", "x"), "");
}

TEST_F(LiveWindow, CatchUpStartsAtTheFirstCatchUpChannel) {
  shot("catchup.png", {"--screen", "catchup"}, "240");
  auto p = profile();
  EXPECT_EQ(p.value("live_view", ""), "catchup");
  EXPECT_EQ(p.value("live_channel", int64_t{0}), 3);  // every third channel keeps catch-up
}

TEST_F(LiveWindow, NarrowWindows) {
  // 880 × 1000 pixels fit to 960 points wide: still the wide layout.
  shot("tall.png", {"--screen", "live", "--size", "880x1000"}, "240");
  EXPECT_EQ(picture_size(artefacts() / "tall.png"), std::pair(880, 1000));
  EXPECT_EQ(profile().value("live_channel", int64_t{0}), 1);
  // A phone-sized window: the portrait layout, with the group dropdown above the list.
  shot("portrait.png", {"--screen", "live", "--size", "480x900"}, "240");
  EXPECT_EQ(picture_size(artefacts() / "portrait.png"), std::pair(480, 900));
}

TEST_F(LiveWindow, TypedNumberInTheTvLayout) {
  // Frames are counted, not timed: measure this machine's frame rate on the same screen first,
  // then type once the lists have surely loaded and take the picture well after 1.5 s.
  Outcome a = shot("tv-rate-a.png", {"--screen", "live"}, "60", {"KESTO_TV=1"});
  Outcome b = shot("tv-rate-b.png", {"--screen", "live"}, "360", {"KESTO_TV=1"});
  const double per_frame = std::max((b.seconds - a.seconds) / 300, 1e-4);
  const auto frames_in = [&](double secs) { return static_cast<uint32_t>(secs / per_frame) + 1; };
  const uint32_t typed = std::max<uint32_t>(frames_in(1.0), 60);
  const uint32_t last = typed + 6;
  const uint32_t picture = last + frames_in(3.0);
  const std::string script = std::to_string(typed) + ":key:1 " + std::to_string(typed + 3) + ":key:0 " +
                             std::to_string(last) + ":key:1";
  shot("tv-number.png", {"--screen", "live", "--script", script}, std::to_string(picture), {"KESTO_TV=1"});
  auto p = profile();
  EXPECT_EQ(p.value("live_channel", int64_t{0}), 101);
  // Nothing played: no channel joined the recently watched.
  EXPECT_TRUE(!p.contains("recent") || p["recent"].empty());
}
