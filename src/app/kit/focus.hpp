#pragma once
// The focus manager: keyboard and remote-control focus over every focusable widget.
//
// Dear ImGui 1.86 moves its keyboard focus (its navigation id) with the arrow keys only inside the
// focused window, and its Tab key reaches text inputs only. The manager keeps, per frame, the
// list of focusable widgets in the order they were drawn (the kit's widgets register themselves;
// a plain ImGui widget registers with `item()` right after it is drawn) and adds what ImGui lacks:
// - Tab and Shift+Tab move to the next and previous registered widget, across windows;
// - an arrow key that finds nothing inside the focused window moves to the nearest widget in that
//   direction in another window (the top bar above a screen, a screen below its bar);
// - while a modal popup is open, both stay inside the modal and what lies above it.
// UI thread only; the state belongs to the current ImGui context.
#include <imgui.h>

#include <optional>
#include <utility>

struct ImGuiWindow;

namespace tulvitv::app::focus {

// Registers a focusable widget drawn this frame. The kit's `sense_rect` calls it for every
// widget it makes.
void note(ImGuiID id, ImVec2 min, ImVec2 max, ImGuiWindow* window);
// Registers the last plain ImGui widget (a button, a text field) drawn in the current window.
void item();

// The widget with keyboard focus, if any.
std::optional<ImGuiID> focused();
// Gives `id` keyboard focus; it must have been drawn this frame or the last (it is looked up in
// the registry for its window). False when it is unknown.
bool give(ImGuiID id);
// Drops keyboard focus, wherever it is.
void surrender();
// Calls off the first focus the toolkit is choosing on its own for the next frame (a new window's
// first widget, or the first widget an arrow pressed with no focus asks for).
void call_off_first_focus();
// True when the widget was drawn (registered) in the previous frame or this one: the toolkit
// "still knows its response".
bool known(ImGuiID id);
// The rectangle of a widget registered this frame or the last.
std::optional<std::pair<ImVec2, ImVec2>> where(ImGuiID id);
// The focus lock: while `id` holds the keyboard focus it keeps the chosen arrows for itself, so
// that this frame's arrow press moves the focus nowhere (neither the toolkit's navigation nor the
// manager's step across windows). Called by the widget while it is drawn, every frame it wants
// the lock; `horizontal` takes Left and Right, `vertical` Up and Down.
void lock_arrows(ImGuiID id, bool horizontal, bool vertical);
// True when the focused widget is a text field (it is being edited, or it is ImGui's text input
// state's widget).
bool text_focused();

// True when a widget drawn this frame could take focus now (it lies in the top modal or above it,
// or no modal is open).
bool any_focusable();
// True when no modal popup and no popup at all is open (screens consult it before acting on
// arrows and OK).
bool keys_free();
// True when a modal popup is open.
bool modal_open();
// True when the widget `id` lies in the top modal popup or in a window above it; true for any
// known widget when no modal is open.
bool above_modal(ImGuiID id);
// True when a modal popup is open and `window` lies in it or in a window above it.
bool in_top_modal(ImGuiWindow* window);
// True when the focused widget is the one the top modal dialog gave the focus to itself (with
// `kit::give_focus` from inside it): such a focus is no stray one, so it takes Enter, and keeps
// the focus, whatever the last input was.
bool placed_focus();
// True when the widget was registered in this frame (it has been drawn already).
bool drawn_now(ImGuiID id);
// True when a floating window (not one of the shell's full-screen areas, not a popup) was visible
// in the previous frame. The shell's areas are the windows made with
// `ImGuiWindowFlags_NoBringToFrontOnFocus`, and the fixed areas below.
bool window_visible();
// Marks the current window as one of the shell's fixed areas over every screen (the demo bar, the
// toast, the watching screen's corner): no window that Escape or the search keys wait for.
// Called between its Begin and End.
void fixed_area();

// The search shortcuts of this frame: "/" with neither Shift nor the command modifier, and the
// command modifier with F.
struct Shortcut {
  bool slash = false;
  bool find = false;
};
Shortcut search_shortcut();

// Frame steps the shell runs: `begin_frame` right after the toolkit's new frame (before anything
// is drawn) takes this frame's Tab press; `end_frame` after everything is drawn carries an arrow
// across windows.
void begin_frame();
// The remote's rule, right after `begin_frame`: a focus the toolkit's arrows put on a whole pane
// goes on to the pane's nearest widget that way (or back where it was). The desktop's screens
// keep the arrows for their own cursors and skip it, but for the Full Guide, whose arrows move
// the toolkit's focus over its programmes.
void into_pane();
void end_frame();

}  // namespace tulvitv::app::focus
