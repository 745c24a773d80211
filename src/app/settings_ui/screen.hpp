#pragma once
// The Settings screen and its pages, drawn on the UI thread in the current ImGui context. Their
// fields are the App's (`settings_ui::State`, the profile, the services), reached through `app`;
// the plain decisions are in rules.* and rules_pages.*, the background answers in jobs.*.
#include <string>
#include <string_view>

namespace tulvitv::app {
class App;
struct Gui;
}  // namespace tulvitv::app

namespace tulvitv::app::settings_ui {

// The Settings screen inside the router's area, and the chosen page's body (screen.cpp).
void screen(App& app, Gui& gui);
void body(App& app, Gui& gui);
// The Parental Control, Account and Sign Out pages (pages.cpp). `signed_out` forgets the login,
// locks again and shows the sign-in screen.
void parental_page(App& app, Gui& gui);
void kids_settings(App& app, Gui& gui);
void account_page(App& app, Gui& gui);
void signout_page(App& app, Gui& gui);
void signed_out(App& app, const Gui& gui);
// The Providers, Refresh Content and Troubleshooting pages (providers.cpp, repair.cpp).
void providers_page(App& app, Gui& gui);
void refresh_page(App& app, Gui& gui);
void troubleshooting_page(App& app, Gui& gui);
void reload_live(App& app, const Gui& gui, std::string_view done);
// Appearance, Categories & History, Playback with the recording section, What's New, App &
// Updates (appearance.cpp, categories.cpp, playback.cpp, whats_new.cpp).
void appearance_page(App& app, Gui& gui);
void set_names(App& app, bool tulvi);
void categories_page(App& app, Gui& gui);
void playback_page(App& app, Gui& gui);
void recording_section(App& app, Gui& gui);
void recordings_to(App& app, const Gui& gui, std::string folder);
void whats_new_page(App& app, Gui& gui);
void updates_page(App& app, Gui& gui);

}  // namespace tulvitv::app::settings_ui
