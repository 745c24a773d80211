// The word list and the casing of words written in capitals.
#include "embedded/names_words.hpp"
#include "names/names.hpp"
#include "names/chars.hpp"

namespace tulvitv::names {

namespace {

std::string_view trim(std::string_view s) {
  return text::trim_view_if(s, [](char32_t c) { return chars::space(c); });
}

// The vowels of `plain`: y counts, and only these accented forms.
bool vowel(char32_t c) {
  static constexpr std::u32string_view set = U"aeiouy\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e8"
                                             U"\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef\u00f2"
                                             U"\u00f3\u00f4\u00f5\u00f6\u00f9\u00fa\u00fb\u00fc"
                                             U"\u00fd";
  return set.find(c) != std::u32string_view::npos;
}

bool segment_start_char(char32_t c) {
  return c == '|' || c == ':' || c == '-' || c == '(' || c == '[' || c == 0x2022 || c == 0x00B7 ||
         c == '/';
}

bool has_upper(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (chars::upper_letter(text::next_cp(s, i))) return true;
  return false;
}

// The code point that ends just before byte `at`, or 0 at the start.
char32_t before(std::string_view s, size_t at) {
  if (at == 0) return 0;
  size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return text::next_cp(s, start);
}

}  // namespace

Words parse_words(std::string_view text) {
  Words w;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (size_t arrow = line.find("=>"); arrow != std::string_view::npos) {
      w.misspellings.insert_or_assign(chars::lower(trim(line.substr(0, arrow))),
                                      std::string(trim(line.substr(arrow + 2))));
    } else {
      w.words.insert_or_assign(chars::lower(line), std::string(line));
    }
  }
  return w;
}

const Words& words() {
  // A function-local static is the once-only guard: the first caller parses, concurrent first
  // callers wait for it, and everyone reads the finished maps without locking afterwards.
  static const Words parsed = parse_words(embedded::names_words());
  return parsed;
}

std::string capital(std::string_view s) {
  if (s.empty()) return {};
  size_t i = 0;
  char32_t c = text::next_cp(s, i);
  std::string out;
  out.reserve(s.size() + 2);
  chars::append_upper(out, c);
  out.append(s.substr(i));
  return out;
}

namespace {

// `plain` given the word's lower-case form, which `recase` has at hand already.
std::string plain_with(std::string_view word, const std::string& low) {
  if (word.find('\'') != std::string_view::npos) {
    std::string out;
    size_t start = 0;
    for (bool first = true;; first = false) {
      size_t end = word.find('\'', start);
      std::string_view piece = word.substr(start, end == std::string_view::npos ? end : end - start);
      std::string low = chars::lower(piece);
      if (!first) out += '\'';
      out += (!first && chars::length(piece) < 2) ? low : capital(low);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    return out;
  }
  if (chars::length(word) >= 4) {
    for (size_t i = 0; i < low.size();)
      if (vowel(text::next_cp(low, i))) return capital(low);
  }
  return chars::upper(word);
}

}  // namespace

std::string plain(std::string_view word) { return plain_with(word, chars::lower(word)); }

std::string recase(std::string_view s) {
  const Words& list = words();
  std::string out;
  out.reserve(s.size() + 8);

  // Kept block: a short code before " |" ("UK |"), or a league and a two-letter team code
  // ("NFL: NY") stays as it is.
  size_t t = 0;
  while (t < s.size() && chars::ascii_upper(static_cast<unsigned char>(s[t]))) ++t;
  size_t pos = 0;
  if ((t == 2 || t == 3) && s.substr(t, 2) == " |") {
    pos = t;
  } else if ((t == 3 || t == 4) && s.substr(t, 2) == ": ") {
    size_t r = t + 2, run = 0;
    while (r + run < s.size() && chars::ascii_upper(static_cast<unsigned char>(s[r + run]))) ++run;
    if (run == 2 && r + 2 < s.size() && s[r + 2] == ' ') pos = t + 4;
  }
  out.append(s.substr(0, pos));

  std::string low;
  while (pos < s.size()) {
    size_t at = pos;
    char32_t c = text::next_cp(s, pos);
    if (!chars::letter(c)) {
      out.append(s.substr(at, pos - at));
      continue;
    }
    // The word: letters, and apostrophes that stand between two of its letters.
    size_t end = pos;
    size_t count = 1;
    while (end < s.size()) {
      size_t j = end;
      char32_t d = text::next_cp(s, j);
      if (chars::letter(d)) {
        end = j;
        ++count;
        continue;
      }
      if (d == '\'' && j < s.size()) {
        size_t k = j;
        if (chars::letter(text::next_cp(s, k))) {
          end = j;
          ++count;
          continue;
        }
      }
      break;
    }
    std::string_view word = s.substr(at, end - at);
    pos = end;
    chars::lower_into(low, word);
    char32_t prev = before(s, at);

    if (chars::digit(prev) && (low == "st" || low == "nd" || low == "rd" || low == "th")) {
      out += low;
      continue;
    }
    if (prev == '\'' && low == "s") {
      out += 's';
      continue;
    }
    if (count == 1) {
      out += chars::upper(word);
      continue;
    }
    std::string form;
    if (auto m = list.misspellings.find(low); m != list.misspellings.end()) form = m->second;
    else if (auto w = list.words.find(low); w != list.words.end()) form = w->second;
    else form = plain_with(word, low);

    // At the start of a segment a word that the list keeps in lower case is capitalised.
    if (!has_upper(form)) {
      size_t back = at;
      char32_t other = 0;
      while (back > 0) {
        char32_t b = before(s, back);
        size_t len = 1;
        while (len < back && (static_cast<unsigned char>(s[back - len]) & 0xC0) == 0x80) ++len;
        back -= len;
        if (b != ' ') {
          other = b;
          break;
        }
      }
      if (other == 0 || segment_start_char(other)) form = capital(form);
    }
    out += form;
  }
  return out;
}

}  // namespace tulvitv::names
