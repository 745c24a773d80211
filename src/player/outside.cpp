/*
 * Turns a player key into a running child process and, on request, a thread that keeps a shared
 * Progress up to date. play takes the first candidate whose program command_for can find, adds the
 * arguments that open a control channel (an HTTP port on loopback for VLC, a Unix socket for mpv
 * and iina-cli), spawns it and passes the Control to watch. The watcher thread then polls
 * Control::read through watch_loop and writes the answers under the Progress mutex. The channel
 * has to be chosen before the spawn, because the player learns of it from its command line.
 * Without a channel the player still starts, and the progress pointer is null.
 */
#include "player/outside.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "http.hpp"
#include "mpv/api.hpp"
#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;

namespace tulvitv::player {

// A key outside KEYS gives nothing, and that includes "iina", although command_for accepts it.
std::optional<std::string_view> label_for(std::string_view key) {
  for (const auto& k : KEYS)
    if (k.key == key) return k.label;
  return std::nullopt;
}

std::vector<std::string> bin_names(std::string_view name, bool windows) {
  if (windows) return {fmt::format("{}.exe", name), std::string(name)};
  return {std::string(name)};
}

// An unset variable becomes an empty string: with no PATH, on_path is left with the fixed folders.
Search Search::from_env() {
  const platform::Env& e = platform::env();
  Search s;
  s.path = e.get("PATH").value_or("");
  s.home = e.get("HOME").value_or("");
  return s;
}

std::optional<fs::path> on_path(std::string_view name, const Search& s) {
  std::vector<fs::path> dirs;
  size_t at = 0;
  // The bound is inclusive so that an empty entry at the very end is still visited and then
  // dropped. "/a:/b" (size 5) gives "/a" with at = 3, then "/b" with at = 6, which ends the loop.
  while (at <= s.path.size()) {
    size_t end = s.path.find(':', at);
    if (end == std::string::npos) end = s.path.size();
    fs::path d(s.path.substr(at, end - at));
    // An empty or relative entry means a folder that depends on where the program was started:
    // a "vlc" planted there must never run.
    if (!d.empty() && d.is_absolute()) dirs.push_back(std::move(d));
    at = end + 1;
  }
  for (const auto& d : s.fixed) dirs.push_back(d);
  for (const auto& d : dirs)
    for (const auto& n : bin_names(name, false)) {
      std::error_code ec;
      fs::path p = d / n;
      // The error_code form makes a missing or unreadable folder a plain miss instead of an
      // exception. Symbolic links are followed, and a directory that bears the name is passed
      // over.
      if (fs::is_regular_file(p, ec)) return p;
    }
  return std::nullopt;
}

std::optional<std::string> mac_app(std::string_view name, const Search& s, std::string_view root) {
  // With an empty home the second folder becomes "/Applications", so the path stays absolute.
  for (const std::string& folder : {std::string(root), fmt::format("{}/Applications", s.home)}) {
    std::string p = fmt::format("{}/{}.app", folder, name);
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The socket path and the controls.

std::optional<MpvSocket> MpvSocket::create() {
  auto dir = platform::temp_dir();
  if (!dir) return std::nullopt;
  // The clock value tells apart several sockets of one process, whose pid is the same. It is
  // clamped at 0 so that a clock set before 1970 puts no minus sign in the name. Nothing is
  // created on disk here; the player makes the socket at this path.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return MpvSocket(*dir / fmt::format("kesto-{}-{}.sock", ::getpid(), std::max<int64_t>(ns, 0)));
}

// The file behind the old path is deleted before the new path is taken over, since this object
// owned it. The source is cleared explicitly because a moved-from path has no guaranteed value,
// and its destructor could otherwise delete the socket now owned here.
MpvSocket& MpvSocket::operator=(MpvSocket&& o) noexcept {
  if (this != &o) {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
    path_ = std::move(o.path_);
    o.path_.clear();
  }
  return *this;
}

// An empty path marks a moved-from object that owns no file. Errors are swallowed, as the player
// may never have created the socket or may have removed it itself.
MpvSocket::~MpvSocket() {
  std::error_code ec;
  if (!path_.empty()) fs::remove(path_, ec);
}

namespace {

std::string base64(std::string_view s) {
  // The library's length counts the closing NUL, which the resize below trims off again: 3 input
  // bytes give a length of 5 and a result of 4 characters.
  std::string out(sodium_base64_encoded_len(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::pair<int64_t, int64_t>> read_vlc(const Vlc& v) {
  http::Request rq;
  rq.url = fmt::format("http://127.0.0.1:{}/requests/status.json", v.port);
  // The user name is empty and only the password counts, hence the leading colon before encoding.
  rq.headers.emplace_back("Authorization", fmt::format("Basic {}", base64(":" + v.password)));
  rq.connect_timeout = std::chrono::milliseconds(2000);
  rq.read_timeout = std::chrono::milliseconds(2000);
  rq.reuse_connection = false;
  rq.no_proxy = true;
  rq.max_body = 1 << 20;
  auto r = http::perform(rq);
  if (!r || r->status >= 400) return std::nullopt;
  // Exceptions are switched off, so a malformed body comes back as a discarded value and counts as
  // a failed read.
  auto j = nlohmann::json::parse(r->body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto t = j.find("time");
  if (t == j.end() || !t->is_number()) return std::nullopt;
  int64_t len = 0;
  // A missing or negative length becomes 0, which watch_loop takes as unknown. A time of 754 and a
  // length of 5400 give 754000 and 5400000 ms.
  if (auto l = j.find("length"); l != j.end() && l->is_number()) len = std::max<int64_t>(0, ms_from_secs(l->get<double>()));
  return std::pair{ms_from_secs(t->get<double>()), len};
}

// Asks mpv's JSON IPC for "time-pos" and "duration"; the whole exchange within 2 s.
std::optional<std::pair<int64_t, int64_t>> read_mpv(const MpvSocket& s) {
  const std::string path = s.path().string();
  sockaddr_un addr{};
  // The path and its closing NUL must both fit in sun_path; a longer one is refused rather than
  // cut, since a cut path would name another socket.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return std::nullopt;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Without these limits a player that accepts the connection but never answers would block the
  // watcher thread in recv.
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
  const std::string ask =
      "{\"command\":[\"get_property\",\"time-pos\"],\"request_id\":1}\n"
      "{\"command\":[\"get_property\",\"duration\"],\"request_id\":2}\n";
  // MSG_NOSIGNAL turns a connection closed by the player into an error; otherwise SIGPIPE could
  // end this program. A partial send also counts as a failed read.
  if (::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ask.size())) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::string buf;
  std::optional<double> pos, dur;
  bool pos_seen = false, dur_seen = false;
  while (!(pos_seen && dur_seen) && std::chrono::steady_clock::now() < deadline && buf.size() < (1 << 20)) {
    char chunk[4096];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buf.append(chunk, static_cast<size_t>(n));
    size_t nl;
    // One recv may bring several lines or part of one. Complete lines are consumed here, and an
    // unfinished tail stays in buf for the next chunk.
    while ((nl = buf.find('\n')) != std::string::npos) {
      auto j = nlohmann::json::parse(std::string_view(buf).substr(0, nl), nullptr, false);
      buf.erase(0, nl + 1);
      if (j.is_discarded() || !j.is_object()) continue;
      auto id = j.find("request_id");
      if (id == j.end() || !id->is_number_integer()) continue;  // an event line
      auto d = j.find("data");
      const bool ok = j.value("error", "") == "success" && d != j.end() && d->is_number();
      if (id->get<int64_t>() == 1) {
        // Marked as seen even when mpv reports an error, for example because nothing is loaded
        // yet, so that the loop does not wait out its time for a value that will not come.
        pos_seen = true;
        if (ok) pos = d->get<double>();
      } else if (id->get<int64_t>() == 2) {
        dur_seen = true;
        if (ok) dur = d->get<double>();
      }
    }
  }
  // A position is required, a duration is not: a live stream may have none and then reports length
  // 0.
  if (!pos) return std::nullopt;
  return std::pair{ms_from_secs(*pos), dur ? std::max<int64_t>(0, ms_from_secs(*dur)) : 0};
}

// A free port on the loopback address: bound to port 0, read, closed again.
std::optional<uint16_t> free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  std::optional<uint16_t> port;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  // An empty optional compares unequal to 0, so this line affects only a reported port of 0.
  if (port == 0) port.reset();
  return port;
}

}  // namespace

std::optional<std::pair<int64_t, int64_t>> Control::read() const {
  // The variant has two alternatives, so whatever is not Vlc must be Mpv and the std::get below
  // matches.
  if (auto* v = std::get_if<Vlc>(&this->v)) return read_vlc(*v);
  return read_mpv(std::get<Mpv>(this->v).socket);
}

// ---------------------------------------------------------------------------------------------
// Command lines.

std::optional<Command> command_for(std::string_view key, const std::string& address, const std::string& title,
                                   uint64_t start, const Buffer& b, const Search& s) {
  Command c;
  if (key == "vlc") {
    c.which = Which::Vlc;
    std::error_code ec;
    // The bundle counts only if its inner executable exists; otherwise the search goes on in PATH.
    // Its full path is used, so the child is VLC itself.
    if (auto app = mac_app("VLC", s); app && fs::exists(*app + "/Contents/MacOS/VLC", ec)) c.program = *app + "/Contents/MacOS/VLC";
    else if (auto p = on_path("vlc", s)) c.program = p->string();
    // The Windows install folder is not searched here: on Linux that name is a relative path,
    // which would run whatever lies in the working folder.
    else return std::nullopt;
    c.args = {address, "--meta-title", title, fmt::format("--network-caching={}", b.network_cache_ms)};
    // start is in whole seconds, and 0 leaves the option out for each player.
    if (start != 0) c.args.push_back(fmt::format("--start-time={}", start));
  } else if (key == "mpv") {
    c.which = Which::Mpv;
    auto p = on_path("mpv", s);
    if (!p) return std::nullopt;
    c.program = p->string();
    c.args = {address, fmt::format("--force-media-title={}", title)};
    if (start != 0) c.args.push_back(fmt::format("--start={}", start));
    // mpv_buffer yields bare names, and the prefix makes them arguments: with the standard
    // profile, 50000 ms becomes "--demuxer-readahead-secs=50". The iina-cli branch uses "--mpv-"
    // for the same list.
    for (const auto& t : mpv_buffer(b)) c.args.push_back(fmt::format("--{}", t));
  } else if (key == "ffplay") {
    c.which = Which::Ffplay;
    auto p = on_path("ffplay", s);
    if (!p) return std::nullopt;
    c.program = p->string();
    // Without -autoexit ffplay keeps its window open after the end of the video. The buffer
    // profile is not used for this player.
    c.args = {"-window_title", title, "-autoexit"};
    if (start != 0) {
      c.args.push_back("-ss");
      c.args.push_back(std::to_string(start));
    }
    c.args.push_back(address);
  } else if (key == "iina") {
    auto app = mac_app("IINA", s);
    if (!app) return std::nullopt;
    const std::string cli = *app + "/Contents/MacOS/iina-cli";
    std::error_code ec;
    if (fs::exists(cli, ec)) {
      c.which = Which::IinaCli;
      c.program = cli;
      c.args = {"--no-stdin", "-w", address, fmt::format("--mpv-force-media-title={}", title)};
      if (start != 0) c.args.push_back(fmt::format("--mpv-start={}", start));
      for (const auto& t : mpv_buffer(b)) c.args.push_back(fmt::format("--mpv-{}", t));
    } else {
      // This fallback hands over the address alone: title, start position and buffer profile are
      // dropped, and play sets up no control channel for it.
      c.which = Which::IinaOpen;
      c.program = "open";
      c.args = {"-a", *app, address};
    }
  } else {
    // "auto" and "app" end here too; play expands "auto" into real keys before it calls.
    return std::nullopt;
  }
  return c;
}

// ---------------------------------------------------------------------------------------------
// Starting and following.

namespace {

std::string_view label_of(Which w) {
  switch (w) {
    case Which::Vlc: return "VLC";
    case Which::Mpv: return "mpv";
    case Which::Ffplay: return "ffplay";
    default: return "IINA";
  }
}

// The watchers' shared stop: the program's exit wakes every pause at once.
std::mutex stop_mu;
std::condition_variable stop_cv;
// Guarded by stop_mu. Because sleep tests it as its wait condition, a stop that comes before a
// pause begins still ends that pause at once.
bool stopping = false;

WatchClock real_clock() {
  static std::once_flag hook;
  // Each watch call builds a clock, but the stop hook is registered once per process; otherwise
  // every started player would add another.
  std::call_once(hook, [] {
    platform::on_stop([] {
      std::lock_guard lk(stop_mu);
      stopping = true;
      stop_cv.notify_all();
    });
  });
  WatchClock c;
  // The steady clock keeps the start-up limit in watch_loop unaffected by changes to the system
  // time.
  c.now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  c.sleep = [](double secs) {
    std::unique_lock lk(stop_mu);
    stop_cv.wait_for(lk, std::chrono::duration<double>(secs), [] { return stopping; });
  };
  c.stopped = [] {
    std::lock_guard lk(stop_mu);
    return stopping;
  };
  return c;
}

}  // namespace

void watch_loop(const std::function<bool()>& exited, const Control& c, Progress& p, const WatchClock& clk) {
  const double start = clk.now();
  int failed = 0;
  bool answered = false;
  for (;;) {
    // Pausing before the first read gives the player time to open its control channel.
    clk.sleep(2.0);
    if (clk.stopped && clk.stopped()) break;
    // Sampled before the read, so a player found gone still gets one last read; if that answers,
    // the position is stored before the loop ends.
    const bool gone = exited && exited();
    if (auto r = c.read()) {
      {
        std::lock_guard lk(p.m);
        p.pos_ms = r->first;
        // A length of 0 means unknown and must not wipe out one reported earlier.
        if (r->second > 0) p.len_ms = r->second;
      }
      failed = 0;
      answered = true;
      if (gone) break;
    } else {
      ++failed;
      // Before the first answer, misses are tolerated for about 60 s while the player starts up,
      // unless the child is gone. After an answer, two misses in a row end the loop: answers at 2
      // s and 4 s and misses at 6 s and 8 s stop it at 8 s. One success resets the count.
      if (answered ? (failed >= 2 || gone) : (gone || clk.now() - start > 60)) break;
    }
  }
  // Reached by every break, including the program's stop, so a reader of the progress sees the end
  // in each case.
  std::lock_guard lk(p.m);
  p.done = true;
}

std::shared_ptr<Progress> watch(std::optional<platform::Child> child, Control c) {
  auto p = std::make_shared<Progress>();
  struct State {
    std::optional<platform::Child> child;
    Control c;
  };
  // Control may hold an MpvSocket, which cannot be copied, so the lambdas share the state through
  // a pointer. The socket file is deleted when the last holder lets go, after the loop has
  // finished.
  auto st = std::make_shared<State>(State{std::move(child), std::move(c)});
  WatchClock clk = real_clock();
  try {
    platform::start_thread([st, p, clk] {
      // Left empty without a child; watch_loop then relies on missed reads and the program's stop.
      std::function<bool()> exited;
      if (st->child) exited = [st] { return st->child->exited(); };
      watch_loop(exited, st->c, *p, clk);
      // The player runs on: its entry is reaped by a waiting thread, the socket file removed.
      if (st->child) st->child->release();
    });
  } catch (...) {
    // No watcher: the player has started all the same; the saver treats it as finished.
    std::lock_guard lk(p->m);
    p->done = true;
  }
  return p;
}

std::expected<Launched, std::string> play(std::string_view key, const std::string& address, const std::string& title,
                                          uint64_t start, bool follow, const Buffer& b, const Launch& l) {
  std::vector<std::string_view> cands;
  if (key == "auto") cands = {"vlc", "mpv", "ffplay"};
  else cands = {key};
  std::optional<Command> cmd;
  for (auto k : cands)
    if ((cmd = command_for(k, address, title, start, b, l.search))) break;
  if (!cmd) {
    if (key == "auto") {
      // With "auto" and no outside player found, an error from libmpv is returned in place of the
      // general message, since it tells why the built-in player cannot step in either.
      auto ok = l.available ? l.available() : mpv::available();
      if (!ok) return std::unexpected(ok.error());
    }
    return std::unexpected(std::string(NO_PLAYER));
  }

  // Stays empty when following is not wanted, when no port or socket path can be had, and for
  // ffplay and the "open" fallback.
  std::optional<Control> control;
  if (follow) {
    if (cmd->which == Which::Vlc) {
      if (auto port = free_port()) {
        // The password is made anew for each start and goes both to VLC's command line and to the
        // Control, where read_vlc uses it. The arguments are built before v is moved away.
        Vlc v{*port, store::uuid()};
        cmd->args.push_back("--extraintf=http");
        cmd->args.push_back("--http-host=127.0.0.1");
        cmd->args.push_back(fmt::format("--http-port={}", v.port));
        cmd->args.push_back(fmt::format("--http-password={}", v.password));
        control = Control{std::move(v)};
      }
    } else if (cmd->which == Which::Mpv || cmd->which == Which::IinaCli) {
      if (auto sock = MpvSocket::create()) {
        const char* opt = cmd->which == Which::Mpv ? "--input-ipc-server" : "--mpv-input-ipc-server";
        cmd->args.push_back(fmt::format("{}={}", opt, sock->path().string()));
        control = Control{Mpv{std::move(*sock)}};
      }
    }
  }

  auto child = l.spawn ? l.spawn(cmd->program, cmd->args) : platform::spawn(cmd->program, cmd->args);
  // Returning here destroys the control too, which removes any socket file.
  if (!child) return std::unexpected(fmt::format(fmt::runtime(COULD_NOT_START), child.error()));

  Launched out{std::string(label_of(cmd->which)), nullptr};
  // The iina-cli process is released instead of watched, so its exit does not end the following;
  // missed reads do.
  if (cmd->which == Which::IinaCli || !control) {
    child->release();
    if (control) out.progress = watch(std::nullopt, std::move(*control));
  } else {
    out.progress = watch(std::move(*child), std::move(*control));
  }
  return out;
}

}  // namespace tulvitv::player
