#pragma once
// The program's own per-frame input: SDL events are turned into this list, the raw-input hook
// rewrites it, and only then is it applied to Dear ImGui. ImGui 1.86 keeps no event queue of its
// own (it reads key and button state once per frame), so a key pressed and released within one
// frame would be lost; `split_frame` keeps every key and button to one change per frame and
// carries the rest to the next frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tulvitv::app {

// The keys the program knows by name. The values index ImGui's KeysDown array.
enum class Key : uint16_t {
  None = 0,
  ArrowDown, ArrowLeft, ArrowRight, ArrowUp,
  Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
  Minus, Plus, Equals, Slash, Comma, Period, Semicolon, Colon, Backslash, Questionmark,
  OpenBracket, CloseBracket, Backtick,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

// The key of a name ("ArrowDown", "Enter", "A", "5", "/", "+", "=", "-", …); nothing for a name
// the program does not know. Letters are upper case only, as the key table writes them.
std::optional<Key> key_from_name(std::string_view name);
std::string_view key_name(Key k);

struct Mods {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool command = false;  // the command modifier: Ctrl here (Cmd on a Mac keyboard)
  bool operator==(const Mods&) const = default;
};

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Rect {
  Vec2 min, max;
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  bool operator==(const Rect&) const = default;
};

struct KeyEvent {
  Key key = Key::None;
  bool pressed = true;
  bool repeat = false;
  Mods mods;
  bool operator==(const KeyEvent&) const = default;
};
enum class Button : uint8_t { Primary = 0, Secondary = 1, Middle = 2 };
struct PointerMoved {
  Vec2 pos;
  bool operator==(const PointerMoved&) const = default;
};
struct PointerButton {
  Vec2 pos;
  Button button = Button::Primary;
  bool pressed = true;
  Mods mods;
  bool operator==(const PointerButton&) const = default;
};
// The pointer left the window (or a touch ended).
struct PointerGone {
  bool operator==(const PointerGone&) const = default;
};
// Wheel delta in lines.
struct Wheel {
  Vec2 delta;
  bool operator==(const Wheel&) const = default;
};
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
// The window's picture, asked for by the check harness: 8-bit RGBA rows, top row first.
struct Screenshot {
  int width = 0, height = 0;
  std::shared_ptr<const std::vector<uint8_t>> rgba;
  bool operator==(const Screenshot&) const = default;
};

using Event = std::variant<KeyEvent, PointerMoved, PointerButton, PointerGone, Wheel, Text, Screenshot>;

// One frame's input as the runner hands it to the raw-input hook.
struct RawInput {
  std::vector<Event> events;
  std::optional<Rect> screen_rect;  // in points
  std::optional<double> time;       // seconds of the GUI clock
  bool focused = true;
};

inline bool is_key(const Event& e, Key k, bool pressed) {
  auto* ke = std::get_if<KeyEvent>(&e);
  return ke && ke->key == k && ke->pressed == pressed;
}
inline bool is_key(const Event& e, Key k) {
  auto* ke = std::get_if<KeyEvent>(&e);
  return ke && ke->key == k;
}

// Splits a frame's events so that no key and no pointer button changes state twice: the events
// up to (not including) the first one that would change an already changed key or button are
// applied now; that one and everything after it, in order, wait for the next frame. Key repeats
// change no state.
std::pair<std::vector<Event>, std::vector<Event>> split_frame(std::vector<Event> events);

// Zoom shortcuts found (and removed) in a frame's events: command + Plus or Equals, command +
// Minus, command + 0. The press and the release of such a key are both taken.
struct ZoomKeys {
  bool in = false, out = false, reset = false;
  bool any() const { return in || out || reset; }
};
ZoomKeys take_zoom_keys(std::vector<Event>& events);

}  // namespace tulvitv::app
