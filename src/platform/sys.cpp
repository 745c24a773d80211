/*
 * Thin wrappers over Linux calls that turn failures into empty results instead of exceptions or
 * errno values. Disk queries and the program's folder are single lookups, while running a program
 * goes through a pipe that is drained before the child is reaped. Mapped files and loaded
 * libraries are owned by objects whose destructors undo the mapping or the load.
 */
#include "platform/sys.hpp"

#include <dlfcn.h>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/env.hpp"

namespace tulvitv::platform {

std::optional<uint64_t> free_bytes(const std::filesystem::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // Both factors are widened before multiplying: 2,000,000 blocks of 4096 bytes are 8,192,000,000
  // bytes, more than 32 bits hold.
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

std::optional<Volume> volume(const std::filesystem::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  const auto unit = static_cast<uint64_t>(st.f_frsize);
  return Volume{static_cast<uint64_t>(st.f_blocks) * unit, static_cast<uint64_t>(st.f_bavail) * unit};
}

std::optional<std::string> run_output(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The duplicate on standard output survives the exec; both original pipe ends are close-on-exec
  // and vanish from the child.
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child sees the program's own settings value, not the process's original environment.
  std::vector<std::string> vars;
  for (const auto& [k, v] : env().vars) vars.push_back(k + "=" + v);
  // Pointers are taken only after `vars` is complete, since a growing vector moves its strings and
  // would leave them dangling.
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  // Reading comes before waiting: a child that fills the pipe blocks until someone reads, so
  // waiting first could hang both. End of file arrives only when every write end is closed,
  // including the parent's own, closed above.
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(fds[0]);
  int status = 0;
  // Reaps the child so no zombie stays. The status is not looked at: a program that exits with an
  // error still has its output returned.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return out;
}

std::optional<std::filesystem::path> exe_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty() || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

MappedFile::~MappedFile() {
  if (size_ > 0) ::munmap(data_, size_);
}

std::shared_ptr<const MappedFile> MappedFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* data = nullptr;
  size_t size = 0;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // mmap refuses a length of zero, so an empty file skips it and keeps a null pointer with size 0,
  // which the destructor does not unmap.
  if (ok && st.st_size > 0) {
    size = static_cast<size_t>(st.st_size);
    data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ok = data != MAP_FAILED;
  }
  // The mapping keeps the file's pages reachable on its own.
  ::close(fd);
  if (!ok) return nullptr;
  return std::shared_ptr<const MappedFile>(new MappedFile(data, size));
}

Library::~Library() {
  if (h_) ::dlclose(h_);
}

Library& Library::operator=(Library&& o) noexcept {
  if (this != &o) {
    if (h_) ::dlclose(h_);
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}

std::optional<Library> Library::open(const std::string& name, std::string* error) {
  ::dlerror();
  // The pending error was cleared just before, so the text read below belongs to this load.
  void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    if (error) {
      const char* e = ::dlerror();
      *error = e ? e : "cannot load " + name;
    }
    return std::nullopt;
  }
  return Library(h);
}

void* Library::sym(const char* name) const { return h_ ? ::dlsym(h_, name) : nullptr; }

// The system clock may be set back or forward, so differences between two results are not reliable
// durations.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tulvitv::platform
