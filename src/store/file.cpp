// The profile file: where it lives, the move from the older folder, load and save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "store/saver.hpp"
#include "store/store.hpp"

namespace tulvitv::store {
namespace fs = std::filesystem;

namespace {

// A profile that exists but could not be read (permissions, I/O error) is never replaced by the
// defaults during this run: the user's accounts and lists may still be in it.
std::mutex g_guard_mutex;
std::optional<fs::path> g_unreadable;

enum class ReadResult { Ok, Missing, Failed };

ReadResult read_file(const fs::path& p, std::string& out) {
  // O_NONBLOCK: a FIFO or device under the name must not stall start-up.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::Failed;
  }
  out.clear();
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

// Writes `bytes` to `p` (created 0600, truncated), flushed to stable storage. 0, or the errno of
// the step that failed.
thread_local uint64_t g_syncs = 0;

// `exclusive`: an existing file is an error (EEXIST) and stays as it was.
int write_file_synced(const fs::path& p, std::string_view bytes, bool exclusive = false) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::fchmod(fd, 0600);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return err;
    }
    done += static_cast<size_t>(n);
  }
  ++g_syncs;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

std::string why(int err) { return std::generic_category().message(err); }

void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ++g_syncs;
  ::fsync(fd);
  ::close(fd);
}

// The profile's name with its extension replaced ("data.json" -> "data.tmp").
fs::path beside(const fs::path& profile, const char* ext) {
  fs::path p = profile;
  p.replace_extension(ext);
  return p;
}

// Keeps the damaged bytes of the profile `p` beside it without ever replacing an earlier copy, so
// that a second damaged profile cannot cost the user the first: "data.json.bad", then
// "data.json.bad.2", "data.json.bad.3", … up to 100 copies. A copy holding the same bytes already
// counts (the same damaged file is seen again at every start until a save replaces it). Failures
// are ignored: the damaged file itself stays until the next save.
void set_aside(const fs::path& p, std::string_view bytes) {
  constexpr int kMaxCopies = 100;
  const fs::path first = beside(p, "json.bad");
  for (int n = 1; n <= kMaxCopies; ++n) {
    fs::path name = first;
    if (n > 1) name += "." + std::to_string(n);
    std::string had;
    switch (read_file(name, had)) {
      case ReadResult::Ok:
        if (had == bytes) return;
        continue;
      case ReadResult::Failed:
        continue;
      case ReadResult::Missing:
        if (int err = write_file_synced(name, bytes, true)) {
          if (err == EEXIST) continue;
          std::error_code ec;
          fs::remove(name, ec);  // no half-written copy stays
        }
        return;
    }
  }
}

}  // namespace

int write_synced(const fs::path& p, std::string_view bytes) { return write_file_synced(p, bytes); }

static std::mutex g_data_mutex;
static DataVar g_data_override;

DataVar data_override() {
  std::lock_guard lock(g_data_mutex);
  return g_data_override;
}

void set_data_override(DataVar v) {
  std::lock_guard lock(g_data_mutex);
  g_data_override = std::move(v);
}

fs::path path() {
  std::optional<std::string> data;
  if (auto o = data_override()) data = *o;
  else data = platform::env().unicode("KESTO_DATA");
  if (data) return fs::path(*data);
  fs::path base = platform::roaming_dir().value_or(fs::path("."));
  fs::path old_dir = base / "KestoPlus";
  fs::path new_dir = base / "TulviTV";
  fs::path target = new_dir / "data.json";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) return target;
  if (!fs::is_regular_file(old_dir / "data.json", ec)) return target;

  if (!fs::exists(fs::symlink_status(new_dir, ec))) {
    fs::rename(old_dir, new_dir, ec);
    if (!ec) return target;
  }
  fs::create_directories(new_dir, ec);
  fs::path tmp = new_dir / "data.json.tmp";
  std::string bytes;
  if (read_file(old_dir / "data.json", bytes) != ReadResult::Ok) return target;
  if (write_file_synced(tmp, bytes) != 0) return target;
  fs::rename(tmp, target, ec);
  if (ec) return target;
  sync_dir(new_dir);
  fs::remove(old_dir / "data.json", ec);
  return target;
}

Store Store::load() {
  fs::path p = path();
  std::string bytes;
  switch (read_file(p, bytes)) {
    case ReadResult::Missing:
      return Store::default_();
    case ReadResult::Failed: {
      std::lock_guard lock(g_guard_mutex);
      g_unreadable = fs::absolute(p);
      return Store::default_();
    }
    case ReadResult::Ok:
      break;
  }
  Store s;
  if (auto read = Store::deserialize(bytes)) {
    s = std::move(*read);
  } else {
    // Keep the damaged bytes for the user; the copy failing changes nothing.
    set_aside(p, bytes);
    s = Store::default_();
  }
  s.adopt_account();
  return s;
}

namespace detail {

namespace {
std::atomic<uint64_t> g_tickets{0};
// Every profile write of the process, one at a time: they share the temporary file's name.
std::mutex g_write_mutex;
// The newest ticket written to each path (absolute), under `g_write_mutex`.
std::map<fs::path, uint64_t> g_written;
}  // namespace

uint64_t next_ticket() { return ++g_tickets; }

std::expected<void, std::string> write_profile(const fs::path& p, std::string_view bytes, uint64_t ticket) {
  if (p.empty()) return {};
  std::error_code ec;
  const fs::path abs = fs::absolute(p, ec);
  {
    std::lock_guard lock(g_guard_mutex);
    if (g_unreadable && *g_unreadable == abs)
      return std::unexpected("The profile " + p.string() +
                             " could not be read at start-up, so it is not saved over.");
  }
  std::lock_guard lock(g_write_mutex);
  if (auto it = g_written.find(abs); it != g_written.end() && it->second > ticket) return {};
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  fs::path tmp = beside(p, "tmp");
  if (int err = write_file_synced(tmp, bytes))
    return std::unexpected("The profile could not be saved: " + tmp.string() + " could not be written (" +
                           why(err) + ").");
  if (::rename(tmp.c_str(), p.c_str()) != 0) {
    const int err = errno;
    return std::unexpected("The profile could not be saved: " + tmp.string() + " could not be renamed to " +
                           p.string() + " (" + why(err) + ").");
  }
  sync_dir(p.parent_path());
  g_written[abs] = ticket;
  return {};
}

}  // namespace detail

void Store::save() const {
  const uint64_t ticket = detail::next_ticket();
  // Failures are silent here; the background writer reports them (`Saver::take_result`).
  (void)detail::write_profile(path(), pretty(), ticket);
}

uint64_t syncs_on_this_thread() { return g_syncs; }

}  // namespace tulvitv::store
