#pragma once
// The list sheet: one modal panel in the middle of the screen with a title, one full-width row
// per entry and a "Close" button, driven by arrows and OK as well as by pointer and touch. At
// most one exists; it lives in the context's temporary memory, so any code can open it. The pick
// goes back to the widget that opened it (its owner) as label text, which the owner matches
// against its current labels on the next frame.
#include <imgui.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulvitv::app::menu {

// The lock prefix of PIN-guarded labels: "🔒 ", five bytes.
inline constexpr std::string_view LOCK = "\xF0\x9F\x94\x92 ";
// Splits off the lock prefix: (shown text, locked).
std::pair<std::string_view, bool> locked(std::string_view label);
// True when this frame's input is pointer input.
bool by_pointer();

struct Sheet {
  std::string title;
  std::vector<std::string> labels;
  std::optional<std::string> current;  // dropdowns: the current value's label
  ImGuiID owner = 0;
  bool fresh = true;
  bool opened_by_pointer = false;
};

void show(ImGuiID owner, std::string_view title, std::span<const std::string> labels);
bool open();
// The open sheet (for the shell and tests); null when none.
const Sheet* current();
std::optional<size_t> picked(ImGuiID owner, std::span<const std::string> labels);
// Draws the open sheet and resolves it; with none open, restores focus from the refocus slot.
// Once per frame after the screens.
void sheet();
std::optional<size_t> dropdown(std::string_view title, std::span<const std::string> options,
                               std::optional<size_t> current);

// The temporary-memory slots `take` reads and removes.
enum class Slot : uint8_t { Choice, Refocus };
std::optional<std::pair<ImGuiID, std::string>> take_choice();
std::optional<ImGuiID> take_refocus();

// Decisions of the sheet, without a window.
// Width of the sheet on a screen of width `screen_w`.
float sheet_width(float screen_w);
// Which entry (rows 0..n-1, then "Close" at n) takes focus after the arrows of one frame.
size_t sheet_target(size_t focused, size_t rows, bool down, bool up);
// The entry that takes focus when the sheet first shows.
size_t sheet_first_focus(std::span<const std::string> labels, const std::optional<std::string>& current);
// The index whose label equals `chosen` byte for byte.
std::optional<size_t> index_of(std::span<const std::string> labels, std::string_view chosen);

}  // namespace tulvitv::app::menu
