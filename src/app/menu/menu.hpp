#pragma once
// Context menus and the held OK key. An item's menu opens three ways: a right-click gives a small
// popup at the pointer, a long touch or (in the TV layout) OK held for half a second gives the
// list sheet. Menus keep no state in the screens: callers pass their labels every frame and get
// back the index of the picked label.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/input.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app::menu {

// How long OK must be held before an item's menu opens, in seconds.
inline constexpr double HOLD_SECS = 0.5;

// Hold detector. Removes every OK (Enter) key event from `events`; `ok_since` is the time the key
// went down while a hold can still fire, `ok_fired` is true from a fired hold until the release.
// Returns (click, held): a release before the hold time gives a click, a hold gives one held.
struct OkStep {
  bool click = false;
  bool held = false;
};
OkStep ok_step(std::optional<double>& ok_since, bool& ok_fired, std::vector<Event>& events,
               double now, double hold);

// The shell's raw-input step around `ok_step` (TV layout, keyboard hidden): runs the detector,
// appends one synthesized OK press and release for a click or a pending `ok_click` (cleared), and
// says whether a hold fired and after how many seconds a frame is wanted for a pending hold.
struct HoldInput {
  bool held = false;
  std::optional<double> repaint_in;
};
HoldInput hold_input(std::optional<double>& ok_since, bool& ok_fired, bool& ok_click,
                     std::vector<Event>& events, double now);

// The held slot.
void set_held();
bool take_held();
// The refocus slot.
void focus_after(ImGuiID id);

// True when the widget's menu may be needed this frame.
bool wanted(const kit::Response& r);
// The context menu of one widget: the picked index, on the frame the pick is made (popup) or
// arrives (sheet).
std::optional<size_t> menu(const kit::Response& r, std::string_view title,
                           std::span<const std::string> labels);
// The held-OK half of `menu` for a focused widget without a pointer popup.
std::optional<size_t> held(ImGuiID owner, std::string_view title, std::span<const std::string> labels);

// End of frame: a hold that no menu took becomes an OK press next frame. True when it did (the
// shell then sets `ok_click` and asks for a frame).
bool unused_hold();

}  // namespace tulvitv::app::menu
