// The Settings screen's decisions.
#include "app/settings_ui/rules.hpp"

#include <variant>

#include "app/catalog/rules.hpp"
#include "app/look/time_format.hpp"
#include "app/pin_ui/pin_ui.hpp"
#include "store/store.hpp"

namespace tulvitv::app::settings_ui {

// Built once on the first call and never changed. `entry_labels` copies the labels in the same
// order, so an index into one list is valid in the other, and also matches what `entry_of`
// returns.
const std::vector<Entry>& entries() {
  using P = SettingsPage;
  static const std::vector<Entry> e{
      {"Appearance", {P::Appearance, ""}},
      {"Playback", {P::Playback, ""}},
      {"Parental Control", {P::ParentalControl, ""}},
      {"Providers", {P::Providers, ""}},
      {"Categories & History", {P::Categories, ""}},
      {"Move Settings", {P::MoveSettings, ""}},
      {"Phone Remote", {P::Named, "Phone Remote"}},
      {"Troubleshooting", {P::Named, "Troubleshooting"}},
      {"Refresh Content", {P::RefreshContent, ""}},
      {"App & Updates", {P::Named, "App & Updates"}},
      {"What's New", {P::WhatsNew, ""}},
      {"Account", {P::AccountInfo, ""}},
      {"Sign Out", {P::Named, "__signout"}},
  };
  return e;
}

const std::vector<std::string>& entry_labels() {
  static const std::vector<std::string> l = [] {
    std::vector<std::string> out;
    for (const Entry& e : entries()) out.emplace_back(e.label);
    return out;
  }();
  return l;
}

// Gives the first match; callers must handle a page that has no entry.
std::optional<size_t> entry_of(const SettingsPage& page) {
  const auto& e = entries();
  for (size_t i = 0; i < e.size(); ++i)
    if (e[i].page == page) return i;
  return std::nullopt;
}

// An 800 by 1000 window gets the drop-down and an 800 by 600 one the side list, unless it is
// sideways.
bool dropdown_layout(float w, float h, bool sideways) { return sideways || (w < 900 && h > w); }

float list_width(float available) { return available < 1000 ? 220 : 260; }

Body body_of(const SettingsPage& p) {
  using P = SettingsPage;
  switch (p.tag) {
    case P::Providers: return Body::Providers;
    case P::WhatsNew: return Body::WhatsNew;
    case P::AccountInfo: return Body::Account;
    case P::Appearance: return Body::Appearance;
    case P::ParentalControl: return Body::Parental;
    case P::Categories: return Body::Categories;
    case P::Playback: return Body::Playback;
    case P::RefreshContent: return Body::Refresh;
    case P::MoveSettings: return Body::MoveSettings;
    // Named pages share one tag and differ only by text. The strings here must match those in
    // `entries()` letter for letter, or the entry opens an empty body.
    case P::Named:
      if (p.name == "__signout") return Body::SignOut;
      if (p.name == "Phone Remote") return Body::PhoneRemote;
      if (p.name == "App & Updates") return Body::AppUpdates;
      if (p.name == "Troubleshooting") return Body::Troubleshooting;
      return Body::Nothing;
  }
  return Body::Nothing;
}

bool save_pin_live(const store::Store& s, int64_t now, std::string_view current, std::string_view fresh,
                   std::string_view again) {
  // The lock is tested first, in the same order as `save_pin_hint`, so during a lock the button is
  // dead and the hint gives the lock as the reason.
  return !pin_ui::locked(s, now) && current.size() == 4 && fresh.size() == 4 && again.size() == 4;
}

std::string_view save_pin_hint(const store::Store& s, int64_t now) {
  if (pin_ui::locked(s, now)) return LOCKED_HINT;
  return s.pin_hash ? "Fill in all three 4-digit PINs" : "Type the new 4-digit PIN twice";
}

std::string save_pin(store::Store& s, int64_t now, std::string_view current, std::string_view fresh,
                     std::string_view again) {
  // The current PIN is tried before the new ones are compared. A wrong current PIN is therefore
  // reported even when the new ones differ too, and the mismatch note appears only after a correct
  // one.
  const store::PinOutcome o = s.try_pin(current, now);
  if (std::holds_alternative<store::PinLocked>(o))
    return "Too many tries. Try again in " + std::to_string(pin_ui::secs_left(s, now)) + " s.";
  if (std::holds_alternative<store::PinWrong>(o)) return std::string(PIN_WRONG);
  if (fresh != again) return std::string(PIN_MISMATCH);
  // Reached only with an accepted current PIN and two equal new ones.
  s.set_pin(fresh);
  return std::string(PIN_CHANGED);
}

std::string provider_fact(const store::Store& s) {
  if (!s.account) return "Provider";
  // The index is checked against the list before use; an unmatched or out of range one falls
  // through to the default name.
  if (auto i = s.current_provider(); i && *i < s.providers.size()) return s.providers[*i].name;
  return store::default_name(*s.account);
}

std::string expires_fact(const api::UserInfo& u) {
  // Zero or a negative date means no expiry, so a trial without a date reads "Never (trial)".
  std::string out = u.exp_date > 0 ? app::fmt_date(u.exp_date) : "Never";
  if (u.is_trial) out += " (trial)";
  return out;
}

std::string connections_fact(const api::UserInfo& u) {
  return std::to_string(u.active_cons) + " active of " + std::to_string(u.max_connections) + " allowed";
}

std::string signout_copy(const store::Store& s) {
  const std::string user = s.account ? s.account->username : "";
  return "Sign out of " + user + " on this device. Favorites and progress stay on this computer.";
}

// Follows the chip order of `kind_chips`: 1 is Movies, 2 is Series, and 0 or any other number
// falls back to Live.
api::Kind kind_of(uint8_t k) { return k == 1 ? api::Kind::Movie : k == 2 ? api::Kind::Series : api::Kind::Live; }

std::vector<KidsRow> kids_rows(const Catalog* cat, const store::Store& s, api::Kind kind) {
  std::vector<KidsRow> out;
  if (!cat) return out;
  for (const api::Category& c : cat->categories) {
    // Adult categories get no row at all, so this list offers no way to tick one for Kids.
    if (cat->adult_cats.contains(c.id)) continue;
    // The tick is worked out when the row is built; after `flip_kids` the rows must be built again
    // to show the change.
    out.push_back({c.id, c.name, kids_cat(cat, s, kind, c.id)});
  }
  return out;
}

void flip_kids(store::Store& s, api::Kind kind, const KidsRow& row) {
  // `row.ticked` is the state before the flip. The key leaves one set as it enters the other, so
  // it is never in both, and turning a category off is recorded as a choice of its own rather than
  // as a missing key.
  const std::string key = store::Store::hidden_key(kind, row.id);
  if (row.ticked) {
    s.kids_on.erase(key);
    s.kids_off.insert(key);
  } else {
    s.kids_off.erase(key);
    s.kids_on.insert(key);
  }
}

}  // namespace tulvitv::app::settings_ui
