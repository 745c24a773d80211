// Advisory file locks and the rename that never replaces (see platform/lock.hpp).
#include "platform/lock.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace tulvitv::platform {

void FileLock::release() {
  if (fd_ < 0 || kept_) return;
  // Removed while still held: a taker that opened the old file meanwhile finds it gone once it
  // holds it, and tries the name again.
  if (!remove_.empty()) ::unlink(remove_.c_str());
  ::close(fd_);  // closing the only descriptor of this open drops the lock
}

FileLock::~FileLock() { release(); }

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    release();
    fd_ = o.fd_;
    kept_ = o.kept_;
    remove_ = std::move(o.remove_);
    o.fd_ = -1;
    o.remove_.clear();
  }
  return *this;
}

std::expected<FileLock, int> FileLock::take_removable(const std::filesystem::path& p, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 until - std::chrono::steady_clock::now()));
    auto l = take(p, left);
    if (!l) return l;
    // The file held must still be the one under the name: its holder may have removed it
    // between this open and this lock.
    struct stat held {}, named {};
    if (::fstat(l->fd_, &held) == 0 && ::lstat(p.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      l->remove_ = p;
      return l;
    }
    // `l` lets the stale file go here, without removing the name.
  }
}

std::expected<FileLock, int> FileLock::take(const std::filesystem::path& p, std::chrono::milliseconds wait) {
  // O_CLOEXEC: a program this process starts (an outside player, the updated version of this
  // one) must not carry the lock on.
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(errno);
  return lock(fd, wait);
}

std::expected<FileLock, int> FileLock::take_existing(const std::filesystem::path& p, std::chrono::milliseconds wait) {
  // O_NONBLOCK: a pipe under the name must not hold the opener up.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::unexpected(errno);
  return lock(fd, wait);
}

std::expected<FileLock, int> FileLock::lock(int fd, std::chrono::milliseconds wait) {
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
