/*
 * Builds the provider's addresses from an account, maps catalogue kinds to and from their texts,
 * finds the cache folder and tells partner accounts from others. The addresses start from the
 * trimmed `base` and pass the user name and password through `enc`, so a "/" or "&" typed in
 * either stays data instead of splitting the path or the query.
 */
#include "api/types.hpp"

#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "text.hpp"

namespace tulvitv::api {

std::string base(const Account& a) {
  std::string s = text::trim_space(a.server);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string Account::base() const { return api::base(*this); }

std::string enc(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  // Unsigned, so that bytes from 0x80 up index `hex` within 0 to 15: 0xC3 gives c >> 4 = 12 and c
  // & 15 = 3, hence "%C3".
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string Account::api(std::optional<std::string_view> action,
                         const std::vector<std::pair<std::string, std::string>>& pairs) const {
  std::string out = base() + "/player_api.php?username=" + enc(username) + "&password=" + enc(password);
  if (action) {
    // `status_text` searches for this exact "&action=" to tell a sign-in address from the others,
    // so the two must change together.
    out += "&action=";
    out += *action;
  }
  for (const auto& [name, value] : pairs) {
    out += '&';
    out += name;
    out += '=';
    out += enc(value);
  }
  return out;
}

namespace {
std::string stream_url(const Account& a, std::string_view dir, int64_t id, std::string_view ext) {
  return a.base() + "/" + std::string(dir) + "/" + enc(a.username) + "/" + enc(a.password) + "/" +
         std::to_string(id) + "." + std::string(ext);
}
}  // namespace

std::string Account::live_url(int64_t stream_id, std::string_view ext) const {
  return stream_url(*this, "live", stream_id, ext);
}

std::string Account::movie_url(int64_t stream_id, std::string_view ext) const {
  return stream_url(*this, "movie", stream_id, ext.empty() ? "mp4" : ext);
}

std::string Account::episode_url(int64_t episode_id, std::string_view ext) const {
  return stream_url(*this, "series", episode_id, ext.empty() ? "mp4" : ext);
}

std::string Account::timeshift_url(int64_t stream_id, std::string_view start, int64_t minutes) const {
  return base() + "/timeshift/" + enc(username) + "/" + enc(password) + "/" + std::to_string(minutes) +
         "/" + std::string(start) + "/" + std::to_string(stream_id) + ".ts";
}

std::string Account::xmltv_url() const {
  return base() + "/xmltv.php?username=" + enc(username) + "&password=" + enc(password);
}

std::string_view kind_label(Kind k) {
  switch (k) {
    case Kind::Live: return "Channel";
    case Kind::Movie: return "Movie";
    case Kind::Series: return "Series";
  }
  return "Channel";
}

// These texts must match `kind_from_name` byte for byte, or stored kinds no longer read back. The
// return after the switch covers a value outside the enum.
std::string_view kind_name(Kind k) {
  switch (k) {
    case Kind::Live: return "Live";
    case Kind::Movie: return "Movie";
    case Kind::Series: return "Series";
  }
  return "Live";
}

std::optional<Kind> kind_from_name(std::string_view s) {
  if (s == "Live") return Kind::Live;
  if (s == "Movie") return Kind::Movie;
  if (s == "Series") return Kind::Series;
  return std::nullopt;
}

std::optional<std::filesystem::path> cache_dir() {
  if (auto data = platform::env().unicode("KESTO_DATA"); data && !data->empty()) {
    std::filesystem::path p(*data);
    // The parent of the named path is taken: "a/b" gives "a". An empty variable counts as unset.
    if (p.has_parent_path()) return p.parent_path();
    // A bare file name lives in the working folder.
    if (p.has_filename() && p.relative_path() == p) return std::filesystem::path(".");
  }
  if (auto local = platform::local_dir()) return *local / "TulviTV";
  return std::nullopt;
}

// Reduces the server text to its host in a fixed order. The path goes first, so that an "@" inside
// it is not taken for the end of a login; the login goes before the port, because it may hold a
// ":" of its own.
bool moxu_server(std::string_view server) {
  std::string trimmed = text::trim_space(server);
  std::string_view s = text::cut_at_any(text::after_scheme(trimmed), "#/?");
  if (auto at = s.rfind('@'); at != std::string_view::npos) s = s.substr(at + 1);
  std::string host = text::ascii_lower(text::cut_at_any(s, ":"));
  for (const auto& partner : kPartners) {
    if (host == partner.domain) return true;
    // The byte before the suffix must be a dot: "a.moxu.tv" has 9 bytes against 7, so host[1] is
    // '.' and it matches, while "amoxu.tv" has host[0] = 'a' and does not.
    if (host.size() > partner.domain.size() && host.ends_with(partner.domain) &&
        host[host.size() - partner.domain.size() - 1] == '.')
      return true;
  }
  return false;
}

bool moxu_account(const Account& a) {
  // Set to anything, the empty text included, the variable makes every account a partner one.
  return moxu_server(a.server) || platform::env().unicode("KESTO_GUIDE_BASE").has_value();
}

}  // namespace tulvitv::api
