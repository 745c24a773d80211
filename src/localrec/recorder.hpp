#pragma once
// The live recorder: one channel at a time into root/recordings/<id>.ts with its record file, and
// the recording schedules, started by `tick` when they fall due. Every operation runs on the UI
// thread; the capture runs on a thread of its own ("recording") and shares `Work` under one mutex.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "localrec/records.hpp"
#include "localrec/storage.hpp"

namespace tulvitv::localrec {

// A finished recording or download to play.
struct Play {
  std::string path;
  std::string title;
  std::string note;
  bool adult = false;
  double length_s = 0;  // a recording: its length as recorded (end − start), seconds; 0 unknown
  uint64_t bytes = 0;   // a recording: its file's size on disk, bytes; 0 unknown
  bool operator==(const Play&) const = default;
};

// The state shared by the UI thread and the capture thread, guarded by `Shared::mu`.
struct Work {
  std::optional<int64_t> yield_at;
  std::vector<RecordingSchedule> schedules;
  std::vector<LocalRecording> recordings;  // newest `created` first
  std::optional<LocalRecording> active;
  std::optional<Mono> deadline;
  int64_t ends_at = 0;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  ListFile schedule_file;

  void reload(const fs::path& root);
  void set_status(const fs::path& root, std::string_view id, const std::string& status);
  // Errors are dropped; false when nothing was written.
  bool save_schedules(const fs::path& root);
};

struct Shared {
  std::mutex mu;
  Work work;
};

// Every record file of root/recordings in listing order (unreadable or invalid ones skipped).
std::vector<LocalRecording> load_recordings(const fs::path& root);
// The oldest record by `created` whose id is not `own`; the first listed on a tie.
std::optional<LocalRecording> oldest(const std::vector<LocalRecording>& records, std::string_view own);
// The closing text of a capture, and the schedule's text after it.
std::string final_status(bool stopped, const std::optional<std::string>& error, uint64_t bytes);
std::string schedule_after(const std::string& text, bool kept);
// The padded window (start, end) in ms of schedule `s` among `list`.
std::pair<int64_t, int64_t> padded(const std::vector<RecordingSchedule>& list, const RecordingSchedule& s,
                                   int64_t early, int64_t late);

inline constexpr uint64_t kPacket = 188;
inline constexpr size_t kCaptureBuffer = 24064;  // 128 packets
inline constexpr uint64_t kKeepFree = 5'000'000'000;
inline constexpr uint64_t kRecordingsCap = 10'000'000'000;
inline constexpr uint64_t kMinVolume = 32'000'000'000;
inline constexpr int64_t kMaxDuration = 14'400'000;

// What the capture thread owns.
struct CaptureJob {
  fs::path root;
  std::string url;
  LocalRecording record;
  Mono deadline;
  int64_t ends_at = 0;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<Shared> shared;
  std::optional<std::string> schedule_id;
  std::shared_ptr<const Seams> seams;
};

// The packet writer of a capture: takes the stream in pieces of any size, writes only whole
// 188-byte packets that each begin with 0x47, and keeps the disk rules (5 GB left free, 10 GB of
// recordings at most), deleting the oldest other recordings to make room.
class PacketWriter {
 public:
  PacketWriter(const CaptureJob& job, std::FILE* file) : job_(job), file_(file) {}
  // False once the capture must end; `error` then says why (none for a stop or the time limit).
  bool feed(std::string_view bytes);
  uint64_t written() const { return written_; }
  size_t waiting() const { return filled_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  bool time_up() const;
  bool write_whole(size_t whole);
  bool make_room(uint64_t whole);
  void measure();

  const CaptureJob& job_;
  std::FILE* file_;
  char buf_[kCaptureBuffer] = {};
  size_t filled_ = 0;
  uint64_t written_ = 0;
  std::optional<std::string> error_;
  uint64_t free_ = 0, total_ = 0, used_ = 0;
  std::optional<Mono> measured_;
};

struct CaptureResult {
  uint64_t written = 0;
  std::optional<std::string> error;
};
// The capture loop: GET the stream and write it until a stop condition.
CaptureResult record(const CaptureJob& job);

class Recorder {
 public:
  explicit Recorder(fs::path root, std::shared_ptr<const Seams> seams = Seams::system());
  Recorder(Recorder&&) noexcept = default;
  Recorder& operator=(Recorder&&) noexcept = default;

  const fs::path& root() const { return root_; }

  // Padding of schedules in ms; the shell sets both before every tick.
  int64_t early = 0;
  int64_t late = 0;

  // Per-frame step. Answers true every time: the caller asks for a frame within a second.
  void tick(const std::optional<api::Account>& current, const std::vector<api::Account>& saved);

  std::expected<void, std::string> start(const api::Account& account, int64_t stream_id, std::string title,
                                         std::string channel, bool adult, int64_t duration_ms,
                                         std::optional<std::string> schedule_id, bool yields, int64_t yield_at);
  void stop();
  std::optional<LocalRecording> active() const;
  std::expected<void, std::string> delete_(std::string_view id);
  std::expected<void, std::string> move_to(const fs::path& folder);
  Play play_of(const LocalRecording& r) const;

  // Copies for drawing and tests.
  std::vector<RecordingSchedule> schedules() const;
  std::vector<LocalRecording> recordings() const;
  // Adds a schedule and saves the list (the scheduling calls use it).
  void add_schedule(RecordingSchedule s);

  // Disk figures, measured again when older than a second.
  DiskFigures figures();
  uint64_t used();

  std::shared_ptr<Shared> shared() const { return shared_; }
  const std::shared_ptr<const Seams>& seams() const { return seams_; }

 private:
  void measure_if_stale();
  void repair(int64_t now);

  fs::path root_;
  std::shared_ptr<const Seams> seams_;
  std::shared_ptr<Shared> shared_;
  uint64_t used_ = 0, free_ = 0, total_ = 0;
  std::optional<Mono> measured_;
  int64_t last_tick_ = 0;
  bool repaired_ = false;
};

}  // namespace tulvitv::localrec
