#pragma once
// The sign-in screen's and the demo started from it's state on the App (app/rest_ui), with the
// toast slot every screen fills.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "api/types.hpp"
#include "app/kit/ids.hpp"
#include "localrec/downloads.hpp"
#include "localrec/recorder.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// What the demo started from the sign-in screen parks, to put back when it ends.
struct DemoParked {
  store::Store profile;
  // The program's own `KESTO_DATA` state before the demo (see `store::data_override`).
  store::DataVar data_var;
  // The recorder and download queue of the real folder; the demo runs with its own on the demo
  // folder.
  std::optional<localrec::Recorder> recorder;
  std::optional<localrec::Downloads> downloads;
};

// How long a toast that reports what the start found (a profile or pairing file set aside) stays,
// in seconds: longer than one of the user's own doing, since the window may take a while to show.
inline constexpr double START_NOTICE_SECS = 12.0;

namespace rest_ui {

struct State {
  // Edit buffers of the sign-in form's three boxes.
  std::string login_server, login_user, login_pass;
  // The account of the sign-in request under way.
  std::optional<api::Account> login_pending;
  // The last problem the form shows (a provider's error text or the form's own message).
  std::optional<std::string> login_error;
  // The account state of the signed-in account, from the sign-in reply until sign-out.
  std::optional<api::UserInfo> user_info;
  // What the demo started from the sign-in screen parked; present exactly while it runs.
  std::unique_ptr<DemoParked> demo_parked;
  // The toast shown: its text and its expiry on the GUI clock; written by `App::toast`.
  std::optional<std::pair<std::string, double>> toast_slot;
  // The toolkit's frame number the form was last drawn in: the first frame after a gap takes the keys.
  int login_form_frame = -2;
  // The password box shows its text (the eye button).
  bool login_show_password = false;
  // The help row ("What Do I Need?") is open.
  bool login_help_open = false;
  // Widget ids of the help row's buttons, Cancel and the "Get settings from another device"
  // button, for the remote's jumps; 0 before they were drawn.
  ImGuiID login_help_button = 0, login_demo_button = 0, login_cancel_button = 0, login_get_button = 0;
  // The form's server and password boxes, written as the TV layout's form draws them: Right from
  // the phone button goes to the server box, Left from either box to the column beside the form.
  ImGuiID login_server_box = 0, login_pass_box = 0;
  // The two-column layout's height as last drawn, in points: the next frame centres with it.
  float login_height = 190;
  // Set by Settings' "Add Provider": the form opens with its server box taking the keys even
  // though an account is signed in; cleared once the box has them.
  bool login_type_first = false;
  // The box (0 server, 1 username, 2 password) that takes the typing from the next frame on: a
  // desktop Enter in a box moves on to the next one; -1 for none.
  int login_type_into = -1;
  // Points at the bottom of a narrow window, or of Home, that the demo bar took in its last frame
  // (its height and the gap under it), 0 while it is not drawn or another screen has a wide
  // window: the screens' area ends above it, so the bar covers none of their buttons. Written by
  // `demo_bar` and the frame.
  float demo_bar_room = 0;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace rest_ui
}  // namespace tulvitv::app
