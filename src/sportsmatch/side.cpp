/*
 * Prepares games for matching and answers questions about single texts. Prepared::make folds the
 * names of both teams and the broadcasters, game_tokens flattens them into one list per game, and
 * Index::build files the lists of a run by first word, so a text is compared with few tokens.
 * Index hits ignore the exclusion phrases; Side::named_in and Side::full_name_in cut them out
 * before looking. airing_time stands apart and reads a clock time from raw text.
 */
#include "sportsmatch/side.hpp"

#include <algorithm>
#include <array>

namespace tulvitv::sportsmatch {

namespace {

// Other names channels use for some teams, keyed by the folded nickname (already folded).
struct Alias {
  std::string_view nickname;
  std::array<std::string_view, 2> aliases;  // an empty second entry means one alias
};
// An entry applies when its nickname equals the team's whole folded nickname. The aliases are
// added without folding, so new ones must be written in folded form.
constexpr Alias kAliases[] = {
    {"76ers", {"sixers", ""}},
    {"athletics", {"a s", "oakland athletics"}},
    {"diamondbacks", {"dbacks", "d backs"}},
    {"manchester city", {"man city", ""}},
    {"manchester united", {"man utd", "man united"}},
    {"nottingham forest", {"nott m forest", "nottm forest"}},
    {"tottenham hotspur", {"spurs", "tottenham"}},
    {"wolverhampton wanderers", {"wolves", ""}},
};

// Compares the whole name, so "fox sports" is not generic.
bool generic_network(std::string_view folded) {
  return folded == "fox" || folded == "abc" || folded == "nbc" || folded == "cbs";
}

void add_unique(std::vector<std::string>& to, std::string s) {
  if (s.empty() || std::find(to.begin(), to.end(), s) != to.end()) return;
  to.push_back(std::move(s));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Names are gathered as nickname, short name, abbreviation, full name and then aliases; a repeated
// name keeps its first place.
Side Side::make(const Team& team) {
  Side s;
  for (const auto& e : team.exclude)
    if (!e.empty()) s.exclude.push_back(e);
  for (auto& v : name_variants(team.nickname)) add_unique(s.names, std::move(v));
  for (auto& v : name_variants(team.short_name)) add_unique(s.names, std::move(v));
  add_unique(s.names, fold(team.abbreviation));
  for (auto& v : name_variants(team.name)) add_unique(s.names, std::move(v));
  const std::string nick = fold(team.nickname);
  for (const auto& a : kAliases) {
    if (a.nickname != nick) continue;
    for (auto alias : a.aliases)
      if (!alias.empty()) add_unique(s.names, std::string(alias));
  }
  s.full = fold(team.name);
  return s;
}

std::string_view Side::outside(std::string_view text, std::string& scratch) const {
  bool any = false;
  for (const auto& p : exclude) any = any || word(text, p);
  if (!any) return text;
  // Padding with a space on each side lets a phrase at either end be cut like an inner one.
  std::string cur;
  cur.reserve(text.size() + 2);
  cur += ' ';
  cur += text;
  cur += ' ';
  // Each phrase is cut from the result of the one before. With "united women" excluded, "
  // manchester united women " matches at 11 and leaves " manchester" plus two spaces, trimmed
  // below to "manchester".
  for (const auto& p : exclude) {
    const std::string pat = ' ' + p + ' ';
    std::string next;
    next.reserve(cur.size());
    size_t from = 0;
    for (size_t at = cur.find(pat); at != std::string::npos; at = cur.find(pat, from)) {
      next.append(cur, from, at - from);
      // The match consumed the spaces on both sides, so two go back: after "a" is cut from " a b
      // ", the phrase "b" still has a space before it.
      next += "  ";
      from = at + pat.size();
    }
    next.append(cur, from, std::string::npos);
    cur = std::move(next);
  }
  size_t b = cur.find_first_not_of(' ');
  // Nothing but spaces is left when the phrases covered the whole text; the result is then empty.
  if (b == std::string::npos) {
    scratch.clear();
  } else {
    size_t e = cur.find_last_not_of(' ');
    scratch.assign(cur, b, e - b + 1);
  }
  return scratch;
}

bool Side::named_in(std::string_view text) const {
  if (names.empty()) return false;
  // `cut` may view this buffer, so it must live until the last name is compared.
  std::string scratch;
  std::string_view cut = outside(text, scratch);
  for (const auto& n : names)
    if (word(cut, n)) return true;
  return false;
}

bool Side::full_name_in(std::string_view text) const {
  if (full.empty()) return false;
  std::string scratch;
  return word(outside(text, scratch), full);
}

Prepared Prepared::make(const Game& game) {
  Prepared p;
  for (const auto& b : game.broadcasters) {
    std::string f = fold(b);
    if (f.empty() || generic_network(f)) continue;
    p.networks.emplace_back(std::move(f), b);
  }
  p.home = Side::make(game.home);
  p.away = Side::make(game.away);
  p.game = &game;
  return p;
}

std::vector<std::string> game_tokens(const Prepared& p) {
  std::vector<std::string> t;
  t.insert(t.end(), p.home.names.begin(), p.home.names.end());
  t.insert(t.end(), p.away.names.begin(), p.away.names.end());
  for (const auto& n : p.networks) t.push_back(n.first);
  if (p.game) {
    // Read from the game again because `networks` lacks the generic names; the repeats this brings
    // are removed below.
    for (const auto& b : p.game->broadcasters) t.push_back(fold(b));
    t.push_back(p.game->card);
  }
  std::erase_if(t, [](const std::string& s) { return s.empty(); });
  // std::unique drops only neighbouring repeats, so the sort has to come first.
  std::sort(t.begin(), t.end());
  t.erase(std::unique(t.begin(), t.end()), t.end());
  return t;
}

Index Index::build(const std::vector<std::vector<std::string>>& token_lists) {
  Index ix;
  for (const auto& list : token_lists) {
    for (const auto& tok : list) {
      // "man city" is filed under "man"; a token without a space is its own key, as substr then
      // takes it whole.
      std::string_view first = std::string_view(tok).substr(0, tok.find(' '));
      auto it = ix.by_word.find(first);
      if (it == ix.by_word.end()) it = ix.by_word.emplace(std::string(first), std::vector<std::string>{}).first;
      auto& v = it->second;
      // Games may share tokens, so each is stored once per key and not yielded twice for one word.
      if (std::find(v.begin(), v.end(), tok) == v.end()) v.push_back(tok);
    }
  }
  return ix;
}

// The views point into the index's own strings and are valid only while it lives unchanged.
std::vector<std::string_view> Index::hits(std::string_view text) const {
  std::vector<std::string_view> out;
  hits(text, [&](const std::string& t) { out.push_back(t); });
  return out;
}

std::optional<int64_t> airing_time(std::string_view text) {
  const size_t n = text.size();
  if (n < 4) return std::nullopt;
  for (size_t i = 0; i + 4 <= n; ++i) {
    if (!(is_digit(text[i]) && text[i + 1] == ':' && is_digit(text[i + 2]) && is_digit(text[i + 3]))) continue;
    int64_t hours = text[i] - '0';
    // The scan stops at the last hour digit, so a tens digit is picked up by looking back: "12:30"
    // matches at the 2 and gives 2 + 10.
    if (i >= 1 && is_digit(text[i - 1])) hours += 10 * (text[i - 1] - '0');
    int64_t minutes = 10 * (text[i + 2] - '0') + (text[i + 3] - '0');
    size_t k = i + 4;
    while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\r' ||
                     text[k] == '\v' || text[k] == '\f'))
      ++k;
    // Setting bit 0x20 lowers an ASCII letter; a position past the end reads as '\0', so a text
    // ending after the minutes needs no extra check.
    auto low = [&](size_t at) { return at < n ? static_cast<char>(text[at] | 0x20) : '\0'; };
    char a = low(k), m = low(k + 1);
    // "8:00 PM" gives 20 hours, or 1,200 minutes. "12:30 pm" stays at 12 and "20:00 pm" at 20,
    // while "12:30 am" becomes 30 minutes.
    if (a == 'p' && m == 'm' && hours <= 11) {
      hours += 12;
    } else if (a == 'a' && m == 'm' && hours == 12) {
      hours = 0;
    }
    return hours * 60 + minutes;
  }
  return std::nullopt;
}

}  // namespace tulvitv::sportsmatch
