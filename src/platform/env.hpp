#pragma once
// The process environment, read once at start-up into one value. Nothing in the program calls
// setenv while threads run; code that needs a variable asks `platform::env()`.
#include <map>
#include <optional>
#include <string>

namespace tulvitv::platform {

struct Env {
  std::map<std::string, std::string> vars;

  // Every variable of the running process.
  static Env capture();

  // The value when the variable is set (possibly empty), else nothing.
  std::optional<std::string> get(const std::string& name) const;
  // The value when it is set and not empty.
  std::optional<std::string> nonempty(const std::string& name) const;
  // The value when it is set and holds valid UTF-8 (the empty text included).
  std::optional<std::string> unicode(const std::string& name) const;

  Env& set(const std::string& name, std::string value);
  Env& unset(const std::string& name);
};

// The settings value of this process: captured on first use unless `set_env` installed one. The
// reference stays valid for the life of the process, also after `set_env`.
const Env& env();
// Replaces the settings value for later calls of `env()`; values handed out before stay valid
// and unchanged (each one is kept until the process ends). At start-up or in tests.
void set_env(Env e);

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool valid_utf8(std::string_view s);

}  // namespace tulvitv::platform
