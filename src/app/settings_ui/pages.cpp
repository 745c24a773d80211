// The page bodies: the dispatch, and the Parental Control, Account and Sign Out pages with the
// Kids category ticks.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "app/app.hpp"
#include "app/remote_ui/page.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/pin_ui/box.hpp"
#include "app/pin_ui/pin_ui.hpp"
#include "app/settings_ui/rules.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "app/vod/vod.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

namespace {

using settings_ui::gap;
using settings_ui::label;

namespace su = settings_ui;
constexpr uint8_t KEY_HINT_ICON = 29;
constexpr uint8_t TICK_ICON = 35;

// A caption above a masked one-line box of at most four digits on `buf`; true when Enter ended
// typing in the box this frame.
bool pin_field(const char* caption, const char* id, std::string& buf) {
  label(caption, look::med(14), look::dim());
  look::push_font(look::cond(24));
  pin_ui::digit_box(id, buf, 160, ImVec2(12, 8));
  const bool entered = ImGui::IsItemDeactivated() && kit::key_pressed(Key::Enter, false);
  ImGui::PopFont();
  apppages::tv_text();
  return entered;
}

}  // namespace

void settings_ui::body(App& app, Gui& gui) {
  using B = su::Body;
  // A failed profile save stays said at the head of every page until a save succeeds: the change
  // made here is on screen but not on disk.
  if (app.save_error) {
    su::copy(*app.save_error);
    gap(8);
  }
  switch (su::body_of(app.shell.settings_page)) {
    case B::Parental: parental_page(app, gui); break;
    case B::Account: account_page(app, gui); break;
    case B::SignOut: signout_page(app, gui); break;
    case B::Appearance: appearance_page(app, gui); break;
    case B::Categories: categories_page(app, gui); break;
    case B::Playback: playback_page(app, gui); break;
    case B::WhatsNew: whats_new_page(app, gui); break;
    case B::AppUpdates: updates_page(app, gui); break;
    case B::PhoneRemote: remote_ui::page(app, gui); break;
    case B::Providers: providers_page(app, gui); break;
    case B::Refresh: refresh_page(app, gui); break;
    case B::Troubleshooting: troubleshooting_page(app, gui); break;
    case B::MoveSettings: app.handoff_page(gui); break;
    // The other pages draw nothing until their own screens land.
    default: break;
  }
}

void settings_ui::parental_page(App& app, Gui& gui) {
  const int64_t now = store::now_ms();
  const bool has_pin = app.store.pin_hash.has_value();
  su::page_title("Parental Control");
  su::copy("Adult channels and titles always need a 4-digit PIN. Once entered, they stay unlocked until you "
           "close the app.");
  gap(8);
  su::fact("PIN", has_pin ? "Your own PIN" : "Not set yet");
  su::fact("Status", app.catalog.unlocked ? "Unlocked until you close the app" : "Locked");
  if (app.catalog.unlocked) {
    gap(4);
    if (kit::button_k("Lock Now", KEY_HINT_ICON, false, 0, 1).clicked) app.lock();
  }
  su::subhead(has_pin ? "Change or reset PIN" : "Set a PIN");
  if (has_pin) {
    pin_field("Current PIN", "##pin-current", app.settings.pin_current);
  } else {
    su::copy("Set one so only you can unlock adult content.");
    app.settings.pin_current = store::default_pin();
  }
  pin_field("New 4-digit PIN", "##pin-new", app.settings.pin_new);
  // Enter in the last box is the same as "Save PIN".
  const bool entered = pin_field("New PIN again", "##pin-again", app.settings.pin_again);
  gap(6);
  const bool live = su::save_pin_live(app.store, now, app.settings.pin_current, app.settings.pin_new, app.settings.pin_again);
  if (su::button_if(live, "Save PIN", look::NO_ICON, true, 0, su::save_pin_hint(app.store, now)) || (live && entered)) {
    std::string note = su::save_pin(app.store, now, app.settings.pin_current, app.settings.pin_new, app.settings.pin_again);
    app.save_store();  // the wrong-try counter too, whatever the outcome
    if (note == su::PIN_CHANGED) {
      app.settings.pin_current.clear();
      app.settings.pin_new.clear();
      app.settings.pin_again.clear();
      // "PIN changed." only once it is on disk.
      app.flush_saves();
      if (app.save_error) note = std::string(su::PIN_UNSAVED);
    }
    app.settings.pin_note = std::move(note);
  }
  if (pin_ui::locked(app.store, now)) gui.repaint_after(0.5);
  if (app.settings.pin_note) {
    ImGui::BeginGroup();
    if (*app.settings.pin_note == su::PIN_CHANGED) {
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(18, 18));
      look::icon(ImGui::GetWindowDrawList(), ImVec2(p.x + 9, p.y + 9), static_cast<look::Icon>(TICK_ICON), look::text());
      ImGui::SameLine();
    }
    label(*app.settings.pin_note, look::med(15), look::text());
    ImGui::EndGroup();
  }

  su::subhead("Kids profile");
  su::copy("Kids shows only the ticked categories, never adult ones. Leaving Kids needs your PIN.");
  gap(4);
  if (su::button_if(has_pin, "Switch to Kids", look::NO_ICON, true, 0, "Set a PIN above first")) app.set_kids(true);
  if (!has_pin) su::copy("Set a PIN above first, so only you can leave Kids.");
  gap(6);
  kids_settings(app, gui);
}

// The Kids profile's per-kind category ticks at the end of the Parental Control page.
void settings_ui::kids_settings(App& app, Gui& gui) {
  (void)gui;
  su::kind_chips(app.settings.settings_kind);
  const api::Kind kind = su::kind_of(app.settings.settings_kind);
  const auto rows = su::kids_rows(app.catalog.catalog(kind), app.store, kind);
  if (rows.empty()) {
    su::faint_label("Your lists are still loading.");
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
  for (const su::KidsRow& r : rows) {
    kit::push_outside(r.id);
    const kit::Outside name = kit::outside(r.name);
    if (su::check_row(name.id, name.words, r.ticked).clicked) {
      su::flip_kids(app.store, kind, r);
      app.save_store();
      app.catalog.forget_lists();
    }
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

void settings_ui::account_page(App& app, Gui& gui) {
  su::page_title("Account");
  su::fact("Provider", su::provider_fact(app.store));
  if (app.store.account) {
    su::fact("Username", app.store.account->username);
    su::fact("Server", app.store.account->server);
  }
  // Status, expiry and connections come with the sign-in reply; until then the check is under way.
  if (!app.signin.user_info) {
    ImGui::BeginGroup();
    kit::spinner(gui.time, look::dim());
    ImGui::SameLine();
    label("Checking your account…", look::med(15), look::dim());
    ImGui::EndGroup();
    gui.repaint_after(1.0 / 30);
  } else {
    su::fact("Status", app.signin.user_info->status.empty() ? "Active" : app.signin.user_info->status);
    su::fact("Expires", su::expires_fact(*app.signin.user_info));
    su::fact("Connections", su::connections_fact(*app.signin.user_info));
  }
  su::fact("Version", su::VERSION_FACT);
}

void settings_ui::signout_page(App& app, Gui& gui) {
  su::page_title("Sign Out");
  su::copy(su::signout_copy(app.store));
  gap(6);
  if (kit::button_k("Sign Out", look::NO_ICON, true, 0, 1).clicked) {
    app.store.sign_out();
    signed_out(app, gui);
  }
}

// After `Store::sign_out`: saves, forgets the account's loaded state, locks adult content
// again and shows the sign-in screen.
void settings_ui::signed_out(App& app, const Gui& gui) {
  (void)gui;
  app.save_store();
  // The account's state and its typed password leave with it; the form keeps the server and
  // username.
  app.signin.user_info.reset();
  app.clear_account_caches();
  app.lock();
  app.signin.login_pass.clear();
  app.shell.screen = Screen::Login;
}

}  // namespace tulvitv::app
