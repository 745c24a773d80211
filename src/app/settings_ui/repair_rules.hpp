#pragma once
// The plain decisions of the Providers, Refresh Content and Troubleshooting pages: the provider
// card's lines, the rename box's limit, the button states that follow the catalogue loading
// flags, and the default-settings reset. No window needed.
#include <cstddef>
#include <string>
#include <string_view>

#include "app/catalog/catalog.hpp"
#include "store/store.hpp"

namespace tulvitv::app::settings_ui {

// ---- Providers
inline constexpr size_t RENAME_MAX = 40;  // characters of a provider's name in the rename box
// The card's second line: "{user}  ·  {base}".
std::string provider_line(const api::Account& a);
// `text` cut to its first `max` characters (whole UTF-8 sequences); true when it was longer.
bool clip_chars(std::string& text, size_t max);
inline constexpr std::string_view PROVIDERS_COPY =
    "Each provider keeps its own favorites, history and progress on this device. Choose one to switch to "
    "it, here or with the provider button beside Search.";
inline constexpr std::string_view REMOVE_COPY =
    "Its sign-in, favorites, history and progress are removed from this device. Your account with the "
    "provider is not changed.";

// ---- Refresh Content and Troubleshooting
// Any of the Live, Movie and Series catalogues is loading ("Refreshing…").
bool any_loading(const CatalogState& st);
// The Live catalogue may be asked for again: none held, or the held one is not loading.
bool live_reload_ok(const CatalogState& st);
// "Reset App to Default Settings": exactly the thirteen playback and display keys.
void reset_defaults(store::Store& s);

inline constexpr std::string_view REFRESHED_LISTS = "Refreshing lists\xE2\x80\xA6";
inline constexpr std::string_view TOAST_CHANNELS = "Channel lists reloaded.";
inline constexpr std::string_view TOAST_GUIDE = "Refreshing saved listings in the background.";
inline constexpr std::string_view TOAST_REPAIR = "Guide data cleared; it reloads as you browse.";
inline constexpr std::string_view TOAST_BUFFER = "Switched to a larger buffer. Reopen the channel to apply it.";
inline constexpr std::string_view TOAST_FORMAT = "Reloaded channels using your selected live format.";
inline constexpr std::string_view TOAST_CACHE = "Temporary files cleared.";
inline constexpr std::string_view TOAST_DEFAULTS =
    "Playback and display settings reset. Login, favorites, hidden categories and PIN were kept.";

}  // namespace tulvitv::app::settings_ui
