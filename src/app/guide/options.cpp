// The content of the guide's programme options popup.
#include <imgui.h>

#include "app/app.hpp"
#include "app/guide/guide.hpp"
#include "app/home/fit.hpp"
#include "app/home/icons_paint.hpp"

namespace tulvitv::app {

bool App::guide_options(const Gui& gui, const api::Item& channel, const api::Programme& p, int64_t now, bool sideways) {
  (void)gui, (void)channel, (void)p, (void)now, (void)sideways;
  // STAND-IN until the programme options land: the popup offers "Close" only.
  return live::button_k("Close", home::NO_ICON, false, 0, 1).clicked;
}

}  // namespace tulvitv::app
