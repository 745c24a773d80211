#pragma once
// Player-side values shared by the built-in and the outside players: progress reports, buffer
// profiles and the per-video libmpv option list.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tulvitv::store {
struct Store;
}

namespace tulvitv::player {

// Position and duration in milliseconds and a done flag. Written by whatever plays (the built-in
// player's poll, an outside player's watcher thread) and read by the resume saver, always under
// `m`.
struct Progress {
  std::mutex m;
  int64_t pos_ms = 0;
  int64_t len_ms = 0;
  bool done = false;
};

// Seconds (a libmpv number) to whole milliseconds: truncated, saturating at the int64 limits, NaN
// giving 0.
int64_t ms_from_secs(double secs);

// An ordered list of libmpv options (name, value); later entries win when a name repeats.
using Options = std::vector<std::pair<std::string, std::string>>;

// Buffer profile in milliseconds.
struct Buffer {
  uint32_t read_ahead_ms;
  uint32_t network_cache_ms;
  uint32_t pause_wait_ms;
};
inline constexpr Buffer STANDARD{50'000, 2'500, 5'000};
inline constexpr Buffer LARGE{90'000, 3'000, 6'000};

// Exactly "large" picks the large profile; every other value the standard one.
Buffer buffer_for(const std::string& buffer_mode);

// "cache=yes", "demuxer-readahead-secs={whole seconds}", "cache-pause-wait={shortest decimal}".
std::vector<std::string> mpv_buffer(const Buffer& b);

// The live-rewind budget in bytes: the smaller of minutes × 60,000,000 and half of `free`; an
// unknown free space gives 0.
uint64_t rewind_budget(uint32_t minutes, std::optional<uint64_t> free);

// The disk-backed rewind options for `folder`: every plain file in it is deleted, the folder is
// created, and with a budget of at least 200,000,000 bytes the three pairs cache-on-disk,
// demuxer-cache-dir and demuxer-max-back-bytes; else none. `free` answers the free space.
Options rewind_options_in(const std::filesystem::path& folder, uint32_t minutes,
                          const std::function<std::optional<uint64_t>(const std::filesystem::path&)>& free);

// `rewind_options_in` for "tulvitv-rewind" in the private temporary folder, with statvfs.
Options rewind_options(uint32_t minutes);

// aid, sid and the preferred languages.
Options track_options(const store::Store& s);

// The option list of one video. `check_mode`: a screenshot run, which plays without sound.
// `rewind` gives the disk-buffer pairs (normally `rewind_options`).
Options video_options(const store::Store& s, bool has_resume, int64_t start_secs, bool quiet,
                      bool check_mode,
                      const std::function<Options(uint32_t)>& rewind = rewind_options);

}  // namespace tulvitv::player
