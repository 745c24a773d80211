// The live recorder: padded windows, the packet writer and its disk rules, captures from a local
// server, the tick on a fake clock, deleting and moving the folder.
#include <gtest/gtest.h>

#include <thread>

#include "localrec/recorder.hpp"
#include "store/store.hpp"
#include "support.hpp"
#include "support/local_server.hpp"
#include "support/temp.hpp"

namespace tulvitv::localrec {
namespace {

using testing::eventually;
using testing::FakeWorld;
using testing::LocalServer;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Schedule times and paddings are in milliseconds; this is one minute of them.
constexpr int64_t kMin = 60'000;

// Builds n packets of kPacket bytes, each opening with 0x47, the sync byte of an MPEG transport
// stream. Another first byte gives data of the right length that the writer must refuse.
std::string packets(size_t n, unsigned char first = 0x47) {
  std::string s(n * kPacket, '\x11');
  for (size_t i = 0; i < n; ++i) s[i * kPacket] = static_cast<char>(first);
  return s;
}

// The default owner "o" belongs to no account. A test that wants a tick to start the entry has to
// pass owner(acc), because the tick looks up the account by that key.
RecordingSchedule sched(std::string id, int64_t start, int64_t end, std::string owner_key = "o",
                        std::string status = "Scheduled") {
  return {std::move(id), std::move(owner_key), 5, "Show " + std::to_string(start), "Ch", start, end, false,
          std::move(status)};
}

TEST(Padded, WindowRules) {
  const int64_t T = 1'000'000'000;
  struct Case {
    const char* name;
    std::vector<RecordingSchedule> list;  // the first is the one asked about
    int64_t early, late;
    std::pair<int64_t, int64_t> want;
  };
  // In the fourth case "p" ends at T - 1 min and its 5 min of late padding reach T + 4, past the
  // start, so the early padding shrinks to nothing but the start never moves later than T. In the
  // fifth it ends at T - 20, its padding at T - 15, and the full 10 min remain. In the last, 100 +
  // 200 min exceed the 240 allowed, so the start becomes T + 200 - 240 = T - 40.
  const Case cases[] = {
      {"padding both sides", {sched("a", T, T + 30 * kMin)}, 2 * kMin, 5 * kMin, {T - 2 * kMin, T + 35 * kMin}},
      {"the next programme cuts the late padding",
       {sched("a", T, T + 30 * kMin), sched("b", T + 32 * kMin, T + 60 * kMin)}, 0, 5 * kMin,
       {T, T + 32 * kMin}},
      {"a next programme that is no longer scheduled does not",
       {sched("a", T, T + 30 * kMin), sched("b", T + 32 * kMin, T + 60 * kMin, "o", "Missed — program ended")}, 0,
       5 * kMin, {T, T + 35 * kMin}},
      {"early padding stays clear of the previous late padding",
       {sched("a", T, T + 30 * kMin), sched("p", T - 60 * kMin, T - 1 * kMin, "o", "Recording")}, 10 * kMin,
       5 * kMin, {T, T + 35 * kMin}},
      {"the previous late padding ends before",
       {sched("a", T, T + 30 * kMin), sched("p", T - 60 * kMin, T - 20 * kMin)}, 10 * kMin, 5 * kMin,
       {T - 10 * kMin, T + 35 * kMin}},
      {"four hours at most, from the start", {sched("a", T, T + 300 * kMin)}, 30 * kMin, 30 * kMin,
       {T, T + 240 * kMin}},
      {"a long early padding is cut to four hours before the end", {sched("a", T, T + 200 * kMin)}, 100 * kMin, 0,
       {T - 40 * kMin, T + 200 * kMin}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry asked about is itself in the list, so it must not be taken for its own neighbour.
    EXPECT_EQ(padded(c.list, c.list[0], c.early, c.late), c.want);
  }
}

TEST(FinalStatus, Table) {
  // Nothing written outweighs everything else, even a capture that ran to its end.
  EXPECT_EQ(final_status(true, std::nullopt, 0), "Failed — no video recorded");
  EXPECT_EQ(final_status(true, "x", 1), "Saved");
  EXPECT_EQ(final_status(false, std::nullopt, 1), "Stream ended");
  // The status hangs on the exact text of the writer's error, the same "Storage limit reached"
  // that PacketWriter reports. Any other error falls into the general "Interrupted" status, so the
  // two texts have to change together.
  EXPECT_EQ(final_status(false, "Storage limit reached", 1), "Stopped — storage limit reached");
  EXPECT_EQ(final_status(false, "Timeout was reached", 1), "Interrupted — stream or storage unavailable");
  // The flag puts "Recorded — " in front of the recording's status; without it the status is
  // passed on as it stands.
  EXPECT_EQ(schedule_after("Saved", true), "Recorded — Saved");
  EXPECT_EQ(schedule_after("Failed — no video recorded", false), "Failed — no video recorded");
}

// A capture job on a temporary folder whose stream file is open, for the packet writer alone.
struct WriterRig {
  TempDir dir;
  FakeWorld world;
  CaptureJob job;
  std::FILE* file = nullptr;
  // Sets up by hand what the recorder prepares for a capture. No JSON is written for "own", so it
  // does not appear among the listed recordings, though its stream file counts towards the cap.
  WriterRig() {
    job.root = dir.path();
    job.record = LocalRecording{"own", "o", "t", "c", 100, 0, "Recording", false, 0};
    job.seams = world.seams();
    // The end is held twice: the deadline on the monotonic clock and ends_at as wall time in
    // milliseconds. Both lie an hour ahead, so time does not end these tests.
    job.deadline = job.seams->mono() + std::chrono::hours(1);
    job.ends_at = world.now + 3'600'000;
    job.stop = std::make_shared<std::atomic<bool>>(false);
    job.shared = std::make_shared<Shared>();
    fs::create_directories(dir / "recordings");
    file = std::fopen(ts_path(dir.path(), "own").c_str(), "wb");
  }
  // Closed in the destructor body, thus before the members, and with them the temporary folder,
  // are destroyed.
  ~WriterRig() { std::fclose(file); }
  // Adds a finished recording under a different owner than the job's, so tests that make room also
  // show that ownership does not protect a recording. The order of removal follows created.
  void other(const std::string& id, int64_t created, size_t bytes) {
    spit(ts_path(dir.path(), id), std::string(bytes, 'x'));
    ASSERT_TRUE(write_json(json_path(dir.path(), id), LocalRecording{id, "someone", "t", "c", created, 1, "Saved", false, bytes}));
  }
};

TEST(PacketWriter, WritesWholePacketsOnly) {
  WriterRig rig;
  PacketWriter w(rig.job, rig.file);
  std::string s = packets(3);
  // 100 bytes are less than one packet of 188, so they wait. The next 300 make 400: two packets,
  // 376 bytes, are written and 24 stay behind for the next feed.
  ASSERT_TRUE(w.feed(std::string_view(s).substr(0, 100)));
  EXPECT_EQ(w.written(), 0u);
  ASSERT_TRUE(w.feed(std::string_view(s).substr(100, 300)));
  EXPECT_EQ(w.written(), 376u);
  EXPECT_EQ(w.waiting(), 24u);
  // The writer goes through stdio, so the size on disk is right only after a flush.
  std::fflush(rig.file);
  EXPECT_EQ(fs::file_size(ts_path(rig.dir.path(), "own")), 376u);
}

TEST(PacketWriter, RefusesWhatIsNotATransportStream) {
  WriterRig rig;
  PacketWriter w(rig.job, rig.file);
  std::string s = packets(2);
  // The first packet is good and just the second has a wrong sync byte. Still nothing is written:
  // the whole chunk is checked before any of it goes to the file.
  s[kPacket] = 0x48;
  EXPECT_FALSE(w.feed(s));
  EXPECT_EQ(w.error(), "Not a transport stream");
  EXPECT_EQ(w.written(), 0u);
}

TEST(PacketWriter, FreeSpaceExactlyAtTheLimitMakesNoRoom) {
  WriterRig rig;
  rig.other("old", 1, 10);
  const std::string s = packets(128);
  // The chunk needs its own size plus the reserve kKeepFree. Having exactly that much is enough,
  // so "old" must survive the first feed.
  rig.world.free = s.size() + kKeepFree;
  PacketWriter w(rig.job, rig.file);
  ASSERT_TRUE(w.feed(s));
  EXPECT_EQ(w.written(), s.size());
  EXPECT_TRUE(fs::exists(ts_path(rig.dir.path(), "old")));
  // One byte less: the oldest other recording goes, whoever owns it, and its 10 bytes come back.
  rig.world.free = s.size() + kKeepFree - 1;
  // The free space now depends on the file: 10 bytes more once it is gone. One byte is missing, so
  // the removal covers it and the write can go ahead. base is copied here, while the file is
  // looked up at each call.
  rig.world.free_fn = [&rig, base = rig.world.free.load()] {
    return base + (fs::exists(ts_path(rig.dir.path(), "old")) ? 0 : 10);
  };
  // Disk figures are cached for a second; without this step the writer would still see the
  // earlier, sufficient amount.
  rig.world.advance(1000);
  ASSERT_TRUE(w.feed(s));
  EXPECT_EQ(w.written(), 2 * s.size());
  EXPECT_FALSE(fs::exists(ts_path(rig.dir.path(), "old")));
  // The stream and its JSON go together, so no entry is left that points to a missing file.
  EXPECT_FALSE(fs::exists(json_path(rig.dir.path(), "old")));
}

TEST(PacketWriter, OfTwoEquallyOldRecordingsTheFirstListedGoes) {
  WriterRig rig;
  rig.other("x1", 5, 20);
  rig.other("x2", 5, 20);
  rig.other("young", 9, 20);
  // The order in which a directory is read is not fixed, so the test takes the expected victim
  // from the listing instead of assuming "x1".
  auto listed = load_recordings(rig.dir.path());
  ASSERT_EQ(listed.size(), 3u);
  std::string first;
  for (const auto& r : listed)
    if (r.created == 5) {
      first = r.id;
      break;
    }
  // The second argument is the id to pass over, so that a running capture does not pick its own
  // recording.
  EXPECT_EQ(oldest(listed, "own")->id, first);
  // Recordings 10 bytes over the cap: removing one of the two old ones is enough.
  std::FILE* f = std::fopen(ts_path(rig.dir.path(), "own").c_str(), "r+b");
  // The arithmetic: cap - 376 - 50 here, plus 3 × 20 for the others, plus the 376 to come gives
  // cap + 10. Removing one old recording frees 20. The file is sparse, so the size costs no real
  // disk space.
  ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(kRecordingsCap - 2 * kPacket - 50)), 0);
  std::fclose(f);
  // The rig's own handle still stands at offset 0. Without the seek the packets would overwrite
  // the start of the file instead of making it longer.
  std::fseek(rig.file, 0, SEEK_END);
  PacketWriter w(rig.job, rig.file);
  ASSERT_TRUE(w.feed(packets(2)));
  EXPECT_FALSE(fs::exists(ts_path(rig.dir.path(), first)));
  // One of the equally old pair and "young" remain, so removal stops as soon as there is room.
  EXPECT_EQ(load_recordings(rig.dir.path()).size(), 2u);
  EXPECT_TRUE(fs::exists(ts_path(rig.dir.path(), "young")));
}

TEST(PacketWriter, NoRoomWhenRemovingEveryOtherRecordingWouldNotDo) {
  WriterRig rig;
  rig.other("x1", 5, 10);
  // Removing "x1" could bring back 10 bytes at most, far from the packet plus the reserve.
  rig.world.free = 1;
  PacketWriter w(rig.job, rig.file);
  EXPECT_FALSE(w.feed(packets(1)));
  EXPECT_EQ(w.error(), "Storage limit reached");
  // The sum is done before anything is deleted: when it cannot work out, the feed fails and no
  // recording is sacrificed for nothing.
  EXPECT_TRUE(fs::exists(ts_path(rig.dir.path(), "x1")));
}

TEST(PacketWriter, TheRecordingsCapMakesRoomByAge) {
  WriterRig rig;
  rig.other("a", 1, 1000);
  rig.other("b", 2, 1000);
  // A sparse stream file of our own brings the recordings 500 bytes over the cap.
  std::FILE* f = std::fopen(ts_path(rig.dir.path(), "own").c_str(), "r+b");
  // Own and others come to cap - 1500 + 2000 = cap + 500. Without "a" the total is cap - 500, and
  // the 376 bytes then fit with 124 to spare, so "b" may stay.
  ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(kRecordingsCap - 1500)), 0);
  std::fclose(f);
  std::fseek(rig.file, 0, SEEK_END);
  PacketWriter w(rig.job, rig.file);
  ASSERT_TRUE(w.feed(packets(2)));  // the older "a" goes, then 376 bytes fit
  EXPECT_FALSE(fs::exists(ts_path(rig.dir.path(), "a")));
  EXPECT_TRUE(fs::exists(ts_path(rig.dir.path(), "b")));
}

// A local server with one stream handler.
struct StreamServer {
  LocalServer s;
  explicit StreamServer(std::function<void(const httplib::Request&, httplib::Response&)> h) {
    // The route is registered before the server starts, so no request can arrive ahead of it. It
    // matches any path under /live/, which is where the account's stream URLs lead.
    s.http().Get(R"(/live/.*)", std::move(h));
    s.start();
  }
  api::Account account() const { return {s.url(""), "alice", "pw"}; }
};

struct Rig {
  TempDir dir;
  FakeWorld world;
  // Declared after dir and world because it is built from both; the reverse order of destruction
  // also takes it down before them.
  Recorder rec{dir.path(), world.seams()};
  // The capture thread works on the recorder and the fake world. It has to be told to stop and
  // then joined before either is destroyed, and a join without the stop could wait for a stream
  // that does not end.
  ~Rig() {
    rec.stop();
    world.join();
  }
  // Waits for the capture to clear its active record, then joins its thread, so that the files are
  // final when they are read. No value means that the capture left no recording behind.
  std::optional<LocalRecording> finish() {
    EXPECT_TRUE(eventually([&] { return !rec.active(); }));
    world.join();
    auto list = rec.recordings();
    if (list.empty()) return std::nullopt;
    return list[0];
  }
};

TEST(Capture, AnErrorStatusWritesNothing) {
  StreamServer srv([](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    // The body is a valid stream, so the status alone must cause the refusal.
    res.set_content(packets(4), "video/mp2t");
  });
  TempDir dir;
  FakeWorld world;
  CaptureJob job;
  job.root = dir.path();
  job.url = srv.account().live_url(1, "ts");
  job.record = LocalRecording{"r", "o", "t", "c", 1, 0, "Recording", false, 0};
  job.seams = world.seams();
  job.deadline = job.seams->mono() + std::chrono::hours(1);
  job.ends_at = world.now + 3'600'000;
  job.stop = std::make_shared<std::atomic<bool>>(false);
  job.shared = std::make_shared<Shared>();
  // Runs the capture directly on the test's thread, without a Recorder, so its result can be read
  // as returned.
  auto r = record(job);
  EXPECT_EQ(r.error, "HTTP 404");
  EXPECT_EQ(r.written, 0u);
  // The stream file is not even created for an error reply.
  EXPECT_FALSE(fs::exists(ts_path(dir.path(), "r")));
}

TEST(Capture, NoVideoRemovesBothFiles) {
  StreamServer srv([](const httplib::Request&, httplib::Response& res) {
    res.set_content(packets(4, 0x48), "video/mp2t");
  });
  Rig rig;
  // Holding the thread gives a stable moment in which the capture is active but has not fetched
  // anything, so the JSON written by start() can be seen.
  rig.world.hold = true;
  ASSERT_TRUE(rig.rec.start(srv.account(), 1, "News", "Ch", false, 60'000, std::nullopt, false, 0));
  auto id = rig.rec.active()->id;
  EXPECT_TRUE(fs::exists(json_path(rig.dir.path(), id)));
  rig.world.release();
  // Every packet starts with 0x48, so the writer refuses the stream with nothing written, and a
  // recording without video is not kept.
  EXPECT_FALSE(rig.finish());
  EXPECT_FALSE(fs::exists(ts_path(rig.dir.path(), id)));
  EXPECT_FALSE(fs::exists(json_path(rig.dir.path(), id)));
}

TEST(Capture, AnEarlyCloseIsStreamEnded) {
  StreamServer srv([](const httplib::Request&, httplib::Response& res) {
    // The four bytes of "tail" do not make a packet and are dropped at the end, leaving 10 × 188 =
    // 1880 bytes.
    res.set_content(packets(10) + "tail", "video/mp2t");
  });
  Rig rig;
  // The fake clock stands still, so the minute asked for never passes and the server's close
  // counts as early. The empty title is replaced by "Recording".
  ASSERT_TRUE(rig.rec.start(srv.account(), 1, "", "Ch", true, 60'000, std::nullopt, false, 0));
  auto r = rig.finish();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, "Stream ended");
  EXPECT_EQ(r->title, "Recording");
  EXPECT_EQ(r->bytes, 10 * kPacket);
  EXPECT_EQ(r->ended, rig.world.now.load());
  EXPECT_EQ(fs::file_size(ts_path(rig.dir.path(), r->id)), 10 * kPacket);
  auto play = rig.rec.play_of(*r);
  EXPECT_EQ(play.path, ts_path(rig.dir.path(), r->id).string());
  EXPECT_EQ(play.note, "Recorded on this device");
  EXPECT_TRUE(play.adult);
  // The length the player's timeline takes when the file's own times fall short.
  EXPECT_DOUBLE_EQ(play.length_s, static_cast<double>(r->ended - r->created) / 1000.0);
  EXPECT_EQ(play.bytes, 10 * kPacket);
}

TEST(Capture, AStopSavesAndClosesTheSchedule) {
  // Declared before the server, whose handler refers to it, so it outlives the handler.
  std::atomic<bool> quit{false};
  StreamServer srv([&](const httplib::Request&, httplib::Response& res) {
    // An endless stream of four packets about every 5 ms. It ends when quit is set or the client
    // goes away and the write fails.
    res.set_chunked_content_provider("video/mp2t", [&](size_t, httplib::DataSink& sink) {
      if (quit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      auto p = packets(4);
      return sink.write(p.data(), p.size());
    });
  });
  Rig rig;
  api::Account acc = srv.account();
  const int64_t now = rig.world.now;
  rig.rec.add_schedule(sched("s1", now, now + 30 * kMin, owner(acc)));
  // Held so that the "Recording" state of the schedule can be checked before any data has arrived.
  rig.world.hold = true;
  rig.rec.tick(acc, {});
  ASSERT_TRUE(rig.rec.active());
  const auto ts = ts_path(rig.dir.path(), rig.rec.active()->id);
  EXPECT_EQ(rig.rec.schedules()[0].status, "Recording");
  rig.world.release();
  // A stop before the first bytes would end as "Failed — no video recorded" and remove the files,
  // so the test waits until some have reached the disk.
  ASSERT_TRUE(eventually([&] {
    std::error_code ec;
    return fs::file_size(ts, ec) > 0 && !ec;
  }));
  // This merely asks for the stop; finish() is what waits for the capture to wind up and write its
  // final status.
  rig.rec.stop();
  auto r = rig.finish();
  quit = true;
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, "Saved");
  EXPECT_EQ(rig.rec.schedules()[0].status, "Recorded — Saved");
  // A stop can fall in the middle of a packet, yet the file still ends on a packet boundary.
  EXPECT_EQ(r->bytes % kPacket, 0u);
  // The schedule file says the same.
  EXPECT_EQ(load_schedules(rig.dir / "recording-schedules.json").list[0].status, "Recorded — Saved");
}

TEST(Start, Refusals) {
  Rig rig;
  rig.world.hold = true;  // the capture thread never runs
  api::Account acc{"http://127.0.0.1:9", "u", "p"};
  // A volume of exactly the minimum is refused; one byte more, below, is accepted.
  rig.world.total = kMinVolume;
  EXPECT_EQ(rig.rec.start(acc, 1, "t", "c", false, 1000, std::nullopt, false, 0).error(),
            "Recording needs a device with more than 32 GB of storage.");
  rig.world.total = kMinVolume + 1;
  rig.world.advance(1000);  // the disk cache is a second old
  // With the thread held, the capture counts as running from the moment start() returns, so the
  // next call is refused without any data having flowed.
  ASSERT_TRUE(rig.rec.start(acc, 1, "t", "c", false, 1000, std::nullopt, false, 0));
  EXPECT_EQ(rig.rec.start(acc, 1, "t", "c", false, 1000, std::nullopt, false, 0).error(),
            "A recording is already in progress. One recording can run at a time.");
}

TEST(Start, DurationIsClamped) {
  // Half a second is raised to one second, five hours are cut to four, and 90 seconds pass
  // unchanged.
  const std::pair<int64_t, int64_t> cases[] = {{500, 1000}, {5 * 3'600'000, 14'400'000}, {90'000, 90'000}};
  for (auto [asked, got] : cases) {
    Rig rig;
    rig.world.hold = true;
    ASSERT_TRUE(rig.rec.start({"http://127.0.0.1:9", "u", "p"}, 1, "t", "c", false, asked, std::nullopt, false, 0));
    // The capture thread shares this state, so it is read under its mutex. The fake clock has not
    // moved since start(), so the difference is the length granted.
    std::lock_guard l(rig.rec.shared()->mu);
    EXPECT_EQ(rig.rec.shared()->work.ends_at - rig.world.now, got);
  }
}

TEST(Start, AThreadThatCannotStartUndoesTheRecording) {
  Rig rig;
  // Makes starting a thread fail, which happens after the recording has been entered as active and
  // its JSON can exist.
  rig.world.threads = false;
  const int64_t now = rig.world.now;
  api::Account acc{"http://127.0.0.1:9", "u", "p"};
  rig.rec.add_schedule(sched("s1", now, now + 30 * kMin, owner(acc)));
  rig.rec.tick(acc, {});
  EXPECT_FALSE(rig.rec.active());
  // The schedule is closed with the reason, so later ticks do not try it again.
  EXPECT_EQ(rig.rec.schedules()[0].status, "Missed — Couldn't start the recording.");
  // No JSON may stay behind either, or the next run would find a recording that never was.
  EXPECT_TRUE(load_recordings(rig.dir.path()).empty());
}

TEST(Tick, RepairsWhatAnEarlierRunLeft) {
  TempDir dir;
  FakeWorld world;
  const int64_t now = world.now;
  // The entries probe the edges of the rule. "b" ends exactly now and is already missed, so the
  // end is exclusive. "c" ends a millisecond from now but was "Starting", and an entry caught in
  // the middle of a capture is interrupted whether its programme is over or not. "d" lies ahead
  // and is left alone.
  spit(dir / "recording-schedules.json",
       to_json(std::vector<RecordingSchedule>{sched("a", now - 60 * kMin, now - 1, "o", "Recording"),
                                              sched("b", now - 60 * kMin, now, "o", "Scheduled"),
                                              sched("c", now - 60 * kMin, now + 1, "o", "Starting"),
                                              sched("d", now + kMin, now + 60 * kMin)}));
  ASSERT_TRUE(write_json(json_path(dir.path(), "r1"), {"r1", "o", "t", "c", 5, 0, "Recording", false, 0}));
  spit(ts_path(dir.path(), "r1"), std::string(376, 'G'));
  Recorder rec(dir.path(), world.seams());
  // Runs with nobody signed in, as the repair needs no account.
  rec.tick(std::nullopt, {});
  auto s = rec.schedules();
  EXPECT_EQ(s[0].status, "Interrupted — device restarted");
  EXPECT_EQ(s[1].status, "Missed — device or app unavailable during program");
  EXPECT_EQ(s[2].status, "Interrupted — device restarted");
  EXPECT_EQ(s[3].status, "Scheduled");
  auto r = rec.recordings().at(0);
  EXPECT_EQ(r.status, "Interrupted — app or device stopped");
  // The stored count was 0; the repair takes the size from the stream file.
  EXPECT_EQ(r.bytes, 376u);
  // The time at which the earlier run broke off is not known, so no end is made up.
  EXPECT_EQ(r.ended, 0);
  // The repaired list is saved as well, so the file agrees with the memory.
  EXPECT_EQ(load_schedules(dir / "recording-schedules.json").list, s);
  // With no end, no recorded length: the player measures one from the file's size.
  const auto play = rec.play_of(r);
  EXPECT_EQ(play.length_s, 0);
  EXPECT_EQ(play.bytes, 376u);
}

TEST(Tick, RunsItsScheduleWorkOncePerSecond) {
  Rig rig;
  rig.world.hold = true;
  const int64_t now = rig.world.now;
  api::Account acc{"http://127.0.0.1:9", "u", "p"};
  // Due at 500 ms. The first tick is at 0, the second at 999 is skipped although the entry is due,
  // and the one at 1000 starts it.
  rig.rec.add_schedule(sched("s1", now + 500, now + 30 * kMin, owner(acc)));
  rig.rec.tick(acc, {});
  rig.world.advance(999);  // due now, but the tick is 999 ms after the last
  rig.rec.tick(acc, {});
  EXPECT_EQ(rig.rec.schedules()[0].status, "Scheduled");
  rig.world.advance(1);
  rig.rec.tick(acc, {});
  EXPECT_EQ(rig.rec.schedules()[0].status, "Recording");
}

TEST(Tick, ChoosesTheScheduleOwnersAccount) {
  const api::Account mine{"http://127.0.0.1:9", "me", "p"}, theirs{"http://127.0.0.1:9", "them", "p"};
  // The schedule belongs to "mine" in each case. Being signed in as someone else is fine as long
  // as the owner is among the saved accounts. An account without a password cannot open the
  // stream, so it is treated like one that is not saved, even when it is the current one.
  struct Case {
    const char* name;
    std::optional<api::Account> current;
    std::vector<api::Account> saved;
    const char* want;
  } const cases[] = {
      {"signed out", std::nullopt, {}, "Missed — Sign in first."},
      {"another account", theirs, {theirs}, "Missed — its provider is no longer saved on this device."},
      {"no password", api::Account{mine.server, mine.username, ""}, {}, "Missed — its provider is no longer saved on this device."},
      {"a saved account", theirs, {theirs, mine}, "Recording"},
      {"the current account", mine, {}, "Recording"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.world.hold = true;
    const int64_t now = rig.world.now;
    rig.rec.add_schedule(sched("s1", now, now + 30 * kMin, owner(mine)));
    rig.rec.tick(c.current, c.saved);
    EXPECT_EQ(rig.rec.schedules()[0].status, c.want);
  }
}

// The time the running capture has left decides. With an hour to go the new schedule is given up
// at once; with 61,000 - 59,500 = 1,500 ms to go it stays "Scheduled", so that a later tick can
// start it.
TEST(Tick, ADueScheduleMeetsARunningCapture) {
  const api::Account acc{"http://127.0.0.1:9", "u", "p"};
  struct Case {
    const char* name;
    int64_t fixed_ms;     // a fixed-length capture running, started now
    int64_t wait_ms;      // time passing before the schedule falls due
    const char* want;
  } const cases[] = {
      {"the other runs on", 60 * kMin, 0, "Missed — another recording is running"},
      {"the other ends within 2 s", 61'000, 59'500, "Scheduled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The held thread cannot finish by itself when the clock moves, so the capture is still active
    // at the tick.
    rig.world.hold = true;
    ASSERT_TRUE(rig.rec.start(acc, 1, "t", "c", false, c.fixed_ms, std::nullopt, false, 0));
    rig.world.advance(c.wait_ms);
    const int64_t now = rig.world.now;
    rig.rec.add_schedule(sched("s1", now, now + 30 * kMin, owner(acc)));
    rig.rec.tick(acc, {});
    EXPECT_EQ(rig.rec.schedules()[0].status, c.want);
    // In neither case is the running capture cut off: it was started by hand with a fixed length.
    EXPECT_TRUE(rig.rec.active());
  }
}

TEST(Tick, ACaptureInItsLatePaddingYields) {
  const api::Account acc{"http://127.0.0.1:9", "u", "p"};
  Rig rig;
  rig.world.hold = true;
  rig.rec.late = 10 * kMin;
  const int64_t T = rig.world.now;
  rig.rec.add_schedule(sched("a", T, T + 30 * kMin, owner(acc)));
  // "a" has to be running before "b" is added. Had both been known, the window of "a" would have
  // been cut at T + 35 min and there would be no overlap to settle.
  rig.rec.tick(acc, {});
  ASSERT_TRUE(rig.rec.active());
  // Scheduled while "a" runs: it starts inside a's late padding.
  rig.rec.add_schedule(sched("b", T + 35 * kMin, T + 60 * kMin, owner(acc)));
  rig.world.advance(35 * kMin);
  rig.rec.tick(acc, {});
  // Reads the stop flag of the running job under the shared mutex.
  auto stop = [&] {
    std::lock_guard l(rig.rec.shared()->mu);
    return rig.rec.shared()->work.stop->load();
  };
  // At T + 35 the programme of "a" is over and only its padding, up to T + 40, is lost. The tick
  // asks it to stop but does not start "b" yet, because one capture runs at a time.
  EXPECT_TRUE(stop());
  EXPECT_EQ(rig.rec.schedules()[1].status, "Scheduled");
  // Once the capture has finished, the next tick starts "b".
  {
    // The held thread never gets to clear its own record, so the test does it in its place.
    std::lock_guard l(rig.rec.shared()->mu);
    rig.rec.shared()->work.active.reset();
  }
  // A full second has to pass, or the tick would skip its schedule work.
  rig.world.advance(1000);
  rig.rec.tick(acc, {});
  EXPECT_EQ(rig.rec.schedules()[1].status, "Recording");
}

TEST(Delete, RefusesTheRunningCaptureAndToleratesAMissingStream) {
  Rig rig;
  rig.world.hold = true;
  ASSERT_TRUE(rig.rec.start({"http://127.0.0.1:9", "u", "p"}, 1, "t", "c", false, 60'000, std::nullopt, false, 0));
  EXPECT_EQ(rig.rec.delete_(rig.rec.active()->id).error(), "Stop the recording before deleting it.");
  // A record with no stream file beside it: deleting it must still succeed, or the entry could
  // never be removed from the list.
  ASSERT_TRUE(write_json(json_path(rig.dir.path(), "gone"), {"gone", "o", "t", "c", 1, 2, "Saved", false, 9}));
  ASSERT_TRUE(rig.rec.delete_("gone"));
  EXPECT_FALSE(fs::exists(json_path(rig.dir.path(), "gone")));
}

TEST(Delete, ACraftedIdNeverReachesOutsideTheFolder) {
  TempDir dir;
  spit(dir / "outside.ts", "precious");
  spit(dir / "outside.json", "precious");
  fs::create_directories(dir / "root" / "recordings");
  // A record whose id climbs out of the folder is not listed, and deleting by it removes nothing.
  spit(dir / "root" / "recordings" / "x.json",
       R"({"id":"../../outside","owner":"o","title":"t","channel":"c","created":1,"status":"Saved"})");
  FakeWorld world;
  // From root/recordings the id climbs two levels to the temporary folder, where the "outside"
  // files would be hit if the id were used as a path.
  Recorder rec(dir / "root", world.seams());
  EXPECT_TRUE(rec.recordings().empty());
  // The call reports success although it touches nothing, just as for a recording that is already
  // gone.
  EXPECT_TRUE(rec.delete_("../../outside"));
  EXPECT_EQ(slurp(dir / "outside.ts"), "precious");
  EXPECT_EQ(slurp(dir / "outside.json"), "precious");
}

TEST(MoveTo, CarriesScheduledEntriesToTheNewFolder) {
  Rig rig;
  const int64_t T = rig.world.now;
  // "a" is still to come and moves along; "b" has been missed and is left behind.
  rig.rec.add_schedule(sched("a", T + kMin, T + 2 * kMin));
  rig.rec.add_schedule(sched("b", T - 2 * kMin, T - kMin, "o", "Missed — program ended"));
  rig.rec.early = 7;
  TempDir other;
  // The new folder already has a list of its own. It is kept and comes first, with the carried
  // entries after it.
  spit(other / "recording-schedules.json", to_json(std::vector<RecordingSchedule>{sched("z", T, T + 1)}));
  ASSERT_TRUE(rig.rec.move_to(other.path()));
  EXPECT_EQ(rig.rec.root(), other.path());
  // The padding settings belong to the recorder, not the folder, so the move must not reset them.
  EXPECT_EQ(rig.rec.early, 7);
  auto s = rig.rec.schedules();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].id, "z");
  EXPECT_EQ(s[1].id, "a");
  // The old list is removed, or "a" would be found in both folders.
  EXPECT_FALSE(fs::exists(rig.dir / "recording-schedules.json"));
  EXPECT_EQ(load_schedules(other / "recording-schedules.json").list, s);
}

TEST(MoveTo, OntoTheFolderInUseChangesNothing) {
  Rig rig;
  const int64_t T = rig.world.now;
  rig.rec.add_schedule(sched("a", T + kMin, T + 2 * kMin));
  // Treated as an ordinary move, this would add the entry to the list it came from and then remove
  // that list as the old one. The entry has to be there exactly once, in memory and on disk.
  ASSERT_TRUE(rig.rec.move_to(rig.dir.path()));
  EXPECT_EQ(rig.rec.schedules().size(), 1u);
  EXPECT_EQ(load_schedules(rig.dir / "recording-schedules.json").list.size(), 1u);
}

TEST(MoveTo, Refusals) {
  Rig rig;
  TempDir blocked;
  spit(blocked / "file", "x");
  // The parent is a plain file, so the folder cannot be created. The message goes on with the
  // system's reason in brackets, which varies, so only its beginning is compared.
  auto r = rig.rec.move_to(blocked / "file" / "sub");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("TulviTV can't save to " + (blocked / "file" / "sub").string() + " (")) << r.error();
  rig.world.hold = true;
  ASSERT_TRUE(rig.rec.start({"http://127.0.0.1:9", "u", "p"}, 1, "t", "c", false, 60'000, std::nullopt, false, 0));
  // A running capture writes to paths under the old root, so the folder may not change beneath it.
  EXPECT_EQ(rig.rec.move_to(blocked.path()).error(), "A recording is running. Change the folder once it has finished.");
}

TEST(MoveTo, TheOldListGoesOnlyOnceTheNewOneIsWritten) {
  Rig rig;
  const int64_t T = rig.world.now;
  rig.rec.add_schedule(sched("a", T + kMin, T + 2 * kMin));
  TempDir other;
  // The new folder's list cannot be written (a folder holds its temporary name): the old list
  // stays.
  spit(other / "recording-schedules.json.tmp" / "keep", "x");
  // The move itself succeeds even though the list could not be written. The new folder is in use
  // and the entry lives on in memory and in the old file.
  ASSERT_TRUE(rig.rec.move_to(other.path()));
  EXPECT_FALSE(fs::exists(other / "recording-schedules.json"));
  EXPECT_EQ(load_schedules(rig.dir / "recording-schedules.json").list.size(), 1u);
  // Written, it replaces an unreadable list there even when that cannot be set aside.
  TempDir third;
  spit(third / "recording-schedules.json", "junk");
  spit(third / "recording-schedules.json.bad" / "keep", "x");
  // This move starts from the second folder, where no list was ever written, so the entry is
  // carried from memory.
  ASSERT_TRUE(rig.rec.move_to(third.path()));
  // The single entry is "a": the junk contributes nothing and does not stop the save.
  EXPECT_EQ(load_schedules(third / "recording-schedules.json").list.size(), 1u);
}

}  // namespace
}  // namespace tulvitv::localrec
