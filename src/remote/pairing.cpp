// The pairing file beside the profile, and the device's name.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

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
  return s;
}

namespace {
std::mutex g_notice_mutex;
std::optional<std::string> g_notice;
}  // namespace

Saved Saved::load_from(const fs::path& p) {
  // A file far larger than any pairing record is not read (it would cost its size in memory and
  // the time to parse it): it is moved aside unread, under the first free "….json.bad" name, and
  // the user is told (`take_load_notice`).
  std::error_code ec;
  if (const uintmax_t size = fs::file_size(p, ec); !ec && size > max_pairing_bytes) {
    std::optional<fs::path> aside;
    for (int n = 1; n <= 100 && !aside; ++n) {
      fs::path name = p;
      name += n == 1 ? ".bad" : ".bad." + std::to_string(n);
      const int err = platform::rename_no_replace(p, name);
      if (err == 0) aside = name;
      else if (err != EEXIST) break;
    }
    std::lock_guard lk(g_notice_mutex);
    g_notice = aside ? "Phone Remote's pairing file was too large to read, so it was set aside as " +
                           aside->filename().string() + ". Pair your phones again."
                     : std::string("Phone Remote's pairing file was too large to read, so pairings start empty.");
    return {};
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::string bytes;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, size_t(in.gcount()));
    if (bytes.size() > max_pairing_bytes) return {};  // grew past the bound while being read
  }
  if (in.bad()) return {};
  return parse(bytes).value_or(Saved{});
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
  w.end_object();
  return w.take();
}

std::expected<void, std::string> Saved::save_to(const fs::path& p) const {
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  fs::path tmp = p;
  tmp.replace_extension("tmp");
  if (int err = store::write_synced(tmp, pretty()))
    return std::unexpected("The pairing file could not be written (" + std::string(std::strerror(err)) + ").");
  if (::rename(tmp.c_str(), p.c_str()) != 0)
    return std::unexpected("The pairing file could not be renamed (" + std::string(std::strerror(errno)) + ").");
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
