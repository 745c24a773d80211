// The per-video option list, buffer profiles, track preferences and the live-rewind budget.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player.hpp"
#include "store/store.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using player::Options;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// What the fixture's rewind callback hands back. Tests look for these entries in the finished
// list, so their place and presence show whether the callback's answer was used.
const Options REWIND{{"cache-on-disk", "yes"}, {"demuxer-cache-dir", "/r"}, {"demuxer-max-back-bytes", "900000000"}};

struct Fixture {
  store::Store s = store::Store::default_();
  std::vector<uint32_t> rewind_asked;
  // `resume` true is the film case, with a start and a speed; false is the live case. `quiet`
  // stands for a second screen and `check` for a run without sound. The callback notes the minutes
  // it was asked for, so a test can also prove that it was not called.
  Options run(bool resume, int64_t start, bool quiet, bool check = false) {
    return player::video_options(s, resume, start, quiet, check, [&](uint32_t m) {
      rewind_asked.push_back(m);
      return REWIND;
    });
  }
};

// An option that is missing gives nullopt, which is not the same as one with an empty value. If a
// name occurred twice, the first would count.
std::optional<std::string> value(const Options& o, const std::string& name) {
  for (const auto& [n, v] : o)
    if (n == name) return v;
  return std::nullopt;
}

TEST(VideoOptions, FilmResumedAt754) {
  Fixture f;
  f.s.speed = 1.25f;
  // The comparison covers the order too. A film gets `start` and `speed` but no seekable cache and
  // no rewind folder, and the rewind callback is not even asked.
  const Options want{{"cache", "yes"},          {"demuxer-readahead-secs", "50"}, {"cache-pause-wait", "5"},
                     {"volume", "100"},         {"mute", "no"},                   {"start", "754"},
                     {"speed", "1.25"},         {"keepaspect", "yes"},            {"panscan", "0"},
                     {"video-aspect-override", "-1"}, {"audio-delay", "0.000"},   {"aid", "auto"},
                     {"sid", "auto"}};
  EXPECT_EQ(f.run(true, 754, false), want);
  EXPECT_TRUE(f.rewind_asked.empty());
}

TEST(VideoOptions, LiveFirstScreenGetsRewindAndPassthrough) {
  Fixture f;
  f.s.passthrough = true;
  f.s.rewind_mins = 60;
  f.s.volume = 35;
  f.s.buffer_mode = "large";
  // Live playback has no `start` or `speed`. The rewind options follow directly after the two
  // seekable ones, and passthrough adds `audio-spdif` at the very end.
  const Options want{{"cache", "yes"},      {"demuxer-readahead-secs", "90"}, {"cache-pause-wait", "6"},
                     {"volume", "35"},      {"mute", "no"},                   {"demuxer-seekable-cache", "yes"},
                     {"force-seekable", "yes"}, REWIND[0], REWIND[1], REWIND[2],
                     {"keepaspect", "yes"}, {"panscan", "0"},                 {"video-aspect-override", "-1"},
                     {"audio-delay", "0.000"}, {"aid", "auto"},               {"sid", "auto"},
                     {"audio-spdif", "ac3,dts"}};
  EXPECT_EQ(f.run(false, 0, false), want);
  EXPECT_EQ(f.rewind_asked, std::vector<uint32_t>{60});
}

TEST(VideoOptions, SecondScreenIsQuietWithoutRewindOrPassthrough) {
  Fixture f;
  f.s.passthrough = true;
  auto o = f.run(false, 0, true);
  EXPECT_EQ(value(o, "mute"), "yes");
  // The second screen keeps its seekable cache; what it loses is the part on disk, because only
  // one buffer can use the rewind folder, which is emptied when it is prepared.
  EXPECT_EQ(value(o, "demuxer-seekable-cache"), "yes");
  EXPECT_EQ(value(o, "force-seekable"), "yes");
  EXPECT_FALSE(value(o, "cache-on-disk"));
  EXPECT_FALSE(value(o, "audio-spdif"));
  EXPECT_FALSE(value(o, "start"));
  EXPECT_FALSE(value(o, "speed"));
  EXPECT_TRUE(f.rewind_asked.empty()) << "a quiet screen must not empty the rewind folder";
}

TEST(VideoOptions, CheckModeHasNoSound) {
  for (bool quiet : {false, true}) {
    Fixture f;
    f.s.passthrough = true;
    auto o = f.run(false, 0, quiet, true);
    // The silent output is the last entry with `quiet` on or off, and passthrough is left out in
    // both cases even though the setting is on.
    EXPECT_EQ(o.back(), (std::pair<std::string, std::string>{"ao", "null"}));
    EXPECT_FALSE(value(o, "audio-spdif"));
  }
}

TEST(VideoOptions, NoNameRepeats) {
  Fixture f;
  // Passthrough and both languages are switched on so that the optional entries are in the list
  // too; a name that came from two places would make the insert fail.
  f.s.passthrough = true;
  f.s.audio_lang = "fin";
  f.s.sub_lang = "eng";
  for (bool resume : {false, true}) {
    auto o = f.run(resume, 30, false);
    std::set<std::string> names;
    for (const auto& [n, v] : o) EXPECT_TRUE(names.insert(n).second) << n;
  }
}

TEST(VideoOptions, PictureSizes) {
  struct Case {
    const char* picture;
    const char* keep;
    const char* panscan;
    const char* aspect;
  };
  // Only "stretch" gives up the aspect ratio and only "fill" crops. A ratio such as "16:9" is
  // passed on as it stands, and an unknown value such as "zoom" comes out like "fit". All three
  // options are written in each case, including those at their neutral value.
  for (const auto& c : {Case{"fill", "yes", "1.0", "-1"}, Case{"stretch", "no", "0", "-1"},
                        Case{"16:9", "yes", "0", "16:9"}, Case{"4:3", "yes", "0", "4:3"},
                        Case{"fit", "yes", "0", "-1"}, Case{"zoom", "yes", "0", "-1"}}) {
    Fixture f;
    f.s.picture = c.picture;
    auto o = f.run(true, 0, false);
    EXPECT_EQ(value(o, "keepaspect"), c.keep) << c.picture;
    EXPECT_EQ(value(o, "panscan"), c.panscan) << c.picture;
    EXPECT_EQ(value(o, "video-aspect-override"), c.aspect) << c.picture;
  }
}

TEST(VideoOptions, NumbersAreWrittenAsLibmpvReadsThem) {
  struct Case {
    int64_t delay;
    const char* want;
  };
  // Milliseconds become seconds with exactly three decimals. The rows with -200 and 7 watch the
  // two easy mistakes: losing the minus when the whole part is 0, and losing the leading zeros of
  // 0.007.
  for (const auto& c : {Case{0, "0.000"}, Case{-200, "-0.200"}, Case{1500, "1.500"}, Case{-2000, "-2.000"},
                        Case{7, "0.007"}}) {
    Fixture f;
    f.s.audio_delay_ms = c.delay;
    EXPECT_EQ(value(f.run(true, 0, false), "audio-delay"), c.want) << c.delay;
  }
  // The speed carries no needless decimals: 1.0f is written as "1".
  for (auto [speed, want] : {std::pair{1.0f, "1"}, std::pair{1.25f, "1.25"}, std::pair{0.75f, "0.75"}}) {
    Fixture f;
    f.s.speed = speed;
    EXPECT_EQ(value(f.run(true, 0, false), "speed"), want);
  }
  Fixture f;
  EXPECT_EQ(value(f.run(true, -5, false), "start"), "-5");
}

TEST(Buffer, Profiles) {
  EXPECT_EQ(player::mpv_buffer(player::buffer_for("standard")),
            (std::vector<std::string>{"cache=yes", "demuxer-readahead-secs=50", "cache-pause-wait=5"}));
  EXPECT_EQ(player::mpv_buffer(player::buffer_for("large")),
            (std::vector<std::string>{"cache=yes", "demuxer-readahead-secs=90", "cache-pause-wait=6"}));
  EXPECT_EQ(player::buffer_for("Large").network_cache_ms, 2500u) << "only exactly \"large\"";
  // The first number is milliseconds of reading ahead and is cut to whole seconds, 1999 to 1. The
  // third is the pause in milliseconds and keeps its fraction, 5500 to 5.5, while whole values
  // such as 5 carry no decimals.
  EXPECT_EQ(player::mpv_buffer({1999, 0, 5500})[1], "demuxer-readahead-secs=1");
  EXPECT_EQ(player::mpv_buffer({1999, 0, 5500})[2], "cache-pause-wait=5.5");
}

TEST(TrackOptions, Preferences) {
  struct Case {
    const char* audio;
    const char* sub;
    Options want;
  };
  // Only the exact text "no" turns subtitles off. "No" is taken as a language and passed on in
  // `slang`. An empty text adds no language option, and with a language chosen `aid` and `sid`
  // stay on "auto".
  const std::vector<Case> cases{
      {"", "no", {{"aid", "auto"}, {"sid", "no"}}},
      {"", "", {{"aid", "auto"}, {"sid", "auto"}}},
      {"fin", "eng", {{"aid", "auto"}, {"sid", "auto"}, {"alang", "fin"}, {"slang", "eng"}}},
      {"de", "No", {{"aid", "auto"}, {"sid", "auto"}, {"alang", "de"}, {"slang", "No"}}},
  };
  for (const auto& c : cases) {
    auto s = store::Store::default_();
    s.audio_lang = c.audio;
    s.sub_lang = c.sub;
    EXPECT_EQ(player::track_options(s), c.want) << c.audio << "/" << c.sub;
  }
}

TEST(Rewind, BudgetFromFreeSpace) {
  // The budget is the smaller of half the free space and 60'000'000 bytes per minute. 30 minutes
  // want 1'800'000'000, so with 1'000'000'000 free the half, 500'000'000, wins. 120 minutes give
  // 7'200'000'000, which no longer fits in 32 bits. Unknown free space gives 0.
  EXPECT_EQ(player::rewind_budget(30, 1'000'000'000), 500'000'000u);
  EXPECT_EQ(player::rewind_budget(30, 300'000'000), 150'000'000u);
  EXPECT_EQ(player::rewind_budget(30, 100'000'000'000ULL), 1'800'000'000u);
  EXPECT_EQ(player::rewind_budget(120, 100'000'000'000ULL), 7'200'000'000u);
  EXPECT_EQ(player::rewind_budget(60, std::nullopt), 0u);
}

TEST(Rewind, FolderIsEmptiedAndSized) {
  TempDir t;
  const fs::path dir = t / "tulvitv-rewind";
  struct Case {
    uint32_t minutes;
    std::optional<uint64_t> free;
    bool options;
  };
  // The budgets are 500'000'000, 150'000'000, 60'000'000 and 0. Only the first is enough for a
  // disk buffer; the others give no options, whether the space, the minutes or the answer about
  // free space is to blame.
  for (const auto& c : {Case{30, 1'000'000'000, true}, Case{30, 300'000'000, false},
                        Case{1, 100'000'000'000ULL, false}, Case{120, std::nullopt, false}}) {
    // Put back each round because the call deletes it. The old file has to go even when no options
    // come back.
    spit(dir / "old-cache-1", "x");
    spit(dir / "sub" / "kept", "y");
    auto o = player::rewind_options_in(dir, c.minutes, [&](const fs::path&) { return c.free; });
    EXPECT_FALSE(fs::exists(dir / "old-cache-1")) << "files of the last rewind buffer go";
    EXPECT_TRUE(fs::exists(dir / "sub" / "kept")) << "only plain files are deleted";
    if (c.options) {
      EXPECT_EQ(o, (Options{{"cache-on-disk", "yes"}, {"demuxer-cache-dir", dir.string()},
                            {"demuxer-max-back-bytes", std::to_string(player::rewind_budget(c.minutes, c.free))}}));
    } else {
      EXPECT_TRUE(o.empty()) << c.minutes;
    }
  }
}

TEST(Rewind, FolderThatCannotBeMadeGivesNone) {
  TempDir t;
  // A plain file stands where the parent folder would have to be, so the folder cannot be created
  // whatever the user's rights are. The free space of 2^40 bytes is ample, which leaves the folder
  // as the only reason for an empty list.
  spit(t / "file", "not a folder");
  EXPECT_TRUE(player::rewind_options_in(t / "file" / "tulvitv-rewind", 120,
                                        [](const fs::path&) { return std::optional<uint64_t>(1ULL << 40); })
                  .empty());
}

TEST(Progress, MillisecondsFromSeconds) {
  EXPECT_EQ(player::ms_from_secs(754.0), 754'000);
  // 1234.5 ms comes out as 1234, not 1235.
  EXPECT_EQ(player::ms_from_secs(1.2345), 1234);
  // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these values
  // need handling of their own: NaN becomes 0 and the huge ones stop at the ends of the int64_t
  // range.
  EXPECT_EQ(player::ms_from_secs(std::nan("")), 0);
  EXPECT_EQ(player::ms_from_secs(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(player::ms_from_secs(-1e300), std::numeric_limits<int64_t>::min());
}

}  // namespace
