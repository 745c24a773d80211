/*
 * Turns the stored settings into name and value pairs for mpv. `video_options` assembles the whole
 * list: buffering, volume and start, then either the speed or the seekable cache with an optional
 * rewind buffer, then picture, sound and tracks. The rewind part is handed in as a function
 * because it works on the disk: it empties the buffer folder and measures free space, while the
 * other helpers only compute values.
 */
#include "player.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "platform/dirs.hpp"
#include "platform/sys.hpp"
#include "store/store.hpp"

namespace tulvitv::player {
namespace fs = std::filesystem;

int64_t ms_from_secs(double secs) {
  const double ms = secs * 1000.0;
  // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(ms)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  if (ms >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (ms <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ms);
}

// Any value other than "large", an empty or unknown one included, gets the standard buffer.
Buffer buffer_for(const std::string& buffer_mode) { return buffer_mode == "large" ? LARGE : STANDARD; }

std::vector<std::string> mpv_buffer(const Buffer& b) {
  return {"cache=yes", fmt::format("demuxer-readahead-secs={}", b.read_ahead_ms / 1000),
          fmt::format("cache-pause-wait={}", static_cast<double>(b.pause_wait_ms) / 1000.0)};
}

uint64_t rewind_budget(uint32_t minutes, std::optional<uint64_t> free) {
  // One minute counts as 60,000,000 bytes, so 30 minutes want 1.8 GB; with 3 GB free the half-disk
  // limit cuts that to 1.5 GB. Unknown free space gives 0. Widening first keeps even the largest
  // `minutes` from overflowing.
  const uint64_t wanted = static_cast<uint64_t>(minutes) * 60'000'000ULL;
  const uint64_t limit = free ? *free / 2 : 0;
  return std::min(wanted, limit);
}

Options rewind_options_in(const fs::path& folder, uint32_t minutes,
                          const std::function<std::optional<uint64_t>(const fs::path&)>& free) {
  std::error_code ec;
  // A rewind buffer never outlives the opening of the next live video.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Separate from `ec`, so a file that cannot be checked or removed does not end the loop.
    // `is_regular_file` follows links, hence the extra symlink test; subfolders are left alone.
    std::error_code e;
    if (it->is_regular_file(e) && !it->is_symlink(e)) fs::remove(it->path(), e);
  }
  // This resets `ec`, so a folder that was missing during the sweep above is not taken for a
  // failure.
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) return {};
  const uint64_t budget = rewind_budget(minutes, free(folder));
  // Three minutes (180 MB) fall below this floor and give no disk cache; four (240 MB) pass if at
  // least 400 MB are free. Old files are gone by now in either case.
  if (budget < 200'000'000ULL) return {};
  return {{"cache-on-disk", "yes"},
          {"demuxer-cache-dir", folder.string()},
          {"demuxer-max-back-bytes", std::to_string(budget)}};
}

Options rewind_options(uint32_t minutes) {
  auto tmp = platform::temp_dir();
  if (!tmp) return {};
  return rewind_options_in(*tmp / "tulvitv-rewind", minutes,
                           [](const fs::path& p) { return platform::free_bytes(p); });
}

Options track_options(const store::Store& s) {
  // "no" turns subtitles off; an empty language leaves the choice to mpv, with no `slang` added.
  Options o{{"aid", "auto"}, {"sid", s.sub_lang == "no" ? "no" : "auto"}};
  if (!s.audio_lang.empty()) o.emplace_back("alang", s.audio_lang);
  if (!s.sub_lang.empty() && s.sub_lang != "no") o.emplace_back("slang", s.sub_lang);
  return o;
}

namespace {

// Milliseconds as seconds with exactly three decimals: -200 gives "-0.200".
std::string secs3(int64_t ms) {
  const bool neg = ms < 0;
  // Negating as unsigned also works for the smallest int64_t, whose positive value does not fit
  // the signed type. The sign is printed apart because -200 / 1000 is 0 and would lose it.
  const uint64_t a = neg ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
  return fmt::format("{}{}.{:03}", neg ? "-" : "", a / 1000, a % 1000);
}

}  // namespace

Options video_options(const store::Store& s, bool has_resume, int64_t start_secs, bool quiet,
                      bool check_mode, const std::function<Options(uint32_t)>& rewind) {
  Options o;
  for (const auto& t : mpv_buffer(buffer_for(s.buffer_mode))) {
    // Only the first '=' splits, so a value may contain more of them.
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    o.emplace_back(t.substr(0, eq), t.substr(eq + 1));
  }
  o.emplace_back("volume", std::to_string(s.volume));
  o.emplace_back("mute", quiet ? "yes" : "no");
  if (start_secs != 0) o.emplace_back("start", std::to_string(start_secs));
  if (has_resume) {
    o.emplace_back("speed", fmt::format("{}", s.speed));
  } else {
    o.emplace_back("demuxer-seekable-cache", "yes");
    o.emplace_back("force-seekable", "yes");
    // A quiet video never calls `rewind`, so it also leaves the files of an existing rewind buffer
    // in place.
    if (!quiet && rewind)
      for (auto& p : rewind(s.rewind_mins)) o.push_back(std::move(p));
  }
  const char* keep = "yes";
  const char* panscan = "0";
  // The stream's own display shape: libmpv's "no" would take its pixels as square and draw an
  // anamorphic picture (720 × 576 shown 16:9) squeezed.
  const char* aspect = "-1";
  // Each choice changes one of the three values; an unknown one keeps the defaults, which show the
  // whole picture in its own shape.
  if (s.picture == "fill") {
    panscan = "1.0";
  } else if (s.picture == "stretch") {
    keep = "no";
  } else if (s.picture == "16:9") {
    aspect = "16:9";
  } else if (s.picture == "4:3") {
    aspect = "4:3";
  }
  o.emplace_back("keepaspect", keep);
  o.emplace_back("panscan", panscan);
  o.emplace_back("video-aspect-override", aspect);
  o.emplace_back("audio-delay", secs3(s.audio_delay_ms));
  for (auto& p : track_options(s)) o.push_back(std::move(p));
  if (check_mode) o.emplace_back("ao", "null");
  if (!check_mode && s.passthrough && !quiet) o.emplace_back("audio-spdif", "ac3,dts");
  return o;
}

}  // namespace tulvitv::player
