#include "sportsmatch/fold.hpp"

#include <unicode/uchar.h>

#include <array>
#include <memory>

#include "names/chars.hpp"
#include "text.hpp"

namespace tulvitv::sportsmatch {
namespace {

namespace chars = names::chars;

// The accent table, rows in order: each maps every listed (lower-case) character to one ASCII
// letter. Ligatures fold to a single letter.
struct Row {
  char to;
  std::u32string_view from;
};
constexpr std::array<Row, 18> kAccents{{
    {'a', U"\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u0101\u0103\u0105"},
    {'c', U"\u00e7\u0107\u0109\u010b\u010d"},
    {'d', U"\u010f\u0111"},
    {'e', U"\u00e8\u00e9\u00ea\u00eb\u0113\u0115\u0117\u0119\u011b"},
    {'g', U"\u011f"},
    {'i', U"\u00ec\u00ed\u00ee\u00ef\u0129\u012b\u012d\u012f\u0131"},
    {'l', U"\u0142"},
    {'n', U"\u00f1\u0144\u0146\u0148\u0149"},
    {'o', U"\u00f2\u00f3\u00f4\u00f5\u00f6\u00f8\u014d\u014f\u0151"},
    {'r', U"\u0159"},
    {'s', U"\u015b\u015d\u015f\u0161"},
    {'t', U"\u0165"},
    {'u', U"\u00f9\u00fa\u00fb\u00fc\u0169\u016b\u016d\u016f\u0171\u0173"},
    {'y', U"\u00fd\u00ff"},
    {'z', U"\u017a\u017c\u017e"},
    {'a', U"\u00e6"},
    {'o', U"\u0153"},
    {'s', U"\u00df"},
}};

bool alnum(char32_t c) {
  if (chars::letter(c)) return true;
  auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// What one non-ASCII character adds to the output: its folded text, or nothing for a separator.
std::string fold_char(char32_t c) {
  c = chars::first_lower(c);
  for (const Row& r : kAccents) {
    if (r.from.find(c) != std::u32string_view::npos) {
      c = static_cast<char32_t>(r.to);
      break;
    }
  }
  std::string out;
  if (alnum(c)) chars::append_lower(out, c);
  return out;
}

// Latin letters are the common non-ASCII case in channel names and titles; their folds are
// worked out once, so the case mapping is not asked again for every accent.
constexpr char32_t kCachedEnd = 0x0250;
const std::array<std::string, kCachedEnd>& cached() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<std::string, kCachedEnd>>();
    for (char32_t c = 0x80; c < kCachedEnd; ++c) (*t)[c] = fold_char(c);
    return t;
  }();
  return *table;
}

}  // namespace

std::string fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool sep = true;  // the last thing written was a separator (or nothing yet)
  const auto& latin = cached();
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
        out += static_cast<char>(b);
        sep = false;
      } else if (b >= 'A' && b <= 'Z') {
        out += static_cast<char>(b + 32);
        sep = false;
      } else if (!sep) {
        out += ' ';
        sep = true;
      }
      continue;
    }
    char32_t c = text::next_cp(text, i);
    if (c < kCachedEnd) {
      const std::string& f = latin[c];
      if (!f.empty()) {
        out += f;
        sep = false;
        continue;
      }
    } else if (std::string f = fold_char(c); !f.empty()) {
      out += f;
      sep = false;
      continue;
    }
    if (!sep) out += ' ';
    sep = true;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool word(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return false;
  // Occurrences never overlap: the search resumes at the end of a refused one.
  for (size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    size_t end = at + needle.size();
    bool before = at == 0 || haystack[at - 1] == ' ';
    bool after = end == haystack.size() || haystack[end] == ' ';
    if (before && after) return true;
  }
  return false;
}

std::vector<std::string> name_variants(std::string_view name) {
  std::string f = fold(name);
  std::vector<std::string_view> words;
  for (size_t i = 0; i <= f.size();) {
    size_t sp = f.find(' ', i);
    if (sp == std::string::npos) sp = f.size();
    if (sp > i) words.push_back(std::string_view(f).substr(i, sp - i));
    i = sp + 1;
  }
  auto join = [&](bool drop_and, bool st) {
    std::string out;
    for (auto w : words) {
      if (drop_and && w == "and") continue;
      if (!out.empty()) out += ' ';
      out += st && w == "state" ? std::string_view("st") : w;
    }
    return out;
  };
  std::vector<std::string> out;
  for (std::string c : {f, join(true, false), join(false, true), join(true, true)}) {
    if (c.empty()) continue;
    bool seen = false;
    for (const auto& o : out) seen = seen || o == c;
    if (!seen) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace tulvitv::sportsmatch
