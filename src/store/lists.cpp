// The user's lists in the working set: favourites, hidden categories, resume points, recently
// watched channels, recent searches, reminders and shuffle sets. The lists are short; every
// operation is a linear pass.
#include <algorithm>

#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::store {

namespace {
constexpr int64_t kResumeFloorMs = 30'000;
constexpr size_t kResumeCap = 200;
constexpr size_t kRecentCap = 10;
constexpr size_t kSeenCap = 30;
constexpr size_t kSearchCap = 8;
}  // namespace

// --- Favourites and hidden categories ---

std::string Fav::key() const { return kind + ":" + std::to_string(id); }

// Identity is the key alone, so a stored entry is removed even when `f` carries a different name
// or image. The caller's copy is then discarded.
bool Store::toggle_fav(Fav f) {
  const std::string key = f.key();
  auto found = std::find_if(favorites.begin(), favorites.end(),
                            [&](const Fav& e) { return e.key() == key; });
  if (found != favorites.end()) {
    favorites.erase(found);
    return false;
  }
  favorites.push_back(std::move(f));
  return true;
}

bool Store::has_fav(std::string_view kind, int64_t id) const {
  // Tests the same two fields that `Fav::key` joins, without building a string for each entry.
  return std::any_of(favorites.begin(), favorites.end(),
                     [&](const Fav& e) { return e.kind == kind && e.id == id; });
}

bool Store::is_fav(std::string_view kind, int64_t id) const {
  // Kids mode shows no favourites, whatever the list holds.
  return !kids && has_fav(kind, id);
}

void Store::move_fav(size_t from, size_t to) {
  // An empty list ends here too, since every index is then out of range.
  if (from >= favorites.size() || to >= favorites.size() || from == to) return;
  auto first = favorites.begin();
  // One rotation of the span between the two positions shifts the entries in between by one and
  // keeps their order. With A B C D, moving 0 to 2 gives B C A D, and moving 2 to 0 gives C A B D.
  if (from < to)
    std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1,
                first + static_cast<std::ptrdiff_t>(to) + 1);
  else
    std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                first + static_cast<std::ptrdiff_t>(from) + 1);
}

std::string Store::hidden_key(api::Kind kind, std::string_view category_id) {
  std::string out(api::kind_name(kind));
  out += ':';
  out += category_id;
  return out;
}

// --- Resume points ---

float Resume::progress() const {
  // Avoids dividing by zero; the clamp below handles a position outside the known length.
  if (duration_ms <= 0) return 0.0f;
  float f = static_cast<float>(position_ms) / static_cast<float>(duration_ms);
  return std::clamp(f, 0.0f, 1.0f);
}

bool Resume::finished() const {
  if (duration_ms <= 0) return false;
  // Whichever limit comes first decides. At 100 s the last ten seconds begin at 90 s, before the
  // 95 s mark; at 7200 s the 95 % mark, 6840 s, comes first.
  return static_cast<double>(position_ms) > 0.95 * static_cast<double>(duration_ms) ||
         position_ms > duration_ms - 10'000;
}

void Store::save_resume(Resume r) {
  // Returns before the erase, so a stored point for this key survives a new one under 30 s.
  if (r.position_ms < kResumeFloorMs) return;
  // Must precede the finished check: this erase is what takes a finished film's earlier point off
  // the list.
  std::erase_if(resumes, [&](const Resume& e) { return e.key == r.key; });
  // A film watched to its end leaves the list; an episode stays, marked finished by its numbers.
  if (r.kind == "Movie" && r.finished()) return;
  resumes.push_back(std::move(r));
  // Sorting before the cut means that the entries dropped are those with the oldest `updated`,
  // which may include the new one.
  std::stable_sort(resumes.begin(), resumes.end(),
                   [](const Resume& a, const Resume& b) { return a.updated > b.updated; });
  if (resumes.size() > kResumeCap) resumes.resize(kResumeCap);
}

std::optional<Resume> Store::resume_for(std::string_view key) const {
  // Returns a copy, so later changes to the list don't affect it.
  for (const auto& e : resumes)
    if (e.key == key) return e;
  return std::nullopt;
}

// --- Recently watched channels and recent searches ---

void Store::add_recent(Recent r) {
  auto found = std::find_if(recent.begin(), recent.end(),
                            [&](const Recent& e) { return e.stream_id == r.stream_id; });
  if (found != recent.end()) {
    // The stamps must be moved out before `erase` destroys the entry; they replace whatever
    // `r.seen` held.
    r.seen = std::move(found->seen);
    recent.erase(found);
  }
  r.seen.push_back(r.updated / 1000);  // watch stamps are in seconds
  // Stamps are appended, so the surplus is cut from the front: with 31, the first goes.
  if (r.seen.size() > kSeenCap)
    r.seen.erase(r.seen.begin(), r.seen.end() - static_cast<std::ptrdiff_t>(kSeenCap));
  recent.insert(recent.begin(), std::move(r));
  if (recent.size() > kRecentCap) recent.resize(kRecentCap);
}

void Store::add_search(std::string_view query) {
  std::string trimmed = text::trim_space(query);
  if (kids) return;
  const std::string folded = lower_full(trimmed);
  // Searching "news" after "News" leaves one entry, at the front, in the newer spelling.
  std::erase_if(searches, [&](const std::string& e) { return lower_full(e) == folded; });
  searches.insert(searches.begin(), std::move(trimmed));
  if (searches.size() > kSearchCap) searches.resize(kSearchCap);
}

// --- Reminders and shuffle sets ---

bool Store::add_reminder(Reminder r, int64_t now_secs) {
  if (r.start <= now_secs) return false;
  // Title and end time play no part in the match, and the stored reminder is kept unchanged.
  bool dup = std::any_of(reminders.begin(), reminders.end(), [&](const Reminder& e) {
    return e.stream_id == r.stream_id && e.start == r.start;
  });
  if (dup) return false;
  reminders.push_back(std::move(r));
  std::stable_sort(reminders.begin(), reminders.end(),
                   [](const Reminder& a, const Reminder& b) { return a.start < b.start; });
  return true;
}

void Store::drop_ended_reminders(int64_t now_secs) {
  // Tests the end, not the start, so a reminder stays while its programme is running.
  std::erase_if(reminders, [&](const Reminder& e) { return e.end <= now_secs; });
}

void Store::add_shuffle(Shuffle s) {
  // Erasing first keeps one entry per id and brings a re-added series to the front with its new
  // name and image.
  std::erase_if(shuffles, [&](const Shuffle& e) { return e.id == s.id; });
  shuffles.insert(shuffles.begin(), std::move(s));
}

}  // namespace tulvitv::store
