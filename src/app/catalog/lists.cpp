/*
 * Picks which channels, films and series a screen shows and in what order. The three memoised
 * builders (live_channels, vod_items and search_hits) share one path: make a key from the request,
 * return the memo's list on a hit, else scan the catalogue, turn the chosen entries into
 * positions, and store the resulting list under the key. CatVerdicts supplies the adult and hidden
 * tests during a scan, and the store supplies favourites, recents, resumes, hidden categories and
 * Kids mode. Nothing here loads a catalogue; a missing one gives an empty list or just the fixed
 * group rows.
 */
#include "app/catalog/lists.hpp"

#include <algorithm>
#include <unordered_map>

#include "app/catalog/rules.hpp"
#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::app {
namespace {

using api::Item;
using api::Kind;

// Ids of favourites of every kind, in stored order, for use in memo keys: adding or removing a
// favourite then leads to a new key.
std::vector<int64_t> fav_ids(const store::Store& s) {
  std::vector<int64_t> v;
  v.reserve(s.favorites.size());
  for (const auto& f : s.favorites) v.push_back(f.id);
  return v;
}

std::string_view ltrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    if (!text::is_space(text::next_cp(s, j))) break;
    // The index moves only once a whole code point has proved to be white space, so the cut never
    // lands inside a multi-byte character.
    i = j;
  }
  return s.substr(i);
}

bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

}  // namespace

std::vector<GroupRow> live_groups(const CatalogState& st, const store::Store& s, bool catchup) {
  std::vector<GroupRow> rows;
  if (!s.kids) {
    rows.push_back({"__fav", "★ Favorites", false});
    rows.push_back({"__recent", "Recently Watched", false});
  }
  rows.push_back({"__all", "All Channels", false});
  const Catalog* cat = st.catalog(Kind::Live);
  // Without a Live catalogue the fixed rows alone are returned, so the group list is never empty.
  if (!cat) return rows;
  TextSet with_catchup;
  if (catchup) with_catchup = catchup_categories(cat->items);
  for (const auto& c : cat->categories) {
    if (s.kids && cat_adult(st, s, Kind::Live, c.id)) continue;
    if (s.hidden.contains(store::Store::hidden_key(Kind::Live, c.id))) continue;
    if (catchup && !with_catchup.contains(c.id)) continue;
    // Outside Kids mode an adult category stays in the list; the row is only marked, and the mark
    // comes from the category's name alone.
    rows.push_back({c.id, c.name, store::is_adult_name(c.name)});
  }
  return rows;
}

// One channel with a positive archive_days is enough to bring its category in.
TextSet catchup_categories(const std::vector<Item>& items) {
  TextSet out;
  for (const auto& it : items)
    if (it.archive_days > 0) out.insert(it.category_id);
  return out;
}

namespace {

// The positions in the Live catalogue of the chosen group's channels.
std::vector<uint32_t> live_positions(const Catalog& cat, const CatalogState& st, const store::Store& s,
                                     bool catchup) {
  std::vector<uint32_t> out;
  CatVerdicts v(st, s, Kind::Live);
  const std::string& group = st.live_group;
  const auto& items = cat.items.vec();
  // Each branch applies the Kids and catch-up filters while it chooses.
  auto keep = [&](const Item& it) {
    if (s.kids && !v.kids_ok(it)) return false;
    if (catchup && it.archive_days <= 0) return false;
    return true;
  };
  auto add_id = [&](int64_t id) {
    // An id the catalogue no longer holds is skipped, and the output keeps the order in which ids
    // are added, so recents and favourites appear in stored order.
    if (auto at = cat.position(id); at && keep(items[*at])) out.push_back(*at);
  };
  if (group == "__recent") {
    for (const auto& r : s.recent) add_id(r.stream_id);
  } else if (group == "__fav") {
    // Favourites of all kinds share one list, so the kind is compared before an id is looked up
    // among the channels.
    for (const auto& f : s.favorites)
      if (f.kind == api::kind_name(Kind::Live)) add_id(f.id);
  } else if (group == "__all") {
    out.reserve(items.size());
    for (uint32_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      // Only this branch applies hidden categories and the unlock state; recents, favourites and a
      // group chosen by id get just the Kids and catch-up tests.
      if (!v.hidden(it.category_id) && v.passes(it) && keep(it)) out.push_back(i);
    }
  } else {
    for (uint32_t i = 0; i < items.size(); ++i)
      if (items[i].category_id == group && keep(items[i])) out.push_back(i);
  }
  return out;
}

}  // namespace

ItemList live_channels(CatalogState& st, const store::Store& s, bool catchup) {
  std::vector<int64_t> recents;
  recents.reserve(s.recent.size());
  for (const auto& r : s.recent) recents.push_back(r.stream_id);
  std::string key = MemoKey("live")
                        .flag(catchup)
                        .text(st.live_group)
                        .flag(st.unlocked)
                        .texts(s.hidden)
                        .ids(fav_ids(s))
                        .ids(recents)
                        .take();
  if (auto hit = st.list_memo.get(key)) return hit;
  const Catalog* cat = st.catalog(Kind::Live);
  ItemList list = cat ? list_at(*cat, live_positions(*cat, st, s, catchup)) : std::make_shared<const ItemView>();
  st.list_memo.put(std::move(key), list);
  return list;
}

std::optional<Item> live_item(const CatalogState& st, int64_t stream_id) {
  const Catalog* cat = st.catalog(Kind::Live);
  if (!cat) return std::nullopt;
  const Item* it = cat->item(stream_id);
  return it ? std::optional<Item>(*it) : std::nullopt;
}

std::string_view sort_label(int vod_sort) {
  return vod_sort >= 0 && vod_sort < 4 ? kSortLabels[vod_sort] : kSortLabels[0];
}

std::string sort_face(int vod_sort) { return "Sort: " + std::string(sort_label(vod_sort)); }

// 2 gives 3, 3 wraps to 0, and an out-of-range value such as 7 or -1 also gives 0.
int next_sort(int vod_sort) { return vod_sort >= 0 && vod_sort < 3 ? vod_sort + 1 : 0; }

std::string name_key(std::string_view name) { return store::lower_full(ltrim(name)); }

namespace {

// Puts the list in the chosen order; every order is stable. Name orders compare the catalogue's
// name ranks, worked out once per catalogue.
void sort_items(std::vector<const Item*>& items, const Catalog& cat, int vod_sort) {
  if (vod_sort == 1 || vod_sort == 2) {
    const std::vector<uint32_t>& rank = cat.name_ranks();
    // A rank is found by the pointer's distance from the first item, so every pointer in the list
    // must point into this same catalogue's items.
    const Item* base = cat.items.data();
    auto r = [&](const Item* it) { return rank[static_cast<size_t>(it - base)]; };
    // Z–A swaps the comparison instead of reversing the A–Z result: ranks 2, 5, 5 become 5, 5, 2
    // with the two fives still in their incoming order.
    if (vod_sort == 1)
      std::stable_sort(items.begin(), items.end(), [&](const Item* a, const Item* b) { return r(a) < r(b); });
    else
      std::stable_sort(items.begin(), items.end(), [&](const Item* a, const Item* b) { return r(a) > r(b); });
  } else if (vod_sort == 3) {
    // Byte order of the texts: ISO dates come latest first, and an empty date sorts last.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item* a, const Item* b) { return a->released > b->released; });
  }
}

}  // namespace

ItemList vod_items(CatalogState& st, const store::Store& s, Kind kind, std::string_view choice,
                   std::string_view search) {
  const std::string_view kind_text = api::kind_name(kind);
  std::vector<int64_t> resume_ids;
  resume_ids.reserve(s.resumes.size());
  for (const auto& r : s.resumes) resume_ids.push_back(r.id);
  std::string key = MemoKey("vod")
                        .text(kind_text)
                        .text(choice)
                        .text(search)
                        .number(st.vod_sort)
                        .flag(st.unlocked)
                        .texts(s.hidden)
                        .ids(fav_ids(s))
                        .ids(resume_ids)
                        .take();
  if (auto hit = st.list_memo.get(key)) return hit;
  const Catalog* cat = st.catalog(kind);
  // Returning before the put leaves no empty list in the memo, so a catalogue that arrives later
  // shows on the next call.
  if (!cat) return std::make_shared<const ItemView>();

  // The list is chosen, filtered and ordered as pointers into the catalogue, then kept as
  // positions.
  CatVerdicts v(st, s, kind);
  std::vector<const Item*> out;
  if (!search.empty()) {
    // Hidden categories do not apply to a search: the user asked for the title by name.
    for (const auto& it : cat->items) {
      // The provider's own name is tried too, so a title shown under a tidied name is still found
      // by its original one.
      bool hit = contains(store::lower_full(it.name), search) ||
                 (!it.provider_name.empty() && contains(store::lower_full(it.provider_name), search));
      if (hit && v.passes(it)) out.push_back(&it);
    }
  } else if (choice == "__cw") {
    // Follows the order of the resumes and drops those whose title has left the catalogue.
    for (const auto& r : s.resumes)
      if (r.kind == kind_text)
        if (const Item* it = cat->item(r.id)) out.push_back(it);
  } else if (choice == "__all") {
    out.reserve(cat->items.size());
    for (const auto& it : cat->items)
      if (!v.hidden(it.category_id) && v.passes(it)) out.push_back(&it);
  } else if (choice == "__fav") {
    for (const auto& f : s.favorites)
      if (f.kind == kind_text)
        if (const Item* it = cat->item(f.id)) out.push_back(it);
  } else if (choice == "__new") {
    std::vector<const Item*> pass;
    for (const auto& it : cat->items)
      if (v.passes(it)) pass.push_back(&it);
    // With 50 passing titles n is 50, with 5,000 it is 200, so the sort's middle iterator stays in
    // range. The pointer comparison below gives provider order because all items lie in one array.
    size_t n = std::min(pass.size(), kNewestLimit);
    // Newest first, provider order among equal stamps; only the first 200 are ever kept.
    std::partial_sort(pass.begin(), pass.begin() + static_cast<ptrdiff_t>(n), pass.end(),
                      [&](const Item* a, const Item* b) { return a->added != b->added ? a->added > b->added : a < b; });
    pass.resize(n);
    out = std::move(pass);
  } else {
    for (const auto& it : cat->items)
      if (it.category_id == choice) out.push_back(&it);
  }

  // A provider that repeats a title back to back shows it once.
  out.erase(std::unique(out.begin(), out.end(), [](const Item* a, const Item* b) { return a->id == b->id; }),
            out.end());
  // Runs after the selection so that it covers every branch, search included, even when unlocked.
  // The newest list is already cut by then, so it can end up shorter than its limit.
  if (s.kids) std::erase_if(out, [&](const Item* it) { return !v.kids_ok(*it); });
  // Order 0 leaves the selection as built, so "__new" stays newest first; other orders rearrange
  // just those kept titles. Repeats that were apart before sorting both remain, since duplicates
  // were removed earlier.
  sort_items(out, *cat, st.vod_sort);

  const Item* base = cat->items.data();
  std::vector<uint32_t> positions;
  positions.reserve(out.size());
  for (const Item* it : out) positions.push_back(static_cast<uint32_t>(it - base));
  ItemList list = list_at(*cat, std::move(positions));
  st.list_memo.put(std::move(key), list);
  return list;
}

std::string no_vod(const CatalogState& st, Kind kind) {
  // A catalogue that is absent, still loading or failed does not count as empty, so the wider
  // message needs both kinds loaded without error and holding nothing.
  auto loaded_empty = [&](Kind k) {
    const Catalog* c = st.catalog(k);
    return c && !c->loading && !c->error && c->items.empty();
  };
  if (loaded_empty(Kind::Movie) && loaded_empty(Kind::Series)) return "This provider doesn't offer video on demand.";
  return kind == Kind::Series ? "This provider doesn't offer series." : "This provider doesn't offer movies.";
}

ItemList search_hits(CatalogState& st, const store::Store& s, std::string_view query) {
  std::string q = store::lower_full(text::trim_space(query));
  if (q.empty()) return live_channels(st, s, false);
  // The scan ignores the chosen group, favourites, recents and hidden categories, so the key
  // leaves them out. The query goes in trimmed and lower-cased: " News" and "news" share one
  // entry.
  std::string key = MemoKey("search").text(api::kind_name(Kind::Live)).text(q).flag(st.unlocked).take();
  if (auto hit = st.list_memo.get(key)) return hit;
  ItemList list = std::make_shared<const ItemView>();
  if (const Catalog* cat = st.catalog(Kind::Live)) {
    std::vector<uint32_t> out;
    CatVerdicts v(st, s, Kind::Live);
    TextSet seen;
    const auto& items = cat->items.vec();
    for (uint32_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (out.size() >= kSearchHitLimit) break;
      // The adult test comes before the name is recorded, so a channel held back by it cannot use
      // up the name of a permitted one.
      if (!contains(store::lower_full(it.name), q) || !v.passes(it)) continue;
      // Names are compared trimmed and lower-cased, so "News " after "NEWS" is dropped and the
      // first in catalogue order stays.
      if (!seen.insert(store::lower_full(text::trim_space(it.name))).second) continue;
      out.push_back(i);
    }
    list = list_at(*cat, std::move(out));
  }
  st.list_memo.put(std::move(key), list);
  return list;
}

}  // namespace tulvitv::app
