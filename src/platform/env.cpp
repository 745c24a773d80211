#include "platform/env.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

extern char** environ;

namespace tulvitv::platform {

Env Env::capture() {
  Env e;
  for (char** p = environ; p && *p; ++p) {
    std::string kv(*p);
    auto eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    e.vars.emplace(kv.substr(0, eq), kv.substr(eq + 1));
  }
  return e;
}

std::optional<std::string> Env::get(const std::string& name) const {
  auto it = vars.find(name);
  if (it == vars.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Env::nonempty(const std::string& name) const {
  auto v = get(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::optional<std::string> Env::unicode(const std::string& name) const {
  auto v = get(name);
  if (!v || !valid_utf8(*v)) return std::nullopt;
  return v;
}

Env& Env::set(const std::string& name, std::string value) {
  vars[name] = std::move(value);
  return *this;
}

Env& Env::unset(const std::string& name) {
  vars.erase(name);
  return *this;
}

namespace {
// Every settings value ever installed stays allocated for the life of the process: a worker that
// read `env()` before a test installed another (or while the process exits) still holds a valid
// reference. Values are never changed once published, so readers need no lock.
std::once_flag g_once;
std::atomic<const Env*> g_env{nullptr};
std::mutex g_kept_mutex;

const Env* keep(Env e) {
  static auto* kept = new std::vector<std::unique_ptr<const Env>>();  // never destroyed
  std::lock_guard lk(g_kept_mutex);
  kept->push_back(std::make_unique<const Env>(std::move(e)));
  return kept->back().get();
}
}  // namespace

const Env& env() {
  std::call_once(g_once, [] {
    if (!g_env.load(std::memory_order_acquire)) g_env.store(keep(Env::capture()), std::memory_order_release);
  });
  return *g_env.load(std::memory_order_acquire);
}

void set_env(Env e) {
  std::call_once(g_once, [] {});
  g_env.store(keep(std::move(e)), std::memory_order_release);  // the old value is kept, see above
}

bool valid_utf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { ++i; continue; }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace tulvitv::platform
