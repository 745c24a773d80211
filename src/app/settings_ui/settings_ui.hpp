#pragma once
// Row widgets shared by the Settings pages, the sign-in form and the phone and hand-off pages:
// titles, paragraphs, label/value facts, choice rows, tick rows and buttons that may be greyed
// out. Each draws into the current ImGui window at the cursor and advances it; interactive rows
// return the kit's response and leave what activation does to the caller. They keep no state.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/kit/controls.hpp"

namespace tulvitv::app::settings_ui {

// Width of a full-width row: the available width, at most 640.
inline constexpr float ROW_MAX = 640;
float row_w(float available);

// Heights the rows take, decided before drawing (phone and sideways flags as set).
float option_row_h(std::string_view second, float w);
float check_row_h();
// Size of a greyed `button_if`: the size the enabled button would have.
ImVec2 greyed_size(std::string_view label, uint8_t icon, float min_width);

// Vertical space of `h` points.
void gap(float h);
// A label as its own layout item in the given font and colour, wrapped at `wrap` points if given.
void label(std::string_view text, const look::Font& f, look::Color col, std::optional<float> wrap = std::nullopt);

void page_title(std::string_view text);
void copy(std::string_view text);
void subhead(std::string_view text);
void fact(std::string_view label, std::string_view value);
kit::Response option_row(std::string_view title, std::string_view second, bool selected);
kit::Response check_row(std::string_view label, bool ticked);
// The same under a given id, `label` drawn as it stands (outside text, through `kit::outside`).
kit::Response check_row(ImGuiID id, std::string_view label, bool ticked);
// Enabled: exactly `button_k`. Disabled: an outlined box of the same size, never focusable and
// never activated, that shows `hint` as a tooltip while hovered.
bool button_if(bool enabled, std::string_view label, uint8_t icon, bool primary, float min_width,
               std::string_view hint);
// The kind chooser shared by the Kids ticks and Categories & History: chips "Watch TV", "Movies"
// and "Series" bound to `kind` (0 Live, 1 Movie, 2 Series).
void kind_chips(uint8_t& kind);
// A note where a list would be: semibold 14 in the faint text colour.
void faint_label(std::string_view text);

}  // namespace tulvitv::app::settings_ui
