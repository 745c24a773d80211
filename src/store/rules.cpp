// The fixed name rules that mark a provider category as adult or as meant for children. Pure
// functions of the text; the catalogue calls them for every category of every list, so plain
// ASCII names (nearly all of them) take a path without ICU.
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::store {

namespace {

constexpr std::array<std::string_view, 9> kAdultWords{
    "xxx", "porn", "adult", "adults", "erotic", "playboy", "hustler", "penthouse", "pornography"};
constexpr std::array<std::string_view, 6> kKidsPrefixes{"kid",    "children", "family",
                                                        "cartoon", "disney",   "nick"};

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Unicode White_Space within ASCII: tab, line feed, vertical tab, form feed, carriage return, space.
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool alnum_cp(char32_t cp) { return is_alnum(cp); }

// The lower-cased name and its words (views into it).
struct Words {
  std::string lower;
  std::vector<std::string_view> words;
};

Words split_words(std::string_view name) {
  Words w;
  if (is_ascii(name)) {
    w.lower.assign(name);
    for (char& c : w.lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string_view s = w.lower;
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && !ascii_alnum(s[i])) ++i;
      size_t start = i;
      while (i < s.size() && ascii_alnum(s[i])) ++i;
      if (i > start) w.words.push_back(s.substr(start, i - start));
    }
    return w;
  }
  w.lower = lower_full(name);
  std::string_view s = w.lower;
  size_t i = 0, start = 0;
  bool in_word = false;
  while (i < s.size()) {
    size_t at = i;
    bool alnum = alnum_cp(text::next_cp(s, i));
    if (alnum && !in_word) { start = at; in_word = true; }
    if (!alnum && in_word) { w.words.push_back(s.substr(start, at - start)); in_word = false; }
  }
  if (in_word) w.words.push_back(s.substr(start));
  return w;
}

bool adult(const Words& w) {
  for (auto word : w.words)
    if (std::find(kAdultWords.begin(), kAdultWords.end(), word) != kAdultWords.end()) return true;
  // The marker counts anywhere once white space is gone: "Movies 18 +" and "U18+" are adult.
  std::string squeezed;
  squeezed.reserve(w.lower.size());
  std::string_view s = w.lower;
  if (is_ascii(s)) {
    for (char c : s)
      if (!ascii_space(c)) squeezed += c;
  } else {
    for (size_t i = 0; i < s.size();) {
      size_t at = i;
      char32_t cp = text::next_cp(s, i);
      if (!text::is_space(cp)) squeezed.append(s.substr(at, i - at));
    }
  }
  return squeezed.find("18+") != std::string::npos;
}

}  // namespace

bool is_alnum(char32_t cp) {
  if (cp < 0x80) return ascii_alnum(static_cast<char>(cp));
  if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC)) return true;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_adult_name(std::string_view name) { return adult(split_words(name)); }

bool is_kids_name(std::string_view name) {
  Words w = split_words(name);
  if (adult(w)) return false;  // the adult rule wins
  for (auto word : w.words) {
    if (word.size() < 3) continue;
    for (auto prefix : kKidsPrefixes)
      if (word.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace tulvitv::store
