#pragma once
// Measuring and fitting text, and the small layout computations every screen shares. Text is
// measured through the fonts of the current ImGui context (the painter's fonts).
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"

namespace tulvitv::app::look {

// Width of `text` laid out on one line in `f`.
float text_w(std::string_view text, const Font& f);
// Width and height of the same.
inline ImVec2 text_wh(std::string_view text, const Font& f) { return text_extent(text, f); }

// `text` when it fits `max_w`; else the longest prefix of whole characters, trailing white space
// removed, followed by "…" that fits; else "".
std::string fit(std::string_view text, const Font& f, float max_w);

// The first design size for `cond`, stepping down by 2 from `start` while above the floor (24 in
// the phone layout, else 30), at which `text` fits `max_w`. When none fits, the first step at or
// below the floor comes back unmeasured (the floor itself for even starts); a start at or below
// the floor comes back at once.
float fit_size(std::string_view text, float start, float max_w);

// Decimal digits with "," between groups of three: 9876543 gives "9,876,543".
std::string thousands(uint64_t n);

// Focus moves between the five Home tiles on a grid of four columns and two rows. `direction`:
// 0 down, 1 left, 2 right, 3 up. Only the first `n` tiles exist; a hidden tile is passed over in
// the same direction. Returns `from` when nothing lies that way.
size_t neighbour(size_t from, int direction, size_t n, const std::vector<bool>& hidden);

// Jump rail: from the entry `landed`, the nearest entry that leads anywhere, looking at distance
// 1, 2, … first after and then before (so the later one wins a tie). None when there is none.
std::optional<size_t> nearest_available(const std::vector<bool>& available, size_t landed);

// On-screen keyboard spans: where a key starts and how wide it is, in key units.
struct Span {
  float start = 0;
  float width = 1;
  bool operator==(const Span&) const = default;
};
// Keys a..b-1 of an evenly spaced row: each starts at its position, width 1.
std::vector<Span> even_spans(size_t a, size_t b);
// A row of keys of given widths laid end to end from `offset`.
template <class Key>
std::vector<std::pair<Key, Span>> spans_of(std::span<const std::pair<Key, float>> keys,
                                           float offset) {
  std::vector<std::pair<Key, Span>> out;
  out.reserve(keys.size());
  for (const auto& [key, width] : keys) {
    out.push_back({key, Span{offset, width}});
    offset += width;
  }
  return out;
}

// One row of an open list sheet, decided before it is drawn.
struct SheetRow {
  std::string shown;   // the label fitted to the row (padlock prefix removed)
  bool locked = false; // the label began with the padlock and a space
  bool current = false;  // the sheet's current choice: drawn as the primary button
  float lock_x = 0;    // locked rows: the padlock's centre, from the row's left edge
};
// The padlock prefix of locked labels ("🔒 ", five bytes).
inline constexpr std::string_view LOCK_PREFIX = "\xF0\x9F\x94\x92 ";
SheetRow sheet_row(std::string_view label, const std::optional<std::string>& current_label,
                   float row_w);

}  // namespace tulvitv::app::look

namespace tulvitv::app {

// The width for a dialog: the wanted width, but at most the screen width less 68.
float dialog_w(float wanted);
float dialog_w(float wanted, float screen_w);

// The look of a framed pane: fill, inner margin, corner radius and outline.
struct Frame {
  look::Color fill{0, 0, 0, 0};
  ImVec2 margin{0, 0};
  float rounding = 0;
  float stroke_w = 0;
  look::Color stroke{0, 0, 0, 0};
};

// Takes all the space still available in the current window, draws `frame` around it and runs
// `body` inside, laid out top to bottom from the left edge. `id` names the pane in its window.
void pane_begin(const char* id, const Frame& frame);
void pane_end();
template <class Body>
void pane(const char* id, const Frame& frame, Body&& body) {
  pane_begin(id, frame);
  body();
  pane_end();
}

}  // namespace tulvitv::app
