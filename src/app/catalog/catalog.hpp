#pragma once
// The UI-side catalogue model: one `Catalog` per kind with the indexes every screen needs many
// times per frame, the list memo that hands out filtered and sorted lists once per key, and the
// catalogue part of the application state. UI thread only; nothing here locks.
#include <chrono>
#include <cstdint>
#include <expected>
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

#include "api/types.hpp"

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

// A list handed out by the memo: shared, never changed after it is made.
using ItemList = std::shared_ptr<const std::vector<api::Item>>;

// The state of one catalogue kind.
//
// Invariant: `adult_cats`, `kids_cats`, `by_id`, `catchup` and `newest` always describe the
// current `categories` and `items`; only `fill` changes those two lists and it rebuilds every
// index in the same call. Every position in `by_id` is a valid index into `items`.
struct Catalog {
  std::vector<api::Category> categories;  // provider order
  std::vector<api::Item> items;           // provider order
  std::optional<std::string> error;       // failure text of the last request of this kind
  std::optional<std::string> newest;      // name of the newest item that is not adult
  TextSet adult_cats;
  TextSet kids_cats;
  std::unordered_map<int64_t, size_t> by_id;  // id → position of its first occurrence
  size_t catchup = 0;                         // items with catch-up
  bool loading = false;                       // a request is out and unanswered

  // Takes both lists and rebuilds every index; clears `error`, leaves `loading` alone.
  void fill(std::vector<api::Category> categories, std::vector<api::Item> items);
  // The first item with this id, or nothing.
  const api::Item* item(int64_t id) const;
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

// One channel's programmes, sorted by start, one per start. Shared and never changed once made:
// the guide map, the shared-guide reply and every snapshot of the guide hold the same list.
using ProgList = std::shared_ptr<const std::vector<api::Programme>>;
// Guide channel id → programmes. A copy of the map copies keys and list handles only.
using GuideMap = std::unordered_map<std::string, ProgList>;
// The lists of a worker's guide (or shared-guide reply) moved into shared handles.
GuideMap share_lists(std::unordered_map<std::string, std::vector<api::Programme>> lists);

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
  // Live catalogue reply.
  GuideMap shared_reply;
  bool events_pending = false;
  bool events_quiet = false;
  std::chrono::steady_clock::time_point events_asked_at{};

  std::vector<Ask> outbox;  // requests made since the last frame (see `Ask`)

  // The catalogue of a kind, or nothing when none was needed yet.
  const Catalog* catalog(api::Kind k) const;
};

}  // namespace tulvitv::app
