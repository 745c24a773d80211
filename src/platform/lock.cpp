// Advisory file locks and the rename that never replaces (see platform/lock.hpp).
#include "platform/lock.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tulvitv::platform {

FileLock::~FileLock() {
  if (fd_ >= 0 && !kept_) ::close(fd_);  // closing the only descriptor of this open drops the lock
}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0 && !kept_) ::close(fd_);
    fd_ = o.fd_;
    kept_ = o.kept_;
    o.fd_ = -1;
  }
  return *this;
}

std::expected<FileLock, int> FileLock::take(const std::filesystem::path& p, std::chrono::milliseconds wait) {
  // O_CLOEXEC: a program this process starts (an outside player, the updated version of this
  // one) must not carry the lock on.
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(errno);
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      return std::unexpected(err);
    }
    // flock has no timed wait; a holder that ends is seen within this step.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    return err;
  }
  return 0;
}

}  // namespace tulvitv::platform
