// Mending one raw provider name, and finding its country code.
#include <array>

#include "names/names.hpp"
#include "names/chars.hpp"
#include "platform/env.hpp"

namespace tulvitv::names {

namespace unmangle {

std::optional<uint8_t> byte(char32_t c) {
  if (c >= 0xA0 && c <= 0xFF) return static_cast<uint8_t>(c);
  // The five bytes Windows-1252 leaves unassigned decode to the C1 controls of the same value.
  if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return static_cast<uint8_t>(c);
  // The 27 characters Windows-1252 places at 0x80..0x9F (0 marks the unassigned bytes).
  static constexpr std::array<char16_t, 32> high = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (c < 0x152 || c > 0x2122) return std::nullopt;
  for (size_t k = 0; k < high.size(); ++k)
    if (high[k] != 0 && high[k] == c) return static_cast<uint8_t>(0x80 + k);
  return std::nullopt;
}

}  // namespace unmangle

namespace {

bool has_mojibake_lead(std::string_view s) {
  // "Â" is C3 82 and "Ã" is C3 83 in UTF-8.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '\xC3' && (s[i + 1] == '\x82' || s[i + 1] == '\x83')) return true;
  return false;
}

// One re-decoding pass: every run of characters at U+0080 and above is read back as the
// Windows-1252 bytes it came from; where those bytes are valid UTF-8 they replace the run.
std::string redecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::string bytes;
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += s[i++];
      continue;
    }
    size_t start = i;
    bytes.clear();
    bool mapped = true;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x80) {
      char32_t c = text::next_cp(s, i);
      auto b = unmangle::byte(c);
      if (!b) b = unmangle::byte(chars::first_lower(c));
      if (!b) mapped = false;
      else bytes += static_cast<char>(*b);
    }
    if (mapped && platform::valid_utf8(bytes)) out += bytes;
    else out.append(s.substr(start, i - start));
  }
  return out;
}

// Step 1: a piece (between spaces) with fewer than two underscores joins with hyphens, one with
// more is a name written with underscores for spaces.
std::string underscores(std::string_view raw) {
  std::string out(raw);
  size_t piece = 0;
  while (piece <= out.size()) {
    size_t end = out.find(' ', piece);
    if (end == std::string::npos) end = out.size();
    size_t n = 0;
    for (size_t k = piece; k < end; ++k) n += out[k] == '_';
    if (n > 0) {
      char with = n < 2 ? '-' : ' ';
      for (size_t k = piece; k < end; ++k)
        if (out[k] == '_') out[k] = with;
    }
    piece = end + 1;
  }
  return out;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  if (s.find(from) == std::string::npos) return;
  std::string out;
  out.reserve(s.size() + 8);
  size_t at = 0;
  for (size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(s, at, hit - at);
    out += to;
  }
  out.append(s, at);
  s = std::move(out);
}

// Step 5: capitals left behind after an accented lower-case letter ("MéXico"), and the "S" of a
// possessive after a lower-case word ("Macy'S"). Judged on the text as it was before the step.
std::string case_repair(std::string_view s) {
  // Rule a needs a letter at U+00AA or above, rule b an "'S": plain ASCII without one is done.
  if (chars::is_ascii(s) && s.find("'S") == std::string_view::npos) return std::string(s);
  struct Cp { char32_t c; size_t at, len; };
  std::vector<Cp> cps;
  cps.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    char32_t c = text::next_cp(s, i);
    cps.push_back({c, at, i - at});
  }
  std::string out;
  out.reserve(s.size() + 4);
  for (size_t k = 0; k < cps.size(); ++k) {
    char32_t c = cps[k].c;
    bool has_p = k > 0, has_n = k + 1 < cps.size();
    char32_t p = has_p ? cps[k - 1].c : 0, n = has_n ? cps[k + 1].c : 0;
    bool n_ok_a = !has_n || !chars::letter(n) || chars::lower_letter(n);
    if (has_p && p >= 0xAA && chars::lower_letter(p) && chars::upper_letter(c) && n_ok_a) {
      chars::append_lower(out, c);
      continue;
    }
    if (c == 'S' && has_p && p == '\'' && k >= 2 && chars::lower_letter(cps[k - 2].c) &&
        (!has_n || !chars::letter(n))) {
      out += 's';
      continue;
    }
    out.append(s.substr(cps[k].at, cps[k].len));
  }
  return out;
}

bool trim_char(char32_t c) { return c == ':' || c == '|' || c == '-' || chars::space(c); }

}  // namespace

std::string mend(std::string_view raw) {
  std::string s = underscores(raw);
  replace_all(s, "\xC3\x82\xE2\x80\x9E\xC2\xA2", "");  // "Â„¢", a trade-mark sign mangled
  for (char& ch : s)
    if (ch == '`') ch = '\'';
  for (int pass = 0; pass < 3 && has_mojibake_lead(s); ++pass) {
    std::string next = redecode(s);
    if (next == s) break;
    s = std::move(next);
  }
  s = case_repair(s);
  s = chars::collapse(s);
  if (s.find('|') != std::string::npos) {
    replace_all(s, "|", " | ");
    s = chars::collapse(s);
  }
  replace_all(s, " :", ":");
  if (s.find(':') != std::string::npos) {
    std::string out;
    out.reserve(s.size() + 4);
    for (size_t i = 0; i < s.size(); ++i) {
      out += s[i];
      if (s[i] == ':' && i + 1 < s.size()) {
        size_t j = i + 1;
        if (chars::letter(text::next_cp(s, j))) out += ' ';
      }
    }
    s = std::move(out);
  }
  // Trim separators and white space from both ends.
  return std::string(text::trim_view_if(s, trim_char));
}

namespace {

constexpr std::array<std::string_view, 76> kCountryCodes = {
    "us",  "usa", "ca",  "can", "uk",  "gb",  "de",   "ger", "pl",  "pol", "it",  "gr", "au",
    "aus", "nz",  "pt",  "es",  "esp", "fr",  "nl",   "be",  "at",  "tr",  "ro",  "ru", "ua",
    "hr",  "srb", "rs",  "in",  "mx",  "mex", "ar",   "arg", "cr",  "car", "carib", "za", "ae",
    "lb",  "my",  "sg",  "id",  "hk",  "lt",  "mt",   "se",  "no",  "dk",  "fi",  "br", "co",
    "pe",  "per", "ve",  "cl",  "chl", "ec",  "bo",   "py",  "ur",  "uy",  "rd",  "hn", "nic",
    "pan", "esa", "pr",  "lat", "la",  "ph",  "bih",  "slo", "mkd", "exyu", "al"};

}  // namespace

std::optional<std::pair<size_t, std::string>> country(std::string_view s) {
  size_t run = 0;
  while (run < s.size() && (chars::ascii_letter(static_cast<unsigned char>(s[run])) || s[run] == '-'))
    ++run;
  if (run == s.size()) return std::nullopt;
  size_t i = run;
  auto skip_space = [&] {
    while (i < s.size()) {
      size_t j = i;
      if (!chars::space(text::next_cp(s, j))) break;
      i = j;
    }
  };
  skip_space();
  if (i >= s.size() || (s[i] != '|' && s[i] != ':')) return std::nullopt;
  ++i;
  skip_space();
  if (i >= s.size()) return std::nullopt;
  if (run < 2 || run > 5 || s[0] == '-' || s[run - 1] == '-') return std::nullopt;
  std::string code;
  for (size_t k = 0; k < run; ++k)
    if (s[k] != '-') code += static_cast<char>(s[k] >= 'A' && s[k] <= 'Z' ? s[k] + 32 : s[k]);
  for (std::string_view c : kCountryCodes)
    if (c == code) return std::pair{i, std::move(code)};
  return std::nullopt;
}

}  // namespace tulvitv::names
