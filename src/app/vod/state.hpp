#pragma once
// What the Movies and Series screens keep between frames (app/vod). The grid, the details window
// and their plain rules (app/vod/rules.hpp) read and write it; the App holds one.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/types.hpp"
#include "app/catalog/catalog.hpp"
#include "app/look/rail_entry.hpp"
#include "app/kit/ids.hpp"

namespace tulvitv::app::vod {

// The jump entries of the list on show, built once per list and sort mode: the list is the
// memo's shared one, so the same pointer means the same titles (the memo keeps it alive here).
class JumpMemo {
 public:
  const std::vector<RailEntry>& get(const ItemList& list, int sort);

 private:
  ItemList list_;
  int sort_ = -1;
  std::vector<RailEntry> entries_;
};

struct State {
  // Per kind, the index in the shown list that the poster focus returns to; clamped on use.
  std::map<api::Kind, size_t> grid_position;
  // Desktop: the grid's keyboard cursor shows; set by the first arrow, cleared by the wheel and
  // by the frame when the screen changes.
  bool grid_cursor = false;
  // Opens an address in the browser (`SDL_OpenURL`, no shell); tests replace it.
  std::function<void(const std::string&)> open_url;
  // Per kind, the sort order the grid last drew (absent before its first frame); a new order
  // starts at the first title.
  std::map<api::Kind, int> grid_sort;
  // Per kind, the list the grid last drew: (chosen list, "sort|query"); another one scrolls to the top.
  std::map<api::Kind, std::pair<std::string, std::string>> grid_shown;
  // Per kind, the jump rail's entries of the list on show.
  std::map<api::Kind, JumpMemo> jump_memo;
  // The details window's primary button as it last held the focus; forgotten when the window closes.
  std::optional<ImGuiID> details_primary;
  // The details window closed in the TV layout: the grid gives the focus back to the poster at
  // its position on its next frame.
  bool details_return_focus = false;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::vod
