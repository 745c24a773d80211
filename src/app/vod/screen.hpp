#pragma once
// What the film and series screen hands its poster grid, and what the grid hands back.
#include <imgui.h>

#include <optional>
#include <string>
#include <utility>

#include "app/catalog/catalog.hpp"
#include "app/kit/controls.hpp"
#include "app/vod/rules.hpp"

namespace tulvitv::app::vod {

struct GridIn {
  api::Kind kind = api::Kind::Movie;
  Layout layout = Layout::Wide;
  std::string chosen;  // the chosen rail row
  std::string search;  // as typed
  std::string query;   // lower-cased
  ItemList list;
  ImGuiID search_id = 0;  // the search field, the focus target of Up from the left of the first row
  ImGuiID sort_id = 0;    // the screen header's sort control (sideways layout)
};

struct GridOut {
  std::optional<api::Item> open;                          // a title to open
  std::optional<std::pair<api::Item, Poster>> action;     // a menu pick
};

// The search field (`text` edited in place); its response's id is the grid's focus target.
kit::Response search_field(std::string& text, bool films, bool tv, float width);

}  // namespace tulvitv::app::vod
