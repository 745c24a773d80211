#pragma once
// The download queue: offline copies of films and episodes in root/downloads. Offers are probed on
// a thread of their own; at most one transfer thread copies a queued record. Every change of the
// list, and its save, happens under `DlWork`'s mutex.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "api/types.hpp"
#include "http.hpp"
#include "localrec/records.hpp"
#include "localrec/storage.hpp"

namespace tulvitv::localrec {

// A requested offline copy of a film or an episode.
struct Want {
  std::string title;
  std::string ext;
  std::string source;  // "movie" or "episode"
  int64_t content = 0;
  int64_t season = -1;
  int64_t episode = -1;
  int64_t stream = 0;
  bool adult = false;

  static Want movie(int64_t id, std::string title, std::string ext, bool adult);
  static Want episode_of(int64_t series_id, const std::string& series_name, int64_t season, const api::Episode& ep,
                         bool adult);
  bool operator==(const Want&) const = default;
};

// Whether a record is the copy of that want (source, content, season and episode equal).
bool same(const Download& d, const Want& w);

inline constexpr uint64_t kEpisodeGuess = 8'000'000'000;
inline constexpr uint64_t kFilmGuess = 15'000'000'000;
inline constexpr uint64_t kSpaceFloor = 65'536;

// ---- probe and transfer

// The header number rule: trimmed, an optional "+", then decimal digits that fit 64 bits.
std::optional<uint64_t> header_number(std::string_view v);
// The total of a Content-Range value: the text after its last "/".
std::optional<uint64_t> range_total(std::string_view v);
// 1 to 8 ASCII letters or digits kept as they are, anything else "mp4".
std::string safe_ext(std::string_view ext);
fs::path file_of(const fs::path& root, const Download& d);
fs::path part_of(const fs::path& root, const Download& d);
// The state a failed request leaves: "WAITING_NETWORK" when the host could not be resolved or
// reached and nothing answered, else "FAILED".
std::string http_err(const http::Failure& f);
// The volume's reserve: the larger of 1 GB and a twentieth of its size.
uint64_t reserve_of(uint64_t total);

struct Refused {};
// The size of the one media file the address serves (none when unknown), or a refusal.
std::variant<std::optional<uint64_t>, Refused> probe(const std::string& url);

struct DlWork;
// Copies the record's file; answers the state it leaves: "COMPLETE", "WAITING_NETWORK", "FAILED"
// or "NEEDS_SPACE".
std::string fetch(const fs::path& root, const Download& d, const std::string& url,
                  const std::shared_ptr<std::atomic<bool>>& stop, const std::shared_ptr<DlWork>& work,
                  const Seams& seams);

// ---- the queue

struct DlWork {
  std::mutex mu;
  // The last probe run's result, until the dialog takes it: the prepared records or a message.
  std::optional<std::variant<std::vector<Download>, std::string>> pending;
  std::vector<Download> list;
  std::optional<std::pair<std::string, std::shared_ptr<std::atomic<bool>>>> active;
  ListFile file;

  // Both with `mu` held.
  void set(std::string_view id, const std::string& state);
  void save();
};

// The dialog's state.
struct Pick {
  std::string title;
  std::vector<std::pair<int64_t, std::vector<Want>>> seasons;
  std::set<std::pair<int64_t, int64_t>> selected;
};
struct Preparing {};
struct Confirm {
  std::vector<Download> records;
};
using Dialog = std::variant<Pick, Preparing, Confirm>;

// A size for people in decimal gigabytes with two decimals: "1.50 GB", "0.01 GB".
std::string size_text(uint64_t bytes);
// "1 item(s) · 0.01 GB required", "2 item(s) · 16.00 GB estimated (actual size unknown)".
std::string summary_line(const std::vector<Download>& records);

class Downloads {
 public:
  explicit Downloads(fs::path root, std::shared_ptr<const Seams> seams = Seams::system());
  Downloads(Downloads&&) noexcept = default;
  Downloads& operator=(Downloads&&) noexcept = default;

  const fs::path& root() const { return root_; }

  std::string notice;
  std::optional<std::string> open_row;
  std::optional<Dialog> dialog;
  bool delete_armed = false;

  // Per frame, signed in only. True when a frame is wanted within half a second.
  bool tick(const std::optional<api::Account>& current);
  std::optional<std::string> offer(const api::Account& account, std::vector<Want> wants);
  void offer_series(std::string series, std::vector<std::pair<int64_t, std::vector<Want>>> seasons);
  void pause(std::string_view id);
  void resume(std::string_view id);
  void delete_(std::string_view id);
  // Takes the probe result into the dialog; a message comes back for a toast.
  std::optional<std::string> take_pending();
  // The free-space check of prepared records: added and saved, or refused. The answer is `notice`.
  std::string admit(std::vector<Download> records);

  // Disk figures, measured again when older than a second (or always with `fresh`).
  DiskFigures figures(bool fresh = false);

  std::vector<Download> list() const;
  std::shared_ptr<DlWork> work() const { return work_; }
  const std::shared_ptr<const Seams>& seams() const { return seams_; }

 private:
  fs::path root_;
  std::shared_ptr<const Seams> seams_;
  std::shared_ptr<DlWork> work_;
  int64_t next_sweep_ = 0;
  DiskFigures disk_;
  std::optional<Mono> measured_;
};

}  // namespace tulvitv::localrec
