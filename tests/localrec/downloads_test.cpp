// The download queue: header numbers and names, the probe and the transfer against local servers,
// the queue's offer, tick, pause and delete, the summary line and the space check.
#include <gtest/gtest.h>

#include <thread>

#include "fake_provider.hpp"
#include "localrec/downloads.hpp"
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

// An extension passes through unchanged, letter case included. An empty one, the nine-letter one
// and those holding a dot, a slash or a question mark fall back to mp4, so text from a server
// cannot add a path to the file name.
TEST(Names, SafeExtAndRangeTotal) {
  struct {
    const char* in;
    const char* out;
  } const exts[] = {{"mkv", "mkv"}, {"MKV", "MKV"}, {"", "mp4"}, {"abcdefghi", "mp4"}, {"a.b", "mp4"},
                    {"mp4?x", "mp4"}, {"ts", "ts"}, {"../x", "mp4"}};
  for (auto e : exts) EXPECT_EQ(safe_ext(e.in), e.out) << e.in;
  // The total is the number after the slash, or the whole text when there is no slash, with spaces
  // and a leading plus allowed. UINT64_MAX still parses; 18446744073709551616 is one more and
  // gives nothing instead of wrapping to 0.
  struct {
    const char* in;
    std::optional<uint64_t> out;
  } const ranges[] = {{"bytes 0-0/5000", 5000},     {"bytes */5000", 5000}, {"bytes 0-0/*", std::nullopt},
                      {" +12 ", 12},                {"-1", std::nullopt},   {"+", std::nullopt},
                      {"18446744073709551616", std::nullopt}, {"bytes 0-9/18446744073709551615", UINT64_MAX}};
  for (auto r : ranges) EXPECT_EQ(range_total(r.in), r.out) << r.in;
}

TEST(Summary, Lines) {
  auto rec = [](std::string source, std::optional<uint64_t> expected) {
    Download d;
    d.source = source;
    d.expected = expected;
    // A known size is reserved exactly; otherwise the guess for the source stands in. The totals
    // below follow from that: two unknown episodes at 8 GB each make 16.00 GB, one unknown film
    // 15.00 GB.
    d.reservation = expected ? *expected : source == "movie" ? kFilmGuess : kEpisodeGuess;
    return d;
  };
  EXPECT_EQ(summary_line({rec("episode", {}), rec("episode", {})}), "2 item(s) · 16.00 GB estimated (actual size unknown)");
  EXPECT_EQ(summary_line({rec("episode", 1'500'000'000), rec("episode", 500'000'000)}), "2 item(s) · 2.00 GB required");
  // One unknown size is enough to turn the whole line into an estimate: 1.5 GB known plus the 8 GB
  // guess gives 9.50 GB.
  EXPECT_EQ(summary_line({rec("episode", 1'500'000'000), rec("episode", {})}),
            "2 item(s) · 9.50 GB estimated (actual size unknown)");
  EXPECT_EQ(summary_line({rec("movie", {})}), "1 item(s) · 15.00 GB estimated (actual size unknown)");
  EXPECT_EQ(summary_line({rec("episode", 12'300'000)}), "1 item(s) · 0.01 GB required");
}

// A gigabyte is 10^9 bytes here, rounded to the nearest hundredth: 4,999,999 bytes is just under
// 0.005 and shows 0.00, while 999,600,000 rounds up to 1.00.
TEST(SizeText, GigabytesWithTwoDecimals) {
  struct Case {
    uint64_t bytes;
    const char* text;
  } const cases[] = {{0, "0.00 GB"},         {4'999'999, "0.00 GB"},     {12'300'000, "0.01 GB"},
                     {999'600'000, "1.00 GB"}, {1'500'000'000, "1.50 GB"}, {40'000'000'000, "40.00 GB"}};
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST(SpaceCheck, DecimalGigabytesAndTheReserve) {
  // The large disk keeps 5% back, 25 GB of 500. The 10 GB disk keeps 1 GB, more than 5% would
  // give.
  EXPECT_EQ(reserve_of(500'000'000'000), 25'000'000'000u);
  EXPECT_EQ(reserve_of(10'000'000'000), 1'000'000'000u);
  // Room for a new record is the free space less the reserve less what listed downloads still have
  // to fetch: 40 - 25 - (12 - 2) = 5 GB. A need of exactly 5 GB fits, 8 GB does not. The paused
  // record counts too, since it will want its space when resumed.
  struct Case {
    uint64_t need;
    bool added;
  } const cases[] = {{8'000'000'000, false}, {5'000'000'000, true}};
  for (auto c : cases) {
    TempDir dir;
    FakeWorld w;
    w.total = 500'000'000'000;
    w.free = 40'000'000'000;
    Downloads q(dir.path(), w.seams());
    {
      // The list is shared with the transfers and guarded by this mutex; the inner block releases
      // it before admit() is called.
      std::lock_guard l(q.work()->mu);
      Download out;
      out.id = "busy";
      out.state = "PAUSED";
      out.reservation = 12'000'000'000;
      out.downloaded = 2'000'000'000;  // 10 GB outstanding
      q.work()->list.push_back(out);
    }
    Download d;
    d.id = "new";
    d.state = "QUEUED";
    d.reservation = c.need;
    // admit() answers with a text whether or not it adds the record, so the list size is checked
    // as well: 2 with the busy record, or still 1.
    auto text = q.admit({d});
    EXPECT_EQ(q.list().size(), c.added ? 2u : 1u) << c.need;
    EXPECT_EQ(text, c.added ? "Added to Recordings → Downloads. This device keeps its own copy."
                            : "Not enough free space for this selection. Choose fewer episodes or delete downloads you "
                              "no longer need.");
  }
}

// A server of one film at /movie/…: handlers are set per test.
struct FilmServer {
  LocalServer s;
  // Atomic because the handlers count on the server's threads while the test reads on its own.
  std::atomic<int> heads{0}, gets{0};
  api::Account account() const { return {s.url(""), "u", "p"}; }
  std::string url(const std::string& tail) const { return s.url("/movie/u/p/" + tail); }
};

std::string mp4_body(size_t n) {
  std::string b(n, 'x');
  // An MP4 file starts with a four-byte box size followed by the box type, so "ftyp" sits at
  // offset 4. Keep n at 8 or more: from 4 to 7 the result grows to 8 bytes, and below 4 replace()
  // throws.
  b.replace(4, 4, "ftyp");
  return b;
}

TEST(Probe, RefusesAPlaylistWithoutAsking) {
  FilmServer f;
  // With no HEAD handler set, cpp-httplib sends a HEAD here too, so a zero count rules out both
  // kinds of request. The query after .m3u8 must not hide the playlist.
  f.s.http().Get(".*", [&](const httplib::Request&, httplib::Response&) { ++f.gets; });
  f.s.start();
  EXPECT_TRUE(std::holds_alternative<Refused>(probe(f.url("1.m3u8?x=1"))));
  EXPECT_EQ(f.gets, 0);
}

TEST(Probe, Answers) {
  struct Case {
    const char* name;
    int head_status;
    const char* head_type;
    std::string head_length;
    std::string body;  // what a GET answers, as 206 with Content-Range ".../total"
    std::string total;
    // Two levels: an empty outer optional means refused, an outer one holding an empty inner one
    // means accepted with the size unknown.
    std::optional<std::optional<uint64_t>> want;  // none: refused
    int gets;
  };
  // The GET count shows when HEAD is enough. A refused status, an HTML type or a media type with a
  // length settles the matter with no GET. A missing length or an octet stream costs one GET,
  // which supplies the total from Content-Range and the first bytes to look for a media header.
  const Case cases[] = {
      {"typed with a length", 200, "video/mp4; charset=x", "1000", "", "", std::optional<uint64_t>(1000), 0},
      {"HEAD refused", 405, "video/mp4", "1000", "", "", std::nullopt, 0},
      {"an HTML page", 200, "text/html", "1000", "", "", std::nullopt, 0},
      {"octet stream with ftyp", 200, "application/octet-stream", "", mp4_body(4096), "1048576",
       std::optional<uint64_t>(1048576), 1},
      {"octet stream without a media header", 200, "application/octet-stream", "", std::string(4096, 'x'), "1048576",
       std::nullopt, 1},
      {"typed, size from the range", 200, "video/x-matroska", "", "\x1A", "777", std::optional<uint64_t>(777), 1},
      {"typed, size unknown", 200, "video/mp2t", "", "G", "*", std::optional<uint64_t>(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilmServer f;
    f.s.http().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
      ++f.gets;
      res.status = 206;
      // A one-byte body gives "bytes 0-0/777". A case that expects a GET needs a body that is not
      // empty, because size() - 1 wraps around at zero.
      res.set_header("Content-Range", "bytes 0-" + std::to_string(c.body.size() - 1) + "/" + c.total);
      res.set_content(c.body, c.head_type);
    });
    // cpp-httplib answers HEAD through the GET handler unless one is set: set our own.
    f.s.http().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
      if (req.method != "HEAD") return httplib::Server::HandlerResponse::Unhandled;
      ++f.heads;
      res.status = c.head_status;
      res.set_header("Content-Type", c.head_type);
      if (!c.head_length.empty()) res.set_header("Content-Length", c.head_length);
      // Handled ends the routing, so a HEAD never reaches the GET handler and does not add to
      // gets.
      return httplib::Server::HandlerResponse::Handled;
    });
    f.s.start();
    auto r = probe(f.url("7.mp4"));
    if (!c.want) {
      EXPECT_TRUE(std::holds_alternative<Refused>(r));
    } else {
      ASSERT_TRUE(std::holds_alternative<std::optional<uint64_t>>(r));
      EXPECT_EQ(std::get<std::optional<uint64_t>>(r), *c.want);
    }
    EXPECT_EQ(f.heads, 1);
    EXPECT_EQ(f.gets, c.gets);
  }
}

// One transfer of record `d` from a handler; answers the outcome and the record afterwards.
struct TransferRig {
  TempDir dir;
  FakeWorld world;
  std::shared_ptr<DlWork> work = std::make_shared<DlWork>();
  std::shared_ptr<const Seams> seams = world.seams();
  Download d;
  TransferRig() {
    d.id = "rec1";
    d.owner = "o";
    d.source = "movie";
    d.state = "RUNNING";
    d.ext = "mkv";
    // The record has to be in the shared list before fetch() runs: a transfer whose record is not
    // listed counts as deleted and ends as FAILED with its files removed.
    work->list.push_back(d);
    work->file = ListFile(dir / "downloads" / "downloads.json", false);
  }
  std::string run(const std::string& url) {
    // Tests change d after the rig is built, so the listed copy is refreshed before each run. This
    // needs the list to hold a record.
    work->list[0] = d;
    return fetch(dir.path(), d, url, std::make_shared<std::atomic<bool>>(false), work, *seams);
  }
};

TEST(Fetch, Outcomes) {
  const std::string body = mp4_body(100'000);
  struct Case {
    const char* name;
    std::optional<uint64_t> expected;
    int status;
    const char* type;
    std::string sent;          // the body
    std::string range_header;  // for a 206
    const char* want;
    // Whether the finished file and the part file exist afterwards.
    bool file, part;
  };
  // A known size decides by length: 100,000 bytes against an expected 99,999 fails and drops the
  // part file. With the size unknown, the type decides, and for an octet stream the content does:
  // plain text fails but leaves its part file, and a media header is recognised even in a body of
  // only 10 bytes.
  const Case cases[] = {
      {"range ignored, same length", 100'000, 200, "video/mp4", body, "", "COMPLETE", true, false},
      {"range ignored, another length", 99'999, 200, "video/mp4", body, "", "FAILED", false, false},
      {"a 206 of the known size", 100'000, 206, "video/mp4", body, "bytes 0-99999/100000", "COMPLETE", true, false},
      {"an error status", std::nullopt, 500, "video/mp4", body, "", "FAILED", false, false},
      {"unknown size, typed", std::nullopt, 200, "video/mp4", body, "", "COMPLETE", true, false},
      {"unknown size, an HTML page", std::nullopt, 200, "text/html", "<html>oops</html>", "", "FAILED", false, false},
      {"unknown size, octet stream of media", std::nullopt, 200, "application/octet-stream", body, "", "COMPLETE", true,
       false},
      {"unknown size, octet stream of text", std::nullopt, 200, "application/octet-stream", std::string(9000, 'a'), "",
       "FAILED", false, true},
      {"unknown size, tiny octet stream of media", std::nullopt, 200, "application/octet-stream", mp4_body(10), "",
       "COMPLETE", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalServer s;
    s.http().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      res.status = c.status;
      if (!c.range_header.empty()) res.set_header("Content-Range", c.range_header);
      // cpp-httplib cuts a set body to the asked range even under a 200; a server that ignores
      // the Range header sends it whole, so the parsed ranges go (the request object is the
      // server's own, not a constant).
      else const_cast<httplib::Request&>(req).ranges.clear();
      res.set_content(c.sent, c.type);
    });
    s.start();
    TransferRig rig;
    rig.d.expected = c.expected;
    EXPECT_EQ(rig.run(s.url("/movie/u/p/1.mkv")), c.want);
    EXPECT_EQ(fs::exists(file_of(rig.dir.path(), rig.d)), c.file);
    EXPECT_EQ(fs::exists(part_of(rig.dir.path(), rig.d)), c.part);
    if (c.file) {
      EXPECT_EQ(slurp(file_of(rig.dir.path(), rig.d)), c.sent);
      // This holds for the cases of unknown size too: the record ends up with the received length
      // as its expected size.
      EXPECT_EQ(rig.work->list[0].expected, c.sent.size());
      EXPECT_EQ(rig.work->list[0].downloaded, c.sent.size());
    }
  }
}

TEST(Fetch, AShortBodyFailsAndKeepsThePartFile) {
  LocalServer s;
  s.http().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    // The response announces 1000 bytes and delivers 400. Such a cut transfer keeps its part file,
    // unlike a body that arrives whole with the wrong length.
    res.set_content_provider(1000, "video/mp4", [](size_t, size_t, httplib::DataSink& sink) {
      std::string half(400, 'x');
      sink.write(half.data(), half.size());
      return false;  // the connection closes early
    });
  });
  s.start();
  TransferRig rig;
  rig.d.expected = 1000;
  EXPECT_EQ(rig.run(s.url("/movie/u/p/1.mkv")), "FAILED");
  EXPECT_TRUE(fs::exists(part_of(rig.dir.path(), rig.d)));
  EXPECT_FALSE(fs::exists(file_of(rig.dir.path(), rig.d)));
}

TEST(Fetch, NetworkFailuresWaitForTheNetwork) {
  TransferRig rig;
  // The .invalid domain is reserved and never resolves, so this covers a failed name lookup.
  EXPECT_EQ(rig.run("http://nothing-here.invalid/movie/u/p/1.mkv"), "WAITING_NETWORK");
  int port = 0;
  {
    // A server is started only to obtain a port and is gone at the end of the block, so the next
    // connection finds nobody listening. Failing to connect waits for the network, while an HTTP
    // error status is FAILED.
    LocalServer gone;
    gone.start();
    port = gone.port();
  }
  EXPECT_EQ(rig.run("http://127.0.0.1:" + std::to_string(port) + "/movie/u/p/1.mkv"), "WAITING_NETWORK");
}

TEST(Fetch, LowSpaceStopsBeforeReading) {
  LocalServer s;
  s.http().Get(".*", [&](const httplib::Request&, httplib::Response& res) { res.set_content(mp4_body(5000), "video/mp4"); });
  s.start();
  TransferRig rig;
  rig.world.total = 100'000'000'000;
  // One byte under the limit. The same sum without the -1, further down, is enough, so the limit
  // itself counts as sufficient space.
  rig.world.free = reserve_of(rig.world.total) + kSpaceFloor - 1;
  EXPECT_EQ(rig.run(s.url("/movie/u/p/1.mkv")), "NEEDS_SPACE");
  // The part file has been created but holds nothing, which shows the check comes before the first
  // byte is written. The second run completes with this empty file still in place.
  EXPECT_EQ(fs::file_size(part_of(rig.dir.path(), rig.d)), 0u);
  rig.world.free = reserve_of(rig.world.total) + kSpaceFloor;
  EXPECT_EQ(rig.run(s.url("/movie/u/p/1.mkv")), "COMPLETE");
}

TEST(Fetch, ADeletedRecordLeavesNoFile) {
  LocalServer s;
  s.http().Get(".*", [&](const httplib::Request&, httplib::Response& res) { res.set_content(mp4_body(5000), "video/mp4"); });
  s.start();
  TransferRig rig;
  auto url = s.url("/movie/u/p/1.mkv");
  rig.work->list.clear();  // deleted while the transfer ran
  // fetch() is called directly because run() writes to the first list entry, and the list is empty
  // here.
  EXPECT_EQ(fetch(rig.dir.path(), rig.d, url, std::make_shared<std::atomic<bool>>(false), rig.work, *rig.seams),
            "FAILED");
  EXPECT_FALSE(fs::exists(file_of(rig.dir.path(), rig.d)));
  EXPECT_FALSE(fs::exists(part_of(rig.dir.path(), rig.d)));
}

TEST(Fetch, AFilmFromTheFakeProviderDownloadsWhole) {
  fake::Server server(fake::Config{});
  ASSERT_GT(server.start(), 0);
  api::Account acc{server.base(), "user", "pass"};
  TransferRig rig;
  auto size = probe(acc.movie_url(1, "mp4"));
  ASSERT_TRUE(std::holds_alternative<std::optional<uint64_t>>(size));
  // The size found by probe() becomes the one fetch() checks against, so the two steps have to
  // agree on the same file.
  rig.d.expected = std::get<std::optional<uint64_t>>(size);
  rig.d.ext = "mp4";
  EXPECT_EQ(rig.run(acc.movie_url(1, "mp4")), "COMPLETE");
  auto got = fs::file_size(file_of(rig.dir.path(), rig.d));
  EXPECT_GT(got, 0u);
  EXPECT_EQ(got, fake::media_file("mp4").size());
  EXPECT_EQ(slurp(file_of(rig.dir.path(), rig.d)), fake::media_file("mp4"));
}

// ---- the queue

Download listed(std::string id, std::string owner_key, std::string state, int64_t content = 1) {
  Download d;
  d.id = std::move(id);
  d.owner = std::move(owner_key);
  d.source = "movie";
  d.content = content;
  d.stream = content;
  d.title = "Film";
  d.state = std::move(state);
  d.reservation = kFilmGuess;
  d.ext = "mp4";
  return d;
}

struct QueueRig {
  TempDir dir;
  FakeWorld world;
  std::optional<Downloads> q;
  void open(const std::vector<Download>& list) {
    // The list goes to disk before the queue is built, so each test also passes through the
    // loading code. That is why q is optional: it cannot be constructed with the rig.
    spit(dir / "downloads" / "downloads.json", to_json(list));
    q.emplace(dir.path(), world.seams());
  }
  // The destructor body runs before any member is destroyed, so the join happens while the queue
  // and its directory still exist.
  ~QueueRig() { world.join(); }
};

TEST(Queue, AListedFilmIsRefusedUnprobedInAnyState) {
  LocalServer s;
  std::atomic<int> asked{0};
  s.http().set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
    ++asked;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.start();
  api::Account acc{s.url(""), "u", "p"};
  for (auto state : {"COMPLETE", "FAILED", "QUEUED"}) {
    QueueRig rig;
    rig.open({listed("a", owner(acc), state, 7)});
    // The refusal comes back from offer() itself, matched on the owner and film 7. A FAILED record
    // blocks a new offer just as a COMPLETE one does.
    EXPECT_EQ(rig.q->offer(acc, {Want::movie(7, "Film", "mp4", false)}), "Already downloaded or in your download list.");
  }
  EXPECT_EQ(asked, 0);
}

TEST(Queue, OnlyUnlistedEpisodesAreProbedAndOneRefusalAddsNone) {
  LocalServer s;
  std::mutex mu;
  std::vector<std::string> asked;
  s.http().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard l(mu);
      if (req.method == "HEAD") asked.push_back(req.path);
    }
    // Type and length both come with the HEAD, so no GET is needed. Only episode 3 is answered as
    // an HTML page, which makes it the one refused.
    res.set_header("Content-Length", "1000");
    res.set_header("Content-Type", req.path.find("/3.") != std::string::npos ? "text/html" : "video/mp4");
    return httplib::Server::HandlerResponse::Handled;
  });
  s.start();
  api::Account acc{s.url(""), "u", "p"};
  auto ep = [](int64_t n) { return Want::episode_of(9, "Show", 1, api::Episode{n, n, "", "mkv", ""}, false); };
  QueueRig rig;
  // For an episode the content number is the show's, 9, so season and episode must be set as well
  // to match ep(1).
  Download have = listed("a", owner(acc), "COMPLETE", 9);
  have.source = "episode";
  have.season = 1;
  have.episode = 1;
  rig.open({have});
  EXPECT_EQ(rig.q->offer(acc, {ep(1), ep(2), ep(4)}), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<Preparing>(*rig.q->dialog));
  // The wait ends on a message or on a change of dialog, so a failed preparation is reported by
  // the next assertion and not by a timeout.
  ASSERT_TRUE(eventually([&] { return rig.q->take_pending() || rig.q->dialog->index() != 1; }));
  ASSERT_TRUE(std::holds_alternative<Confirm>(*rig.q->dialog));
  auto& prepared = std::get<Confirm>(*rig.q->dialog).records;
  // Episode 1 is already listed, which leaves 2 and 4, with one HEAD for each.
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_EQ(prepared[0].title, "Show · S1 E2");
  EXPECT_EQ(prepared[0].expected, 1000u);
  EXPECT_EQ(asked.size(), 2u);
  // One refusal among the probed: the whole offer fails.
  EXPECT_EQ(rig.q->offer(acc, {ep(2), ep(3)}), std::nullopt);
  std::optional<std::string> msg;
  ASSERT_TRUE(eventually([&] { return (msg = rig.q->take_pending()).has_value(); }));
  EXPECT_TRUE(msg->starts_with("Couldn't prepare this download."));
  // Still only the record from the start: prepared records stay out of the list until confirmed,
  // and the refused offer added nothing, not even the acceptable episode 2.
  EXPECT_EQ(rig.q->list().size(), 1u);
}

TEST(Queue, StartsOnlyTheSignedInOwnersRecords) {
  const api::Account me{"http://127.0.0.1:9", "me", "p"}, them{"http://127.0.0.1:9", "them", "p"};
  QueueRig rig;
  // A started transfer is parked in held instead of being run, so its RUNNING state can be checked
  // and nothing contacts the address.
  rig.world.hold = true;
  rig.open({listed("t1", owner(them), "QUEUED"), listed("t2", owner(them), "WAITING_NETWORK"),
            listed("m1", owner(me), "PAUSED"), listed("r", owner(me), "RUNNING")});
  // A record left running by a closed program waits again.
  EXPECT_EQ(rig.q->list()[3].state, "QUEUED");
  EXPECT_FALSE(rig.q->tick(std::nullopt));
  EXPECT_EQ(rig.q->list()[3].state, "QUEUED");  // nothing starts signed out
  rig.q->tick(me);
  auto l = rig.q->list();
  EXPECT_EQ(l[0].state, "QUEUED");   // another owner's never starts
  EXPECT_EQ(l[1].state, "QUEUED");   // but the sweep re-queues every owner's waiting record
  EXPECT_EQ(l[2].state, "PAUSED");
  EXPECT_EQ(l[3].state, "RUNNING");
  EXPECT_EQ(rig.world.held.size(), 1u);
}

TEST(Queue, APausedTransferStaysPaused) {
  // Declared before the server so that it outlives the handler threads that read it.
  std::atomic<bool> quit{false};
  LocalServer s;
  s.http().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100'000'000, "video/mp4", [&](size_t, size_t, httplib::DataSink& sink) {
      if (quit) return false;
      // 100 MB in chunks of 4096 bytes is about 24,400 chunks, at least 48 seconds at 2 ms each,
      // so the transfer cannot finish before the pause.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::string chunk(4096, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  s.start();
  api::Account acc{s.url(""), "u", "p"};
  QueueRig rig;
  Download d = listed("a", owner(acc), "QUEUED");
  d.expected = 100'000'000;
  rig.open({d});
  rig.q->tick(acc);
  // Bytes in the part file prove the transfer is really under way, so the pause meets a running
  // one.
  ASSERT_TRUE(eventually([&] { return fs::exists(part_of(rig.dir.path(), d)) && fs::file_size(part_of(rig.dir.path(), d)) > 0; }));
  rig.q->pause("a");
  // The transfer winds down on its own thread after pause() is called. Only once active is clear
  // can its outcome no longer replace PAUSED, so the state is checked after this wait, in memory
  // and then on disk.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard l(rig.q->work()->mu);
    return !rig.q->work()->active;
  }));
  quit = true;
  EXPECT_EQ(rig.q->list()[0].state, "PAUSED");
  EXPECT_EQ(load_downloads(rig.dir / "downloads" / "downloads.json").list[0].state, "PAUSED");
  rig.q->delete_("a");
  EXPECT_TRUE(rig.q->list().empty());
  EXPECT_FALSE(fs::exists(part_of(rig.dir.path(), d)));
}

}  // namespace
}  // namespace tulvitv::localrec
