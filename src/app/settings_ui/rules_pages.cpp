// Decisions of the Appearance, Categories & History, Playback and What's New pages.
#include "app/settings_ui/rules_pages.hpp"

#include <algorithm>
#include <cmath>

#include "app/catalog/catalog.hpp"
#include "app/look/theme.hpp"
#include "player/outside.hpp"
#include "store/store.hpp"

namespace tulvitv::app::settings_ui {

namespace {

// A row bound to one profile field: selected when the field equals `value` exactly; choosing it
// writes `value` (also when it is already there).
template <class T>
Choice bound(const store::Store& s, T store::Store::*field, T value, std::string label, std::string second = {}) {
  // `selected` is fixed when the row is built, so the rows have to be rebuilt after a choice. The
  // lambda holds copies of the field pointer and the value, not a reference to `s`; it can outlive
  // that profile and writes to whichever store it is given. It does not save.
  return Choice{std::move(label), std::move(second), s.*field == value,
                [field, value](store::Store& st) { st.*field = value; }};
}

}  // namespace

// ---- Appearance

bool stack_sections(float w, float h) { return w < 900 && h > w; }

// Two equal columns with 16 between them, in at most 656: a width of 800 gives (656 - 16) / 2 =
// 320 each, a width of 500 gives 242.
float column_w(float available) { return (std::min(available, 656.0f) - 16) / 2; }

// Each section binds one flag to both of its values, so exactly one of its two rows is selected.
// The logo section lists the false value first, so a row's place does not tell its value.
std::vector<Section> appearance_sections(const store::Store& s) {
  using S = store::Store;
  std::vector<Section> out;
  out.push_back({"Live Sports scores", "",
                 {bound(s, &S::show_scores, true, "Show scores", "A live game shows its score and clock"),
                  bound(s, &S::show_scores, false, "Hide scores", "No spoilers before you watch")}});
  out.push_back({"Channel numbers", "",
                 {bound(s, &S::show_numbers, true, "Show numbers", "Beside each channel, as your provider numbers them"),
                  bound(s, &S::show_numbers, false, "Hide numbers", "Channels by name and logo only")}});
  out.push_back({"Channel names", "",
                 {bound(s, &S::tulvi_names, true, "Prefer TulviTV Name",
                        "Locals read \u201cCharlotte - ABC (WSOC)\u201d; capitals and codes tidied"),
                  bound(s, &S::tulvi_names, false, "Prefer Provider Name", "As your provider sends them")}});
  out.push_back({"Channel logos", "",
                 {bound(s, &S::tulvi_logos, false, "Prefer Provider Logo", "TulviTV's logo only where the provider has none"),
                  bound(s, &S::tulvi_logos, true, "Prefer TulviTV Logo", "TulviTV's logo wherever it has one")}});
  return out;
}

bool size_selected(float stored, float value) {
  // Both sides are the float the profile holds; a hair of rounding must not turn 1.31 away.
  return std::fabs(static_cast<double>(stored) - static_cast<double>(value)) <= 0.01 + 1e-6;
}

bool theme_current(std::string_view stored, std::string_view key) {
  // An exact match wins at once. A stored key that belongs to no theme counts as the first theme,
  // so the picker still marks one; for the other themes such a key gives false.
  if (stored == key) return true;
  if (key != look::THEMES[0].key) return false;
  return std::none_of(look::THEMES.begin(), look::THEMES.end(), [&](const look::Theme& t) { return t.key == stored; });
}

// ---- Categories & History

std::vector<CategoryRow> category_rows(const Catalog* cat, const store::Store& s, api::Kind kind) {
  std::vector<CategoryRow> out;
  // A catalogue that is not there gives an empty list, the same result as one without categories.
  if (!cat) return out;
  out.reserve(cat->categories.size());
  // A tick means shown, the reverse of the stored set: `hidden` holds the keys of the unticked
  // rows, so a category new to the profile starts ticked.
  for (const api::Category& c : cat->categories)
    out.push_back({c.id, c.name, !s.hidden.contains(store::Store::hidden_key(kind, c.id))});
  return out;
}

void flip_hidden(store::Store& s, api::Kind kind, const CategoryRow& row) {
  const std::string key = store::Store::hidden_key(kind, row.id);
  // The row carries its state from before the click: a ticked one is visible and gets hidden by
  // adding its key, an unticked one comes back by removing it. Repeating the call with the same
  // old row changes nothing more.
  if (row.ticked) s.hidden.insert(key);
  else s.hidden.erase(key);
}

std::string_view category_hint(bool ticked) { return ticked ? "Hide this category" : "Show this category"; }

// Empties the `recent` list alone, and only in memory; saving is left to the caller.
void clear_history(store::Store& s) { s.recent.clear(); }

// ---- Playback

std::vector<Section> playback_sections(const store::Store& s, const PlayerCheck& player) {
  using S = store::Store;
  // An empty check and a passed one both give empty text, so only a check that holds an error puts
  // a second line under the player rows.
  const std::string failure = player && !*player ? player->error() : std::string();
  std::vector<Section> out;
  // The section goes in without rows and is filled through `out.back()`, so the loop must finish
  // before another section is pushed.
  out.push_back({"Player", "", {}});
  // The players offered here; the first two play in this app and carry its library's failure.
  for (const tulvitv::player::Key& k : tulvitv::player::KEYS)
    out.back().rows.push_back(bound<std::string>(s, &S::player, std::string(k.key), std::string(k.label),
                                                 k.key == "auto" || k.key == "app" ? failure : std::string()));
  // The "The default" notes in these sections are plain text that repeats what `reset_defaults`
  // writes, such as 10 seconds, 30 minutes and "ts". A changed default has to be changed in both
  // places.
  Section skip{"Skip length", "How far the Left and Right arrow keys and the skip buttons move a movie or episode.", {}};
  // Only an exact value is selected: a profile holding 25 seconds shows no row selected until one
  // is chosen.
  for (uint32_t secs : {5u, 10u, 15u, 20u, 30u, 60u})
    skip.rows.push_back(bound(s, &S::skip_secs, secs, std::to_string(secs) + " seconds", secs == 10 ? "The default" : ""));
  out.push_back(std::move(skip));
  // The first choice is stored as 1 although its label says a few minutes. The `u` suffixes
  // matter, since `bound` deduces one type from both the field and the value.
  out.push_back({"Live rewind",
                 "How far back you can rewind a live channel, counted from when you tuned to it. Past a few minutes "
                 "it is kept in the device's storage, about 2 GB for 30 minutes of an HD channel, and never more "
                 "than half the free space.",
                 {bound(s, &S::rewind_mins, 1u, "A few minutes", "Kept in memory; uses no storage"),
                  bound(s, &S::rewind_mins, 30u, "30 minutes", "The default"),
                  bound(s, &S::rewind_mins, 60u, "1 hour"),
                  bound(s, &S::rewind_mins, 120u, "2 hours")}});
  // The type is spelled out for text fields because a literal would be deduced as a character
  // pointer, which conflicts with the std::string field and does not compile.
  out.push_back({"Live stream format", "",
                 {bound<std::string>(s, &S::live_format, "ts", "MPEG-TS (.ts)", "The default; works with most providers"),
                  bound<std::string>(s, &S::live_format, "m3u8", "HLS (.m3u8)",
                                     "Try this if live channels stutter or won't start")}});
  out.push_back({"Buffer", "",
                 {bound<std::string>(s, &S::buffer_mode, "standard", "Standard", "The default"),
                  bound<std::string>(s, &S::buffer_mode, "large", "Larger",
                                     "Rides out a busy connection; starts a moment later")}});
  out.push_back({"When TulviTV opens", "",
                 {bound(s, &S::start_last_channel, false, "Open on Home", "The default"),
                  bound(s, &S::start_last_channel, true, "Play the last channel",
                        "Starts the channel you watched last, once the channel list has loaded")}});
  out.push_back({"Surround sound",
                 "With a receiver or soundbar, TulviTV can send Dolby Digital and DTS sound to it as it is. Volume "
                 "and Mute in TulviTV then do nothing: use the receiver's. Multiscreen always decodes the sound in "
                 "TulviTV.",
                 {bound(s, &S::passthrough, false, "Decode in TulviTV", "The default; works with any speakers"),
                  bound(s, &S::passthrough, true, "Send to my receiver or soundbar",
                        "Passthrough. Try Decode if the sound goes silent")}});
  return out;
}

// Zero gets its own wording, and the plural "s" is dropped for 1: the rows read "On time", "1
// minute early", "2 minutes early", "5 minutes early".
std::vector<Choice> early_rows(const store::Store& s) {
  std::vector<Choice> out;
  for (uint32_t m : {0u, 1u, 2u, 5u}) {
    if (m == 0) out.push_back(bound(s, &store::Store::rec_early_mins, m, "On time", "The default"));
    else
      out.push_back(bound(s, &store::Store::rec_early_mins, m,
                          std::to_string(m) + " minute" + (m == 1 ? "" : "s") + " early"));
  }
  return out;
}

// Zero and 60 have their own wording; the values between use the plural as it is, which holds
// because none of them is 1. A 1 added to this list would need the singular handled, as in
// `early_rows`.
std::vector<Choice> late_rows(const store::Store& s) {
  std::vector<Choice> out;
  for (uint32_t m : {0u, 5u, 15u, 30u, 60u}) {
    if (m == 0) out.push_back(bound(s, &store::Store::rec_late_mins, m, "Stop at the end", "The default"));
    else if (m == 60) out.push_back(bound(s, &store::Store::rec_late_mins, m, "1 hour more"));
    else out.push_back(bound(s, &store::Store::rec_late_mins, m, std::to_string(m) + " minutes more"));
  }
  return out;
}

std::string saved_to(std::string_view folder) { return "Recordings will be saved to " + std::string(folder) + "."; }

// ---- What's New

std::optional<std::string> version_sentence(const std::vector<apppages::ChangeRelease>& releases) {
  // Without a release, or with a first release that names no version, there is nothing to compare
  // and no sentence.
  if (releases.empty() || releases.front().versions.empty()) return std::nullopt;
  // Takes the first version of the first release as the newest and searches no further, so the
  // result depends on the list being ordered newest first.
  const std::string& newest = releases.front().versions.front().first;
  // Equal counts as newest, and so does a device ahead of the list, which is then not offered an
  // older version.
  if (apppages::version_number(newest) <= apppages::version_number(THIS_VERSION))
    return "This device has TulviTV " + std::string(THIS_VERSION) + ", the newest version.";
  return "TulviTV " + newest + " is out; this device has " + std::string(THIS_VERSION) +
         ". The update is offered the next time TulviTV starts, or from App & Updates.";
}

// Compares the exact text, unlike `version_sentence`, which compares version numbers: the same
// version written differently does not match here.
bool this_device(std::string_view version) { return version == THIS_VERSION; }

float card_w(float available) { return std::min(available, 720.0f); }

}  // namespace tulvitv::app::settings_ui
