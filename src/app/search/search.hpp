#pragma once
// The search screen (screen `Search`) and its drawing pieces: the query box, the result shelves,
// the empty-box content, the keyboard strip, the game card, and keeping a newly focused result in
// view with room around it. UI thread, current ImGui context; the screen's fields are the App's
// (`search::State`, the profile, the catalogue), reached through `app`.
#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "app/kit/controls.hpp"
#include "app/search/rules_page.hpp"
#include "events/event.hpp"

namespace tulvitv::app {
class App;
struct Gui;
}  // namespace tulvitv::app

namespace tulvitv::app::search {

// The screen, once per frame: the box, the results or the empty box, the keyboard strip, then the
// frame's pick (app/search/screen.cpp).
void screen(App& app, Gui& gui);

// What the query box reports for one frame.
struct Box {
  ImGuiID id = 0;
  bool enter = false;  // the box let go of the keys with Enter this frame
  bool down = false;   // Down while the box has the keys
};
Box box(App& app);
// Puts `text` in the box with the caret at its end; `focus_results` moves the remote's focus to
// the first result next frame.
void set_query(App& app, std::string text, bool focus_results);

// The shelves (app/search/screen_shelves.cpp): the results with the Live Sports row; one shelf of
// channel cards (Live) or posters; the empty box's recent searches and newest titles; the strip
// of result tiles over the on-screen keyboard and the target of the row it activated.
void results(App& app, Gui& gui, const Lists& l, Picks& picks);
void shelf(App& app, Gui& gui, api::Kind kind, std::string_view title, std::vector<api::Item> items, Picks& picks);
void start(App& app, Gui& gui, const ItemView& live, const ItemView& films, const ItemView& series, Picks& picks);
std::optional<Go> strip(App& app, std::vector<Row> rows);

// One game as a 320 × 64 card (the full width in the phone layout) at the cursor under `id`:
// the LIVE badge or its start, its league and title. In the TV layout a newly focused card is
// kept in view.
kit::Response game_card(ImGuiID id, const events::Event& e, bool tv);

// True when `r` has keyboard focus and is not the last widget given room.
bool fresh_focus(const kit::Response& r);
// On the frame `r` gains focus, scrolls its window (and those around it) so that it shows with
// room above and below: half the visible height less the widget's, less 10, at most 150.
void show_with_room(const kit::Response& r);

}  // namespace tulvitv::app::search
