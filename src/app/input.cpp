/*
 * Translates between key names and key values, and rearranges one frame's event list before
 * widgets see it. Both name lookups walk a single constant table from the top, so the order of its
 * entries decides which name a key gets back. The two event functions keep nothing between calls:
 * one takes the list over and returns it cut in two, the other edits the caller's list in place.
 * In each, the events that stay keep their order.
 */
#include "app/input.hpp"

#include <array>
#include <set>

namespace tulvitv::app {

namespace {

struct Named {
  std::string_view name;
  Key key;
};

// Canonical names first (the ones `key_name` gives), then aliases.
constexpr std::array NAMES{
    Named{"ArrowDown", Key::ArrowDown}, Named{"ArrowLeft", Key::ArrowLeft},
    Named{"ArrowRight", Key::ArrowRight}, Named{"ArrowUp", Key::ArrowUp},
    Named{"Escape", Key::Escape}, Named{"Tab", Key::Tab}, Named{"Backspace", Key::Backspace},
    Named{"Enter", Key::Enter}, Named{"Space", Key::Space}, Named{"Insert", Key::Insert},
    Named{"Delete", Key::Delete}, Named{"Home", Key::Home}, Named{"End", Key::End},
    Named{"PageUp", Key::PageUp}, Named{"PageDown", Key::PageDown}, Named{"Minus", Key::Minus},
    Named{"Plus", Key::Plus}, Named{"Equals", Key::Equals}, Named{"Slash", Key::Slash},
    Named{"Comma", Key::Comma}, Named{"Period", Key::Period}, Named{"Semicolon", Key::Semicolon},
    Named{"Colon", Key::Colon}, Named{"Backslash", Key::Backslash},
    Named{"Questionmark", Key::Questionmark}, Named{"OpenBracket", Key::OpenBracket},
    Named{"CloseBracket", Key::CloseBracket}, Named{"Backtick", Key::Backtick},
    Named{"0", Key::Num0}, Named{"1", Key::Num1}, Named{"2", Key::Num2}, Named{"3", Key::Num3},
    Named{"4", Key::Num4}, Named{"5", Key::Num5}, Named{"6", Key::Num6}, Named{"7", Key::Num7},
    Named{"8", Key::Num8}, Named{"9", Key::Num9},
    Named{"A", Key::A}, Named{"B", Key::B}, Named{"C", Key::C}, Named{"D", Key::D},
    Named{"E", Key::E}, Named{"F", Key::F}, Named{"G", Key::G}, Named{"H", Key::H},
    Named{"I", Key::I}, Named{"J", Key::J}, Named{"K", Key::K}, Named{"L", Key::L},
    Named{"M", Key::M}, Named{"N", Key::N}, Named{"O", Key::O}, Named{"P", Key::P},
    Named{"Q", Key::Q}, Named{"R", Key::R}, Named{"S", Key::S}, Named{"T", Key::T},
    Named{"U", Key::U}, Named{"V", Key::V}, Named{"W", Key::W}, Named{"X", Key::X},
    Named{"Y", Key::Y}, Named{"Z", Key::Z},
    Named{"F1", Key::F1}, Named{"F2", Key::F2}, Named{"F3", Key::F3}, Named{"F4", Key::F4},
    Named{"F5", Key::F5}, Named{"F6", Key::F6}, Named{"F7", Key::F7}, Named{"F8", Key::F8},
    Named{"F9", Key::F9}, Named{"F10", Key::F10}, Named{"F11", Key::F11}, Named{"F12", Key::F12},
    // Aliases.
    Named{"Down", Key::ArrowDown}, Named{"Left", Key::ArrowLeft}, Named{"Right", Key::ArrowRight},
    Named{"Up", Key::ArrowUp}, Named{"Esc", Key::Escape}, Named{"Return", Key::Enter},
    Named{"Num0", Key::Num0}, Named{"Num1", Key::Num1}, Named{"Num2", Key::Num2},
    Named{"Num3", Key::Num3}, Named{"Num4", Key::Num4}, Named{"Num5", Key::Num5},
    Named{"Num6", Key::Num6}, Named{"Num7", Key::Num7}, Named{"Num8", Key::Num8},
    Named{"Num9", Key::Num9}, Named{"-", Key::Minus}, Named{"+", Key::Plus},
    Named{"=", Key::Equals}, Named{"/", Key::Slash}, Named{",", Key::Comma},
    Named{".", Key::Period}, Named{";", Key::Semicolon}, Named{":", Key::Colon},
    Named{"\\", Key::Backslash}, Named{"?", Key::Questionmark}, Named{"[", Key::OpenBracket},
    Named{"]", Key::CloseBracket}, Named{"`", Key::Backtick},
};

}  // namespace

// The whole name must match, case included, so "enter" finds nothing while "Enter" and its alias
// "Return" both give Key::Enter.
std::optional<Key> key_from_name(std::string_view name) {
  for (const auto& n : NAMES)
    if (n.name == name) return n.key;
  return std::nullopt;
}

// The first entry with the key wins, so Key::Minus gives "Minus" and not "-"; an alias placed
// above its canonical name would change the result. Key::None has no entry and gives an empty
// view.
std::string_view key_name(Key k) {
  for (const auto& n : NAMES)
    if (n.key == k) return n.name;
  return "";
}

// For A down, pointer moved, A up, B down, the second A event sets the cut to 2: the first two
// events are returned for now, and A up and B down for later.
std::pair<std::vector<Event>, std::vector<Event>> split_frame(std::vector<Event> events) {
  std::set<Key> keys;
  std::set<Button> buttons;
  size_t cut = events.size();
  for (size_t i = 0; i < events.size() && cut == events.size(); ++i) {
    if (auto* k = std::get_if<KeyEvent>(&events[i])) {
      // Repeats are not entered in the set, so a held key's repeats never force a cut.
      if (k->repeat) continue;
      if (!keys.insert(k->key).second) cut = i;
    } else if (auto* b = std::get_if<PointerButton>(&events[i])) {
      if (!buttons.insert(b->button).second) cut = i;
    }
  }
  // The tail has to be moved out before the resize below destroys those elements. With no cut the
  // range is empty and so is the second list.
  std::vector<Event> later(std::make_move_iterator(events.begin() + static_cast<long>(cut)),
                           std::make_move_iterator(events.end()));
  events.resize(cut);
  return {std::move(events), std::move(later)};
}

ZoomKeys take_zoom_keys(std::vector<Event>& events) {
  ZoomKeys z;
  std::vector<Event> kept;
  kept.reserve(events.size());
  // A release of a key whose press was taken is taken too, so that no widget sees half a key.
  std::set<Key> taken;
  for (auto& e : events) {
    if (auto* k = std::get_if<KeyEvent>(&e)) {
      // Equals counts as zooming in because on many keyboards plus is the shifted equals key.
      bool zoom_key = k->key == Key::Plus || k->key == Key::Equals || k->key == Key::Minus ||
                      k->key == Key::Num0;
      if (zoom_key && k->pressed && k->mods.command) {
        // A repeat sets no flag, so holding the keys zooms once, but it is still removed from the
        // list.
        if (!k->repeat) {
          if (k->key == Key::Num0) z.reset = true;
          else if (k->key == Key::Minus) z.out = true;
          else z.in = true;
        }
        taken.insert(k->key);
        continue;
      }
      if (zoom_key && !k->pressed && taken.count(k->key)) continue;
    }
    kept.push_back(std::move(e));
  }
  events = std::move(kept);
  return z;
}

}  // namespace tulvitv::app
