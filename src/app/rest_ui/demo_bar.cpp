// The demo started from the sign-in screen: parking the real profile and its path, the demo bar,
// and putting everything back when the demo ends.
#include <imgui.h>

#include <cmath>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/rest_ui/rest_ui.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/focus.hpp"

namespace tulvitv::app {

// The demo from the sign-in screen: parks the real profile and its path, then fills the demo.
void App::start_demo(const Gui& gui) {
  // A demo already parked is ended first: parking the demo's own profile over the real one would
  // lose the real one for good.
  end_demo();
  auto parked = std::make_unique<DemoParked>();
  // From now on every save of the profile goes into the demo folder. Without a private
  // temporary folder the path becomes empty, which saves nothing: the real profile is never the
  // demo's.
  // Saves still waiting go where they were meant to go, before the path changes.
  flush_saves();
  parked->data_var = store::data_override();
  auto dir = demo_dir();
  store::set_data_override(std::optional<std::string>(dir ? (*dir / "data.json").string() : std::string()));
  // A fresh profile that keeps the look the user chose.
  store::Store fresh = store::Store::default_();
  fresh.theme = store.theme;
  fresh.text_size = store.text_size;
  fresh.appearance_v2 = true;
  parked->profile = std::exchange(store, std::move(fresh));
  // The recorder of the real folder is parked; the demo records into its own folder only.
  // The recordings module's recorder and downloads are swapped for the demo's and back at its end.
  parked->recorder = std::move(recs.recorder);
  recs.recorder = demo_recorder();
  parked->downloads = std::move(recs.downloads);
  recs.downloads = demo_downloads();
  // The real profile waits here until the demo ends.
  signin.demo_parked = std::move(parked);
  // No sign-in error carries over; the demo content fills the fresh profile.
  signin.login_error.reset();
  fill_demo(gui);
}

// Puts everything parked back and shows the sign-in screen; nothing without a parked demo.
void App::end_demo() {
  if (!signin.demo_parked) return;
  // The real profile comes back; the demo's is dropped unsaved.
  std::unique_ptr<DemoParked> parked = std::move(signin.demo_parked);
  store = std::move(parked->profile);
  recs.recorder = std::move(parked->recorder);
  recs.downloads = std::move(parked->downloads);
  // Saves go where they went before the demo; the demo's waiting saves land in its folder first.
  flush_saves();
  store::set_data_override(std::move(parked->data_var));
  // Demo mode ends.
  shell.demo = false;
  // A fresh bell: its next drawn frame asks the feed again.
  announce.bell = announce::Bell{};
  // The demo account's information and caches go.
  signin.user_info.reset();
  clear_account_caches();
  // The demo's shared-guide programmes go too: with no account to reload, nothing else would drop
  // them, and a later sign-in's guide would take them in for its channels of the same names.
  catalog.shared_reply = {};
  // The form shows the restored account.
  const api::Account a = store.account.value_or(api::Account{});
  signin.login_server = a.server;
  signin.login_user = a.username;
  signin.login_pass = a.password;
  signin.login_error.reset();
  // Back on the sign-in screen.
  shell.screen = Screen::Login;
  // The restored account is still signed in but its lists went with the demo's: ask for them
  // again, so that leaving the sign-in screen does not show a signed-in account as signed out.
  if (store.account) {
    send({api::Req::Login{*store.account}});
    load_all();
  }
}

// The bar in the bottom-right corner while such a demo runs; true when "Back to Sign In" was
// activated.
bool App::demo_bar(Gui& gui) {
  const float w = gui.screen.width(), h = gui.screen.height();
  const ImVec2 o = rest_ui::demo_bar_offset(rest_ui::narrow_window(w, h, gui.zoom));
  ImGui::SetNextWindowPos(ImVec2(gui.screen.min.x + w + o.x, gui.screen.min.y + h + o.y), ImGuiCond_Always,
                          ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 6));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::panel2().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(look::rule()));
  bool back = false;
  const bool narrow = rest_ui::narrow_window(w, h, gui.zoom);
  if (ImGui::Begin("demo-bar", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing)) {
    // The bar stands over every screen: Escape and the search keys do not wait for it.
    focus::fixed_area();
    const bool remote = shell.tv_layout && !kit.pointer_mode;
    const float row_h = remote ? look::text_extent("Demo", look::cond(20)).y : 40 * kit::touch_h();
    auto mid_label = [&](std::string_view text, const look::Font& f, look::Color col) {
      const ImVec2 ts = look::text_extent(text, f);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(ts.x, row_h));
      look::draw_text(ImGui::GetWindowDrawList(), f, ImVec2(p.x, p.y + (row_h - ts.y) / 2), col, text);
    };
    mid_label("Demo", look::cond(20), look::text());
    ImGui::SameLine();
    if (remote) mid_label(rest_ui::BACK_ON_HOME, look::med(14), look::dim());
    else back = kit::button_k(rest_ui::BACK_TO_SIGN_IN, look::NO_ICON, false, 0, 1).clicked;
    // A wide window has room beside the screens' buttons; a narrow one gives the bar a strip, and
    // so does Home, whose bands run the whole width along the bottom edge.
    const float room = narrow || shell.screen == Screen::Home ? std::round(ImGui::GetWindowSize().y + 16) : 0.0f;
    if (room != signin.demo_bar_room) {
      signin.demo_bar_room = room;
      gui.repaint();
    }
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  return back;
}

}  // namespace tulvitv::app
