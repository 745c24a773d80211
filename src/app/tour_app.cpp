// The guided tour among the frame's overlays: it starts once by itself and its end is recorded
// in the profile.
#include "app/app.hpp"
#include "app/input.hpp"
#include "app/widgets.hpp"
#include "tour.hpp"

namespace tulvitv::app {

void App::tour_overlay(Gui& gui) {
  (void)gui;
  if (!store.tour_seen && !tour_step && !demo && !screenshot && !firstrun_open) tour_step = 0;
  const bool had = tour_step.has_value();
  const bool escape = had && tour::tv_layout() && kit::key_pressed(Key::Escape, false);
  if (tour::show(ImGui::GetCurrentContext(), tour_step, home::gold(), home::dim())) {
    store.tour_seen = true;
    save_store();
  }
  // The remote's Back that ended the tour goes no further.
  if (escape) escape_taken = true;
}

}  // namespace tulvitv::app
