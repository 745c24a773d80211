#pragma once
// What the Watch TV screen (On Now and Catch Up) decides, as plain functions: its geometry (the
// layout class, pane sizes, channel-row and mode-switch geometry), its texts and tags, the
// selection, arrow and page rules, the channel-number entry with its clock passed in, the back
// key's target and what the profile remembers. `App::live` and its helpers (app/live/screen.cpp) only
// feed them the frame's state; nothing here needs a window.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/types.hpp"
#include "app/input.hpp"
#include "app/catalog/lists.hpp"
#include "app/live/state.hpp"

namespace tulvitv::app::live {

// ---- layout

enum class Geometry : uint8_t { Wide, Portrait, Sideways };
// Portrait: the screen is taller than wide and narrower than 900 points; else sideways when the
// shell's flag says so; else wide.
Geometry geometry(float screen_w, float screen_h, bool sideways);

// round(x): to the nearest whole number, halves away from zero.
inline float round_half_out(float x) { return x < 0 ? -std::floor(-x + 0.5f) : std::floor(x + 0.5f); }

// Defaults for the information panel's remembered heights when it has not drawn yet.
inline constexpr float PANEL_FIXED_DEFAULT = 230;
inline constexpr float PANEL_DESC_DEFAULT = 0;

struct Panes {
  float group_w = 0;  // 0: no group pane
  // The information pane's width beside the list (drawn 28 narrower); −16 in the portrait layout,
  // where it sits below the list across the full width.
  float info_w = 0;
  float list_h = 0;                   // the channel list pane's height
  std::optional<float> info_h;        // portrait only: the information pane's height B
};
// W and H: the width and height available below the mode switch (and the dropdown line). `row`:
// `kit::row_h`; `fixed` and `desc`: the information panel's remembered heights, when known.
Panes pane_sizes(Geometry g, float W, float H, bool catchup, float row, std::optional<float> fixed,
                 std::optional<float> desc);
// The channel list's content width: max(available − information pane width − 16, 300).
float list_width(float avail_w, float info_w);

// ---- texts

// "Channel {}" when numbers are shown and the number is above 0; "Catch-up {} day{}" when the
// channel keeps catch-up days.
std::vector<std::string> channel_tags(int64_t num, int64_t archive_days, bool show_numbers);
// The channel line's accessibility label: "{name}, {tags joined by ", "}".
std::string channel_line_label(std::string_view name, const std::vector<std::string>& tags);
// The tags of the information pane's heading, joined by "  ·  ".
std::string joined_tags(const std::vector<std::string>& tags);
// The channel list's text when the chosen group holds no channel.
std::string_view empty_text(std::string_view group, bool catchup, bool tv_layout);
// Group labels as shown: adult groups get "🔒 " in front while adult content is locked.
std::vector<std::string> group_labels(const std::vector<GroupRow>& groups, bool unlocked);
// The row tooltip.
std::string_view row_tooltip(int64_t archive_days);
// The channel number as drawn in a row: empty when numbers are off or it is below 1.
std::string number_text(int64_t num, bool show_numbers);

// ---- channel row geometry (offsets from the drawing rectangle's left edge)

struct RowGeometry {
  float logo_cx = 0;  // the 32 × 32 logo box's centre
  float name_x = 0;   // the name column's start
};
RowGeometry row_geometry(bool show_numbers);

// ---- selection and keys

struct Selection {
  std::optional<size_t> row;            // the selected row
  std::optional<int64_t> make_current;  // a channel that becomes `live_channel`
};
// Step 4 of the frame: the position of the current channel; with none (or, in Catch Up, one not
// in the list), the first channel of a non-empty list.
// `hint`: where the current channel stood last frame; checked first, so that a list of hundreds
// of thousands is not searched every frame.
Selection select_current(const ItemView& list, std::optional<int64_t> current, bool catchup,
                         size_t hint = 0);
// The desktop arrows: the new row, or nothing when it does not change. Down wins over Up.
std::optional<size_t> arrow_step(std::optional<size_t> selection, size_t rows, bool up, bool down);
// Rows in one page: floor(visible height ÷ row pitch), at least 1.
size_t page_rows(float visible_h, float pitch);
// The page keys' target row (the list is not empty).
size_t page_target(std::optional<size_t> selection, size_t page, size_t rows, bool down);
// Keeping row k in view: the new scroll offset, or nothing when the row is already visible.
std::optional<float> keep_in_view(float offset, float view_h, float pitch, size_t k);

// ---- channel-number entry

inline constexpr size_t NUMBER_DIGITS = 5;
inline constexpr double NUMBER_COMMIT = 1.5;  // seconds after the last digit
inline constexpr double NUMBER_STALE = 2.0;   // an entry this old is thrown away unseen

struct NumberTick {
  std::optional<NumberEntry> keep;      // the entry to store (nothing: remove it)
  std::optional<int64_t> commit;        // the number typed, in the frame it completes
  std::optional<double> repaint_in;     // seconds until the commit frame
};
// One frame of the entry. `frame`: the toolkit's frame count; `pressed[d]`: digit key d went down
// this frame; `keys_open`: the modal gate is clear, no menu sheet is open and the keys are free.
// An entry goes stale only unseen: one ticked in the frame before commits however late this frame
// comes (a loaded machine can draw the commit frame asked for at 1.5 s after 2 s).
NumberTick number_tick(std::optional<NumberEntry> stored, double now, int frame, const std::array<bool, 10>& pressed,
                       bool keys_open);
// The first channel of the list with this number.
std::optional<size_t> find_number(const ItemView& list, int64_t number);

// ---- mode switch

struct SwitchLayout {
  bool short_labels = false;
  float seg_w = 0;   // I
  float seg_h = 0;   // t
  float w = 0, h = 0;
  float space_after = 14;
  std::array<std::string_view, 4> labels;
};
// `avail_w`: the available width; the screen's size decides the short layout.
SwitchLayout switch_layout(float avail_w, float screen_w, float screen_h, bool sideways);
// Segment i's rectangle in a control whose top-left corner is `at`.
Rect segment_rect(const SwitchLayout& l, Vec2 at, size_t i);

// ---- back key

enum class BackTarget : uint8_t { None, Switch, GuideBox };
struct BackFacts {
  bool kids = false;
  bool pointer_input = false;
  std::optional<Rect> focused;  // the focused widget's rectangle, when a widget holds the focus
  std::optional<Rect> segment;  // "live-switch"
  std::optional<Rect> guide;    // "guide-box", only while the screen is the Full Guide
};
BackTarget back_target(const BackFacts& f);

// ---- what the profile remembers

// `live_group` is worth remembering: one of the program's own groups, or a category of a loaded
// live catalogue that is not adult.
bool group_worth(std::string_view group, bool catalogue_loaded, bool adult_category);

}  // namespace tulvitv::app::live
