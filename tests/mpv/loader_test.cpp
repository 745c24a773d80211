// Finding the player library: candidate order, the search over stub libraries made by the build
// (one complete, one lacking a function), and writing out a packed copy.
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "mpv/api.hpp"
#include "mpv/video.hpp"
#include "platform/sys.hpp"
#include "support/temp.hpp"
#include "support/net.hpp"
#include "support/wait.hpp"

using namespace tulvitv;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;
namespace fs = std::filesystem;

namespace {
using tulvitv::testing::gzip;

// Which stub a search loaded: the stubs' mpv_error_string names them.
std::string which(const std::expected<mpv::Api, std::string>& a) {
  return a ? std::string(a->error_string(0)) : "failed: " + a.error();
}

TEST(Candidates, EnvironmentPathFirstOnlyWhenAbsolute) {
  auto dir = platform::exe_dir();
  ASSERT_TRUE(dir);
  std::vector<std::string> tail{(*dir / "libmpv.so.2").string(), (*dir / "libmpv.so").string(),
                                "libmpv.so.2", "libmpv.so"};
  {
    EnvGuard g(platform::Env().set("KESTO_LIBMPV", "/opt/mpv/libmpv.so.2"));
    auto want = tail;
    want.insert(want.begin(), "/opt/mpv/libmpv.so.2");
    EXPECT_EQ(mpv::candidates(), want);
  }
  {
    EnvGuard g(platform::Env().set("KESTO_LIBMPV", "lib/libmpv.so.2"));
    EXPECT_EQ(mpv::candidates(), tail);
  }
  {
    EnvGuard g(platform::Env().set("KESTO_LIBMPV", "/opt/\xff.so"));  // not Unicode: unset
    EXPECT_EQ(mpv::candidates(), tail);
  }
}

TEST(Search, OrderAndFallbacks) {
  const std::string full = MPVSTUB_FULL, partial = MPVSTUB_PARTIAL;
  // This build carries no packed copy: a failed search says the library is missing and names
  // the package, never that the disk is full.
  ASSERT_FALSE(mpv::packed());
  const std::string missing(mpv::LIBRARY_MISSING);
  EXPECT_NE(missing.find("libmpv2"), std::string::npos);
  EXPECT_EQ(missing.find("disk"), std::string::npos);
  struct Case {
    const char* name;
    std::vector<std::string> cands;
    std::optional<std::string> inside;  // what the packed copy yields
    std::string want;
    int inside_calls;
  };
  const std::vector<Case> cases{
      {"missing and incomplete absolute paths are passed over", {"/nonexistent/libmpv.so.2", partial, full}, full, "stub-full", 0},
      {"absolute paths go before bare names whatever their place", {"libmpv.so.2", full}, std::nullopt, "stub-full", 0},
      {"the packed copy comes after the absolute paths, before bare names", {partial, "libmpv.so.2"}, full, "stub-full", 1},
      {"a packed copy that is not there is skipped", {partial, "libnothing-here.so.9"}, std::nullopt,
       "failed: " + missing, 1},
      {"an incomplete packed copy falls through to the bare names", {"libnothing-here.so.9"}, partial,
       "failed: " + missing, 1},
  };
  for (const auto& c : cases) {
    int calls = 0;
    auto got = mpv::search(c.cands, [&]() -> std::optional<fs::path> {
      ++calls;
      if (c.inside) return fs::path(*c.inside);
      return std::nullopt;
    });
    EXPECT_EQ(which(got), c.want) << c.name;
    EXPECT_EQ(calls, c.inside_calls) << c.name;
  }
}

TEST(Search, LibraryLackingAFunctionIsReleasedWithItsName) {
  auto lib = platform::Library::open(MPVSTUB_PARTIAL);
  ASSERT_TRUE(lib);
  auto a = mpv::Api::load(std::move(*lib));
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "the library lacks mpv_render_context_free");
}

TEST(Search, RealLibraryResolvesEveryFunction) {
  auto got = mpv::search({"libmpv.so.2"}, {});
  ASSERT_TRUE(got) << got.error();
  EXPECT_STREQ(got->error_string(MPV_ERROR_SUCCESS), "success");
}

// The frame-side query never waits: it starts the process's search when nobody has, answers
// nothing until the search is done, and then the same as the waiting call. (The search's result
// is the process's: another test of this program may already have fixed it.)
TEST(Search, AvailableNowSettlesOnTheSearchesAnswer) {
  std::optional<std::expected<void, std::string>> now;
  tulvitv::testing::eventually([&] { return (now = mpv::available_now()).has_value(); });
  ASSERT_TRUE(now) << "the search never settled";
  const auto waited = mpv::available();
  EXPECT_EQ(now->has_value(), waited.has_value());
  if (!waited) {
    EXPECT_EQ(now->error(), waited.error());
  }
}

// The window asks to hear of the search's end after its first frame, by which time that frame
// may have started the search without asking (or the search may be over): the end is still
// heard, once, in either case.
TEST(Search, LoadAheadAfterAFrameStartedItStillReportsTheEnd) {
  (void)mpv::available_now();  // the frame's start, with nobody to tell
  std::atomic<int> told{0};
  mpv::load_ahead([&] { ++told; });
  tulvitv::testing::eventually([&] { return told.load() != 0; });
  EXPECT_EQ(told.load(), 1) << "the end of the search was not reported";
  mpv::load_ahead([&] { ++told; });  // after the end: at once
  EXPECT_EQ(told.load(), 2);
}

class Unpack : public ::testing::Test {
 protected:
  void SetUp() override {
    stub_ = slurp(MPVSTUB_FULL);
    gz_ = gzip(stub_);
    root_ = tmp_ / "TulviTV";
  }
  mpv::Packed packed() const { return {gz_, "0123456789abcdef"}; }
  fs::path dir() const { return root_ / "mpv-0123456789abcdef"; }

  TempDir tmp_;
  std::string stub_, gz_;
  fs::path root_;
};

TEST_F(Unpack, FirstStartWritesTheCopyAndCleansUp) {
  spit(dir() / "libmpv.so.2.4242.part", "half a copy from a process that died");
  spit(root_ / "mpv-fedcba9876543210" / "libmpv.so.2", "an older build");
  spit(root_ / "pictures-v1" / "x", "kept");
  spit(root_ / "mpv-notes.txt", "a file, not a build folder");

  auto got = mpv::unpack(root_, packed());
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, dir() / "libmpv.so.2");
  EXPECT_EQ(slurp(*got), stub_);
  EXPECT_FALSE(fs::exists(dir() / "libmpv.so.2.4242.part")) << "leftover part files go when writing";
  EXPECT_FALSE(fs::exists(root_ / "mpv-fedcba9876543210")) << "other builds go";
  EXPECT_TRUE(fs::exists(root_ / "pictures-v1" / "x"));
  EXPECT_TRUE(fs::exists(root_ / "mpv-notes.txt"));
  // And the copy is a library the search accepts.
  EXPECT_EQ(which(mpv::search({}, [&] { return got; })), "stub-full");
}

TEST_F(Unpack, SecondStartWritesNothingAndOnlyRemovesOtherBuilds) {
  ASSERT_TRUE(mpv::unpack(root_, packed()));
  spit(dir() / "libmpv.so.2.777.part", "another process at work");
  spit(root_ / "mpv-1111111111111111" / "libmpv.so.2", "an older build");
  struct stat before {};
  ::stat((dir() / "libmpv.so.2").c_str(), &before);

  auto got = mpv::unpack(root_, packed());
  ASSERT_TRUE(got);
  struct stat after {};
  ::stat(got->c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the existing copy is not rewritten";
  EXPECT_TRUE(fs::exists(dir() / "libmpv.so.2.777.part")) << "part files stay when nothing is written";
  EXPECT_FALSE(fs::exists(root_ / "mpv-1111111111111111"));
}

TEST_F(Unpack, DamagedPackedCopyYieldsNothing) {
  mpv::Packed bad{std::string_view(gz_).substr(0, gz_.size() / 2), "0123456789abcdef"};
  EXPECT_FALSE(mpv::unpack(root_, bad));
  EXPECT_FALSE(fs::exists(dir() / "libmpv.so.2"));
  EXPECT_TRUE(fs::is_empty(dir())) << "no half-written file is left";
}

TEST(Packed, ThisBuildCarriesNoLibrary) {
  // A Linux libmpv cannot travel without its dependencies; the search goes on to the system's.
  EXPECT_FALSE(mpv::packed());
  EXPECT_FALSE(mpv::inside());
}

TEST(FreeBytes, AnswersForAFolderAndNotForAMissingOne) {
  TempDir t;
  auto f = mpv::free_bytes(t.path());
  ASSERT_TRUE(f);
  EXPECT_GT(*f, 0u);
  EXPECT_FALSE(mpv::free_bytes(t / "missing" / "deeper"));
}

TEST(TrackLabel, NamesFromTheTable) {
  struct Case {
    std::optional<std::string> title, lang;
    std::string id, want;
  };
  const std::vector<Case> cases{
      {"English", "en", "1", "English"},
      {"english", "EN", "1", "english"},
      {"Commentary", "eng", "2", "Commentary (English)"},
      {"Director", "jpn", "3", "Director (JPN)"},
      {std::nullopt, "ger", "4", "German"},
      {std::nullopt, "fra", "5", "French"},
      {std::nullopt, "ita", "5", "Italian"},
      {std::nullopt, "jpn", "6", "JPN"},
      {std::nullopt, std::nullopt, "3", "Track 3"},
      {"Stereo", std::nullopt, "7", "Stereo"},
      {std::nullopt, "e", "8", "E"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mpv::track_label(c.title, c.lang, c.id), c.want) << c.id << " " << c.lang.value_or("-");
}

TEST(PixelSize, RoundsAndClamps) {
  EXPECT_EQ(mpv::pixel_size(8, 4, 1.5f), (std::pair<uint32_t, uint32_t>{12, 6}));
  EXPECT_EQ(mpv::pixel_size(100.4f, 0.5f, 1.0f), (std::pair<uint32_t, uint32_t>{100, 1}));
  EXPECT_EQ(mpv::pixel_size(std::nanf(""), 1e20f, 1.0f), (std::pair<uint32_t, uint32_t>{0, 4294967295u}));
}

}  // namespace
