// Account switching: the provider chip's "Switch provider" sheet, the switch to a saved provider
// and making an account current.
#include "app/app.hpp"
#include "app/kit/sheet.hpp"
#include "app/play/play.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

void App::provider_menu(const Gui& gui, const kit::Response& r) {
  const std::optional<size_t> current = store.current_provider();
  std::vector<std::string> labels;
  labels.reserve(store.providers.size() + 1);
  for (size_t i = 0; i < store.providers.size(); ++i)
    labels.push_back(current == i ? store.providers[i].name + " (in use)" : store.providers[i].name);
  labels.emplace_back("Manage Providers\xE2\x80\xA6");
  if (r.clicked) menu::show(r.id, "Switch provider", labels);
  const std::optional<size_t> pick = menu::picked(r.id, labels);
  if (!pick) return;
  if (*pick < store.providers.size()) {
    switch_provider(gui, *pick);
  } else {
    shell.screen = Screen::Settings;
    shell.settings_page = SettingsPage{SettingsPage::Providers, ""};
    catalog.close_details();
  }
}

// Switches to saved provider `index`: nothing for the current one, the sign-in form for one
// without a saved password, else `use_account` and a fresh sign-in check.
void App::switch_provider(const Gui& gui, size_t index) {
  if (index >= store.providers.size()) return;
  if (store.current_provider() == index) return;
  const store::Provider& p = store.providers[index];
  const std::string name = p.name;
  if (p.account.password.empty()) {
    signin.login_server = p.account.server;
    signin.login_user = p.account.username;
    signin.login_pass.clear();
    signin.login_error = "Enter the password for " + name + ".";
    signin.login_pending.reset();
    shell.screen = Screen::Login;
    return;
  }
  const api::Account a = p.account;
  use_account(gui, a);
  // The channel watched and the one "Back to" offers were the previous provider's.
  watching.current_channel.reset();
  watching.back_to.reset();
  if (!shell.demo) {
    // Status, expiry and the server's clock offset are the new account's.
    signin.user_info.reset();
    send({api::Req::Login{a}});
  }
  toast(gui, "Switched to " + name);
}

// Signs in with `a`: the profile's current account, a new worker pool, empty per-account
// caches, adult content locked again and every catalogue asked for.
void App::use_account(const Gui& gui, api::Account a) {
  // What plays keeps its place; the watching state itself stays open.
  if (std::optional<Playing> p = playback.take_playing()) {
    PlayHost h = play_host(gui);
    save_progress(h, *p, store::now_ms());
  }
  watching.end_shuffle();
  store.sign_in(std::move(a));
  save_store();
  // A new pool: replies still on their way for the previous account can no longer arrive.
  if (requests) start_pool();
  signin.login_pending.reset();
  clear_account_caches();
  // Movies and Series start afresh: the previous provider's categories, searches and grid places
  // mean nothing here.
  catalog.vod_category.clear();
  catalog.vod_search.clear();
  vod.grid_position.clear();
  // The sports schedule is asked again; a run still going for the previous account is never
  // adopted, and the game the Live Sports screen was about to show belongs to that account.
  catalog.events_pending = false;
  sports.event_open.reset();
  ++sports.match_gen;
  // No details window or channel preview of the previous provider stays open.
  catalog.close_details();
  catalog.details_season = INT64_MIN;
  watching.preview.reset();
  watching.preview_want.reset();
  // Watch TV opens where the new provider's user left it.
  catalog.live_group = store.live_group.empty() ? "__all" : store.live_group;
  catalog.live_channel = store.live_channel;
  // The demo provider answers nothing over the network: its lists are built in place.
  if (shell.demo) demo_lists();
  else load_all();
  // Locked again once the new catalogues exist (empty until their replies): a group is only let
  // go when it is one of the adult categories, not because no catalogue is held yet.
  lock();
}

}  // namespace tulvitv::app
