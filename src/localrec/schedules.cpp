/*
 * Turns a chosen programme or length into a running capture or a stored schedule, and answers with
 * the text for the user. Programmes that have begun and menu picks go to `rec.start`; future ones
 * join the shared schedule list, which is saved at once. Schedules also limit captures, because
 * `late_end` cuts the padding at the next planned start. The list is read and changed under
 * `shared->mu`; `late_end` takes that lock itself, so it is called while the lock is not held.
 */
#include "localrec/schedules.hpp"

#include <algorithm>
#include <ctime>

#include "store/store.hpp"

namespace tulvitv::localrec {
namespace {

constexpr std::string_view kTooSmall = "Recording needs a device with more than 32 GB of storage.";
constexpr std::string_view kScheduledMsg =
    "Recording scheduled on this computer (saved to its storage). Keep it on and awake with TulviTV open; a "
    "sleeping computer does not record. Find it in Watch TV › Recordings.";

// From 60 up only full hours are said, which fits the menu's lengths: 240 gives "for 4 h", 30
// gives "for 30 min".
std::string length_said(int minutes) {
  return minutes > 59 ? "for " + std::to_string(minutes / 60) + " h" : "for " + std::to_string(minutes) + " min";
}

bool too_small(Recorder& rec) { return rec.figures().total <= kMinVolume; }

}  // namespace

// For example, -1 ms divides to 0 with a negative rest, so it becomes second -1, in the last
// minute of 1969.
std::string clock(int64_t ms) {
  // Whole seconds toward minus infinity, so that a stamp before 1970 keeps its minute.
  const int64_t secs = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return {};
  char buf[32];
  if (std::strftime(buf, sizeof buf, "%I:%M %p", &tm) == 0) return {};
  std::string out = buf;
  // `%I` pads to two digits, so "09:05 PM" becomes "9:05 PM"; a 12-hour clock has no hour 00, so
  // one zero is enough.
  if (out.starts_with('0')) out.erase(0, 1);
  return out;
}

std::optional<std::string> guide_label(Recorder& rec, int64_t start_ms, int64_t end_ms) {
  const int64_t now = rec.seams()->now_ms();
  if (now >= end_ms) return std::nullopt;
  if (too_small(rec)) return std::nullopt;
  if (now < start_ms) return "Schedule Recording on This Device (Leave It On)";
  return "Record the Rest of This Show on This Device";
}

// Each hit lowers `p`, so the list needs no order: with 5 minutes of padding after 21:00, starts
// at 21:04 and then 21:02 give 21:02. A start exactly at `end_ms` leaves no padding.
int64_t late_end(const Recorder& rec, int64_t end_ms) {
  auto shared = rec.shared();
  std::lock_guard lock(shared->mu);
  int64_t p = end_ms + rec.late;
  for (const auto& s : shared->work.schedules)
    if (s.status == scheduled() && s.startMs >= end_ms && s.startMs <= p) p = s.startMs;
  return p;
}

std::string record_programme(Recorder& rec, const api::Account& account, int64_t stream_id,
                             const std::string& channel, const std::string& title, int64_t start_ms,
                             int64_t end_ms, bool adult) {
  if (start_ms <= rec.seams()->now_ms()) {
    const int64_t c = late_end(rec, end_ms);
    const int64_t now = rec.seams()->now_ms();
    auto r = rec.start(account, stream_id, title, channel, adult, std::min(c - now, kMaxDuration), std::nullopt,
                       true, end_ms);
    if (!r) return r.error();
    return "Recording on this device (saved to its storage) until " + clock(c) +
           ". Keep it on; find it in Watch TV › Recordings.";
  }
  const bool small = too_small(rec);
  auto shared = rec.shared();
  std::lock_guard lock(shared->mu);
  Work& w = shared->work;
  // Read again under the lock, because the programme may have begun since the first look, and only
  // a future start may enter the list.
  const int64_t now = rec.seams()->now_ms();
  if (small) return std::string(kTooSmall);
  if (start_ms <= now) return "This program has already started.";
  if (end_ms - start_ms > kMaxDuration) return "Recordings can be up to 4 hours long.";
  // Touching times do not clash: 20:00 to 21:00 and 21:00 to 22:00 may both be planned. The late
  // padding is not counted, since it gives way to the next start.
  for (const auto& s : w.schedules)
    if (s.status == scheduled() && s.startMs < end_ms && start_ms < s.endMs)
      return "Another recording is scheduled then. Only one recording can run at a time.";
  RecordingSchedule s;
  s.id = store::uuid();
  s.owner = owner(account);
  s.streamId = stream_id;
  s.title = title;
  s.channel = channel;
  s.startMs = start_ms;
  s.endMs = end_ms;
  s.adult = adult;
  s.status = scheduled();
  w.schedules.push_back(std::move(s));
  w.save_schedules(rec.root());
  return std::string(kScheduledMsg);
}

RecordMenu record_menu(Recorder& rec, const std::string& channel,
                       const std::optional<std::pair<std::string, int64_t>>& on_now) {
  RecordMenu menu;
  if (too_small(rec)) {
    menu.notice = std::string(kTooSmall);
    return menu;
  }
  const int64_t now = rec.seams()->now_ms();
  if (on_now && now < on_now->second) {
    const int64_t v = late_end(rec, on_now->second);
    const std::string until = clock(v);
    // The length runs from now to the padded end. This is the only entry that yields;
    // `record_pick` hands that mark to the recorder with the programme's end.
    menu.entries.push_back({"●  This Show: " + on_now->first, "Until " + until + " · saves to this device",
                            on_now->first, "until " + until, v - now, true});
  }
  static constexpr std::pair<int, std::string_view> kLengths[] = {
      {30, "30 Minutes"}, {60, "1 Hour"}, {120, "2 Hours"}, {240, "4 Hours"}};
  for (const auto& [minutes, label] : kLengths)
    menu.entries.push_back({std::string(label), "Saves to this device", channel, length_said(minutes),
                            int64_t{minutes} * 60'000, false});
  return menu;
}

std::string record_pick(Recorder& rec, const api::Account& account, int64_t stream_id, const std::string& channel,
                        bool adult, const MenuEntry& picked, int64_t yield_at) {
  auto r = rec.start(account, stream_id, picked.title, channel, adult, std::min(picked.duration_ms, kMaxDuration),
                     std::nullopt, picked.yields, yield_at);
  if (!r) return r.error();
  return "Recording " + picked.title + " " + picked.said +
         " on this device (saved to its storage). Keep it on; find it in Watch TV › Recordings.";
}

void remove_schedule(Recorder& rec, std::string_view id) {
  auto shared = rec.shared();
  std::lock_guard lock(shared->mu);
  Work& w = shared->work;
  std::erase_if(w.schedules, [&](const RecordingSchedule& s) { return s.id == id; });
  w.save_schedules(rec.root());
}

Mine mine(const Recorder& rec, const std::optional<api::Account>& account) {
  // A real owner key has 64 hex digits, so the empty key matches only records without an owner.
  const std::string key = account ? owner(*account) : std::string();
  Mine out;
  auto shared = rec.shared();
  std::lock_guard lock(shared->mu);
  const Work& w = shared->work;
  if (w.active && w.active->owner == key) out.active = w.active;
  for (const auto& s : w.schedules)
    if (s.owner == key) out.schedules.push_back(s);
  std::stable_sort(out.schedules.begin(), out.schedules.end(),
                   [](const RecordingSchedule& a, const RecordingSchedule& b) { return a.startMs < b.startMs; });
  // The running capture is left out by id, so it cannot show both as active and as a finished
  // recording.
  for (const auto& r : w.recordings)
    if (r.owner == key && !(w.active && w.active->id == r.id)) out.recordings.push_back(r);
  return out;
}

}  // namespace tulvitv::localrec
