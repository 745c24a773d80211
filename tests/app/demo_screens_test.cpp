// Every start screen of the demo in a real window (under xvfb-run): each keyword saves a picture
// into build/artefacts/demo/ for people to look at, the demo keeps its profile in the private
// temporary folder, and the user's real profile stays exactly as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.hpp"
#include "store/store.hpp"
#include "support/program.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::has_display;
using tulvitv::testing::load_picture;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;

namespace {

struct DemoRun {
  std::string keyword;
  std::filesystem::path runtime, shot, err;
  Child child;
};

// Starts the program in demo mode with the user's own configuration folder and no KESTO_DATA;
// every run gets its own private temporary folder.
void start(DemoRun& r, const TempDir& dir) {
  r.child = tulvitv::testing::spawn_program(
      dir, {"--demo", "--screen", r.keyword, "--frames", "30", "--screenshot", r.shot.string()},
      {.own_data = false, .runtime = r.runtime, .err_file = r.err});
}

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

  const auto shots = artefacts() / "demo";
  std::filesystem::create_directories(shots);
  std::vector<DemoRun> runs;
  for (auto k : app::screen_keywords()) {
    DemoRun r;
    r.keyword = std::string(k);
    r.runtime = dir / ("run-" + r.keyword);
    std::filesystem::create_directories(r.runtime);
    std::filesystem::permissions(r.runtime, std::filesystem::perms::owner_all);
    r.shot = shots / (r.keyword + ".png");
    std::filesystem::remove(r.shot);
    r.err = dir / ("stderr-" + r.keyword);
    runs.push_back(std::move(r));
  }
  // A few at a time: each window renders in software.
  const size_t at_once = std::max(2u, std::min(6u, std::thread::hardware_concurrency()));
  for (size_t b = 0; b < runs.size(); b += at_once) {
    const size_t e = std::min(runs.size(), b + at_once);
    for (size_t i = b; i < e; ++i) start(runs[i], dir);
    const auto until = std::chrono::steady_clock::now() + tulvitv::testing::patience();
    for (size_t i = b; i < e; ++i) tulvitv::testing::finish(runs[i].child, until - std::chrono::steady_clock::now());
  }

  for (const auto& r : runs) {
    SCOPED_TRACE(r.keyword);
    ASSERT_GT(r.child.pid, 0);
    EXPECT_TRUE(WIFEXITED(r.child.status) && WEXITSTATUS(r.child.status) == 0) << slurp(r.err);
    auto pic = load_picture(r.shot);
    ASSERT_TRUE(pic) << slurp(r.err);
    EXPECT_EQ(pic->w, 1360);
    EXPECT_EQ(pic->h, 820);
    bool varied = false;
    for (size_t i = 4; i < pic->rgba.size() && !varied; i += 4)
      varied = pic->rgba[i] != pic->rgba[0] || pic->rgba[i + 1] != pic->rgba[1] || pic->rgba[i + 2] != pic->rgba[2];
    EXPECT_TRUE(varied) << "the picture is blank";
    // The demo's own profile, in the private temporary folder, starts from the defaults.
    const auto demo_profile = r.runtime / "tulvitv" / "tulvitv-demo" / "data.json";
    auto saved = store::Store::deserialize(slurp(demo_profile));
    ASSERT_TRUE(saved) << demo_profile;
    EXPECT_EQ(saved->theme, "OLED");
  }
  EXPECT_EQ(slurp(real_path), real_bytes);
}
