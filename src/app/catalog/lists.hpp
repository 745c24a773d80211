#pragma once
// The lists the screens draw from the catalogues: live channel groups and channels, film and
// series lists with their sort orders, and the picker's quick channel search. Every list but the
// group list goes through the list memo; a repeated request in a frame costs one key and one
// hash look-up, and every caller gets the same shared list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/catalog/catalog.hpp"
#include "app/catalog/rules.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// Per-category verdicts of one list build. A category's verdicts do not change during a build,
// and a big list has few categories against many items, so each is computed once.
class CatVerdicts {
 public:
  CatVerdicts(const CatalogState& st, const store::Store& s, api::Kind kind) : st_(st), s_(s), kind_(kind) {}

  // `cat` must view a text that outlives the build (a record's own category id): the verdicts keep
  // the view as their key. A `std::string` made for the call would be gone once it returns.
  bool adult(std::string_view cat) {
    auto [at, fresh] = adult_.try_emplace(cat, false);
    if (fresh) at->second = cat_adult(st_, s_, kind_, cat);
    return at->second;
  }
  bool hidden(std::string_view cat) {
    if (s_.hidden.empty()) return false;
    auto [at, fresh] = hidden_.try_emplace(cat, false);
    if (fresh) at->second = s_.hidden.contains(store::Store::hidden_key(kind_, cat));
    return at->second;
  }
  // The adult test of the lists: shown when unlocked, else neither flagged nor in an adult
  // category.
  bool passes(const api::Item& it) { return st_.unlocked || (!it.adult && !adult(it.category_id)); }
  // The Kids-mode test: applies whatever the unlock says.
  bool kids_ok(const api::Item& it) { return !it.adult && !adult(it.category_id); }

 private:
  const CatalogState& st_;
  const store::Store& s_;
  api::Kind kind_;
  // Keys view the catalogue's own category texts, which outlive the build.
  std::unordered_map<std::string_view, bool> adult_;
  std::unordered_map<std::string_view, bool> hidden_;
};

// One row of the live group list.
struct GroupRow {
  std::string id;
  std::string label;
  bool adult = false;
  bool operator==(const GroupRow&) const = default;
};

// The groups the user can pick: the fixed rows, then the provider's categories that are not
// hidden (and, in Kids mode, allowed for kids; with `catchup`, offering catch-up). Not memoised.
std::vector<GroupRow> live_groups(const CatalogState& st, const store::Store& s, bool catchup);
// The category of every item that offers catch-up.
TextSet catchup_categories(const std::vector<api::Item>& items);
// The channels of the chosen group (`st.live_group`). Memoised.
ItemList live_channels(CatalogState& st, const store::Store& s, bool catchup);
// A copy of the Live channel with this stream id (the first one when the provider repeats it).
std::optional<api::Item> live_item(const CatalogState& st, int64_t stream_id);

// The sort orders of the film and series lists, by `vod_sort` value.
inline constexpr std::array<std::string_view, 4> kSortLabels = {"Provider's Order", "Name A–Z", "Name Z–A",
                                                                "Release Date"};
// The label of an order; out-of-range values read as the provider's order.
std::string_view sort_label(int vod_sort);
// "Sort: {}": the face of the sort control.
std::string sort_face(int vod_sort);
// The order after `vod_sort` when the television-layout button is pressed: 0, 1, 2, 3, 0, …
int next_sort(int vod_sort);
// The name-sort key: the name without leading white space, fully lower-cased.
std::string name_key(std::string_view name);

// A film or series list: a category choice ("__all", "__new", "__fav", "__cw" or a category id),
// or, with a non-empty `search` (already lower-cased), the titles matching it. Memoised, except
// that a kind without a catalogue gives a new empty list.
ItemList vod_items(CatalogState& st, const store::Store& s, api::Kind kind, std::string_view choice,
                   std::string_view search);
// The text of a film or series screen whose catalogue holds nothing.
std::string no_vod(const CatalogState& st, api::Kind kind);
// At most 40 live channels whose names hold the query (one per name); a blank query gives the
// chosen group's channels. Memoised.
ItemList search_hits(CatalogState& st, const store::Store& s, std::string_view query);

inline constexpr size_t kNewestLimit = 200;
inline constexpr size_t kSearchHitLimit = 40;

}  // namespace tulvitv::app
