#pragma once
// The UI-side catalogue model: one `Catalog` per kind with the indexes every screen needs many
// times per frame, the list memo that hands out filtered and sorted lists once per key, and the
// catalogue part of the application state. UI thread only; nothing here locks.
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "api/savedguide.hpp"
#include "api/types.hpp"
#include "app/kit/job.hpp"

namespace tulvitv::app {

namespace search {
class Index;
}

// A set of texts that can be asked with a `std::string_view` without making a string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// The records of one catalogue, held on the heap so that lists can share them. Reads like a
// `const std::vector<api::Item>`; copying copies the records, like the vector it stands for.
// Lists keep the records they were made from alive, so a catalogue replaced by a new reply
// leaves them whole. Changes in place go through `edit`; they may only change fields of
// records or add records (never remove or reorder), and lists made earlier see them, except
// while another thread holds a `thread_share`: then `edit` first gives this catalogue a copy of
// its own, and lists made earlier keep the records as they were.
// Records of a big catalogue are freed on a thread of their own when their last holder lets go:
// freeing 200,000 records takes longer than a frame.
class Records {
 public:
  using const_iterator = std::vector<api::Item>::const_iterator;
  // From this many records on, the last holder frees them on a thread of its own.
  static constexpr size_t kFreeAside = 10'000;

  Records() = default;
  Records(std::vector<api::Item> items) : data_(hold(std::move(items))) {}
  Records(const Records& o) : data_(o.data_ ? hold(std::vector<api::Item>(*o.data_)) : nullptr) {}
  Records(Records&&) noexcept = default;
  Records& operator=(const Records& o) {
    if (this != &o) *this = Records(o);
    return *this;
  }
  Records& operator=(Records&&) noexcept = default;

  const std::vector<api::Item>& vec() const { return data_ ? *data_ : none(); }
  operator const std::vector<api::Item>&() const { return vec(); }
  const_iterator begin() const { return vec().begin(); }
  const_iterator end() const { return vec().end(); }
  size_t size() const { return vec().size(); }
  bool empty() const { return vec().empty(); }
  const api::Item& operator[](size_t i) const { return vec()[i]; }
  const api::Item& front() const { return vec().front(); }
  const api::Item& back() const { return vec().back(); }
  const api::Item* data() const { return vec().data(); }

  // A read-only share of the records, for a list to keep (UI thread only).
  std::shared_ptr<const std::vector<api::Item>> share() const;
  // A read-only share another thread may read while it holds it: these records are never
  // changed in place again until it lets go (see above).
  std::shared_ptr<const std::vector<api::Item>> thread_share() const;
  // The records to change in place (see above).
  std::vector<api::Item>& edit();
  // Moves the records out, leaving none; copies them instead while a list still holds them.
  std::vector<api::Item> take();

 private:
  static const std::vector<api::Item>& none();
  static std::shared_ptr<std::vector<api::Item>> hold(std::vector<api::Item> items);
  std::shared_ptr<std::vector<api::Item>> data_;
  // One per `thread_share` handed out; expired once its holder let go.
  mutable std::vector<std::weak_ptr<const void>> pins_;
};

// A list handed out by the memo: positions into a catalogue's records, in list order, with a
// share of those records, so a catalogue replaced by a new reply leaves the list as it was made.
// Never changed after it is made; reads like a `const std::vector<api::Item>`. A list made from a
// vector of items owns those items and lists all of them in order.
class ItemView {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = api::Item;
    using difference_type = std::ptrdiff_t;
    using pointer = const api::Item*;
    using reference = const api::Item&;

    iterator() = default;
    iterator(const api::Item* base, const uint32_t* at) : base_(base), at_(at) {}
    reference operator*() const { return base_[*at_]; }
    pointer operator->() const { return &base_[*at_]; }
    reference operator[](difference_type n) const { return base_[at_[n]]; }
    iterator& operator++() { ++at_; return *this; }
    iterator operator++(int) { iterator t = *this; ++at_; return t; }
    iterator& operator--() { --at_; return *this; }
    iterator operator--(int) { iterator t = *this; --at_; return t; }
    iterator& operator+=(difference_type n) { at_ += n; return *this; }
    iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend iterator operator+(iterator a, difference_type n) { return a += n; }
    friend iterator operator+(difference_type n, iterator a) { return a += n; }
    friend iterator operator-(iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

   private:
    const api::Item* base_ = nullptr;
    const uint32_t* at_ = nullptr;
  };
  using const_iterator = iterator;
  using value_type = api::Item;

  ItemView() = default;
  // A list of its own: every item, in order.
  ItemView(std::vector<api::Item> items);
  // `positions` index `records`; every one must be in range.
  ItemView(std::shared_ptr<const std::vector<api::Item>> records, std::vector<uint32_t> positions)
      : records_(std::move(records)), pos_(std::move(positions)) {}

  size_t size() const { return pos_.size(); }
  bool empty() const { return pos_.empty(); }
  const api::Item& operator[](size_t i) const { return (*records_)[pos_[i]]; }
  const api::Item& front() const { return (*this)[0]; }
  const api::Item& back() const { return (*this)[pos_.size() - 1]; }
  iterator begin() const { return {base(), pos_.data()}; }
  iterator end() const { return {base(), pos_.data() + pos_.size()}; }
  // The place of entry i in the records.
  uint32_t position(size_t i) const { return pos_[i]; }
  // The records the positions index.
  const std::shared_ptr<const std::vector<api::Item>>& records() const { return records_; }

 private:
  const api::Item* base() const { return records_ ? records_->data() : nullptr; }
  std::shared_ptr<const std::vector<api::Item>> records_;
  std::vector<uint32_t> pos_;
};

// A list handed out by the memo: shared, never changed after it is made.
using ItemList = std::shared_ptr<const ItemView>;

// Item id → place of its first occurrence in a catalogue's records: the ids sorted, each beside
// its place (12 bytes a record, where a hash map held about 40). Made with the records; lookups
// are binary searches.
class IdIndex {
 public:
  IdIndex() = default;
  explicit IdIndex(const std::vector<api::Item>& items);
  // The place of the first item with this id, or nothing.
  std::optional<size_t> find(int64_t id) const;
  size_t size() const { return ids_.size(); }
  bool operator==(const IdIndex&) const = default;

 private:
  std::vector<int64_t> ids_;   // ascending, each once
  std::vector<uint32_t> at_;   // at_[k]: the place of the first item with ids_[k]
};

// The state of one catalogue kind.
//
// Invariant: `adult_cats`, `kids_cats`, `by_id`, `catchup` and `newest` always describe the
// current `categories` and `items`; only `fill` changes those two lists and it rebuilds every
// index in the same call. Every position in `by_id` is a valid index into `items`.
struct Catalog {
  std::vector<api::Category> categories;  // provider order
  Records items;                          // provider order
  std::optional<std::string> error;       // failure text of the last request of this kind
  std::optional<std::string> newest;      // name of the newest item that is not adult
  TextSet adult_cats;
  TextSet kids_cats;
  IdIndex by_id;                              // id → position of its first occurrence
  size_t catchup = 0;                         // items with catch-up
  bool loading = false;                       // a request is out and unanswered

  // Takes both lists and rebuilds every index; clears `error`, leaves `loading` alone.
  void fill(std::vector<api::Category> categories, std::vector<api::Item> items);
  // The first item with this id, or nothing.
  const api::Item* item(int64_t id) const;
  // The place in `items` of the first item with this id, or nothing.
  std::optional<uint32_t> position(int64_t id) const;
  // The catalogue's own verdict: the item's flag, or its category is adult by name.
  bool item_adult(const api::Item& it) const;
  // The place of each item's name-sort key among the distinct keys of the catalogue (equal keys,
  // equal ranks), by position in `items`. Worked out on first use after `fill` and kept, so that
  // every list in name order compares integers instead of making keys.
  const std::vector<uint32_t>& name_ranks() const;
  // The names prepared for search, entry i for item i (app/search/index.hpp). Made on first use
  // after `fill` and kept; copies of the catalogue share it.
  const search::Index& search_index() const;

 private:
  mutable std::vector<uint32_t> name_ranks_;
  mutable bool ranked_ = false;
  mutable std::shared_ptr<const search::Index> search_index_;
};

using Catalogs = std::map<api::Kind, Catalog>;

// A list of the catalogue's records at these positions, in this order.
ItemList list_at(const Catalog& cat, std::vector<uint32_t> positions);

// Shared, read-only lists under key texts that name everything the list depends on. Holds at
// most 65 lists: a store that finds more than 64 clears the whole memo first. Entries are never
// dropped one by one; events that change what a list would hold under the same key clear it all.
class ListMemo {
 public:
  static constexpr size_t kLimit = 64;

  // A new share of the list under `key`, or nothing.
  ItemList get(const std::string& key) const;
  // Stores `list` under `key`, replacing (and releasing) any list stored there before.
  void put(std::string key, ItemList list);
  void clear() { lists_.clear(); }
  size_t size() const { return lists_.size(); }

 private:
  std::unordered_map<std::string, ItemList> lists_;
};

// Builds memo keys. Every text goes in with its length in front, so that no choice of texts
// (a category id holding "|", say) can make two different inputs give the same key.
class MemoKey {
 public:
  explicit MemoKey(std::string_view builder) : key_(builder) {}
  MemoKey& text(std::string_view s);
  MemoKey& flag(bool b);
  MemoKey& number(int64_t n);
  // "[a,b,c]" of the numbers in order.
  MemoKey& ids(const std::vector<int64_t>& ids);
  template <class Set>
  MemoKey& texts(const Set& sorted) {
    number(static_cast<int64_t>(sorted.size()));
    for (const auto& s : sorted) text(s);
    return *this;
  }
  std::string take() { return std::move(key_); }

 private:
  std::string key_;
};

// Guide channel id → programmes (`api::GuideTable`). A copy shares the table's blocks; a list
// handed out stays valid while a copy that gave it lives. The workers' guide replies arrive in
// this form.
using GuideMap = api::SharedLists;
using api::share_lists;

// Requests the catalogue model wants the worker pool to perform; they mirror the pool's
// `Req::Listing`, `Req::Details`, `Req::SharedGuide` and `Req::Events`.
// The App drains `CatalogState::outbox` into the pool's request channel at the start of every
// frame; a value in the outbox counts as sent.
struct ListingAsk {
  api::Account account;
  int64_t stream_id = 0;
  int64_t limit = 200;
  bool operator==(const ListingAsk&) const = default;
};
struct DetailsAsk {
  api::Account account;
  api::Kind kind = api::Kind::Movie;
  int64_t id = 0;
  bool operator==(const DetailsAsk&) const = default;
};
struct SharedGuideAsk {
  std::vector<std::pair<std::string, std::string>> pairs;  // (lookup name, category name)
  std::optional<api::Account> account;                     // the partner account, if any
  bool operator==(const SharedGuideAsk&) const = default;
};
struct EventsAsk {
  bool operator==(const EventsAsk&) const = default;
};
using Ask = std::variant<ListingAsk, DetailsAsk, SharedGuideAsk, EventsAsk>;

// The catalogue part of the application state: catalogues, memo, the choices the lists depend
// on, the guide and details caches. Field names are those the screens use on `App`.
struct CatalogState {
  Catalogs catalogs;  // an entry exists only once something needed it
  ListMemo list_memo;

  bool unlocked = false;  // adult content unlocked by the PIN for this run
  // The list choices, written by the screens that make them and read wherever the lists are
  // made: Watch TV, the Full Guide and the multiscreen picker share the live group and channel,
  // Movies and Series own the `vod_*` choices and the details window's, Search its query.
  std::string live_group = "__all";
  std::optional<int64_t> live_channel;
  std::map<api::Kind, std::string> vod_category;
  std::map<api::Kind, std::string> vod_search;
  std::optional<std::pair<api::Kind, int64_t>> details_for;
  // The season the details window lists; INT64_MIN while none is chosen (set so by `OpenDetails`).
  int64_t details_season = INT64_MIN;
  std::string search_query;
  int vod_sort = 0;  // 0 … 3, see `sort_label`

  std::shared_ptr<const GuideMap> guide;  // replaced as a whole, never changed in place
  std::unordered_map<int64_t, std::vector<api::Programme>> listings;
  std::unordered_set<int64_t> listings_asked;
  size_t listings_pending = 0;
  // An error with empty text marks a request in flight.
  std::map<std::pair<api::Kind, int64_t>, std::expected<api::Details, std::string>> details;
  // The provider guide has answered (well or not) since the last reload: the shared-guide lookup
  // may run.
  bool shared_guide_due = false;
  std::optional<int64_t> shared_lookup_at;  // seconds since 1970 of the last lookup
  // The latest shared-guide reply: channel key → programmes; re-applied after every guide and
  // Live catalogue reply. The guide's shared lists lie in its blocks.
  GuideMap shared_reply;
  // The sports schedule request under way: set by `request_events`, ended by the reply's
  // `take_events` (app/events_ui).
  bool events_pending = false;
  bool events_quiet = false;
  std::chrono::steady_clock::time_point events_asked_at{};

  std::vector<Ask> outbox;  // requests made since the last frame (see `Ask`)

  // The catalogue of a kind, or nothing when none was needed yet.
  const Catalog* catalog(api::Kind k) const;
  // Closes the details window (the screen beneath shows again).
  void close_details() { details_for.reset(); }
  // Forgets every memoised list: called by whatever changes what a list holds under its key (the
  // profile's hidden or Kids categories, channel names or history, a catalogue reload).
  void forget_lists() { list_memo.clear(); }
};

}  // namespace tulvitv::app
