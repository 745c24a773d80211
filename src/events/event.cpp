#include "events/event.hpp"

#include <algorithm>
#include <array>

#include "names/chars.hpp"
#include "text.hpp"

namespace tulvitv::events {
namespace {

// Only ASCII letters can lower-case into a separator, so an ASCII comparison is the whole test.
bool separator(std::string_view w) {
  static constexpr std::array<std::string_view, 6> seps{"@", "v", "v.", "vs", "vs.", "at"};
  for (auto s : seps) {
    if (s.size() != w.size()) continue;
    bool same = true;
    for (size_t i = 0; i < s.size() && same; ++i) {
      char c = w[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == s[i];
    }
    if (same) return true;
  }
  return false;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0, begin = std::string_view::npos;
  while (i < s.size()) {
    size_t at = i;
    char32_t c = text::next_cp(s, i);
    if (text::is_space(c)) {
      if (begin != std::string_view::npos) out.push_back(s.substr(begin, at - begin));
      begin = std::string_view::npos;
    } else if (begin == std::string_view::npos) {
      begin = at;
    }
  }
  if (begin != std::string_view::npos) out.push_back(s.substr(begin));
  return out;
}

}  // namespace

std::vector<std::string> split_teams(std::string_view title) {
  auto ws = words(title);
  std::vector<std::string> parts;
  std::string cur;
  bool has = false;
  for (size_t k = 0; k < ws.size(); ++k) {
    bool last = k + 1 == ws.size();
    if (k > 0 && !last && has && separator(ws[k])) {
      parts.push_back(std::move(cur));
      cur.clear();
      has = false;
      continue;
    }
    if (has) cur += ' ';
    cur += ws[k];
    has = true;
  }
  if (has) parts.push_back(std::move(cur));
  if (parts.size() < 2) parts.clear();
  return parts;
}

bool Event::on_now(int64_t now) const {
  return state == "in" || (start <= now && (end == 0 || now < end));
}

std::optional<std::string> Event::score_line(int64_t now) const {
  if (!on_now(now) || score.size() != 2) return std::nullopt;
  return score[0] + " \u2013 " + score[1];
}

float Event::fraction(int64_t now) const {
  float f;
  if (has_progress) {
    f = progress;
  } else {
    // Differences of two 64-bit times are taken in 128 bits: exact for times of any size.
    __int128 span = static_cast<__int128>(end) - start;
    float d = span >= 2 ? static_cast<float>(span) : 1.0f;
    f = static_cast<float>(static_cast<__int128>(now) - start) / d;
  }
  // A schedule's NaN counts as the start.
  if (!(f >= 0)) return 0;
  return std::min(f, 1.0f);
}

std::optional<std::string> Event::wide_art() const {
  std::string_view base = std::string_view(art).substr(0, art.find('?'));
  if (base.empty()) return std::nullopt;
  std::string out(base);
  out += "?templateId=";
  out += kWideArtTemplate;
  return out;
}

bool has_word(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  std::string t = names::chars::lower(text), w = names::chars::lower(word);
  if (w.empty()) return false;
  auto alnum = [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
  };
  // After an occurrence that does not count, the next search starts at its end: occurrences never
  // overlap, so "ab ab" is not found in "zab ab ab".
  for (size_t at = t.find(w); at != std::string::npos; at = t.find(w, at + w.size())) {
    size_t end = at + w.size();
    if ((at == 0 || !alnum(t[at - 1])) && (end == t.size() || !alnum(t[end]))) return true;
  }
  return false;
}

}  // namespace tulvitv::events
