/*
 * Answers character-class questions and changes the case of UTF-8 text, handling ASCII with plain
 * arithmetic and passing the rest to ICU. Whole texts go through `icu_case`, which converts to
 * UTF-16 and back; the single-character mappings encode their code point first and then use the
 * same path. No state is kept between calls, so the order of calls does not matter. `collapse`
 * leaves case alone and walks the text by code points.
 */
#include "names/chars.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tulvitv::names::chars {

bool letter(char32_t c) {
  if (c < 0x80) return ascii_letter(c);
  return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool number(char32_t c) {
  if (c < 0x80) return digit(c);
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

bool lower_letter(char32_t c) {
  if (c < 0x80) return ascii_lower(c);
  return c >= 0xAA && u_isULowercase(static_cast<UChar32>(c));
}

bool upper_letter(char32_t c) {
  if (c < 0x80) return ascii_upper(c);
  return c >= 0xC0 && u_isUUppercase(static_cast<UChar32>(c));
}

namespace {

// The root locale: no language-specific tailoring (no Turkish dotless i), as the rules ask.
std::string icu_case(std::string_view s, bool to_upper) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
  if (to_upper) u.toUpper(icu::Locale::getRoot());
  else u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string lower(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return out;
  }
  return icu_case(s, false);
}

void lower_into(std::string& out, std::string_view s) {
  if (!is_ascii(s)) {
    out = icu_case(s, false);
    return;
  }
  out.assign(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
}

std::string upper(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (char& ch : out)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    return out;
  }
  return icu_case(s, true);
}

void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(ascii_upper(c) ? c + 32 : c);
    return;
  }
  // The character is mapped without its neighbours, so context rules cannot apply: a capital sigma
  // ending a word becomes the final form in `lower`, but the ordinary small sigma here.
  std::string one;
  text::append_utf8(one, c);
  out += icu_case(one, false);
}

void append_upper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(ascii_lower(c) ? c - 32 : c);
    return;
  }
  std::string one;
  text::append_utf8(one, c);
  out += icu_case(one, true);
}

char32_t first_lower(char32_t c) {
  if (c < 0x80) return ascii_upper(c) ? c + 32 : c;
  std::string l;
  append_lower(l, c);
  // The full form may be longer than one character: U+0130 becomes "i" plus a combining dot, and
  // the "i" is returned.
  size_t i = 0;
  return l.empty() ? c : text::next_cp(l, i);
}

std::string collapse(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pending = false;  // a run of white space seen since the last kept character
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    unsigned char b = static_cast<unsigned char>(s[i]);
    bool white;
    if (b < 0x80) {
      ++i;
      white = space(b);
    } else {
      white = space(text::next_cp(s, i));
    }
    if (white) {
      // White space before the first kept character leaves this false, and a space is written only
      // when another kept character follows, so neither end gets one: " a \t b " becomes "a b".
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    if (i - at == 1) out += static_cast<char>(b);
    else out.append(s.substr(at, i - at));
  }
  return out;
}

}  // namespace tulvitv::names::chars
