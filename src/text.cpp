/*
 * Decodes, encodes, trims and lower-cases UTF-8 text. trim_space and valid_or_replaced walk their
 * input with next_cp, which yields U+FFFD for bad bytes instead of failing; append_utf8 turns code
 * points back into bytes. The functions share no state, and the returned string_views point into
 * the caller's text, which must outlive them.
 */
#include "text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/env.hpp"

namespace tulvitv::text {

// Needs i < s.size(), since the lead byte is read unchecked. Bytes C3 A9 give len 2 and cp 3, then
// (3 << 6) | 0x29 = 0xE9, and i moves by 2.
char32_t next_cp(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) { ++i; return c; }
  size_t len;
  char32_t cp;
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
  else { ++i; return 0xFFFD; }
  if (i + len > s.size()) { ++i; return 0xFFFD; }
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end: C0 AF would otherwise decode
  // to 0x2F, a second spelling of "/".
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_space(char32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)); }

std::string trim_space(std::string_view s) {
  size_t i = 0, start = 0, end = 0;
  bool seen = false;
  while (i < s.size()) {
    size_t at = i;
    char32_t cp = next_cp(s, i);
    if (!is_space(cp)) {
      if (!seen) { start = at; seen = true; }
      // i is already past this code point, so a multi-byte one is kept whole; inner spaces stay
      // because a later non-space moves end on.
      end = i;
    }
  }
  return seen ? std::string(s.substr(start, end - start)) : std::string();
}

std::string valid_or_replaced(std::string_view s) {
  if (platform::valid_utf8(s)) return std::string(s);
  std::string out;
  // U+FFFD takes three bytes, so each replaced byte adds two; the spare 8 covers four of them.
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) append_utf8(out, next_cp(s, i));
  return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string_view after_scheme(std::string_view s) {
  auto at = s.find("://");
  return at == std::string_view::npos ? s : s.substr(at + 3);
}

std::string_view cut_at_any(std::string_view s, std::string_view stops) {
  auto at = s.find_first_of(stops);
  return at == std::string_view::npos ? s : s.substr(0, at);
}

std::string lower_full(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale keeps the result independent of the user's language: "I" becomes "i" even
  // under Turkish settings.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace tulvitv::text
