#include "platform/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/threads.hpp"

extern char** environ;

namespace tulvitv::platform {

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    release();
    pid_ = o.pid_;
    o.pid_ = -1;
  }
  return *this;
}

bool Child::exited() {
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return false;
  pid_ = -1;  // reaped, or no longer ours to ask about
  return true;
}

namespace {

// Children let go of (`Child::release`) and not reaped yet. One thread of the process's own
// (`start_thread`) reaps them while any is left, and ends as soon as the exit path asks: the
// system then hands the children still running to init, which reaps them. Never destroyed, and
// built by a pointer, so no exit handler is ever registered for it.
struct Reaper {
  std::mutex m;
  std::condition_variable cv;
  std::vector<pid_t> pids;  // released, not yet reaped
  bool running = false;     // the reaping thread is up (it ends when `pids` is empty)
  bool hooked = false;      // the stop hook is added
  bool stopping = false;    // the exit path asked: reap no more, start no thread
};

Reaper& reaper() {
  static Reaper* r = new Reaper();
  return *r;
}

void reap_released() {
  using namespace std::chrono_literals;
  Reaper& r = reaper();
  std::unique_lock lk(r.m);
  for (;;) {
    // Reaped, or no longer ours to ask about (-1): either way the entry goes.
    std::erase_if(r.pids, [](pid_t pid) {
      int status = 0;
      return ::waitpid(pid, &status, WNOHANG) != 0;
    });
    if (r.pids.empty() || r.stopping) {
      r.running = false;
      return;
    }
    // A child's exit sends no wake-up here; its entry waits at most this long.
    r.cv.wait_for(lk, 250ms, [&] { return r.stopping; });
  }
}

}  // namespace

void Child::release() {
  if (pid_ <= 0) return;
  const pid_t pid = pid_;
  pid_ = -1;
  Reaper& r = reaper();
  std::lock_guard lk(r.m);
  if (r.stopping) return;  // the process is ending: init reaps it
  r.pids.push_back(pid);
  if (!r.hooked) {
    on_stop([] {
      Reaper& rr = reaper();
      std::lock_guard l(rr.m);
      rr.stopping = true;
      rr.cv.notify_all();
    });
    r.hooked = true;
  }
  if (r.running) return;
  try {
    start_thread(reap_released);
    r.running = true;
  } catch (...) {
    // No thread: the entry stays until a later release starts one, or the program ends; the
    // player itself runs on.
  }
}

std::expected<Child, std::string> spawn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t at;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&at);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  sigset_t none, def;
  sigemptyset(&none);
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);  // ignored by this program; a player expects the default
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setsigdefault(&at, &def);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int err = ::posix_spawnp(&pid, program.c_str(), &fa, &at, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  if (err != 0) return std::unexpected(std::string(std::strerror(err)));
  return Child(pid);
}

}  // namespace tulvitv::platform
