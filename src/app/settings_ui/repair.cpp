// The Refresh Content and Troubleshooting pages of Settings: reloading lists and the guide,
// clearing caches, resetting settings and erasing everything kept on this computer.
#include <imgui.h>

#include <filesystem>
#include <system_error>

#include "api/cache.hpp"
#include "app/app.hpp"
#include "app/catalog/lookups.hpp"
#include "app/home/fonts.hpp"
#include "app/home/icons_paint.hpp"
#include "app/home/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/settings_ui/repair_rules.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "piccache/piccache.hpp"
#include "store/store.hpp"
#include "app/remote_ui/remote_ui.hpp"

namespace tulvitv::app {

namespace {

using settings_ui::gap;

namespace su = settings_ui;
constexpr uint8_t RETRY_ICON = static_cast<uint8_t>(home::Icon::Retry);

}  // namespace

// Asks for the Live catalogue again and toasts `done`; nothing without an account.
void App::reload_live(const Gui& gui, std::string_view done) {
  const auto acct = account();
  if (!acct) return;
  catalogs[api::Kind::Live].loading = true;
  send({api::Req::Catalog{*acct, api::Kind::Live}});
  list_memo.clear();
  toast(gui, std::string(done));
}

void App::refresh_page(Gui& gui) {
  su::page_title("Refresh Content");
  su::copy("Reload channel, movie and series lists and the TV guide from your provider.");
  gap(6);
  const bool busy = su::any_loading(*this);
  if (su::button_if(!busy, busy ? "Refreshing\xE2\x80\xA6" : "Refresh Lists Now", RETRY_ICON, true, 0,
                    "Already refreshing") &&
      account()) {
    load_all();
    toast(gui, std::string(su::REFRESHED_LISTS));
  }
}

void App::troubleshooting_page(Gui& gui) {
  su::page_title("Troubleshooting");
  su::copy("Try these in order when something isn't working.");
  gap(6);
  const bool live_ok = su::live_reload_ok(*this);
  auto row_gap = [] { gap(4); };
  auto refresh_guide = [&](std::string_view done) {
    if (const auto acct = account()) send({api::Req::Guide{*acct}});
    shared_guide_due = false;
    shared_lookup_at.reset();
    toast(gui, std::string(done));
  };

  if (su::button_if(live_ok, "Refresh Missing Channels", RETRY_ICON, false, 0, "Already reloading"))
    reload_live(gui, su::TOAST_CHANNELS);
  row_gap();
  if (live::button_k("Refresh Guide", RETRY_ICON, false, 0, 1).clicked) refresh_guide(su::TOAST_GUIDE);
  row_gap();
  if (live::button_k("Repair Guide (EPG) Not Loading", home::NO_ICON, false, 0, 1).clicked) {
    reset_listings(*this);
    guide = std::make_shared<const GuideMap>();
    refresh_guide(su::TOAST_REPAIR);
  }
  row_gap();
  if (live::button_k("Fix Buffering / Stuttering", home::NO_ICON, false, 0, 1).clicked) {
    store.buffer_mode = "large";
    save_store();
    toast(gui, std::string(su::TOAST_BUFFER));
  }
  row_gap();
  if (su::button_if(live_ok, "Channels Not Loading", home::NO_ICON, false, 0, "Already reloading"))
    reload_live(gui, su::TOAST_FORMAT);
  row_gap();
  if (live::button_k("Clear Temporary App Cache", home::NO_ICON, false, 0, 1).clicked) {
    if (pictures) pictures->forget_all();
    piccache::clear();
    if (const auto acct = account()) api::clear_snapshots(*acct);
    toast(gui, std::string(su::TOAST_CACHE));
  }
  row_gap();
  if (live::button_k("Reset App to Default Settings", home::NO_ICON, false, 0, 1).clicked) {
    su::reset_defaults(store);
    save_store();
    toast(gui, std::string(su::TOAST_DEFAULTS));
  }
  row_gap();
  bool& confirm = fresh_confirm;
  if (live::button_k("Reset App to Fresh Installation", home::NO_ICON, false, 0, 1).clicked) confirm = true;
  if (!confirm) return;

  gap(8);
  home::push_font(home::med(18));
  ImGui::PushStyleColor(ImGuiCol_Text, home::text().vec4());
  ImGui::TextUnformatted("Reset to a fresh installation?");
  ImGui::PopStyleColor();
  ImGui::PopFont();
  su::copy("This erases everything on this computer (login, settings, favorites and progress) and signs you out.");
  const bool erase = live::button_k("Erase and Sign Out", home::NO_ICON, true, 0, 1).clicked;
  const float after = ImGui::GetItemRectMax().x;
  const float cancel_w = live::button_layout("Cancel", home::NO_ICON, 0, 1).w;
  if (after + 8 + cancel_w <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine(0, 8);
  const bool cancel = live::button_k("Cancel", home::NO_ICON, false, 0, 1).clicked;
  if (cancel) confirm = false;
  if (!erase) return;

  confirm = false;
  // Every provider's saved lists go, not only the signed-in one's.
  if (const auto acct = account()) api::clear_snapshots(*acct);
  for (const store::Provider& p : store.providers) api::clear_snapshots(p.account);
  if (pictures) pictures->forget_all();
  piccache::clear();
  // A damaged older profile kept beside this one may still hold passwords.
  {
    std::filesystem::path bad = store::path();
    bad.replace_extension("json.bad");
    std::error_code ec;
    std::filesystem::remove(bad, ec);
  }
  store = store::Store::default_();
  save_store();
  remote_ui::forget_all();
  signed_out(gui);
  // Watch TV's position follows the emptied profile (after the lock, which falls back to all
  // channels), so that the frame's remembering step writes nothing into the fresh profile.
  live_group = store.live_group;
  live_channel = store.live_channel;
}

}  // namespace tulvitv::app
