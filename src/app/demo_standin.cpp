// STAND-IN until the demo provider's branch lands with `App::fill_demo`: delete this file when
// merging it. Turns demo mode on and opens Home, with no demo content.
#include "app/app.hpp"

namespace tulvitv::app {

void App::fill_demo(const Gui& gui) {
  (void)gui;
  demo = true;
  screen = Screen::Home;
}

}  // namespace tulvitv::app
