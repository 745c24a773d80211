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
#include "support/shot.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using tulvitv::testing::Shot;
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
  // One run of the demo on `screen`; the picture goes to `name`.png under the artefacts folder.
  Shot run(const std::string& name, const std::string& screen, const std::string& size, const std::string& script = "",
           const std::string& frames = "40", std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--demo", "--screen", screen, "--size", size};
    if (!script.empty()) {
      args.push_back("--script");
      args.push_back(script);
    }
    return tulvitv::testing::shot(dir, name, std::move(args),
                                  {.frames = frames, .extra = std::move(extra), .runtime = runtime});
  }
};

TEST_F(RecsWindow, EmptyPage) {
  const Shot s = run("myrecs/empty", "myrecordings", "1360x820");
  EXPECT_EQ(s.words.screen(), "My Recordings");
  EXPECT_FALSE(s.words.shows("Evening News")) << s.words.dump();
}

TEST_F(RecsWindow, SeededPageLayouts) {
  seed();
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{
           {"myrecs/seeded", "1360x820"}, {"myrecs/portrait", "800x1000"}, {"myrecs/phone", "390x800"}}) {
    const Shot s = run(name, "myrecordings", size);
    EXPECT_TRUE(s.words.shows("Evening News")) << name << "\n" << s.words.dump();
    EXPECT_FALSE(s.words.shows("After Dark")) << name << ": a locked recording shows no title";
  }
  const Shot reminders = run("myrecs/reminders", "recordings", "1360x820");
  // The old start keyword opens the Reminders tab.
  EXPECT_TRUE(reminders.words.shows("No reminders yet.")) << reminders.words.dump();
  const Shot tv = run("myrecs/tv", "myrecordings", "1920x1080", "", "40", {"KESTO_TV=1"});
  EXPECT_TRUE(tv.words.shows("Evening News")) << tv.words.dump();
}

TEST_F(RecsWindow, DownloadsTabAndTwoPressDelete) {
  seed();
  // The Downloads tab of the column at 1360 × 820: a season group split by a film, a locked title.
  // Sizes read in gigabytes with two decimals, below a gigabyte too.
  const Shot downloads = run("myrecs/downloads", "myrecordings", "1360x820", "10:click:95,281", "40");
  EXPECT_TRUE(downloads.words.shows("Night Run \xC2\xB7 paused \xC2\xB7 0.40 GB")) << downloads.words.dump();
  EXPECT_TRUE(downloads.words.shows(" GB downloaded \xC2\xB7 ")) << downloads.words.dump();
  EXPECT_FALSE(downloads.words.shows("Velvet Hours")) << downloads.words.dump();
  // The info pane's "Delete" arms, Arrow Down selects the next recording and disarms, "Delete" on
  // it arms again only: both recordings stay.
  run("myrecs/delete-disarmed", "myrecordings", "1360x820", "10:key:Down 16:click:1133,385 22:key:Down 28:click:1133,385",
      "40");
  EXPECT_TRUE(std::filesystem::exists(folder / "recordings" / "r1.json"));
  EXPECT_TRUE(std::filesystem::exists(folder / "recordings" / "r2.json"));
  // The second press deletes.
  run("myrecs/deleted", "myrecordings", "1360x820", "10:key:Down 16:click:1133,385 22:click:1133,385", "40");
  EXPECT_FALSE(std::filesystem::exists(folder / "recordings" / "r1.json"));
  EXPECT_TRUE(std::filesystem::exists(folder / "recordings" / "r2.json"));
}

// The download dialog over the demo's series details, by the remote: Right to "Download
// Episodes", OK. The focus starts on the first "Select Full Season".
TEST_F(RecsWindow, DownloadPicker) {
  const std::string open = "20:key:Right 26:key:Right 32:key:Right 38:key:Return ";
  const Shot pick = run("downloads/pick", "series_details", "1360x820", open, "60", {"KESTO_TV=1"});
  EXPECT_EQ(pick.words.focus(), "Select Full Season") << pick.words.dump();
  EXPECT_EQ(pick.words.first("focus-layer"), "dialog") << pick.words.dump();
  const Shot season = run("downloads/pick-season", "series_details", "1360x820", open + "50:key:Return", "70",
                          {"KESTO_TV=1"});
  EXPECT_FALSE(season.words.shows("Check Space for 0 Episode(s)")) << season.words.dump();
  EXPECT_TRUE(season.words.shows(" Episode(s)")) << season.words.dump();
  // "Check Space for 0 Episode(s)" clicked: the notice inside the dialog.
  const Shot nothing = run("downloads/pick-nothing", "series_details", "1360x820", open + "50:click:704,629", "70",
                           {"KESTO_TV=1"});
  EXPECT_TRUE(nothing.words.shows("Choose at least one season first.")) << nothing.words.dump();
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
  // The start keyword opens no details for a catalogue still on its way: once it is in, OK on a
  // poster opens them, and once Play holds the focus: Add to Watch Later, Trailer, Download, and
  // the probe.
  const std::string open =
      "39:wait:idle 40:key:Right 46:key:Right 52:key:Right 58:key:Return 60:until:Download 61:until:focus=Play "
      "62:key:Right 66:key:Right 70:key:Right 74:key:Return 76:wait:idle ";
  auto shot = [&](const std::string& name, const std::string& script, const std::string& frames) {
    return tulvitv::testing::shot(dir, "downloads/" + name, {"--screen", "details", "--size", "1360x820", "--script", script},
                                  {.frames = frames, .extra = env, .runtime = runtime});
  };
  // The confirmation counts one item in gigabytes with two decimals (the synthetic film is small).
  const Shot confirm = shot("confirm", open, "110");
  EXPECT_TRUE(confirm.words.shows("1 item(s) \xC2\xB7 0.")) << confirm.words.dump();
  EXPECT_TRUE(confirm.words.shows(" GB required")) << confirm.words.dump();
  shot("added", open + "110:key:Return 112:wait:idle", "200");
  const auto list = localrec::load_downloads(rec_dir / "downloads" / "downloads.json").list;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].source, "movie");
  EXPECT_EQ(list[0].state, "COMPLETE");
  EXPECT_EQ(list[0].downloaded, fake::media_file(list[0].ext).size());
}

}  // namespace
