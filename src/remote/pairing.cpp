// The pairing file beside the profile, and the device's name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "json.hpp"
#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "platform/lock.hpp"
#include "remote/remote.hpp"
#include "store/store.hpp"

namespace tulvitv::remote {
namespace fs = std::filesystem;

namespace {

std::string trim(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The profile document's path by the store's rule, without the store's move from the old folder:
// the pairing file only needs to know where the profile is.
fs::path profile_path() {
  std::optional<std::string> data;
  if (auto o = store::data_override()) data = *o;
  else data = platform::env().unicode("KESTO_DATA");
  if (data) return fs::path(*data);
  return platform::roaming_dir().value_or(fs::path(".")) / "TulviTV" / "data.json";
}

bool read_pairs(const nlohmann::json& j, std::vector<Pair>& out) {
  if (!j.is_array()) return false;
  for (const auto& e : j) {
    if (!e.is_object()) return false;
    Pair p;
    for (auto [key, field] : {std::pair{"name", &p.name}, {"key", &p.key}, {"addr", &p.addr}}) {
      auto it = e.find(key);
      if (it == e.end()) continue;
      if (!it->is_string()) return false;
      *field = it->get<std::string>();
    }
    out.push_back(std::move(p));
  }
  return true;
}

void write_pairs(json::Writer& w, const std::vector<Pair>& ps) {
  w.begin_array();
  for (const auto& p : ps) {
    w.begin_object();
    w.key("name");
    w.string(p.name);
    w.key("key");
    w.string(p.key);
    w.key("addr");
    w.string(p.addr);
    w.end_object();
  }
  w.end_array();
}

// The "guard" object: whole numbers in range, the until-times whole numbers or null. Anything
// else gives nothing, and the guard is then lost.
std::optional<Guard> read_guard(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  Guard g;
  auto count = [&](const char* key, int& out, int most) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    const int64_t v = it->get<int64_t>();
    if (v < 0 || v > most) return false;
    out = static_cast<int>(v);
    return true;
  };
  auto when = [&](const char* key, std::optional<int64_t>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_number_integer() || it->get<int64_t>() < 0) return false;
    out = it->get<int64_t>();
    return true;
  };
  auto at = j.find("at");
  if (at == j.end() || !at->is_number_integer() || at->get<int64_t>() < 0) return std::nullopt;
  g.at = at->get<int64_t>();
  if (!count("lockouts", g.lockouts, 64) || !count("misses", g.misses, MISSES - 1) || !count("holds", g.holds, 64) ||
      !count("runouts", g.runouts, 64) || !when("locked_until", g.locked_until) || !when("held_until", g.held_until))
    return std::nullopt;
  return g;
}

void write_guard(json::Writer& w, const Guard& g) {
  auto when = [&](const char* key, const std::optional<int64_t>& v) {
    w.key(key);
    if (v) w.integer(*v);
    else w.null();
  };
  w.begin_object();
  w.key("at");
  w.integer(g.at);
  w.key("lockouts");
  w.integer(g.lockouts);
  w.key("misses");
  w.integer(g.misses);
  when("locked_until", g.locked_until);
  w.key("holds");
  w.integer(g.holds);
  w.key("runouts");
  w.integer(g.runouts);
  when("held_until", g.held_until);
  w.end_object();
}

}  // namespace

fs::path file() {
  fs::path profile = profile_path();
  std::string stem = profile.has_filename() ? profile.stem().string() : "data";
  if (stem.empty()) stem = "data";
  return profile.parent_path() / (stem + "-remote.json");
}

std::optional<Saved> Saved::parse(std::string_view bytes) {
  if (!platform::valid_utf8(bytes)) return std::nullopt;
  auto doc = json::parse_strict(bytes);
  if (!doc || !doc->is_object()) return std::nullopt;
  Saved s;
  if (auto it = doc->find("on"); it != doc->end()) {
    if (!it->is_boolean()) return std::nullopt;
    s.on = it->get<bool>();
  }
  if (auto it = doc->find("name"); it != doc->end()) {
    if (!it->is_string()) return std::nullopt;
    s.name = it->get<std::string>();
  }
  if (auto it = doc->find("phones"); it != doc->end() && !read_pairs(*it, s.phones)) return std::nullopt;
  if (auto it = doc->find("tvs"); it != doc->end() && !read_pairs(*it, s.tvs)) return std::nullopt;
  // The pairings stand without the guard: a file without one (from before it was kept, or
  // rewritten by an older version) or with a damaged one keeps them, and the guard is lost.
  std::optional<Guard> g;
  if (auto it = doc->find("guard"); it != doc->end()) g = read_guard(*it);
  if (g) s.guard = *g;
  else s.guard.lost = true;
  return s;
}

namespace {
std::mutex g_notice_mutex;
std::optional<std::string> g_notice;

enum class Read { Ok, Missing, Unusable, TooLarge };

// Reads the whole regular file `p`, at most `max_pairing_bytes`. Opened without waiting, so that a
// FIFO or a device under the name never stalls the start: anything but a regular file is unusable.
Read read_file(const fs::path& p, std::string& out) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Read::Missing : Read::Unusable;
  struct stat st {};
  Read r = Read::Ok;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) r = Read::Unusable;
  else if (static_cast<uint64_t>(st.st_size) > max_pairing_bytes) r = Read::TooLarge;
  char buf[65536];
  while (r == Read::Ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) r = Read::Unusable;
    else if (n == 0) break;
    else if (static_cast<size_t>(n) > max_pairing_bytes - out.size()) r = Read::TooLarge;  // grew meanwhile
    else out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return r;
}

// Moves `p` out of the way under the first free "….json.bad" name, never over an earlier copy:
// the name it went to, or nothing when it could not be moved.
std::optional<fs::path> move_aside(const fs::path& p) {
  for (int n = 1; n <= 100; ++n) {
    fs::path name = p;
    name += n == 1 ? ".bad" : ".bad." + std::to_string(n);
    const int err = platform::rename_no_replace(p, name);
    if (err == 0) return name;
    if (err != EEXIST) break;
  }
  return std::nullopt;
}

}  // namespace

Saved Saved::load_from(const fs::path& p) {
  // A file that is there but gives no record (damaged, not a regular file, unreadable, or far
  // larger than any pairing record, which is not even read) is moved aside, so that the next save
  // does not put an empty record over it, and the user is told (`take_load_notice`): Phone Remote
  // is off until they turn it on and pair again.
  std::string bytes;
  const Read r = read_file(p, bytes);
  if (r == Read::Missing) return {};
  if (r == Read::Ok)
    if (auto s = parse(bytes)) {
      if (s->on && s->guard.lost) {
        std::lock_guard lk(g_notice_mutex);
        g_notice = std::string(GUARD_LOST_NOTICE);
      }
      return *s;
    }
  const std::string why = r == Read::TooLarge ? "was too large to read" : "couldn't be read";
  const std::optional<fs::path> aside = move_aside(p);
  std::lock_guard lk(g_notice_mutex);
  g_notice = aside ? "Phone Remote's pairing file " + why + ", so it was set aside as " + aside->filename().string() +
                         ". Turn Phone Remote on and pair your phones again."
                   : "Phone Remote's pairing file " + why + ", so Phone Remote starts off with no phones paired.";
  // Its record of wrong codes went with it: the strictest, which turning Phone Remote on lifts.
  Saved s;
  s.guard.lost = true;
  return s;
}

std::optional<std::string> take_load_notice() {
  std::lock_guard lk(g_notice_mutex);
  return std::exchange(g_notice, std::nullopt);
}

Saved Saved::load() { return load_from(file()); }

std::string Saved::pretty() const {
  json::Writer w(true);
  w.begin_object();
  w.key("on");
  w.boolean(on);
  w.key("name");
  w.string(name);
  w.key("phones");
  write_pairs(w, phones);
  w.key("tvs");
  write_pairs(w, tvs);
  if (!guard.lost) {
    w.key("guard");
    write_guard(w, guard);
  }
  w.end_object();
  return w.take();
}

std::expected<void, std::string> Saved::save_to(const fs::path& p) const {
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  fs::path tmp = p;
  tmp.replace_extension("tmp");
  // Whatever a failed save left under the name goes first (a FIFO there would stall the write),
  // and a failed save leaves nothing behind. Only a file is taken away, never a folder.
  ::unlink(tmp.c_str());
  if (int err = store::write_synced(tmp, pretty())) {
    ::unlink(tmp.c_str());
    return std::unexpected("The pairing file could not be written (" + std::string(std::strerror(err)) + ").");
  }
  if (::rename(tmp.c_str(), p.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected("The pairing file could not be renamed (" + std::string(std::strerror(err)) + ").");
  }
  return {};
}

std::expected<void, std::string> Saved::save() const { return save_to(file()); }

std::string Saved::tv_name() const {
  std::string t = trim(name);
  return t.empty() ? device_name() : t;
}

std::string ask_device_name() {
  if (auto v = platform::env().unicode("COMPUTERNAME")) return *v;
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) == 0) {
    std::string t = trim(buf);
    if (!t.empty()) return t;
  }
  return "TulviTV";
}

std::string device_name() {
  static const std::string name = ask_device_name();
  return name;
}

}  // namespace tulvitv::remote
