#pragma once
// The three record files of the recordings folder: the schedule list, one record per recording and
// the download list. Written as compact JSON with a fixed key order; read strictly (a key given
// twice, a value of the wrong type or a missing required key makes the record invalid, and one
// invalid record makes a whole list unreadable).
//
// A record's `id` becomes a file name, and the files may come from a shared folder, so an id that
// could leave the folder (empty, "." or "..", or holding "/", "\" or NUL) makes its record invalid.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::localrec {

// The status a schedule takes when its file gives none.
std::string scheduled();

struct RecordingSchedule {
  std::string id;
  std::string owner;
  int64_t streamId = 0;
  std::string title;
  std::string channel;
  int64_t startMs = 0;
  int64_t endMs = 0;
  bool adult = false;
  std::string status = scheduled();

  bool operator==(const RecordingSchedule&) const = default;
};

struct LocalRecording {
  std::string id;
  std::string owner;
  std::string title;
  std::string channel;
  int64_t created = 0;
  int64_t ended = 0;
  std::string status;
  bool adult = false;
  uint64_t bytes = 0;

  bool operator==(const LocalRecording&) const = default;
};

struct Download {
  std::string id;
  std::string owner;
  std::string source;  // "movie" or "episode"
  int64_t content = 0;
  int64_t season = -1;
  int64_t episode = -1;
  std::string title;
  bool adult = false;
  std::string state;
  std::optional<uint64_t> expected;
  uint64_t downloaded = 0;
  uint64_t reservation = 0;
  int64_t stream = 0;
  std::string ext;
  // Never set by the program; kept as read so that it is written back. A record that carries it
  // is never put back to "QUEUED" on its own.
  std::optional<int64_t> dm;

  bool operator==(const Download&) const = default;
};

// Whether an id can serve as a file stem inside the storage folder.
bool safe_id(std::string_view id);

// Compact JSON in the files' key order.
std::string to_json(const RecordingSchedule& s);
std::string to_json(const LocalRecording& r);
std::string to_json(const Download& d);
std::string to_json(const std::vector<RecordingSchedule>& list);
std::string to_json(const std::vector<Download>& list);

// Strict readers of one document. The error text says what was wrong.
std::expected<LocalRecording, std::string> read_recording(std::string_view bytes);
std::expected<std::vector<RecordingSchedule>, std::string> read_schedules(std::string_view bytes);
std::expected<std::vector<Download>, std::string> read_downloads(std::string_view bytes);

// A list file as the program loads it: the list, and whether the file was there but could not
// be used. An unusable file is set aside as "<name>.bad" by `set_aside_bad` before the first save
// would replace it.
template <class T>
struct Loaded {
  std::vector<T> list;
  bool bad = false;
};
Loaded<RecordingSchedule> load_schedules(const std::filesystem::path& file);
Loaded<Download> load_downloads(const std::filesystem::path& file);

// Moves an unreadable list file to "<file>.bad" (replacing an older one). False when the file could
// not be moved: the caller must then not overwrite it.
bool set_aside_bad(const std::filesystem::path& file);

}  // namespace tulvitv::localrec
