#pragma once
// On-disk caches of catalogue answers (snapshots) and guide days, per account, below
// `cache_dir()`. Files are named by a key derived from the account so that accounts never share
// files and no user name or password shows in a file name. Nothing here reports an error: a
// missing cache folder disables caching, and a damaged file reads as absent.
//
// Every file is written whole to a temporary name beside it and then renamed over it, so a reader
// sees the old or the new file, never a part. Each write has its own temporary name (the target's
// name, a unique tag, ".tmp"), so two writers of one file never write into each other's
// temporary file; either complete file may be the one that stays.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/transport.hpp"
#include "api/types.hpp"

namespace tulvitv::api {

inline constexpr std::string_view kSnapshotFolder = "catalog-snapshots-main-v1";
inline constexpr std::string_view kGuideFolder = "guide-days-v1";
inline constexpr std::string_view kAnswersFolder = "answers-v1";
// A snapshot younger than this (whole seconds) is fresh.
inline constexpr int64_t kSnapshotFreshSecs = 21'600;
// `unpack` never produces more than this (512 MiB); the rest is cut off.
inline constexpr size_t kMaxUnpacked = size_t{1} << 29;

// A snapshot longer than this (576 MiB and 4 KiB) is not read. It keeps the two answers of a
// catalogue, which are read live to at most `kMaxBody` (the items) and `kMaxSmallListBody` (the
// categories); anything longer was not written from them, and reading it would cost several times
// its size in memory.
inline constexpr size_t kMaxSnapshotBytes = kMaxBody + kMaxSmallListBody + 4096;
// A saved guide day holds one guide answer, read live to at most `kMaxBody`.
inline constexpr size_t kMaxGuideDayBytes = kMaxBody;

// The whole of the regular file `p` when it holds at most `limit` bytes. Nothing when it is
// missing or unreadable, when it is no regular file (a FIFO or a device under the name is never
// waited on), when it is longer than `limit`, or when its size changes while it is read (cache
// files are replaced by a rename, never written in place).
std::optional<std::string> read_file_within(const std::filesystem::path& p, size_t limit);

// The first 12 bytes of SHA-256 over "{base}|{username}|{extra}", as 24 lower-case hex digits.
// The password is not part of it, so a changed password keeps the caches.
std::string account_key(const Account& a, std::string_view extra);

std::optional<std::filesystem::path> snapshot_path(const Account& a, Kind k);
// The snapshot exists and was modified less than 21,600 whole seconds ago (or in the future).
bool snapshot_fresh(const Account& a, Kind k);

// A snapshot as read back: the provider's two answers (any JSON values) and the time it was
// written (seconds since 1970, 0 when missing).
struct SnapshotData {
  nlohmann::json categories;
  int64_t saved = 0;
  nlohmann::json items;
};

std::optional<SnapshotData> read_snapshot(const Account& a, Kind k);
// Writes {"categories":…,"items":…,"saved":now} with the provider's two answers as received,
// compact with keys in byte order (`compact_text`), so that a snapshot is read by the readers of
// a live answer. Nothing is written when either is nested deeper than `kMaxDepth`; silent on
// failure, the old file stays.
void write_snapshot(const Account& a, Kind k, const nlohmann::json& categories,
                    const nlohmann::json& items);
// The same from the two answers' `compact_text`.
void write_snapshot_texts(const Account& a, Kind k, std::string_view categories, std::string_view items);
// A snapshot written while its items are read: `{"categories":` and the categories answer's
// `compact_text` at once, then the items' text in pieces (see `SnapshotPieces`) as the reading
// threads finish them, written in the pieces' order whatever order they arrive in, then `"saved"`
// on `commit`. The file takes the snapshot's name only on a successful `commit` (the old one stays
// until then); a writer dropped without it leaves nothing behind. The file is the same as
// `write_snapshot` of the two answers writes.
class SnapshotWriter {
 public:
  SnapshotWriter(const Account& a, Kind k, std::string_view categories_text);
  ~SnapshotWriter();
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

  // Piece `index` (0, 1, 2, …, each given once) of the items' text: item objects separated by
  // commas, empty when the piece holds none. Safe to call from several threads at once; the
  // caller whose piece is next writes it and any that wait behind it. While more than a few MiB
  // of pieces wait for an earlier one, a caller returns only once the wait is shorter: every
  // index below one given must come without waiting on that caller.
  void piece(size_t index, std::string text);
  // Ends the file and renames it over the snapshot; false when any step failed or a piece is
  // missing (then nothing changes).
  bool commit();

 private:
  void write(std::string_view bytes);
  void drop();

  std::optional<std::filesystem::path> target_;
  std::filesystem::path tmp_;
  int fd_ = -1;
  bool ok_ = false;
  bool any_item_ = false;   // an item is in the file: later pieces start with a comma
  // Bytes of pieces waiting for their turn beyond which callers are held back.
  static constexpr size_t kMaxWaiting = size_t{4} << 20;
  std::mutex m_;
  std::condition_variable room_;           // signalled as waiting pieces are written
  std::map<size_t, std::string> waiting_;  // pieces that came before their turn
  size_t waiting_bytes_ = 0;
  size_t next_ = 0;                        // the index of the piece to write next
  bool writing_ = false;                   // a caller is writing pieces now
};

// Deletes the account's three snapshots, all its guide days and the "answers-v1" folder.
void clear_snapshots(const Account& a);

// Deletes every file in "guide-days-v1" whose name begins with the account's guide key and "-",
// except "{key}-{day}.xml.gz" of the kept days (leftover temporary files of the account go too).
void forget_guide_days(const Account& a, const std::vector<std::string>& keep);

// "guide-days-v1/{key}-{day}.xml.gz" with the account's "guide" key.
std::optional<std::filesystem::path> guide_day_path(const Account& a, std::string_view day);

// One gzip member at level 1; nothing when compression fails.
std::optional<std::string> pack(std::string_view text);
// Inflates gzip data of one or more members (joined), at most 512 MiB; invalid UTF-8 replaced.
// Nothing when the data is not gzip or is damaged.
std::optional<std::string> unpack(std::string_view bytes);

// Writes `bytes` to a unique temporary file beside `target` and renames it over `target`.
// Creates the parent folders. False when any step failed (the target is then unchanged).
bool write_file_safely(const std::filesystem::path& target, std::string_view bytes);
// A temporary name beside `target` that no other write uses: the target's name with its last
// extension replaced by "{tag}.tmp", so it keeps the account key at its front.
std::filesystem::path unique_temp(const std::filesystem::path& target);

// Seconds since the file's last modification, 0 when in the future; nothing when missing.
std::optional<int64_t> file_age(const std::filesystem::path& p);

}  // namespace tulvitv::api
