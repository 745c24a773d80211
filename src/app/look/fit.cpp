/*
 * Shortens text to a width and works out small pieces of layout: focus moves, keyboard spans, list
 * rows, dialog widths and framed panes. The text helpers measure through `text_extent` and
 * `fitting_prefix`; `sheet_row` passes its label through `fit`, then measures the shortened result
 * to place the padlock. The pane functions work on ImGui's window stack, so each `pane_begin`
 * needs its `pane_end`.
 */
#include "app/look/fit.hpp"

#include <algorithm>
#include <array>

#include "text.hpp"

namespace tulvitv::app::look {

float text_w(std::string_view text, const Font& f) { return text_extent(text, f).x; }

std::string fit(std::string_view text, const Font& f, float max_w) {
  // Only the part that can show is measured: a name of a megabyte costs what a short one does.
  const size_t whole = fitting_prefix(text, f, max_w);
  if (whole == text.size()) return std::string(text);
  constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // …
  const float room = max_w - text_w(ELLIPSIS, f);
  // Not even the ellipsis fits. With room for it alone, `m` is 0 and the result is just the
  // ellipsis.
  if (room < 0) return {};
  size_t m = fitting_prefix(text.substr(0, whole), f, room);
  // Never a blank before the ellipsis.
  while (m > 0) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last character,
    // so a blank of several bytes goes whole.
    size_t start = m - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t j = start;
    if (!text::is_space(text::next_cp(text, j)) || j != m) break;
    m = start;
  }
  std::string out(text.substr(0, m));
  out += ELLIPSIS;
  return out;
}

float fit_size(std::string_view text, float start, float max_w) {
  const float floor = PHONE ? 24.0f : 30.0f;
  float s = start;
  while (s > floor) {
    if (text_w(text, cond(s)) <= max_w) return s;
    s -= 2.0f;
  }
  return s;
}

std::string thousands(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

namespace {
struct Cell {
  int col, row, w, h;
};
// The tiles cover the 4 by 2 grid without gaps or overlap, so a probed cell belongs to one tile at
// most.
constexpr std::array<Cell, 5> TILES{{{0, 0, 1, 2}, {1, 0, 3, 1}, {1, 1, 1, 1}, {2, 1, 1, 1},
                                     {3, 1, 1, 1}}};
}  // namespace

size_t neighbour(size_t from, int direction, size_t n, const std::vector<bool>& hidden) {
  n = std::min(n, TILES.size());
  if (from >= TILES.size()) return from;
  size_t current = from;
  // Each step moves to another tile that lies strictly further in the direction, so at most
  // n steps are taken; the bound keeps that obvious.
  for (size_t steps = 0; steps <= TILES.size(); ++steps) {
    const Cell& c = TILES[current];
    int px = 0, py = 0;
    // Probes one cell just outside the tile, in line with its top left corner: down from tile 1
    // looks at column 1, row 1, and finds tile 2.
    switch (direction) {
      case 0: px = c.col, py = c.row + c.h; break;
      case 1: px = c.col - 1, py = c.row; break;
      case 2: px = c.col + c.w, py = c.row; break;
      case 3: px = c.col, py = c.row - 1; break;
      default: return from;
    }
    std::optional<size_t> found;
    for (size_t i = 0; i < n; ++i) {
      const Cell& t = TILES[i];
      if (px >= t.col && px < t.col + t.w && py >= t.row && py < t.row + t.h) {
        found = i;
        break;
      }
    }
    if (!found) return from;
    // A tile past the end of `hidden` counts as visible.
    if (*found < hidden.size() && hidden[*found]) {
      current = *found;
      continue;
    }
    return *found;
  }
  return from;
}

std::optional<size_t> nearest_available(const std::vector<bool>& available, size_t landed) {
  const size_t n = available.size();
  for (size_t d = 1; d <= n; ++d) {
    if (landed + d < n && available[landed + d]) return landed + d;
    // `d <= landed` keeps the unsigned subtraction from wrapping below zero.
    if (d <= landed && landed - d < n && available[landed - d]) return landed - d;
  }
  return std::nullopt;
}

std::vector<Span> even_spans(size_t a, size_t b) {
  std::vector<Span> out;
  for (size_t i = a; i < b; ++i) out.push_back(Span{static_cast<float>(i), 1.0f});
  return out;
}

SheetRow sheet_row(std::string_view label, const std::optional<std::string>& current_label,
                   float row_w) {
  SheetRow row;
  // Compared before the padlock is removed, so the current label must carry the prefix too.
  row.current = current_label && *current_label == label;
  std::string_view shown = label;
  if (shown.starts_with(LOCK_PREFIX)) {
    row.locked = true;
    shown.remove_prefix(LOCK_PREFIX.size());
  }
  const Font f = med(17);
  row.shown = fit(shown, f, row_w - (row.locked ? 72.0f : 36.0f));
  // The centre lies 16 left of where centred text starts: a row of 400 with text 100 wide gives
  // 200 - 50 - 16 = 134.
  if (row.locked) row.lock_x = row_w / 2 - text_w(row.shown, f) / 2 - 16.0f;
  return row;
}

}  // namespace tulvitv::app::look

namespace tulvitv::app {

float dialog_w(float wanted, float screen_w) { return std::min(wanted, screen_w - 68.0f); }

float dialog_w(float wanted) { return dialog_w(wanted, ImGui::GetIO().DisplaySize.x); }

void pane_begin(const char* id, const Frame& frame) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, frame.fill.vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, frame.stroke.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, frame.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, frame.stroke_w);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, frame.margin);
  // ImGui drops the padding of a borderless child unless this flag is set, so `margin` would be
  // lost on frames without a stroke.
  ImGui::BeginChild(id, ImGui::GetContentRegionAvail(), frame.stroke_w > 0,
                    ImGuiWindowFlags_AlwaysUseWindowPadding);
  // The frame's look belongs to this pane only, not to what the body draws inside it.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

void pane_end() { ImGui::EndChild(); }

}  // namespace tulvitv::app
