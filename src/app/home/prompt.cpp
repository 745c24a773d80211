// The one-time "Start on your last channel?" strip and its answers.
#include <imgui.h>

#include "app/app.hpp"
#include "app/look/icons_paint.hpp"
#include "app/home/draw.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

// The prompt's two buttons in the child area; (Yes, No) responses.
std::pair<kit::Response, kit::Response> App::home_ask(home::Box area) {
  const float h = kit::button_layout("Yes", look::NO_ICON, 0, 1).h;
  ImGui::SetCursorScreenPos(ImVec2(area.x0, (area.y0 + area.y1) / 2 - h / 2));
  ImGui::PushID("home-ask");
  kit::Response yes = kit::button_k("Yes", look::NO_ICON, true, 0, 1);
  ImGui::SameLine(0, 8);
  kit::Response no = kit::button_k("No", look::NO_ICON, false, 0, 1);
  ImGui::PopID();
  return {yes, no};
}

// The last-channel prompt strip over `strip`, with its answers.
void App::home_prompt(Gui& gui, ImDrawList* dl, home::Box strip) {
  dl->AddRectFilled(ImVec2(strip.x0, strip.y0), ImVec2(strip.x1, strip.y1), look::panel());
  const home::Galley q = home::ask_galley(strip.w());
  home::draw_galley(dl, q, ImVec2(strip.x0 + 16, (strip.y0 + strip.y1) / 2 - q.size.y / 2), look::text());
  const auto [yes, no] = home_ask(home::Box{strip.x0 + 16 + q.size.x + 16, strip.y0, strip.x1, strip.y1});
  if (!yes.clicked && !no.clicked) return;
  store.last_channel_asked = true;
  if (yes.clicked) {
    store.start_last_channel = true;
    toast(gui, "TulviTV now opens on your last channel (Settings \xE2\x80\xBA Playback)");
  }
  save_store();
}

}  // namespace tulvitv::app
