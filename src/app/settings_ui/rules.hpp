#pragma once
// The Settings screen's plain decisions: the page list, the layout choice, the Parental Control
// page's PIN form, the Account page's facts and the Kids category rows. No window needed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "app/catalog/catalog.hpp"
#include "app/shell.hpp"
#include "store/store.hpp"

namespace tulvitv::app::settings_ui {

// The thirteen entries of the page list, in display order.
struct Entry {
  std::string_view label;
  SettingsPage page;
};
const std::vector<Entry>& entries();
// The labels alone, for the drop-down.
const std::vector<std::string>& entry_labels();
// The entry of `page`, or none when the list has no such page.
std::optional<size_t> entry_of(const SettingsPage& page);

// The drop-down replaces the side list: a window narrower than 900 pixels and taller than wide
// (the sign-in screen's narrow portrait window), or the sideways layout.
bool dropdown_layout(float screen_w, float screen_h, bool sideways);
// The list column's content width: 220 below an available width of 1000, else 260.
float list_width(float available);

// What the page body dispatch draws.
enum class Body : uint8_t {
  Nothing, Providers, WhatsNew, Account, Appearance, Parental, Categories, Playback, Refresh,
  MoveSettings, SignOut, PhoneRemote, AppUpdates, Troubleshooting
};
Body body_of(const SettingsPage& page);

// ---- Parental Control
inline constexpr std::string_view LOCKED_HINT = "Locked for a moment after too many tries";
inline constexpr std::string_view PIN_CHANGED = "PIN changed.";
inline constexpr std::string_view PIN_WRONG = "The current PIN is wrong.";
inline constexpr std::string_view PIN_MISMATCH = "The new PINs don't match. Type the same PIN twice.";
inline constexpr std::string_view PIN_UNSAVED =
    "The new PIN works until you close the app, but couldn't be saved on this computer.";
// "Save PIN" is live: not locked out, and all three buffers hold exactly four bytes.
bool save_pin_live(const store::Store& s, int64_t now, std::string_view current, std::string_view fresh,
                   std::string_view again);
std::string_view save_pin_hint(const store::Store& s, int64_t now);
// One "Save PIN": the current PIN goes through `Store::try_pin` (counted, locked out after five
// wrong ones); then the two new ones must match; then the new PIN is stored. Gives the note;
// nothing else changes unless it is `PIN_CHANGED` (the caller then saves, empties the buffers
// and reports a failed save with `PIN_UNSAVED`). The caller saves after every outcome.
std::string save_pin(store::Store& s, int64_t now, std::string_view current, std::string_view fresh,
                     std::string_view again);

// ---- Account
// "Provider": the matching entry's name, else the account's default name, else "Provider".
std::string provider_fact(const store::Store& s);
// "Expires": the local date, or "Never"; " (trial)" after it for a trial.
std::string expires_fact(const api::UserInfo& u);
std::string connections_fact(const api::UserInfo& u);
inline constexpr std::string_view VERSION_FACT = "3.3.5 (desktop)";
std::string signout_copy(const store::Store& s);

// ---- Kids categories
struct KidsRow {
  std::string id, name;
  bool ticked = false;
  bool operator==(const KidsRow&) const = default;
};
api::Kind kind_of(uint8_t settings_kind);
// The rows of the kind's catalogue (adult categories left out); none while it is not loaded.
std::vector<KidsRow> kids_rows(const Catalog* cat, const store::Store& s, api::Kind kind);
// Flips one row: its key moves between `kids_on` and `kids_off`.
void flip_kids(store::Store& s, api::Kind kind, const KidsRow& row);

}  // namespace tulvitv::app::settings_ui
