#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "piccache/piccache.hpp"
#include "support/temp.hpp"

namespace pc = tulvitv::piccache;
namespace fs = std::filesystem;
using namespace tulvitv::testing;

namespace {

// Gives the file the modification time `age` ago.
void age(const fs::path& p, std::chrono::seconds a) {
  fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::system_clock::now() - a));
}

// A file of `size` bytes that takes no room on disk.
fs::path sparse(const fs::path& p, uintmax_t size, std::chrono::seconds a) {
  spit(p, "");
  fs::resize_file(p, size);
  age(p, a);
  return p;
}

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(FileFor, FirstHalfOfSha256InLowerHex) {
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
  EXPECT_EQ(pc::file_for("/x", "abc"), fs::path("/x/ba7816bf8f01cfea414140de5dae2223"));
  // The address is hashed exactly as given: no trimming, no case folding.
  EXPECT_NE(pc::file_for("/x", "http://a/b.png"), pc::file_for("/x", "http://a/b.png "));
  EXPECT_NE(pc::file_for("/x", "http://a/B.png"), pc::file_for("/x", "http://a/b.png"));
  EXPECT_EQ(pc::file_for("/x", "").filename().string().size(), 32u);
}

TEST(Sweep, DropsOldMarkersPicturesAndTemporaryFiles) {
  TempDir dir;
  struct Case {
    std::string name;
    uintmax_t size;
    seconds age;
    bool stays;
  } cases[] = {
      {"marker-young", 0, seconds(86'000), true},
      {"marker-old", 0, seconds(86'500), false},
      {"picture-29-days", 100, hours(24 * 29), true},
      {"picture-31-days", 100, hours(24 * 31), false},
      {"half-written.tmp", 100, minutes(30), true},
      {"abandoned.tmp", 100, minutes(61), false},
      {"abandoned-empty.tmp", 0, minutes(61), false},
      {"future", 100, -hours(5), true},
  };
  for (const auto& c : cases) {
    spit(dir / c.name, std::string(c.size, 'x'));
    age(dir / c.name, c.age);
  }
  pc::sweep(dir.path());
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
}

TEST(Sweep, KeepsTheLimitDroppingOldestFirst) {
  TempDir dir;
  // 40 pictures of 10,000,000 bytes: 400,000,000 in all, picture k written k hours ago.
  for (int k = 0; k < 40; ++k) sparse(dir / ("p" + std::to_string(k)), 10'000'000, hours(k));
  // A temporary file half an hour old survives and counts towards the total.
  sparse(dir / "w.tmp", 5'000'000, minutes(30));
  pc::sweep(dir.path());

  uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) total += e.file_size();
  EXPECT_LE(total, pc::folder_limit);
  EXPECT_TRUE(fs::exists(dir / "w.tmp"));
  // 405,000,000 − 314,572,800 needs ten files gone: the ten oldest.
  for (int k = 0; k < 40; ++k) EXPECT_EQ(fs::exists(dir / ("p" + std::to_string(k))), k < 30) << k;
}

TEST(Sweep, TiesGoBySizeThenPath) {
  TempDir dir;
  auto now = std::chrono::file_clock::now() - hours(1);
  // Same time: the smaller goes first, then the lower path.
  for (auto [name, size] : {std::pair{"b", 200'000'000}, {"a", 200'000'000}, {"c", 100'000'000}}) {
    sparse(dir / name, size, seconds(0));
    fs::last_write_time(dir / name, now);
  }
  pc::sweep(dir.path());
  // 500M: "c" (smaller) goes, 400M is still over, then "a" (lower path) goes.
  EXPECT_FALSE(fs::exists(dir / "c"));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_TRUE(fs::exists(dir / "b"));
}

TEST(Sweep, MissingFolderIsQuiet) {
  TempDir dir;
  pc::sweep(dir / "nothing-here");
  SUCCEED();
}

}  // namespace
