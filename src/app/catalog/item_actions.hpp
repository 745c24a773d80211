#pragma once
// The channel menu's entries and the item actions it shares with other screens (favourites,
// reminders, hidden categories), as plain functions over the profile so that they can be checked
// without a window. Each gives the toast text the screen shows.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/types.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// Action codes of the channel menu.
enum MenuCode : int { Watch = 0, StartOver = 1, FavToggle = 2, Multiscreen = 3, RemindMe = 4, Record = 5, PlayOnTv = 6 };
using MenuEntry = std::pair<std::string, int>;

struct ChannelMenuFacts {
  bool kids = false;
  bool paired = false;       // a paired television
  bool favourite = false;    // already a favourite (never true in Kids mode)
  int64_t archive_days = 0;
  const api::Programme* now = nullptr;   // none for an adult channel while locked
  const api::Programme* next = nullptr;
  std::optional<std::string> record_label;  // asked only while the menu is wanted
};
// The entries in order. Kids mode offers "Watch" and, with a paired television, "Play on TV".
std::vector<MenuEntry> channel_menu_entries(const ChannelMenuFacts& f);

// Adds or removes the favourite (films go to "Watch Later"); gives the toast. The caller saves.
std::string toggle_fav_item(store::Store& st, api::Kind kind, const api::Item& item);
// Sets a reminder for the programme on `channel` unless it started or is already set; the caller saves
// when one was added; gives the toast. `now` in seconds since 1970.
std::string add_reminder(store::Store& st, const api::Item& channel, const api::Programme& p, int64_t now);

// Hides a category: stores its key (the caller saves), leaves a chosen Live group or film category that
// it was for, and deselects a channel of it. Gives the toast.
struct CatalogState;
std::string hide_category(store::Store& st, CatalogState& cs, api::Kind kind, std::string_view category_id,
                          std::string_view category_name);

}  // namespace tulvitv::app
