#pragma once
// Recording from the channel menus and the player: the record entry's label and its action.
#include <optional>
#include <string>

#include "api/types.hpp"

namespace tulvitv::app {
class App;
struct Gui;
}  // namespace tulvitv::app

namespace tulvitv::app::myrecs {

// The label of a channel's record entry for `programme`, or none when nobody is signed in, the
// channel is adult and locked, or the recorder declines (ended, too small a device). With `act`
// the recorder also records or schedules the programme, and its answer is toasted.
std::optional<std::string> record_show(App& app, const Gui& gui, const api::Item& channel,
                                       const api::Programme& programme, bool act);

}  // namespace tulvitv::app::myrecs
