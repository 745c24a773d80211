#pragma once
// Trimming of Unicode white space with a fast path for the usual all-ASCII ends, and the bound on
// what the readers keep of a provider's text.
#include <algorithm>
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

// The most of a guide title and of a guide description that the readers keep, in bytes. Real
// ones are far shorter; a provider's text of megabytes would otherwise be laid out and drawn in
// full by every frame that shows it (the Watch TV title and the descriptions wrap without a line
// limit), so what is kept bounds what any frame pays for it.
inline constexpr size_t kMaxTitleBytes = 256;
inline constexpr size_t kMaxDescriptionBytes = size_t{16} << 10;

// `text` when it holds at most `max_bytes`; else its longest prefix of whole characters that
// leaves room for "…", white space at its end removed, followed by "…" (made in `store`, which
// must not hold `text`). A byte that is no valid UTF-8 counts as a character of its own.
inline std::string_view kept_text(std::string_view text, size_t max_bytes, std::string& store) {
  if (text.size() <= max_bytes) return text;
  constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // …
  auto continues = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  size_t m = max_bytes - std::min(max_bytes, ELLIPSIS.size());
  // A character cut in two is left out whole: back over its continuation bytes (a character has
  // at most three) to the byte that starts it.
  size_t start = m;
  while (start > 0 && m - start < 3 && continues(start)) --start;
  if (!continues(start)) m = start;
  store = trim(text.substr(0, m));
  store += ELLIPSIS;
  return store;
}

// `kept_text` for a text the reader owns.
inline std::string kept(std::string text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::string store;
  kept_text(text, max_bytes, store);
  return store;
}

}  // namespace tulvitv::api
