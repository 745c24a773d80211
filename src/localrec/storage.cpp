/*
 * Settles where recordings live, measures the disk under them and writes the small JSON files
 * beside them. `root` picks the folder, the path helpers name files in its `recordings` subfolder,
 * and single records and whole lists alike are written by `write_atomic`. `Seams::system` supplies
 * the real clocks, disk query and threads. `owner` gives the key by which records of several
 * accounts can share one folder.
 */
#include "localrec/storage.hpp"

#include <sodium.h>

#include <pthread.h>

#include <cstdio>
#include <system_error>
#include <fstream>

#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "platform/sys.hpp"
#include "platform/threads.hpp"
#include "store/store.hpp"

namespace tulvitv::localrec {

std::shared_ptr<const Seams> Seams::system() {
  // Built on the first call and shared from then on; the language lets one thread initialise it
  // while others wait.
  static const auto s = [] {
    auto p = std::make_shared<Seams>();
    p->disk = [](const fs::path& path) -> std::optional<DiskFigures> {
      auto v = platform::volume(path);
      if (!v) return std::nullopt;
      return DiskFigures{v->total, v->free};
    };
    p->now_ms = [] { return store::now_ms(); };
    p->mono = [] { return std::chrono::steady_clock::now(); };
    p->repaint = [] {};
    // Threads of the process's own: the exit path stops their transfers (a capture then writes its
    // closing status) and joins them before any static object is destroyed.
    p->spawn = [](const char* name, std::function<void()> body) {
      try {
        // Only the pointer to the name is captured, so its text must outlive this call, as a
        // string literal does.
        platform::start_thread([name, body = std::move(body)] {
          ::pthread_setname_np(::pthread_self(), name);
          body();
        });
        return true;
      } catch (const std::system_error&) {
        return false;
      }
    };
    return std::shared_ptr<const Seams>(p);
  }();
  return s;
}

fs::path root() {
  if (auto v = platform::env().unicode("KESTO_REC_DIR")) return fs::path(*v);
  fs::path base = platform::videos_dir().value_or(platform::home_dir().value_or(fs::path(".")));
  fs::path fresh = base / "TulviTV";
  fs::path old = base / "Kesto Plus";
  std::error_code ec;
  // Links are not followed here, so a link named "TulviTV" counts as present even when its target
  // is missing, and the old folder is not moved over it.
  auto st = fs::symlink_status(fresh, ec);
  if (ec || !fs::exists(st)) {
    std::error_code ec2;
    if (fs::is_directory(old, ec2)) {
      std::error_code ec3;
      fs::rename(old, fresh, ec3);
      // After a failed move the old folder stays in use, so the recordings in it are still found.
      return ec3 ? old : fresh;
    }
  }
  return fresh;
}

// Blanks go first, since a final newline would hide the separator before it: "/media/tv/\n" gives
// "/media/tv". The size check keeps a lone "/".
std::optional<std::string> picked(std::string_view out) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!out.empty() && ws(out.front())) out.remove_prefix(1);
  while (!out.empty() && ws(out.back())) out.remove_suffix(1);
  while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.remove_suffix(1);
  if (out.empty()) return std::nullopt;
  return std::string(out);
}

PickAnswer pick_folder() {
  auto out = platform::run_output(
      {"zenity", "--file-selection", "--directory", "--title=Save recordings to"});
  if (!out) return std::unexpected(std::string(NO_CHOOSER));
  // Shown names may hold bytes that are not UTF-8; keep them as the path they are.
  return picked(*out);
}

// Lets a folder be measured before it is created: with only "/media" present, "/media/tv/new" is
// answered for "/media".
std::optional<DiskFigures> disk(const Seams& seams, const fs::path& path) {
  fs::path p = path.empty() ? fs::path(".") : path;
  for (;;) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(p, ec)) && !ec) return seams.disk(p);
    if (!p.has_relative_path() || p.parent_path() == p) {
      if (p.is_relative() && p != ".") {
        p = ".";
        continue;
      }
      return std::nullopt;
    }
    p = p.parent_path();
    if (p.empty()) p = ".";
  }
}

std::optional<DiskFigures> disk(const fs::path& path) { return disk(*Seams::system(), path); }

uint64_t used_bytes(const fs::path& root) {
  uint64_t sum = 0;
  std::error_code ec;
  fs::directory_iterator it(root / "recordings", ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    // A listing that breaks off midway still counts the files seen so far.
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.size() < 3 || !name.ends_with(".ts")) continue;
    std::error_code sec;
    auto size = it->file_size(sec);
    if (!sec) sum += size;
  }
  return sum;
}

// Records store this key, so another separator or field order would cut existing ones off from
// their account. The 32 digest bytes become 64 digits, high half first: 0xaf gives "af".
std::string owner(const api::Account& a) {
  std::string text = a.server + "\n" + a.username;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

fs::path ts_path(const fs::path& root, std::string_view id) {
  return root / "recordings" / (std::string(id) + ".ts");
}

fs::path json_path(const fs::path& root, std::string_view id) {
  return root / "recordings" / (std::string(id) + ".json");
}

std::expected<void, std::error_code> write_atomic(const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(ec);
  }
  // The temporary file sits in the target's own folder, so the rename stays on one volume and a
  // reader finds the old content or the new, never half of it.
  fs::path tmp = target;
  tmp.replace_extension("json.tmp");
  {
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return std::unexpected(std::error_code(errno, std::generic_category()));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = ok ? 0 : errno;
    // Buffered bytes may reach the disk only at close, so a full disk can show first here. An
    // earlier write error is kept.
    if (std::fclose(f) != 0 && ok) {
      ok = false;
      err = errno;
    }
    // An errno of 0 becomes EIO, because code 0 would read as success.
    if (!ok) return std::unexpected(std::error_code(err ? err : EIO, std::generic_category()));
  }
  fs::rename(tmp, target, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> write_json(const fs::path& target, const LocalRecording& r) {
  return write_atomic(target, to_json(r));
}

bool ListFile::save(std::string_view bytes) {
  if (bad_) {
    // Once only: when the unreadable list cannot be moved, it is overwritten. Its records were
    // lost to the program either way, and the new ones must reach the disk.
    (void)set_aside_bad(path_);
    // Cleared even if the write below fails, so that a later save does not replace the ".bad" copy
    // with a list written by the program.
    bad_ = false;
  }
  return write_atomic(path_, bytes).has_value();
}

}  // namespace tulvitv::localrec
