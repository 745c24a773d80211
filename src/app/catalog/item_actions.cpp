/*
 * Builds a channel's menu and carries out favourite, reminder and hide-category actions on the
 * profile store, each action returning the sentence to show the user. Hiding a category also
 * adjusts the current selections in the catalogue state, so that they don't stay on what was just
 * hidden.
 */
#include "app/catalog/item_actions.hpp"

#include <algorithm>

#include "app/catalog/catalog.hpp"
#include "app/look/time_format.hpp"

namespace tulvitv::app {

std::vector<MenuEntry> channel_menu_entries(const ChannelMenuFacts& f) {
  std::vector<MenuEntry> out{{"Watch", Watch}};
  // Kids mode keeps it: the television answers with its own lock, and adult channels are
  // refused before anything is sent (the caller's gate).
  if (f.paired) out.emplace_back("Play on TV", PlayOnTv);
  // Everything added after this point is withheld in kids mode, so the place of a new entry
  // decides whether children see it.
  if (f.kids) return out;
  // Starting over needs both an archive and a programme on air now.
  if (f.archive_days > 0 && f.now) out.emplace_back("Start Over", StartOver);
  out.emplace_back(f.favourite ? "Remove from Favorites" : "Add to Favorites", FavToggle);
  out.emplace_back("Watch in Multiscreen", Multiscreen);
  if (f.next) out.emplace_back("Remind Me: " + f.next->title, RemindMe);
  // The caller words this entry; without a label there is no entry, even while a programme is on.
  if (f.now && f.record_label) out.emplace_back(*f.record_label, Record);
  return out;
}

std::string toggle_fav_item(store::Store& st, api::Kind kind, const api::Item& item) {
  store::Fav f;
  f.kind = std::string(api::kind_name(kind));
  f.id = item.id;
  f.name = item.name;
  f.image = item.icon;
  f.ext = item.ext;
  f.num = item.num;
  f.archive_days = item.archive_days;
  // `f` is moved from here, so the message below takes the name from `item`.
  bool added = st.toggle_fav(std::move(f));
  std::string list = kind == api::Kind::Movie ? "Watch Later" : "Favorites";
  return item.name + (added ? " added to " : " removed from ") + list;
}

std::string add_reminder(store::Store& st, const api::Item& channel, const api::Programme& p, int64_t now) {
  // A show starting at this very second counts as started.
  if (now >= p.start) return "That show has already started.";
  // The profile's own rule decides; what is left to refuse here is a duplicate.
  if (!st.add_reminder({channel.id, channel.name, p.title.str(), p.start, p.stop}, now)) return "Reminder already set.";
  return "We'll remind you when " + p.title + " starts at " + fmt_time(p.start) + ".";
}

std::string hide_category(store::Store& st, CatalogState& cs, api::Kind kind, std::string_view category_id,
                          std::string_view category_name) {
  st.hidden.insert(store::Store::hidden_key(kind, category_id));
  if (kind == api::Kind::Live) {
    if (cs.live_group == category_id) cs.live_group = "__all";
    // The selected channel is dropped only when the Live catalogue knows it and places it in the
    // hidden category; otherwise the selection stays.
    if (cs.live_channel)
      if (const Catalog* live = cs.catalog(api::Kind::Live))
        if (const api::Item* it = live->item(*cs.live_channel); it && it->category_id == category_id)
          cs.live_channel.reset();
  }
  // `find` is used so that a kind with no chosen category doesn't gain an entry.
  if (auto it = cs.vod_category.find(kind); it != cs.vod_category.end() && it->second == category_id)
    it->second = "__all";
  return std::string(category_name) + " is hidden. Bring it back in Settings › Categories.";
}

}  // namespace tulvitv::app
