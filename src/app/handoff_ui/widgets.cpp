// The Move Settings widgets: number grid, its layer, QR code, body and progress lines.
#include "app/handoff_ui/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <qrcodegen.hpp>
#include <string>

#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/mytv/mytv.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "app/look/theme.hpp"
#include "platform/env.hpp"

namespace tulvitv::app::handoff_ui {

namespace {

// The grid's key moves go through the shell's jump slot: carried out at the start of the next
// frame, over the toolkit's own move.
void tv_jump(ImGuiID id, ImGuiWindow*) { mytv::tv_jump_to(id); }

// Seeding the hash with `area` gives the same id in every frame and from any window, so the
// functions here can find each other's stored flags and buttons.
ImGuiID sub_id(ImGuiID area, const char* what) { return ImHashStr(what, 0, area); }

// The grid's zoom: 1 in the phone and sideways layouts.
float grid_zoom(float zoom) { return (look::phone() || look::sideways() || zoom <= 0) ? 1.0f : zoom; }

// Centres the text both ways and rounds to whole coordinates: between 10 and 50, a text 17 wide
// starts at 22, not 21.5.
void text_mid(ImDrawList* dl, const look::Font& f, ImVec2 min, ImVec2 max, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round((min.x + max.x - sz.x) / 2), std::round((min.y + max.y - sz.y) / 2)), col, t);
}

}  // namespace

// Hashes the number as a single byte, so `n` must stay within 0 to 255: 257 would give the id of
// 1. The grid uses 1 to 72.
ImGuiID cell_id(ImGuiID area, int n) {
  const auto b = static_cast<uint8_t>(n);
  return ImHashData(&b, 1, area);
}
// The same id `number_grid` gives the enabled Continue button, which lets a key jump land on it.
ImGuiID continue_id(ImGuiID area) { return sub_id(area, "continue"); }
// Reads the flag that `number_grid` keeps between frames; false if it was never stored.
bool refused(ImGuiID area) { return kit::mem().ints.GetBool(sub_id(area, "refused"), false); }
ImGuiID layer_area() { return ImHashStr("handoff-numbers-grid"); }

// Draws the cells and the status row for one frame and changes `picks` directly. Returns the
// response of Continue, which is a working button only while six are picked, and whether Cancel
// was clicked. `entered` must be true only in the step's first frame, since it clears the refusal
// and moves focus to cell 1.
std::pair<kit::Response, bool> number_grid(ImGuiID area, Picks& picks, bool entered, float zoom) {
  // Comes before the cells, so that a jump queued in the last frame is carried out before they
  // look at focus.
  mytv::tv_jump_apply();
  ImGuiStorage& store = kit::mem().ints;
  const ImGuiID refused_key = sub_id(area, "refused"), first_key = sub_id(area, "focus-first");
  if (entered) {
    store.SetBool(refused_key, false);
    store.SetBool(first_key, true);
  }
  // Works once: the request is read and cleared together, so later frames leave focus where the
  // user has moved it.
  const bool focus_first = store.GetBool(first_key, false);
  if (focus_first) store.SetBool(first_key, false);

  const float s = grid_zoom(zoom);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float W = avail.x;
  // Leaves room for the status row: its 40 points, the 4 point spacer and the two item spacings
  // around them. With 600 available and a spacing of 6, the grid gets 544. Change this together
  // with the `Dummy` calls below the grid.
  const float H = avail.y - 40 - 2 * ImGui::GetStyle().ItemSpacing.y - 4;
  const GridLayout g = grid_layout(W, H, s);
  const ImGuiID cont_id = continue_id(area);
  // Taken before any click is handled, to tell whether Continue was already enabled when this
  // frame began.
  const bool six_before = picks.size() == handoff::PICKS;
  bool down_from_bottom = false;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const look::Font num_font = look::med(16);
  // Applies to the cells only; it is popped before the status row, whose height was worked out
  // with the normal spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(g.gap, g.gap));
  for (int row = 0; row < g.rows; ++row) {
    for (int col = 0; col < g.cols; ++col) {
      // Numbers run along the rows: with 12 columns, row 2 and column 3 (both from 0) hold 28.
      const int n = row * g.cols + col + 1;
      if (col) ImGui::SameLine();
      const ImGuiID id = cell_id(area, n);
      const kit::Response r = kit::sense(id, ImVec2(g.cell_w, g.cell_h));
      if (n == 1 && focus_first) kit::give_focus(id, window);
      // Read before the click is handled, so a clicked cell changes its look in the next frame,
      // while the count below changes at once.
      const bool picked = picks.has(n);
      if (r.clicked) {
        // A picked number can always be taken back. A seventh pick leaves the set alone and raises
        // the refusal, which stays until a pick changes or the step is entered anew.
        if (picked || picks.size() < handoff::PICKS) {
          picks.toggle(n);
          store.SetBool(refused_key, false);
        } else {
          store.SetBool(refused_key, true);
        }
      }
      const look::Color fill = picked ? look::gold() : (r.hovered || r.focused) ? look::panel2() : look::bg();
      dl->AddRectFilled(r.min, r.max, fill, 6);
      if (picked || r.focused) dl->AddRect(r.min, r.max, look::text(), 6, 0, 2);
      else dl->AddRect(r.min, r.max, look::faint(), 6, 0, 1);
      text_mid(dl, num_font, r.min, r.max, picked ? look::bg() : look::dim(), std::to_string(n));

      // Each arrow moves one cell and stops at the edges; with 12 columns, Down from 28 goes to
      // 40.
      if (r.focused) {
        if (kit::key_pressed(Key::ArrowLeft) && col > 0) tv_jump(cell_id(area, n - 1), window);
        if (kit::key_pressed(Key::ArrowRight) && col < g.cols - 1) tv_jump(cell_id(area, n + 1), window);
        if (kit::key_pressed(Key::ArrowUp) && row > 0) tv_jump(cell_id(area, n - g.cols), window);
        // In the bottom row Down is only noted, because whether Continue can take focus is decided
        // after all cells have handled their clicks.
        if (kit::key_pressed(Key::ArrowDown)) {
          if (row < g.rows - 1) tv_jump(cell_id(area, n + g.cols), window);
          else down_from_bottom = true;
        }
      }
      // The other moves stay where they are: ImGui's own navigation must not carry focus off the
      // grid's edges either.
      if (r.focused && !mytv::tv_jump_pending() && (kit::key_pressed(Key::ArrowLeft) || kit::key_pressed(Key::ArrowRight) ||
                                   kit::key_pressed(Key::ArrowUp) || kit::key_pressed(Key::ArrowDown)))
        tv_jump(id, window);
    }
  }
  ImGui::PopStyleVar();

  // Status line: the count or the refusal on the left, Cancel and Continue on the right.
  ImGui::Dummy(ImVec2(0, 4));
  // `strip` is the row's corner and `after` the place where layout goes on. The row is reserved
  // first, then the text and buttons are placed inside it by hand.
  const ImVec2 strip = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(W, 40));
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const bool refused = store.GetBool(refused_key, false);
  const std::string status = refused ? "Pick 6 - unpick one first"
                                     : std::to_string(picks.size()) + " of 6 picked";
  const look::Font status_font = look::med(15);
  const ImVec2 st = look::text_extent(status, status_font);
  look::draw_text(dl, status_font, ImVec2(strip.x, std::round(strip.y + (40 - st.y) / 2)), look::dim(), status);

  const bool six = picks.size() == handoff::PICKS;
  // Measured with the same label, icon and width as the buttons drawn below, so that both line up
  // from the right edge.
  const kit::ButtonLayout cont = kit::button_layout("Continue", look::NO_ICON, 120, 1);
  const kit::ButtonLayout canc = kit::button_layout("Cancel", look::NO_ICON, 0, 1);
  const float right = strip.x + W;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  kit::Response cont_r;
  // With fewer than six picked, the caller gets this response, whose id differs from that of
  // Continue.
  cont_r.id = sub_id(area, "buttons");
  ImGui::SetCursorScreenPos(ImVec2(right - cont.w, strip.y + (40 - cont.h) / 2));
  if (six) {
    cont_r = kit::button_id(cont_id, "Continue", look::NO_ICON, true, 120, 1);
  } else {
    settings_ui::button_if(false, "Continue", look::NO_ICON, true, 120, "Pick six numbers first");
  }
  // Placed leftwards from Continue: with `right` 600, Continue 120 wide, a gap of 8 and Cancel 80
  // wide, it starts at 392.
  ImGui::SetCursorScreenPos(ImVec2(right - cont.w - gap - canc.w, strip.y + (40 - canc.h) / 2));
  const bool cancelled = kit::button_k("Cancel", look::NO_ICON, false, 0, 1).clicked;
  // Undoes the cursor moves above. The empty `Dummy` gives ImGui an item at the new position,
  // which it expects after a move that may extend the window.
  ImGui::SetCursorScreenPos(after);
  ImGui::Dummy(ImVec2(0, 0));

  // Needs six picks both before and after the clicks, so Down in the very frame of the sixth pick
  // does not aim at a button that was not yet enabled.
  if (six && six_before && down_from_bottom) tv_jump(cont_id, window);
  return {cont_r, cancelled};
}

// Shows the grid as a modal over the whole display and has to be called in each frame of the step.
// It answers `OPEN` until the user confirms or leaves; the caller must then change step, because
// another call would open the popup again.
int grid_layer(float zoom, Picks& picks, bool entered, std::string_view prompt,
               std::optional<std::string_view> notice) {
  const ImGuiIO& io = ImGui::GetIO();
  const float z = zoom > 0 ? zoom : 1.0f;
  float m = 14;
  // The width is judged without zoom and the margin divided by it: 960 points at zoom 2 count as
  // 1920 and give 12, while 400 count as 800 and give 4.
  if (!look::phone() && !look::sideways()) m = io.DisplaySize.x * z >= 900 ? 24 / z : 8 / z;
  m = std::round(m);
  const char* name = "##handoff-numbers";
  if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 100.0f / 255.0f));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, look::bg().vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m, m));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoScrollWithMouse;
  int result = OPEN;
  if (ImGui::BeginPopupModal(name, nullptr, flags)) {
    // `number_grid` reads this spacing when it works out its height, so it stays pushed until the
    // grid is drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
    const look::Font pf = look::med(15);
    look::note_text(prompt);
    look::push_font(pf);
    ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
    ImGui::TextUnformatted(prompt.data(), prompt.data() + prompt.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // The prompt and notice come before the grid, which sizes itself to the height they leave.
    if (notice) say(*notice);
    auto [cont, cancelled] = number_grid(layer_area(), picks, entered, zoom);
    ImGui::PopStyleVar();
    if (cont.clicked && picks.size() == handoff::PICKS) result = CONFIRMED;
    else if (cancelled || kit::modal_dismissed()) result = CLOSED;
    // Has to run between `BeginPopupModal` and `EndPopup`, where the modal is the current popup.
    if (result != OPEN) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // Outside the `if`, since the styles were pushed whether or not the modal began.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return result;
}

std::optional<QrModules> qr_modules(std::string_view text) {
  try {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Bytes as they stand, so that the set-up page reads back exactly this address.
    std::vector<qrcodegen::QrSegment> segs;
    std::string t(text);
    // `makeSegments` reads up to the first NUL, so a text containing one is encoded from the full
    // byte list instead.
    segs = qrcodegen::QrSegment::makeSegments(t.c_str());
    if (t.find('\0') != std::string::npos) segs = {qrcodegen::QrSegment::makeBytes(bytes)};
    // Allows versions 1 to 40 and an automatic mask (-1). The final `false` keeps error correction
    // at medium even where a higher level would fit.
    const auto code = qrcodegen::QrCode::encodeSegments(segs, qrcodegen::QrCode::Ecc::MEDIUM, 1, 40, -1, false);
    QrModules q;
    q.size = code.getSize();
    q.dark.reserve(static_cast<size_t>(q.size * q.size));
    // Stored row by row, the order in which `qr` indexes it with `y * size + x`.
    for (int y = 0; y < q.size; ++y)
      for (int x = 0; x < q.size; ++x) q.dark.push_back(code.getModule(x, y));
    return q;
  } catch (const std::exception&) {
    return std::nullopt;  // too long for any version
  }
}

// The square is reserved before encoding, so the layout around it stays the same even if no code
// can be made.
void qr(std::string_view text, float side) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  auto q = qr_modules(text);
  if (!q) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + side, p.y + side), IM_COL32(255, 255, 255, 255), 6);
  // The 8 extra modules are the light border of 4 on each side that a QR code needs. Whole-point
  // modules keep the edges sharp: side 300 with 33 modules gives 7 points each, 231 in all,
  // centred in the square.
  const float mod = std::floor(side / static_cast<float>(q->size + 8));
  if (mod < 1) return;
  const float span = mod * static_cast<float>(q->size);
  const float ox = std::round(p.x + (side - span) / 2), oy = std::round(p.y + (side - span) / 2);
  for (int y = 0; y < q->size; ++y)
    for (int x = 0; x < q->size; ++x)
      if (q->dark[static_cast<size_t>(y * q->size + x)]) {
        const ImVec2 a(ox + static_cast<float>(x) * mod, oy + static_cast<float>(y) * mod);
        dl->AddRectFilled(a, ImVec2(a.x + mod, a.y + mod), IM_COL32(0, 0, 0, 255));
      }
}

// Wraps at the available width, at most 640 points. ImGui takes the wrap position in window
// coordinates, hence the added cursor position.
void say(std::string_view text) {
  const float w = std::min(ImGui::GetContentRegionAvail().x, 640.0f);
  look::note_text(text);
  look::push_font(look::med(17));
  ImGui::PushStyleColor(ImGuiCol_Text, look::text().vec4());
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// Spinner and text differ in height, so each is centred by itself in a row as tall as a framed
// control.
void working(std::string_view text) {
  const float row = ImGui::GetFrameHeight();
  const float y0 = ImGui::GetCursorPosY();
  const float lh = ImGui::GetTextLineHeight();
  ImGui::SetCursorPosY(y0 + (row - lh) / 2);
  kit::spinner(ImGui::GetTime(), look::dim());
  kit::want_frame(1.0 / 30);  // the spinner turns
  ImGui::SameLine();
  const look::Font f = look::med(16);
  const ImVec2 sz = look::text_extent(text, f);
  ImGui::SetCursorPosY(y0 + (row - sz.y) / 2);
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  // Moves on past the full row, so that what follows does not slide up beneath the shorter text.
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), y0 + row + ImGui::GetStyle().ItemSpacing.y));
}

bool cancel() {
  ImGui::Dummy(ImVec2(0, 4));
  return kit::button_k("Cancel", look::NO_ICON, false, 160, 1).clicked;
}

// Gives a step's main button focus on entry, but only where `KESTO_TV` is set. The response comes
// back unchanged, so callers can read `clicked` from the result.
kit::Response lead(kit::Response r, bool entered) {
  if (entered && platform::env().get("KESTO_TV")) kit::give_focus(r.id, r.window);
  return r;
}

}  // namespace tulvitv::app::handoff_ui
