#pragma once
// Remote-control focus helpers of the sports screens: scroll following, key jumps, the content
// entry pick and the refocus after a dialog.
//
// STAND-IN until My TV's shelf focus functions land (`mytv::tv_scroll`, `tv_jump`,
// `tv_jump_apply`, `tv_pick`, `tv_refocus_later`, `tv_refocus_apply`): the same rules over our own
// slots; the calls move to the `mytv` ones then and this file goes.
#include <imgui.h>

#include <optional>
#include <span>

#include "app/input.hpp"
#include "app/live/widgets.hpp"

namespace tulvitv::app::events_ui {

// When `r` has focus and was not the last widget scrolled to: remembers it and scrolls the current
// window the least that shows its rectangle grown by 60 sideways and 120 up and down.
void tv_scroll(const live::Response& r);
// The widget `tv_scroll` scrolled to last, if any.
std::optional<ImGuiID> tv_scrolled();
// When `r` has focus and `key` was pressed this frame: `target` gets focus at the next
// `tv_jump_apply`.
void tv_jump(const live::Response& r, Key key, ImGuiID target);
void tv_jump_apply();
// The focused widget when it is in `ids`, else the first id; none for an empty list.
std::optional<ImGuiID> tv_pick(std::span<const ImGuiID> ids);
// Focus goes to `id` once no modal is open.
void tv_refocus_later(std::optional<ImGuiID> id);
void tv_refocus_apply();

}  // namespace tulvitv::app::events_ui
