// The table, the loader, the workers and the bookkeeping around them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "piccache/piccache.hpp"
#include "piccache/host.hpp"
#include "piccache/internal.hpp"
#include "support/temp.hpp"

namespace pc = tulvitv::piccache;
namespace fs = std::filesystem;
using namespace tulvitv::testing;

namespace {

bool is_pending(const pc::Answer& a) { return std::holds_alternative<pc::Pending>(a); }
bool is_unsupported(const pc::Answer& a) { return std::holds_alternative<pc::NotSupported>(a); }

// Loads until the answer is no longer pending.
pc::Answer settled(pc::Pictures& p, const std::string& url) {
  pc::Answer a = p.load(url);
  eventually([&] {
    a = p.load(url);
    return !is_pending(a);
  });
  return a;
}

class CacheTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path folder = dir / "pictures-v1";
  Host host;
  std::atomic<int> repaints{0};
  pc::Cache cache{folder, [this] { ++repaints; }, false};
  pc::Pictures pictures = cache.loader();
};

TEST_F(CacheTest, LoadSettlesFromTheNetworkThenTheDisk) {
  std::string url = host.url("/big.png");
  EXPECT_TRUE(is_pending(pictures.load(url)));
  auto a = settled(pictures, url);
  auto* r = std::get_if<pc::Ready>(&a);
  ASSERT_TRUE(r);
  // Never marked: shrunk for the widest class.
  EXPECT_EQ(info(as_str(*r->bytes)).w, 524);
  // The worker settles the entry, lets go of the table and only then asks for a repaint, so a
  // poll can see the picture a moment before the repaint is counted.
  EXPECT_TRUE(eventually([&] { return repaints.load() >= 1; }));
  EXPECT_EQ(pictures.byte_size(), r->bytes->size());

  // The same bytes are handed out again, not copied.
  auto again = pictures.load(url);
  EXPECT_EQ(std::get<pc::Ready>(again).bytes.get(), r->bytes.get());

  // Forgotten and asked again: read from the disk this time.
  pictures.forget(url);
  EXPECT_EQ(pictures.byte_size(), 0u);
  auto from_disk = settled(pictures, url);
  EXPECT_EQ(as_str(*std::get<pc::Ready>(from_disk).bytes), as_str(*r->bytes));
  EXPECT_EQ(host.hits("/big.png"), 1);
}

TEST_F(CacheTest, TwoLoadsOfOneAddressMakeOneDownload) {
  std::string url = host.url("/held.png");
  EXPECT_TRUE(is_pending(pictures.load(url)));
  EXPECT_TRUE(is_pending(pictures.load(url)));
  auto snap = cache.snapshot(url);
  EXPECT_EQ(snap.entries, 1u);
  EXPECT_LE(snap.wanted + snap.busy, 1u);
  host.release();
  auto a = settled(pictures, url);
  EXPECT_TRUE(std::holds_alternative<pc::Ready>(a));
  EXPECT_EQ(host.hits("/held.png"), 1);
}

TEST_F(CacheTest, OnlyHttpAndHttpsAddressesAreLoaded) {
  for (std::string url : {"ftp://h/x.png", "HTTP://h/x.png", "Https://h/x.png", "http:/h/x.png",
                          "file:///x.png", "httpx", ""}) {
    EXPECT_TRUE(is_unsupported(pictures.load(url))) << url;
  }
  EXPECT_EQ(cache.snapshot().entries, 0u);
  EXPECT_EQ(cache.snapshot().wanted, 0u);
}

TEST_F(CacheTest, FailuresSettleWithTheirText) {
  std::string url = host.url("/missing");
  auto a = settled(pictures, url);
  ASSERT_TRUE(std::holds_alternative<pc::Failed>(a));
  EXPECT_EQ(std::get<pc::Failed>(a).text, "the server answered 404");
  EXPECT_EQ(pictures.byte_size(), 0u);  // pending and failed entries weigh nothing
  // It stays failed until the toolkit forgets it; then the marker answers.
  EXPECT_EQ(std::get<pc::Failed>(pictures.load(url)).text, "the server answered 404");
  pictures.forget(url);
  EXPECT_EQ(std::get<pc::Failed>(settled(pictures, url)).text, "not available");
  EXPECT_EQ(host.hits("/missing"), 1);
}

TEST_F(CacheTest, ForgettingDuringAFetchStoresNothing) {
  std::string url = host.url("/held.png");
  pictures.load(url);
  ASSERT_TRUE(eventually([&] { return cache.snapshot().busy == 1; }));
  pictures.forget(url);
  host.release();
  ASSERT_TRUE(eventually([&] { return cache.snapshot().busy == 0; }));
  EXPECT_FALSE(cache.snapshot(url).entry_of);
  // Asked again: the fresh file on disk answers.
  EXPECT_TRUE(std::holds_alternative<pc::Ready>(settled(pictures, url)));
  EXPECT_EQ(host.hits("/held.png"), 1);
}

TEST_F(CacheTest, SizeClassesOnlyGrow) {
  std::string url = host.url("/big.png");
  cache.mark(url, pc::Fit::Wide);
  cache.mark(url, pc::Fit::Landscape);
  EXPECT_EQ(cache.snapshot(url).fit_of, pc::Fit::Wide);

  std::string other = host.url("/small.png");
  cache.mark(other, pc::Fit::Landscape);
  cache.mark(other, pc::Fit::Portrait);
  EXPECT_EQ(cache.snapshot(other).fit_of, pc::Fit::Portrait);

  // Four bytes "http" are enough to note a class; the loader still refuses the address.
  cache.mark("httpfoo", pc::Fit::Portrait);
  EXPECT_EQ(cache.snapshot("httpfoo").fit_of, pc::Fit::Portrait);
  EXPECT_TRUE(is_unsupported(pictures.load("httpfoo")));
  cache.mark("htt", pc::Fit::Portrait);
  EXPECT_FALSE(cache.snapshot("htt").fit_of);

  // A Landscape picture is stored at its class.
  std::string logo = host.url("/big.png?as=logo");
  cache.mark(logo, pc::Fit::Landscape);
  auto a = settled(pictures, logo);
  EXPECT_EQ(info(as_str(*std::get<pc::Ready>(a).bytes)).w, 180);
}

TEST_F(CacheTest, FetchAheadWarmsTheDiskOncePerClear) {
  std::vector<std::string> urls = {host.url("/pic/1.png"), host.url("/pic/2.png"), "ftp://x/y.png",
                                   "htt"};
  cache.fetch_ahead(urls, pc::Fit::Landscape);
  EXPECT_EQ(cache.snapshot().queued, 2u);
  ASSERT_TRUE(eventually([&] { return fs::exists(pc::file_for(folder, urls[1])); }));
  ASSERT_TRUE(eventually([&] { return fs::exists(pc::file_for(folder, urls[0])); }));
  // Fetching ahead makes no table entries.
  EXPECT_EQ(cache.snapshot().entries, 0u);
  EXPECT_EQ(cache.snapshot(urls[0]).fit_of, pc::Fit::Landscape);

  // Already queued once: nothing happens, even after the picture was fetched.
  cache.fetch_ahead(urls, pc::Fit::Landscape);
  EXPECT_EQ(cache.snapshot().ahead, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(host.hits("/pic/1.png"), 1);

  // `clear` empties the bookkeeping and the folder; the same addresses queue again.
  cache.clear();
  EXPECT_EQ(cache.snapshot().queued, 0u);
  EXPECT_TRUE(fs::is_empty(folder));
  cache.fetch_ahead(urls, pc::Fit::Landscape);
  ASSERT_TRUE(eventually([&] { return host.hits("/pic/1.png") == 2; }));
}

TEST_F(CacheTest, ClearLeavesLoadedPicturesInTheTable) {
  std::string url = host.url("/small.png");
  settled(pictures, url);
  cache.clear();
  EXPECT_TRUE(std::holds_alternative<pc::Ready>(pictures.load(url)));
  pictures.forget_all();
  EXPECT_EQ(cache.snapshot().entries, 0u);
}

TEST_F(CacheTest, StaleFileIsShownThenRefreshedInTheBackground) {
  std::string url = host.url("/small.png");
  fs::create_directories(folder);
  std::string old = png(8, 8);
  spit(pc::file_for(folder, url), old);
  fs::last_write_time(pc::file_for(folder, url),
                      std::chrono::file_clock::now() - std::chrono::hours(24 * 8));

  auto a = settled(pictures, url);
  EXPECT_EQ(as_str(*std::get<pc::Ready>(a).bytes), old);
  ASSERT_TRUE(eventually([&] { return slurp(pc::file_for(folder, url)) != old; }));
  EXPECT_EQ(host.hits("/small.png"), 1);
  // The screen keeps what it has until the address is forgotten.
  EXPECT_EQ(as_str(*std::get<pc::Ready>(pictures.load(url)).bytes), old);
}

TEST_F(CacheTest, FreshFileFetchedAheadWhileAScreenWaits) {
  std::string url = host.url("/small.png");
  std::string on_disk = png(12, 12);
  spit(pc::file_for(folder, url), on_disk);
  // Whichever worker comes first, the screen gets the file and nothing is downloaded.
  cache.fetch_ahead(std::vector<std::string>{url}, pc::Fit::Landscape);
  auto a = settled(pictures, url);
  EXPECT_EQ(as_str(*std::get<pc::Ready>(a).bytes), on_disk);
  EXPECT_EQ(host.hits("/small.png"), 0);
}

TEST_F(CacheTest, WhileAVideoPlaysFetchingAheadGoesOn) {
  pc::video_playing(true);
  EXPECT_TRUE(pc::eased());
  std::vector<std::string> urls;
  for (int i = 0; i < 4; ++i) urls.push_back(host.url("/pic/" + std::to_string(100 + i) + ".png"));
  cache.fetch_ahead(urls, pc::Fit::Landscape);
  // Only the last worker takes work from `ahead`, pausing after each picture.
  EXPECT_TRUE(eventually([&] { return cache.snapshot().ahead == 0 && cache.snapshot().busy == 0; }));
  for (const auto& u : urls) EXPECT_TRUE(fs::exists(pc::file_for(folder, u)));
  pc::video_playing(false);
  EXPECT_FALSE(pc::eased());
}

TEST(CacheWithoutFolder, ServesFromMemoryAndFetchesNothingAhead) {
  Host host;
  pc::Cache cache(std::nullopt, nullptr, false);
  auto p = cache.loader();
  std::string url = host.url("/small.png");
  cache.fetch_ahead(std::vector<std::string>{url}, pc::Fit::Portrait);
  EXPECT_FALSE(cache.snapshot(url).fit_of);  // not even the class is noted
  EXPECT_EQ(cache.snapshot().queued, 0u);
  EXPECT_TRUE(std::holds_alternative<pc::Ready>(settled(p, url)));
  cache.clear();  // nothing to delete, and no complaint
}

TEST(Redact, TheLogNeverShowsCredentials) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"http://h/a.png", "http://h/a.png"},
      {"http://ann:secret@h:8080/a.png", "http://h:8080/a.png"},
      {"https://ann@h/a.png", "https://h/a.png"},
      {"http://h/img.php?username=ann&password=secret&id=4",
       "http://h/img.php?username=&password=&id=4"},
      {"http://h/i?id=4&Password=x#frag", "http://h/i?id=4&Password=#frag"},
      {"http://h/a@b.png", "http://h/a@b.png"},  // an @ in the path is no credential
      {"http://u:p@h/p?username=ann", "http://h/p?username="},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::redact(c.in), c.out) << c.in;
}

TEST(PictureLog, LinesAsTheyAreWritten) {
  EXPECT_EQ(pc::failure_line("the server answered 404", "http://ann:pw@h/x.png?password=pw"),
            "pictures: failed: the server answered 404: http://h/x.png?password=\n");
  EXPECT_EQ(pc::summary_line(1.5f, {3, 2, 1, 4}),
            "pictures: 1.50 s after start: 3 from the device, 2 downloaded, 1 failed, 4 fetched "
            "ahead were already there\n");
}

TEST(Install, OnceOnlyWithTheCacheFolder) {
  TempDir dir;
  EnvGuard env(tulvitv::platform::Env{}.set("KESTO_DATA", (dir / "data.json").string()));
  if (pc::installed()) GTEST_SKIP() << "the process's cache was installed by an earlier run";
  // Before install every free function is inert.
  pc::mark("http://h/a.png", pc::Fit::Wide);
  pc::clear();
  auto loader = pc::install(nullptr);
  ASSERT_TRUE(loader);
  EXPECT_EQ(pc::Pictures::id(), "tulvitv::piccache::Pictures");
  EXPECT_TRUE(fs::is_directory(dir / "pictures-v1"));
  ASSERT_TRUE(pc::installed());
  EXPECT_FALSE(pc::install(nullptr));
  pc::mark("http://h/a.png", pc::Fit::Portrait);
  EXPECT_EQ(pc::installed()->snapshot("http://h/a.png").fit_of, pc::Fit::Portrait);
}

}  // namespace
