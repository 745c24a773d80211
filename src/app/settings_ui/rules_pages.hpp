#pragma once
// Plain decisions of the Appearance, Categories & History, Playback and What's New pages: which
// rows they show, which one is selected and what choosing it writes. No window needed.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "apppages/apppages.hpp"

namespace tulvitv::store {
struct Store;
}

namespace tulvitv::app {
struct Catalog;
}

namespace tulvitv::app::settings_ui {

// ---- choice rows

// One choice row of a section: its texts, whether the profile holds its value, and the write
// that choosing it makes (the caller saves).
struct Choice {
  std::string label;
  std::string second;
  bool selected = false;
  std::function<void(store::Store&)> write;
};

// A section of choice rows under its subhead, with an optional paragraph between them.
struct Section {
  std::string_view title;
  std::string_view copy;
  std::vector<Choice> rows;
};

// ---- Appearance

// The scores and numbers sections stack on a screen narrower than 900 points that is taller than
// it is wide; otherwise they sit side by side.
bool stack_sections(float screen_w, float screen_h);
// The width of each of the two columns side by side: (min(available, 656) − 16) / 2.
float column_w(float available);
// "Live Sports scores", "Channel numbers", "Channel names" and "Channel logos", in page order.
// The names section's write stores `tulvi_names` only; the page renames the list after it.
std::vector<Section> appearance_sections(const store::Store& s);

struct TextSize {
  std::string_view label;
  std::string_view second;
  float value;
};
inline constexpr std::array<TextSize, 3> TEXT_SIZES{{
    {"Small", "Long names and titles fit in full more often", 1.0f},
    {"Medium", "", 1.15f},
    {"Large", "The default: easiest to read from across the room", 1.3f},
}};
// A size row is selected when the stored size is within 0.01 of its value.
bool size_selected(float stored, float value);
// A theme card is current when its key is the stored one; "OLED" also when the stored key names
// none of the six themes.
bool theme_current(std::string_view stored, std::string_view key);

// ---- Categories & History

struct CategoryRow {
  std::string id, name;
  bool ticked = false;  // shown: its key is not in `hidden`
  bool operator==(const CategoryRow&) const = default;
};
// Every category of the kind's catalogue in provider order; none while it is not held.
std::vector<CategoryRow> category_rows(const Catalog* cat, const store::Store& s, api::Kind kind);
// A ticked row hides its category (its key goes into `hidden`); an unticked one shows it again.
void flip_hidden(store::Store& s, api::Kind kind, const CategoryRow& row);
std::string_view category_hint(bool ticked);
// Empties the recently watched channels; favourites and resume points stay.
void clear_history(store::Store& s);

// ---- Playback

// The built-in player's answer as the page knows it: nothing while the library is being asked.
using PlayerCheck = std::optional<std::expected<void, std::string>>;
// The seven sections of the Playback page, in order (the recording section follows them).
std::vector<Section> playback_sections(const store::Store& s, const PlayerCheck& player);
// The recording margins: the "Start early" rows and the "Keep recording after the show ends" rows.
std::vector<Choice> early_rows(const store::Store& s);
std::vector<Choice> late_rows(const store::Store& s);
// The toast of a folder change that the recorder accepted.
std::string saved_to(std::string_view folder);

// ---- What's New

// This program's version text and number.
inline constexpr std::string_view THIS_VERSION = version::kText;
// The sentence under the title: the newest version is the first version of the first release.
// Nothing for an empty list.
std::optional<std::string> version_sentence(const std::vector<apppages::ChangeRelease>& releases);
// A version row belongs to this device when its text is exactly this program's version.
bool this_device(std::string_view version);
// The card width C and the notes' wrap width C − 96 on a page `available` points wide.
float card_w(float available);
inline float note_wrap(float card) { return card - 96; }

}  // namespace tulvitv::app::settings_ui
