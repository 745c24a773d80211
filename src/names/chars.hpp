#pragma once
// Character classes and case mappings shared by the name modules. Letters, case and white space
// follow the Unicode properties (ICU); case mappings are the full ones (one character may become
// several). ASCII takes a fast path everywhere, since most provider names are ASCII.
#include <string>
#include <string_view>

#include "text.hpp"

namespace tulvitv::names::chars {

inline bool ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
inline bool ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
inline bool ascii_letter(char32_t c) { return ascii_upper(c) || ascii_lower(c); }
inline bool digit(char32_t c) { return c >= '0' && c <= '9'; }

// A–Z, a–z, or Alphabetic at U+00AA and above.
bool letter(char32_t c);
// 0–9, or a number of any script (general category N: digits, letter numbers, other numbers).
bool number(char32_t c);
// a–z, or Lowercase at U+00AA and above.
bool lower_letter(char32_t c);
// A–Z, or Uppercase at U+00C0 and above.
bool upper_letter(char32_t c);
inline bool space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return text::is_space(c);
}

// Full lower-case and upper-case forms of a text.
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// lower() into a buffer the caller reuses.
void lower_into(std::string& out, std::string_view s);
// Appends the full form of one character.
void append_lower(std::string& out, char32_t c);
void append_upper(std::string& out, char32_t c);
// The first character of the full lower-case form.
char32_t first_lower(char32_t c);

inline bool is_ascii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

// Number of code points.
inline size_t length(std::string_view s) {
  size_t n = 0;
  for (char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

// `s` split at runs of white space, empty pieces dropped, joined with single spaces.
std::string collapse(std::string_view s);

}  // namespace tulvitv::names::chars
