#pragma once
// Child processes: a program started from an argument vector (never through a shell), its exit
// polled without waiting, and its process entry reaped by a thread of the process's own
// (`start_thread`, which the exit path stops and joins) once nobody polls it.
#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace tulvitv::platform {

class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
  Child& operator=(Child&& o) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Releases (never kills) a child still held.
  ~Child() { release(); }

  pid_t pid() const { return pid_; }
  // True once asking for the exit status gives a status or an error; never waits. A child seen
  // exited is reaped and no longer held.
  bool exited();
  // Lets go of the child without ending it: it is reaped once it has exited (within a quarter
  // second), unless the process ends first.
  void release();

 private:
  pid_t pid_ = -1;
};

// Starts `program` (a path, or a name looked up on PATH) with `args` after it. Standard input is
// /dev/null, the signal mask and SIGPIPE are the defaults again, everything else is inherited.
// The failure text is the system's.
std::expected<Child, std::string> spawn(const std::string& program, const std::vector<std::string>& args);

}  // namespace tulvitv::platform
