// Disk caches: keys, snapshot files and freshness, gzip, guide day pruning, concurrent writers.
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "api/cache.hpp"
#include "api/partner.hpp"
#include "api/savedguide.hpp"
#include "api/readers.hpp"
#include "api/requests.hpp"
#include "api/pool/support.hpp"

namespace tulvitv {
namespace {

using api::Account;
using api::Kind;
namespace fs = std::filesystem;

class Cache : public pooltest::CacheTest {};

// Gives a file the age the freshness test asks for by setting its access and modification times to
// now less that age. A negative age puts the times in the future. The multiplication comes before
// the cast to whole nanoseconds, so 21'599.5 seconds keeps its half second.
void set_age(const fs::path& p, double seconds_ago) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto t = std::chrono::duration_cast<std::chrono::nanoseconds>(now) -
           std::chrono::nanoseconds(static_cast<int64_t>(seconds_ago * 1e9));
  struct timespec ts[2];
  // utimensat takes whole seconds and a nanosecond rest below 1'000'000'000, so the count is split
  // by division and remainder. The current time lies far past the epoch, which keeps both parts
  // positive for the ages used here.
  ts[0].tv_sec = ts[1].tv_sec = t.count() / 1'000'000'000;
  ts[0].tv_nsec = ts[1].tv_nsec = t.count() % 1'000'000'000;
  // A failed ASSERT in a helper returns from the helper alone; the calling test runs on with the
  // file's old times.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

// The key names the files of an account on disk, so small differences in how an address is typed
// must give the same key, while another user or another kind of content must give a different one.
TEST_F(Cache, AccountKeysIgnoreBlanksSlashesAndPassword) {
  Account a{"http://p.example:8080", "anna", "pw1"};
  std::string k = api::account_key(a, "Live");
  // Twelve digest bytes written as two lower-case hex digits each make 24 characters.
  EXPECT_EQ(k.size(), 24u);
  EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Three differences at once: blanks before and after the address, three closing slashes and
  // another password. None of them may reach the key, or a changed password would orphan the saved
  // files.
  EXPECT_EQ(api::account_key({"  http://p.example:8080/// ", "anna", "other"}, "Live"), k);
  EXPECT_NE(api::account_key({"http://p.example:8080", "bert", "pw1"}, "Live"), k);
  EXPECT_NE(api::account_key(a, "Movie"), k);
  EXPECT_NE(api::account_key(a, "guide"), k);

  // An empty account: the digest of "||Live".
  unsigned char d[32];
  // The length 6 covers the two bars and the four letters without the closing zero byte. The full
  // digest has 32 bytes, of which the key uses the first 12.
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>("||Live"), 6);
  // Room for 24 digits and a zero byte. Each snprintf writes two digits and a zero that the next
  // round overwrites; the last round, i = 11, fills positions 22 and 23 and leaves its zero at 24.
  char hex[25];
  for (int i = 0; i < 12; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  EXPECT_EQ(api::account_key({}, "Live"), std::string(hex, 24));
}

TEST_F(Cache, SnapshotLivesBesideTheProfileAndRoundTrips) {
  Account a{"http://p", "u", "p"};
  auto path = api::snapshot_path(a, Kind::Movie);
  ASSERT_TRUE(path);
  // Ties the path to the key: the kind goes into the key as the text "Movie", so each kind of an
  // account gets a file name of its own in the shared folder.
  EXPECT_EQ(*path, cache() / "catalog-snapshots-main-v1" / (api::account_key(a, "Movie") + ".json"));

  // The name is put before the id on purpose: the file must show them the other way round, which
  // proves that inner keys are sorted and not copied in the order they came.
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
  // The time is in seconds since the epoch; five seconds of slack cover a slow run between the
  // write and this check.
  EXPECT_NEAR(static_cast<double>(snap->saved), static_cast<double>(api::unix_now()), 5);
  // Another kind has another key, so the film snapshot just written must not answer for series.
  EXPECT_FALSE(api::read_snapshot(a, Kind::Series));
  // No temporary file is left behind.
  int files = 0;
  // Each regular file adds one, whatever its name, so a leftover under any name would make the
  // count 2.
  for (auto& e : fs::directory_iterator(path->parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Both "categories" and "items" must be present for a snapshot to read, but their types are not
// checked here: null and an object pass. "saved" may be missing. Broken JSON and a top-level array
// read as absent.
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
  // The time is accepted as a string of digits too and comes back as the number 12.
  testing::spit(path, R"({"categories":[],"items":[],"saved":"12"})");
  EXPECT_EQ(api::read_snapshot(a, Kind::Live)->saved, 12);
}

// Saved answers are read only from a regular file within their limit: a FIFO is never waited on,
// a folder or a longer file (sparse here) reads as absent, and a file through a link reads.
TEST_F(Cache, SavedFilesAreReadOnlyWhenRegularAndWithinTheirLimit) {
  const fs::path d = cache();
  testing::spit(d / "small", "12345");
  // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. A reader
  // that opened it without a check would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
  fs::create_directory(d / "folder");
  { std::ofstream(d / "sparse") << "x"; }
  // Stretches the one-byte file to 40 GiB without filling the disk, so the size alone must lead to
  // the refusal. The 64-bit operand matters, since 40 shifted by 30 bits does not fit a 32-bit
  // int.
  fs::resize_file(d / "sparse", uint64_t{40} << 30);
  fs::create_symlink(d / "small", d / "link");
  struct Case {
    const char* name;
    // The limit is inclusive: the five bytes of "small" read with a limit of 5 and are refused
    // with 4. A file over its limit is absent as a whole, not shortened to fit.
    size_t limit;
    std::optional<std::string> read;
  } cases[] = {
      {"small", 5, "12345"},     {"small", 4, std::nullopt}, {"small", 0, std::nullopt},
      {"link", 5, "12345"},      {"fifo", 5, std::nullopt},  {"folder", 5, std::nullopt},
      {"missing", 5, std::nullopt}, {"sparse", api::kMaxSnapshotBytes, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(api::read_file_within(d / c.name, c.limit), c.read) << c.name << " within " << c.limit;
  // An empty file fits a limit of 0 and gives an empty string, which is a different result from
  // the absent value that "small" gives at the same limit.
  testing::spit(d / "empty", "");
  EXPECT_EQ(api::read_file_within(d / "empty", 0), std::string());
  // A guide day that is no file reads as absent too.
  Account a{"http://p", "u", "p"};
  // No guide has been stored in this test, so the folder has to be made before the FIFO can take
  // the day file's place.
  const fs::path day = *api::guide_day_path(a, "2024-03-01");
  fs::create_directories(day.parent_path());
  ASSERT_EQ(::mkfifo(day.c_str(), 0600), 0);
  EXPECT_FALSE(api::saved_guide_day(a, "2024-03-01"));
}

// A snapshot is fresh for less than six hours: 21'599.5 seconds still counts, 21'600 does not. A
// file dated an hour ahead, as after a clock change, counts as fresh, and a missing one does not.
TEST_F(Cache, SnapshotFreshnessBoundaries) {
  Account a{"http://p", "u", "p"};
  EXPECT_FALSE(api::snapshot_fresh(a, Kind::Live));  // missing
  // One file serves all rounds. Each round changes its times and leaves the content alone, so the
  // answer depends on the file's age on disk.
  api::write_snapshot(a, Kind::Live, nlohmann::json::array(), nlohmann::json::array());
  auto path = *api::snapshot_path(a, Kind::Live);
  struct Case {
    double age;
    bool fresh;
  } cases[] = {{0, true}, {21'599, true}, {21'599.5, true}, {21'600, false}, {90'000, false},
               {-3'600, true}};
  for (const auto& c : cases) {
    // Time goes on between this call and the check. The cases just under the limit leave half a
    // second or more for that, so they do not tip over on an ordinary run.
    set_age(path, c.age);
    EXPECT_EQ(api::snapshot_fresh(a, Kind::Live), c.fresh) << c.age;
  }
}

TEST_F(Cache, NoCacheFolderDisablesEverything) {
  // Both variables are emptied for the length of the test, so the cache folder cannot be derived
  // from either of them.
  testing::EnvGuard none(platform::Env{}.set("HOME", "").set("XDG_CACHE_HOME", ""));
  // The checks below hold only with no folder at all. Where another one is found, the paths would
  // exist and the write would land in it, so the test stops before that.
  if (api::cache_dir()) GTEST_SKIP() << "a local folder is still found on this machine";
  Account a{"http://p", "u", "p"};
  EXPECT_FALSE(api::snapshot_path(a, Kind::Live));
  EXPECT_FALSE(api::guide_day_path(a, "2024-03-01"));
  // The write has nowhere to go and must simply return. The read after it shows that nothing was
  // kept, in memory either.
  api::write_snapshot(a, Kind::Live, nlohmann::json::array(), nlohmann::json::array());
  EXPECT_FALSE(api::read_snapshot(a, Kind::Live));
  EXPECT_FALSE(api::saved_guide_age(a));
}

// Gzip allows several members one after another in a stream, and unpack has to join their texts
// instead of stopping after the first. Text that is not gzip, empty input and damaged members give
// no result rather than a part of one.
TEST(Gzip, PackUnpackAndJoinedMembers) {
  auto one = api::pack("<tv>first</tv>");
  auto two = api::pack("<tv>second</tv>");
  // Both results are optional and are dereferenced below, so the test must end here if packing
  // failed.
  ASSERT_TRUE(one && two);
  EXPECT_EQ(api::unpack(*one), "<tv>first</tv>");
  EXPECT_EQ(api::unpack(*one + *two), "<tv>first</tv><tv>second</tv>");
  EXPECT_EQ(api::unpack(*api::pack("")), "");
  EXPECT_FALSE(api::unpack("<tv>plain text</tv>"));
  EXPECT_FALSE(api::unpack(""));
  // A gzip member ends in eight bytes of checksum and length. Dropping six leaves two of them: the
  // packed text itself is complete, yet the unfinished member must be refused.
  EXPECT_FALSE(api::unpack(one->substr(0, one->size() - 6)));  // cut inside the member
  std::string damaged = *one;
  // Flips four bits of one byte in the middle. Either the packed data no longer decodes or its
  // checksum disagrees, and both must end without a text.
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_FALSE(api::unpack(damaged));
  // Invalid UTF-8 comes back replaced.
  EXPECT_EQ(api::unpack(*api::pack("a\xff" "b")), "a\xEF\xBF\xBD" "b");
}

TEST_F(Cache, ForgetGuideDaysKeepsOnlyTheNamedDaysOfTheAccount) {
  Account a{"http://p", "u", "p"};
  // Differs from the first account in the user alone, which is enough for another key, so its
  // files in the same folder must survive all that follows.
  Account other{"http://p", "v", "p"};
  for (const char* day : {"2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02"}) {
    ASSERT_TRUE(api::store_guide_day(a, day, "<programme/>"));
    ASSERT_TRUE(api::store_guide_day(other, day, "<programme/>"));
  }
  auto dir = cache() / "guide-days-v1";
  std::string key = api::account_key(a, "guide");
  // The name begins like a day that is kept, but it is an unfinished temporary file. Pruning has
  // to compare the whole name, or such leftovers would stay as long as their day does.
  testing::spit(dir / (key + "-2024-03-01.xml.123-abc-0.tmp"), "leftover");
  testing::spit(dir / "unrelated.txt", "x");

  // The list names the days to keep, not those to drop. Of the four stored days the two February
  // ones go, and with them the temporary file; files without this account's key are left alone.
  api::forget_guide_days(a, {"2024-03-01", "2024-03-02"});
  EXPECT_TRUE(fs::exists(dir / (key + "-2024-03-01.xml.gz")));
  EXPECT_TRUE(fs::exists(dir / (key + "-2024-03-02.xml.gz")));
  EXPECT_FALSE(fs::exists(dir / (key + "-2024-02-28.xml.gz")));
  EXPECT_FALSE(fs::exists(dir / (key + "-2024-03-01.xml.123-abc-0.tmp")));
  EXPECT_TRUE(fs::exists(dir / "unrelated.txt"));
  EXPECT_EQ(api::saved_guide_day(other, "2024-02-28"), "<programme/>");

  api::write_snapshot(a, Kind::Series, nlohmann::json::array(), nlohmann::json::array());
  // This folder carries no account key in its name, and it is given a subfolder so that removing
  // it has to work recursively.
  fs::create_directories(cache() / "answers-v1" / "x");
  // Clearing goes further than pruning: the account's snapshots and its guide days all go, even
  // the two just kept, and so does the whole answers folder. The other account's guide days stay.
  api::clear_snapshots(a);
  EXPECT_FALSE(api::read_snapshot(a, Kind::Series));
  EXPECT_FALSE(api::saved_guide_day(a, "2024-03-01"));
  EXPECT_FALSE(fs::exists(cache() / "answers-v1"));
  EXPECT_TRUE(api::saved_guide_day(other, "2024-03-01"));
}

// The file without its "saved" time, which two writes a second apart differ in.
std::string without_saved(const std::string& text) { return text.substr(0, text.rfind(R"(,"saved":)")); }

// A snapshot written piece by piece while the answer is read (slices on several threads, so the
// pieces come out of order) is byte for byte the one written from the parsed answers, and reads
// back as the same records: live names tidied again, an item dropped for its id, odd texts.
TEST_F(Cache, SnapshotWrittenWhileReadingIsTheOneWrittenAfter) {
  Account a{"http://p", "u", "p"};
  // Every item carries both id fields with the same value, so one text serves all three kinds. The
  // third item's id, 1e300, fits no integer and costs the item its place in the records, though
  // the snapshot still keeps it as it came.
  std::string answer = R"([
    {"stream_id":1,"series_id":1,"name":"UK: BBC ONE HD","category_id":"1","stream_icon":"http:\/\/l\/1.png",
     "epg_channel_id":"bbc","num":"7","tv_archive":1,"tv_archive_duration":3,"added":"1600000000","is_adult":"1"},
    {"stream_id":"2","series_id":"2","name":"UK: NEWS \u25C9","category_id":"1","rating":"-0","year":" 2020-01-01"},
    {"stream_id":1e300,"series_id":1e300,"name":"dropped","category_id":"1"},
    {"stream_id":4,"series_id":4,"name":"","category_id":"2","rating":7.25,"genre":"Drama\n\"q\"\u0001","cover":"c"},
    {"stream_id":5,"series_id":5,"name":"Ärger_TV","container_extension":"mkv","release_date":"1999-02-03","last_modified":8}])";
  // Adds 40 plain items before the closing bracket, enough text for the 300-byte slices to cut it
  // in many places. With the five above, one of them dropped, 44 records remain.
  for (int k = 0; k < 40; ++k)
    answer.insert(answer.size() - 1, R"(,{"stream_id":)" + std::to_string(100 + k) + R"(,"series_id":)" +
                                         std::to_string(100 + k) + R"(,"name":"US: CHANNEL )" + std::to_string(k) +
                                         R"(","category_id":")" + std::to_string(k % 3) + R"("})");
  const std::string cats_text = R"([{"category_name":"UK \"1\"","category_id":"1"},{"category_id":2,"category_name":"Ünï"},{}])";
  // The records expected from the text above: the numeric id 2 becomes the string "2", and the
  // empty object stays as a category with two empty texts.
  const std::vector<api::Category> cats = {{"1", "UK \"1\""}, {"2", "Ünï"}, {"", ""}};
  for (Kind k : {Kind::Live, Kind::Movie, Kind::Series}) {
    // One byte forces the finest cutting, 300 bytes gives slices of a few items, and 1 MiB is more
    // than the whole answer, so it is read in one go.
    for (size_t slice : {size_t{1}, size_t{300}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(api::kind_name(k)) + " slice " + std::to_string(slice));
      std::optional<api::ItemsAnswer> got;
      {
        // The writer puts its categories into the file as the text it is given, so they are
        // compacted first. Otherwise the file could not match the one written from parsed JSON.
        api::SnapshotWriter w(a, k, *api::compact_text(cats_text));
        api::SnapshotPieces pieces = [&](size_t i, std::string&& t) { w.piece(i, std::move(t)); };
        got = api::read_items(answer, k, &pieces, slice);
        ASSERT_TRUE(got && got->pieced);
        // Reading in pieces leaves this step to the caller. With it done, the records must equal
        // those that read_items_answer gives in one call.
        api::tidy_names(got->items, k);
        ASSERT_TRUE(w.commit());
      }
      ASSERT_EQ(got->items.size(), 44u);
      auto path = api::snapshot_path(a, k);
      std::string streamed = testing::slurp(*path);
      // Overwrites the file that was just streamed, which is why its text was taken into memory
      // first.
      api::write_snapshot(a, k, nlohmann::json::parse(cats_text), nlohmann::json::parse(answer));
      EXPECT_EQ(without_saved(streamed), without_saved(testing::slurp(*path)));
      EXPECT_EQ(got->items, api::read_items_answer(answer, k)->items);
      auto back = api::snapshot_lists(a, k);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->categories, cats);
      EXPECT_EQ(back->items, got->items);
    }
  }
}

// Every text field of a record, at the lengths around the inline limit (6 and 7 bytes) and long,
// repeated and empty, read from a provider answer, written to disk and read back: the same records,
// and on disk the answer compact with its keys in byte order.
TEST_F(Cache, CatalogueTextsRoundTripThroughTheSnapshotOnDisk) {
  Account a{"http://p", "u", "p"};
  // Names, category ids and other fields come in pairs of 6 and 7 bytes, such as "Abcdef" and
  // "Abcdefg". The second item has no release date and a year with a leading blank, and the third
  // has an empty name.
  const std::string answer = R"([
    {"stream_id":1,"name":"Abcdef","category_id":"123456","stream_icon":"http:\/\/logo.example\/1.png",
     "container_extension":"mkv","epg_channel_id":"ch1234","year":"2019","release_date":"2019-05-01","genre":"Drama"},
    {"stream_id":2,"name":"Abcdefg","category_id":"1234567","stream_icon":"x","container_extension":"mp4abcd",
     "epg_channel_id":"ch12345","year":" 1999-01-01","genre":"Comedy, Drama \u25C9"},
    {"stream_id":3,"name":"","category_id":"1234567","container_extension":"mkv","genre":"Drama"}])";
  using api::Item;
  // The empty name becomes "Movie 3", from the kind and the id. The year is the first four
  // characters as they stand, so " 1999-01-01" gives " 199", while the missing release date is
  // filled from the same text without its blank.
  const std::vector<Item> want = {
      Item{.name = "Abcdef", .category_id = "123456", .id = 1, .icon = "http://logo.example/1.png", .ext = "mkv",
           .epg_id = "ch1234", .year = "2019", .released = "2019-05-01", .genre = "Drama"},
      Item{.name = "Abcdefg", .category_id = "1234567", .id = 2, .icon = "x", .ext = "mp4abcd", .epg_id = "ch12345",
           .year = " 199", .released = "1999-01-01", .genre = "Comedy, Drama \xE2\x97\x89"},
      Item{.name = "Movie 3", .category_id = "1234567", .id = 3, .ext = "mkv", .genre = "Drama"},
  };
  auto got = api::read_items_answer(answer, Kind::Movie);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->items, want);
  // Repeated texts of one read are held once.
  EXPECT_TRUE(got->items[1].category_id.same_block(got->items[2].category_id));

  const std::vector<api::Category> cats = {{"123456", "Six"}, {"1234567", "Seven"}};
  api::write_snapshot(a, Kind::Movie, nlohmann::json::parse(R"([{"category_id":"123456","category_name":"Six"},
                                                                 {"category_id":"1234567","category_name":"Seven"}])"),
                      nlohmann::json::parse(answer));
  std::string text = testing::slurp(*api::snapshot_path(a, Kind::Movie));
  // The disk keeps the provider's values, not the mended records: the name is still empty and the
  // year still has its blank. Only the notation changes, with plain slashes and the sign as three
  // UTF-8 bytes.
  EXPECT_NE(text.find(R"("items":[{"category_id":"123456","container_extension":"mkv","epg_channel_id":"ch1234",)"
                      R"("genre":"Drama","name":"Abcdef","release_date":"2019-05-01",)"
                      R"("stream_icon":"http://logo.example/1.png","stream_id":1,"year":"2019"},)"
                      R"({"category_id":"1234567","container_extension":"mp4abcd","epg_channel_id":"ch12345",)"
                      R"("genre":"Comedy, Drama )" "\xE2\x97\x89" R"(","name":"Abcdefg","stream_icon":"x","stream_id":2,)"
                      R"("year":" 1999-01-01"},{"category_id":"1234567","container_extension":"mkv","genre":"Drama",)"
                      R"("name":"","stream_id":3}])"),
            std::string::npos)
      << text;
  auto back = api::snapshot_lists(a, Kind::Movie);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->categories, cats);
  EXPECT_EQ(back->items, want);
}

// The snapshot file changes only on a commit with every piece written; pieces go in by number,
// whatever order they come in, and an empty piece adds nothing. No temporary file stays behind.
TEST_F(Cache, SnapshotWriterChangesTheFileOnlyOnAWholeCommit) {
  Account a{"http://p", "u", "p"};
  auto path = *api::snapshot_path(a, Kind::Movie);
  api::write_snapshot(a, Kind::Movie, nlohmann::json::parse(R"([{"category_id":"9","category_name":"Old"}])"),
                      nlohmann::json::parse(R"([{"name":"old","stream_id":9}])"));
  const std::string old = testing::slurp(path);
  // Counts temporary files in the snapshot's own folder. They have to be there, since a rename
  // replaces a file in one step only within one file system.
  auto temp_files = [&] {
    int n = 0;
    for (auto& e : fs::directory_iterator(path.parent_path())) n += e.path().extension() == ".tmp";
    return n;
  };
  {
    api::SnapshotWriter w(a, Kind::Movie, "[]");
    w.piece(0, R"({"stream_id":1})");
    w.piece(2, R"({"stream_id":3})");  // piece 1 never comes
    EXPECT_EQ(temp_files(), 1);
    // Piece 2 is still waiting for piece 1, so a commit now would lose an item without a word. It
    // must report failure and leave the old file.
    EXPECT_FALSE(w.commit());
  }
  EXPECT_EQ(testing::slurp(path), old);
  {
    api::SnapshotWriter w(a, Kind::Movie, "[]");
    w.piece(0, R"({"stream_id":1})");
  }  // dropped without a commit
  EXPECT_EQ(testing::slurp(path), old);
  EXPECT_EQ(temp_files(), 0);
  {
    api::SnapshotWriter w(a, Kind::Movie, R"([{"category_id":"1","category_name":"A"}])");
    w.piece(3, R"({"stream_id":4})");
    w.piece(1, "");
    // One piece may hold several items with their comma inside; the writer adds the commas between
    // pieces. Pieces 0 and 1 are empty and must not leave a stray comma, so the list comes out as
    // 2, 3, 4.
    w.piece(2, R"({"stream_id":2},{"stream_id":3})");
    EXPECT_EQ(testing::slurp(path), old);
    w.piece(0, "");
    EXPECT_TRUE(w.commit());
  }
  EXPECT_TRUE(testing::slurp(path).starts_with(
      R"({"categories":[{"category_id":"1","category_name":"A"}],"items":[{"stream_id":2},{"stream_id":3},{"stream_id":4}],"saved":)"))
      << testing::slurp(path);
  EXPECT_EQ(temp_files(), 0);
}

// Callers whose pieces run ahead of a slow one are held back once a few MiB wait, and every
// piece goes out in order when the slow one comes. A slice that cannot be read still gives its
// (empty) piece, so reading a damaged answer ends instead of holding its threads for ever.
TEST_F(Cache, SnapshotWriterHoldsBackPiecesThatRunAhead) {
  Account a{"http://p", "u", "p"};
  {
    api::SnapshotWriter w(a, Kind::Movie, "[]");
    // Each piece is a little over 1 MiB, so the eight that run ahead come to more than the writer
    // lets wait.
    const std::string big = R"({"stream_id":1,"name":")" + std::string(size_t{1} << 20, 'x') + R"("})";
    std::atomic<int> returned{0};
    // The pieces must come from a second thread: the call blocks while piece 0 is missing, and it
    // is this test's own thread that brings it.
    std::thread ahead([&] {
      for (size_t k = 1; k <= 8; ++k) {
        w.piece(k, big);
        ++returned;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A thread that is slow to start has also returned fewer than eight times, so the pause only
    // gives a missing hold-back time to show and cannot make a correct writer fail.
    EXPECT_LT(returned.load(), 8);  // held, however long it waited
    w.piece(0, R"({"stream_id":0})");
    // All pieces must be handed over before the commit, which refuses a list with a gap.
    ahead.join();
    EXPECT_EQ(returned.load(), 8);
    ASSERT_TRUE(w.commit());
  }
  auto back = api::snapshot_lists(a, Kind::Movie);
  ASSERT_TRUE(back);
  // Piece 0 and the eight big ones. These all share the id 1, and none is dropped as a duplicate.
  ASSERT_EQ(back->items.size(), 9u);
  EXPECT_EQ(back->items[0].id, 0);
  EXPECT_EQ(back->items[8].name.size(), size_t{1} << 20);

  // The second item has no value after its colon. The small slice size puts the damage in a slice
  // among good ones, the large one in a single slice.
  const std::string broken = R"([{"stream_id":1},{"stream_id":},{"stream_id":3},{"stream_id":4}])";
  for (size_t slice : {size_t{1}, size_t{1} << 20}) {
    api::SnapshotWriter w(a, Kind::Movie, "[]");
    api::SnapshotPieces pieces = [&](size_t i, std::string&& t) { w.piece(i, std::move(t)); };
    EXPECT_FALSE(api::read_items(broken, Kind::Movie, &pieces, slice));
  }
  // Neither failed read was committed, so the nine items from before are still in the file.
  EXPECT_EQ(api::snapshot_lists(a, Kind::Movie)->items.size(), 9u);
}

TEST_F(Cache, ConcurrentWritersAndReadersNeverSeeAPartFile) {
  Account a{"http://p", "u", "p"};
  // Two big different documents; a reader must always get one of them whole.
  auto make = [](char c) {
    // Large enough that a write takes a while, and of one letter throughout, so a mixture of the
    // two documents equals neither.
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
      // Odd writers store the "a" list and the "x" guide, even ones the "b" list and the "y"
      // guide, so writers of different content compete for the same two files.
      for (int k = 0; k < 25; ++k) {
        api::write_snapshot(a, Kind::Live, nlohmann::json::array(), w % 2 ? items_a : items_b);
        api::store_guide_day(a, "2024-03-01", std::string(20000, w % 2 ? 'x' : 'y') + "<programme");
      }
    });
  std::thread reader([&] {
    while (!stop) {
      // An absent snapshot is no error, since the reader may start before the first write. What it
      // does get has to be one document whole.
      if (auto s = api::read_snapshot(a, Kind::Live)) {
        ++reads;
        if (s->items != items_a && s->items != items_b) ++bad;
      }
      // Both guide texts are 20'000 letters and the ten characters of "<programme", hence 20'010
      // whichever writer came last.
      if (auto g = api::saved_guide_day(a, "2024-03-01"))
        if (g->size() != 20010) ++bad;
    }
  });
  // The writers are joined first, so the reader runs for as long as they write; the flag then lets
  // it leave its loop.
  for (auto& t : threads) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  // Without one successful read, the zero above would prove nothing.
  EXPECT_GT(reads.load(), 0);
  // Every temporary file was renamed away.
  for (auto& e : fs::recursive_directory_iterator(cache()))
    EXPECT_FALSE(e.path().extension() == ".tmp") << e.path();
}

}  // namespace
}  // namespace tulvitv
