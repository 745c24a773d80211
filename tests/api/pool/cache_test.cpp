// Disk caches: keys, snapshot files and freshness, gzip, guide day pruning, concurrent writers.
#include <sodium.h>
#include <sys/stat.h>

#include <thread>

#include "api/cache.hpp"
#include "api/partner.hpp"
#include "api/pool/support.hpp"

namespace tulvitv {
namespace {

using api::Account;
using api::Kind;
namespace fs = std::filesystem;

class Cache : public pooltest::CacheTest {};

void set_age(const fs::path& p, double seconds_ago) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto t = std::chrono::duration_cast<std::chrono::nanoseconds>(now) -
           std::chrono::nanoseconds(static_cast<int64_t>(seconds_ago * 1e9));
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = t.count() / 1'000'000'000;
  ts[0].tv_nsec = ts[1].tv_nsec = t.count() % 1'000'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

TEST_F(Cache, AccountKeysIgnoreBlanksSlashesAndPassword) {
  Account a{"http://p.example:8080", "anna", "pw1"};
  std::string k = api::account_key(a, "Live");
  EXPECT_EQ(k.size(), 24u);
  EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(api::account_key({"  http://p.example:8080/// ", "anna", "other"}, "Live"), k);
  EXPECT_NE(api::account_key({"http://p.example:8080", "bert", "pw1"}, "Live"), k);
  EXPECT_NE(api::account_key(a, "Movie"), k);
  EXPECT_NE(api::account_key(a, "guide"), k);

  // An empty account: the digest of "||Live".
  unsigned char d[32];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>("||Live"), 6);
  char hex[25];
  for (int i = 0; i < 12; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  EXPECT_EQ(api::account_key({}, "Live"), std::string(hex, 24));
}

TEST_F(Cache, SnapshotLivesBesideTheProfileAndRoundTrips) {
  Account a{"http://p", "u", "p"};
  auto path = api::snapshot_path(a, Kind::Movie);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, cache() / "catalog-snapshots-main-v1" / (api::account_key(a, "Movie") + ".json"));

  auto cats = nlohmann::json::parse(R"([{"category_name":"News","category_id":"1"}])");
  auto items = nlohmann::json::parse(R"([{"stream_id":7,"name":"A"}])");
  api::write_snapshot(a, Kind::Movie, cats, items);
  std::string text = testing::slurp(*path);
  // Compact, top-level keys in their fixed order, inner keys sorted.
  EXPECT_TRUE(text.starts_with(R"({"categories":[{"category_id":"1","category_name":"News"}],"items":[{"name":"A","stream_id":7}],"saved":)"))
      << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);

  auto snap = api::read_snapshot(a, Kind::Movie);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->categories, cats);
  EXPECT_EQ(snap->items, items);
  EXPECT_NEAR(static_cast<double>(snap->saved), static_cast<double>(api::unix_now()), 5);
  EXPECT_FALSE(api::read_snapshot(a, Kind::Series));
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(path->parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(Cache, SnapshotMembersDecideWhetherItReads) {
  Account a{"http://p", "u", "p"};
  auto path = *api::snapshot_path(a, Kind::Live);
  struct Case {
    const char* text;
    bool present;
  } cases[] = {
      {R"({"categories":[],"items":null})", true},
      {R"({"categories":{},"items":[],"saved":"12"})", true},
      {R"({"categories":[]})", false},
      {R"({"items":[]})", false},
      {R"(not json)", false},
      {R"([1,2])", false},
  };
  for (const auto& c : cases) {
    testing::spit(path, c.text);
    EXPECT_EQ(api::read_snapshot(a, Kind::Live).has_value(), c.present) << c.text;
  }
  testing::spit(path, R"({"categories":[],"items":[],"saved":"12"})");
  EXPECT_EQ(api::read_snapshot(a, Kind::Live)->saved, 12);
}

TEST_F(Cache, SnapshotFreshnessBoundaries) {
  Account a{"http://p", "u", "p"};
  EXPECT_FALSE(api::snapshot_fresh(a, Kind::Live));  // missing
  api::write_snapshot(a, Kind::Live, nlohmann::json::array(), nlohmann::json::array());
  auto path = *api::snapshot_path(a, Kind::Live);
  struct Case {
    double age;
    bool fresh;
  } cases[] = {{0, true}, {21'599, true}, {21'599.5, true}, {21'600, false}, {90'000, false},
               {-3'600, true}};
  for (const auto& c : cases) {
    set_age(path, c.age);
    EXPECT_EQ(api::snapshot_fresh(a, Kind::Live), c.fresh) << c.age;
  }
}

TEST_F(Cache, NoCacheFolderDisablesEverything) {
  testing::EnvGuard none(platform::Env{}.set("HOME", "").set("XDG_CACHE_HOME", ""));
  if (api::cache_dir()) GTEST_SKIP() << "a local folder is still found on this machine";
  Account a{"http://p", "u", "p"};
  EXPECT_FALSE(api::snapshot_path(a, Kind::Live));
  EXPECT_FALSE(api::guide_day_path(a, "2024-03-01"));
  api::write_snapshot(a, Kind::Live, nlohmann::json::array(), nlohmann::json::array());
  EXPECT_FALSE(api::read_snapshot(a, Kind::Live));
  EXPECT_FALSE(api::saved_guide_age(a));
}

TEST(Gzip, PackUnpackAndJoinedMembers) {
  auto one = api::pack("<tv>first</tv>");
  auto two = api::pack("<tv>second</tv>");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(api::unpack(*one), "<tv>first</tv>");
  EXPECT_EQ(api::unpack(*one + *two), "<tv>first</tv><tv>second</tv>");
  EXPECT_EQ(api::unpack(*api::pack("")), "");
  EXPECT_FALSE(api::unpack("<tv>plain text</tv>"));
  EXPECT_FALSE(api::unpack(""));
  EXPECT_FALSE(api::unpack(one->substr(0, one->size() - 6)));  // cut inside the member
  std::string damaged = *one;
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_FALSE(api::unpack(damaged));
  // Invalid UTF-8 comes back replaced.
  EXPECT_EQ(api::unpack(*api::pack("a\xff" "b")), "a\xEF\xBF\xBD" "b");
}

TEST_F(Cache, ForgetGuideDaysKeepsOnlyTheNamedDaysOfTheAccount) {
  Account a{"http://p", "u", "p"};
  Account other{"http://p", "v", "p"};
  for (const char* day : {"2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02"}) {
    ASSERT_TRUE(api::store_guide_day(a, day, "<programme/>"));
    ASSERT_TRUE(api::store_guide_day(other, day, "<programme/>"));
  }
  auto dir = cache() / "guide-days-v1";
  std::string key = api::account_key(a, "guide");
  testing::spit(dir / (key + "-2024-03-01.xml.123-abc-0.tmp"), "leftover");
  testing::spit(dir / "unrelated.txt", "x");

  api::forget_guide_days(a, {"2024-03-01", "2024-03-02"});
  EXPECT_TRUE(fs::exists(dir / (key + "-2024-03-01.xml.gz")));
  EXPECT_TRUE(fs::exists(dir / (key + "-2024-03-02.xml.gz")));
  EXPECT_FALSE(fs::exists(dir / (key + "-2024-02-28.xml.gz")));
  EXPECT_FALSE(fs::exists(dir / (key + "-2024-03-01.xml.123-abc-0.tmp")));
  EXPECT_TRUE(fs::exists(dir / "unrelated.txt"));
  EXPECT_EQ(api::saved_guide_day(other, "2024-02-28"), "<programme/>");

  api::write_snapshot(a, Kind::Series, nlohmann::json::array(), nlohmann::json::array());
  fs::create_directories(cache() / "answers-v1" / "x");
  api::clear_snapshots(a);
  EXPECT_FALSE(api::read_snapshot(a, Kind::Series));
  EXPECT_FALSE(api::saved_guide_day(a, "2024-03-01"));
  EXPECT_FALSE(fs::exists(cache() / "answers-v1"));
  EXPECT_TRUE(api::saved_guide_day(other, "2024-03-01"));
}

TEST_F(Cache, ConcurrentWritersAndReadersNeverSeeAPartFile) {
  Account a{"http://p", "u", "p"};
  // Two big different documents; a reader must always get one of them whole.
  auto make = [](char c) {
    nlohmann::json items = nlohmann::json::array();
    for (int k = 0; k < 3000; ++k) items.push_back({{"name", std::string(40, c)}, {"stream_id", k}});
    return items;
  };
  const auto items_a = make('a');
  const auto items_b = make('b');
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, reads{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w)
    threads.emplace_back([&, w] {
      for (int k = 0; k < 25; ++k) {
        api::write_snapshot(a, Kind::Live, nlohmann::json::array(), w % 2 ? items_a : items_b);
        api::store_guide_day(a, "2024-03-01", std::string(20000, w % 2 ? 'x' : 'y') + "<programme");
      }
    });
  std::thread reader([&] {
    while (!stop) {
      if (auto s = api::read_snapshot(a, Kind::Live)) {
        ++reads;
        if (s->items != items_a && s->items != items_b) ++bad;
      }
      if (auto g = api::saved_guide_day(a, "2024-03-01"))
        if (g->size() != 20010) ++bad;
    }
  });
  for (auto& t : threads) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
  // Every temporary file was renamed away.
  for (auto& e : fs::recursive_directory_iterator(cache()))
    EXPECT_FALSE(e.path().extension() == ".tmp") << e.path();
}

}  // namespace
}  // namespace tulvitv
