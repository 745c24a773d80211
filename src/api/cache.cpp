/*
 * Stores provider answers and guide days as files under the cache folder and reads them back
 * within size limits. `snapshot_path` and `guide_day_path` build the names from `account_key`; a
 * snapshot is then written in one go by `write_snapshot_texts` or piece by piece by
 * `SnapshotWriter`, both through `unique_temp`, `write_all` and a closing rename. Reading goes the
 * other way, from `read_file_within` through the JSON parser to `SnapshotData`, and any failure
 * ends as an empty result. State shared between threads is the atomic counter in `unique_temp` and
 * the piece queue of a `SnapshotWriter`, whose `commit` must follow the return of every `piece`
 * call.
 */
#include "api/cache.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "api/bigmem.hpp"
#include "api/readers.hpp"
#include "text.hpp"

namespace tulvitv::api {

namespace fs = std::filesystem;

namespace {

int64_t now_secs() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<std::string> read_file_within(const fs::path& p, size_t limit) {
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer; the type is checked before
  // any read.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every way out below, including the early returns.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Checked on the open descriptor rather than the path, so a rename in between cannot swap in
  // another file. A size equal to `limit` still passes.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > limit)
    return std::nullopt;
  const size_t size = static_cast<size_t>(st.st_size);
  std::string out;
  // Read straight into the text's room: no zero-filling of tens of megabytes first.
  out.reserve(size);
  // Has to stand between the reservation and the first read, because the advice is meant for pages
  // that are not yet written.
  prefer_huge_pages(out.data(), out.capacity());
  // Tells an empty file from a failed read, as both leave `out` empty: for size 0 the loop never
  // runs and this still becomes true.
  bool whole = false;
  out.resize_and_overwrite(size, [&](char* buf, size_t n) {
    size_t got = 0;
    // One `read` may return less than asked for, so the loop goes on from `got` until the size
    // seen by `fstat` is reached.
    while (got < n) {
      const ssize_t r = ::read(fd, buf + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return size_t{0};  // an error, or the file shrank
      got += static_cast<size_t>(r);
    }
    whole = true;
    return n;
  });
  if (!whole) return std::nullopt;
  // A byte past the size it had: the file grew while it was read.
  char extra = 0;
  ssize_t r = 0;
  while ((r = ::read(fd, &extra, 1)) < 0 && errno == EINTR) {
  }
  if (r != 0) return std::nullopt;
  return out;
}

std::string account_key(const Account& a, std::string_view extra) {
  // Changing this text or its order changes every key, and the files already stored would no
  // longer be found. `extra` gives one account separate keys for each kind and for the guide.
  std::string input = fmt::format("{}|{}|{}", base(a), a.username, extra);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(24);
  // Each byte gives two digits, high half first: 0xa7 becomes "a7", so 12 bytes fill the 24
  // reserved characters.
  for (int k = 0; k < 12; ++k) {
    out += hex[digest[k] >> 4];
    out += hex[digest[k] & 15];
  }
  return out;
}

std::optional<fs::path> snapshot_path(const Account& a, Kind k) {
  auto dir = cache_dir();
  if (!dir) return std::nullopt;
  return *dir / kSnapshotFolder / (account_key(a, kind_name(k)) + ".json");
}

std::optional<int64_t> file_age(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  // Whole seconds of age, sub-second parts dropped: 21,599.9 s is 21,599.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto mtime = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  auto age = std::chrono::duration_cast<std::chrono::nanoseconds>(now) - mtime;
  // A modification time ahead of the clock counts as age 0, so `snapshot_fresh` takes such a file
  // as fresh.
  if (age.count() <= 0) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(age).count();
}

bool snapshot_fresh(const Account& a, Kind k) {
  auto p = snapshot_path(a, k);
  if (!p) return false;
  // Freshness goes by the file's modification time, not by the "saved" value inside, so the
  // snapshot need not be read and parsed to decide.
  auto age = file_age(*p);
  return age && *age < kSnapshotFreshSecs;
}

std::optional<SnapshotData> read_snapshot(const Account& a, Kind k) {
  auto p = snapshot_path(a, k);
  if (!p) return std::nullopt;
  auto text = read_file_within(*p, kMaxSnapshotBytes);
  if (!text) return std::nullopt;
  // Without exceptions a damaged text comes back as a discarded value, which the next line turns
  // into an absent snapshot.
  auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto c = doc.find("categories");
  auto it = doc.find("items");
  if (c == doc.end() || it == doc.end()) return std::nullopt;
  SnapshotData out;
  out.saved = i(doc, "saved");
  // Moved out of the parsed document, since a copy would hold the item tree in memory twice.
  out.categories = std::move(*c);
  out.items = std::move(*it);
  return out;
}

namespace {

// Writes all of `bytes` to `fd`; false on an error.
bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes; the pointer and the count move together so that the
    // next round sends just the rest.
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// No value nested deeper than `kMaxDepth`, checked with an explicit stack (the tree may be deep
// enough to overflow a recursive walk).
bool within_depth(const nlohmann::json& v) {
  std::vector<std::pair<const nlohmann::json*, int>> todo{{&v, 1}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    // Only arrays and objects count towards the depth, the outermost as 1. With a limit of 2,
    // `[[1]]` would pass, as the number at level 3 is skipped, while `[[[]]]` would fail.
    if (!node->is_structured()) continue;
    if (depth > kMaxDepth) return false;
    for (const auto& child : *node) todo.emplace_back(&child, depth + 1);
  }
  return true;
}

}  // namespace

void write_snapshot_texts(const Account& a, Kind k, std::string_view categories, std::string_view items) {
  auto p = snapshot_path(a, k);
  if (!p) return;
  // Written in three parts rather than joined first: an item text runs to tens of megabytes.
  std::error_code ec;
  fs::create_directories(p->parent_path(), ec);
  if (ec) return;
  fs::path tmp = unique_temp(*p);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string head = R"({"categories":)";
  head += categories;
  head += R"(,"items":)";
  // "saved" goes last because the keys stand in byte order: categories, items, saved.
  std::string tail = R"(,"saved":)" + std::to_string(now_secs()) + "}";
  bool ok = write_all(fd, head) && write_all(fd, items) && write_all(fd, tail);
  // Some file systems report a failed write only on close, so its result decides whether the
  // rename may happen.
  if (::close(fd) != 0) ok = false;
  if (ok) fs::rename(tmp, *p, ec);
  if (!ok || ec) fs::remove(tmp, ec);
}

// A failure here is not reported to the caller: `ok_` stays false, `piece` still accepts and
// orders its texts without writing them, and `commit` returns false.
SnapshotWriter::SnapshotWriter(const Account& a, Kind k, std::string_view categories_text)
    : target_(snapshot_path(a, k)) {
  if (!target_) return;
  std::error_code ec;
  fs::create_directories(target_->parent_path(), ec);
  if (ec) return;
  tmp_ = unique_temp(*target_);
  fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  ok_ = true;
  write(R"({"categories":)" + std::string(categories_text) + R"(,"items":[)");
}

// After a `commit` `fd_` is -1 and `drop` does nothing; otherwise the unfinished temporary file is
// closed and deleted.
SnapshotWriter::~SnapshotWriter() { drop(); }

void SnapshotWriter::write(std::string_view bytes) {
  // The first failure is kept: later writes are skipped, so nothing is appended after a gap.
  if (ok_ && !write_all(fd_, bytes)) ok_ = false;
}

void SnapshotWriter::drop() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  std::error_code ec;
  fs::remove(tmp_, ec);
}

void SnapshotWriter::piece(size_t index, std::string text) {
  std::unique_lock lk(m_);
  waiting_bytes_ += text.size();
  waiting_.emplace(index, std::move(text));
  // One caller at a time is the writer. Another that arrives meanwhile only leaves its piece in
  // the map, and the writer finds it when it retakes the lock. If pieces come as 1, 2, 0, the
  // first two wait and the caller with 0 writes all three.
  if (!writing_) {
    writing_ = true;
    while (!waiting_.empty() && waiting_.begin()->first == next_) {
      std::string t = std::move(waiting_.begin()->second);
      waiting_.erase(waiting_.begin());
      waiting_bytes_ -= t.size();
      ++next_;
      room_.notify_all();
      // The file is written without the lock so that other threads can queue pieces meanwhile.
      // `writing_` stays true, which keeps `any_item_` and the file to this thread.
      lk.unlock();
      // An empty piece uses up its index but adds no comma, so the pieces "a", "" and "b" become
      // "a,b".
      if (!t.empty()) {
        if (any_item_) write(",");
        write(t);
        any_item_ = true;
      }
      t = std::string();  // freed outside the lock
      lk.lock();
    }
    writing_ = false;
  }
  // Behind one slow slice the pieces after it would pile up to the whole snapshot: a caller
  // whose pieces wait for their turn holds back until the wait is short again. The slow slice's
  // reader is never held here (its piece has not come), so the wait always ends.
  room_.wait(lk, [&] { return waiting_bytes_ <= kMaxWaiting; });
}

bool SnapshotWriter::commit() {
  {
    std::lock_guard lk(m_);
    // A piece still waiting here means that an earlier index never came, so the array would have a
    // hole.
    if (writing_ || !waiting_.empty()) ok_ = false;
  }
  if (fd_ < 0 || !ok_) {
    drop();
    return false;
  }
  write(R"(],"saved":)" + std::to_string(now_secs()) + "}");
  bool ok = ok_ && ::close(fd_) == 0;
  fd_ = -1;
  std::error_code ec;
  if (ok) fs::rename(tmp_, *target_, ec);
  if (!ok || ec) {
    fs::remove(tmp_, ec);
    return false;
  }
  return true;
}

void write_snapshot(const Account& a, Kind k, const nlohmann::json& categories,
                    const nlohmann::json& items) {
  // Both trees are checked before either is turned into text; `write_snapshot_texts` takes its
  // texts as they are and does no such check.
  if (!within_depth(categories) || !within_depth(items)) return;
  write_snapshot_texts(a, k, compact_value(categories), compact_value(items));
}

void clear_snapshots(const Account& a) {
  std::error_code ec;
  for (Kind k : {Kind::Live, Kind::Movie, Kind::Series})
    if (auto p = snapshot_path(a, k)) fs::remove(*p, ec);
  // An empty keep list matches no file, so all guide days of the account go.
  forget_guide_days(a, {});
  if (auto dir = cache_dir()) fs::remove_all(*dir / kAnswersFolder, ec);
}

void forget_guide_days(const Account& a, const std::vector<std::string>& keep) {
  auto dir = cache_dir();
  if (!dir) return;
  std::string prefix = account_key(a, "guide") + "-";
  std::error_code ec;
  // A missing guide folder sets `ec`, and the loop ends before its first round.
  for (auto it = fs::directory_iterator(*dir / kGuideFolder, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = std::string_view(name).substr(prefix.size());
    bool kept = false;
    // The 7 is the length of ".xml.gz". For a kept day "d1" the rest must be the 9 characters
    // "d1.xml.gz"; the exact length stops a longer name with the same start and end from being
    // kept.
    for (const auto& day : keep)
      if (rest.size() == day.size() + 7 && rest.starts_with(day) && rest.ends_with(".xml.gz"))
        kept = true;
    if (kept) continue;
    // A separate error code: a failed delete stored in `ec` would end the loop and leave the
    // remaining files.
    std::error_code e2;
    fs::remove(it->path(), e2);
  }
}

std::optional<fs::path> guide_day_path(const Account& a, std::string_view day) {
  auto dir = cache_dir();
  if (!dir) return std::nullopt;
  return *dir / kGuideFolder / fmt::format("{}-{}.xml.gz", account_key(a, "guide"), day);
}

std::optional<std::string> pack(std::string_view text) {
  z_stream z{};
  // 15 window bits + 16: a gzip wrapper.
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out;
  // Room for the worst case, so that the single `deflate` call below can finish the whole stream.
  out.resize(deflateBound(&z, static_cast<uLong>(text.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Texts larger than 4 GiB do not occur (bodies are capped at 512 MiB).
  int rc = text.size() > 0xFFFFFFFFu ? Z_BUF_ERROR : deflate(&z, Z_FINISH);
  size_t produced = z.total_out;
  deflateEnd(&z);
  // Anything but the end of the stream, the refused oversized text included, gives nothing rather
  // than a cut-off member.
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<std::string> unpack(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1f ||
      static_cast<unsigned char>(bytes[1]) != 0x8b)
    return std::nullopt;
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
  std::string out;
  char buf[32 * 1024];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(bytes.size(), 0xFFFFFFFFu));
  bool ok = true;
  // Reaching the limit ends the loop with `ok` still true, so an oversized text is returned cut
  // off, not rejected.
  while (out.size() < kMaxUnpacked) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    int rc = inflate(&z, Z_NO_FLUSH);
    size_t got = sizeof buf - z.avail_out;
    out.append(buf, std::min(got, kMaxUnpacked - out.size()));
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      // Another member follows.
      if (inflateReset(&z) != Z_OK) {
        ok = false;
        break;
      }
      continue;
    }
    // Goes round again even when no input is left, since `inflate` may still hold output that did
    // not fit in `buf`. A call that can make no progress then returns `Z_BUF_ERROR`.
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_in == 0) {
      ok = false;  // the data ends inside a member
      break;
    }
    ok = false;
    break;
  }
  inflateEnd(&z);
  if (!ok) return std::nullopt;
  // Runs on the joined text, because a character may be split between two rounds of `buf` or by
  // the size limit.
  return text::valid_or_replaced(out);
}

fs::path unique_temp(const fs::path& target) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t salt = [] {
    std::random_device rd;
    return (uint64_t{rd()} << 32) ^ rd();
  }();
  // The counter separates writes within one process, while the process id and the random salt
  // separate processes. For example "k.json" may become "k.12-ab-0.tmp". Should a name still
  // collide, `O_EXCL` makes the open fail instead of sharing the file.
  uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
  fs::path p = target;
  p.replace_extension(fmt::format("{}-{:x}-{}.tmp", ::getpid(), salt & 0xFFFFFF, n));
  return p;
}

bool write_file_safely(const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return false;
  fs::path tmp = unique_temp(target);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes);
  if (::close(fd) != 0) ok = false;
  if (ok) {
    fs::rename(tmp, target, ec);
    ok = !ec;
  }
  // Covers a failed write, close or rename alike; the target itself is touched only by the rename.
  if (!ok) fs::remove(tmp, ec);
  return ok;
}

}  // namespace tulvitv::api
