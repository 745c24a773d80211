#pragma once
// The on-screen keyboard of the TV layout. While a text field has focus a panel of keys stands on
// the bottom edge; the arrow keys move a highlight, OK presses the highlighted key, Back closes
// the panel. A pressed key becomes the input events a physical keyboard would give (a typed
// character, Backspace, Enter, select-all), so the field edits itself as usual. Digit-only fields
// ask for a two-row digit pad instead.
#include <imgui.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/look/fit.hpp"
#include "app/input.hpp"

namespace tulvitv::app::osk {

enum class Arrow : uint8_t { Down, Left, Right, Up };

// What pressing a key produces.
struct Press {
  enum Kind : uint8_t { Char, Shift, Symbols, Clear, Delete, Enter } kind = Char;
  char ch = 0;  // for Char
  bool operator==(const Press&) const = default;
};

using Pos = std::pair<unsigned, unsigned>;  // (row, column)

struct Osk {
  std::optional<Pos> last_letters;
  std::optional<Pos> last_digits;
  std::optional<size_t> strip_focus;
  std::optional<size_t> strip_pick;
  std::optional<ImGuiID> field;
  double since = 0;
  unsigned row = 2;
  unsigned col = 4;
  size_t strip_len = 0;
  bool dismissed = false;
  bool shown = false;
  bool shift = false;
  bool symbols = false;
  bool digits = false;

  void step(Arrow a);
  Press press() const;
  // The spans of a character row: ten keys one unit wide.
  static std::vector<look::Span> spans();

  unsigned rows() const { return digits ? 2 : 5; }
  unsigned bottom() const { return rows() - 1; }
  // The keys of row `r` as spans in units.
  std::vector<look::Span> row_spans(unsigned r) const;
  // The label of the key at (r, c).
  std::string label(unsigned r, unsigned c) const;
};

// The bottom row's keys and spans for the letters (and symbols) layout or the digit pad.
std::vector<std::pair<Press::Kind, look::Span>> bottom_row(bool digits);

// Height of the panel and its top edge over a screen whose bottom is at `screen_bottom`.
float panel_height(bool digits);
inline float panel_top(float screen_bottom, bool digits) { return screen_bottom - panel_height(digits); }

// How far the page is lifted so that a field whose bottom is at `field_bottom` (in shifted
// coordinates, the current lift being `lift`) ends 14 points above the keyboard's top edge.
float lift_target(std::optional<float> field_bottom, bool kb_shown, float lift, float kb_top);

// Asks for the digit pad for the field `id`; call it in every frame in which the field is drawn.
void want_digits(ImGuiID id);
std::optional<ImGuiID> digits_field();

// Raw-input rewriting (before the toolkit sees the frame's input).
void input(Osk& k, std::vector<Event>& events);

// The text field that takes text input this frame, if any.
std::optional<ImGuiID> active_field();

// After the screens: follows the focused field and decides `shown`. Returns after how many
// seconds a frame is wanted (while the half-second wait runs).
struct TickIn {
  std::optional<ImGuiID> active;  // the active text field
  bool digits_for_active = false; // the digits slot holds the active field
  bool tv = false;                // the TV layout
  bool pointer_mode = false;      // the shell's pointer mode
  double now = 0;                 // input time, seconds
};
std::optional<double> tick(Osk& k, const TickIn& in);
// `tick` fed from the current context.
std::optional<double> tick(Osk& k, bool tv, bool pointer_mode);

// Draws the panel when shown.
void ui(const Osk& k);

}  // namespace tulvitv::app::osk
