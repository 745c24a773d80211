// Every start screen of the demo in a real window (under xvfb-run): each keyword saves a picture
// into build/artefacts/demo/ for people to look at, the demo keeps its profile in the private
// temporary folder, and the user's real profile stays exactly as it was.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <thread>

#include "app/app.hpp"
#include "store/store.hpp"
#include "support/temp.hpp"

extern char** environ;

using namespace tulvitv;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;

namespace {

std::filesystem::path build_dir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

struct DemoRun {
  std::string keyword;
  std::filesystem::path runtime, shot, err;
  pid_t pid = -1;
  int status = -1;
};

// Starts the program in demo mode with the user's own configuration folder and no KESTO_DATA;
// every run gets its own private temporary folder.
void start(DemoRun& r, const TempDir& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    bool drop = false;
    for (auto p : {"KESTO_", "XDG_", "HOME=", "TMPDIR="}) drop = drop || v.starts_with(p);
    if (!drop) env.emplace_back(v);
  }
  env.push_back("HOME=" + dir.path().string());
  env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (dir / "cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + r.runtime.string());
  std::vector<std::string> argv{(build_dir() / "tulvitv").string(), "--demo", "--screen", r.keyword,
                                "--frames", "30", "--screenshot", r.shot.string()};
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, r.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&r.pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0) r.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
}

void finish(DemoRun& r, std::chrono::steady_clock::time_point until) {
  if (r.pid <= 0) return;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(r.pid, &r.status, WNOHANG) == r.pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(r.pid, SIGKILL);
  waitpid(r.pid, &r.status, 0);
  r.status = -1;
}

bool has_display() { return std::getenv("DISPLAY") != nullptr; }

}  // namespace

TEST(DemoScreens, EveryKeywordSavesAPictureAndTheRealProfileStays) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  // A lived-in real profile: signed in, another theme, a favourite.
  auto real = store::Store::default_();
  real.account = api::Account{"http://127.0.0.1:9", "me", "secret"};
  real.theme = "SLATE";
  real.favorites.push_back(store::Fav{"Live", 5, "Mine", "", "", 1, 0, ""});
  const auto real_path = dir / "config" / "TulviTV" / "data.json";
  spit(real_path, real.pretty());
  const std::string real_bytes = slurp(real_path);

  const auto artefacts = build_dir() / "artefacts" / "demo";
  std::filesystem::create_directories(artefacts);
  std::vector<DemoRun> runs;
  for (auto k : app::screen_keywords()) {
    DemoRun r;
    r.keyword = std::string(k);
    r.runtime = dir / ("run-" + r.keyword);
    std::filesystem::create_directories(r.runtime);
    std::filesystem::permissions(r.runtime, std::filesystem::perms::owner_all);
    r.shot = artefacts / (r.keyword + ".png");
    std::filesystem::remove(r.shot);
    r.err = dir / ("stderr-" + r.keyword);
    runs.push_back(std::move(r));
  }
  // A few at a time: each window renders in software.
  const size_t at_once = std::max(2u, std::min(6u, std::thread::hardware_concurrency()));
  for (size_t b = 0; b < runs.size(); b += at_once) {
    const size_t e = std::min(runs.size(), b + at_once);
    for (size_t i = b; i < e; ++i) start(runs[i], dir);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (size_t i = b; i < e; ++i) finish(runs[i], until);
  }

  for (const auto& r : runs) {
    SCOPED_TRACE(r.keyword);
    ASSERT_GT(r.pid, 0);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << slurp(r.err);
    auto bytes = slurp(r.shot);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              int(bytes.size()), &w, &h, &n, 4);
    ASSERT_TRUE(px) << slurp(r.err);
    EXPECT_EQ(w, 1360);
    EXPECT_EQ(h, 820);
    bool varied = false;
    for (size_t i = 4; i < size_t(w) * h * 4 && !varied; i += 4)
      varied = px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2];
    stbi_image_free(px);
    EXPECT_TRUE(varied) << "the picture is blank";
    // The demo's own profile, in the private temporary folder, starts from the defaults.
    const auto demo_profile = r.runtime / "tulvitv" / "tulvitv-demo" / "data.json";
    auto saved = store::Store::deserialize(slurp(demo_profile));
    ASSERT_TRUE(saved) << demo_profile;
    EXPECT_EQ(saved->theme, "OLED");
  }
  EXPECT_EQ(slurp(real_path), real_bytes);
}
