#pragma once
// Small text helpers shared by every module. Texts are UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace tulvitv::text {

// Decodes the code point at `i` and advances `i` past it. A malformed sequence yields U+FFFD and
// advances by one byte, so the loop always ends.
char32_t next_cp(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t cp);

// Unicode White_Space.
bool is_space(char32_t cp);
// `s` without Unicode White_Space at either end.
std::string trim_space(std::string_view s);

// `s` without the code points at either end for which `drop` is true.
template <class Pred>
std::string_view trim_view_if(std::string_view s, Pred drop) {
  size_t b = 0, e = s.size();
  while (b < e) {
    size_t j = b;
    if (!drop(next_cp(s, j))) break;
    b = j;
  }
  while (e > b) {
    size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t j = start;
    char32_t c = next_cp(s, j);
    if (j != e || !drop(c)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

// `s` with every malformed UTF-8 sequence replaced by U+FFFD; unchanged when already valid.
std::string valid_or_replaced(std::string_view s);

// ASCII-only lower casing (other bytes unchanged) and comparison ignoring ASCII case.
char ascii_lower(char c);
std::string ascii_lower(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);
// `s` after its first "://" (all of `s` when it has none).
std::string_view after_scheme(std::string_view s);
// `s` up to (not including) the first of `stops`.
std::string_view cut_at_any(std::string_view s, std::string_view stops);

// Full Unicode lower casing (root locale): "STRASSE" and "Straße" both fold as written, "İ" to
// "i̇".
std::string lower_full(std::string_view s);

}  // namespace tulvitv::text
