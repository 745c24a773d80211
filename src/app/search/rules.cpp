#include "app/search/rules.hpp"

#include <algorithm>

#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::app::search {

namespace {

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

bool starts_with(std::u32string_view w, std::u32string_view p) { return w.size() >= p.size() && w.starts_with(p); }

// initials() over (query offset, word index), with answers kept in `memo` (-1 unknown). Every
// start of one query word shares the table: the sub-answer does not depend on where the run began.
class Initials {
 public:
  Initials(std::u32string_view q, std::span<const Word> ws)
      : q_(q), ws_(ws), memo_((q.size() + 1) * (ws.size() + 1), -1) {}

  bool at(size_t off, size_t wi) {
    int8_t& m = memo_[off * (ws_.size() + 1) + wi];
    if (m >= 0) return m != 0;
    bool ok = false;
    const Word& w = ws_[wi];
    size_t rest = q_.size() - off;
    size_t top = std::min(rest, w.size());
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
  std::span<const Word> ws_;
  std::vector<int8_t> memo_;
};

}  // namespace

std::vector<Word> words(std::string_view text) { return split(to_chars(store::lower_full(text))); }

Word joined(std::span<const Word> ws) {
  Word out;
  for (const auto& w : ws) out += w;
  return out;
}

Name prepare(std::string_view text) {
  Name n;
  n.lower = store::lower_full(text::trim_space(text));
  n.chars = to_chars(n.lower);
  n.words = split(n.chars);
  n.joined = joined(n.words);
  return n;
}

bool initials(std::u32string_view q, std::span<const Word> ws) {
  if (ws.empty() || q.empty()) return false;
  return Initials(q, ws).at(0, 0);
}

std::optional<uint32_t> rank(std::string_view text, std::string_view query) { return rank(prepare(text), query); }

std::optional<uint32_t> rank(const Name& name, std::string_view query) {
  const std::string& t = name.lower;
  if (t == query) return 0;
  if (t.starts_with(query)) return 1;

  // The gate: every letter and digit of the query, in order, somewhere in the name.
  std::u32string qc = to_chars(query);
  size_t at = 0;
  for (char32_t c : qc) {
    if (!store::is_alnum(c)) continue;
    while (at < name.chars.size() && name.chars[at] != c) ++at;
    if (at == name.chars.size()) return std::nullopt;
    ++at;
  }

  std::vector<Word> qw = split(qc);
  const auto& tw = name.words;
  if (qw.empty()) return t.find(query) != std::string::npos ? std::optional<uint32_t>(4) : std::nullopt;

  // Word prefixes, placed greedily in order; text words may be skipped.
  size_t p = 0;
  bool placed = true;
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

  if (t.find(query) != std::string::npos) return 4;
  return std::nullopt;
}

uint32_t prefix_edits(std::u32string_view q, std::u32string_view c, uint32_t bound, std::vector<uint32_t>& scratch) {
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
      if (r >= 2 && j >= 2 && q[r - 1] == c[j - 2] && q[r - 2] == c[j - 1]) v = std::min(v, up2[j - 2] + 1);
      cur[j] = v;
      best = std::min(best, v);
    }
    if (best > bound) return bound + 1;
  }
  return best;
}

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
  Word q = joined(split(to_chars(query)));
  uint32_t bound = fuzzy_bound(q.size());
  if (bound == 0) return std::nullopt;
  auto d = typo(q, name.words, name.joined, bound);
  if (!d || *d > bound) return std::nullopt;
  return d;
}

}  // namespace tulvitv::app::search
