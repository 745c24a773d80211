/*
 * Turns the recorder's records into the rows of the Recordings list and words the texts around
 * them. merge copies the running capture, the schedules and the kept recordings into one vector
 * sorted by start; hide_locked then blanks adult rows in place, and must run before the rows are
 * shown. Rec's own methods derive the second line and the actions from the stored fields. Nothing
 * here keeps state between calls.
 */
#include "app/myrecs/rules.hpp"

#include <algorithm>
#include <cstdio>

#include "api/xmltv.hpp"

namespace tulvitv::app::myrecs {

std::string gb1(uint64_t bytes) {
  // Integer arithmetic rounds half up at one decimal without a binary fraction's surprises.
  const uint64_t tenths = bytes / 100'000'000 + (bytes % 100'000'000 >= 50'000'000 ? 1 : 0);
  // 2,340,000,000 bytes are 23 tenths, "2.3"; 2,350,000,000 round up to 24, "2.4". Anything under
  // 50,000,000 reads "0.0".
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

namespace {

// Drops a zero decimal only: "10.0" becomes "10", while "2.5" stays.
std::string gb_short(uint64_t bytes) {
  std::string s = gb1(bytes);
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  return s;
}

// Seconds toward zero, as the list's start column.
int64_t secs(int64_t ms) { return ms / 1000; }

}  // namespace

const std::string& Rec::id() const {
  if (const auto* r = std::get_if<localrec::LocalRecording>(&source)) return r->id;
  return std::get<localrec::RecordingSchedule>(source).id;
}

bool Rec::adult() const {
  if (const auto* r = std::get_if<localrec::LocalRecording>(&source)) return r->adult;
  return std::get<localrec::RecordingSchedule>(source).adult;
}

std::vector<Rec> merge(const std::optional<localrec::LocalRecording>& active,
                       const std::vector<localrec::RecordingSchedule>& schedules,
                       const std::vector<localrec::LocalRecording>& recordings) {
  std::vector<Rec> rows;
  rows.reserve(schedules.size() + recordings.size() + 1);
  if (active) {
    // Shares the "d:" prefix with saved rows, so a selected capture stays selected once it is
    // listed as a recording with the same id.
    rows.push_back({From::Active, *active, "d:" + active->id, active->title, api::clean_name(active->channel),
                    "Recording", secs(active->created), 0});
  }
  for (const auto& s : schedules) {
    // The running capture's own schedule entry: the Active row stands for it.
    if (s.status == "Starting" || s.status == "Recording") continue;
    rows.push_back({From::Schedule, s, "s:" + s.id, s.title, api::clean_name(s.channel), s.status, secs(s.startMs), 0});
  }
  for (const auto& r : recordings)
    rows.push_back({From::Saved, r, "d:" + r.id, r.title, api::clean_name(r.channel), r.status, secs(r.created), r.bytes});
  // Being stable, the sort leaves rows with equal starts in the order they were added: capture,
  // schedules, recordings.
  std::stable_sort(rows.begin(), rows.end(), [](const Rec& a, const Rec& b) { return a.start > b.start; });
  return rows;
}

std::string Rec::line() const {
  std::string out;
  out.reserve(channel.size() + status.size() + 40);
  auto part = [&](std::string_view p) {
    // Empty parts add no separator, so a locked row without its channel starts at "This computer".
    if (p.empty()) return;
    if (!out.empty()) out += " · ";
    out += p;
  };
  part(channel);
  part("This computer");
  part(status);
  if (bytes != 0) part(gb1(bytes) + " GB");
  return out;
}

// `confirming` changes only the label of a saved row's delete; the action stays Do::Delete and the
// caller decides whether it arms or deletes.
std::vector<std::pair<std::string, Do>> Rec::actions(bool confirming) const {
  switch (from) {
    case From::Saved: return {{"Play", Do::Play}, {confirming ? "Confirm Delete" : "Delete…", Do::Delete}};
    case From::Active: return {{"Stop Recording", Do::Stop}};
    case From::Schedule:
      return {{status == localrec::scheduled() ? "Cancel Recording" : "Dismiss", Do::Stop}};
  }
  return {};
}

std::string storage_line(uint64_t used, uint64_t free) {
  constexpr uint64_t kAside = 10'000'000'000;
  std::string line = "Using " + gb_short(used) + " GB of " + gb_short(kAside) + " GB set aside";
  // Warns when free space is below what is left of the 10 GB plus 5 GB: with 4 GB used the limit
  // is 11 GB, so 8 GB free gives a warning. Past 10 GB used the limit stays at 5 GB, which also
  // keeps the unsigned subtraction from wrapping. A free figure of 0 gives no warning.
  const uint64_t threshold = used <= kAside ? 15'000'000'000 - used : 5'000'000'000;
  if (free != 0 && free < threshold) line += " · only " + gb_short(free) + " GB free on this computer";
  return line;
}

// Only the title and channel change; key and source stay, so selection and actions still work on a
// locked row.
void hide_locked(std::vector<Rec>& rows, bool locked) {
  if (!locked) return;
  for (auto& r : rows) {
    if (!r.adult()) continue;
    r.title = std::string(kLockedTitle);
    r.channel.clear();
  }
}

}  // namespace tulvitv::app::myrecs
