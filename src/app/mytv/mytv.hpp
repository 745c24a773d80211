#pragma once
// Remote-control navigation on pages of shelves, shared by My TV and other pages: a key that
// leads focus to a chosen widget next frame (jump slot), focus put back once no modal covers the
// page (refocus slot), a focused card kept in view once per focus change (scroll slot), the shelf
// heading and the poster size. All run on the UI thread during the frame, in the current ImGui
// context; their slots live in the kit's temporary memory under fixed keys.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "app/input.hpp"
#include "app/kit/controls.hpp"
#include "app/mytv/rules.hpp"

namespace tulvitv::app {
class App;
}  // namespace tulvitv::app

namespace tulvitv::app::mytv {

// One live channel as a 240 × 104 card at the cursor under `id` (My TV's and the search screen's
// channel shelves); asks once for the channel's listing (app/mytv/card.cpp).
kit::Response channel_card(App& app, ImGuiID id, int64_t stream_id, std::string_view name, std::string_view logo,
                            int64_t num);

// One shelf heading in the current window: a gap, the title in condensed 28, the count in
// condensed 20 when not 0, and an optional button (label, key-hint icon or `look::NO_ICON`); the
// button's response when one was asked for.
struct HeadingButton {
  std::string_view label;
  uint8_t icon;
};
std::optional<kit::Response> heading(std::string_view title, uint64_t count, std::optional<HeadingButton> button);

// When `r` has keyboard focus and `key` was pressed this frame, `target` takes focus at the start
// of the next frame (`tv_jump_apply`).
void tv_jump(const kit::Response& r, Key key, ImGuiID target);
// Writes the jump slot directly (pages with their own key rules).
void tv_jump_to(ImGuiID target);
// True while the jump slot holds a target.
bool tv_jump_pending();
// Takes the jump slot and focuses its widget (drawn this frame or the last).
void tv_jump_apply();

// With an id, it takes focus once no modal is open (`tv_refocus_apply`).
void tv_refocus_later(std::optional<ImGuiID> id);
// While no modal is open, takes the refocus slot and focuses its widget; while one is open the
// slot waits.
void tv_refocus_apply();

// Keeps `r` in view on the frame it gains focus: the least scroll of its window (and the windows
// around it) that shows its rectangle grown by 60 sideways and 120 above and below.
void tv_scroll(const kit::Response& r);
// The widget `tv_scroll` scrolled to last, if any (where focus returns after a dialog).
std::optional<ImGuiID> tv_scrolled();
// Scrolls the current window so that the focused widget drawn in it, lying within its content
// but outside its visible part, shows with 120 above and below.
void tv_follow_focus();

// The focused widget when it is one of `ids`, else the first of them; none for an empty list.
std::optional<ImGuiID> tv_pick(std::span<const ImGuiID> ids);
std::optional<ImGuiID> tv_pick(std::optional<ImGuiID> focused, std::span<const ImGuiID> ids);

// True when `r` has keyboard focus and Delete was pressed this frame.
bool delete_pressed(const kit::Response& r);

// After a menu removal of the card at `position` of `count`: the previous card (when given and
// the removed one was the last) takes focus when the menu closes.
void last_card_goes(std::optional<ImGuiID> previous, size_t position, size_t count);

// Puts the next item `h` points below the last one (in place of the item spacing).
void gap(float h);

// The shelf poster's size in the current layout.
std::pair<float, float> shelf_poster();

}  // namespace tulvitv::app::mytv
