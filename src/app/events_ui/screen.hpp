#pragma once
// The Live Sports & Events screen (screen `Events`) and its dialogs, drawn on the UI thread in the
// current ImGui context. Their fields are the App's (`events_ui::State`, the schedule, the
// profile), reached through `app`; the plain decisions are in app/events_ui/rules.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/events_ui/game.hpp"
#include "events/event.hpp"

namespace tulvitv::app {
class App;
struct Gui;
}  // namespace tulvitv::app

namespace tulvitv::app::events_ui {

// The screen for one frame inside the router's area: automatic schedule requests, the header,
// the league chips, the body by the schedule's state, then the dialogs (screen_events.cpp).
void screen(App& app, Gui& gui);
// The league chips for the listed events (before the chip filter): `league_pick` follows a
// chip's activation; `wrap`: the area flows onto further lines, else one sideways strip of
// `strip_w`. In the TV layout Up on a chip jumps to `jump` and every chip id joins `ids`.
void chip_strip(App& app, const std::vector<events::Event>& listed, size_t followed_count,
                std::optional<ImGuiID> jump, std::vector<ImGuiID>& ids, bool wrap, float strip_w);
// Carries out a row's request: play, remind, follow or multiscreen on the named channel.
void event_game(App& app, const Gui& gui, const events::Event& e, const Game& game);
// The Live catalogue's picture address of a channel, for the events' artwork.
std::function<std::optional<std::string>(int64_t)> icon_lookup(const App& app);

// What the rows hand back: the event to open and one (event, request) pair.
struct RowsOut {
  std::optional<events::Event> open;
  std::optional<std::pair<events::Event, Game>> game;
};
// The rows under their day tags, `w` wide at most, 98 points high when `compact` (rows.cpp).
void event_rows(App& app, const std::vector<events::Event>& shown, int64_t now, float w, bool compact,
                std::vector<ImGuiID>& row_ids, RowsOut& out);
// The event details dialog over the screen while `event_open` holds an event (dialog.cpp).
void event_dialog(App& app, Gui& gui);
// The Follow Teams dialog for one frame; nothing while `follow_open` is false (follow.cpp).
void follow_dialog(App& app, Gui& gui);
// The game alerts (alerts.cpp): the card at the top of the window when a reminded programme
// starts. Once per frame on every screen but Login, before the bars.
void game_alerts(App& app, Gui& gui);

}  // namespace tulvitv::app::events_ui
