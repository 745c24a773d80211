#pragma once
// Multiscreen: the screen picker's state, its plain decisions, the picker's row widget and the
// grid's plain helpers. The picker itself is `App::screen_picker` (app/multi/picker.cpp).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "app/kit/controls.hpp"
#include "app/multi/state.hpp"

namespace tulvitv::app::multi {

// The most screens a multiscreen set and a watching state hold.
inline constexpr size_t SCREENS = 4;

// "Add a Channel · Screen {}" (the next screen) or "Change Channel · Screen {}".
std::string title(const Pick& p, size_t screens);
// The first focus row: 2 + the first shown channel not on a screen; 2 when there is no screen id,
// the list is empty or every shown channel is on a screen.
size_t first_focus(const std::vector<int64_t>& shown, const std::vector<std::optional<int64_t>>& screens);
// The focus after a move of `delta` rows: the category list spans its categories; the channel
// list the shown channels + 1, from row 0 in the TV layout, else from row 1.
size_t moved(size_t focus, int64_t delta, bool category_list, size_t categories, size_t shown, bool tv);
// The 1-based screen showing `id`, if any.
std::optional<size_t> screen_of(const std::vector<std::optional<int64_t>>& screens, int64_t id);
// A group label without its leading "★ " marks.
std::string_view unstarred(std::string_view label);
// The connection warning of a plan allowing `limit` screens while `count` are asked for: the
// set's warning ("some screens") or the added screen's ("this screen"). None when the limit is
// absent, 0 or not exceeded (`adding`: the count already open reaches it).
std::optional<std::string> plan_warning(std::optional<int64_t> limit, size_t count, bool adding);
// The saved set cleaned against the Live catalogue: known ids in order, at most 4.
std::vector<int64_t> cleaned(const std::vector<int64_t>& set, const std::function<bool(int64_t)>& known);
// "Category: {}" of the category row: "All Channels (Search)" while searching, else the chosen
// group's label without "★ ", else "All Channels".
std::string category_label(std::string_view query, const std::vector<std::pair<std::string, std::string>>& cats,
                           std::string_view group);
// The list's height on a screen `screen_h` high with an on-screen keyboard of `keyboard` points.
float list_height(float screen_h, float keyboard);
// The footer line.
std::string footer(bool touch, bool tv, bool category_list);

// One full-width row of the picker, `height` high (drawn 2 shorter at top and bottom), selected
// (raised fill, 2-wide outline) or hovered (1-wide outline). The caller draws its content.
kit::Response row(ImGuiID id, float height, bool selected);

}  // namespace tulvitv::app::multi
