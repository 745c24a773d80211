// The page bodies: the dispatch, and the Parental Control, Account and Sign Out pages with the
// Kids category ticks.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "app/app.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/home/fonts.hpp"
#include "app/home/icons_paint.hpp"
#include "app/home/theme.hpp"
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
  label(caption, home::med(14), home::dim());
  home::push_font(home::cond(24));
  pin_ui::digit_box(id, buf, 160, ImVec2(12, 8));
  const bool entered = ImGui::IsItemDeactivated() && kit::key_pressed(Key::Enter, false);
  ImGui::PopFont();
  apppages::tv_text();
  return entered;
}

}  // namespace

void App::settings_body(Gui& gui) {
  using B = su::Body;
  switch (su::body_of(settings_page)) {
    case B::Parental: parental_page(gui); break;
    case B::Account: account_page(gui); break;
    case B::SignOut: signout_page(gui); break;
    case B::Appearance: appearance_page(gui); break;
    case B::Categories: categories_page(gui); break;
    case B::Playback: playback_page(gui); break;
    case B::WhatsNew: whats_new_page(gui); break;
    case B::AppUpdates: updates_page(gui); break;
    case B::PhoneRemote: remote_page(gui); break;
    case B::Providers: providers_page(gui); break;
    case B::Refresh: refresh_page(gui); break;
    case B::Troubleshooting: troubleshooting_page(gui); break;
    case B::MoveSettings: handoff_page(gui); break;
    // The other pages draw nothing until their own screens land.
    default: break;
  }
}

void App::parental_page(Gui& gui) {
  const int64_t now = store::now_ms();
  const bool has_pin = store.pin_hash.has_value();
  su::page_title("Parental Control");
  su::copy("Adult channels and titles always need a 4-digit PIN. Once entered, they stay unlocked until you "
           "close the app.");
  gap(8);
  su::fact("PIN", has_pin ? "Your own PIN" : "Not set yet");
  su::fact("Status", unlocked ? "Unlocked until you close the app" : "Locked");
  if (unlocked) {
    gap(4);
    if (live::button_k("Lock Now", KEY_HINT_ICON, false, 0, 1).clicked) lock();
  }
  su::subhead(has_pin ? "Change or reset PIN" : "Set a PIN");
  if (has_pin) {
    pin_field("Current PIN", "##pin-current", pin_current);
  } else {
    su::copy("Set one so only you can unlock adult content.");
    pin_current = store::default_pin();
  }
  pin_field("New 4-digit PIN", "##pin-new", pin_new);
  // Enter in the last box is the same as "Save PIN".
  const bool entered = pin_field("New PIN again", "##pin-again", pin_again);
  gap(6);
  const bool live = su::save_pin_live(store, now, pin_current, pin_new, pin_again);
  if (su::button_if(live, "Save PIN", home::NO_ICON, true, 0, su::save_pin_hint(store, now)) || (live && entered)) {
    std::string note = su::save_pin(store, now, pin_current, pin_new, pin_again);
    save_store();  // the wrong-try counter too, whatever the outcome
    if (note == su::PIN_CHANGED) {
      pin_current.clear();
      pin_new.clear();
      pin_again.clear();
      // "PIN changed." only once it is on disk.
      flush_saves();
      if (save_error) note = std::string(su::PIN_UNSAVED);
    }
    pin_note = std::move(note);
  }
  if (pin_ui::locked(store, now)) gui.repaint_after(0.5);
  if (pin_note) {
    ImGui::BeginGroup();
    if (*pin_note == su::PIN_CHANGED) {
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(18, 18));
      home::icon(ImGui::GetWindowDrawList(), ImVec2(p.x + 9, p.y + 9), static_cast<home::Icon>(TICK_ICON), home::text());
      ImGui::SameLine();
    }
    label(*pin_note, home::med(15), home::text());
    ImGui::EndGroup();
  }

  su::subhead("Kids profile");
  su::copy("Kids shows only the ticked categories, never adult ones. Leaving Kids needs your PIN.");
  gap(4);
  if (su::button_if(has_pin, "Switch to Kids", home::NO_ICON, true, 0, "Set a PIN above first")) set_kids(true);
  if (!has_pin) su::copy("Set a PIN above first, so only you can leave Kids.");
  gap(6);
  kids_settings(gui);
}

// The Kids profile's per-kind category ticks at the end of the Parental Control page.
void App::kids_settings(Gui& gui) {
  (void)gui;
  su::kind_chips(settings_kind);
  const api::Kind kind = su::kind_of(settings_kind);
  const auto rows = su::kids_rows(catalog(kind), store, kind);
  if (rows.empty()) {
    su::faint_label("Your lists are still loading.");
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
  for (const su::KidsRow& r : rows) {
    ImGui::PushID(r.id.c_str());
    if (su::check_row(r.name, r.ticked).clicked) {
      su::flip_kids(store, kind, r);
      save_store();
      list_memo.clear();
    }
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

void App::account_page(Gui& gui) {
  su::page_title("Account");
  su::fact("Provider", su::provider_fact(store));
  if (store.account) {
    su::fact("Username", store.account->username);
    su::fact("Server", store.account->server);
  }
  if (!user_info) {
    ImGui::BeginGroup();
    kit::spinner(gui.time, home::dim());
    ImGui::SameLine();
    label("Checking your account…", home::med(15), home::dim());
    ImGui::EndGroup();
    gui.repaint_after(1.0 / 30);
  } else {
    su::fact("Status", user_info->status.empty() ? "Active" : user_info->status);
    su::fact("Expires", su::expires_fact(*user_info));
    su::fact("Connections", su::connections_fact(*user_info));
  }
  su::fact("Version", su::VERSION_FACT);
}

void App::signout_page(Gui& gui) {
  su::page_title("Sign Out");
  su::copy(su::signout_copy(store));
  gap(6);
  if (live::button_k("Sign Out", home::NO_ICON, true, 0, 1).clicked) {
    store.sign_out();
    signed_out(gui);
  }
}

// After `Store::sign_out`: saves, forgets the account's loaded state, locks adult content
// again and shows the sign-in screen.
void App::signed_out(const Gui& gui) {
  (void)gui;
  save_store();
  user_info.reset();
  clear_account_caches();
  lock();
  login_pass.clear();
  screen = Screen::Login;
}

}  // namespace tulvitv::app
