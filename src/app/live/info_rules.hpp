#pragma once
// The plain decisions of the Watch TV information pane: the information panel's presentation and
// height budget, its action row, the catch-up list's source and paging, "More below", and the
// preview's placeholder and hint. No window is needed to call them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "api/types.hpp"

namespace tulvitv::app::live {

// The side-by-side presentation of a W × H area, or none (stacked).
struct SideBySide {
  float left_w = 0;     // the preview column
  float preview_h = 0;  // min(left_w × 9 / 16, H)
  float text_x = 0;     // where the text column starts, from the area's left
};
std::optional<SideBySide> side_by_side(float w, float h);

// The stacked presentation's preview and the description rows.
struct Budget {
  float preview_h = 0;  // 0: no preview
  bool full = false;    // a full preview; else a 40-point strip when `preview_h` > 0
  size_t rows = 0;      // description rows shown
  float desc_h = 0;     // the description height written for the screen (0 in portrait)
};
struct BudgetIn {
  float w = 0, h = 0;              // the text column and its height before anything is drawn
  std::optional<float> fixed;      // K, the remembered fixed height (300 when absent)
  float spacing = 8;               // s, the vertical item spacing
  float row = 17;                  // r, a description row
  size_t desc_rows = 0;            // V, the description's rows wrapped at the column width
  bool tv = false, portrait = false, side = false;
};
Budget budget(const BudgetIn& in);

// The action row's entries, left to right.
enum class Entry : uint8_t { Watch, StartOver, Favorite, Multiscreen, RemindMe, Record, PlayOnTv };
struct RowFacts {
  bool kids = false, portrait = false;
  bool on_now = false, next = false;
  int64_t archive_days = 0;
  bool account = false;
  bool adult_locked = false;  // adult and not unlocked
  bool paired = false;
  float room = 1e9f;          // the row's width left for "Play on TV"; the pane measures it as it draws
  bool narrow = false;        // the phone or sideways layout (46 of room, else 40)
};
std::vector<Entry> action_entries(const RowFacts& f);
// Whether the "Play on TV" button fits in `room` points of the row: 46 in the phone and sideways
// layouts (`narrow`), else 40.
bool cast_fits(float room, bool narrow);

// The catch-up list: the replayable programmes of the source, newest first. The one-channel
// `listing` is the source only when it holds strictly more replayable programmes than `guide`
// (empty when there is none).
std::vector<api::Programme> catchup_rows(std::span<const api::Programme> guide,
                                         const std::vector<api::Programme>* listing, int64_t archive_days,
                                         int64_t now);
inline constexpr float CATCHUP_ROW = 34;
// The catch-up page keys' target from focused row `i` of `n` in a list `visible` points high.
size_t catchup_page(size_t i, size_t n, float visible, bool down);
// "More below" shows when the content reaches more than 2 points below the visible part.
bool more_below(float content_h, float scroll, float visible);
// The catch-up row's accessible label: "{title}, {day} {time}".
std::string catchup_label(std::string_view title, std::string_view day, std::string_view time);

// The preview placeholder's push-down of the logo: max(0, (h − 24 − c) × f) at 1/32 point, with
// (c, f) = (100, 0.4) from 124 points up, else (72, 0.5). The hint shows from 124 up.
float logo_push(float h);
inline bool placeholder_hint(float h) { return h >= 124; }
// The hint by the input in use.
std::string_view preview_hint(bool pointer_input, bool tv, bool highlighted);

}  // namespace tulvitv::app::live
