/*
 * Judges categories and items as adult from the provider's marks and, in Kids mode, from the
 * user's choices per category. Those verdicts then drive the resets in CatalogState: lock drops
 * selections that fail them, and set_kids stores the new mode, runs lock and sets the selections
 * anew.
 */
#include "app/catalog/rules.hpp"

#include <string>

namespace tulvitv::app {

bool fixed_id(std::string_view id) { return id.size() >= 2 && id.starts_with("__"); }

bool kids_cat(const Catalog* cat, const store::Store& s, api::Kind kind, std::string_view category_id) {
  if (!cat) return false;
  std::string key = store::Store::hidden_key(kind, category_id);
  if (cat->adult_cats.contains(category_id)) return false;
  if (s.kids_off.contains(key)) return false;
  if (s.kids_on.contains(key)) return true;
  return cat->kids_cats.contains(category_id);
}

bool group_adult(const Catalog* cat, std::string_view id) {
  // Tested before the null check, so "__all" survives a lock even while no catalogue is loaded.
  if (fixed_id(id)) return false;
  if (!cat) return true;
  if (cat->adult_cats.empty()) return false;
  return cat->adult_cats.contains(id);
}

bool cat_adult(const CatalogState& st, const store::Store& s, api::Kind kind, std::string_view category_id) {
  const Catalog* cat = st.catalog(kind);
  if (cat && cat->adult_cats.contains(category_id)) return true;
  if (!s.kids) return false;
  // In Kids mode a missing catalogue makes the category adult, because kids_cat refuses a null
  // one.
  return !kids_cat(cat, s, kind, category_id);
}

bool id_adult(const CatalogState& st, const store::Store& s, api::Kind kind, int64_t id) {
  const Catalog* cat = st.catalog(kind);
  if (!cat) return true;
  const api::Item* it = cat->item(id);
  if (!it) return true;
  if (it->adult || cat->adult_cats.contains(it->category_id)) return true;
  if (!s.kids) return false;
  return !kids_cat(cat, s, kind, it->category_id);
}

bool item_adult(const CatalogState& st, const store::Store& s, api::Kind kind, const api::Item& it) {
  return it.adult || cat_adult(st, s, kind, it.category_id);
}

void lock(CatalogState& st, const store::Store& s) {
  st.unlocked = false;
  if (group_adult(st.catalog(api::Kind::Live), st.live_group)) {
    st.live_group = "__all";
    st.live_channel.reset();
  }
  // A choice whose kind has no catalogue is erased too, unless it is a fixed id.
  std::erase_if(st.vod_category,
                [&](const auto& e) { return group_adult(st.catalog(e.first), e.second); });
  if (st.details_for && id_adult(st, s, st.details_for->first, st.details_for->second))
    st.details_for.reset();
}

void set_kids(CatalogState& st, store::Store& s, bool on) {
  s.kids = on;
  st.list_memo.clear();
  lock(st, s);
  st.details_for.reset();
  // Leaving Kids mode with an empty saved group gives "__all" but still restores the saved
  // channel; entering it clears the channel.
  if (on || s.live_group.empty()) {
    st.live_group = "__all";
    st.live_channel = on ? std::nullopt : s.live_channel;
  } else {
    st.live_group = s.live_group;
    st.live_channel = s.live_channel;
  }
  st.vod_category.clear();
  st.search_query.clear();
  st.vod_search.clear();
}

}  // namespace tulvitv::app
