// The disk cache "pictures-v1": file names, freshness, failure markers, the fetch of one address
// and the start-up sweeper. Every disk error here is silent: a failed read leads to a download,
// a failed write leaves the picture in memory only.
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <tuple>

#include "piccache/internal.hpp"

namespace tulvitv::piccache {

namespace {

namespace fs = std::filesystem;

// A cached picture is fresh for 7 days after it was written.
constexpr int64_t fresh_for = 604'800;
// A failure marker is in force for 1 day.
constexpr int64_t marker_for = 86'400;

// Wall-clock time, because ages are measured against file modification times, which are wall-clock
// too.
int64_t now_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Whole seconds since `mtime`; a time in the future is age 0.
int64_t age_of(const struct timespec& mtime, int64_t now) {
  int64_t age = now - int64_t(mtime.tv_sec);
  return age < 0 ? 0 : age;
}

std::optional<std::vector<uint8_t>> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
}

bool write_all(const fs::path& p, std::span<const uint8_t> bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes the buffer, so a write that fails only at that point still shows in the stream
  // state tested next.
  out.close();
  return bool(out);
}

Bytes share(std::vector<uint8_t> v) { return std::make_shared<const std::vector<uint8_t>>(std::move(v)); }

}  // namespace

// Each of the first 16 digest bytes gives two digits, high half first: 0xAF becomes "af". The name
// has no extension, which lets `sweep` tell temporary files apart.
fs::path file_for(const fs::path& folder, std::string_view address) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(address.data()), address.size());
  static const char hex[] = "0123456789abcdef";
  std::string name;
  name.reserve(32);
  for (int i = 0; i < 16; ++i) {
    name += hex[digest[i] >> 4];
    name += hex[digest[i] & 15];
  }
  return folder / name;
}

// The file's size and age choose the path: a non-empty file is a picture, an empty one a failure
// marker. What the disk cannot settle goes to `download`. Without a folder `path` stays empty and
// must not be used.
FetchResult fetch(const std::optional<fs::path>& folder, const std::string& address, Fit fit,
                  bool on_demand) {
  bool older = false;
  fs::path path;
  if (folder) {
    path = file_for(*folder, address);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      int64_t age = age_of(st.st_mtim, now_s());
      if (st.st_size > 0) {
        if (age < fresh_for) {
          // A fetch ahead only needs the file to exist, so its contents are not read.
          if (!on_demand) {
            count(Count::AlreadyThere);
            return {AlreadyThere{}};
          }
          if (auto bytes = read_all(path); bytes && !bytes->empty()) {
            count(Count::FromDevice);
            return {share(std::move(*bytes))};
          }
          // Unreadable: download as if there were nothing.
        } else {
          // Remembered so that a failed download falls back to this copy and does not truncate it
          // into a marker.
          older = true;
          if (on_demand) {
            if (auto bytes = read_all(path); bytes && !bytes->empty()) {
              count(Count::FromDevice);
              // The waiting screen gets the stale copy at once; `true` asks the caller for a
              // refresh. A fetch ahead downloads right here instead.
              return {share(std::move(*bytes)), true};
            }
          }
        }
      } else if (age < marker_for) {
        count(Count::Failed);
        return {Failed{"not available"}};
      }
    }
  }

  auto got = download(address);
  if (!got) {
    count(Count::Failed);
    if (logging()) log_line(failure_line(got.error().text, address));
    if (!folder) return {Failed{got.error().text}};
    if (older) {
      // The old copy is better than nothing, and it stays on disk.
      if (auto bytes = read_all(path); bytes && !bytes->empty()) {
        count(Count::FromDevice);
        return {share(std::move(*bytes))};
      }
      return {Failed{got.error().text}};
    }
    if (got.error().lasting) {
      // Opening with `trunc` and writing nothing leaves the empty file that serves as the marker;
      // its modification time starts the one-day term.
      std::ofstream marker(path, std::ios::binary | std::ios::trunc);
    }
    return {Failed{got.error().text}};
  }

  std::vector<uint8_t> bytes = std::move(*got);
  if (auto small = shrink(bytes, fit)) bytes = std::move(*small);
  if (folder) {
    fs::path tmp = path;
    // Written beside the target and then renamed over it, so a reader of `path` never meets a
    // half-written picture.
    tmp += ".tmp";
    if (write_all(tmp, bytes)) {
      std::error_code ec;
      fs::rename(tmp, path, ec);
    }
  }
  count(Count::Downloaded);
  return {share(std::move(bytes))};
}

void sweep(const fs::path& folder) {
  int64_t now = now_s();
  struct Kept {
    struct timespec mtime;
    uint64_t size;
    fs::path path;
  };
  std::vector<Kept> kept;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    struct stat st {};
    // `lstat` does not follow symbolic links, so links and subfolders are neither removed nor
    // counted.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int64_t age = age_of(st.st_mtim, now);
    // Ages are whole seconds, so `> 86'399` means from 86,400 on, exactly when `fetch` stops
    // honouring a marker. Pictures stay 30 days, well past their 7 fresh ones, as fallback copies.
    // The hour's grace spares temporary files still being written.
    bool drop = (st.st_size == 0 && age > 86'399) || (st.st_size > 0 && age > 2'591'999) ||
                (p.extension() == ".tmp" && age >= 3'600);
    if (drop) {
      std::error_code rm;
      fs::remove(p, rm);
      continue;
    }
    kept.push_back({st.st_mtim, uint64_t(st.st_size), p});
  }

  uint64_t total = 0;
  for (const auto& k : kept) total += k.size;
  // Oldest first; nanoseconds, size and path break ties, so the order does not depend on the
  // directory listing.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return std::tie(a.mtime.tv_sec, a.mtime.tv_nsec, a.size, a.path) <
           std::tie(b.mtime.tv_sec, b.mtime.tv_nsec, b.size, b.path);
  });
  for (const auto& k : kept) {
    if (total <= folder_limit) break;
    std::error_code rm;
    // Only a confirmed removal lowers the total; otherwise the next oldest file is tried. From
    // 320,000,000 bytes, removing files of 3,000,000 and 4,000,000 leaves 313,000,000, and the
    // loop stops.
    if (fs::remove(k.path, rm) && !rm) total -= k.size;
  }
}

}  // namespace tulvitv::piccache
