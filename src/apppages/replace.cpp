// Download, check and in-place swap of the program file; the leftovers' clean-up; the start of
// the new program as the exit path's last step.
#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <system_error>
#include <thread>
#include <vector>

#include "apppages/apppages.hpp"
#include "platform/lock.hpp"
#include "platform/threads.hpp"

extern char** environ;

namespace tulvitv::apppages {

namespace fs = std::filesystem;

namespace {

std::string os_text(int err) { return std::strerror(err); }

std::string hex(const unsigned char* p, size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// The open "new" sibling; removed on every way out unless `keep` is called.
class Partial {
 public:
  explicit Partial(fs::path p) : path_(std::move(p)) {}
  ~Partial() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) remove_quietly(path_);
  }
  Partial(const Partial&) = delete;
  Partial& operator=(const Partial&) = delete;

  int open(mode_t mode) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) return errno;
    // The new program must be able to run: it gets the running program's permission bits.
    if (::fchmod(fd_, mode) != 0) return errno;
    return 0;
  }
  int write_all(const char* p, size_t n) {
    while (n > 0) {
      ssize_t w = ::write(fd_, p, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      p += w;
      n -= static_cast<size_t>(w);
    }
    return 0;
  }
  int sync() { return ::fsync(fd_) != 0 ? errno : 0; }
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc != 0 ? errno : 0;
  }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// Bytes the calling user may still write in `dir`; nothing when the system cannot tell.
std::optional<uint64_t> free_bytes(const fs::path& dir) {
  struct statvfs v {};
  if (::statvfs(dir.empty() ? "." : dir.c_str(), &v) != 0) return std::nullopt;
  return static_cast<uint64_t>(v.f_bavail) * static_cast<uint64_t>(v.f_frsize);
}

// `from` copied byte for byte to `to` (created, never replacing), flushed. 0 or the errno.
int copy_file(const fs::path& from, const fs::path& to, mode_t mode) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return e;
  }
  int err = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    for (ssize_t off = 0; off < n && !err;) {
      ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) err = errno;
      else off += w;
    }
    if (err) break;
  }
  if (!err && ::fsync(out) != 0) err = errno;
  ::close(in);
  if (::close(out) != 0 && !err) err = errno;
  if (err) remove_quietly(to);
  return err;
}

}  // namespace

fs::path beside(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += ".";
  out += std::string(suffix);
  return out;
}

std::expected<fs::path, std::string> self_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return p;
}

std::expected<void, std::string> replace_exe(const std::string& url, std::string_view expected,
                                             const fs::path& exe,
                                             const std::function<void(uint64_t)>& progress, int64_t size,
                                             const std::atomic<bool>* cancel) {
  const fs::path next = beside(exe, "new"), old = beside(exe, "old");
  struct stat st {};
  mode_t mode = 0755;
  if (::stat(exe.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // The most bytes this download may bring: the announced size, and never more than the maximum.
  const uint64_t limit = size >= 0 ? std::min<uint64_t>(static_cast<uint64_t>(size), kMaxProgramBytes)
                                   : kMaxProgramBytes;
  if (size >= 0 && static_cast<uint64_t>(size) > kMaxProgramBytes)
    return std::unexpected("the download is too large (over " + megabytes(kMaxProgramBytes) + ")");
  if (size >= 0)
    if (auto room = free_bytes(exe.parent_path()); room && *room < static_cast<uint64_t>(size))
      return std::unexpected("not enough free space beside the app (" + megabytes(static_cast<uint64_t>(size)) +
                             " needed)");

  // The update lock beside the program, held from before the "new" file exists until the swap is
  // over (or the partial file is gone): a copy starting meanwhile, on whatever profile, leaves the
  // files alone, and a second Install elsewhere is refused instead of writing over this download.
  auto lock = platform::FileLock::take_removable(beside(exe, "lock"));
  if (!lock && lock.error() == EWOULDBLOCK)
    return std::unexpected("couldn't write beside the app (another copy of TulviTV is updating it)");
  if (!lock) return std::unexpected("couldn't write beside the app (" + os_text(lock.error()) + ")");

  // The file is created before the request goes out, so that a folder we cannot write to fails
  // before anything is downloaded.
  Partial part(next);
  if (int e = part.open(mode)) return std::unexpected("couldn't write beside the app (" + os_text(e) + ")");

  if (sodium_init() < 0) return std::unexpected("the download failed (no SHA-256)");
  crypto_hash_sha256_state sha;
  crypto_hash_sha256_init(&sha);
  uint64_t total = 0;
  int write_err = 0;
  std::optional<std::string> refused;  // why the download was stopped before its end

  http::Request req = request(url);
  req.max_body = std::numeric_limits<size_t>::max();  // streamed to disk, never held
  req.accept_gzip = false;                             // the bytes as published are what is hashed
  req.cancel = cancel;
  // curl hands over at most its buffer (64 KiB here) at a time: each piece is written, hashed and
  // counted before the next read.
  // A length the server gives is checked before any byte is written.
  req.on_status = [&](long status, const std::vector<http::Header>& headers) {
    if (status >= 400) return true;
    for (const auto& [k, v] : headers) {
      if (lower(k) != "content-length") continue;
      uint64_t n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || p != v.data() + v.size()) continue;
      if (size >= 0 && n != static_cast<uint64_t>(size)) refused = "the download didn't match its size";
      else if (n > kMaxProgramBytes) refused = "the download is too large (over " + megabytes(kMaxProgramBytes) + ")";
      else if (auto room = free_bytes(exe.parent_path()); room && *room < n)
        refused = "not enough free space beside the app (" + megabytes(n) + " needed)";
    }
    return !refused;
  };
  req.on_body = [&](std::string_view chunk) {
    if (chunk.size() > limit - total) {
      refused = size >= 0 ? "the download didn't match its size"
                          : "the download is too large (over " + megabytes(kMaxProgramBytes) + ")";
      return false;
    }
    for (size_t off = 0; off < chunk.size(); off += 65536) {
      size_t n = std::min<size_t>(65536, chunk.size() - off);
      if (int e = part.write_all(chunk.data() + off, n)) {
        write_err = e;
        return false;
      }
      crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char*>(chunk.data() + off), n);
      total += n;
      if (progress) progress(total);
    }
    return true;
  };
  auto r = http::perform(req);
  if (cancel && cancel->load()) return std::unexpected(std::string(kCancelled));
  if (refused) return std::unexpected(*refused);
  if (!r) {
    const auto& f = r.error();
    if (f.answered) return std::unexpected("the download stopped (" + f.detail + ")");
    return std::unexpected("the download failed (" + f.detail + ")");
  }
  if (write_err) return std::unexpected("couldn't write beside the app (" + os_text(write_err) + ")");
  if (r->status >= 400)
    return std::unexpected("the download failed (" + url + ": status code " + std::to_string(r->status) + ")");
  if (size >= 0 && total != static_cast<uint64_t>(size)) return std::unexpected("the download didn't match its size");
  if (int e = part.sync()) return std::unexpected(os_text(e));
  if (int e = part.close()) return std::unexpected(os_text(e));

  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&sha, digest);
  if (hex(digest, sizeof digest) != lower(expected))
    return std::unexpected("the download didn't match its checksum");

  // The old program stays beside as the "old" sibling (a second name for the same file, or a
  // copy), then one rename puts the new file at exe's path: no moment without a program there.
  remove_quietly(old);
  if (::link(exe.c_str(), old.c_str()) != 0) {
    const int e = errno;
    if (e == EEXIST) return std::unexpected("couldn't replace the app (" + os_text(e) + ")");
    if (int ce = copy_file(exe, old, mode)) return std::unexpected("couldn't replace the app (" + os_text(ce) + ")");
  }
  if (::rename(next.c_str(), exe.c_str()) != 0) {
    const int e = errno;
    remove_quietly(old);
    return std::unexpected("couldn't replace the app (" + os_text(e) + ")");
  }
  part.keep();
  return {};
}

void clean_after_update(const fs::path& exe) {
  // Only while no copy of the program holds the update lock: the files are then leftovers. A copy
  // downloading or swapping keeps them; without the lock (held, or no lock file can be made where
  // nothing could be removed either) nothing is touched. With neither file there is nothing to
  // clean. The lock file is removed with the lock, here as after an Install.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(beside(exe, "old"), ec)) &&
      !fs::exists(fs::symlink_status(beside(exe, "new"), ec))) return;
  auto lock = platform::FileLock::take_removable(beside(exe, "lock"));
  if (!lock) return;
  remove_quietly(beside(exe, "old"));
  remove_quietly(beside(exe, "new"));
}

void clean_after_update() {
  if (auto p = self_path()) clean_after_update(*p);
}

// ---- the install job --------------------------------------------------------------------------

void run_install(Slot<WinJob::State>& job, const Repaint& repaint, const std::string& url,
                 const std::string& sha256, std::expected<fs::path, std::string> exe, int64_t size,
                 const std::atomic<bool>* cancel) {
  WinJob::State out;
  if (!exe) {
    out = WinJob::Failed{exe.error()};
  } else {
    auto r = replace_exe(url, sha256, *exe, [&](uint64_t total) {
      job.set(WinJob::Downloading{total});
      if (repaint) repaint();
    }, size, cancel);
    if (!r && r.error() == kCancelled) {
      // Back to before Install: the partial file is gone and the update lock let go.
      out = WinJob::Idle{};
    } else if (!r) {
      out = WinJob::Failed{r.error()};
    } else if (auto started = start_program(*exe); !started) {
      out = WinJob::Failed{"couldn't start the new version (" + started.error() + ")"};
    } else {
      // The new version runs; this one closes in the next frame (`UpdatesPanel::installed`).
      out = WinJob::Done{*exe};
    }
  }
  job.set(std::move(out));
  if (repaint) repaint();
}

bool UpdatesPanel::installed() const { return std::holds_alternative<WinJob::Done>(job->get()); }

void UpdatesPanel::cancel() const {
  if (stop) stop->store(true);
}

void UpdatesPanel::install(const Repaint& repaint, std::string exe_url, std::string exe_sha256,
                           int64_t exe_size) {
  job->set(WinJob::Downloading{0});
  auto slot = job;
  stop = std::make_shared<std::atomic<bool>>(false);
  try {
    platform::start_thread([slot, repaint, url = std::move(exe_url), sha = std::move(exe_sha256), exe_size,
                            flag = stop, exe = program] {
      // The path is read before the swap.
      run_install(*slot, repaint, url, sha, exe ? std::expected<fs::path, std::string>(*exe) : self_path(),
                  exe_size, flag.get());
    });
  } catch (const std::system_error& e) {
    slot->set(WinJob::Failed{e.what()});
    if (repaint) repaint();
  }
}

// ---- starting the new version -------------------------------------------------------------------

std::expected<void, std::string> start_program(const fs::path& exe) {
  std::string path = exe.string();
  std::vector<char*> argv{path.data(), nullptr};
  pid_t pid = 0;
  // The new version runs beside this one until it closes: it must not inherit this one's open
  // files and sockets (the phone remote's listener would keep its port from the new version).
  posix_spawn_file_actions_t actions;
  if (int rc = ::posix_spawn_file_actions_init(&actions)) return std::unexpected(os_text(rc));
  int rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The new version waits for this one to let go of the profile (desktop_main).
  std::string marker(AFTER_UPDATE);
  marker += "=1";
  const std::string_view name_eq(marker.data(), AFTER_UPDATE.size() + 1);
  std::vector<char*> envp{marker.data()};
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with(name_eq)) envp.push_back(*e);
  envp.push_back(nullptr);
  if (rc == 0) rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(os_text(rc));
  return {};
}

}  // namespace tulvitv::apppages
