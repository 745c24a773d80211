// Outside players: the program search, the command lines as fake players on a temporary PATH
// log them (no real player runs), the start failures, and the watcher on an injected clock
// against a local VLC status server and a fake mpv IPC socket.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "player/outside.hpp"
#include "support/temp.hpp"
#include "support/wait.hpp"

using namespace tulvitv;
using tulvitv::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// A folder of fake players: each writes its arguments, one a line, to "<name>.args" beside it.
struct FakeBin {
  TempDir dir;
  fs::path bin = dir / "bin";
  FakeBin(std::initializer_list<const char*> names) {
    fs::create_directories(bin);
    for (const char* n : names) add(n);
  }
  // The script writes to a ".part" file and then renames it. A rename within one folder happens in
  // one step, so args(), which waits for the final name, cannot read a half-written list.
  void add(const std::string& n, bool executable = true) {
    // The stream is a temporary and is closed at the end of this statement, so the script is
    // complete before it is made executable.
    std::ofstream(bin / n) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir / (n + ".args")).string() << ".part'\n"
                           << "mv '" << (dir / (n + ".args")).string() << ".part' '" << (dir / (n + ".args")).string()
                           << "'\n";
    // Without the execute right the file is still there to be found, which is what the test of a
    // failed start needs.
    fs::permissions(bin / n, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  player::Launch launch(bool libmpv = true) const {
    player::Launch l;
    // The search sees only this folder: no fixed folders are given and the home folder is the
    // temporary one, so players installed on the machine running the tests cannot be picked.
    l.search = player::Search{bin.string(), dir.path().string(), {}};
    // Stands in for the check of the built-in player's library, with a text of its own to
    // recognise in the error.
    l.available = [libmpv]() -> std::expected<void, std::string> {
      if (libmpv) return {};
      return std::unexpected("the library text");
    };
    return l;
  }
  // The arguments the fake `name` was started with (waits for the child to write them).
  std::vector<std::string> args(const std::string& name) const {
    const fs::path f = dir / (name + ".args");
    // The child runs on its own after play() has returned, so the file may appear late. If it
    // never does, the list stays empty and the caller's checks fail.
    tulvitv::testing::eventually([&] { return fs::exists(f); });
    std::vector<std::string> out;
    std::ifstream in(f);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }
bool has_prefix(const std::vector<std::string>& v, const std::string& p) {
  // rfind with position 0 tries only the start of the string, which makes it a plain prefix test.
  return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(p, 0) == 0; });
}

// No film needs to exist at this address, since the fake players only write it down.
const std::string ADDR = "http://127.0.0.1:1/movie/u/p/9.mp4";

TEST(OutsidePlayers, AutoWithOnlyVlcFollowsThroughItsStatusInterface) {
  FakeBin f{"vlc"};
  // The start is 0 and the flag after it asks for the player to be followed; that flag is what
  // brings the progress object and the status options.
  auto r = player::play("auto", ADDR, "A Film", 0, true, player::STANDARD, f.launch());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->label, "VLC");
  EXPECT_TRUE(r->progress);
  auto a = f.args("vlc");
  // Four arguments are compared from the front and four from the back. With fewer than eight the
  // two groups would overlap or the iterators run out of range.
  ASSERT_GE(a.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 4),
            (std::vector<std::string>{ADDR, "--meta-title", "A Film", "--network-caching=2500"}));
  EXPECT_EQ(std::vector<std::string>(a.end() - 4, a.end() - 2),
            (std::vector<std::string>{"--extraintf=http", "--http-host=127.0.0.1"}));
  // The port and the password differ from run to run, so only their form is checked: a port
  // without a leading zero and a random UUID, whose third group starts with 4 and whose fourth
  // starts with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(a[a.size() - 2], std::regex("--http-port=[1-9][0-9]*")));
  EXPECT_TRUE(std::regex_match(a.back(), std::regex("--http-password=[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << a.back();
  EXPECT_FALSE(has_prefix(a, "--start-time"));
}

TEST(OutsidePlayers, StartPositionAndBufferProfile) {
  FakeBin f{"vlc", "mpv", "ffplay"};
  for (const char* key : {"vlc", "mpv", "ffplay"})
    ASSERT_TRUE(player::play(key, ADDR, "T", 754, false, player::LARGE, f.launch())) << key;
  auto vlc = f.args("vlc"), mpv = f.args("mpv"), ffplay = f.args("ffplay");
  EXPECT_TRUE(has(vlc, "--start-time=754"));
  EXPECT_TRUE(has(vlc, "--network-caching=3000"));
  // The large profile reads 90 s ahead and waits 6 s for mpv, and is 3000 ms for VLC. ffplay gets
  // no buffer option, and its address comes last.
  EXPECT_EQ(mpv, (std::vector<std::string>{ADDR, "--force-media-title=T", "--start=754", "--cache=yes",
                                           "--demuxer-readahead-secs=90", "--cache-pause-wait=6"}));
  EXPECT_EQ(ffplay, (std::vector<std::string>{"-window_title", "T", "-autoexit", "-ss", "754", ADDR}));

  // A second folder is needed: the argument files of the first are still there and args() would
  // return them at once. The prefix "--start" also covers VLC's "--start-time".
  FakeBin g{"vlc", "mpv", "ffplay"};
  for (const char* key : {"vlc", "mpv", "ffplay"}) ASSERT_TRUE(player::play(key, ADDR, "T", 0, false, player::STANDARD, g.launch()));
  EXPECT_FALSE(has_prefix(g.args("vlc"), "--start"));
  EXPECT_FALSE(has_prefix(g.args("mpv"), "--start"));
  EXPECT_FALSE(has(g.args("ffplay"), "-ss"));
}

TEST(OutsidePlayers, LiveChannelIsNotFollowed) {
  FakeBin f{"vlc"};
  auto r = player::play("vlc", "http://127.0.0.1:1/live/u/p/5.ts", "News", 0, false, player::STANDARD, f.launch());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->progress);
  // When the player is not followed, the status interface must stay closed as well, not merely go
  // unread.
  EXPECT_FALSE(has_prefix(f.args("vlc"), "--http"));
  EXPECT_FALSE(has_prefix(f.args("vlc"), "--extraintf"));
}

TEST(OutsidePlayers, MpvFollowedGetsASocketInThePrivateFolder) {
  FakeBin f{"mpv"};
  tulvitv::platform::Env e = tulvitv::platform::env();
  // The runtime folder is moved into the temporary one, so the socket's path can be foretold and
  // nothing is left in the user's own. The guard holds the change for the length of the test.
  e.set("XDG_RUNTIME_DIR", f.dir.path().string());
  tulvitv::testing::EnvGuard g(e);
  auto r = player::play("mpv", ADDR, "T", 0, true, player::STANDARD, f.launch());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->progress);
  auto a = f.args("mpv");
  ASSERT_FALSE(a.empty());
  // The name holds the process id and then a part that the test leaves open, so only the beginning
  // and the ".sock" at the end are compared.
  const std::string want = "--input-ipc-server=" + (f.dir.path() / "tulvitv").string() + "/kesto-" +
                           std::to_string(::getpid()) + "-";
  EXPECT_EQ(a.back().rfind(want, 0), 0u) << a.back();
  EXPECT_TRUE(a.back().ends_with(".sock"));
}

TEST(OutsidePlayers, NotFoundAndNotStarted) {
  FakeBin none{};
  // The error depends on what was asked for. A named player that is missing gives the general
  // text. "auto" gives the library's text when the built-in player is out too, as that explains
  // why nothing could play.
  EXPECT_EQ(player::play("vlc", ADDR, "T", 0, false, player::STANDARD, none.launch()).error(), player::NO_PLAYER);
  EXPECT_EQ(player::play("auto", ADDR, "T", 0, false, player::STANDARD, none.launch(true)).error(), player::NO_PLAYER);
  EXPECT_EQ(player::play("auto", ADDR, "T", 0, false, player::STANDARD, none.launch(false)).error(), "the library text");
  EXPECT_EQ(player::play("app", ADDR, "T", 0, false, player::STANDARD, none.launch()).error(), player::NO_PLAYER);

  // Found but not runnable: the system's reason.
  FakeBin bad{};
  // The file is found by the search and the failure comes only when it is run, so the message must
  // carry the system's reason and not say that there is no player.
  bad.add("vlc", false);
  auto r = player::play("vlc", ADDR, "T", 0, false, player::STANDARD, bad.launch());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Could not start the player: Permission denied");
}

TEST(OutsidePlayers, EmptyOrRelativePathEntriesAreNeverSearched) {
  FakeBin f{"vlc"};
  const fs::path was = fs::current_path();
  // With the fake player in the current folder, an empty entry or "." taken as that folder, as
  // shells do, would find it.
  fs::current_path(f.bin);
  for (const char* path : {"", ":", ".", "bin", "::.:"}) {
    player::Search s{path, "", {}};
    EXPECT_FALSE(player::on_path("vlc", s)) << "PATH \"" << path << "\"";
  }
  // An empty entry is skipped without ending the search: the absolute folder behind it still
  // counts.
  player::Search s{":" + f.bin.string(), "", {}};
  EXPECT_EQ(player::on_path("vlc", s), f.bin / "vlc");
  // The fixed folders come after PATH.
  player::Search fixed{"", "", {f.bin}};
  EXPECT_EQ(player::on_path("vlc", fixed), f.bin / "vlc");
  // The current folder belongs to the whole process, so it is put back for the tests that follow
  // and before the temporary one is deleted.
  fs::current_path(was);
}

TEST(OutsidePlayers, NamesAndBundles) {
  // The flag selects Windows names, where the ".exe" form is tried first and the bare name stays
  // as a second choice.
  EXPECT_EQ(player::bin_names("mpv", true), (std::vector<std::string>{"mpv.exe", "mpv"}));
  EXPECT_EQ(player::bin_names("mpv", false), (std::vector<std::string>{"mpv"}));
  TempDir d;
  fs::create_directories(d / "home/Applications/IINA.app");
  fs::create_directories(d / "root/VLC.app");
  player::Search s{"", (d / "home").string(), {}};
  // Each bundle is in one place only, VLC in the system folder and IINA in the user's
  // Applications, so both places have to be looked at.
  EXPECT_EQ(player::mac_app("VLC", s, (d / "root").string()), (d / "root/VLC.app").string());
  EXPECT_EQ(player::mac_app("IINA", s, (d / "root").string()), (d / "home/Applications/IINA.app").string());
  EXPECT_FALSE(player::mac_app("Nope", s, (d / "root").string()));
  EXPECT_EQ(player::label_for("auto"), "Automatic (In This App, Else VLC or mpv)");
  EXPECT_EQ(player::label_for("vlc"), "VLC");
  EXPECT_FALSE(player::label_for("quicktime"));
}

// ---- the watcher

// A VLC status interface on 127.0.0.1 that checks the password and answers from a script.
class StatusServer {
 public:
  // `basic`: the Authorization value VLC expects, "Basic " and the Base64 of ":" + password.
  StatusServer(std::string password, std::string basic) : password_(std::move(password)), basic_(std::move(basic)) {
    // Runs on the server's own threads. The password is checked first, so a refused request uses
    // up no answer from the script.
    srv_.Get("/requests/status.json", [this](const httplib::Request& rq, httplib::Response& rs) {
      ++asked_;
      // ":" + password in Base64, as VLC checks it.
      if (rq.get_header_value("Authorization") != basic_) {
        rs.status = 401;
        return;
      }
      // The test's thread may replace the answers while a request is being served, so both sides
      // take this lock.
      std::lock_guard lk(mu_);
      if (answers_.empty() || answers_.front().empty()) {
        rs.status = 500;
      } else {
        rs.set_content(answers_.front(), "application/json");
      }
      // The last answer is left in place, which makes it repeat for as long as the watcher asks.
      if (answers_.size() > 1) answers_.erase(answers_.begin());
    });
    // Binding comes before the thread starts, so the port is known as soon as the constructor
    // returns. The wait below it makes sure that the first request finds the server running.
    port_ = srv_.bind_to_any_port("127.0.0.1");
    th_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // stop() makes the listening call return so that join() can finish; destroying a thread that was
  // not joined would end the program.
  ~StatusServer() {
    srv_.stop();
    th_.join();
  }
  // The answers in turn; the last one repeats. An empty text is an error answer.
  void answer(std::vector<std::string> a) {
    std::lock_guard lk(mu_);
    answers_ = std::move(a);
  }
  // An empty argument means the right password; any other text gives a control that the server
  // answers with 401.
  player::Control control(std::string pw = {}) const {
    return player::Control{player::Vlc{static_cast<uint16_t>(port_), pw.empty() ? password_ : pw}};
  }
  int asked() const { return asked_; }

 private:
  std::string password_, basic_;
  httplib::Server srv_;
  std::thread th_;
  int port_ = 0;
  std::mutex mu_;
  std::vector<std::string> answers_;
  // Counted outside the lock and on another thread, hence atomic.
  std::atomic<int> asked_{0};
};

// A clock that only moves when the watcher pauses.
struct FakeClock {
  double t = 0;
  int passes = 0;
  player::WatchClock clock() {
    // A pause moves the time on and returns at once, so a watch of a minute takes no real time.
    // Both functions point back to this object, which therefore has to outlive the watch and stay
    // where it is.
    return {[this] { return t; }, [this](double s) { t += s, ++passes; }, {}};
  }
};

TEST(OutsideWatcher, ReadsVlcAndKeepsTheLengthItHas) {
  StatusServer s("pw-1", "Basic OnB3LTE=");
  struct Case {
    const char* body;
    std::optional<std::pair<int64_t, int64_t>> want;
  };
  // Seconds become milliseconds, 12.5 to 12'500. A missing or negative length is read as 0, that
  // is unknown, while a time that is not a number makes the whole answer count for nothing.
  const Case cases[] = {
      {R"({"time":12.5,"length":100})", std::pair<int64_t, int64_t>{12'500, 100'000}},
      {R"({"time":13})", std::pair<int64_t, int64_t>{13'000, 0}},
      {R"({"time":14,"length":-3})", std::pair<int64_t, int64_t>{14'000, 0}},
      {R"({"time":"15"})", std::nullopt},
      {R"(not json)", std::nullopt},
  };
  for (const auto& c : cases) {
    s.answer({c.body});
    EXPECT_EQ(s.control().read(), c.want) << c.body;
  }
  s.answer({R"({"time":1})"});
  EXPECT_FALSE(s.control("wrong").read());

  // Over passes: the length stays when an answer has none or 0.
  s.answer({R"({"time":12.5,"length":100})", R"({"time":20})", R"({"time":22,"length":0})"});
  player::Progress p;
  FakeClock c;
  int calls = 0;
  // The third answer still counts although the player is reported gone on the third call: the
  // final position is its 22'000. The length stays at the 100'000 of the first answer.
  auto exited = [&] { return ++calls >= 3; };
  player::watch_loop(exited, s.control(), p, c.clock());
  EXPECT_TRUE(p.done);
  EXPECT_EQ(p.pos_ms, 22'000);
  EXPECT_EQ(p.len_ms, 100'000);
}

TEST(OutsideWatcher, WhenTheWatchEnds) {
  StatusServer s("pw-2", "Basic OnB3LTI=");
  {  // two misses in a row after an answer
    // The empty text repeats as a 500. One answer and two misses make three passes, and the last
    // known position is kept. No exit check is passed in, so the misses alone end the watch.
    s.answer({R"({"time":5})", ""});
    player::Progress p;
    FakeClock c;
    player::watch_loop({}, s.control(), p, c.clock());
    EXPECT_TRUE(p.done);
    EXPECT_EQ(p.pos_ms, 5'000);
    EXPECT_EQ(c.passes, 3);
  }
  {  // never answered: 60 s
    player::Progress p;
    FakeClock c;
    // A refused password never counts as an answer, so the two-miss rule does not apply and the
    // longer wait for a first answer does. The clock stands at 62 when it ends, at the first pass
    // beyond the limit.
    player::watch_loop({}, s.control("wrong"), p, c.clock());
    EXPECT_TRUE(p.done);
    EXPECT_EQ(c.t, 62);
  }
  {  // the player quits after one answer: done at the next pass
    s.answer({R"({"time":7})", ""});
    player::Progress p;
    FakeClock c;
    // Only one miss has happened by the second pass, so it is the exit check that ends the watch
    // here, one pass sooner than the misses would.
    player::watch_loop([&] { return c.passes >= 2; }, s.control(), p, c.clock());
    EXPECT_TRUE(p.done);
    EXPECT_EQ(c.passes, 2);
    EXPECT_EQ(p.pos_ms, 7'000);
  }
}

TEST(OutsideWatcher, ReadsMpvOverItsSocket) {
  TempDir d;
  auto sock = d / "kesto-test.sock";
  int lfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // The address starts out zeroed and one byte fewer than its size is copied, so the path always
  // ends in a zero byte.
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, sock.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The socket listens before the reader is made, so a connection succeeds even if the thread has
  // not reached accept yet.
  ASSERT_EQ(::listen(lfd, 4), 0);
  // Answers like mpv: an event line first, then each request by its id.
  std::thread srv([lfd] {
    int c = ::accept(lfd, nullptr, nullptr);
    std::string got;
    char buf[512];
    // A stream may deliver the requests in pieces or together, so the loop collects bytes until
    // the second request's id is seen or the other end closes.
    while (got.find("\"request_id\":2") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, n);
    }
    // The reply to request 2, the length, is sent before that to request 1, the position, and an
    // event without an id comes first. A reader that went by order and not by id would swap the
    // two numbers.
    const std::string out =
        "{\"event\":\"playback-restart\"}\n"
        "{\"data\":1800.000000,\"request_id\":2,\"error\":\"success\"}\n"
        "{\"data\":754.250000,\"request_id\":1,\"error\":\"success\"}\n";
    ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    ::close(c);
  });
  player::Control c{player::Mpv{player::MpvSocket(sock)}};
  auto r = c.read();
  // The thread uses `lfd`, so it has to finish before the socket is closed.
  srv.join();
  ::close(lfd);
  // 754.25 s and 1800 s in milliseconds, position first.
  EXPECT_EQ(r, (std::pair<int64_t, int64_t>{754'250, 1'800'000}));
  // The control's end removes the socket file.
  { player::Control gone = std::move(c); }
  EXPECT_FALSE(fs::exists(sock));
  // Nobody listening: no reading.
  player::Control none{player::Mpv{player::MpvSocket(d / "none.sock")}};
  EXPECT_FALSE(none.read());
}

}  // namespace
