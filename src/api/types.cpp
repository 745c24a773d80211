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
    if (p.has_parent_path()) return p.parent_path();
    // A bare file name lives in the working folder.
    if (p.has_filename() && p.relative_path() == p) return std::filesystem::path(".");
  }
  if (auto local = platform::local_dir()) return *local / "TulviTV";
  return std::nullopt;
}

}  // namespace tulvitv::api
