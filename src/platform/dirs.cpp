/*
 * Works out the user's folders from the environment and, for temporary files, creates one and
 * checks it. The path lookups create nothing and come back empty when no absolute base is known.
 * Only temp_dir makes a folder, through private_dir, and it reports failure as text.
 */
#include "platform/dirs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/env.hpp"
#include "platform/sys.hpp"

namespace tulvitv::platform {
namespace fs = std::filesystem;

namespace {

// An XDG variable counts only when it holds an absolute path; relative values are ignored, as the
// base-directory rules say.
std::optional<fs::path> xdg(const char* var, const char* home_rel) {
  if (auto v = env().nonempty(var); v && fs::path(*v).is_absolute()) return fs::path(*v);
  if (auto home = env().nonempty("HOME"); home && fs::path(*home).is_absolute())
    return fs::path(*home) / home_rel;
  return std::nullopt;
}

std::expected<fs::path, std::string> private_dir(const fs::path& dir) {
  // An existing name is no error yet; the checks below decide whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("cannot create " + dir.string() + ": " + std::strerror(errno));
  struct stat st {};
  // lstat does not follow a link, so a link to a folder is caught below; stat would describe its
  // target instead.
  if (::lstat(dir.c_str(), &st) != 0)
    return std::unexpected("cannot inspect " + dir.string() + ": " + std::strerror(errno));
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
    return std::unexpected(dir.string() + " is not a folder of its own");
  if (st.st_uid != ::geteuid()) return std::unexpected(dir.string() + " belongs to another user");
  // The mask covers group and other bits: a folder at 0755 is tightened to 0700 and accepted, and
  // refused only if chmod fails.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return std::unexpected(dir.string() + " is open to other users");
  return dir;
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (auto home = env().nonempty("HOME"); home && fs::path(*home).is_absolute()) return fs::path(*home);
  return std::nullopt;
}

std::optional<fs::path> videos_dir() {
  auto home = home_dir();
  // A trailing newline in the answer would otherwise become part of the folder's name.
  if (auto out = run_output({"xdg-user-dir", "VIDEOS"})) {
    while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
    fs::path p(*out);
    if (!out->empty() && p.is_absolute() && (!home || p.lexically_normal() != home->lexically_normal()))
      return p;
  }
  if (home) return *home / "Videos";
  return std::nullopt;
}

std::optional<fs::path> roaming_dir() { return xdg("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> local_dir() { return xdg("XDG_CACHE_HOME", ".cache"); }

std::expected<fs::path, std::string> temp_dir() {
  if (auto run = env().nonempty("XDG_RUNTIME_DIR"); run && fs::path(*run).is_absolute()) {
    std::error_code ec;
    if (fs::is_directory(*run, ec)) {
      // An error here is dropped and the fallback below tried, so callers see only the fallback's
      // error.
      if (auto d = private_dir(fs::path(*run) / "tulvitv")) return d;
    }
  }
  fs::path base = "/tmp";
  if (auto t = env().nonempty("TMPDIR"); t && fs::path(*t).is_absolute()) base = *t;
  // The user id keeps users sharing /tmp apart: id 1000 gets /tmp/tulvitv-1000.
  return private_dir(base / ("tulvitv-" + std::to_string(::geteuid())));
}

}  // namespace tulvitv::platform
