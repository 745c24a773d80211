/*
 * Runs scheduled and manual live captures, one at a time. `tick` finds the schedules whose padded
 * window has opened and calls `start`, which writes a record file, fills the shared `Work` and
 * spawns the capture thread. That thread streams the HTTP body through `PacketWriter` into the .ts
 * file, then writes the closing status, clears `active` and reloads the lists under the mutex. A
 * capture is ended from outside only through its atomic stop flag, which the writer checks between
 * buffers. The mutex is not recursive, so methods that lock it must not be called while it is
 * held.
 */
#include "localrec/recorder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "http.hpp"
#include "store/store.hpp"

namespace tulvitv::localrec {
namespace {

constexpr std::string_view kRecording = "Recording";
constexpr std::string_view kStarting = "Starting";
// `write_whole` sets this text as its error and `final_status` compares against it, so both must
// keep using the constant.
constexpr std::string_view kStorageLimit = "Storage limit reached";

// An empty file gives an empty string rather than nullopt, because only the input stream's bad bit
// counts as a read failure; the parser then decides what empty text means.
std::optional<std::string> read_small(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

uint64_t size_or_zero(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

std::string errno_text(int e) { return std::strerror(e); }

}  // namespace

// ---- Work -------------------------------------------------------------------------------------

std::vector<LocalRecording> load_recordings(const fs::path& root) {
  std::vector<LocalRecording> out;
  std::error_code ec;
  fs::directory_iterator it(root / "recordings", ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // The length test drops a file named just ".json", which has no id in front of the suffix.
    if (name.size() <= 5 || !name.ends_with(".json")) continue;
    auto bytes = read_small(it->path());
    if (!bytes) continue;
    auto r = read_recording(*bytes);
    if (r) out.push_back(std::move(*r));
  }
  return out;
}

// Replaces the cached list with what is on disk. The stable sort keeps the listing order for
// records with the same `created`. Callers hold the mutex, apart from the constructor, where
// nothing else can reach `Work` yet.
void Work::reload(const fs::path& root) {
  recordings = load_recordings(root);
  std::stable_sort(recordings.begin(), recordings.end(),
                   [](const LocalRecording& a, const LocalRecording& b) { return a.created > b.created; });
}

bool Work::save_schedules(const fs::path& root) {
  // Binds the file on first use when nothing has set its path, as in a `Work` that no Recorder
  // constructor filled.
  if (schedule_file.path().empty()) schedule_file = ListFile(root / "recording-schedules.json", false);
  return schedule_file.save(to_json(schedules));
}

// Saves the whole list even when no schedule has the id. The caller must already hold the mutex,
// since no lock is taken here.
void Work::set_status(const fs::path& root, std::string_view id, const std::string& status) {
  for (auto& s : schedules)
    if (s.id == id) s.status = status;
  save_schedules(root);
}

std::optional<LocalRecording> oldest(const std::vector<LocalRecording>& records, std::string_view own) {
  const LocalRecording* best = nullptr;
  for (const auto& r : records)
    if (r.id != own && (!best || r.created < best->created)) best = &r;
  if (!best) return std::nullopt;
  return *best;
}

// The order of the tests matters. No bytes means failure even after a stop, and a stop wins over
// an error, so the transport error that an aborted request leaves behind still ends as "Saved".
std::string final_status(bool stopped, const std::optional<std::string>& error, uint64_t bytes) {
  if (bytes == 0) return "Failed — no video recorded";
  if (stopped) return "Saved";
  if (!error) return "Stream ended";
  if (*error == kStorageLimit) return "Stopped — storage limit reached";
  return "Interrupted — stream or storage unavailable";
}

// A kept capture turns "Saved" into "Recorded — Saved"; without video the failure text stands
// alone.
std::string schedule_after(const std::string& text, bool kept) {
  return kept ? "Recorded — " + text : text;
}

std::pair<int64_t, int64_t> padded(const std::vector<RecordingSchedule>& list, const RecordingSchedule& s,
                                   int64_t early, int64_t late) {
  // The late padding is cut at the earliest scheduled program that starts inside it. For a program
  // ending at 21:00 with 5 minutes of padding, another one starting at 21:02 gives an end of
  // 21:02. The program's own end is never cut here.
  int64_t end = s.endMs + late;
  for (const auto& x : list)
    if (x.status == scheduled() && x.startMs >= s.endMs && x.startMs <= end) end = x.startMs;
  // The early padding gives way to the late padding of programs that end before this one starts.
  // With 10 minutes early and 3 late, a 20:00 program after one that ended at 19:55 starts at
  // 19:58. The inner min keeps a neighbour from pushing the start past the program's own.
  int64_t start = s.startMs - early;
  for (const auto& x : list) {
    if (x.id == s.id) continue;
    if (x.status != kStarting && x.status != scheduled() && x.status != kRecording) continue;
    if (x.endMs <= s.startMs) start = std::max(start, std::min(x.endMs + late, s.startMs));
  }
  // Fits the window into `kMaxDuration`, 4 hours, by giving up early padding first. A 20:00–23:55
  // program padded to 19:50–00:00 becomes 20:00–00:00. A 5-hour program keeps its start and loses
  // its last hour.
  start = std::min(std::max(start, end - kMaxDuration), s.startMs);
  end = std::min(end, start + kMaxDuration);
  return {start, end};
}

// ---- Capture ----------------------------------------------------------------------------------

bool PacketWriter::time_up() const {
  // Two clocks bound the capture: the monotonic deadline holds if the wall clock is set back, and
  // the wall-clock end, with 5 seconds of slack, holds if the monotonic clock falls behind it.
  return job_.seams->mono() >= job_.deadline || job_.seams->now_ms() >= job_.ends_at + 5000;
}

// When the disk can't be read, free and total become 0, which sends the next write to `make_room`,
// and that refuses on a total of 0.
void PacketWriter::measure() {
  auto d = disk(*job_.seams, job_.root);
  free_ = d ? d->free : 0;
  total_ = d ? d->total : 0;
  used_ = used_bytes(job_.root);
  measured_ = job_.seams->mono();
}

// Deletes other recordings, oldest first, until `whole` more bytes fit both disk rules. It works
// on the files alone and takes no lock, so the list in `Work` catches up at the next reload.
bool PacketWriter::make_room(uint64_t whole) {
  for (;;) {
    auto records = load_recordings(job_.root);
    uint64_t others = 0;
    for (const auto& r : records)
      if (r.id != job_.record.id) others += size_or_zero(ts_path(job_.root, r.id));
    if (total_ == 0) return false;
    // Works out the best case before deleting anything: if this capture alone would pass the cap,
    // or the disk would stay too full with all other recordings gone, nothing is sacrificed. The
    // sum saturates at UINT64_MAX instead of wrapping.
    uint64_t used_own = used_ > others ? used_ - others : 0;
    uint64_t free_all = free_ + others < free_ ? UINT64_MAX : free_ + others;
    if (used_own > kRecordingsCap - std::min(kRecordingsCap, whole) || free_all < whole + kKeepFree) return false;
    auto victim = oldest(records, job_.record.id);
    if (!victim) return false;
    std::error_code ec;
    // The video goes before its record, so a failed removal leaves the recording listed. A video
    // that is already missing is no obstacle to dropping its record.
    fs::remove(ts_path(job_.root, victim->id), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return false;
    fs::remove(json_path(job_.root, victim->id), ec);
    // Real figures replace the estimates, as the space a deletion frees is not assumed. If it is
    // not enough, the loop lists the records again and takes the next oldest.
    measure();
    if (!(free_ < whole + kKeepFree || used_ > kRecordingsCap - std::min(kRecordingsCap, whole))) return true;
  }
}

bool PacketWriter::write_whole(size_t whole) {
  // Every packet is checked before any is written, so one bad sync byte rejects the whole batch
  // and the file keeps only valid packet starts.
  for (size_t i = 0; i < whole; i += kPacket) {
    if (static_cast<unsigned char>(buf_[i]) != 0x47) {
      error_ = "Not a transport stream";
      return false;
    }
  }
  // The disk is measured at most once a second; in between, `free_` and `used_` are adjusted by
  // the bytes written here.
  if (!measured_ || job_.seams->mono() - *measured_ >= std::chrono::seconds(1)) measure();
  const uint64_t w = whole;
  // The cap is compared by subtraction, with the min keeping it from going below zero. For a full
  // buffer of 24,064 bytes, `used_` may be at most 9,999,975,936.
  if (free_ < w + kKeepFree || used_ > kRecordingsCap - std::min(kRecordingsCap, w)) {
    if (!make_room(w)) {
      error_ = std::string(kStorageLimit);
      return false;
    }
  }
  free_ = free_ > w ? free_ - w : 0;
  // Flushing each batch makes a full disk show up here, with its errno, rather than at the final
  // close.
  if (std::fwrite(buf_, 1, whole, file_) != whole || std::fflush(file_) != 0) {
    error_ = errno_text(errno);
    return false;
  }
  used_ += w;
  written_ += w;
  // Moves the incomplete packet, at most 187 bytes, to the front so that the next piece continues
  // it.
  std::memmove(buf_, buf_ + whole, filled_ - whole);
  filled_ -= whole;
  return true;
}

bool PacketWriter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    if (job_.stop->load() || time_up()) return false;
    // There is always room: what stays behind after a write is shorter than one packet. With 100
    // bytes waiting and 300 arriving, 376 are written and 24 wait. An incomplete packet at the end
    // of the stream is never written.
    size_t take = std::min(bytes.size(), kCaptureBuffer - filled_);
    std::memcpy(buf_ + filled_, bytes.data(), take);
    bytes.remove_prefix(take);
    filled_ += take;
    size_t whole = filled_ / kPacket * kPacket;
    if (whole == 0) continue;
    if (!write_whole(whole)) return false;
  }
  return true;
}

// Blocks until the stream ends, fails or is stopped. The file is opened only after a status below
// 400, so a refused request neither creates nor truncates a video file.
CaptureResult record(const CaptureJob& job) {
  CaptureResult out;
  std::FILE* file = nullptr;
  std::unique_ptr<PacketWriter> writer;
  http::Request req;
  req.url = job.url;
  req.connect_timeout = std::chrono::seconds(15);
  req.read_timeout = std::chrono::seconds(20);
  req.accept_gzip = false;
  // A recording runs for hours: no cap short of the disk rules.
  req.max_body = SIZE_MAX;
  req.reuse_connection = false;
  // A borrowed pointer: `job` holds the shared flag for as long as the request runs.
  req.cancel = job.stop.get();
  req.on_status = [&](long status, const std::vector<http::Header>&) {
    if (status >= 400) {
      out.error = "HTTP " + std::to_string(status);
      return false;
    }
    auto path = ts_path(job.root, job.record.id);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
      out.error = ec.message();
      return false;
    }
    file = std::fopen(path.c_str(), "wb");
    if (!file) {
      out.error = errno_text(errno);
      return false;
    }
    writer = std::make_unique<PacketWriter>(job, file);
    return true;
  };
  req.on_body = [&](std::string_view chunk) { return writer && writer->feed(chunk); };
  auto r = http::perform(req);
  if (!r && !out.error && !(job.stop->load() && r.error().code == 42 /* aborted by the stop flag */))
    out.error = http::code_text(r.error().code);
  if (writer) {
    // The writer's error replaces the transport's, because a refused body chunk can surface as a
    // generic transfer failure while the writer knows the real cause.
    out.written = writer->written();
    if (writer->error()) out.error = writer->error();
  }
  if (file) std::fclose(file);
  // Reaching the time limit counts as a stop, so `final_status` answers "Saved" whatever error the
  // aborted transfer left.
  if (job.seams->mono() >= job.deadline || job.seams->now_ms() >= job.ends_at + 5000) job.stop->store(true);
  return out;
}

namespace {

// The capture thread's body: capture, then write the closing record under the lock.
void capture_thread(const CaptureJob& job) {
  CaptureResult res = record(job);
  const bool stopped = job.stop->load();
  const std::string closing = final_status(stopped, res.error, res.written);
  {
    // Closing record, schedule status, `active` and the lists change under one lock, so the UI
    // thread can't see a free recorder with a stale list or schedule.
    std::lock_guard lock(job.shared->mu);
    Work& w = job.shared->work;
    if (res.written > 0) {
      LocalRecording r = job.record;
      r.status = closing;
      r.ended = job.seams->now_ms();
      r.bytes = res.written;
      (void)write_json(json_path(job.root, r.id), r);
    } else {
      // Without a single whole packet there is nothing to play, so both the video and its record
      // disappear and only the schedule keeps the failure text.
      std::error_code ec;
      fs::remove(ts_path(job.root, job.record.id), ec);
      fs::remove(json_path(job.root, job.record.id), ec);
    }
    if (job.schedule_id) w.set_status(job.root, *job.schedule_id, schedule_after(closing, res.written > 0));
    w.active.reset();
    w.reload(job.root);
  }
  // Called after the lock is released, since drawing reads the lists through the same mutex.
  job.seams->repaint();
}

}  // namespace

// ---- Recorder ---------------------------------------------------------------------------------

Recorder::Recorder(fs::path root, std::shared_ptr<const Seams> seams)
    : root_(std::move(root)), seams_(std::move(seams)), shared_(std::make_shared<Shared>()) {
  auto file = root_ / "recording-schedules.json";
  auto loaded = load_schedules(file);
  Work& w = shared_->work;
  w.schedules = std::move(loaded.list);
  // Passes on whether the file exists but couldn't be read, which the empty list alone would not
  // show.
  w.schedule_file = ListFile(file, loaded.bad);
  w.reload(root_);
}

// Throttles the folder scan and disk query to once a second. These fields belong to the Recorder,
// separate from the writer's own figures, and need no lock on the UI thread.
void Recorder::measure_if_stale() {
  auto now = seams_->mono();
  if (measured_ && now - *measured_ < std::chrono::seconds(1)) return;
  used_ = used_bytes(root_);
  auto d = disk(*seams_, root_);
  free_ = d ? d->free : 0;
  total_ = d ? d->total : 0;
  measured_ = now;
}

DiskFigures Recorder::figures() {
  measure_if_stale();
  return {total_, free_};
}

uint64_t Recorder::used() {
  measure_if_stale();
  return used_;
}

// Settles what an earlier run left open. Schedules caught in "Starting" or "Recording" become
// interrupted and those whose program has ended become missed. Records still marked "Recording"
// get the size their file really has; their `ended` stays as it was, so no length is invented.
void Recorder::repair(int64_t now) {
  std::lock_guard lock(shared_->mu);
  Work& w = shared_->work;
  for (auto& s : w.schedules) {
    if (s.status == kStarting || s.status == kRecording) s.status = "Interrupted — device restarted";
    else if (s.status == scheduled() && s.endMs <= now) s.status = "Missed — device or app unavailable during program";
  }
  w.save_schedules(root_);
  for (auto r : load_recordings(root_)) {
    if (r.status != kRecording) continue;
    r.status = "Interrupted — app or device stopped";
    r.bytes = size_or_zero(ts_path(root_, r.id));
    (void)write_json(json_path(root_, r.id), r);
  }
  w.reload(root_);
}

void Recorder::tick(const std::optional<api::Account>& current, const std::vector<api::Account>& saved) {
  const int64_t now = seams_->now_ms();
  if (!repaired_) {
    repaired_ = true;
    repair(now);
  }
  if (now - last_tick_ < 1000) return;
  last_tick_ = now;

  struct Due {
    RecordingSchedule s;  // with the padded window as start and end
    int64_t prog_start, prog_end;
  };
  // Due schedules are copied with their padded windows, because the loop below takes the lock
  // again and changes statuses, as does `start`. The real program times are kept beside them for
  // the yield and missed decisions.
  std::vector<Due> due;
  {
    std::lock_guard lock(shared_->mu);
    const auto& list = shared_->work.schedules;
    for (const auto& s : list) {
      if (s.status != scheduled()) continue;
      auto [ps, pe] = padded(list, s, early, late);
      if (ps > now) continue;
      Due d{s, s.startMs, s.endMs};
      d.s.startMs = ps;
      d.s.endMs = pe;
      due.push_back(std::move(d));
    }
  }

  for (const auto& d : due) {
    const int64_t pe = d.s.endMs, s = d.prog_start, e = d.prog_end;
    bool running = false, ending = false, must_yield = false;
    std::shared_ptr<std::atomic<bool>> stop_flag;
    {
      std::lock_guard lock(shared_->mu);
      const Work& w = shared_->work;
      running = w.active.has_value();
      stop_flag = w.stop;
      // A capture counts as ending once its flag is set or less than about 2 seconds remain. The
      // waiting schedule then keeps its status and is tried again on the next tick instead of
      // being marked missed.
      ending = w.stop->load() ||
               (w.deadline && (seams_->mono() + std::chrono::seconds(2) >= *w.deadline || w.ends_at <= now + 2000));
      must_yield = w.yield_at && now >= *w.yield_at;
    }
    if (running && ending && now < pe) continue;
    // Takes the mutex itself, so it must be called outside any locked block.
    auto set = [&](const std::string& status) {
      std::lock_guard lock(shared_->mu);
      shared_->work.set_status(root_, d.s.id, status);
    };
    if (!running) {
      if (pe <= now) {
        set("Missed — program ended");
        continue;
      }
      set(std::string(kStarting));
      // An account qualifies only with a password and the schedule's owner. The current account is
      // preferred, then the first saved match.
      auto fits = [&](const api::Account& a) { return !a.password.empty() && owner(a) == d.s.owner; };
      std::optional<api::Account> acc;
      if (current && fits(*current)) acc = current;
      else
        for (const auto& a : saved)
          if (fits(a)) {
            acc = a;
            break;
          }
      if (!acc) {
        set(current ? "Missed — its provider is no longer saved on this device." : "Missed — Sign in first.");
        continue;
      }
      // Records for what is left of the padded window and lets the capture yield from the real
      // program end, so its late padding can be given up to another program.
      auto r = start(*acc, d.s.streamId, d.s.title, d.s.channel, d.s.adult, pe - now, d.s.id, true, e);
      // This overrides the "Scheduled" status that `start` restores when the thread can't be
      // spawned, so a failed start is not repeated every second.
      if (!r) set("Missed — " + r.error());
      continue;
    }
    // Only the early padding has been reached, so the schedule can still wait for the running
    // capture to finish.
    if (now < s) continue;
    if (must_yield) {
      // Only asks the capture to end. The schedule stays "Scheduled", and a later tick starts it
      // once `active` is cleared.
      stop_flag->store(true);
      continue;
    }
    set(now < pe ? "Missed — another recording is running" : "Missed — program ended");
  }
}

std::expected<void, std::string> Recorder::start(const api::Account& account, int64_t stream_id, std::string title,
                                                 std::string channel, bool adult, int64_t duration_ms,
                                                 std::optional<std::string> schedule_id, bool yields,
                                                 int64_t yield_at) {
  measure_if_stale();
  {
    std::lock_guard lock(shared_->mu);
    if (shared_->work.active)
      return std::unexpected(std::string("A recording is already in progress. One recording can run at a time."));
  }
  // A disk that couldn't be measured has a total of 0 and is refused here too.
  if (total_ <= kMinVolume)
    return std::unexpected(std::string("Recording needs a device with more than 32 GB of storage."));
  const int64_t now = seams_->now_ms();
  LocalRecording rec;
  rec.id = store::uuid();
  rec.owner = owner(account);
  rec.title = title.empty() ? std::string(kRecording) : std::move(title);
  rec.channel = std::move(channel);
  rec.created = now;
  rec.ended = 0;
  rec.status = std::string(kRecording);
  rec.adult = adult;
  rec.bytes = 0;
  (void)write_json(json_path(root_, rec.id), rec);

  // Each capture gets a new flag, so a stop meant for an earlier one can't reach it.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Anything from 1 second to 4 hours is accepted; a zero or negative duration becomes 1 second.
  const int64_t duration = std::clamp<int64_t>(duration_ms, 1000, kMaxDuration);
  const Mono deadline = seams_->mono() + std::chrono::milliseconds(duration);
  const int64_t ends_at = now + duration;

  CaptureJob job;
  {
    std::lock_guard lock(shared_->mu);
    Work& w = shared_->work;
    w.active = rec;
    w.stop = stop;
    w.deadline = deadline;
    w.ends_at = ends_at;
    // A yield time at or after the end would have no effect, so it is left empty.
    w.yield_at = yields && yield_at < ends_at ? std::optional<int64_t>(yield_at) : std::nullopt;
    if (schedule_id) w.set_status(root_, *schedule_id, std::string(kRecording));
    w.reload(root_);
  }
  job.root = root_;
  job.url = account.live_url(stream_id, "ts");
  job.record = rec;
  job.deadline = deadline;
  job.ends_at = ends_at;
  job.stop = stop;
  job.shared = shared_;
  job.schedule_id = schedule_id;
  job.seams = seams_;
  if (!seams_->spawn("recording", [job = std::move(job)] { capture_thread(job); })) {
    // Nothing will ever close this capture: undo it now rather than leave "Recording" set until
    // the next start of the program.
    std::lock_guard lock(shared_->mu);
    Work& w = shared_->work;
    w.active.reset();
    std::error_code ec;
    fs::remove(json_path(root_, rec.id), ec);
    // Undoes the "Recording" status set above, so the schedule isn't left tied to a capture that
    // never ran.
    if (schedule_id) w.set_status(root_, *schedule_id, scheduled());
    w.reload(root_);
    return std::unexpected(std::string("Couldn't start the recording."));
  }
  return {};
}

void Recorder::stop() {
  std::lock_guard lock(shared_->mu);
  shared_->work.stop->store(true);
}

std::optional<LocalRecording> Recorder::active() const {
  std::lock_guard lock(shared_->mu);
  return shared_->work.active;
}

std::vector<RecordingSchedule> Recorder::schedules() const {
  std::lock_guard lock(shared_->mu);
  return shared_->work.schedules;
}

std::vector<LocalRecording> Recorder::recordings() const {
  std::lock_guard lock(shared_->mu);
  return shared_->work.recordings;
}

void Recorder::add_schedule(RecordingSchedule s) {
  std::lock_guard lock(shared_->mu);
  shared_->work.schedules.push_back(std::move(s));
  shared_->work.save_schedules(root_);
}

std::expected<void, std::string> Recorder::delete_(std::string_view id) {
  std::lock_guard lock(shared_->mu);
  Work& w = shared_->work;
  if (w.active && w.active->id == id) return std::unexpected(std::string("Stop the recording before deleting it."));
  // Ids come from record files; one that could leave the folder names nothing of ours.
  if (safe_id(id)) {
    std::error_code ec;
    // The record is removed only after the video is gone, so a file that can't be deleted stays
    // listed and can be tried again.
    fs::remove(ts_path(root_, id), ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      return std::unexpected(
          std::string("Couldn't delete the video file. Close it if it's open in a player, then try again."));
    fs::remove(json_path(root_, id), ec);
  }
  w.reload(root_);
  return {};
}

// Switches to another folder for later recordings; the existing videos and their records stay
// where they are. The target is proven writable before anything changes.
std::expected<void, std::string> Recorder::move_to(const fs::path& folder) {
  {
    std::lock_guard lock(shared_->mu);
    if (shared_->work.active)
      return std::unexpected(std::string("A recording is running. Change the folder once it has finished."));
  }
  const std::string shown = folder.string();
  std::error_code ec;
  fs::create_directories(folder / "recordings", ec);
  if (ec) return std::unexpected("TulviTV can't save to " + shown + " (" + ec.message() + ").");
  if (!fs::is_directory(folder, ec)) return std::unexpected(shown + " isn't there. If it's a network share, connect to it first.");
  {
    auto check = folder / ".tulvitv-write-check";
    std::FILE* f = std::fopen(check.c_str(), "wb");
    int err = f ? 0 : errno;
    // Write and close are both checked, as a full disk or network share may report its error only
    // on close.
    if (f && (std::fwrite("ok", 1, 2, f) != 2)) err = errno ? errno : EIO;
    if (f && std::fclose(f) != 0 && !err) err = errno;
    if (err) {
      fs::remove(check, ec);
      return std::unexpected("TulviTV can't save to " + shown + " (" + errno_text(err) + ").");
    }
    fs::remove(check, ec);
  }
  // The folder in use: nothing to move. Copying would duplicate every schedule and then delete
  // the file just written.
  std::error_code eq;
  if (fs::equivalent(folder, root_, eq) && !eq) {
    // Forces fresh disk figures on the next query even though the folder is unchanged.
    measured_.reset();
    return {};
  }
  std::vector<RecordingSchedule> copied;
  {
    std::lock_guard lock(shared_->mu);
    copied = shared_->work.schedules;
  }
  // The new Recorder loads any schedules already in the target folder, and the copied ones are
  // added after them.
  Recorder next(folder, seams_);
  if (!copied.empty()) {
    bool written = false;
    {
      std::lock_guard lock(next.shared_->mu);
      Work& nw = next.shared_->work;
      // Only pending entries move along; finished and missed ones are dropped.
      for (auto& s : copied)
        if (s.status == scheduled()) nw.schedules.push_back(std::move(s));
      written = nw.save_schedules(folder);
    }
    // The old list goes only once the new one is on disk.
    if (written) fs::remove(root_ / "recording-schedules.json", ec);
  }
  // The padding is copied because the whole object is replaced. The new one also starts with
  // `repaired_` false, so the next tick repairs the new folder's records.
  next.early = early;
  next.late = late;
  *this = std::move(next);
  return {};
}

Play Recorder::play_of(const LocalRecording& r) const {
  Play p;
  std::string path = ts_path(root_, r.id).string();
  p.path = path;
  p.title = r.title;
  p.note = "Recorded on this device";
  p.adult = r.adult;
  // The file's own timestamps may not say how long it is (a stream that restarts its clock): the
  // record's start and end do.
  if (r.ended > r.created) p.length_s = static_cast<double>(r.ended - r.created) / 1000.0;
  // Without an end (the program stopped while it recorded) the player estimates the length from
  // the file's size and the byte rate it plays at.
  p.bytes = size_or_zero(path);
  // If the file can't be sized or is empty, the byte count saved at the end of the capture stands
  // in.
  if (p.bytes == 0) p.bytes = r.bytes;
  return p;
}

}  // namespace tulvitv::localrec
