// The program on its profile (under xvfb-run): a second copy on a profile that another copy holds
// changes nothing and says so; a copy on another profile leaves an update under way whole; a profile or pairing file far too large to be one is set aside
// unread, and the start says so; a change that cannot be saved is said on its page until it is,
// and a profile that cannot be read is left untouched and the start says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "store/store.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"
#include "support/temp.hpp"

namespace fs = std::filesystem;
using tulvitv::testing::Child;
using tulvitv::testing::has_display;
using tulvitv::testing::run_program;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;

namespace {

// Every file under `dir` with its bytes (a long one by its size and a digest of its bytes, to keep
// a failure's report short), and every folder (as an empty entry ending in "/").
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_directory()) {
      out[rel + "/"] = "";
      continue;
    }
    std::string bytes = slurp(e.path());
    if (bytes.size() > 4096)
      bytes = std::to_string(bytes.size()) + " bytes, " + std::to_string(std::hash<std::string>{}(bytes));
    out[rel] = std::move(bytes);
  }
  return out;
}

// A program file of its own in `install` (a link to the built one, else a copy), with an update
// under way beside it: the new program file being downloaded and the old one its swap may put back.
fs::path program_beside_an_update(const TempDir& install) {
  const fs::path exe = install / "tulvitv";
  std::error_code linked;
  fs::create_hard_link(tulvitv::testing::program(), exe, linked);
  if (linked) fs::copy_file(tulvitv::testing::program(), exe);
  spit(install / "tulvitv.new", "the update being downloaded");
  spit(install / "tulvitv.old", "the program the swap may put back");
  return exe;
}

}  // namespace

TEST(OneProfile, ASecondCopyOnAHeldProfileSaysSoAndChangesNothing) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir, elsewhere;
  // A profile that any start saves (the one-time appearance update).
  tulvitv::store::Store s = tulvitv::store::Store::default_();
  s.appearance_v2 = false;
  s.theme = "Ocean";
  spit(dir / "data.json", s.pretty());
  // The copy already running holds the profile's lock.
  const int held = ::open((dir / "data.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const auto before = tree(dir.path());

  // The running copy is updating itself: its new program file is beside the program, and the old
  // one its swap puts back should it fail. The second copy is started from a program file of its
  // own (a link to the built one), so that these files are beside the program it runs.
  TempDir install;
  const fs::path exe = program_beside_an_update(install);
  const auto install_before = tree(install.path());

  const std::vector<std::string> args{"--frames", "5", "--screenshot", (elsewhere / "shot.png").string()};
  // Its private temporary folder (where a copy keeps its stand-in lock of the profile) is not the
  // profile's folder here, so that the profile's folder shows any change.
  Child second = run_program(dir, args, {.runtime = elsewhere.path(), .err_file = elsewhere / "second.err", .binary = exe});
  EXPECT_EQ(second.exit_code(), 1);
  EXPECT_NE(second.err().find("TulviTV is already open with this profile."), std::string::npos) << second.err();
  EXPECT_EQ(tree(dir.path()), before);
  EXPECT_EQ(tree(install.path()), install_before) << "the refused copy touched the running copy's update";
  EXPECT_FALSE(fs::exists(elsewhere / "shot.png"));

  // Once the first copy has closed, a start takes the profile and saves it.
  ::close(held);
  Child next = run_program(dir, args, {.err_file = elsewhere / "next.err"});
  EXPECT_EQ(next.exit_code(), 0) << next.err();
  EXPECT_EQ(tulvitv::store::Store::deserialize(slurp(dir / "data.json"))->theme, "OLED");
}

// The update files belong to the program file: a copy on a profile of its own (the demo) beside a
// copy that is downloading or swapping in an update leaves its files whole; once no copy updates,
// a start removes the leftovers.
TEST(OneProfile, ACopyOnAnotherProfileLeavesAnUpdateUnderWayWhole) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir, elsewhere, install;
  const fs::path exe = program_beside_an_update(install);
  // The updating copy holds the update lock beside the program.
  const int held = ::open((install / "tulvitv.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  const std::vector<std::string> args{"--demo", "--frames", "5", "--screenshot", (elsewhere / "shot.png").string()};
  Child demo = run_program(dir, args, {.own_data = false, .err_file = elsewhere / "demo.err", .binary = exe});
  EXPECT_EQ(demo.exit_code(), 0) << demo.err();
  EXPECT_EQ(slurp(install / "tulvitv.new"), "the update being downloaded");
  EXPECT_EQ(slurp(install / "tulvitv.old"), "the program the swap may put back");

  ::close(held);
  Child next = run_program(dir, args, {.own_data = false, .err_file = elsewhere / "next.err", .binary = exe});
  EXPECT_EQ(next.exit_code(), 0) << next.err();
  EXPECT_FALSE(fs::exists(install / "tulvitv.new"));
  EXPECT_FALSE(fs::exists(install / "tulvitv.old"));
}

// A fresh installation started twice at once: neither copy finds a profile folder (the claim makes
// it), and still only one of them runs; the other says why and ends.
TEST(OneProfile, AFreshInstallationStartedTwiceAtOnceRunsOnce) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir, elsewhere;
  // Both copies on the user's own profile folder (none yet), with one temporary folder, as two
  // starts of one user are. The one that runs stays a few seconds, longer than the other's start.
  auto start = [&](const char* name) {
    const std::vector<std::string> args{"--script", "0:rest:5", "--frames", "3", "--screenshot",
                                        (elsewhere / (std::string(name) + ".png")).string()};
    return tulvitv::testing::spawn_program(dir, args, {.own_data = false, .err_file = elsewhere / (std::string(name) + ".err")});
  };
  ASSERT_FALSE(fs::exists(dir / "config" / "TulviTV"));
  Child a = start("a"), b = start("b");
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);
  EXPECT_TRUE(tulvitv::testing::finish(a));
  EXPECT_TRUE(tulvitv::testing::finish(b));
  const std::string said = "TulviTV is already open with this profile.";
  const bool a_refused = a.err().find(said) != std::string::npos, b_refused = b.err().find(said) != std::string::npos;
  EXPECT_NE(a_refused, b_refused) << "a: " << a.exit_code() << " " << a.err() << "\nb: " << b.exit_code() << " " << b.err();
  const Child& refused = a_refused ? a : b;
  const Child& ran = a_refused ? b : a;
  EXPECT_EQ(refused.exit_code(), 1);
  EXPECT_EQ(ran.exit_code(), 0) << ran.err();
}

// Sparse files: 40 GiB of profile, 10 GiB of pairing file. The program starts at once, the file is
// kept under the set-aside name, and the toast says where it went.
TEST(OneProfile, FilesFarTooLargeAreSetAsideAndTheStartSaysSo) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  struct Case {
    const char* name;
    const char* file;
    uint64_t size;
    const char* aside;
    const char* said;
  };
  for (const Case& c :
       {Case{"profile", "data.json", uint64_t(40) << 30, "data.json.bad",
             "Your profile was too large to read (40.0 GB), so it was set aside as data.json.bad and TulviTV started "
             "with fresh settings."},
        Case{"pairing", "data-remote.json", uint64_t(10) << 30, "data-remote.json.bad",
             "Phone Remote's pairing file was too large to read, so it was set aside as data-remote.json.bad. Turn "
             "Phone Remote on and pair your phones again."}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    { std::ofstream(dir / c.file); }
    fs::resize_file(dir / c.file, c.size);
    const auto run = tulvitv::testing::shot(dir, std::string("profile/too-large-") + c.name, {}, {.frames = "3"});
    EXPECT_NE(run.words.first("toast").find(c.said), std::string::npos) << run.words.dump();
    // Whatever took its name since is a fresh file the program wrote.
    if (fs::exists(dir / c.file)) { EXPECT_LT(fs::file_size(dir / c.file), 1u << 20); }
    ASSERT_TRUE(fs::exists(dir / c.aside));
    EXPECT_EQ(fs::file_size(dir / c.aside), c.size);
  }
}

// A profile whose folder is a file (a save that fails for root too, as on a full or read-only
// disk), with the demo on the Appearance page: the remote's keys choose the second theme card. The
// window takes the theme while the failure is said as a toast, and once the toast has gone the
// page still says it. A restart on the same profile tells the user again; once the folder is
// there, the change reaches the file and nothing is said.
TEST(ProfileSaves, AChangeThatCannotBeSavedIsSaidOnItsPageAndAgainAfterARestart) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  const fs::path profile = dir / "blocked" / "data.json";
  spit(dir / "blocked", "a file where the profile's folder should be");
  const std::string said = "Your changes couldn't be saved to " + profile.string() + ": Not a directory.";
  const std::vector<std::string> extra{"KESTO_DATA=" + profile.string(), "KESTO_TV=1"};
  // Right onto the page, Down through the choices to the second theme card, OK; then the script
  // waits for what the frame says.
  std::string keys = "40:key:Right";
  int f = 40;
  for (int i = 0; i < 10; ++i) keys += " " + std::to_string(f += 8) + ":key:Down";
  keys += " " + std::to_string(f += 8) + ":key:Return";
  const int chosen = f;
  auto run = [&](const std::string& name, const std::string& more) {
    return tulvitv::testing::shot(dir, "profile/" + name,
                                  {"--demo", "--screen", "appearance", "--size", "1920x1080", "--script", keys + more},
                                  {.frames = std::to_string(chosen + 3), .extra = extra, .own_data = false});
  };
  // The window's background corner: the navy theme's blue once the card is chosen.
  auto navy = [](const tulvitv::testing::Shot& s) {
    if (!s.picture) return false;
    const uint32_t corner = s.picture->at(4, s.picture->h - 4);
    return int((corner >> 8) & 0xff) > int(corner >> 24) + 16;
  };
  const std::string wait = " " + std::to_string(chosen + 1) + ":until:toast=" +
                           tulvitv::testing::step_words("Your changes couldn't be saved") + " " +
                           std::to_string(chosen + 2) + ":gone:toast=";
  for (const char* name : {"save-failed", "save-failed-restarted"}) {
    SCOPED_TRACE(name);
    const auto shot = run(name, wait);
    EXPECT_EQ(shot.words.first("save"), said) << shot.words.dump();
    EXPECT_EQ(shot.words.screen(), "Settings");
    EXPECT_TRUE(shot.words.shows("Your changes couldn't be saved to")) << "the page's line\n" << shot.words.dump();
    EXPECT_TRUE(navy(shot)) << "the change shows on screen";
    EXPECT_EQ(slurp(dir / "blocked"), "a file where the profile's folder should be");
  }

  fs::remove(dir / "blocked");
  fs::create_directory(dir / "blocked");
  const auto saved = run("save-failed-then-saved", "");
  EXPECT_FALSE(saved.words.has("save")) << saved.words.dump();
  EXPECT_FALSE(saved.words.shows("couldn't be saved")) << saved.words.dump();
  EXPECT_TRUE(navy(saved));
  const auto on_disk = tulvitv::store::Store::deserialize(slurp(profile));
  ASSERT_TRUE(on_disk.has_value());
  EXPECT_NE(on_disk->theme, tulvitv::store::Store::default_().theme) << "the page's change is in the file";
}

// Something at the profile's name that is no readable file: the start says which file it left
// alone, and the thing is as it was after the run.
TEST(ProfileSaves, AProfileThatCannotBeReadIsLeftUntouchedAndTheStartSaysSo) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> make;
    std::function<bool(const fs::path& dir)> untouched;
  };
  const std::vector<Case> cases{
      {"pipe", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "data.json").c_str(), 0600), 0); },
       [](const fs::path& d) { return fs::is_fifo(fs::symlink_status(d / "data.json")); }},
      {"folder",
       [](const fs::path& d) {
         fs::create_directory(d / "data.json");
         spit(d / "data.json" / "inside.txt", "kept");
       },
       [](const fs::path& d) { return slurp(d / "data.json" / "inside.txt") == "kept"; }},
      {"link loop",
       [](const fs::path& d) {
         fs::create_symlink(d / "other.json", d / "data.json");
         fs::create_symlink(d / "data.json", d / "other.json");
       },
       [](const fs::path& d) { return fs::read_symlink(d / "data.json") == d / "other.json"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir.path());
    const fs::path profile = dir / "data.json";
    const auto start = tulvitv::testing::shot(dir, std::string("profile/unreadable-") + c.name,
                                              {"--screen", "appearance", "--size", "1280x720"}, {.frames = "3"});
    EXPECT_EQ(start.words.first("toast"), "TulviTV couldn't read your profile " + profile.string() +
                                              ", so it started with fresh settings and left that file untouched.")
        << start.words.dump();
    EXPECT_TRUE(c.untouched(dir.path()));
  }
}
