#pragma once
// The recordings folder ("storage root"): where it is, the paths inside it, how full its disk is,
// the owner key that ties a record to one provider account, and the atomic writes of record files.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "api/types.hpp"
#include "localrec/records.hpp"

namespace tulvitv::localrec {

namespace fs = std::filesystem;
using Mono = std::chrono::steady_clock::time_point;

// Bytes of the volume that holds a path: its size and what is free to this user.
struct DiskFigures {
  uint64_t total = 0;
  uint64_t free = 0;
  bool operator==(const DiskFigures&) const = default;
};

// The outside world as the recorder and the download queue see it, replaceable in tests: the disk
// query, the wall clock (ms since 1970), the monotonic clock and the repaint request (any thread).
struct Seams {
  std::function<std::optional<DiskFigures>(const fs::path&)> disk;
  std::function<int64_t()> now_ms;
  std::function<std::chrono::steady_clock::time_point()> mono;
  std::function<void()> repaint;
  // Starts a detached thread with that name; false when it cannot be started.
  std::function<bool(const char* name, std::function<void()> body)> spawn;

  // statvfs, the system clocks and no repaint.
  static std::shared_ptr<const Seams> system();
};

// The storage root: `KESTO_REC_DIR` when it is set (valid UTF-8, used as given, even empty), else
// "TulviTV" in the Videos folder (or the home folder, or "."), after moving an older "Kesto Plus"
// folder there when only that one exists.
fs::path root();

// The folder chooser's answer: the chosen folder, nothing when it was cancelled, or the message
// for the user when the chooser could not be started.
using PickAnswer = std::expected<std::optional<std::string>, std::string>;
inline constexpr std::string_view NO_CHOOSER =
    "The folder chooser couldn't start: it needs the zenity program. Install zenity and try again.";
// The folder chooser (zenity), blocking until it closes: the chosen folder without trailing
// separators ("/" stays "/"), nothing when it was cancelled, `NO_CHOOSER` when zenity cannot be
// started. Never call it on the UI thread.
PickAnswer pick_folder();
// The chooser's output turned into the result (trimmed; trailing "/" and "\" removed).
std::optional<std::string> picked(std::string_view output);

// Disk figures of the volume holding `path`, measured on its nearest existing ancestor.
std::optional<DiskFigures> disk(const fs::path& path);
// The same through a seam's disk query.
std::optional<DiskFigures> disk(const Seams& seams, const fs::path& path);

// Bytes of the "*.ts" files directly in root/recordings, from the listing; 0 when unreadable.
uint64_t used_bytes(const fs::path& root);

// Lower-case hex SHA-256 of "{server}\n{username}"; the password takes no part.
std::string owner(const api::Account& account);

fs::path ts_path(const fs::path& root, std::string_view id);
fs::path json_path(const fs::path& root, std::string_view id);

// Writes `bytes` to the target through "<stem>.json.tmp" and a rename, creating the parent folders.
std::expected<void, std::error_code> write_atomic(const fs::path& target, std::string_view bytes);
std::expected<void, std::error_code> write_json(const fs::path& target, const LocalRecording& r);

// A list file of the storage folder (schedules, downloads). A file that was there but did not read
// is set aside as "<name>.bad" before the first save replaces it; when it cannot be moved, that
// save overwrites it all the same (new schedules and downloads are never held back for it).
class ListFile {
 public:
  ListFile() = default;
  ListFile(fs::path path, bool bad) : path_(std::move(path)), bad_(bad) {}
  const fs::path& path() const { return path_; }
  bool bad() const { return bad_; }
  // Errors are dropped; false when nothing was written.
  bool save(std::string_view bytes);

 private:
  fs::path path_;
  bool bad_ = false;
};

}  // namespace tulvitv::localrec
