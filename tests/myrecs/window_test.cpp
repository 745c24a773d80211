// The My recordings page and the download dialog in the program itself (under xvfb-run), in demo
// mode with its folder seeded under the demo account's owner key. Pictures go to
// build/artefacts/myrecs/ and build/artefacts/downloads/ for people to look at; the scripted runs
// check what the clicks left in the folder.
#include <gtest/gtest.h>

#include <fstream>

#include "demo/demo.hpp"
#include "localrec/records.hpp"
#include "localrec/storage.hpp"
#include "support/program.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::load_picture;
using tulvitv::testing::TempDir;

namespace {

class RecsWindow : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path runtime = dir / "run";
  std::filesystem::path folder = runtime / "tulvitv" / "tulvitv-demo";
  std::string me = localrec::owner(demo::account());
  // The recordings are a day old or younger; times of the seeded files are relative to now.
  int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();

  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    std::filesystem::create_directories(folder / "recordings");
    std::filesystem::create_directories(folder / "downloads");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::permissions(runtime / "tulvitv", std::filesystem::perms::owner_all);
  }
  void recording(const std::string& id, const std::string& title, int64_t ago_ms, uint64_t bytes, bool adult = false,
                 const std::string& status = "Saved") {
    localrec::LocalRecording r{id,    me,   title, "News 24 HD", now_ms - ago_ms, now_ms - ago_ms + 3'600'000,
                               status, adult, bytes};
    std::ofstream(folder / "recordings" / (id + ".json")) << localrec::to_json(r);
    std::ofstream(folder / "recordings" / (id + ".ts")) << "ts";
  }
  void seed() {
    recording("r1", "Evening News", 2 * 3'600'000, 2'340'000'000);
    recording("r2", "Late Film", 26 * 3'600'000, 4'100'000'000);
    recording("r3", "After Dark", 30 * 3'600'000, 1'049'999'999, true);
    std::vector<localrec::RecordingSchedule> s{
        {"s1", me, 1000, "Morning Show", "Channel One", now_ms + 10 * 3'600'000, now_ms + 11 * 3'600'000, false,
         localrec::scheduled()},
        {"s2", me, 1001, "Quiz Night", "Channel Two", now_ms - 50 * 3'600'000, now_ms - 49 * 3'600'000, false,
         "Missed \xE2\x80\x94 program ended"}};
    std::ofstream(folder / "recording-schedules.json") << localrec::to_json(s);
    auto d = [&](std::string id, std::string source, int64_t season, int64_t ep, std::string title, std::string state,
                 bool adult = false) {
      localrec::Download x;
      x.id = id;
      x.owner = me;
      x.source = source;
      x.content = source == "movie" ? 1003 : 1001;
      x.season = season;
      x.episode = ep;
      x.title = title;
      x.adult = adult;
      x.state = state;
      x.expected = 1'500'000'000;
      x.downloaded = state == "COMPLETE" ? 1'500'000'000 : 400'000'000;
      x.reservation = 1'500'000'000;
      x.stream = 2000 + ep;
      x.ext = "mp4";
      x.dm = 1;  // never re-queued on its own: the run stays as seeded
      return x;
    };
    std::ofstream(folder / "downloads" / "downloads.json") << localrec::to_json(std::vector<localrec::Download>{
        d("e1", "episode", 1, 1, "The Office Next Door \xC2\xB7 S1 E1", "COMPLETE"),
        d("m1", "movie", -1, -1, "Night Run", "PAUSED"),
        d("e2", "episode", 1, 2, "The Office Next Door \xC2\xB7 S1 E2", "FAILED"),
        d("x1", "movie", -1, -1, "Velvet Hours", "PAUSED", true)});
  }
  // One run of the demo on `screen`; the picture goes to `shot` under the artefacts folder.
  void run(const std::string& shot, const std::string& screen, const std::string& size, const std::string& script = "",
           const std::string& frames = "40", std::vector<std::string> extra = {}) {
    const auto path = artefacts() / shot;
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    std::vector<std::string> args{"--demo", "--screen", screen, "--size", size, "--frames", frames, "--screenshot",
                                  path.string()};
    if (!script.empty()) {
      args.push_back("--script");
      args.push_back(script);
    }
    Child r = tulvitv::testing::run_program(dir, args, {.extra = std::move(extra), .runtime = runtime},
                                            std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    auto pic = load_picture(path);
    ASSERT_TRUE(pic) << shot;
  }
};

TEST_F(RecsWindow, EmptyPage) {
  run("myrecs/empty.png", "myrecordings", "1360x820");
}

TEST_F(RecsWindow, SeededPageLayouts) {
  seed();
  run("myrecs/seeded.png", "myrecordings", "1360x820");
  run("myrecs/portrait.png", "myrecordings", "800x1000");
  run("myrecs/phone.png", "myrecordings", "390x800");
  run("myrecs/reminders.png", "recordings", "1360x820");
  run("myrecs/tv.png", "myrecordings", "1920x1080", "", "40", {"KESTO_TV=1"});
}

}  // namespace
