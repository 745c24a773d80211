#pragma once
// Runs the program itself (the `tulvitv` binary beside the test program) in an environment of its
// own folders, for window tests under xvfb-run, and reads back the pictures it saves. Every test
// that starts the program goes through spawn_program, so that they all hide the user's folders
// the same way.
#include <signal.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/net.hpp"
#include "support/temp.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace tulvitv::testing {

inline std::filesystem::path program() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tulvitv";
}

// Where window tests keep their pictures: "artefacts" beside the test program.
inline std::filesystem::path artefacts() {
  auto d = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "artefacts";
  std::filesystem::create_directories(d);
  return d;
}

inline bool has_display() { return std::getenv("DISPLAY") != nullptr; }

// The maker's services (logo matching, partner lists, sports schedule, updates,
// changelog, announcements, hand-off relay, shared guide). A run never reaches them: each is set to nothing (an
// empty address, which fails at once without a name look-up) unless the test gives its own
// loopback server in `SpawnOptions::extra`. The partner guide's KESTO_GUIDE_BASE stays unset
// (like every KESTO_ variable of the caller): set at all, even to nothing, it makes the loopback
// provider a partner whose guide comes from the maker instead of its own XMLTV; unset, only a
// partner's server (never 127.0.0.1) would use the built-in address.
inline constexpr const char* kMakerServices[] = {
    "KESTO_ICONS_URL",   "KESTO_LISTS_BASE",   "KESTO_SCHEDULE_URL",
    "KESTO_UPDATE_URL",  "KESTO_CHANGELOG_URL", "KESTO_ANNOUNCE_URL", "KESTO_HANDOFF",
    "KESTO_SHARED_GUIDE", "KESTO_GEO_URL",
};

// The caller's KESTO_ settings a run does take on (unless the test gives its own): the check
// harness's slowed frames, so that a whole set of window tests can be run as a loaded machine
// runs them (scripts/slow-window-tests.sh).
inline constexpr const char* kPassedOn[] = {"KESTO_CHECK_SLOW_MS"};

struct Child {
  pid_t pid = -1;
  std::filesystem::path err_file;
  int status = -1;
  std::string err() const { return slurp(err_file); }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// How the program is started; the defaults give it folders and a profile of its own under `dir`.
struct SpawnOptions {
  std::vector<std::string> extra;       // more environment, "NAME=value", after the folders
  bool own_data = true;                 // KESTO_DATA is `dir`/data.json; false leaves it unset
  std::filesystem::path runtime;        // XDG_RUNTIME_DIR; empty: `dir` itself
  std::filesystem::path err_file;       // where its stderr goes; empty: a fresh file under `dir`
  std::filesystem::path out_file;       // where its stdout goes; empty: the test's own
  std::filesystem::path binary;         // the program file to start; empty: `program()`
};

// Starts the program with `args` and does not wait for it. The caller's KESTO_ (but those of
// kPassedOn), XDG_, HOME and TMPDIR settings are not passed on, so that the run never sees the
// user's own folders, and the maker's services are set to nothing (see kMakerServices). A child
// whose pid is not above 0 did not start.
inline Child spawn_program(const TempDir& dir, const std::vector<std::string>& args,
                           const SpawnOptions& o = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    bool drop = false;
    for (auto d : {"KESTO_", "XDG_", "HOME=", "TMPDIR="}) drop = drop || v.starts_with(d);
    for (const char* name : kPassedOn) {
      const std::string prefix = std::string(name) + "=";
      if (!v.starts_with(prefix)) continue;
      bool given = false;
      for (const auto& x : o.extra) given = given || x.starts_with(prefix);
      drop = given;
    }
    // A display of the test's own replaces the shared one.
    if (v.starts_with("DISPLAY="))
      for (const auto& x : o.extra) drop = drop || x.starts_with("DISPLAY=");
    if (!drop) env.emplace_back(v);
  }
  env.push_back("HOME=" + dir.path().string());
  env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (dir / "cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + (o.runtime.empty() ? dir.path() : o.runtime).string());
  if (o.own_data) env.push_back("KESTO_DATA=" + (dir / "data.json").string());
  // The maker's services are never reached from a test: unless the test names its own address,
  // they point at a loopback port nobody listens on.
  for (const char* name : {"KESTO_UPDATE_URL", "KESTO_ANNOUNCE_URL", "KESTO_HANDOFF"}) {
    std::string prefix = std::string(name) + "=";
    bool given = false;
    for (const auto& x : o.extra) given = given || x.starts_with(prefix);
    if (!given) env.push_back(prefix + "http://127.0.0.1:" + std::to_string(closed_port()) + "/");
  }
  // The first-run step takes its market from an empty location answer (no market) instead of
  // asking the location service, unless the test gives its own.
  {
    bool given = false;
    for (const auto& x : o.extra) given = given || x.starts_with("KESTO_GEO=");
    if (!given) env.push_back("KESTO_GEO={}");
  }
  // The phone remote listens on a port of the run's own, never on the one a TulviTV running on
  // this machine may hold, and its network scan sweeps loopback only on that port, never the
  // machine's real network (a test may name its own port, loopback octets and port to sweep).
  {
    std::string port;
    for (const auto& x : o.extra)
      if (x.starts_with("KESTO_REMOTE_PORT=")) port = x.substr(std::string_view("KESTO_REMOTE_PORT=").size());
    if (port.empty()) {
      port = std::to_string(closed_port());
      env.push_back("KESTO_REMOTE_PORT=" + port);
    }
    bool given = false;
    for (const auto& x : o.extra) given = given || x.starts_with("KESTO_REMOTE_SWEEP=");
    if (!given) env.push_back("KESTO_REMOTE_SWEEP=127.0.0:" + port);
  }
  env.insert(env.end(), o.extra.begin(), o.extra.end());
  for (const char* name : kMakerServices) {
    const std::string prefix = std::string(name) + "=";
    bool given = false;
    for (const auto& e : o.extra) given = given || e.starts_with(prefix);
    if (!given) env.push_back(prefix);
  }
  std::vector<std::string> argv{(o.binary.empty() ? program() : o.binary).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  Child r;
  r.err_file = !o.err_file.empty()
                   ? o.err_file
                   : dir / ("stderr-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, r.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!o.out_file.empty()) posix_spawn_file_actions_addopen(&fa, 1, o.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&r.pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0) r.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

// Polls `done` until it holds (see support/wait.hpp); at `limit` the test fails, saying what it
// waited for and how long.
inline bool wait_until(const std::function<bool()>& done, std::string_view what,
                       std::chrono::milliseconds limit = patience()) {
  const auto start = std::chrono::steady_clock::now();
  if (eventually(done, limit)) return true;
  ADD_FAILURE() << "waited " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                << " s for " << what << ", and it never came";
  return false;
}

// An X display of the test's own (a fresh Xvfb), for runs that count the frames an idle window
// draws: on the display the whole suite shares, other tests' windows open over it and move the
// pointer out of it, and each such event is rightly drawn. Pass `env()` in the run's environment.
// No display: `env()` is empty and the run uses the shared one.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv{"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &fa, nullptr, cargv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // Xvfb writes its display number, then a newline, once it accepts clients.
    std::string number;
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  ~PrivateDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::vector<std::string> env() const {
    return display_.empty() ? std::vector<std::string>{} : std::vector<std::string>{"DISPLAY=" + display_};
  }
  // The display's name (":N"); empty when no Xvfb could start.
  const std::string& name() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Waits at most `limit` for the program to end and kills it when it does not; its status is in
// `r` either way. True when it ended by itself; false too when it never started. A check run
// ends by itself (its harness gives up on what never comes): the limit only stops a hung one.
inline bool finish(Child& r, std::chrono::steady_clock::duration limit = patience()) {
  if (r.pid <= 0) return false;
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(r.pid, &r.status, WNOHANG) == r.pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(r.pid, SIGKILL);
  waitpid(r.pid, &r.status, 0);
  return false;
}

// Starts the program and waits for its end (see spawn_program and finish); a start that fails or
// a run that outlives `limit` fails the test.
inline Child run_program(const TempDir& dir, const std::vector<std::string>& args, const SpawnOptions& o = {},
                         std::chrono::steady_clock::duration limit = patience()) {
  Child r = spawn_program(dir, args, o);
  EXPECT_GT(r.pid, 0);
  if (r.pid > 0 && !finish(r, limit)) ADD_FAILURE() << "the program did not end in time";
  return r;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  // The pixel at (x, y) as 0xRRGGBBAA.
  uint32_t at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
    return uint32_t(rgba[i]) << 24 | uint32_t(rgba[i + 1]) << 16 | uint32_t(rgba[i + 2]) << 8 | rgba[i + 3];
  }
};

inline std::optional<Picture> load_picture(const std::filesystem::path& p) {
  auto bytes = slurp(p);
  Picture pic;
  int n = 0;
  unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            int(bytes.size()), &pic.w, &pic.h, &n, 4);
  if (!px) return std::nullopt;
  pic.rgba.assign(px, px + size_t(pic.w) * pic.h * 4);
  stbi_image_free(px);
  return pic;
}

}  // namespace tulvitv::testing
