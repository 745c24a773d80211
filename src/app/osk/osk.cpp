// The on-screen keyboard.
#include "app/osk/osk.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app::osk {

namespace {

// Lets arrow keys, Enter and Escape type into the text field being edited. tick decides whether
// the keyboard is shown and resets it when the field changes; while it is shown, input takes those
// keys out of the event list, moves the selection with step, and adds the text or key events that
// press stands for; ui draws the result. They share the Osk, whose row and col name the selected
// key. step and ui both take their geometry from row_spans, so movement matches what is drawn.
constexpr std::array<std::string_view, 4> LETTERS{"1234567890", "qwertyuiop", "asdfghjkl@", "zxcvbnm._-"};
// Each row here and in LETTERS has ten characters, one per column; for a shorter row press would
// give spaces and label an empty caption.
constexpr std::array<std::string_view, 4> SYMBOLS{"!@#$%^&*()", "-_=+[]{}<>", "/\\|:;'\",.?", "`~.@:/-_*#"};
constexpr std::string_view DIGITS = "1234567890";

constexpr double WAIT = 0.5;  // seconds between a field's focus and the keyboard

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

KeyEvent key(Key k, bool pressed, Mods m = {}) { return KeyEvent{k, pressed, false, m}; }

}  // namespace

// Widths count in columns and add up to ten, like the rows above: 1.5 + 1.5 + 2.5 + 1.5 + 1.5 +
// 1.5, and 3 + 3.5 + 3.5 for digits.
std::vector<std::pair<Press::Kind, look::Span>> bottom_row(bool digits) {
  using K = Press::Kind;
  static const std::array<std::pair<K, float>, 6> letters{{{K::Shift, 1.5f}, {K::Symbols, 1.5f}, {K::Char, 2.5f},
                                                           {K::Clear, 1.5f}, {K::Delete, 1.5f}, {K::Enter, 1.5f}}};
  static const std::array<std::pair<K, float>, 3> pad{{{K::Clear, 3.0f}, {K::Delete, 3.5f}, {K::Enter, 3.5f}}};
  if (digits) return look::spans_of<K>(std::span<const std::pair<K, float>>(pad), 0);
  return look::spans_of<K>(std::span<const std::pair<K, float>>(letters), 0);
}

std::vector<look::Span> Osk::spans() { return look::even_spans(0, 10); }

std::vector<look::Span> Osk::row_spans(unsigned r) const {
  if (r < bottom()) return spans();
  std::vector<look::Span> out;
  for (const auto& [kind, span] : bottom_row(digits)) out.push_back(span);
  return out;
}

void Osk::step(Arrow a) {
  if (strip_focus) {
    size_t& i = *strip_focus;
    switch (a) {
      // step enters the strip only from row 0 and leaves row and col alone, so Down returns to the
      // key that was selected before.
      case Arrow::Down: strip_focus.reset(); break;
      case Arrow::Left: if (i > 0) --i; break;
      case Arrow::Right: if (i + 1 < strip_len) ++i; break;
      case Arrow::Up: break;
    }
    return;
  }
  if (a == Arrow::Up && row == 0 && strip_len > 0) {
    strip_focus = 0;
    return;
  }
  const std::vector<look::Span> here = row_spans(row);
  const unsigned c = static_cast<unsigned>(here.size());
  if (col >= c) col = c - 1;
  if (a == Arrow::Left) {
    // Adding c first keeps the unsigned column from going below zero: with ten keys, column 0
    // gives (0 + 10 - 1) % 10 = 9.
    col = (col + c - 1) % c;
    return;
  }
  if (a == Arrow::Right) {
    col = (col + 1) % c;
    return;
  }
  const unsigned target = a == Arrow::Down ? std::min(row + 1, bottom()) : (row > 0 ? row - 1 : 0);
  // Up and Down go to the first key whose right edge lies past this key's centre. From column 4
  // the centre is 4.5, which on the bottom row falls in Space, spanning 3 to 5.5; going up again,
  // its centre 4.25 leads back to column 4.
  const float centre = here[col].start + here[col].width / 2;
  const std::vector<look::Span> there = row_spans(target);
  unsigned pick = 0;
  for (unsigned i = 0; i < there.size(); ++i)
    if (there[i].start + there[i].width > centre) {
      pick = i;
      break;
    }
  row = target;
  col = pick;
}

Press Osk::press() const {
  if (row >= bottom()) {
    const auto keys = bottom_row(digits);
    const auto kind = keys[std::min<size_t>(col, keys.size() - 1)].first;
    return Press{kind, kind == Press::Char ? ' ' : '\0'};
  }
  const std::string_view text = digits ? DIGITS : (symbols ? SYMBOLS[row] : LETTERS[row]);
  char c = col < text.size() ? text[col] : ' ';
  if (shift && !digits) c = upper(c);
  return Press{Press::Char, c};
}

std::string Osk::label(unsigned r, unsigned c) const {
  if (r >= bottom()) {
    const auto keys = bottom_row(digits);
    if (c >= keys.size()) return "";
    switch (keys[c].first) {
      case Press::Char: return "Space";
      case Press::Shift: return "Shift";
      case Press::Symbols: return symbols ? "abc" : "#+=";
      case Press::Clear: return "Clear";
      case Press::Delete: return "Delete";
      case Press::Enter: return "Enter";
    }
    return "";
  }
  const std::string_view text = digits ? DIGITS : (symbols ? SYMBOLS[r] : LETTERS[r]);
  if (c >= text.size()) return "";
  char ch = text[c];
  if (shift && !digits && !symbols) ch = upper(ch);
  return std::string(1, ch);
}

float panel_height(bool digits) {
  const float rows = digits ? 2 : 5;
  // Rows are 44 high with 6 between them and 14 above and below: five rows give 220 + 24 + 28 =
  // 272, two give 122. ui places its rows by the same numbers.
  return 44 * rows + 6 * (rows - 1) + 28;
}

float lift_target(std::optional<float> field_bottom, bool kb_shown, float lift, float kb_top) {
  if (!field_bottom || !kb_shown) return 0;
  // field_bottom is measured with the current lift applied, so lift is added back; otherwise the
  // target would change as the field moves. With kb_top 500 and an unlifted bottom of 700 the
  // target is 214, and once lifted, 486 + 214 + 14 - 500 is 214 again.
  return std::max(0.0f, *field_bottom + lift + 14 - kb_top);
}

void want_digits(ImGuiID id) { kit::mem().digits = id; }
std::optional<ImGuiID> digits_field() { return kit::mem().digits; }

void input(Osk& k, std::vector<Event>& events) {
  auto taken = [](const Event& e) {
    auto* ke = std::get_if<KeyEvent>(&e);
    return ke && (ke->key == Key::ArrowDown || ke->key == Key::ArrowLeft || ke->key == Key::ArrowRight ||
                  ke->key == Key::ArrowUp || ke->key == Key::Enter || ke->key == Key::Escape);
  };
  if (!k.shown) {
    // After Back, the next OK brings the keyboard back and is not delivered to the field.
    const bool ok = std::any_of(events.begin(), events.end(), [](const Event& e) { return is_key(e, Key::Enter, true); });
    if (k.dismissed && ok) {
      k.dismissed = false;
      std::erase_if(events, [](const Event& e) { return is_key(e, Key::Enter); });
    }
    return;
  }
  // Emitted events are kept apart and appended after the loop, so the Enter meant for the field is
  // not taken as another press of the selected key.
  std::vector<Event> kept, emitted;
  kept.reserve(events.size());
  for (Event& e : events) {
    if (!taken(e)) {
      kept.push_back(std::move(e));
      continue;
    }
    const KeyEvent& ke = std::get<KeyEvent>(e);
    if (!ke.pressed) continue;
    switch (ke.key) {
      case Key::Escape:
        // dismissed keeps tick from showing the keyboard again until Enter is pressed or the field
        // changes.
        k.dismissed = true;
        k.shown = false;
        k.strip_focus.reset();
        break;
      case Key::ArrowDown: k.step(Arrow::Down); break;
      case Key::ArrowLeft: k.step(Arrow::Left); break;
      case Key::ArrowRight: k.step(Arrow::Right); break;
      case Key::ArrowUp: k.step(Arrow::Up); break;
      case Key::Enter: {
        if (k.strip_focus) {
          k.strip_pick = k.strip_focus;
          break;
        }
        const Press p = k.press();
        switch (p.kind) {
          case Press::Char:
            emitted.push_back(Text{std::string(1, p.ch)});
            (k.digits ? k.last_digits : k.last_letters) = Pos{k.row, k.col};
            // Shift lasts for one character, while the symbols page stays on after typing.
            k.shift = false;
            break;
          case Press::Shift: k.shift = !k.shift; break;
          case Press::Symbols: k.symbols = !k.symbols; break;
          case Press::Clear: {
            // Clear is sent as select-all and Backspace, so the field empties itself through its
            // own editing.
            Mods cmd;
            cmd.command = true;
            emitted.push_back(key(Key::A, true, cmd));
            emitted.push_back(key(Key::A, false, cmd));
            emitted.push_back(key(Key::Backspace, true));
            emitted.push_back(key(Key::Backspace, false));
            break;
          }
          case Press::Delete:
            emitted.push_back(key(Key::Backspace, true));
            emitted.push_back(key(Key::Backspace, false));
            break;
          case Press::Enter:
            emitted.push_back(key(Key::Enter, true));
            emitted.push_back(key(Key::Enter, false));
            break;
        }
        break;
      }
      default: break;
    }
  }
  for (Event& e : emitted) kept.push_back(std::move(e));
  events = std::move(kept);
}

std::optional<ImGuiID> active_field() {
  ImGuiContext& g = *GImGui;
  // A text field that is being edited holds the active id and asks for text input.
  if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId) return g.ActiveId;
  return std::nullopt;
}

std::optional<double> tick(Osk& k, const TickIn& in) {
  if ((in.active && in.active != k.field) || (!in.active && k.field)) {
    k.digits = in.active && in.digits_for_active;
    const std::optional<Pos> last = k.digits ? k.last_digits : k.last_letters;
    const Pos start = k.digits ? Pos{0, 0} : Pos{2, 4};
    // Letters and digits remember separate positions because their grids differ. With none
    // remembered, the start is row 2, column 4, the letter g, or the digit 1.
    std::tie(k.row, k.col) = last.value_or(start);
    k.strip_focus.reset();
    k.strip_pick.reset();
    k.field = in.active;
    k.since = in.now;
    k.strip_len = 0;
    k.dismissed = k.shown = k.shift = k.symbols = false;
  }
  const bool eligible = in.tv && in.active && !in.pointer_mode;
  k.shown = eligible && !k.dismissed && in.now >= k.since + WAIT;
  // While the wait runs, the remaining seconds are returned: focus at 10.0 and now at 10.2 leave
  // 0.3.
  if (in.active && k.since + WAIT > in.now) return k.since + WAIT - in.now;
  return std::nullopt;
}

std::optional<double> tick(Osk& k, bool tv, bool pointer_mode) {
  TickIn in;
  in.active = active_field();
  // Without the first test, two empty optionals would compare equal.
  in.digits_for_active = in.active && digits_field() == in.active;
  in.tv = tv;
  in.pointer_mode = pointer_mode;
  in.now = ImGui::GetTime();
  return tick(k, in);
}

void ui(const Osk& k) {
  if (!k.shown) return;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const float H = panel_height(k.digits), top = screen.y - H;
  // Drawn on the foreground list: the panel takes no pointer input.
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(ImVec2(0, top), ImVec2(screen.x, screen.y), look::panel());
  dl->AddLine(ImVec2(0, top + 0.5f), ImVec2(screen.x, top + 0.5f), look::rule(), 1);
  // Ten keys and nine gaps of 6 fill I: at its largest, 892, K is (892 - 54) / 10 = 83.8.
  const float I = std::min(screen.x, 920.0f) - 28, K = (I - 54) / 10;
  const float left = (screen.x - I) / 2;
  for (unsigned r = 0; r < k.rows(); ++r) {
    const float y = top + 14 + 50 * static_cast<float>(r);
    const std::vector<look::Span> spans = k.row_spans(r);
    const look::Font f = look::med(r < k.bottom() ? 20 : 16);
    for (unsigned c = 0; c < spans.size(); ++c) {
      const float x = left + spans[c].start * (K + 6);
      // A wide key also covers the gaps it spans: with K = 83.8, width 1.5 gives 125.7 + 3 =
      // 128.7, and the next key starts at 134.7, again 6 further on.
      const float w = spans[c].width * K + (spans[c].width - 1) * 6;
      const ImVec2 min(x, y), max(x + w, y + 44);
      const bool lit = r == k.row && c == k.col && !k.strip_focus;
      dl->AddRectFilled(min, max, lit ? look::text() : look::panel2(), 4);
      // Column 0 of the letters' bottom row is Shift in bottom_row, so a change of that order must
      // be matched here.
      const bool shift_key = r == k.bottom() && !k.digits && c == 0;
      if (shift_key && k.shift && !lit) dl->AddRect(ImVec2(min.x + 1, min.y + 1), ImVec2(max.x - 1, max.y - 1), look::text(), 4, 0, 2);
      const std::string text = k.label(r, c);
      const ImVec2 sz = look::text_extent(text, f);
      look::draw_text(dl, f, ImVec2(x + (w - sz.x) / 2, y + (44 - sz.y) / 2), lit ? look::bg() : look::text(), text);
    }
  }
}

}  // namespace tulvitv::app::osk
