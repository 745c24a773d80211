#pragma once
// Sets the process's time zone for the life of the guard: libc's local time reads TZ, not the
// program's settings. Tests that use it run on one thread.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tulvitv::testing {

struct TzGuard {
  explicit TzGuard(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TzGuard() {
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  TzGuard(const TzGuard&) = delete;
  TzGuard& operator=(const TzGuard&) = delete;
  std::optional<std::string> saved;
};

}  // namespace tulvitv::testing
