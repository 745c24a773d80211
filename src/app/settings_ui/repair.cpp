// The Refresh Content and Troubleshooting pages of Settings: reloading lists and the guide,
// clearing caches, resetting settings and erasing everything kept on this computer.
#include <imgui.h>

#include <filesystem>
#include <system_error>

#include "api/cache.hpp"
#include "app/app.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/catalog/lookups.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/settings_ui/repair_rules.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "piccache/piccache.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"
#include "app/remote_ui/remote_ui.hpp"

namespace tulvitv::app {

namespace {

using settings_ui::gap;

namespace su = settings_ui;
constexpr uint8_t RETRY_ICON = static_cast<uint8_t>(look::Icon::Retry);

}  // namespace

// Asks for the Live catalogue again and toasts `done`; nothing without an account.
void settings_ui::reload_live(App& app, const Gui& gui, std::string_view done) {
  const auto acct = app.account();
  if (!acct) return;
  // The Live list shows as loading until the reply replaces it.
  app.catalog.catalogs[api::Kind::Live].loading = true;
  app.send({api::Req::Catalog{*acct, api::Kind::Live}});
  app.catalog.forget_lists();
  app.toast(gui, std::string(done));
}

void settings_ui::refresh_page(App& app, Gui& gui) {
  su::page_title("Refresh Content");
  su::copy("Reload channel, movie and series lists and the TV guide from your provider.");
  gap(6);
  const bool busy = su::any_loading(app.catalog);
  if (su::button_if(!busy, busy ? "Refreshing\xE2\x80\xA6" : "Refresh Lists Now", RETRY_ICON, true, 0,
                    "Already refreshing") &&
      app.account()) {
    app.load_all();
    app.toast(gui, std::string(su::REFRESHED_LISTS));
  }
}

void settings_ui::troubleshooting_page(App& app, Gui& gui) {
  su::page_title("Troubleshooting");
  su::copy("Try these in order when something isn't working.");
  gap(6);
  const bool live_ok = su::live_reload_ok(app.catalog);
  auto row_gap = [] { gap(4); };
  auto refresh_guide = [&](std::string_view done) {
    if (const auto acct = app.account()) app.send({api::Req::Guide{*acct}});
    // The shared-guide lookup waits for the new guide's answer, then runs again at once.
    app.catalog.shared_guide_due = false;
    app.catalog.shared_lookup_at.reset();
    app.toast(gui, std::string(done));
  };

  if (su::button_if(live_ok, "Refresh Missing Channels", RETRY_ICON, false, 0, "Already reloading"))
    reload_live(app, gui, su::TOAST_CHANNELS);
  row_gap();
  if (kit::button_k("Refresh Guide", RETRY_ICON, false, 0, 1).clicked) refresh_guide(su::TOAST_GUIDE);
  row_gap();
  if (kit::button_k("Repair Guide (EPG) Not Loading", look::NO_ICON, false, 0, 1).clicked) {
    // Nothing of the held guide and listings survives into the new one.
    reset_listings(app.catalog);
    app.catalog.guide = std::make_shared<const GuideMap>();
    refresh_guide(su::TOAST_REPAIR);
  }
  row_gap();
  if (kit::button_k("Fix Buffering / Stuttering", look::NO_ICON, false, 0, 1).clicked) {
    app.store.buffer_mode = "large";
    app.save_store();
    app.toast(gui, std::string(su::TOAST_BUFFER));
  }
  row_gap();
  if (su::button_if(live_ok, "Channels Not Loading", look::NO_ICON, false, 0, "Already reloading"))
    reload_live(app, gui, su::TOAST_FORMAT);
  row_gap();
  if (kit::button_k("Clear Temporary App Cache", look::NO_ICON, false, 0, 1).clicked) {
    if (app.kit.pictures) app.kit.pictures->forget_all();
    piccache::clear();
    if (const auto acct = app.account()) api::clear_snapshots(*acct);
    app.toast(gui, std::string(su::TOAST_CACHE));
  }
  row_gap();
  if (kit::button_k("Reset App to Default Settings", look::NO_ICON, false, 0, 1).clicked) {
    su::reset_defaults(app.store);
    app.save_store();
    app.toast(gui, std::string(su::TOAST_DEFAULTS));
  }
  row_gap();
  bool& confirm = app.settings.fresh_confirm;
  if (kit::button_k("Reset App to Fresh Installation", look::NO_ICON, false, 0, 1).clicked) confirm = true;
  if (!confirm) return;

  gap(8);
  look::push_font(look::med(18));
  ImGui::PushStyleColor(ImGuiCol_Text, look::text().vec4());
  ImGui::TextUnformatted("Reset to a fresh installation?");
  ImGui::PopStyleColor();
  ImGui::PopFont();
  su::copy("This erases everything on this computer (login, settings, favorites and progress) and signs you out.");
  const bool erase = kit::button_k("Erase and Sign Out", look::NO_ICON, true, 0, 1).clicked;
  const float after = ImGui::GetItemRectMax().x;
  const float cancel_w = kit::button_layout("Cancel", look::NO_ICON, 0, 1).w;
  if (after + 8 + cancel_w <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine(0, 8);
  const bool cancel = kit::button_k("Cancel", look::NO_ICON, false, 0, 1).clicked;
  if (cancel) confirm = false;
  if (!erase) return;

  confirm = false;
  // Every provider's saved lists go, not only the signed-in one's.
  if (const auto acct = app.account()) api::clear_snapshots(*acct);
  for (const store::Provider& p : app.store.providers) api::clear_snapshots(p.account);
  if (app.kit.pictures) app.kit.pictures->forget_all();
  piccache::clear();
  // Damaged older profiles kept beside this one may still hold passwords.
  store::remove_set_aside(store::path());
  app.store = store::Store::default_();
  // The window takes the fresh profile's look at once: its text size (which the environment's
  // setting still overrides, as at start-up) and its theme, which saves the profile.
  look::set_text_size(look::startup_text_size(platform::env(), app.store.text_size));
  app.set_theme(app.store.theme);
  remote_ui::forget_all();
  signed_out(app, gui);
  // The sign-in form keeps nothing of the erased login: a sign-out leaves the server and the
  // username there to sign in again, an erase does not.
  app.signin.login_server.clear();
  app.signin.login_user.clear();
  app.signin.login_error.reset();
  app.signin.login_show_password = false;
  // Watch TV's position follows the emptied profile (after the lock, which falls back to all
  // channels), so that the frame's remembering step writes nothing into the fresh profile.
  app.catalog.live_group = app.store.live_group;
  app.catalog.live_channel = app.store.live_channel;
}

}  // namespace tulvitv::app
