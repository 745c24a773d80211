#pragma once
// The first-run step as the App drives and draws it on the UI thread: the frame's step
// (screen.cpp) and its panel (panel.cpp). Their fields are the App's (`firstrun::State`, the
// profile, the Live catalogue), reached through `app`.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/firstrun/step.hpp"

namespace tulvitv::app {
class App;
struct Gui;
}  // namespace tulvitv::app

namespace tulvitv::app::firstrun {

// The frame's step (start, lookup polling, Escape, panel, requests); only while it shows.
void step(App& app, Gui& gui);
// The Live catalogue as (stream id, name), in catalogue order, without adult channels.
std::vector<std::pair<int64_t, std::string>> lineup(const App& app);
// Rebuilds the proposal for `market`; nothing without a state.
void pick(App& app, std::optional<size_t> market);
// The panel for one frame and what the user asked of it.
Asks panel(App& app, Gui& gui);
// "Done": makes the favourites match the stars.
void end(App& app);
// Ends the step for good: the state goes and "favorites_offered" is saved true.
void close(App& app);

}  // namespace tulvitv::app::firstrun
