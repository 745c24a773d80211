// The first-run tables, the channel-name parser and the matching over them.
#include "app/firstrun/rules.hpp"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "embedded/firstrun_tables.hpp"
#include "text.hpp"

namespace tulvitv::app::firstrun {

namespace {

// ---- Reading the embedded tables ----

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (true) {
    const size_t next = s.find(sep, at);
    out.push_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return out;
    at = next + 1;
  }
}

struct Tables {
  std::vector<Market> markets;
  std::vector<National> nationals;
};

// The file is ours and checked by the tests; a line that does not read is a build fault, so it
// stops the program at once rather than proposing from half a table.
[[noreturn]] void broken(std::string_view line) {
  std::fprintf(stderr, "firstrun tables: bad line: %.*s\n", static_cast<int>(line.size()), line.data());
  std::abort();
}

Tables read_tables() {
  Tables t;
  for (std::string_view line : split(embedded::firstrun_tables(), '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const auto cells = split(line, '|');
    if (cells[0] == "M" && cells.size() == 5) {
      Market m;
      const int metro = std::atoi(std::string(cells[1]).c_str());
      if (metro <= 0 || metro > 65535) broken(line);
      m.metro = static_cast<uint16_t>(metro);
      m.market_name = cells[2];
      for (auto a : split(cells[3], ';')) m.city_aliases.emplace_back(a);
      const auto calls = split(cells[4], ' ');
      if (calls.size() != 5) broken(line);
      for (size_t k = 0; k < 5; ++k) m.call_signs[k] = calls[k];
      t.markets.push_back(std::move(m));
    } else if (cells[0] == "N" && cells.size() >= 2) {
      National n;
      n.key = cells[1];
      for (size_t i = 2; i < cells.size(); ++i) n.aliases.emplace_back(cells[i]);
      t.nationals.push_back(std::move(n));
    } else {
      broken(line);
    }
  }
  return t;
}

const Tables& tables() {
  static const Tables t = read_tables();
  return t;
}

// ---- Small text helpers ----

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }
bool digits_only(std::string_view w) {
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

using text::ascii_lower;

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte).
size_t seq_len(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Lower-case and accent-folded text: ASCII directly (the same as full lower-casing there), anything
// else through the full Unicode mapping, then `fold` on the two-byte Latin-1 letters.
std::string lowered(std::string_view s) {
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  const std::string low = text::lower_full(s);
  std::string out;
  out.reserve(low.size());
  for (size_t i = 0; i < low.size(); ++i) {
    const auto b = static_cast<unsigned char>(low[i]);
    if (b == 0xC3 && i + 1 < low.size()) {
      const char32_t c = 0xC0 + (static_cast<unsigned char>(low[i + 1]) & 0x3F);
      const char32_t f = fold(c);
      if (f != c) {
        out.push_back(static_cast<char>(f));
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<char>(b));
  }
  return out;
}

constexpr std::string_view DROPPED[] = {"hd",   "sd",    "4k",    "8k",    "fhd",   "uhd",   "hdr",
                                        "hevc", "h265",  "h264",  "720p",  "1080p", "1080i", "50fps",
                                        "60fps", "east", "west",  "pacific", "mountain", "backup"};
constexpr std::string_view NOT_LOCAL[] = {"now",   "news",    "kids",    "soul",     "life",    "sport",
                                          "sports", "crime",  "weather", "classic",  "business", "deportes"};

template <size_t N>
bool among(std::string_view w, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), w) != std::end(list);
}

// The network whose word `w` is ("abc", "abc7", "fox5", "cw11"): the network word followed only
// by digits. No network word is the start of another, so at most one answers.
std::optional<size_t> network_of_word(std::string_view w) {
  for (size_t j = 0; j < NETWORKS.size(); ++j)
    if (w.starts_with(NETWORKS[j]) &&
        std::all_of(w.begin() + NETWORKS[j].size(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return j;
  return std::nullopt;
}

// Everything derived from the tables once: lower-case call signs, where each call sign stands,
// and which national ranks are network entries.
struct Derived {
  std::vector<std::array<std::string, 5>> calls;  // lower case, by market
  std::vector<std::array<bool, 5>> shared;        // the call stands in two or more cells of its row
  std::unordered_map<std::string, std::vector<size_t>> call_markets;  // call → markets, ascending
  std::vector<std::optional<size_t>> network_entry;                   // by national rank
  std::unordered_map<std::string, size_t> keys;                       // normalised key or alias → rank
};

const Derived& derived() {
  static const Derived d = [] {
    Derived d;
    for (size_t m = 0; m < tables().markets.size(); ++m) {
      std::array<std::string, 5> row;
      std::array<bool, 5> twice{};
      for (size_t k = 0; k < 5; ++k) row[k] = lowered(tables().markets[m].call_signs[k]);
      for (size_t k = 0; k < 5; ++k) {
        twice[k] = std::count(row.begin(), row.end(), row[k]) >= 2;
        auto& list = d.call_markets[row[k]];
        if (list.empty() || list.back() != m) list.push_back(m);
      }
      d.calls.push_back(std::move(row));
      d.shared.push_back(twice);
    }
    for (size_t r = 0; r < tables().nationals.size(); ++r) {
      const std::string key = normalised(parse(tables().nationals[r].key));
      std::optional<size_t> net;
      for (size_t k = 0; k < NETWORKS.size(); ++k)
        if (key == NETWORKS[k]) net = k;
      d.network_entry.push_back(net);
      d.keys.emplace(key, r);
      for (const auto& a : tables().nationals[r].aliases) d.keys.emplace(normalised(parse(a)), r);
    }
    return d;
  }();
  return d;
}

// The city lists by first word: (market, alias) of every list that starts with that word.
struct CityIndex {
  std::unordered_map<std::string, std::vector<std::pair<size_t, size_t>>> by_first;
};

std::once_flag cities_once;
std::vector<std::vector<std::vector<std::string>>>* cities_list = nullptr;
CityIndex* city_index = nullptr;

void build_cities() {
  auto* list = new std::vector<std::vector<std::vector<std::string>>>();
  auto* index = new CityIndex();
  for (size_t m = 0; m < tables().markets.size(); ++m) {
    auto& per = list->emplace_back();
    for (size_t a = 0; a < tables().markets[m].city_aliases.size(); ++a) {
      per.push_back(parse(tables().markets[m].city_aliases[a]).words);
      if (!per.back().empty()) index->by_first[per.back().front()].emplace_back(m, a);
    }
  }
  // Kept for the life of the process.
  cities_list = list;
  city_index = index;
}

const CityIndex& cities_index() {
  std::call_once(cities_once, build_cities);
  return *city_index;
}

bool run_at(const std::vector<std::string>& words, size_t at, std::span<const std::string> run) {
  if (at + run.size() > words.size()) return false;
  return std::equal(run.begin(), run.end(), words.begin() + static_cast<std::ptrdiff_t>(at));
}

bool holds(std::span<const std::string> outer, std::span<const std::string> inner) {
  if (inner.empty() || inner.size() > outer.size()) return false;
  return std::search(outer.begin(), outer.end(), inner.begin(), inner.end()) != outer.end();
}

bool has_call_or_net(const Name& n) {
  return std::any_of(n.words.begin(), n.words.end(),
                     [](const std::string& w) { return is_call(w) || network_of_word(w); });
}

}  // namespace

const std::vector<Market>& MARKETS = tables().markets;
const std::vector<National>& NATIONALS = tables().nationals;

// ---- Names ----

char32_t fold(char32_t c) {
  if (c >= 0xE0 && c <= 0xE4) return U'a';
  if (c == 0xE7) return U'c';
  if (c >= 0xE8 && c <= 0xEB) return U'e';
  if (c >= 0xEC && c <= 0xEF) return U'i';
  if (c == 0xF1) return U'n';
  if (c >= 0xF2 && c <= 0xF6) return U'o';
  if (c >= 0xF9 && c <= 0xFC) return U'u';
  return c;
}

bool Name::has(std::span<const std::string> run) const { return holds(words, run); }

bool Name::names_city(std::span<const std::string> city) const {
  if (!has(city)) return false;
  for (const auto& market : cities())
    for (const auto& other : market)
      if (other.size() > city.size() && holds(other, city) && has(other)) return false;
  return true;
}

Name parse(std::string_view name) {
  Name n;
  const std::string low = lowered(name);
  std::string_view s = trim(low);
  while (!s.empty() && (s.front() == ' ' || s.front() == '(' || s.front() == '[' || s.front() == '|'))
    s.remove_prefix(1);

  // The tag separator: one of ":", "]", "|" among the first seven characters, else " - " early on.
  std::optional<std::pair<size_t, size_t>> sep;  // byte position, length
  for (size_t i = 0, chars = 0; i < s.size() && chars < 7; i += seq_len(static_cast<unsigned char>(s[i])), ++chars)
    if (s[i] == ':' || s[i] == ']' || s[i] == '|') {
      sep = {i, 1};
      break;
    }
  if (!sep)
    if (const size_t at = s.find(" - "); at != std::string_view::npos && at < 6) sep = {at, 3};

  std::string_view rest = s;
  if (sep) {
    const std::string_view tag = trim(s.substr(0, sep->first));
    const bool shape = tag.size() >= 2 && tag.size() <= 5 &&
                       std::all_of(tag.begin(), tag.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
    if (shape && tag != "cw" && tag != "abc" && tag != "cbs" && tag != "nbc" && tag != "fox") {
      for (char c : tag)
        if (c != '-') n.prefix.push_back(c);
      rest = s.substr(sep->first + sep->second);
    }
  }

  // Words: runs of ASCII digits and letters; "&" stands for the word "and". Channel names rarely
  // have more than eight words: one allocation for the list.
  n.words.reserve(8);
  std::string word;
  auto flush = [&] {
    if (!word.empty()) n.words.push_back(std::move(word));
    word.clear();
  };
  for (char c : rest) {
    if (alnum(c)) {
      word.push_back(c);
    } else {
      flush();
      if (c == '&') n.words.emplace_back("and");
    }
  }
  flush();

  n.west = std::any_of(n.words.begin(), n.words.end(),
                       [](const std::string& w) { return w == "pacific" || w == "west"; });
  std::erase_if(n.words, [](const std::string& w) { return among(w, DROPPED); });
  while (n.words.size() > 1) {
    const std::string& last = n.words.back();
    if (last != "usa" && last != "us" && last != "e" && last != "w") break;
    n.words.pop_back();
  }
  return n;
}

std::string normalised(const Name& n) {
  std::string out;
  for (const auto& w : n.words) out += w;
  return out;
}

int feed_rank(const Name& n) {
  const bool foreign = !n.prefix.empty() && n.prefix != "us" && n.prefix != "usa";
  return (foreign ? 2 : 0) + (n.west ? 1 : 0);
}

bool is_call(std::string_view word) {
  if (word.size() < 3 || word.size() > 4) return false;
  const char first = ascii_lower(word.front());
  if (first != 'w' && first != 'k') return false;
  std::array<char, 4> buf{};
  for (size_t i = 0; i < word.size(); ++i) buf[i] = ascii_lower(word[i]);
  return derived().call_markets.contains(std::string(buf.data(), word.size()));
}

const std::vector<std::vector<std::vector<std::string>>>& cities() {
  std::call_once(cities_once, build_cities);
  return *cities_list;
}

// ---- Matching ----

bool affiliate(const Name& name, size_t market, size_t network) {
  const Derived& d = derived();
  const std::string& call = d.calls[market][network];
  bool has_net = false, has_call = false, other_net = false;
  for (const auto& w : name.words) {
    if (w == call) has_call = true;
    if (auto j = network_of_word(w)) (*j == network ? has_net : other_net) = true;
  }
  if (!has_net && !has_call) return false;
  // A call sign alone must not belong to another network's word, nor stand for two networks.
  if (has_call && !has_net && (other_net || d.shared[market][network])) return false;

  std::vector<std::string_view> city_words;
  bool named = false;
  for (const auto& city : cities()[market])
    if (name.names_city(city)) {
      named = true;
      city_words.insert(city_words.end(), city.begin(), city.end());
    }
  for (const auto& w : name.words)
    if (among(w, NOT_LOCAL) && std::find(city_words.begin(), city_words.end(), w) == city_words.end())
      return false;
  for (const auto& w : name.words)
    if (w != call && is_call(w)) return false;

  if (!has_call) return named;
  if (has_net || named) return true;
  return std::all_of(name.words.begin(), name.words.end(),
                     [&](const std::string& w) { return w == call || w == "tv" || w == "dt" || digits_only(w); });
}

std::vector<size_t> markets_in(Lineup lineup) {
  const Derived& d = derived();
  const CityIndex& index = cities_index();
  std::bitset<128> in, tried;
  for (const auto& [id, text] : lineup) {
    const Name n = parse(text);
    if (!has_call_or_net(n)) continue;
    // Only markets whose call sign or city the name carries can have it as a station; the full
    // test runs on those alone.
    tried.reset();
    auto test = [&](size_t m) {
      if (in[m] || tried[m]) return;
      tried[m] = true;
      for (size_t k = 0; k < NETWORKS.size(); ++k)
        if (affiliate(n, m, k)) {
          in[m] = true;
          return;
        }
    };
    for (size_t i = 0; i < n.words.size(); ++i) {
      if (auto c = d.call_markets.find(n.words[i]); c != d.call_markets.end())
        for (size_t m : c->second) test(m);
      if (auto c = index.by_first.find(n.words[i]); c != index.by_first.end())
        for (auto [m, a] : c->second)
          if (run_at(n.words, i, cities()[m][a])) test(m);
    }
  }
  std::vector<size_t> out;
  for (size_t m = 0; m < tables().markets.size(); ++m)
    if (in[m]) out.push_back(m);
  return out;
}

std::optional<size_t> market_for(std::string_view metro, std::string_view city) {
  uint32_t code = 0;
  std::string_view m = trim(metro);
  if (!m.empty() && m.front() == '+') m.remove_prefix(1);
  if (!m.empty() && digits_only(m)) {
    for (char c : m) {
      code = code * 10 + static_cast<uint32_t>(c - '0');
      if (code > 65535) break;
    }
    if (code > 65535) code = 0;
  }
  if (code != 0)
    for (size_t i = 0; i < tables().markets.size(); ++i)
      if (tables().markets[i].metro == code) return i;
  const std::string_view c = trim(city);
  if (c.empty()) return std::nullopt;
  std::optional<size_t> found;
  for (size_t i = 0; i < tables().markets.size(); ++i)
    if (std::any_of(tables().markets[i].city_aliases.begin(), tables().markets[i].city_aliases.end(),
                    [&](const std::string& a) { return text::iequals_ascii(a, c); })) {
      if (found) return std::nullopt;  // a city several markets share names none of them
      found = i;
    }
  return found;
}

std::vector<Pick> picks(Lineup lineup, std::optional<size_t> market) {
  const Derived& d = derived();
  std::vector<Name> names;
  names.reserve(lineup.size());
  for (const auto& [id, text] : lineup) names.push_back(parse(text));

  // Each rank's best feed: the lowest feed rank, the earliest among equals.
  std::vector<std::optional<size_t>> match(tables().nationals.size());
  std::string form;
  for (size_t z = 0; z < names.size(); ++z) {
    form.clear();
    for (const auto& w : names[z].words) form += w;
    const auto hit = d.keys.find(form);
    if (hit == d.keys.end()) continue;
    auto& y = match[hit->second];
    if (!y || feed_rank(names[z]) < feed_rank(names[*y])) y = z;
  }

  // Only names with a call sign or a network word can be a market's station, and `affiliate` holds
  // only for a name that carries one of the market's call signs or names one of its cities.
  std::vector<size_t> maybe_local;
  if (market) {
    const auto& calls = d.calls[*market];
    const auto& market_cities = cities()[*market];
    auto in_market = [&](const Name& n) {
      for (const auto& w : n.words)
        if (std::find(calls.begin(), calls.end(), w) != calls.end()) return true;
      return std::any_of(market_cities.begin(), market_cities.end(), [&](const auto& c) { return n.names_city(c); });
    };
    for (size_t z = 0; z < names.size(); ++z)
      if (has_call_or_net(names[z]) && in_market(names[z])) maybe_local.push_back(z);
  }

  std::vector<Pick> out;
  std::vector<bool> used(names.size(), false);
  for (size_t r = 0; r < tables().nationals.size(); ++r) {
    if (out.size() >= MAX_PICKS) break;
    if (market && d.network_entry[r]) {
      std::optional<size_t> best;
      for (size_t z : maybe_local)
        if (!used[z] && affiliate(names[z], *market, *d.network_entry[r]) &&
            (!best || feed_rank(names[z]) < feed_rank(names[*best])))
          best = z;
      if (best) {
        out.push_back(Pick{lineup[*best].first, true});
        used[*best] = true;
        continue;
      }
    }
    if (match[r] && !used[*match[r]]) {
      out.push_back(Pick{lineup[*match[r]].first, false});
      used[*match[r]] = true;
    }
  }
  return out;
}

size_t grid_columns(float width, bool phone_layout, bool phone_env) {
  if (phone_layout) return 2;
  const float fits = std::floor((std::max(width, 0.0f) + 10) / 230);
  const size_t most = phone_env ? 3 : 8;
  return std::clamp(static_cast<size_t>(std::min(fits, 100.0f)), size_t{2}, most);
}

float tile_height(bool phone_layout, bool sideways, bool phone_env) {
  if (phone_env && !phone_layout) return 67.2f;
  return 56 * (phone_layout || sideways ? 1.15f : 1.0f);
}

}  // namespace tulvitv::app::firstrun
