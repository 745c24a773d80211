// The real program, signed in to hostile providers on 127.0.0.1 (under xvfb-run): huge, endless,
// silent, compressed-bomb, redirecting and badly named answers. Every run must end by itself with
// the words the screens show for it (read back through KESTO_CHECK_WORDS), and leave the profile
// holding what it held. The runs go side by side; each prints its frame times (KESTO_FRAME_LOG)
// and its peak memory, which the notes keep (speed and memory goals themselves live in bench/).
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "api/requests.hpp"
#include "api/transport.hpp"
#include "fake_provider.hpp"
#include "support/local_server.hpp"
#include "support/net.hpp"
#include "support/frame_log.hpp"
#include "support/program.hpp"

namespace tulvitv {
namespace {

using testing::TempDir;

// ---- Providers --------------------------------------------------------------------------------

// What a provider does with one `player_api.php` call ("" action: the sign-in call). Unset
// actions get the fake provider's small answers.
using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

struct Provider {
  httplib::Server srv;
  std::thread th;
  int port = -1;
  fake::Config cfg;
  std::map<std::string, Answer> answers;
  std::atomic<int> calls{0};

  explicit Provider(std::string host = "127.0.0.1") {
    cfg.channels = 12;
    cfg.films = 6;
    cfg.series = 3;
    // Long streams hold a thread each; the default pool could starve the short calls.
    srv.new_task_queue = [] { return new httplib::ThreadPool(32); };
    srv.Get("/player_api.php", [this](const httplib::Request& rq, httplib::Response& rs) {
      ++calls;
      const std::string action = rq.has_param("action") ? rq.get_param_value("action") : "";
      if (auto it = answers.find(action); it != answers.end()) return it->second(rq, rs);
      if (auto it = answers.find("*"); it != answers.end()) return it->second(rq, rs);
      const std::string body = fake::answer(cfg, port, action, [&](const char* k) { return std::atoll(rq.get_param_value(k).c_str()); });
      rs.set_content(body, "application/json");
    });
    // The guide: none unless a table row sets one (the program then goes on without it).
    srv.Get("/xmltv.php", [this](const httplib::Request& rq, httplib::Response& rs) {
      if (auto it = answers.find("xmltv.php"); it != answers.end()) return it->second(rq, rs);
      rs.status = 404;
    });
    port = srv.bind_to_any_port(host);
  }
  void start() {
    th = std::thread([this] { srv.listen_after_bind(); });
    while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~Provider() {
    srv.stop();
    if (th.joinable()) th.join();
  }
  std::string base(std::string host = "127.0.0.1") const { return "http://" + host + ":" + std::to_string(port); }
};

// A body of `bytes` spaces inside a JSON array, sent without a length in pieces of 1 MiB (0: never
// ends; the server gives up after 2 GiB, should the client never stop).
Answer streamed(size_t bytes) {
  return [bytes](const httplib::Request&, httplib::Response& rs) {
    auto sent = std::make_shared<size_t>(0);
    rs.set_chunked_content_provider("application/json", [bytes, sent](size_t, httplib::DataSink& sink) {
      static const std::string piece(size_t{1} << 20, ' ');
      const size_t limit = bytes ? bytes : size_t{2} << 30;
      if (*sent == 0 && !sink.write("[", 1)) return false;
      if (*sent >= limit) {
        sink.write("]", 1);
        sink.done();
        return true;
      }
      *sent += piece.size();
      return sink.write(piece.data(), piece.size());
    });
  };
}

// A live list of a few channels with these names (JSON-escaped by the caller where needed).
Answer channels_named(std::vector<std::string> names) {
  std::string body = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) body += ",";
    body += R"({"num":)" + std::to_string(i + 1) + R"(,"name":")" + names[i] +
            R"(","stream_type":"live","stream_id":)" + std::to_string(i + 1) +
            R"(,"stream_icon":"","epg_channel_id":"","category_id":"1","tv_archive":0})";
  }
  body += "]";
  return [body](const httplib::Request&, httplib::Response& rs) { rs.set_content(body, "application/json"); };
}

// An XMLTV guide whose first channel has `title` on now and a plain programme after it.
Answer guide_titled(const std::string& title) {
  auto stamp = [](int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
    return std::string(buf);
  };
  const int64_t now = std::time(nullptr);
  const std::string channel = fake::epg_id(1);
  const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<programme start=\"" + stamp(now - 3600) +
                           "\" stop=\"" + stamp(now + 3600) + "\" channel=\"" + channel + "\"><title>" + title +
                           "</title></programme>\n<programme start=\"" + stamp(now + 3600) + "\" stop=\"" +
                           stamp(now + 7200) + "\" channel=\"" + channel +
                           "\"><title>Late News</title></programme>\n</tv>\n";
  return [body](const httplib::Request&, httplib::Response& rs) { rs.set_content(body, "application/xml"); };
}

// Accepts every connection, reads what is sent and never answers.
struct SilentServer {
  int fd = -1;
  int port = -1;
  std::atomic<bool> stop{false};
  std::thread th;
  std::vector<int> conns;
  SilentServer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 64);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    th = std::thread([this] {
      while (!stop) {
        timeval tv{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        int c = ::accept(fd, nullptr, nullptr);
        if (c >= 0) conns.push_back(c);
      }
    });
  }
  ~SilentServer() {
    stop = true;
    th.join();
    for (int c : conns) ::close(c);
    ::close(fd);
  }
};

// "[", `spaces` spaces and "]" as one gzip member, made piece by piece (the plain text is never
// held whole).
std::string gzip_spaces(size_t spaces) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  std::vector<unsigned char> buf(size_t{1} << 20);
  static const std::string piece(size_t{1} << 20, ' ');
  auto feed = [&](std::string_view in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  };
  feed("[", Z_NO_FLUSH);
  for (size_t left = spaces; left > 0;) {
    const size_t n = std::min(left, piece.size());
    feed(std::string_view(piece).substr(0, n), Z_NO_FLUSH);
    left -= n;
  }
  feed("]", Z_FINISH);
  deflateEnd(&z);
  return out;
}

// Answers every GET and POST, whatever the path, with a gzip bomb: the maker's services
// (schedule, shared-guide lookup, hand-off relay) pointed here.
struct BombServer {
  tulvitv::testing::LocalServer server;
  std::atomic<int> calls{0};
  explicit BombServer(const std::string& body) {
    auto answer = [this, &body](const httplib::Request&, httplib::Response& rs) {
      ++calls;
      rs.set_header("Content-Encoding", "gzip");
      rs.set_content(body, "application/json");
    };
    server.http().Get(".*", answer);
    server.http().Post(".*", answer);
    server.http().Put(".*", answer);
    server.start();
  }
  std::string base() const { return server.url(""); }
};

// ---- Runs ---------------------------------------------------------------------------------

struct Row {
  std::string name;
  std::string server;  // the account's server address ("" : no account; the form signs in)
  std::string screen;
  std::string script;
  // Expected "where: words" lines of the words file.
  std::vector<std::string> words;
  // Settings of the program's environment ("NAME=value").
  std::vector<std::string> env = {};
  int frames = 20;
};

struct Figures {
  double max_ui_ms = 0;    // longest UI time of one frame
  double max_gap_ms = 0;   // longest time between two frames' ends
  size_t frames = 0;
  long peak_kib = 0;       // the process's peak resident memory
};

Figures read_frames(const std::filesystem::path& log) {
  Figures f;
  double prev = -1;
  for (const testing::LoggedFrame& fr : testing::read_frame_log(log)) {
    const double t = fr.at_ms, ui = fr.ui_ms;
    ++f.frames;
    if (std::getenv("KESTO_HOSTILE_FRAMES") && ui > 20) std::printf("  frame %zu at %.0f ms: %.1f ms UI\n", f.frames, t, ui);
    f.max_ui_ms = std::max(f.max_ui_ms, ui);
    if (prev >= 0) f.max_gap_ms = std::max(f.max_gap_ms, t - prev);
    prev = t;
  }
  return f;
}

struct Running {
  const Row* row;
  std::unique_ptr<TempDir> dir;
  std::string profile;
  testing::Child child;
  rusage use{};
  bool ended = false;
  // The program's own peak resident size (VmHWM), as last sampled while it ran. The rusage figure
  // would also count the test process's pages the child held between fork and exec; the mark
  // starts afresh at exec and only grows, so the last sample is the program's.
  long peak_kib = 0;
};

// VmHWM of a running process in KiB; 0 once it is gone.
long high_water_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return 0;
}

std::string profile_for(const Row& r) {
  // A profile the program has no reason to rewrite: the appearance marker set, no recents.
  if (r.server.empty()) return R"({"appearance_v2":true,"theme":"OLED"})";
  return R"({"account":{"server":")" + r.server +
         R"(","username":"user","password":"pass"},"appearance_v2":true,"theme":"OLED"})";
}

void start(Running& run) {
  run.dir = std::make_unique<TempDir>();
  run.profile = profile_for(*run.row);
  std::ofstream(*run.dir / "data.json") << run.profile;
  std::vector<std::string> env = {"KESTO_FRAME_LOG=" + (*run.dir / "frames.log").string(),
                                  "KESTO_CHECK_WORDS=" + (*run.dir / "words.txt").string()};
  env.insert(env.end(), run.row->env.begin(), run.row->env.end());
  run.child = testing::spawn_program(
      *run.dir,
      {"--screen", run.row->screen, "--size", "1280x720", "--script", run.row->script, "--frames",
       std::to_string(run.row->frames), "--screenshot", (*run.dir / "shot.png").string()},
      {.extra = std::move(env)});
}

// Waits for every run (at most `limit` each, from now) and keeps its resource use.
void wait_all(std::vector<Running>& runs, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool left = false;
    for (auto& r : runs) {
      if (r.ended || r.child.pid <= 0) continue;
      if (long kib = high_water_kib(r.child.pid)) r.peak_kib = kib;
      if (::wait4(r.child.pid, &r.child.status, WNOHANG, &r.use) == r.child.pid) r.ended = true;
      else left = true;
    }
    if (!left) return;
    if (std::chrono::steady_clock::now() > until) {
      for (auto& r : runs)
        if (!r.ended && r.child.pid > 0) {
          ::kill(r.child.pid, SIGKILL);
          ::wait4(r.child.pid, &r.child.status, 0, &r.use);
        }
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void check(Running& r) {
  SCOPED_TRACE(r.row->name);
  EXPECT_TRUE(r.ended) << "the program did not end by itself";
  EXPECT_EQ(r.child.exit_code(), 0) << r.child.err().substr(0, 2000);
  const auto words = lines_of(testing::slurp(*r.dir / "words.txt"));
  for (const auto& w : r.row->words)
    EXPECT_NE(std::find(words.begin(), words.end(), w), words.end())
        << "missing \"" << w << "\" in:\n" << testing::slurp(*r.dir / "words.txt");
  // The program writes its profile in full (every setting, the account as a provider entry), and
  // a list that loads picks its first channel; what the profile held before must stand unchanged.
  const auto before = nlohmann::json::parse(r.profile);
  const auto after = nlohmann::json::parse(testing::slurp(*r.dir / "data.json"), nullptr, false);
  ASSERT_TRUE(after.is_object()) << "the profile is no longer readable";
  for (const auto& [key, value] : before.items()) EXPECT_EQ(after.value(key, nlohmann::json()), value) << key;
  Figures f = read_frames(*r.dir / "frames.log");
  f.peak_kib = r.peak_kib;
  std::printf("[ figures  ] %-22s frames %5zu  longest UI %7.1f ms  longest gap %7.1f ms  peak %6ld MiB\n",
              r.row->name.c_str(), f.frames, f.max_ui_ms, f.max_gap_ms, f.peak_kib / 1024);
  EXPECT_GT(f.frames, 0u) << "no frame log";
}

std::string words_of(std::string_view where, std::string_view text) {
  return std::string(where) + ": " + std::string(text);
}

const std::string kTooLarge(api::kAnswerTooLarge);
// A catalogue whose items call fails shows the catalogue's own words, not the call's.
const std::string kEmpty(api::kEmptyCatalog);
std::string unreachable(std::string_view word) {
  return "Could not reach the server (" + std::string(word) + "). Check your connection and try again.";
}

TEST(HostileAnswers, EndWithTheScreensWordsAndTheProfileUntouched) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  // Ten programs side by side, three of them reading 600 MiB answers: several GiB of memory and
  // two minutes, more than the default test run's machine may have to spare.
  if (!std::getenv("KESTO_HOSTILE")) GTEST_SKIP() << "set KESTO_HOSTILE=1 to run the hostile providers' table";

  // A 1 MB channel name, and names with invalid UTF-8 and bidirectional controls.
  Provider long_name;
  std::string mega;
  while (mega.size() < (size_t{1} << 20)) mega += "Very Long Channel ";
  long_name.answers["get_live_streams"] = channels_named({"Before", mega, "After"});
  Provider odd_names;
  odd_names.answers["get_live_streams"] =
      channels_named({"Bad \xFF\xFE bytes", "\xE2\x80\xAE" "desrever", "\xE2\x81\xA6isolated\xE2\x81\xA9 \xC3",
                      "\xED\xA0\x80 surrogate", "ok"});
  // A guide title of a million nested bold tags around one word (7 MB of markup, kept as text).
  Provider nested;
  {
    std::string title;
    title.reserve(7'000'006);
    for (int k = 0; k < 1'000'000; ++k) title += "<b>";
    title += "Nested";
    for (int k = 0; k < 1'000'000; ++k) title += "</b>";
    nested.answers["xmltv.php"] = guide_titled(title);
  }
  // Ids of every type: three read as numbers; the rest (letters, empty, null, a list, an object,
  // none) are no channel, and must not become "Channel 0" rows.
  Provider odd_ids;
  odd_ids.answers["get_live_streams"] = [](const httplib::Request&, httplib::Response& rs) {
    rs.set_content(R"([{"stream_id":1,"name":"One"},{"stream_id":"2","name":"Two"},{"stream_id":3.0,"name":"Three"},
        {"stream_id":"abc","name":"Letters"},{"stream_id":"","name":""},{"stream_id":null,"name":"Null"},
        {"stream_id":[4],"name":"List"},{"stream_id":{"id":5},"name":"Object"},{"name":"None"}])",
                   "application/json");
  };
  // 600 MiB of live list; then live, film and series lists of 600 MiB at once; a list that never ends.
  Provider huge;
  huge.answers["get_live_streams"] = streamed(size_t{600} << 20);
  Provider three;
  for (const char* a : {"get_live_streams", "get_vod_streams", "get_series"}) three.answers[a] = streamed(size_t{600} << 20);
  Provider endless;
  endless.answers["get_live_streams"] = streamed(0);
  // A sign-in answer that is a gzip bomb: 256 MiB of spaces in about 256 KiB.
  Provider bomb;
  const std::string bomb_body = testing::gzip(std::string(size_t{256} << 20, ' '), 9);
  bomb.answers[""] = [&bomb_body](const httplib::Request&, httplib::Response& rs) {
    rs.set_header("Content-Encoding", "gzip");
    rs.set_content(bomb_body, "application/json");
  };
  // A live list that is a gzip bomb: past the 512 MiB answer cap once inflated, under a MiB sent.
  Provider bomb_list;
  const std::string list_bomb = gzip_spaces(size_t{600} << 20);
  bomb_list.answers["get_live_streams"] = [&list_bomb](const httplib::Request&, httplib::Response& rs) {
    rs.set_header("Content-Encoding", "gzip");
    rs.set_content(list_bomb, "application/json");
  };
  // Redirects: to itself for ever, to a file, and to another host that answers well.
  Provider loop;
  loop.answers["*"] = [&loop](const httplib::Request& rq, httplib::Response& rs) {
    rs.set_redirect(loop.base() + rq.target, 302);
  };
  loop.answers[""] = loop.answers["*"];
  Provider to_file;
  to_file.answers["*"] = [](const httplib::Request&, httplib::Response& rs) {
    rs.set_redirect("file:///etc/passwd", 302);
  };
  to_file.answers[""] = to_file.answers["*"];
  Provider other("127.0.0.2");
  Provider to_other;
  to_other.answers["*"] = [&other](const httplib::Request& rq, httplib::Response& rs) {
    rs.set_redirect(other.base("127.0.0.2") + rq.target, 302);
  };
  to_other.answers[""] = to_other.answers["*"];
  // The maker's services answer with a bomb that inflates to 600 MiB of spaces (well under a
  // MiB on the wire); the provider itself answers well (it serves no guide, so the shared-guide
  // lookup becomes due).
  const std::string big_bomb = gzip_spaces(size_t{600} << 20);
  BombServer services(big_bomb);
  Provider plain;
  SilentServer silent;
  for (Provider* p : {&long_name, &nested, &odd_names, &odd_ids, &huge, &three, &endless, &bomb, &bomb_list, &loop, &to_file, &other, &to_other,
                      &plain})
    p->start();

  const std::string sign_in_script =
      "3:type:" + bomb.base() + " 5:key:Tab 6:type:user 8:key:Tab 9:type:pass 11:key:Enter 13:wait:idle";
  // Up to three minutes of waiting for sign-in and catalogues to settle (a minute each step).
  const std::string wait = "1:wait:idle 2:wait:idle 3:wait:idle";
  const std::vector<Row> rows = {
      {"name of 1 MB", long_name.base(), "live", wait, {"live: 3 items"}},
      // The title shows on Watch TV and in the Full Guide, and a whole check run of frames ends:
      // each frame pays for the part of the title kept, never for its megabytes.
      {"nested title, live", nested.base(), "live", wait + " 4:until:<b><b><b>", {"live: 12 items"}, {}, 120},
      {"nested title, guide", nested.base(), "guide", wait + " 4:until:<b><b><b>", {"live: 12 items"}, {}, 120},
      {"odd names", odd_names.base(), "live", wait, {"live: 5 items"}},
      {"ids of odd types", odd_ids.base(), "live", wait, {"live: 3 items"}},
      {"600 MiB list", huge.base(), "live", wait, {words_of("live", kEmpty)}},
      {"three huge lists", three.base(), "live", wait,
       {words_of("live", kEmpty), words_of("movies", kEmpty), words_of("series", kEmpty)}},
      {"endless list", endless.base(), "live", wait, {words_of("live", kEmpty)}},
      {"gzip bomb live list", bomb_list.base(), "live", wait, {words_of("live", kEmpty)}},
      {"gzip bomb at sign-in", "", "login", sign_in_script, {words_of("sign-in", kTooLarge)}},
      {"silent server", "http://127.0.0.1:" + std::to_string(silent.port), "live", wait,
       {words_of("live", unreachable("Connection Failed"))}},
      {"redirect loop", loop.base(), "live", wait, {words_of("live", unreachable("Too Many Redirects"))}},
      {"redirect to a file", to_file.base(), "live", wait, {words_of("live", unreachable("Unknown Scheme"))}},
      {"redirect to another host", to_other.base(), "live", wait, {"live: 12 items"}},
      {"bomb sports schedule", plain.base(), "events", wait, {}, {"KESTO_SCHEDULE_URL=" + services.base() + "/schedule.json"}},
      {"bomb shared-guide lookup", plain.base(), "live", wait, {"live: 12 items"},
       {"KESTO_SHARED_GUIDE=" + services.base()}},
      // A signed-out television waits for a login from a phone through the relay.
      {"bomb hand-off relay", "", "login", "20:key:Return", {}, {"KESTO_TV=1", "KESTO_HANDOFF=" + services.base() + "/handoff"},
       600},
  };
  // KESTO_HOSTILE=1 runs every row; any other value runs the rows whose names contain it.
  const std::string only = std::getenv("KESTO_HOSTILE");
  std::vector<Running> runs;
  for (const auto& row : rows) {
    if (only != "1" && row.name.find(only) == std::string::npos) continue;
    runs.emplace_back().row = &row;
    start(runs.back());
    ASSERT_GT(runs.back().child.pid, 0);
  }
  // The silent server's calls end after two read time-outs of 60 s (the call and its retry).
  wait_all(runs, std::chrono::seconds(400));
  for (auto& r : runs) check(r);
  if (std::ranges::any_of(runs, [](const Running& r) { return r.row->name == "redirect to another host"; })) {
    EXPECT_GT(other.calls.load(), 0) << "the other host was never reached";
  }
  if (std::ranges::any_of(runs, [](const Running& r) { return r.row->name.starts_with("bomb "); })) {
    EXPECT_GT(services.calls.load(), 0) << "no maker service was asked";
  }
}

}  // namespace
}  // namespace tulvitv
