#pragma once
// The kit's shared state: focus and its ring, pointer or touch input, frame requests and the
// per-context temporary memory. The widgets themselves are in app/kit/controls.hpp; they draw into
// the current ImGui window ("ui") or a draw list ("painter") and keep no state of their own beyond
// a few values in that memory.
//
// ImGui 1.86 knows keyboard focus as its navigation id. The kit treats the widget whose id is the
// navigation id as focused, activates it on an Enter press (the OK key) as well as on a primary
// click, and shows the focus ring only while `rings_hidden()` is false: pointer or touch input
// hides the rings, a key press shows them again. A focus whose ring is hidden takes no Enter,
// unless a modal dialog gave it to itself. An Enter that presses the focused widget is that
// widget's alone: the key readers below see no press of it in that frame.
#include <imgui.h>

#include <algorithm>
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/look/fonts.hpp"
#include "app/input.hpp"
#include "app/look/theme.hpp"

struct ImGuiWindow;

namespace tulvitv::app::menu {
struct Sheet;
}

namespace tulvitv::app::kit {

// Temporary memory of one ImGui context: the kit's, the menus' and the keyboard's fixed slots.
// It lives as long as the context (a shutdown hook drops it), like ImGui's own storage.
struct Memory {
  ImGuiStorage ints;                          // `entered` pass numbers, jump rail entries
  bool held = false;                          // the held-OK slot
  std::optional<ImGuiID> refocus;             // the refocus slot
  std::optional<std::pair<ImGuiID, std::string>> choice;  // the choice slot (owner, label)
  std::optional<ImGuiID> digits;              // the field that asked for the digit pad
  std::shared_ptr<menu::Sheet> sheet;         // the open list sheet
  // Widgets sensed in this frame and the previous one: id → its window (for refocusing).
  int frame = -1;
  std::map<ImGuiID, ImGuiWindow*> drawn_now, drawn_prev;
  std::optional<double> repaint_in;  // a frame wanted after this many seconds
  std::vector<int> taken;            // keys consumed this frame (see `consume_key`)
  // The widget this frame's Enter presses (the focused one, see `focus::begin_frame`); 0 when
  // Enter went to no focused widget. Enter is then in `taken` too: one Enter does one thing.
  ImGuiID enter_to = 0;
  // The widget a modal dialog last gave the focus to itself (`give_focus` from inside the top
  // modal): while it holds the focus in that modal, Enter presses it even with the ring hidden.
  ImGuiID placed = 0;
  bool click_taken = false;          // this frame's click already dismissed a modal
  // Values of screens that are not numbers, under fixed keys (the film screens' drawn posters).
  std::map<std::string, std::any, std::less<>> values;
  // The input mode, kept with the context so that a new context (a new window, a new test) starts
  // with rings shown and mouse input: see `rings_hidden` and `touch_input`.
  bool rings_hidden = false;
  bool touch = false;
};
// The memory of the current context (created on first use).
Memory& mem();

// True while focus rings are hidden (the last input came from a pointer or a touch screen).
bool rings_hidden();
void set_rings_hidden(bool hidden);
// The ring state after a frame's input: a pointer-button press hides the rings, a key press
// shows them; with neither, the state stays.
bool rings_after(bool hidden, const std::vector<Event>& events);

// True while the last pointer input came from a touch screen (long presses open menus). The
// shell writes it.
bool touch_input();
void set_touch_input(bool touch);

// Asks for a frame after `secs` seconds; the shell takes the earliest request after each frame.
void want_frame(double secs = 0);
std::optional<double> take_frame_request();

// Gives `id` keyboard focus in `window` (the current window when null) and shows the ring.
void give_focus(ImGuiID id, ImGuiWindow* window = nullptr);
// True when `id` has keyboard focus.
bool has_focus(ImGuiID id);
// True when an Enter (OK) press arrived this frame that no focused widget takes; `repeat` counts
// key repeats too.
bool ok_pressed(bool repeat = false);
bool key_pressed(Key k, bool repeat = true);
// Takes this frame's press of `k` (with no Ctrl, Shift or Alt held; key repeats count when
// `repeat`): after it, `key_pressed`, `ok_pressed`, `modal_dismissed` and the shell's Back key see
// no press of `k` for the rest of the frame. True when there was a press to take. An Enter bound
// for the focused widget is taken from it while that widget is not drawn yet (it then does not
// press).
bool consume_key(Key k, bool repeat = false);
// True when `k` was taken this frame.
bool key_taken(Key k);

// Inside a modal popup (between its Begin and End): true when it should close, on a primary click
// outside it or on Escape, while it is the top popup. ImGui 1.86 closes modals on neither. A click
// that dismissed one modal dismisses no other in the same frame.
bool modal_dismissed();

// The toolkit's spinner at the cursor: an arc that turns once a second (`time` in seconds), as
// tall as a line of text. The caller asks for the next frame while it shows.
void spinner(double time, look::Color col);

}  // namespace tulvitv::app::kit
