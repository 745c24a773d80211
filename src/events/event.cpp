#include "events/event.hpp"

#include <array>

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

}  // namespace tulvitv::events
