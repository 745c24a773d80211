#include "api/guidetable.hpp"

#include <algorithm>
#include <bit>
#include <compare>
#include <functional>
#include <limits>
#include <stdexcept>

namespace tulvitv::api {

namespace {

// Programmes per block (64 KiB at 32 bytes each). Under the allocator's threshold for blocks of
// their own, so a block takes the room of the lists freed before it: mapping fresh pages for the
// whole guide cost the worker several times the move itself. A list never straddles two blocks:
// a block ends unfilled by less than one list (under 1% here). A guide smaller than a block gets
// one block of its exact size; a longer list, one of its own.
constexpr size_t kBlockProgrammes = size_t{1} << 11;

}  // namespace

struct GuideTable::Layer {
  static uint64_t hash(std::string_view k) { return std::hash<std::string_view>{}(k); }
  // The order of entries (and of a walk): by key hash, then key.
  static bool before(std::string_view a, std::string_view b) {
    const uint64_t ha = hash(a), hb = hash(b);
    return ha != hb ? ha < hb : a < b;
  }

  // Key i is keys[entries[i-1].key_end, entries[i].key_end) (from 0 for the first).
  struct Entry {
    const Programme* first = nullptr;  // null for an empty list
    uint32_t count = 0;
    uint32_t key_end = 0;
  };
  static_assert(sizeof(Entry) == 16, "one entry per channel: keep it small");

  std::string keys;            // in entry order, back to back
  std::vector<Entry> entries;  // in `before` order, one per key
  // Entries [buckets[b], buckets[b + 1]) are those whose hash's top bits are b: a lookup reads
  // one or two entries, 2 to 4 bytes a channel.
  std::vector<uint32_t> buckets;
  unsigned shift = 63;  // hash >> shift is the bucket
  // The programmes the entries point at, for a layer made from lists. Never grown once filled:
  // entries and handed-out spans point into them.
  std::vector<std::vector<Programme>> blocks;
  // For an overlay: the layers (with blocks) its lists lie in.
  std::vector<std::shared_ptr<const Layer>> kept;

  size_t size() const { return entries.size(); }
  std::string_view key(size_t i) const {
    const size_t b = i ? entries[i - 1].key_end : 0;
    return {keys.data() + b, entries[i].key_end - b};
  }
  ProgSpan list(size_t i) const { return {entries[i].first, entries[i].count}; }
  // Index of `k`, or size() when absent.
  size_t find(std::string_view k) const {
    if (entries.empty()) return 0;
    const size_t b = hash(k) >> shift;
    for (size_t i = buckets[b]; i < buckets[b + 1]; ++i)
      if (key(i) == k) return i;
    return entries.size();
  }
};

namespace {

using Layer = GuideTable::Layer;

// A key (its place in a scratch text) and its list, before the keys are sorted.
struct Pending {
  size_t key_at = 0;
  size_t key_len = 0;
  ProgSpan list;
  uint64_t hash = 0;  // of the key, set by `fill_index`
};

// Sorts `pending` into `layer`'s index, key text and buckets. Of equal keys the last one given
// stays.
void fill_index(Layer& layer, const std::string& scratch, std::vector<Pending>& pending) {
  auto key = [&](const Pending& p) { return std::string_view(scratch).substr(p.key_at, p.key_len); };
  for (auto& p : pending) p.hash = Layer::hash(key(p));
  // Equal keys keep the order they were given in (their scratch places grow with it), without
  // the buffer of a stable sort.
  std::sort(pending.begin(), pending.end(), [&](const Pending& a, const Pending& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (const auto c = key(a) <=> key(b); c != 0) return c < 0;
    return a.key_at < b.key_at;
  });
  layer.entries.reserve(pending.size());
  layer.keys.reserve(scratch.size());
  for (size_t i = 0; i < pending.size(); ++i) {
    if (i + 1 < pending.size() && key(pending[i]) == key(pending[i + 1])) continue;  // a later one wins
    const Pending& p = pending[i];
    if (layer.keys.size() + p.key_len > std::numeric_limits<uint32_t>::max() ||
        p.list.size() > std::numeric_limits<uint32_t>::max())
      throw std::length_error("guide table too large");
    layer.keys.append(key(p));
    layer.entries.push_back({p.list.empty() ? nullptr : p.list.data(), static_cast<uint32_t>(p.list.size()),
                             static_cast<uint32_t>(layer.keys.size())});
  }
  layer.entries.shrink_to_fit();
  layer.keys.shrink_to_fit();
  // About two entries a bucket, never fewer than two buckets.
  const size_t count = std::max<size_t>(2, std::bit_ceil(layer.entries.size() / 2));
  layer.shift = 64 - static_cast<unsigned>(std::countr_zero(count));
  layer.buckets.assign(count + 1, 0);
  for (size_t i = 0; i < layer.entries.size(); ++i) ++layer.buckets[(Layer::hash(layer.key(i)) >> layer.shift) + 1];
  for (size_t b = 0; b < count; ++b) layer.buckets[b + 1] += layer.buckets[b];
}

}  // namespace

GuideTable GuideTable::from(Lists lists) {
  size_t programmes = 0, key_bytes = 0;
  for (const auto& [key, list] : lists) {
    programmes += list.size();
    key_bytes += key.size();
  }
  auto layer = std::make_shared<Layer>();
  std::string scratch;
  scratch.reserve(key_bytes);
  std::vector<Pending> pending;
  pending.reserve(lists.size());
  size_t left = programmes;  // not yet placed: a block is never made longer than needed
  while (!lists.empty()) {
    // Each node leaves the source as its programmes move into a block, so the source's blocks
    // are freed while the table fills.
    auto node = lists.extract(lists.begin());
    std::vector<Programme>& list = node.mapped();
    ProgSpan placed;
    if (!list.empty()) {
      std::vector<Programme>* block = layer->blocks.empty() ? nullptr : &layer->blocks.back();
      if (!block || block->capacity() - block->size() < list.size()) {
        block = &layer->blocks.emplace_back();
        block->reserve(std::max(list.size(), std::min(kBlockProgrammes, left)));
      }
      const size_t at = block->size();
      std::move(list.begin(), list.end(), std::back_inserter(*block));
      placed = ProgSpan(block->data() + at, list.size());
      left -= list.size();
    }
    pending.push_back({scratch.size(), node.key().size(), placed});
    scratch.append(node.key());
  }
  fill_index(*layer, scratch, pending);
  GuideTable t;
  t.size_ = layer->size();
  t.base_ = std::move(layer);
  return t;
}

std::optional<ProgSpan> GuideTable::get(std::string_view key) const {
  if (over_)
    if (size_t i = over_->find(key); i < over_->size()) return over_->list(i);
  if (base_)
    if (size_t i = base_->find(key); i < base_->size()) return base_->list(i);
  return std::nullopt;
}

ProgSpan GuideTable::find(std::string_view key) const { return get(key).value_or(ProgSpan{}); }

ProgSpan GuideTable::at(std::string_view key) const {
  if (auto l = get(key)) return *l;
  throw std::out_of_range("no such guide channel");
}

GuideTable GuideTable::with(std::vector<std::pair<std::string, ProgSpan>> add, const GuideTable& source) const {
  if (add.empty()) return *this;
  auto layer = std::make_shared<Layer>();
  std::string scratch;
  std::vector<Pending> pending;
  pending.reserve((over_ ? over_->size() : 0) + add.size());
  // The present overlay first, so that a pair of `add` with its key wins.
  if (over_)
    for (size_t i = 0; i < over_->size(); ++i) {
      pending.push_back({scratch.size(), over_->key(i).size(), over_->list(i)});
      scratch.append(over_->key(i));
    }
  for (auto& [key, list] : add) {
    pending.push_back({scratch.size(), key.size(), list});
    scratch.append(key);
  }
  add = {};
  fill_index(*layer, scratch, pending);

  // The layers the lists may lie in: those the present overlay keeps and the source's own.
  std::vector<std::shared_ptr<const Layer>> owners;
  if (over_) owners = over_->kept;
  if (source.base_) owners.push_back(source.base_);
  if (source.over_) owners.insert(owners.end(), source.over_->kept.begin(), source.over_->kept.end());
  // Only those some list lies in stay: an overlay laid again and again (every shared-guide
  // reply) lets go of the replies it no longer uses.
  struct Range {
    const Programme* begin;
    const Programme* end;
    size_t owner;
  };
  std::vector<Range> ranges;
  for (size_t k = 0; k < owners.size(); ++k)
    for (const auto& b : owners[k]->blocks)
      if (!b.empty()) ranges.push_back({b.data(), b.data() + b.size(), k});
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::vector<char> used(owners.size(), 0);
  std::less<const Programme*> before;  // a total order over pointers of unrelated blocks
  for (const auto& e : layer->entries) {
    if (!e.first) continue;
    auto r = std::upper_bound(ranges.begin(), ranges.end(), e.first,
                              [&](const Programme* p, const Range& x) { return before(p, x.begin); });
    if (r != ranges.begin() && before(e.first, std::prev(r)->end)) used[std::prev(r)->owner] = 1;
  }
  for (size_t k = 0; k < owners.size(); ++k)
    if (used[k] && std::find(layer->kept.begin(), layer->kept.end(), owners[k]) == layer->kept.end())
      layer->kept.push_back(owners[k]);

  GuideTable t;
  t.base_ = base_;
  size_t shadowed = 0;  // overlay keys the base has too
  if (base_)
    for (size_t i = 0; i < layer->size(); ++i) shadowed += base_->find(layer->key(i)) < base_->size();
  t.size_ = (base_ ? base_->size() : 0) + layer->size() - shadowed;
  t.over_ = std::move(layer);
  return t;
}

bool GuideTable::const_iterator::at_over() const {
  if (!over_ || o_ >= over_->size()) return false;
  return !base_ || b_ >= base_->size() || !Layer::before(base_->key(b_), over_->key(o_));
}

GuideTable::const_iterator::value_type GuideTable::const_iterator::operator*() const {
  return at_over() ? value_type{over_->key(o_), over_->list(o_)} : value_type{base_->key(b_), base_->list(b_)};
}

GuideTable::const_iterator& GuideTable::const_iterator::operator++() {
  if (at_over()) {
    // A base channel under the same key is hidden by the overlay's.
    if (base_ && b_ < base_->size() && base_->key(b_) == over_->key(o_)) ++b_;
    ++o_;
  } else {
    ++b_;
  }
  return *this;
}

GuideTable::const_iterator GuideTable::begin() const {
  const_iterator it;
  it.base_ = base_.get();
  it.over_ = over_.get();
  return it;
}

GuideTable::const_iterator GuideTable::end() const {
  const_iterator it = begin();
  it.b_ = base_ ? base_->size() : 0;
  it.o_ = over_ ? over_->size() : 0;
  return it;
}

bool GuideTable::operator==(const GuideTable& o) const {
  if (size_ != o.size_) return false;
  return std::equal(begin(), end(), o.begin(), o.end(), [](const auto& a, const auto& b) {
    return a.first == b.first && std::ranges::equal(a.second, b.second);
  });
}

}  // namespace tulvitv::api
