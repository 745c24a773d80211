#pragma once
// The multiscreen picker's state on the App (app/multi).
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "app/catalog/catalog.hpp"

namespace tulvitv::app::multi {

// The screen picker's state. `focus`: in the channel list 0 is the search row, 1 the category
// row and 2 + i channel i of the shown list; in the category list the focused category.
struct Pick {
  std::optional<size_t> slot;  // the tile being changed; none while adding a screen
  std::string search;
  size_t focus = 2;
  bool category_list = false;
  bool reveal = true;  // scroll the focused row into view on the next draw
  bool fresh = true;   // the first focus row is still to be chosen
  // Every opener: the given slot, empty search, focus 2, the channel list, reveal and fresh on.
  static Pick open(std::optional<size_t> slot) {
    Pick p;
    p.slot = slot;
    return p;
  }
};

struct State {
  // The screen picker's state while it is open; written by its openers and its frame.
  std::optional<Pick> ms_pick;
  // The picker's adult-free copy of a channel list (source, copy), kept while the source is the same.
  std::pair<ItemList, ItemList> ms_filtered;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::multi
