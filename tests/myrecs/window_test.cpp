// The My recordings page and the download dialog in the program itself (under xvfb-run), in demo
// mode with its folder seeded under the demo account's owner key. Pictures go to
// build/artefacts/myrecs/ and build/artefacts/downloads/ for people to look at; the scripted runs
// check what the clicks left in the folder.
#include <gtest/gtest.h>

#include <fstream>

#include "demo/demo.hpp"
#include "fake_provider.hpp"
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

TEST_F(RecsWindow, DownloadsTabAndTwoPressDelete) {
  seed();
  // The Downloads tab of the column at 1360 × 820: a season group split by a film, a locked title.
  run("myrecs/downloads.png", "myrecordings", "1360x820", "10:click:95,281", "40");
  // The info pane's "Delete" arms, Arrow Down selects the next recording and disarms, "Delete" on
  // it arms again only: both recordings stay.
  run("myrecs/delete-disarmed.png", "myrecordings", "1360x820",
      "10:key:Down 16:click:1133,385 22:key:Down 28:click:1133,385", "40");
  EXPECT_TRUE(std::filesystem::exists(folder / "recordings" / "r1.json"));
  EXPECT_TRUE(std::filesystem::exists(folder / "recordings" / "r2.json"));
  // The second press deletes.
  run("myrecs/deleted.png", "myrecordings", "1360x820", "10:key:Down 16:click:1133,385 22:click:1133,385", "40");
  EXPECT_FALSE(std::filesystem::exists(folder / "recordings" / "r1.json"));
  EXPECT_TRUE(std::filesystem::exists(folder / "recordings" / "r2.json"));
}

// The download dialog over the demo's series details, by the remote: Right to "Download
// Episodes", OK. The focus starts on the first "Select Full Season".
TEST_F(RecsWindow, DownloadPicker) {
  const std::string open = "20:key:Right 26:key:Right 32:key:Right 38:key:Return ";
  run("downloads/pick.png", "series_details", "1360x820", open, "60", {"KESTO_TV=1"});
  run("downloads/pick-season.png", "series_details", "1360x820", open + "50:key:Return", "70", {"KESTO_TV=1"});
  // "Check Space for 0 Episode(s)" clicked: the notice inside the dialog.
  run("downloads/pick-nothing.png", "series_details", "1360x820", open + "50:click:704,629", "70", {"KESTO_TV=1"});
}

// Signed in to the synthetic provider on 127.0.0.1: a film's "Download" probes it, the
// confirmation shows its size, and "Download" there queues it; the film then downloads whole.
TEST_F(RecsWindow, FilmDownloadsFromTheDetailsWindow) {
  fake::Server server{fake::Config{}};
  ASSERT_GT(server.start(), 0);
  std::ofstream(dir / "data.json", std::ios::trunc)
      << R"({"tour_seen":true,"account":{"server":")" << server.base() << R"(","username":"user","password":"pass"}})";
  // A check run keeps its downloads in the demo folder, never in the user's.
  const auto rec_dir = folder;
  const std::vector<std::string> env{"KESTO_TV=1"};
  // Play, Add to Watch Later, Trailer, Download.
  const std::string open = "40:key:Right 46:key:Right 52:key:Right 58:key:Return ";
  auto shot = [&](const std::string& name, const std::string& script, const std::string& frames) {
    const auto path = artefacts() / "downloads" / name;
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    Child r = tulvitv::testing::run_program(
        dir, {"--screen", "details", "--size", "1360x820", "--script", script, "--frames", frames, "--screenshot",
              path.string()},
        {.extra = env, .runtime = runtime}, std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    EXPECT_TRUE(load_picture(path)) << name;
  };
  shot("confirm.png", open, "110");
  shot("added.png", open + "110:key:Return", "200");
  const auto list = localrec::load_downloads(rec_dir / "downloads" / "downloads.json").list;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].source, "movie");
  EXPECT_EQ(list[0].state, "COMPLETE");
  EXPECT_EQ(list[0].downloaded, fake::media_file(list[0].ext).size());
}

}  // namespace
