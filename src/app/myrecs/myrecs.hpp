#pragma once
// Recording from the channel menus and the player, the record sub-menu, the download dialog and
// the Downloads list, and the My recordings page's tab memory.
#include <optional>
#include <string>

#include "api/types.hpp"
#include "app/look/theme.hpp"
#include "app/myrecs/rules.hpp"
#include "localrec/downloads.hpp"
#include "localrec/recorder.hpp"

namespace tulvitv::app {
class App;
struct Gui;
}  // namespace tulvitv::app

namespace tulvitv::app::myrecs {

// The label of a channel's record entry for `programme`, or none when nobody is signed in, the
// channel is adult while adult content is locked, or the recorder declines (ended, too small a
// device). With `act` the recorder also records or schedules the programme, with the channel's
// adult flag, and its answer is toasted.
std::optional<std::string> record_show(App& app, const Gui& gui, const api::Item& channel,
                                       const api::Programme& programme, bool act);

// The record sub-menu of a live channel, drawn at the cursor inside an open menu: the storage
// notice alone, or "This Show" and the four lengths. True when an entry was picked (the capture
// is started and its answer toasted); the caller then closes its menu.
bool record_entries(App& app, const Gui& gui, const api::Item& channel);

// The download dialog's step: takes the probe result, draws the modal while a dialog is open and
// carries out its buttons. The text, when one comes back, is for a toast.
std::optional<std::string> download_dialog(localrec::Downloads& dl, const std::optional<api::Account>& account,
                                           bool tv_layout);
// The Downloads list of the signed-in owner at the cursor; a copy the user chose to play.
std::optional<localrec::Play> downloads_ui(localrec::Downloads& dl, const std::optional<api::Account>& account,
                                           bool adult_ok, look::Color text_colour);
std::optional<localrec::Play> download_row(localrec::Downloads& dl, const localrec::Download& d, bool adult_ok,
                                           look::Color text_colour);

// The selected tab lives in the toolkit's per-id memory under this id.
ImGuiID tab_id();
Tab tab();
void set_tab(Tab t);

}  // namespace tulvitv::app::myrecs
