// The fetch of one address: disk cache, failure markers, downloads, retries, limits, shrinking.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "piccache/piccache.hpp"
#include "piccache/host.hpp"
#include "support/temp.hpp"

namespace pc = tulvitv::piccache;
namespace fs = std::filesystem;
using namespace tulvitv::testing;
using std::chrono::hours;

namespace {

// Drives `pc::fetch` against a local HTTP host and a temporary folder, then compares three things:
// the result, the host's request count and the file left on disk. A zero-length file is a failure
// marker and a non-empty one is a stored picture. The file's modification time is its age, so
// `backdate` moves that time into the past instead of making a test wait. The counters from
// `pc::counts()` are compared as differences from an earlier snapshot, so what other tests added
// does not matter.
void backdate(const fs::path& p, std::chrono::seconds a) {
  fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::system_clock::now() - a));
}

// GoogleTest builds a new fixture for each test, so request counts start at zero. `dir` must stay
// declared before `folder`, whose initialiser uses it.
class Fetch : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path folder = dir / "pictures-v1";
  Host host;

  void SetUp() override { fs::create_directories(folder); }

  // The final `true` asks for the picture itself; tests pass `false` for a fetch ahead, which
  // reports a fresh file as `AlreadyThere` without its bytes.
  pc::FetchResult on_demand(const std::string& path, pc::Fit fit = pc::Fit::Wide) {
    return pc::fetch(folder, host.url(path), fit, true);
  }
  // Uses the same folder and URL as `on_demand`, so a test can inspect, age or plant the very file
  // a fetch will use.
  fs::path file(const std::string& path) { return pc::file_for(folder, host.url(path)); }
};

std::string failure(const pc::FetchResult& r) {
  auto* f = std::get_if<pc::Failed>(&r.out);
  return f ? f->text : "(no failure)";
}

// Gives an empty string both for another kind of result and for a null pointer inside `Bytes`.
std::string bytes(const pc::FetchResult& r) {
  auto* b = std::get_if<pc::Bytes>(&r.out);
  return b && *b ? as_str(**b) : "";
}

TEST_F(Fetch, NotFoundLeavesAMarkerThatHoldsForADay) {
  auto before = pc::counts();
  auto r = on_demand("/missing");
  EXPECT_EQ(failure(r), "the server answered 404");
  EXPECT_EQ(host.hits("/missing"), 1);  // lasting: no retry
  ASSERT_TRUE(fs::exists(file("/missing")));
  EXPECT_EQ(fs::file_size(file("/missing")), 0u);

  EXPECT_EQ(failure(on_demand("/missing")), "not available");
  EXPECT_EQ(failure(pc::fetch(folder, host.url("/missing"), pc::Fit::Wide, false)), "not available");
  EXPECT_EQ(host.hits("/missing"), 1);
  // One answer from the server and two from the marker: a failure served from disk counts as well.
  EXPECT_EQ(pc::counts().failed - before.failed, 3u);

  // A day later the address is tried again.
  backdate(file("/missing"), hours(25));
  EXPECT_EQ(failure(on_demand("/missing")), "the server answered 404");
  EXPECT_EQ(host.hits("/missing"), 2);
}

TEST_F(Fetch, PassingFailuresAreRetriedOnceAndLeaveNoMarker) {
  for (int status : {503, 408, 429, 500}) {
    std::string path = "/status/" + std::to_string(status);
    auto r = on_demand(path);
    EXPECT_EQ(failure(r), "the server answered " + std::to_string(status));
    // The first request plus one retry; 408 and 429 are treated like the 5xx answers although they
    // are client errors.
    EXPECT_EQ(host.hits(path), 2) << status;
    EXPECT_FALSE(fs::exists(file(path))) << status;
  }
  // Other client errors are lasting: one request and a marker.
  for (int status : {400, 403, 410}) {
    std::string path = "/status/" + std::to_string(status);
    EXPECT_EQ(failure(on_demand(path)), "the server answered " + std::to_string(status));
    EXPECT_EQ(host.hits(path), 1) << status;
    EXPECT_TRUE(fs::exists(file(path))) << status;
  }
}

TEST_F(Fetch, NoAnswerIsRetriedAndLeavesNoMarker) {
  // A port that was listening and no longer is.
  std::string gone;
  {
    LocalServer s;
    s.start();
    // The URL is copied out because the server is destroyed at the end of this scope, before the
    // fetch.
    gone = s.url("/x.png");
  }
  auto r = pc::fetch(folder, gone, pc::Fit::Wide, true);
  EXPECT_EQ(failure(r), "no answer (Connection Failed)");
  EXPECT_FALSE(fs::exists(pc::file_for(folder, gone)));
}

TEST_F(Fetch, BodyLimitAndPictureCheck) {
  struct Case {
    std::string path;
    std::string failure;  // empty: accepted
  } cases[] = {
      {"/exact", ""},
      {"/over", "too large for a picture"},
      {"/empty", "not a picture"},
      {"/html", "not a picture"},
      {"/bomb", "too large for a picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = on_demand(c.path);
    if (c.failure.empty()) {
      // The body is a PNG signature padded with zeros, so it passes the signature check but cannot
      // be decoded for shrinking, and its size stays as sent.
      EXPECT_EQ(bytes(r).size(), pc::max_body);
      EXPECT_EQ(fs::file_size(file(c.path)), pc::max_body);
    } else {
      // `/over` fails by its body size, one byte past the limit; `/bomb` is only a few bytes long
      // and fails by the 30,000 × 20,000 pixels its header claims.
      EXPECT_EQ(failure(r), c.failure);
      // Must stop the test on failure, since `file_size` throws for a missing file.
      ASSERT_TRUE(fs::exists(file(c.path)));  // lasting: marker
      EXPECT_EQ(fs::file_size(file(c.path)), 0u);
      EXPECT_EQ(host.hits(c.path), 1);
    }
  }
}

// Error answers whose bodies are real pictures, and a picture cut short, are never stored.
TEST_F(Fetch, ErrorAndBrokenAnswersAreNeverStored) {
  struct Case {
    std::string path;
    std::string failure;
  } cases[] = {
      {"/status-picture/404", "the server answered 404"},
      {"/status-picture/500", "the server answered 500"},
      {"/cut.png", "the download broke off (unexpected end of file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = on_demand(c.path);
    EXPECT_EQ(failure(r), c.failure);
    // A 404 leaves an empty marker and a 500 leaves no file, so either is accepted. Existence is
    // tested first because `file_size` throws for a missing path.
    EXPECT_TRUE(!fs::exists(file(c.path)) || fs::file_size(file(c.path)) == 0) << "a picture was stored";
  }
}

TEST_F(Fetch, DownloadIsShrunkStoredAndThenServedFromDisk) {
  auto before = pc::counts();
  auto r = on_demand("/big.png", pc::Fit::Landscape);
  std::string got = bytes(r);
  // The source is an opaque RGB PNG, and shrinking turns such pictures into JPEG whatever the
  // address ends in.
  ASSERT_TRUE(is_jpeg(got));
  // The 1000 × 1000 source is scaled by the smaller of 320/1000 and 180/1000, so 0.18 gives 180.
  EXPECT_EQ(info(got).w, 180);
  EXPECT_EQ(slurp(file("/big.png")), got);
  EXPECT_FALSE(fs::exists(file("/big.png").string() + ".tmp"));
  EXPECT_EQ(pc::counts().downloaded - before.downloaded, 1u);

  // Fresh on disk: served without the network, counted as read from the device.
  auto again = on_demand("/big.png", pc::Fit::Landscape);
  EXPECT_EQ(bytes(again), got);
  EXPECT_FALSE(again.refresh);
  EXPECT_EQ(host.hits("/big.png"), 1);
  EXPECT_EQ(pc::counts().from_device - before.from_device, 1u);

  // A fetch ahead reads nothing.
  auto ahead = pc::fetch(folder, host.url("/big.png"), pc::Fit::Landscape, false);
  EXPECT_TRUE(std::holds_alternative<pc::AlreadyThere>(ahead.out));
  EXPECT_EQ(pc::counts().already_there - before.already_there, 1u);
  EXPECT_EQ(host.hits("/big.png"), 1);

  // Every request carried the program's user agent.
  for (const auto& a : host.agents()) EXPECT_EQ(a, "KestoPlus-Desktop/3.3.5");
}

TEST_F(Fetch, StaleFileIsServedAtOnceAndRefreshedLater) {
  // The host serves 100 × 50 here, so a 10 × 10 picture shows which copy came back.
  std::string old = png(10, 10);
  spit(file("/small.png"), old);
  backdate(file("/small.png"), hours(24 * 8));

  auto r = on_demand("/small.png");
  EXPECT_EQ(bytes(r), old);
  EXPECT_TRUE(r.refresh);
  EXPECT_EQ(host.hits("/small.png"), 0);

  // The background refresh (a fetch ahead) downloads a new copy over it.
  auto refreshed = pc::fetch(folder, host.url("/small.png"), pc::Fit::Wide, false);
  EXPECT_EQ(host.hits("/small.png"), 1);
  // Being stale, the file is downloaded again and returned as bytes, even for a fetch ahead.
  EXPECT_EQ(slurp(file("/small.png")), bytes(refreshed));
  EXPECT_NE(bytes(refreshed), old);
}

TEST_F(Fetch, FailedRefreshKeepsTheOldCopy) {
  std::string old = png(10, 10);
  // Planted where the marker for the 404 would go; writing that marker would wipe out a picture
  // that can still be shown.
  spit(file("/missing"), old);
  backdate(file("/missing"), hours(24 * 8));

  auto r = pc::fetch(folder, host.url("/missing"), pc::Fit::Wide, false);
  EXPECT_EQ(bytes(r), old);
  EXPECT_EQ(slurp(file("/missing")), old);  // no marker over it
}

TEST_F(Fetch, RedirectsAreFollowed) {
  auto r = on_demand("/redirect");
  // The target is 100 × 50, too small to be shrunk for `Wide`, so it stays a PNG.
  EXPECT_TRUE(is_png(bytes(r)));
}

TEST(FetchWithoutFolder, DownloadsAndKeepsNothing) {
  Host host;
  auto r = pc::fetch(std::nullopt, host.url("/big.png"), pc::Fit::Portrait, true);
  auto* b = std::get_if<pc::Bytes>(&r.out);
  ASSERT_TRUE(b);
  EXPECT_EQ(info(as_str(**b)).w, 220);
  auto f = pc::fetch(std::nullopt, host.url("/missing"), pc::Fit::Portrait, true);
  EXPECT_EQ(failure(f), "the server answered 404");
  EXPECT_EQ(failure(pc::fetch(std::nullopt, host.url("/missing"), pc::Fit::Portrait, true)),
            "the server answered 404");
  // With no folder there is nowhere to keep a marker, so the second call reaches the host again
  // instead of answering "not available".
  EXPECT_EQ(host.hits("/missing"), 2);
}

}  // namespace
