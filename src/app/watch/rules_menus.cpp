// Plain decisions of a tile's channel menu, the phone controls' top row and the corner box.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

// Pairs each label with its action. An empty result means that the tile has no menu, and
// watch_screen then opens no sheet for it.
MenuEntries screen_menu(const Watch& w, size_t i, const ScreenMenuFacts& f) {
  MenuEntries e;
  if (i >= w.tiles.size()) return e;
  const Tile& t = w.tiles[i];
  if (!w.single()) {
    if (t.error) e.emplace_back("Try Again", act::Retry{i});
    e.emplace_back("Change Channel", act::ReplaceScreen{});
    e.emplace_back("Enlarge", act::Enlarge{});
    e.emplace_back("Remove", act::CloseScreen{});
    if (w.tiles.size() <= 3) e.emplace_back("Add Screen", act::AddScreen{});
    return e;
  }
  // A single picture has a menu only when it is a live channel whose item is known.
  if (!t.req.recent || !f.channel) return e;
  const api::Item& c = *f.channel;
  if (t.behind && !t.was_seekable) e.emplace_back("Go Live", act::GoLive{});
  if (f.on_now) {
    if (c.archive_days >= 1) e.emplace_back("Start Over", act::StartOver{c});
    if (f.record) e.emplace_back(*f.record, act::RecordShow{c});
  }
  e.emplace_back(f.favourite ? "Remove from Favorites" : "Add to Favorites", act::Favorite{c});
  // single() alone does not settle this entry: the corner is offered only when there is exactly
  // one tile.
  if (!f.tv && !f.phone_env && w.tiles.size() == 1) e.emplace_back("Keep Watching in a Corner", act::Corner{});
  if (w.enlarged) e.emplace_back("All Screens", act::Enlarge{});
  else e.emplace_back("Add a Screen", act::AddScreen{});
  e.emplace_back("Subtitles", act::Menu{Menu::Subtitles});
  e.emplace_back("Audio", act::Menu{Menu::Audio});
  // Entries are cut from the end, so their order is their priority. With Go Live, Start Over, a
  // record entry, the favourite, the corner and Add a Screen all present, Subtitles and Audio drop
  // out.
  if (e.size() > 6) e.resize(6);
  return e;
}

// Screens are counted from 1 for the viewer, so index 0 reads as "Screen 1".
std::string screen_menu_title(const Watch& w, size_t i) {
  if (i >= w.tiles.size()) return {};
  const std::string& title = w.tiles[i].req.title;
  return w.single() ? title : fmt::format("Screen {} \xC2\xB7 {}", i + 1, title);
}

// The icon numbers are those of the enum in rules.cpp, which is private to that file, so the two
// have to be kept equal by hand.
std::vector<Control> phone_buttons(const Watch& w, const BarFacts& f) {
  std::vector<Control> out;
  if (w.tiles.empty() || !f.item) return out;
  const Tile& t = w.current();
  auto button = [&](uint8_t icon, std::string label, Act a) {
    Control c;
    c.icon = icon;
    // The label is copied before the tip takes the string by move; the other way round the label
    // would be left without its text.
    c.label = label;
    c.tip = std::move(label);
    c.act = std::move(a);
    c.icon_button = true;
    out.push_back(std::move(c));
  };
  if (f.account && f.adult_ok) button(1, "Record", act::Menu{Menu::Record});
  if (f.favourite) button(4, "Remove from Favorites", act::Favorite{*f.item});
  else button(5, "Add to Favorites", act::Favorite{*f.item});
  if (f.back_name) button(17, "Back to " + *f.back_name, act::PreviousChannel{});
  if (t.behind && !t.was_seekable) button(19, "Go Live", act::GoLive{});
  return out;
}

// Keeps a gap of 10 on each side, scaled by k. With k 1, an edge at 60 and a group at 300 the
// title gets 290 - 70 = 220; at 80 or less it gets no width.
std::optional<float> phone_title_width(float back_right, float group_left, float k) {
  const float space = (group_left - 10 * k) - (back_right + 10 * k);
  if (!(space > 80 * k)) return std::nullopt;
  return space;
}

// A 1280 wide screen gives a box of 384 by 216, and the width stays between 200 and 420.
Rect corner_box(Rect screen, bool tv, std::optional<Rect> focused) {
  const float w = std::clamp(0.3f * screen.width(), 200.0f, 420.0f);
  const float h = std::round(w * 9.0f / 16.0f);
  const float margin = tv ? 28.0f : 18.0f;
  Rect box{{screen.max.x - margin - w, screen.max.y - margin - h}, {screen.max.x - margin, screen.max.y - margin}};
  // The comparisons are strict, so a widget that only touches the box's edge does not move it. The
  // move changes the side and keeps the size and height on screen.
  if (focused && focused->min.x < box.max.x && box.min.x < focused->max.x && focused->min.y < box.max.y &&
      box.min.y < focused->max.y)
    box = Rect{{screen.min.x + margin, box.min.y}, {screen.min.x + margin + w, box.max.y}};
  return box;
}

}  // namespace tulvitv::app::watch
