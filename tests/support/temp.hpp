#pragma once
// Test helpers: a private temporary folder and an environment installed for one test.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/env.hpp"

namespace tulvitv::testing {

class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  // In `base` instead of the temporary folder (a test that writes and syncs a file thousands of
  // times puts it in memory, see `memory_base`).
  explicit TempDir(const std::filesystem::path& base) {
    std::random_device rd;
    for (;;) {
      path_ = base / ("tulvitv-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // The machine's memory file system when it has one, else the temporary folder.
  static std::filesystem::path memory_base() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& s) const { return path_ / s; }

 private:
  std::filesystem::path path_;
};

// A private home in `dir`: the profile ("data.json"), HOME, and the cache, settings and runtime
// folders all inside it, so nothing a test runs reads or writes the user's own.
inline platform::Env home_env(const TempDir& dir) {
  return platform::Env()
      .set("KESTO_DATA", (dir / "data.json").string())
      .set("HOME", dir.path().string())
      .set("XDG_CACHE_HOME", (dir / "cache").string())
      .set("XDG_CONFIG_HOME", (dir / "config").string())
      .set("XDG_RUNTIME_DIR", dir.path().string());
}

// Installs `e` as the process's settings value for the life of the guard.
class EnvGuard {
 public:
  // The maker's services that the program asks on its own at start-up and in its frames
  // (announcements, updates, changelog, logos, location) point at a closed loopback port unless the test names one, so no
  // test ever looks up an outside name.
  explicit EnvGuard(platform::Env e) : saved_(platform::env()) {
    for (const char* name : {"KESTO_ANNOUNCE_URL", "KESTO_UPDATE_URL", "KESTO_CHANGELOG_URL", "KESTO_ICONS_URL",
                             "KESTO_GEO_URL"})
      if (!e.get(name)) e.set(name, "http://127.0.0.1:9/closed");
    // Likewise the recordings folder: without a home of its own, a program started in a test
    // would record into the working directory ("./TulviTV"); it gets a private folder instead.
    if (!e.get("KESTO_REC_DIR") && !e.get("HOME")) e.set("KESTO_REC_DIR", recordings_.emplace().path().string());
    platform::set_env(std::move(e));
  }
  ~EnvGuard() { platform::set_env(saved_); }

 private:
  platform::Env saved_;
  std::optional<TempDir> recordings_;
};

// Sets one variable of the process's own environment (what libraries read with getenv, unlike
// the settings value EnvGuard installs), or removes it when `value` is empty, for the life of
// the guard; then puts back what was there, or nothing.
class ProcessVar {
 public:
  ProcessVar(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* v = std::getenv(name_.c_str())) saved_ = v;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ProcessVar(const ProcessVar&) = delete;
  ProcessVar& operator=(const ProcessVar&) = delete;
  ~ProcessVar() {
    if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace tulvitv::testing
