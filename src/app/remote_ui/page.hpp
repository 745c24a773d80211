#pragma once
// The Phone Remote as the App shows it, on the UI thread: the frame's tick and the pairing-code
// dialog (tick.cpp), the TV's answers, and the Phone Remote page of Settings (page.cpp). Their
// fields are the App's (`remote_ui::State`, the catalogue), reached through `app`; the
// process-wide state, jobs and answers are in remote_ui.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote/remote.hpp"

namespace tulvitv::app {
class App;
struct Gui;
}  // namespace tulvitv::app

namespace tulvitv::app::remote_ui {

struct ChannelNow;

// Once per frame after the replies: the listener follows the switch, asks are answered, pairings
// and Play on TV results toasted, and the pending code copied for the dialog.
void tick(App& app, Gui& gui);
// The pairing-code dialog over every screen while a code is pending.
void code_dialog(App& app, Gui& gui);
// The channel `stream_id` as the TV's answers see it; nothing when it is not in the catalogue.
std::optional<ChannelNow> channel_now(const App& app, int64_t stream_id);
// The TV's answer to one ask (NOW or PLAY); a PLAY goes through the parental gate.
std::vector<std::string> answer(App& app, const Gui& gui, remote::Ask& a);
// The Phone Remote page: the paired TVs part (not on a phone) and the phones part.
void page(App& app, Gui& gui);
void tv_part(App& app, Gui& gui);
void phone_part(App& app, Gui& gui);

}  // namespace tulvitv::app::remote_ui
