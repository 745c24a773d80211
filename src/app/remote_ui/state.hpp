#pragma once
// What the Phone Remote keeps on the App (app/remote_ui); the process-wide listener and pairing
// state is `remote_ui::Process` in remote_ui.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "remote/remote.hpp"

namespace tulvitv::app::remote_ui {

struct State {
  // This frame's pending pairing code (phone name, code), copied by the tick for the dialog while
  // Phone Remote is on, and the address that asked for it, shown beside the name so that the
  // user can tell their phone from a stranger.
  std::optional<std::pair<std::string, std::string>> pairing_code;
  std::string pairing_peer;
  // Which code that is (`remote::Pending::serial`), and which one the dialog drew in the frame
  // before: a Cancel ends a code only once the user has seen it.
  uint64_t pairing_serial = 0;
  std::optional<uint64_t> drawn_serial;
  // The listener's port: 47629, or in check runs `KESTO_REMOTE_PORT` (read once at start by
  // `remote_ui::port_setting`), so that the tests' programs never meet a TulviTV that is running
  // on the machine; tests of the App set it themselves.
  uint16_t remote_port = remote::PORT;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::remote_ui
