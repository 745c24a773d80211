// The profile file: where it lives, the move from the older folder, load and save.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "platform/lock.hpp"
#include "store/saver.hpp"
#include "store/store.hpp"

namespace tulvitv::store {
namespace fs = std::filesystem;

namespace {

// A profile that exists but could not be read (permissions, I/O error) is never replaced by the
// defaults during this run: the user's accounts and lists may still be in it.
std::mutex g_guard_mutex;
std::optional<fs::path> g_unreadable;

enum class ReadResult { Ok, Missing, Failed, TooLarge };

// Reads the whole regular file `p` into `out`, at most `limit` bytes: a longer file (by its size, or
// by what reading finds when it grows meanwhile) is `TooLarge` and is never read into memory.
ReadResult read_file(const fs::path& p, std::string& out, uint64_t limit = max_profile_bytes) {
  // O_NONBLOCK: a FIFO or device under the name must not stall start-up.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::Failed;
  }
  if (static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return ReadResult::TooLarge;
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
    if (static_cast<uint64_t>(n) > limit - out.size()) {
      ::close(fd);
      out.clear();
      return ReadResult::TooLarge;
    }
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

}  // namespace

fs::path real_profile(const fs::path& profile) {
  if (profile.empty()) return profile;
  std::error_code ec;
  fs::path abs = fs::absolute(profile, ec);
  if (ec) return profile;
  fs::path real = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : real;
}

namespace {

constexpr int kMaxCopies = 100;  // set-aside copies of a damaged profile: ".bad", ".bad.2" … ".bad.100"

// The name of set-aside copy `n` (1 … kMaxCopies) of the profile `p`.
fs::path aside_name(const fs::path& p, int n) {
  fs::path name = beside(p, "json.bad");
  if (n > 1) name += "." + std::to_string(n);
  return name;
}

// Keeps the damaged bytes of the profile `p` beside it without ever replacing an earlier copy, so
// that a second damaged profile cannot cost the user the first: "data.json.bad", then
// "data.json.bad.2", "data.json.bad.3", … up to 100 copies. A copy holding the same bytes already
// counts (the same damaged file is seen again at every start until a save replaces it). The name
// of the copy that holds the bytes, or nothing when none could be made: the damaged file is
// then the only place its bytes are, and must not be saved over.
std::optional<fs::path> set_aside(const fs::path& p, std::string_view bytes) {
  for (int n = 1; n <= kMaxCopies; ++n) {
    const fs::path name = aside_name(p, n);
    std::string had;
    switch (read_file(name, had)) {
      case ReadResult::Ok:
        if (had == bytes) return name;
        continue;
      case ReadResult::Failed:
      case ReadResult::TooLarge:
        continue;
      case ReadResult::Missing:
        if (int err = write_file_synced(name, bytes, true)) {
          if (err == EEXIST) continue;
          std::error_code ec;
          fs::remove(name, ec);  // no half-written copy stays
          return std::nullopt;
        }
        return name;
    }
  }
  return std::nullopt;
}

// Moves a profile too large to read out of the way under the first free set-aside name (the
// names of `set_aside`), never replacing an earlier copy. The set-aside name, or nothing when no
// name could be had (the file then stays where it is).
std::optional<fs::path> move_aside(const fs::path& p) {
  for (int n = 1; n <= kMaxCopies; ++n) {
    const fs::path name = aside_name(p, n);
    const int err = platform::rename_no_replace(p, name);
    if (err == 0) {
      sync_dir(p.parent_path());
      return name;
    }
    if (err != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// "40.0 GB", "300 MB": a size for the user, in units of 1024.
std::string size_text(uint64_t bytes) {
  char buf[32];
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  if (mib >= 1024.0) std::snprintf(buf, sizeof buf, "%.1f GB", mib / 1024.0);
  else std::snprintf(buf, sizeof buf, "%.0f MB", mib);
  return buf;
}

}  // namespace

int write_synced(const fs::path& p, std::string_view bytes) { return write_file_synced(p, bytes); }

void remove_set_aside(const fs::path& profile) {
  // Every name is tried: a gap (a copy the user deleted) does not hide the ones after it.
  for (int n = 1; n <= kMaxCopies; ++n) {
    std::error_code ec;
    fs::remove(aside_name(profile, n), ec);
  }
}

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

Loaded Store::load_with_notice() {
  fs::path p = path();
  std::string bytes;
  switch (read_file(p, bytes)) {
    case ReadResult::Missing:
      return {Store::default_(), std::nullopt};
    case ReadResult::Failed: {
      // Something is there that is no readable file (a pipe, a folder, a device, a link loop, no
      // permission): it may be the user's profile in a state they can mend, so it is never
      // replaced, and the user is told where it is.
      std::lock_guard lock(g_guard_mutex);
      g_unreadable = real_profile(p);
      return {Store::default_(), "TulviTV couldn't read your profile " + p.string() +
                                     ", so it started with fresh settings and left that file untouched."};
    }
    case ReadResult::TooLarge: {
      // Far larger than any profile: damaged, or not a profile at all. Reading it would take the
      // memory and minutes it asks for, so it is moved aside unread.
      std::error_code ec;
      const uint64_t size = fs::file_size(p, ec);
      const std::string big = ec ? std::string("too large to read")
                                 : "too large to read (" + size_text(size) + ")";
      Loaded l{Store::default_(), std::nullopt};
      if (auto aside = move_aside(p)) {
        l.notice = "Your profile was " + big + ", so it was set aside as " + aside->filename().string() +
                   " and TulviTV started with fresh settings.";
      } else {
        // It could not be moved: it must not be saved over either.
        std::lock_guard lock(g_guard_mutex);
        g_unreadable = real_profile(p);
        l.notice = "Your profile was " + big + ", so TulviTV started with fresh settings and won't save over it.";
      }
      l.store.adopt_account();
      return l;
    }
    case ReadResult::Ok:
      break;
  }
  Loaded l;
  if (auto read = Store::deserialize(bytes)) {
    l.store = std::move(*read);
  } else if (auto aside = set_aside(p, bytes)) {
    // The damaged bytes are kept beside it; the next save replaces the damaged file.
    l.store = Store::default_();
    l.notice = "Your profile was damaged, so it was set aside as " + aside->filename().string() +
               " and TulviTV started with fresh settings.";
  } else {
    // No copy could be kept: the damaged file is the only place its bytes are.
    l.store = Store::default_();
    std::lock_guard lock(g_guard_mutex);
    g_unreadable = real_profile(p);
    l.notice = "Your profile " + p.string() +
               " was damaged and no copy of it could be kept, so TulviTV started with fresh settings and left that "
               "file untouched.";
  }
  l.store.adopt_account();
  return l;
}

Store Store::load() { return load_with_notice().store; }

// ---- The one writer of a profile -----------------------------------------------------------------

fs::path lock_path(const fs::path& profile) { return beside(profile, "lock"); }

std::string unusable_lock_text(const fs::path& lock) {
  return "TulviTV can't make sure it is the only copy using this profile: " + lock.string() +
         " is not a file it can lock. Remove it, then start TulviTV again.";
}

namespace {

// The profiles this process claimed, by real path (`real_profile`), under `g_guard_mutex`.
struct Claimed {
  platform::FileLock lock;      // "data.lock" beside the profile: always held
  platform::FileLock data;      // the profile file itself as found at the claim, when it existed
  platform::FileLock stand_in;  // see `stand_in_lock`
};

// The profile's stand-in lock in the program's private temporary folder, "profile-<16 hex
// digits>.lock" after the first 8 bytes of SHA-256 over the profile's real path. A claim and a
// save without one take it besides the profile's own lock, as an extra: copies whose temporary
// folders differ (another XDG_RUNTIME_DIR or TMPDIR) do not meet there, so it never decides alone.
// Nothing when the temporary folder cannot be had.
// Taken with `take_removable` only, so that the folder keeps no file for a profile nobody holds.
std::optional<fs::path> stand_in_lock(const fs::path& real) {
  auto dir = platform::temp_dir();
  if (!dir) return std::nullopt;
  const std::string& name = real.native();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(name.data()), name.size());
  char file[48];
  std::snprintf(file, sizeof file, "profile-%02x%02x%02x%02x%02x%02x%02x%02x.lock", digest[0], digest[1], digest[2],
                digest[3], digest[4], digest[5], digest[6], digest[7]);
  return *dir / file;
}
std::map<fs::path, Claimed> g_claims;

// Whether a profile's save could go through in `folder`: it is a folder this process may write in.
bool takes_files(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

// Removes the temporary files of earlier writers beside `profile` ("data.<16 hex digits>.tmp").
// Only the holder of the lock calls it: no other writer is between its write and its rename then,
// so every such file is a leftover of a writer that was killed.
void sweep_leftovers(const fs::path& profile) {
  const std::string stem = profile.stem().string() + ".";
  std::error_code ec;
  for (fs::directory_iterator it(profile.parent_path().empty() ? fs::path(".") : profile.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != stem.size() + 16 + 4 || !name.starts_with(stem) || !name.ends_with(".tmp")) continue;
    const std::string_view mid = std::string_view(name).substr(stem.size(), 16);
    if (mid.find_first_not_of("0123456789abcdef") != std::string_view::npos) continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

}  // namespace

Claim::~Claim() {
  if (key_.empty()) return;
  std::lock_guard lock(g_guard_mutex);
  if (auto it = g_claims.find(key_); it != g_claims.end()) {
    if (kept_) {
      it->second.lock.keep_until_exit();
      it->second.data.keep_until_exit();
      it->second.stand_in.keep_until_exit();
    } else {
      g_claims.erase(it);
    }
  }
}

Claim::Claim(Claim&& o) noexcept : key_(std::exchange(o.key_, {})), kept_(o.kept_) {}

Claim& Claim::operator=(Claim&& o) noexcept {
  if (this != &o) {
    Claim gone(std::move(*this));
    key_ = std::exchange(o.key_, {});
    kept_ = o.kept_;
  }
  return *this;
}

std::expected<Claim, ClaimFailure> claim(const fs::path& profile, std::chrono::milliseconds wait) {
  if (profile.empty()) return Claim{};  // nothing is ever written there
  // One profile reached through different names (a linked folder, a link at the profile's own
  // name) is one claim.
  const fs::path real = real_profile(profile);
  {
    std::lock_guard lock(g_guard_mutex);
    if (g_claims.contains(real)) return std::unexpected(ClaimFailure{ClaimFailure::Held, EWOULDBLOCK});
  }
  const auto until = std::chrono::steady_clock::now() + wait;
  auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
  };
  platform::FileLock stand_in;
  if (auto p = stand_in_lock(real)) {
    auto l = platform::FileLock::take_removable(*p, wait);
    if (!l && l.error() == EWOULDBLOCK) return std::unexpected(ClaimFailure{ClaimFailure::Held, EWOULDBLOCK});
    if (l) stand_in = std::move(*l);
  }
  // The profile's own lock lives with the profile, whatever the environment: a fresh installation
  // gets its folder now, so that two copies started at once meet at its "data.lock".
  const fs::path folder = real.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  auto held = platform::FileLock::take(lock_path(real), left());
  if (!held) {
    if (held.error() == EWOULDBLOCK) return std::unexpected(ClaimFailure{ClaimFailure::Held, EWOULDBLOCK});
    // Where nothing can be written (a read-only folder, one that cannot be made) the saves fail on
    // their own and no second writer can be. Where they could go through, "data.lock" must be a
    // file this process can lock: a link, a folder or any other thing under its name is refused,
    // never stood in for (the stand-in is no lock for copies with another temporary folder).
    const auto kind = takes_files(folder) ? ClaimFailure::Unusable : ClaimFailure::Failed;
    return std::unexpected(ClaimFailure{kind, held.error(), lock_path(real)});
  }
  // The profile file itself, by its identity: another name of the same file (a hard link in
  // another folder) has another "data.lock", but not another file.
  platform::FileLock data;
  if (auto l = platform::FileLock::take_existing(real, left())) data = std::move(*l);
  else if (l.error() == EWOULDBLOCK) return std::unexpected(ClaimFailure{ClaimFailure::Held, EWOULDBLOCK});
  sweep_leftovers(real);
  std::lock_guard lock(g_guard_mutex);
  if (!g_claims.emplace(real, Claimed{std::move(*held), std::move(data), std::move(stand_in)}).second)
    return std::unexpected(ClaimFailure{ClaimFailure::Held, EWOULDBLOCK});
  Claim c;
  c.key_ = real;
  return c;
}

namespace detail {

namespace {
std::atomic<uint64_t> g_tickets{0};
// Every profile write of the process, one at a time, in the order of their tickets.
std::mutex g_write_mutex;
// The newest ticket written to each path (absolute), under `g_write_mutex`.
std::map<fs::path, uint64_t> g_written;
}  // namespace

uint64_t next_ticket() { return ++g_tickets; }

namespace {

// A name no other writer uses for its temporary file: the profile's name with its extension
// replaced by 16 random hexadecimal digits and "tmp" ("data.3f09c2a17d5b8e64.tmp"). Under
// `g_write_mutex`.
fs::path temp_name(const fs::path& p) {
  static std::mt19937_64 gen{[] {
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ rd() ^ uint64_t(::getpid());
  }()};
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(gen()));
  return beside(p, (std::string(hex) + ".tmp").c_str());
}

const char* const kHeld =
    "The profile is open in another copy of TulviTV, so this copy doesn't save it.";

}  // namespace

std::expected<void, std::string> write_profile(const fs::path& p, std::string_view bytes, uint64_t ticket) {
  if (p.empty()) return {};
  std::error_code ec;
  // The file the profile's name leads to: a link at the name stays a link, and the one lock of a
  // profile is found whatever name reached it.
  const fs::path abs = real_profile(p);
  std::lock_guard lock(g_write_mutex);
  if (auto it = g_written.find(abs); it != g_written.end() && it->second > ticket) return {};

  // One writer per profile: the locks this process claimed for the profile, else the locks taken
  // for this write alone (waiting out another writer's write, never a copy that holds it for good).
  // A lock file that cannot be made at all (a read-only folder) does not stop the write: it fails
  // on its own, or the temporary file's own name keeps the profile whole.
  bool mine = false;
  {
    std::lock_guard guard(g_guard_mutex);
    if (g_unreadable && *g_unreadable == abs)
      return std::unexpected("Your changes aren't saved: " + p.string() +
                             " couldn't be read when TulviTV started, so it is left untouched.");
    mine = g_claims.contains(abs);
  }
  platform::FileLock for_this_write, data_for_this_write, stand_in_for_this_write;
  if (!mine) {
    if (auto stand_in = stand_in_lock(abs)) {
      auto l = platform::FileLock::take_removable(*stand_in, std::chrono::seconds(1));
      if (!l && l.error() == EWOULDBLOCK) return std::unexpected(kHeld);
      if (l) stand_in_for_this_write = std::move(*l);
    }
  }
  if (abs.has_parent_path()) fs::create_directories(abs.parent_path(), ec);
  if (!mine) {
    auto l = platform::FileLock::take(lock_path(abs), std::chrono::seconds(1));
    if (!l && l.error() == EWOULDBLOCK) return std::unexpected(kHeld);
    // Something that is no lockable file under the lock's name (a link, a folder) in a folder
    // that takes the write: no writer could be kept out, so none writes.
    if (!l && takes_files(abs.parent_path())) return std::unexpected(unusable_lock_text(lock_path(abs)));
    if (l) for_this_write = std::move(*l);
    // The file itself: a copy that claimed it under another name (a hard link) holds it.
    auto d = platform::FileLock::take_existing(abs, std::chrono::seconds(1));
    if (!d && d.error() == EWOULDBLOCK) return std::unexpected(kHeld);
    if (d) data_for_this_write = std::move(*d);
  }

  fs::path tmp;
  int err = EEXIST;
  for (int tries = 0; tries < 8 && err == EEXIST; ++tries) {
    tmp = temp_name(abs);
    err = write_file_synced(tmp, bytes, true);
  }
  if (err) {
    // A partial file must not stay behind: on a full disk it holds the room the next save needs.
    if (err != EEXIST) fs::remove(tmp, ec);
    return std::unexpected("Your changes couldn't be saved to " + abs.string() + ": " + why(err) + ".");
  }
  if (::rename(tmp.c_str(), abs.c_str()) != 0) {
    err = errno;
    fs::remove(tmp, ec);
    return std::unexpected("Your changes couldn't be saved to " + abs.string() + ": " + why(err) + ".");
  }
  sync_dir(abs.parent_path());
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
