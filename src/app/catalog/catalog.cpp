/*
 * Holds each kind's records with the indexes over them, and makes lists that point into those
 * records instead of copying them. New data enters through `fill`, which replaces records and
 * indexes together; lookups by id and list positions then refer to that one set. `Records` settles
 * ownership: lists see later edits, while a share given to another thread makes the next `edit`
 * work on a copy.
 */
#include "app/catalog/catalog.hpp"

#include <algorithm>
#include <numeric>

#include "app/catalog/lists.hpp"
#include "app/kit/job.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

void Catalog::fill(std::vector<api::Category> cats, std::vector<api::Item> its) {
  TextSet adult;
  TextSet kids;
  for (const auto& c : cats) {
    if (store::is_adult_name(c.name)) adult.insert(c.id);
    // The kids rule refuses adult names itself; a category never lands in both sets.
    if (store::is_kids_name(c.name)) kids.insert(c.id);
  }
  size_t with_catchup = 0;
  const api::Item* best = nullptr;
  for (size_t i = 0; i < its.size(); ++i) {
    const auto& it = its[i];
    if (it.archive_days > 0) ++with_catchup;
    // Ties go to the later item: ">=" keeps moving forward.
    if (!it.adult && !adult.contains(it.category_id) && (!best || it.added >= best->added)) best = &it;
  }
  IdIndex ids(its);
  // Everything above was worked out in locals while `its` was still whole. The steps below keep
  // that order: `best` points into `its`, so its name is copied out before the records move.
  adult_cats = std::move(adult);
  kids_cats = std::move(kids);
  catchup = with_catchup;
  newest = best ? std::optional<std::string>(best->name) : std::nullopt;
  by_id = std::move(ids);
  // Moving a vector keeps its elements in place, so positions stay valid.
  categories = std::move(cats);
  items = std::move(its);
  error.reset();
  // The caches built on demand must go too: new records of the same count would pass the size test
  // in `name_ranks` and keep the old ranks.
  name_ranks_.clear();
  ranked_ = false;
  search_index_.reset();
}

const std::vector<uint32_t>& Catalog::name_ranks() const {
  if (ranked_ && name_ranks_.size() == items.size()) return name_ranks_;
  std::vector<std::string> keys(items.size());
  for (size_t i = 0; i < items.size(); ++i) keys[i] = name_key(items[i].name);
  std::vector<uint32_t> order(items.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  name_ranks_.assign(items.size(), 0);
  uint32_t rank = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    // The rank rises only where the key changes, so keys b, a, b get ranks 1, 0, 1. The unstable
    // sort does no harm, as equal keys share a rank.
    if (k && keys[order[k]] != keys[order[k - 1]]) ++rank;
    name_ranks_[order[k]] = rank;
  }
  ranked_ = true;
  return name_ranks_;
}

const std::vector<api::Item>& Records::none() {
  static const std::vector<api::Item> none;
  return none;
}

std::shared_ptr<const std::vector<api::Item>> Records::share() const {
  // The pointer has no owner because the empty list is static. It is still not null, so a holder
  // can read through it.
  if (!data_) return std::shared_ptr<const std::vector<api::Item>>(std::shared_ptr<void>(), &none());
  return data_;
}

std::shared_ptr<const std::vector<api::Item>> Records::thread_share() const {
  if (!data_) return share();
  std::erase_if(pins_, [](const std::weak_ptr<const void>& w) { return w.expired(); });
  // The share points at the records through a pin of its own, so that `edit` can tell whether
  // any thread still reads them.
  auto pin = std::make_shared<const std::shared_ptr<const std::vector<api::Item>>>(data_);
  pins_.push_back(pin);
  return std::shared_ptr<const std::vector<api::Item>>(pin, pin->get());
}

std::vector<api::Item>& Records::edit() {
  if (!data_) data_ = hold({});
  std::erase_if(pins_, [](const std::weak_ptr<const void>& w) { return w.expired(); });
  // A live pin means another thread may be reading, so this catalogue moves to a copy. The pins
  // belong to the records left behind; if kept, they could force another copy on the next edit.
  if (!pins_.empty()) {
    data_ = hold(std::vector<api::Item>(*data_));
    pins_.clear();
  }
  return *data_;
}

std::shared_ptr<std::vector<api::Item>> Records::hold(std::vector<api::Item> items) {
  return std::shared_ptr<std::vector<api::Item>>(new std::vector<api::Item>(std::move(items)),
                                                 [](std::vector<api::Item>* p) {
                                                   // The size is read at release, so records that grew
                                                   // past the limit through `edit` are freed aside too.
                                                   if (p->size() < kFreeAside) delete p;
                                                   else kit::free_aside(std::unique_ptr<std::vector<api::Item>>(p));
                                                 });
}

std::vector<api::Item> Records::take() {
  std::vector<api::Item> out;
  // A count of 1 rules out lists and thread shares alike, since each pin holds a share of its own.
  if (data_ && data_.use_count() == 1) out = std::move(*data_);
  else if (data_) out = *data_;
  data_.reset();
  return out;
}

ItemView::ItemView(std::vector<api::Item> items) : pos_(items.size()) {
  std::iota(pos_.begin(), pos_.end(), 0u);
  records_ = std::make_shared<const std::vector<api::Item>>(std::move(items));
}

ItemList list_at(const Catalog& cat, std::vector<uint32_t> positions) {
  return std::make_shared<const ItemView>(cat.items.share(), std::move(positions));
}

IdIndex::IdIndex(const std::vector<api::Item>& items) {
  // Positions fit 32 bits: lists index records with them too.
  std::vector<std::pair<int64_t, uint32_t>> pairs(items.size());
  for (size_t i = 0; i < items.size(); ++i) pairs[i] = {items[i].id, static_cast<uint32_t>(i)};
  // By id, then by place: the first of equal ids is the first occurrence.
  std::sort(pairs.begin(), pairs.end());
  ids_.reserve(pairs.size());
  at_.reserve(pairs.size());
  for (size_t k = 0; k < pairs.size(); ++k) {
    // Ids 7, 3, 7 sort to (3,1), (7,0), (7,2); the last is skipped, leaving `ids_` 3, 7 and `at_`
    // 1, 0.
    if (k && pairs[k].first == pairs[k - 1].first) continue;
    ids_.push_back(pairs[k].first);
    at_.push_back(pairs[k].second);
  }
  ids_.shrink_to_fit();
  at_.shrink_to_fit();
}

std::optional<size_t> IdIndex::find(int64_t id) const {
  auto f = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (f == ids_.end() || *f != id) return std::nullopt;
  return at_[static_cast<size_t>(f - ids_.begin())];
}

std::optional<uint32_t> Catalog::position(int64_t id) const {
  auto f = by_id.find(id);
  // The range test covers records moved out with `take`, which leaves `by_id` as it was.
  if (!f || *f >= items.size()) return std::nullopt;
  return static_cast<uint32_t>(*f);
}

const api::Item* Catalog::item(int64_t id) const {
  auto f = by_id.find(id);
  if (!f || *f >= items.size()) return nullptr;
  return &items[*f];
}

bool Catalog::item_adult(const api::Item& it) const {
  return it.adult || adult_cats.contains(it.category_id);
}

ItemList ListMemo::get(const std::string& key) const {
  auto f = lists_.find(key);
  return f == lists_.end() ? nullptr : f->second;
}

void ListMemo::put(std::string key, ItemList list) {
  // The check runs before storing, so the 65th list still goes in and the next store clears the
  // memo first, even when its key is already there. Lists held elsewhere survive, being shared.
  if (lists_.size() > kLimit) lists_.clear();
  lists_.insert_or_assign(std::move(key), std::move(list));
}

MemoKey& MemoKey::text(std::string_view s) {
  // The text "a|b" goes in as "|3:a|b", so its bar cannot pass for a separator.
  key_ += '|';
  key_ += std::to_string(s.size());
  key_ += ':';
  key_ += s;
  return *this;
}

MemoKey& MemoKey::flag(bool b) {
  key_ += b ? "|true" : "|false";
  return *this;
}

MemoKey& MemoKey::number(int64_t n) {
  key_ += '|';
  key_ += std::to_string(n);
  return *this;
}

MemoKey& MemoKey::ids(const std::vector<int64_t>& ids) {
  key_ += "|[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) key_ += ',';
    key_ += std::to_string(ids[i]);
  }
  key_ += ']';
  return *this;
}

const Catalog* CatalogState::catalog(api::Kind k) const {
  // `find` is used because `[]` would create an empty catalogue for a kind nobody has needed yet.
  auto f = catalogs.find(k);
  return f == catalogs.end() ? nullptr : &f->second;
}

}  // namespace tulvitv::app
