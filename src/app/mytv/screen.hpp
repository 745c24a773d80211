#pragma once
// What one My TV frame collects while it draws: the action slots, the focusable entries in
// drawing order, the remove mode and the ids of the buttons the page refocuses.
#include <imgui.h>

#include <optional>
#include <vector>

#include "app/mytv/rules.hpp"

namespace tulvitv::app {
class App;
struct Gui;
}  // namespace tulvitv::app

namespace tulvitv::app::mytv {

struct Frame {
  Slots slots;
  std::vector<ImGuiID> focusables;
  bool remove_mode = false;
  std::optional<ImGuiID> remove_button;  // the TV bar's "Remove Items"
  std::optional<ImGuiID> clear_button;   // Recently Watched's "Clear"
  bool reorder_opened = false;           // "Reorder" turned the view on in this frame
};

// The fixed keys of the page's temporary memory.
inline constexpr const char* FAV_SLOTS = "mytv-fav-slots";       // favourite-channel card ids
inline constexpr const char* RECENT_SLOTS = "mytv-recent-slots";  // Recently Watched card ids
inline constexpr const char* REMOVE_MARK = "mytv-remove-mode";    // pass number of the last frame in remove mode

// The widget id of card `i` of a channel row (`FAV_SLOTS` or `RECENT_SLOTS`): it depends only
// on the card's place, so focus stays on a place while the channels move.
ImGuiID card_id(const char* row, size_t i);
// The ids of the reorder view's "Move up" (0) and "Move down" (1) of the favourite with `key`.
ImGuiID reorder_id(std::string_view key, int which);

// The page (screen `MyTv`), once per frame: the empty page or the shelves, then the frame's
// actions (app/mytv/screen.cpp). Its fields are the App's (`mytv::State`, the profile), reached
// through `app`.
void screen(App& app, Gui& gui);
void empty_page(App& app, Frame& f);
void draw_shelves(App& app, Gui& gui, Frame& f);
// The editing modes and the frame's actions, applied after the page is drawn (screen_modes.cpp).
void remove_bar(App& app, Frame& f);
void reorder_view(App& app, Frame& f, const std::vector<size_t>& live, ImGuiID done);
void apply(App& app, Gui& gui, Frame& f);
void clear_modal(App& app, Gui& gui, Frame& f);

}  // namespace tulvitv::app::mytv
