#pragma once
// Advisory file locks between processes (flock on Linux), and a rename that never replaces.
#include <chrono>
#include <expected>
#include <filesystem>

namespace tulvitv::platform {

// An exclusive advisory lock on one file, held while the value lives. The file is created (mode
// 0600) when missing and never removed: removing a lock file lets a third process lock a new file
// of the same name while the first still holds the old one. The lock belongs to this open of the
// file: another `FileLock` on the same file, in this process or any other, is refused while this
// one lives; a child process never inherits it. The system drops it when the process ends, however
// it ends.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& o) noexcept : fd_(o.fd_), kept_(o.kept_), remove_(std::move(o.remove_)) {
    o.fd_ = -1;
    o.remove_.clear();
  }
  FileLock& operator=(FileLock&& o) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock, waiting up to `wait` while someone else holds it (zero: one try). The failure
  // is an errno: EWOULDBLOCK when the lock is still held after the wait, else why the file could
  // not be opened or locked.
  static std::expected<FileLock, int> take(const std::filesystem::path& p,
                                           std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // The same for a lock file that goes with its lock: released, it is removed while still held.
  // Safe only when every taker of the name uses this form: a taker that locked a file already
  // removed (or replaced) under the name lets it go and tries the name again.
  static std::expected<FileLock, int> take_removable(const std::filesystem::path& p,
                                                     std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // The same for a file that must already exist and is only opened for reading (never created):
  // a lock on a data file itself, which follows the file under every name it has (hard links).
  static std::expected<FileLock, int> take_existing(const std::filesystem::path& p,
                                                    std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  bool held() const { return fd_ >= 0; }
  // Keeps the lock until the process ends: dropping the value no longer releases it. For a holder
  // whose lock must outlast every static object of the program (the system drops it at the very
  // end).
  void keep_until_exit() { kept_ = true; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  // Locks the open file `fd` (closed on failure) within `wait`.
  static std::expected<FileLock, int> lock(int fd, std::chrono::milliseconds wait);
  void release();
  int fd_ = -1;
  bool kept_ = false;
  std::filesystem::path remove_;  // the name removed at release (`take_removable`), else empty
};

// Renames `from` to `to` unless something already has the name `to`: 0, or the errno (EEXIST when
// the name is taken). Where the file system cannot refuse a replacement in the rename itself, a
// hard link and an unlink do the same.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tulvitv::platform
