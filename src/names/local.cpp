// US local stations: the embedded station list and the rewrite of affiliate names to
// "City - NETWORK (CALL)".
#include <algorithm>
#include <array>

#include "embedded/names_stations.hpp"
#include "names/names.hpp"
#include "names/chars.hpp"

namespace tulvitv::names {

namespace {

using locals::T;
using K = T::Kind;

// The 50 states, DC and PR. Case-sensitive: lower-case letters never match.
constexpr std::string_view kStates =
    "AL AK AZ AR CA CO CT DE DC FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN MS MO MT NE NV NH "
    "NJ NM NY NC ND OH OK OR PA PR RI SC SD TN TX UT VT VA WA WV WI WY";

bool state_code(std::string_view s) {
  if (s.size() != 2) return false;
  // Each code takes two letters and a space, so steps of 3 land on the first letters; the last
  // code has no space after it, hence the bound on i + 1.
  for (size_t i = 0; i + 1 < kStates.size(); i += 3)
    if (kStates[i] == s[0] && kStates[i + 1] == s[1]) return true;
  return false;
}

// The city without a trailing state code ("Albany GA" -> "Albany").
std::string_view bare(std::string_view city) {
  size_t sp = city.rfind(' ');
  if (sp != std::string_view::npos && city.size() - sp - 1 == 2 && state_code(city.substr(sp + 1)))
    return city.substr(0, sp);
  return city;
}

// Key of `by_pair`, such as "WLS\nABC". The station list is split at newlines, so no listed call
// or network can contain the separator.
std::string pair_key(std::string_view call, std::string_view network) {
  std::string k;
  k.reserve(call.size() + network.size() + 1);
  k.append(call).append("\n").append(network);
  return k;
}

// `word` is compared with a lower-cased word without its trailing digits; `network` is the
// spelling shown and used in `pair_key`. Several words may lead to one network, as "mytv" and
// "mnt" do.
struct NetworkWord { std::string_view word, network; };
constexpr std::array<NetworkWord, 15> kNetworks = {{
    {"abc", "ABC"}, {"cbs", "CBS"}, {"nbc", "NBC"}, {"fox", "FOX"}, {"cw", "CW"},
    {"pbs", "PBS"}, {"mytv", "MyTV"}, {"mnt", "MyTV"}, {"ind", "IND"}, {"telemundo", "TLM"},
    {"tlm", "TLM"}, {"univision", "UNV"}, {"unv", "UNV"}, {"unimas", "UNM"}, {"unm", "UNM"}}};

std::optional<std::string_view> network_of(std::string_view base) {
  for (const auto& n : kNetworks)
    if (n.word == base) return n.network;
  return std::nullopt;
}

template <size_t N>
bool among(std::string_view s, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

constexpr std::array<std::string_view, 4> kIgnored = {"tv", "dt", "us", "usa"};
constexpr std::array<std::string_view, 6> kQuality = {"hd", "sd", "4k", "fhd", "uhd", "hevc"};
// Words that mark a themed channel ("NBC NEWS NOW") rather than a local station.
constexpr std::array<std::string_view, 15> kThemed = {
    "now",     "news",   "kids",    "soul",     "life",    "live",    "pass",    "sport",
    "crime",   "sports", "league",  "weather",  "classic", "business", "deportes"};

bool themed(std::string_view low) { return among(low, kThemed); }

// Characters cut from both ends of a piece before it is classified.
bool edge_char(char c) {
  return c == '|' || c == ':' || c == '(' || c == ')' || c == '[' || c == ']' || c == ',';
}

std::string_view trim_edges(std::string_view s) {
  while (!s.empty() && edge_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && edge_char(s.back())) s.remove_suffix(1);
  return s;
}

// Letters of a call sign ("WLS", "KRQE-TV"), or nothing.
std::optional<std::string_view> call_shape(std::string_view s) {
  // Without a hyphen, `substr` takes the whole word. "KRQE-TV" yields "KRQE", and an empty suffix
  // ("WLS-") passes too. The test is on shape alone, so "KIDS" and "WEST" also pass and are sorted
  // out in `local`.
  size_t dash = s.find('-');
  std::string_view letters = s.substr(0, dash);
  if (dash != std::string_view::npos) {
    std::string_view suffix = s.substr(dash + 1);
    if (!suffix.empty() && suffix != "TV" && suffix != "DT" && suffix != "LD" && suffix != "CD")
      return std::nullopt;
  }
  if (letters.size() != 3 && letters.size() != 4) return std::nullopt;
  if (letters[0] != 'K' && letters[0] != 'W') return std::nullopt;
  for (char c : letters)
    if (c < 'A' || c > 'Z') return std::nullopt;
  return letters;
}

// A stretch of neighbouring city words and state codes. `state` is a code cut from either end, and
// `inside` tells whether the stretch stood in parentheses.
struct Run {
  std::vector<std::string_view> words;
  std::optional<std::string_view> state;
  bool inside = false;
};

}  // namespace

// Builds the three lookups from lines such as "Albany GA - FOX (WFXL)": the whole line by call and
// network, the city by call, and the city's spelling by its lower-case name without the state.
// Blank lines, "#" lines and lines lacking " - " or " (" are skipped.
Stations parse_stations(std::string_view text) {
  Stations st;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    std::string_view city = line.substr(0, dash);
    std::string_view after = line.substr(dash + 3);
    size_t open = after.find(" (");
    if (open == std::string_view::npos) continue;
    std::string_view network = after.substr(0, open);
    std::string_view calls = after.substr(open + 2);
    // Keeps the leading capitals only, so "WFXL-DT)" is stored as "WFXL", the same form
    // `call_shape` returns.
    size_t n = 0;
    while (n < calls.size() && calls[n] >= 'A' && calls[n] <= 'Z') ++n;
    calls = calls.substr(0, n);

    // For a repeated call and network the last line wins, while a repeated call keeps its first
    // city.
    st.by_pair.insert_or_assign(pair_key(calls, network), std::string(line));
    st.by_call.try_emplace(std::string(calls), std::string(city));
    std::string_view b = bare(city);
    auto [it, fresh] = st.by_city.try_emplace(chars::lower(b), std::string(b), false);
    (void)fresh;
    // The flag records that at least one line gave this city with a state code; `local` then adds
    // the state hint to the city it shows.
    if (b.size() != city.size()) it->second.second = true;
  }
  return st;
}

const Stations& stations() {
  // Once-only guard: see `words`.
  static const Stations parsed = parse_stations(embedded::names_stations());
  return parsed;
}

namespace {

// Every answer needs a call sign: three capitals A–Z in a row, the first K or W. Most names of a
// list have none, and this scan lets them skip the whole recognition.
bool may_hold_call(std::string_view s) {
  for (size_t i = 0; i + 2 < s.size(); ++i)
    if ((s[i] == 'K' || s[i] == 'W') && chars::ascii_upper(static_cast<unsigned char>(s[i + 1])) &&
        chars::ascii_upper(static_cast<unsigned char>(s[i + 2])))
      return true;
  return false;
}

// Same number of characters, differing in exactly one position.
bool one_letter_apart(std::string_view a, std::string_view b) {
  // Compares code points in step, so only a replaced letter counts: "houstan" matches "houston",
  // while "houstons" leaves one text unfinished and fails. Equal texts fail as well, with `diff`
  // at 0.
  size_t i = 0, j = 0, diff = 0;
  while (i < a.size() && j < b.size()) {
    if (text::next_cp(a, i) != text::next_cp(b, j) && ++diff > 1) return false;
  }
  return i == a.size() && j == b.size() && diff == 1;
}

}  // namespace

// Returns the rewritten name and the quality words found in it, or nothing when the name is
// ambiguous or contradicts the list. The name is cut into pieces, the pieces become tokens, and
// call, network and city are picked from those in turn. Many views below point into `prepared`,
// which must stay unchanged once it is filled.
std::optional<std::pair<std::string, std::string>> local(std::string_view name) {
  if (!may_hold_call(name)) return std::nullopt;
  const Stations& st = stations();

  // Parentheses stand apart from the words beside them.
  std::string prepared;
  // "ABC(WLS)" becomes "ABC (WLS) ", so the call letters form a word of their own.
  prepared.reserve(name.size() + 8);
  for (char c : name) {
    if (c == '(') prepared += ' ';
    prepared += c;
    if (c == ')') prepared += ' ';
  }
  std::string_view p = prepared;

  // Words at white space; a word of a listed call sign with one hyphen splits there.
  std::vector<std::string_view> pieces;
  pieces.reserve(16);
  for (size_t i = 0; i < p.size();) {
    size_t start = i, end = i;
    while (i < p.size()) {
      size_t at = i;
      if (chars::space(text::next_cp(p, i))) {
        end = at;
        break;
      }
      end = i;
    }
    if (end > start) {
      std::string_view w = p.substr(start, end - start);
      // With WLS listed, "ABC-WLS" gives "ABC" and "WLS"; "(WLS-TV)" gives "(WLS" and "TV)", each
      // half keeping its bracket for the classification. A half may be empty, as in "WLS-", so the
      // code below checks before reading a piece's first or last character.
      size_t dash = w.find('-');
      if (dash != std::string_view::npos && w.find('-', dash + 1) == std::string_view::npos &&
          (st.by_call.contains(trim_edges(w.substr(0, dash))) ||
           st.by_call.contains(trim_edges(w.substr(dash + 1))))) {
        pieces.push_back(w.substr(0, dash));
        pieces.push_back(w.substr(dash + 1));
      } else {
        pieces.push_back(w);
      }
    }
  }

  // Classify.
  std::vector<T> tokens;
  tokens.reserve(pieces.size() + 4);
  std::vector<std::string_view> quality;
  std::string_view dt;  // the DT word as written, without its leading space
  std::string low;
  for (std::string_view piece : pieces) {
    std::string_view tr = trim_edges(piece);
    if (!piece.empty()) {
      char f = piece.front();
      if (f == '(') tokens.push_back({K::Open, {}});
      else if (f == ':' || f == '[' || f == '|') tokens.push_back({K::Sep, {}});
    }
    if (tr.empty() || tr == "-" || tr == "\u2013") {
      tokens.push_back({K::Sep, {}});
    } else if (std::all_of(tr.begin(), tr.end(), [](char c) { return chars::digit(c) || c == '.'; })) {
      tokens.push_back({K::Noise, {}});
    } else {
      low = chars::lower(tr);
      // "abc7" is looked up as "abc", which finds the network in a name that carries a channel
      // number.
      std::string_view base = low;
      while (!base.empty() && chars::digit(base.back())) base.remove_suffix(1);
      if (among(low, kIgnored)) {
        tokens.push_back({K::Noise, {}});
      } else if (among(low, kQuality)) {
        quality.push_back(tr);
        tokens.push_back({K::Noise, {}});
      } else if (base == "dt" && low.size() > base.size()) {
        // A plain "dt" was already taken as noise above, so only a numbered one such as "DT2" gets
        // here. If there are several, the last is kept.
        dt = tr;
        tokens.push_back({K::Noise, {}});
      } else if (auto net = network_of(base)) {
        tokens.push_back({K::Network, *net});
      } else if (auto letters = call_shape(tr)) {
        tokens.push_back({K::Call, *letters});
      } else if (tr.size() == 2 && chars::ascii_upper(tr[0]) && chars::ascii_upper(tr[1]) &&
                 state_code(tr)) {
        // The case of the letters decides: "LA" is a state, while the "La" of "La Crosse" stays a
        // city word.
        tokens.push_back({K::State, tr});
      } else {
        tokens.push_back({K::Word, tr});
      }
    }
    if (!piece.empty()) {
      char l = piece.back();
      if (l == ')') tokens.push_back({K::Close, {}});
      else if (l == ',' || l == ':' || l == ']' || l == '|') tokens.push_back({K::Sep, {}});
    }
  }

  // The call letters.
  std::vector<std::string_view> calls;
  for (const T& t : tokens) {
    if (t.kind != K::Call) continue;
    std::string l = chars::lower(t.text);
    // These words have the shape of a call sign but are not candidates. Their tokens become plain
    // words further down, where "KIDS" rules the name out and "WEST" can be part of a city.
    if (themed(l) || l == "west" || l == "east") continue;
    calls.push_back(t.text);
  }
  // A call written twice counts once, and the sorted order is what `binary_search` below relies
  // on.
  std::sort(calls.begin(), calls.end());
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  std::optional<std::string_view> chosen;
  {
    // A single listed call beats any unlisted ones, and two different listed calls are ambiguous.
    // With none listed, a sole candidate is taken; otherwise the last token that is not noise, a
    // separator or a bracket must be a candidate, as WBBB is in "WAAA WBBB HD".
    size_t listed = 0;
    for (std::string_view c : calls)
      if (st.by_call.contains(c)) {
        ++listed;
        chosen = c;
      }
    if (listed > 1) return std::nullopt;
    if (listed == 0) {
      if (calls.size() == 1) {
        chosen = calls[0];
      } else {
        const T* last = nullptr;
        for (const T& t : tokens)
          if (t.kind == K::Network || t.kind == K::Call || t.kind == K::State || t.kind == K::Word)
            last = &t;
        if (!last || last->kind != K::Call ||
            !std::binary_search(calls.begin(), calls.end(), last->text))
          return std::nullopt;
        chosen = last->text;
      }
    }
  }
  std::string_view letters = *chosen;
  for (T& t : tokens)
    if (t.kind == K::Call && t.text != letters) t.kind = K::Word;

  // The network.
  std::vector<std::string_view> networks;
  // Neighbouring words for the same network count once: "MNT MyTV" gives one entry.
  for (const T& t : tokens)
    if (t.kind == K::Network && (networks.empty() || networks.back() != t.text))
      networks.push_back(t.text);
  if (networks.empty()) return std::nullopt;
  std::string_view network;
  {
    // When several networks are named, the list decides: "FOX ABC (WLS)" gives ABC if WLS is
    // listed with ABC alone. Unless exactly one pair is listed, the name must hold a single
    // network.
    size_t pairing = 0;
    for (std::string_view n : networks)
      if (st.by_pair.contains(pair_key(letters, n))) {
        ++pairing;
        network = n;
      }
    if (pairing != 1) {
      if (networks.size() != 1) return std::nullopt;
      network = networks[0];
    }
  }

  // Themed channels are not local stations.
  for (const T& t : tokens)
    if (t.kind == K::Word && themed(chars::lower(t.text))) return std::nullopt;

  // The city and the state hint.
  std::vector<Run> runs;
  {
    bool inside = false;
    std::vector<const T*> cur;
    auto record = [&] {
      if (cur.empty()) return;
      Run r;
      r.inside = inside;
      // State codes are cut from both ends and one at the end replaces one at the start: "Albany
      // GA" leaves the word "Albany" and the state "GA". A run of codes alone has no words but can
      // still supply the hint.
      size_t b = 0, e = cur.size();
      while (b < e && cur[b]->kind == K::State) r.state = cur[b++]->text;
      while (e > b && cur[e - 1]->kind == K::State) r.state = cur[--e]->text;
      for (size_t k = b; k < e; ++k) r.words.push_back(cur[k]->text);
      runs.push_back(std::move(r));
      cur.clear();
    };
    for (const T& t : tokens) {
      if (t.kind == K::State || t.kind == K::Word) {
        cur.push_back(&t);
        continue;
      }
      // Any other token, noise included, ends the run. It must be recorded before `inside`
      // changes, or the last words within parentheses would count as outside.
      record();
      if (t.kind == K::Open) inside = true;
      else if (t.kind == K::Close) inside = false;
    }
    record();
  }
  std::optional<std::string_view> hint;
  for (const Run& r : runs)
    if (r.state) {
      hint = r.state;
      break;
    }
  // Words outside parentheses take precedence, and those inside are tried only if there are none
  // outside. Two runs at the same level leave the city empty, since neither can be preferred.
  const Run* city_run = nullptr;
  for (bool inside : {false, true}) {
    size_t n = 0;
    for (const Run& r : runs)
      if (!r.words.empty() && r.inside == inside) {
        ++n;
        city_run = &r;
      }
    if (n > 1) city_run = nullptr;
    if (n > 0) break;
  }
  std::string city;
  if (city_run) {
    for (std::string_view w : city_run->words) {
      if (!city.empty()) city += ' ';
      city.append(w);
    }
  }
  // A city without a lower-case ASCII letter, such as "ALBANY", goes through `recase`; a
  // mixed-case one keeps its spelling. The lookup key is lower-cased either way.
  if (std::none_of(city.begin(), city.end(), [](char c) { return chars::ascii_lower(c); }))
    city = recase(city);
  std::string key = chars::lower(city);

  // Another call sign in the name is only allowed beside a city the list knows.
  if (calls.size() > 1 && !st.by_city.contains(key)) return std::nullopt;

  std::string q;
  for (std::string_view w : quality) {
    if (!q.empty()) q += ' ';
    q.append(w);
  }
  std::string dt_suffix = dt.empty() ? std::string() : " " + std::string(dt);

  // For example "Albany GA", "FOX", "WFXL" and " DT2" give "Albany GA - FOX (WFXL DT2)".
  auto compose = [&](std::string_view shown_city) {
    std::string out;
    out.reserve(shown_city.size() + network.size() + letters.size() + dt_suffix.size() + 8);
    out.append(shown_city).append(" - ").append(network).append(" (").append(letters);
    out.append(dt_suffix).append(")");
    return out;
  };

  // A listed station.
  if (auto listed = st.by_call.find(letters); listed != st.by_call.end()) {
    std::string_view table_city = listed->second;
    std::string_view table_bare = bare(table_city);
    // The hint can be checked only if the listed city carries a state: "NY" in the name rules out
    // "Albany GA", while a listed city without a code accepts any hint.
    if (hint && table_bare.size() != table_city.size() && !table_city.ends_with(*hint))
      return std::nullopt;
    // A different city is a contradiction only when the list knows it. Unknown words are ignored,
    // and the listed city is shown instead.
    if (st.by_city.contains(key) && chars::lower(table_bare) != key) return std::nullopt;
    // The listed line is returned as it stands. A DT word has to appear in the result, so such
    // names are composed, as are those whose network is not listed for this call.
    if (dt_suffix.empty()) {
      if (auto line = st.by_pair.find(pair_key(letters, network)); line != st.by_pair.end())
        return std::pair{line->second, std::move(q)};
    }
    return std::pair{compose(table_city), std::move(q)};
  }

  // An unlisted station needs a city.
  if (city.empty()) return std::nullopt;
  // Points into the shared station table, which lives as long as the process. Keys under five
  // bytes must match exactly.
  const std::pair<std::string, bool>* entry = nullptr;
  if (auto it = st.by_city.find(key); it != st.by_city.end()) {
    entry = &it->second;
  } else if (key.size() >= 5) {
    // One mistyped letter is forgiven when exactly one known city is that close.
    size_t close = 0;
    for (const auto& [other, value] : st.by_city) {
      if (one_letter_apart(key, other)) {
        ++close;
        entry = &value;
      }
    }
    // Two or more cities one letter away leave no way to choose, so the city is treated as unknown
    // and shown as the name gave it.
    if (close != 1) entry = nullptr;
  }
  std::string shown_city;
  if (entry) {
    // The list's spelling replaces the name's, which also corrects the mistyped letter. The state
    // is added only if the list has a code for this city and the name gave one.
    shown_city = entry->first;
    if (entry->second && hint) shown_city.append(" ").append(*hint);
  } else {
    shown_city = city;
  }
  return std::pair{compose(shown_city), std::move(q)};
}

}  // namespace tulvitv::names
