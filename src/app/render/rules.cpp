#include "app/render/rules.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace tulvitv::app::render {

Box unite(const Box& a, const Box& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box intersect(const Box& a, const Box& b) {
  Box r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return r.empty() ? Box{} : r;
}

namespace {

// The positions of each key in a run of pieces, in order, and how far each key's list was used.
struct Positions {
  std::unordered_map<uint64_t, std::pair<std::vector<size_t>, size_t>> of;
  Positions(const std::vector<Piece>& p, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) of[p[i].key].first.push_back(i);
  }
  // The first position of `key` at or after `from`; `none` when there is none.
  size_t next(uint64_t key, size_t from, size_t none) {
    auto it = of.find(key);
    if (it == of.end()) return none;
    auto& [list, used] = it->second;
    while (used < list.size() && list[used] < from) ++used;
    return used < list.size() ? list[used] : none;
  }
};

}  // namespace

bool same_drawing(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height || a.setup != b.setup || a.pieces.size() != b.pieces.size())
    return false;
  for (size_t i = 0; i < a.pieces.size(); ++i)
    if (a.pieces[i].key != b.pieces[i].key || a.pieces[i].texture != b.pieces[i].texture) return false;
  return true;
}

void add(Damage& d, const Box& b) {
  if (b.empty()) return;
  for (Box& x : d)
    if (unite(x, b).area() <= x.area() + b.area() + NEAR_PIXELS) {
      x = unite(x, b);
      return;
    }
  d.push_back(b);
  while (d.size() > MAX_BOXES) {
    size_t bi = 0, bj = 1;
    int64_t best = INT64_MAX;
    for (size_t i = 0; i < d.size(); ++i)
      for (size_t j = i + 1; j < d.size(); ++j)
        if (const int64_t waste = unite(d[i], d[j]).area() - d[i].area() - d[j].area(); waste < best) {
          best = waste;
          bi = i;
          bj = j;
        }
    d[bi] = unite(d[bi], d[bj]);
    d.erase(d.begin() + static_cast<std::ptrdiff_t>(bj));
  }
}

int64_t area(const Damage& d) {
  int64_t n = 0;
  for (const Box& b : d) n += b.area();
  return n;
}

Damage damage(const Frame& before, const Frame& now, std::span<const uint64_t> changed) {
  const Box whole = now.whole();
  if (whole.empty()) return {};
  if (before.width != now.width || before.height != now.height || before.setup != now.setup) return {whole};
  const auto& a = before.pieces;
  const auto& b = now.pieces;
  // The common head, then the common tail of what is left.
  size_t head = 0;
  const size_t shorter = std::min(a.size(), b.size());
  while (head < shorter && a[head].key == b[head].key) ++head;
  size_t tail = 0;
  while (tail < shorter - head && a[a.size() - 1 - tail].key == b[b.size() - 1 - tail].key) ++tail;
  // Between them, pieces of the two frames are paired in order (a common subsequence, found
  // greedily: at a difference, the nearer way to meet again is taken). A pixel that no unpaired
  // piece touches is made by the same paired pieces in the same order in both frames, so it is
  // unchanged; the damage is the unpaired pieces' areas, in either frame.
  Damage out;
  // Areas are cut at the frame's edge as they come.
  auto hit = [&](const Piece& p) { add(out, intersect(p.area, whole)); };
  const size_t ea = a.size() - tail, eb = b.size() - tail;
  if (ea - head > MAX_PAIRED || eb - head > MAX_PAIRED) return {whole};
  if (head < ea && head < eb) {
    Positions in_a(a, head, ea), in_b(b, head, eb);
    size_t i = head, j = head;
    while (i < ea && j < eb) {
      if (a[i].key == b[j].key) {
        ++i, ++j;
        continue;
      }
      const size_t ni = in_a.next(b[j].key, i, ea);  // where b[j] comes again in a
      const size_t nj = in_b.next(a[i].key, j, eb);  // where a[i] comes again in b
      if (ni == ea && nj == eb) {
        hit(a[i++]);
        hit(b[j++]);
      } else if (ni - i <= nj - j) {
        while (i < ni) hit(a[i++]);
      } else {
        while (j < nj) hit(b[j++]);
      }
    }
    while (i < ea) hit(a[i++]);
    while (j < eb) hit(b[j++]);
  } else {
    for (size_t i = head; i < ea; ++i) hit(a[i]);
    for (size_t j = head; j < eb; ++j) hit(b[j]);
  }
  // A texture with new pixels changes every piece that samples it, where it stands now (where it
  // stood before, it stands now too, or it is unpaired).
  if (!changed.empty())
    for (const Piece& p : b)
      if (p.texture && std::find(changed.begin(), changed.end(), p.texture) != changed.end()) hit(p);
  return out;
}

}  // namespace tulvitv::app::render
