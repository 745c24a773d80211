#pragma once
// Trimming of Unicode white space with a fast path for the usual all-ASCII ends.
#include <string>
#include <string_view>

#include "text.hpp"

namespace tulvitv::api {

inline bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// `s` trimmed; a view into `s`, or into `store` when a non-ASCII end needed the full rule.
inline std::string_view trim_view(std::string_view s, std::string& store) {
  size_t a = 0, e = s.size();
  while (a < e && ascii_space(s[a])) ++a;
  while (e > a && ascii_space(s[e - 1])) --e;
  s = s.substr(a, e - a);
  if (s.empty() || (static_cast<unsigned char>(s.front()) < 0x80 && static_cast<unsigned char>(s.back()) < 0x80))
    return s;
  store = text::trim_space(s);
  return store;
}

inline std::string trim(std::string_view s) {
  std::string store;
  std::string_view v = trim_view(s, store);
  return v.data() == store.data() ? std::move(store) : std::string(v);
}

}  // namespace tulvitv::api
