// The storage folder and the record files: owner key, root and its migration, picker output,
// disk figures, used bytes, strict readers, key order and the set-aside of unreadable lists.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "localrec/records.hpp"
#include "localrec/storage.hpp"
#include "platform/threads.hpp"
#include "store/store.hpp"
#include "support.hpp"
#include "support/temp.hpp"

namespace tulvitv::localrec {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

// The digest is pinned as a literal because schedules and recordings store it as their owner and
// are matched to an account by it later. A changed formula would cut what is already on disk off
// from its account.
TEST(Owner, HashesServerAndUserOnly) {
  api::Account a{"http://127.0.0.1:8080", "alice", "secret"};
  EXPECT_EQ(owner(a), "476475a0b6edd7bd3a6afe08485aeed1704f7ebf4484ffde0c62820241028e5d");
  // A new password must give the same key, or changing it would separate the account from its own
  // schedules.
  a.password = "changed";
  EXPECT_EQ(owner(a), "476475a0b6edd7bd3a6afe08485aeed1704f7ebf4484ffde0c62820241028e5d");
  EXPECT_NE(owner(api::Account{"http://127.0.0.1:8080", "bob", "secret"}), owner(a));
  // The user name is not trimmed: a trailing space is another account.
  EXPECT_NE(owner(api::Account{"http://127.0.0.1:8080", "alice ", "secret"}), owner(a));
}

TEST(Root, EnvironmentWinsUnchanged) {
  TempDir home;
  // The older folder is put in place as bait: with the variable unset, root() would move it.
  fs::create_directories(home / "Videos" / "Kesto Plus");
  // Neither value names an existing folder. The trailing space survives and the empty value comes
  // back as an empty path, so root() does not trim, check for existence or treat empty as unset.
  for (std::string v : {std::string("/no/such/place "), std::string()}) {
    testing::EnvGuard g(platform::Env{}.set("HOME", home.path().string()).set("KESTO_REC_DIR", v));
    EXPECT_EQ(root(), fs::path(v));
  }
  // Still in its old place, so no migration ran while the variable decided.
  EXPECT_TRUE(fs::is_directory(home / "Videos" / "Kesto Plus"));
}

// The new root comes back in each case. What differs is whether the older folder was moved there
// or left alone, and a plain file under the old name does not count as a folder to move.
TEST(Root, MovesTheOlderFolderOnlyWhenItAloneIsThere) {
  struct Case {
    const char* name;
    bool fresh, old_dir, old_file;
    const char* root;  // under Videos
    bool old_left;
  };
  const Case cases[] = {
      {"only the old folder", false, true, false, "TulviTV", false},
      {"both folders", true, true, false, "TulviTV", true},
      {"a file of the old name", false, false, true, "TulviTV", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const fs::path videos = home / "Videos";
    fs::create_directories(videos);
    if (c.fresh) fs::create_directories(videos / "TulviTV");
    // The old folder holds a file so that the last check can tell a move of the contents from the
    // creation of an empty new folder.
    if (c.old_dir) spit(videos / "Kesto Plus" / "recordings" / "a.ts", "x");
    if (c.old_file) spit(videos / "Kesto Plus", "x");
    // KESTO_REC_DIR is left out of this environment, since it would win over HOME and no migration
    // would be tried.
    testing::EnvGuard g(platform::Env{}.set("HOME", home.path().string())
                            .set("PATH", platform::env().get("PATH").value_or("/usr/bin:/bin")));
    EXPECT_EQ(root(), videos / c.root);
    // With both folders present the old one must stay: moving it would mean merging into, or
    // replacing, what is already in the new one.
    EXPECT_EQ(fs::exists(videos / "Kesto Plus"), c.old_left);
    if (c.old_dir && !c.fresh) { EXPECT_EQ(slurp(videos / "TulviTV" / "recordings" / "a.ts"), "x"); }
  }
}

// Surrounding white space goes first, then trailing separators: "  /media/disk///\n" becomes
// "/media/disk" and "C:\" with its line end becomes "C:". A lone "/" is kept, since stripping it
// would leave nothing. Blank output gives no value, which is distinct from an empty path.
TEST(PickFolder, OutputBecomesAFolder) {
  struct Case {
    const char* out;
    std::optional<std::string> want;
  } const cases[] = {
      {"/home/a/Videos\n", "/home/a/Videos"},
      {"  /media/disk///\n", "/media/disk"},
      {"/\n", "/"},
      {"C:\\\r\n", "C:"},
      {"", std::nullopt},
      {" \n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(picked(c.out), c.want) << c.out;
}

TEST(Disk, MeasuresTheNearestExistingFolder) {
  TempDir dir;
  testing::FakeWorld w;
  auto seams = w.seams();
  // Neither "recordings" nor "deeper" exists, so the question climbs two levels to the temporary
  // folder. A recordings folder can thus be measured before it is created.
  auto d = disk(*seams, dir / "recordings" / "deeper");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->total, 100'000'000'000u);
  // A single query reaches the seam: the missing levels are skipped by looking for the folder, not
  // by asking for the figures of each and failing.
  ASSERT_EQ(w.disk_asked.size(), 1u);
  EXPECT_EQ(w.disk_asked[0], dir.path());
  // The real query answers for an existing folder.
  auto real = disk(dir.path());
  ASSERT_TRUE(real);
  EXPECT_GE(real->total, real->free);
}

// The program's own thread starter: a recording or download runs on a thread the exit path stops
// and joins (one still running while the exit handlers ran was a way to crash at exit), under
// the name it was given.
TEST(Seams, TheSystemsThreadsAreTheProcesssOwn) {
  using namespace std::chrono_literals;
  // Threads left by earlier tests are waited out first, or the count of exactly one further down
  // could include them.
  ASSERT_TRUE(platform::wait_threads(60s));
  // The flag keeps the new thread alive until it has been counted; without it the thread could end
  // before the check.
  std::atomic<bool> go{false};
  std::string name;
  ASSERT_TRUE(Seams::system()->spawn("recording", [&] {
    // Linux limits a thread name to 16 bytes including the terminating zero, so this buffer holds
    // any name.
    char buf[16] = {};
    ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
    name = buf;
    while (!go.load()) std::this_thread::sleep_for(1ms);
  }));
  EXPECT_EQ(platform::running_threads(), 1u);
  go = true;
  // The wait also makes the next read sound: name is a plain string written by the other thread,
  // and go and name are locals it holds by reference, so it has to be finished before they are
  // read or leave scope.
  EXPECT_TRUE(platform::wait_threads(60s));
  EXPECT_EQ(name, "recording");
}

// The sizes all differ, so a wrong total tells which file slipped in: 107 would mean the
// upper-case "b.TS", 113 the one in the subfolder. The expected 100 is "a.ts" alone.
TEST(UsedBytes, CountsOnlyStreamFiles) {
  TempDir dir;
  // With no recordings folder yet the answer is zero, not an error.
  EXPECT_EQ(used_bytes(dir.path()), 0u);
  spit(dir / "recordings" / "a.ts", std::string(100, 'x'));
  spit(dir / "recordings" / "b.TS", std::string(7, 'x'));
  spit(dir / "recordings" / "a.json", std::string(9, 'x'));
  spit(dir / "recordings" / "a.json.tmp", std::string(11, 'x'));
  spit(dir / "recordings" / "sub" / "c.ts", std::string(13, 'x'));
  EXPECT_EQ(used_bytes(dir.path()), 100u);
}

TEST(Records, WrittenCompactInTheirKeyOrder) {
  // The title checks the escaping: the quotes gain backslashes while the accented letter stays as
  // plain UTF-8.
  RecordingSchedule s{"id1", "o", 7, "Néws \"x\"", "Ch", 1, 2, true, "Scheduled"};
  EXPECT_EQ(to_json(std::vector<RecordingSchedule>{s}),
            R"([{"id":"id1","owner":"o","streamId":7,"title":"Néws \"x\"","channel":"Ch","startMs":1,"endMs":2,)"
            R"("adult":true,"status":"Scheduled"}])");
  EXPECT_EQ(to_json(std::vector<RecordingSchedule>{}), "[]");
  // The byte count is the largest 64-bit unsigned value. Passing it through a double or a signed
  // integer would alter it, so both the text here and the round trip at the end would fail.
  LocalRecording r{"id2", "o", "T", "C", 5, 6, "Saved", false, 18446744073709551615u};
  EXPECT_EQ(to_json(r),
            R"({"id":"id2","owner":"o","title":"T","channel":"C","created":5,"ended":6,"status":"Saved",)"
            R"("adult":false,"bytes":18446744073709551615})");
  // The two empty optionals are written differently: expected appears as null, while dm, the last
  // field, is left out altogether.
  Download d{"id3", "o", "movie", 9, -1, -1, "F", false, "QUEUED", std::nullopt, 0, 15, 9, "mkv", std::nullopt};
  EXPECT_EQ(to_json(d),
            R"({"id":"id3","owner":"o","source":"movie","content":9,"season":-1,"episode":-1,"title":"F",)"
            R"("adult":false,"state":"QUEUED","expected":null,"downloaded":0,"reservation":15,"stream":9,"ext":"mkv"})");
  // Both optionals are now filled, so the round trip covers their other form as well.
  d.dm = 4;
  d.expected = 3;
  // to_json gives a single download as a bare object, and the reader takes a list, hence the
  // brackets added by hand.
  auto back = read_downloads("[" + to_json(d) + "]");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at(0), d);
  EXPECT_EQ(read_recording(to_json(r)).value(), r);
}

TEST(Records, MissingKeysTakeTheirDefaults) {
  // The extra key "x" with its nested value is skipped, so an unknown key does not make a file
  // unreadable.
  auto s = read_schedules(R"([{"id":"a","owner":"o","streamId":1,"title":"t","channel":"c","startMs":1,"endMs":2,"x":[{}]}])");
  ASSERT_TRUE(s) << s.error();
  EXPECT_FALSE(s->at(0).adult);
  EXPECT_EQ(s->at(0).status, "Scheduled");
  auto r = read_recording(R"({"id":"a","owner":"o","title":"t","channel":"c","created":1,"status":"Saved"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ended, 0);
  EXPECT_EQ(r->bytes, 0u);
  // Both expected and dm are absent here. They read back as empty, yet writing the record again
  // adds "expected":null and still no dm.
  auto d = read_downloads(R"([{"id":"a","owner":"o","source":"movie","content":1,"season":-1,"episode":-1,)"
                          R"("title":"t","adult":false,"state":"QUEUED","downloaded":0,"reservation":1,"stream":1,"ext":"mp4"}])");
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->at(0).expected);
  EXPECT_FALSE(d->at(0).dm);
  EXPECT_EQ(to_json(d->at(0)).find("\"dm\""), std::string::npos);
  EXPECT_NE(to_json(d->at(0)).find("\"expected\":null"), std::string::npos);
}

TEST(Records, InvalidDocumentsAreRefused) {
  // A complete recording apart from its id, which the loop over ids puts in front.
  const std::string rec_ok = R"("owner":"o","title":"t","channel":"c","created":1,"status":"S")";
  // Numbers are held to the integer form: 1.0 and 1e3 are whole values but still refused, as are a
  // quoted 1, a negative byte count and 9223372036854775808, one more than a signed 64-bit integer
  // holds. A repeated key is refused too, so there is no question of which value counts.
  const char* recordings[] = {
      R"({"owner":"o","title":"t","channel":"c","created":1})",                       // no id, no status
      R"({"id":"a","owner":"o","title":"t","channel":"c","status":"S"})",             // no created
      R"({"id":"a","id":"b","owner":"o","title":"t","channel":"c","created":1,"status":"S"})",
      R"({"id":"a","owner":"o","title":"t","channel":"c","created":1.0,"status":"S"})",
      R"({"id":"a","owner":"o","title":"t","channel":"c","created":1e3,"status":"S"})",
      R"({"id":"a","owner":"o","title":"t","channel":"c","created":"1","status":"S"})",
      R"({"id":"a","owner":"o","title":"t","channel":"c","created":1,"status":"S","bytes":-1})",
      R"({"id":"a","owner":"o","title":"t","channel":"c","created":1,"status":"S","adult":1})",
      R"({"id":"a","owner":"o","title":"t","channel":"c","created":9223372036854775808,"status":"S"})",
  };
  for (auto doc : recordings) EXPECT_FALSE(read_recording(doc)) << doc;
  // Ids that would leave the folder; the program's own UUIDs pass.
  for (std::string id : {std::string(""), std::string("."), std::string(".."), std::string("../x"),
                         std::string("a/b"), std::string("a\\\\b"), std::string("a\\u0000b")})
    EXPECT_FALSE(read_recording(R"({"id":")" + id + "\"," + rec_ok + "}")) << id;
  // The same remaining fields pass with a good id, which shows that the refusals above came from
  // the id and not from the rest of the document.
  EXPECT_TRUE(read_recording(R"({"id":")" + store::uuid() + "\"," + rec_ok + "}"));

  const std::string one = R"({"id":"a","owner":"o","streamId":1,"title":"t","channel":"c","startMs":1,"endMs":2})";
  // The whole text has to be one array: an empty file, a bare object, trailing text and a second
  // array are all refused. One incomplete item, the {} after a good entry, fails the list instead
  // of being dropped quietly.
  const std::string lists[] = {
      "", "{}", one, "[" + one + "]x", "[" + one + "][]", "[" + one + ",{}]",
      R"([{"id":"a","id":"a","owner":"o","streamId":1,"title":"t","channel":"c","startMs":1,"endMs":2}])",
  };
  for (const auto& doc : lists) EXPECT_FALSE(read_schedules(doc)) << doc;
  // White space after the array is the one thing that may follow it.
  EXPECT_TRUE(read_schedules("[" + one + "] \t\r\n"));
  // A download without `adult` spoils its whole list.
  EXPECT_FALSE(read_downloads(R"([{"id":"a","owner":"o","source":"movie","content":1,"season":-1,"episode":-1,)"
                              R"("title":"t","state":"QUEUED","downloaded":0,"reservation":1,"stream":1,"ext":"mp4"}])"));
}

TEST(ListFile, AnUnreadableListIsSetAsideBeforeTheFirstSave) {
  TempDir dir;
  const auto file = dir / "recording-schedules.json";
  spit(file, "[{\"broken\"");
  auto loaded = load_schedules(file);
  EXPECT_TRUE(loaded.bad);
  EXPECT_TRUE(loaded.list.empty());
  // The loader's verdict is handed on here: loading leaves the broken file where it is, and the
  // first save moves it aside before writing.
  ListFile lf(file, loaded.bad);
  ASSERT_TRUE(lf.save("[]"));
  // The broken text is kept byte for byte under the .bad name, so saving a new list does not
  // destroy it.
  EXPECT_EQ(slurp(dir / "recording-schedules.json.bad"), "[{\"broken\"");
  EXPECT_EQ(slurp(file), "[]");
  // A missing file is a first run, not a bad one.
  EXPECT_FALSE(load_schedules(dir / "none.json").bad);
}

TEST(ListFile, AListThatCannotBeSetAsideStillTakesEverySave) {
  TempDir dir;
  const auto file = dir / "downloads" / "downloads.json";
  spit(file, "not json");
  // A non-empty folder in the way of the set-aside name: the rename fails.
  spit(dir / "downloads" / "downloads.json.bad" / "keep", "x");
  ListFile lf(file, load_downloads(file).bad);
  // The failed rename does not fail the save; the unreadable text is overwritten instead.
  EXPECT_TRUE(lf.save("[1]"));
  EXPECT_EQ(slurp(file), "[1]");
  EXPECT_EQ(slurp(dir / "downloads" / "downloads.json.bad" / "keep"), "x");
  // The file is good from then on: later saves replace it and nothing more is set aside.
  fs::remove_all(dir / "downloads" / "downloads.json.bad");
  // The set-aside name is free again at this point. If the object still took its file for a bad
  // one, this save would move the good "[1]" there, which the check on the .bad name would show.
  EXPECT_TRUE(lf.save("[2]"));
  EXPECT_EQ(slurp(file), "[2]");
  EXPECT_FALSE(fs::exists(dir / "downloads" / "downloads.json.bad"));
  // save() writes whatever text it is given. A bare number is not a download, so this one loads as
  // an empty list.
  EXPECT_EQ(load_downloads(file).list.size(), 0u);
}

TEST(WriteJson, AFailedWriteKeepsTheTarget) {
  TempDir dir;
  const auto target = dir / "recordings" / "a.json";
  LocalRecording r{"a", "o", "t", "c", 1, 0, "Recording", false, 0};
  ASSERT_TRUE(write_json(target, r));
  // The text goes to the .tmp name first and then takes the target's place, so nothing may be left
  // under it after a success.
  EXPECT_FALSE(fs::exists(dir / "recordings" / "a.json.tmp"));
  // Without write permission no file can be created or renamed in the folder, while the target can
  // still be read.
  fs::permissions(dir / "recordings", fs::perms::owner_read | fs::perms::owner_exec);
  r.status = "Saved";
  // Root is not bound by permission bits, so its write would succeed; the checks that rely on the
  // failure are skipped for it.
  if (::geteuid() != 0) { EXPECT_FALSE(write_json(target, r)); }
  // Write permission has to come back before the temporary folder can be cleared away.
  fs::permissions(dir / "recordings", fs::perms::owner_all);
  // The first version is still whole: a failed write neither truncates the target nor leaves half
  // of the new text in it.
  if (::geteuid() != 0) { EXPECT_EQ(read_recording(slurp(target))->status, "Recording"); }
}

}  // namespace
}  // namespace tulvitv::localrec
