/*
 * Turns names and queries into lower-cased text, code points and words, then scores one against
 * the other. A name passes through `head` and `normalised` before it is split, while a query is
 * taken as already normalised by the caller. `rank` tries its tiers from best to worst behind the
 * cheap `gate` scan, and `fuzzy` measures edit distance against each word and the joined name. The
 * functions share no state; the scratch rows belong to the caller, and the views in `Words` and
 * `NameRef` are good only while the strings behind them live.
 */
#include "app/search/rules.hpp"

#include <algorithm>

#include "api/trim.hpp"
#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::app::search {

namespace {

// The byte count is an upper bound on the characters, so the reserve suffices; `next_cp` moves `i`
// forward itself.
std::u32string to_chars(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(text::next_cp(s, i));
  return out;
}

std::vector<Word> split(std::u32string_view t) {
  std::vector<Word> out;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && !store::is_alnum(t[i])) ++i;
    size_t start = i;
    while (i < t.size() && store::is_alnum(t[i])) ++i;
    if (i > start) out.emplace_back(t.substr(start, i - start));
  }
  return out;
}

// The joined form and the word ends of a word list.
struct Joined {
  Word joined;
  std::vector<uint32_t> ends;

  // Each end is noted after its word is appended: "spider" and "man" give "spiderman" with ends 6
  // and 9.
  explicit Joined(std::span<const Word> ws) {
    ends.reserve(ws.size());
    for (const auto& w : ws) {
      joined += w;
      ends.push_back(static_cast<uint32_t>(joined.size()));
    }
  }
  // The result points into this object, which has to outlive it and stay unchanged.
  Words words() const { return {joined, ends}; }
};

bool starts_with(std::u32string_view w, std::u32string_view p) { return w.size() >= p.size() && w.starts_with(p); }

// initials() over (query offset, word index), with answers kept in `memo` (-1 unknown). Every
// start of one query word shares the table: the sub-answer does not depend on where the run began.
class Initials {
 public:
  Initials(std::u32string_view q, const Words& ws) : q_(q), ws_(ws), memo_((q.size() + 1) * (ws.size() + 1), -1) {}

  // Whether the query from `off` on can be spelled by prefixes of word `wi` and the words right
  // after it. For "sman" and "spider man", word 0 gives "s", then `at(1, 1)` matches "man" to the
  // end of the query.
  bool at(size_t off, size_t wi) {
    // The reference stays valid through the recursion below because `memo_` gets its full size in
    // the constructor and never grows.
    int8_t& m = memo_[off * (ws_.size() + 1) + wi];
    if (m >= 0) return m != 0;
    bool ok = false;
    const std::u32string_view w = ws_[wi];
    size_t rest = q_.size() - off;
    size_t top = std::min(rest, w.size());
    // Tries ever longer prefixes of this word and stops at the first letter that differs, since no
    // longer prefix can match after that.
    for (size_t k = 1; k <= top && q_[off + k - 1] == w[k - 1]; ++k) {
      if (k == rest || (wi + 1 < ws_.size() && at(off + k, wi + 1))) {
        ok = true;
        break;
      }
    }
    m = ok ? 1 : 0;
    return ok;
  }

 private:
  std::u32string_view q_;
  const Words& ws_;
  std::vector<int8_t> memo_;
};

std::optional<uint32_t> typo_in(std::u32string_view q, const Words& name, uint32_t bound,
                                std::vector<uint32_t>& scratch) {
  std::optional<uint32_t> best;
  auto consider = [&](std::u32string_view c) {
    // A candidate this short needs more than `bound` insertions: with a query of 9 and a bound of
    // 3, words under 6 letters are skipped.
    if (c.size() + bound < q.size()) return;
    uint32_t d = prefix_edits(q, c, bound, scratch);
    if (!best || d < *best) best = d;
  };
  for (size_t k = 0; k < name.size(); ++k) consider(name[k]);
  consider(name.joined);
  return best;
}

}  // namespace

std::vector<Word> words(std::string_view text) { return split(to_chars(store::lower_full(text))); }

Word joined(std::span<const Word> ws) {
  Word out;
  for (const auto& w : ws) out += w;
  return out;
}

std::string normalised(std::string_view text) {
  // The ASCII white space is Unicode's White_Space below 0x80: ends of plain ASCII need no
  // look-up of each character (`api::trim_view` trims them and falls back on the full rule).
  std::string kept;
  std::string t(api::trim_view(text, kept));
  // One byte outside ASCII sends the whole text through the Unicode mapping; the loop below may
  // then treat each byte as a character.
  if (!std::ranges::all_of(t, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return store::lower_full(t);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

Head head(std::string_view name) {
  size_t a = 0;
  while (a < name.size() && api::ascii_space(name[a])) ++a;
  name.remove_prefix(a);
  if (name.size() <= kHeadBytes) return {name, false};
  auto continues = [&](size_t at) { return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80; };
  // Back over the continuation bytes of a character cut in two (it has at most three) to the
  // byte that starts it, and leave that character out when its length runs past the cut; stray
  // continuation bytes are no character, and count one by one.
  size_t m = kHeadBytes, start = m;
  while (start > 0 && m - start < 3 && continues(start)) --start;
  const auto lead = static_cast<unsigned char>(name[start]);
  const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // With the limit at 256, a three-byte character starting at byte 255 would end at 258, so the
  // cut moves back to 255.
  if (!continues(start) && start + len > m) m = start;
  const std::string_view rest = name.substr(m);
  // When only ASCII white space was left out the name still counts as whole, and can reach tier 0.
  const bool cut = !std::ranges::all_of(rest, api::ascii_space);
  return {name.substr(0, m), cut};
}

Name prepare(std::string_view text) {
  Name n;
  const Head h = head(text);
  n.cut = h.cut;
  n.lower = normalised(h.text);
  n.chars = to_chars(n.lower);
  n.words = split(n.chars);
  Joined j(n.words);
  n.joined = std::move(j.joined);
  n.ends = std::move(j.ends);
  return n;
}

Query prepare_query(std::string_view query) {
  Query q;
  q.text = std::string(query);
  std::u32string chars = to_chars(query);
  for (char32_t c : chars)
    if (store::is_alnum(c)) q.gate.push_back(c);
  q.words = split(chars);
  q.joined = joined(q.words);
  q.bound = fuzzy_bound(q.joined.size());
  return q;
}

bool initials(std::u32string_view q, std::span<const Word> ws) {
  if (ws.empty() || q.empty()) return false;
  Joined j(ws);
  Words w = j.words();
  return Initials(q, w).at(0, 0);
}

// Each query character takes the earliest remaining match, which leaves the most name for the
// rest. A query without letters or digits passes.
bool gate(std::u32string_view joined_name, const Query& query) {
  size_t at = 0;
  for (char32_t c : query.gate) {
    while (at < joined_name.size() && joined_name[at] != c) ++at;
    if (at == joined_name.size()) return false;
    ++at;
  }
  return true;
}

std::optional<uint32_t> rank(std::string_view text, std::string_view query) { return rank(prepare(text), query); }

std::optional<uint32_t> rank(const Name& name, std::string_view query) { return rank(name.ref(), prepare_query(query)); }

std::optional<uint32_t> rank(const NameRef& name, const Query& query) {
  const std::string_view t = name.lower;
  const std::string_view qt = query.text;
  // A cut name whose head equals the query falls to the prefix test below and gets 1.
  if (t == qt && !name.cut) return 0;
  if (t.starts_with(qt)) return 1;
  if (!gate(name.words.joined, query)) return std::nullopt;

  const auto& qw = query.words;
  const Words& tw = name.words;
  // A query of punctuation alone has no words to place; without this return the loop below would
  // place all none of them and report tier 2.
  if (qw.empty()) return t.find(qt) != std::string_view::npos ? std::optional<uint32_t>(4) : std::nullopt;

  // Word prefixes, placed greedily in order; text words may be skipped.
  size_t p = 0;
  bool placed = true;
  // Taking the first word that fits is enough, as it leaves the most words for the rest of the
  // query.
  for (const auto& w : qw) {
    while (p < tw.size() && !starts_with(tw[p], w)) ++p;
    if (p == tw.size()) {
      placed = false;
      break;
    }
    ++p;
  }
  if (placed) return 2;

  // Joined initials: each query word spelled by a run of words; the next run may begin right
  // after this run's first word.
  size_t i = 0;
  placed = true;
  for (const auto& w : qw) {
    if (i >= tw.size()) {
      placed = false;
      break;
    }
    // One table per query word, shared by all the starting words tried in the loop below.
    Initials fit(w, tw);
    size_t s = i;
    while (s < tw.size() && !fit.at(0, s)) ++s;
    if (s == tw.size()) {
      placed = false;
      break;
    }
    i = s + 1;
  }
  if (placed) return 3;

  // Reached by matches inside a word, such as "man" in "batman".
  if (t.find(qt) != std::string_view::npos) return 4;
  return std::nullopt;
}

// Rows stand for letters of `q` read, columns for the length of the prefix of `c`. Three rows
// suffice because a transposition looks back two. The minimum of the last row is the distance to
// the closest prefix; an empty `q` gives 0.
uint32_t prefix_edits(std::u32string_view q, std::u32string_view c, uint32_t bound, std::vector<uint32_t>& scratch) {
  c = c.substr(0, std::min(c.size(), q.size() + bound));
  const size_t w = c.size() + 1;
  if (scratch.size() < 3 * w) scratch.resize(3 * w);
  std::fill(scratch.begin(), scratch.begin() + 3 * w, 0u);
  auto row = [&](size_t r) { return scratch.data() + (r % 3) * w; };
  uint32_t* r0 = row(0);
  for (size_t j = 0; j < w; ++j) r0[j] = static_cast<uint32_t>(j);
  uint32_t best = 0;
  for (size_t r = 1; r <= q.size(); ++r) {
    uint32_t* cur = row(r);
    const uint32_t* up = row(r - 1);
    const uint32_t* up2 = row(r + 1);  // r − 2 modulo 3
    cur[0] = static_cast<uint32_t>(r);
    best = cur[0];
    for (size_t j = 1; j < w; ++j) {
      uint32_t v = std::min({up[j] + 1, cur[j - 1] + 1, up[j - 1] + (q[r - 1] == c[j - 1] ? 0u : 1u)});
      // For "teh" and "the", the last cell takes the value for "t" and "t", 0, plus one for the
      // swap.
      if (r >= 2 && j >= 2 && q[r - 1] == c[j - 2] && q[r - 2] == c[j - 1]) v = std::min(v, up2[j - 2] + 1);
      cur[j] = v;
      best = std::min(best, v);
    }
    // Later rows cannot come back within the bound: neighbouring row minima rise by at most one,
    // so the row before holds at least `bound`, and a swap from it adds one.
    if (best > bound) return bound + 1;
  }
  return best;
}

// The value may be `bound` + 1, meaning too far, so callers have to compare it with the bound as
// `fuzzy` does.
std::optional<uint32_t> typo(std::u32string_view q, std::span<const Word> name_words, std::u32string_view joined_name,
                             uint32_t bound) {
  std::vector<uint32_t> scratch;
  std::optional<uint32_t> best;
  auto consider = [&](std::u32string_view c) {
    if (c.size() + bound < q.size()) return;
    uint32_t d = prefix_edits(q, c, bound, scratch);
    if (!best || d < *best) best = d;
  };
  for (const auto& w : name_words) consider(w);
  consider(joined_name);
  return best;
}

uint32_t fuzzy_bound(size_t n) { return n < 3 ? 0 : n == 3 ? 1 : n <= 7 ? 2 : 3; }

std::optional<uint32_t> fuzzy(std::string_view text, std::string_view query) { return fuzzy(prepare(text), query); }

std::optional<uint32_t> fuzzy(const Name& name, std::string_view query) {
  std::vector<uint32_t> scratch;
  return fuzzy(name.ref().words, prepare_query(query), scratch);
}

// Comparing the joined query makes spaces irrelevant: "spider mna" is one swap from the joined
// "spiderman", well within its bound of 3.
std::optional<uint32_t> fuzzy(const Words& name, const Query& query, std::vector<uint32_t>& scratch) {
  if (query.bound == 0) return std::nullopt;
  auto d = typo_in(query.joined, name, query.bound, scratch);
  if (!d || *d > query.bound) return std::nullopt;
  return d;
}

}  // namespace tulvitv::app::search
