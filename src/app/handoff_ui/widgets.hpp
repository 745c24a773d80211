#pragma once
// The Move Settings widgets: the full-window layer with the 72-number grid, the grid itself, the
// QR code of the set-up link, a body line, a progress line, a Cancel button and the first-frame
// focus of the TV layout. UI thread only; they draw this frame and say what happened in it.
#include <imgui.h>

#include <optional>
#include <string_view>
#include <utility>

#include "app/handoff_ui/handoff_ui.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app::handoff_ui {

// Layer results.
inline constexpr int CLOSED = 0, CONFIRMED = 1, OPEN = 2;

// The grid, its status line and its buttons in the current window, under the UI area `area`.
// `zoom` is the window's UI zoom factor. Returns the Continue response and whether Cancel was
// activated; clicks change `picks`.
std::pair<kit::Response, bool> number_grid(ImGuiID area, Picks& picks, bool entered, float zoom);

// The modal layer over the whole window with the prompt, the notice and the grid: CONFIRMED when
// Continue was activated with six picked, CLOSED on Cancel, Escape or a click outside, else OPEN.
int grid_layer(float zoom, Picks& picks, bool entered, std::string_view prompt,
               std::optional<std::string_view> notice);

// `text` as a QR code (level M, no boost) in a side × side square, black on white; blank when the
// text is too long for any QR code.
void qr(std::string_view text, float side);

// One body line, wrapped within min(available width, 640).
void say(std::string_view text);
// A progress line: the turning spinner, then `text`.
void working(std::string_view text);
// A gap of 4 and a secondary "Cancel" button at least 160 wide; true when activated.
bool cancel();
// In the TV layout (`KESTO_TV` present), gives `r`'s widget the focus on the step's first frame.
kit::Response lead(kit::Response r, bool entered);

// The identities the grid uses under `area`: the cell of number n, the Continue button, and
// whether the refusal line shows.
ImGuiID cell_id(ImGuiID area, int n);
ImGuiID continue_id(ImGuiID area);
bool refused(ImGuiID area);
// The area under which `grid_layer` draws its grid.
ImGuiID layer_area();

// The dark modules of `text` at level M: their size per side and, row by row, whether each is
// dark; nothing when the text is too long.
struct QrModules {
  int size = 0;
  std::vector<bool> dark;
};
std::optional<QrModules> qr_modules(std::string_view text);

}  // namespace tulvitv::app::handoff_ui
