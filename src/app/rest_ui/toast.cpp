// The toast layer: the one short message of the toast slot, above every screen.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/rest_ui/rest_ui.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/focus.hpp"

namespace tulvitv::app {

namespace {

// One floating note at the toast's place, `name` its toolkit window: wrapped text in a framed box
// that takes no pointer input, above the watching screen's control bar when that shows.
void note_box(const App& app, Gui& gui, const char* name, const std::string& text) {
  const look::Font f = look::med(16);
  const ImVec2 margin(20, 12);
  const float w = gui.screen.width(), h = gui.screen.height();
  // A long message wraps onto more lines instead of spreading over the whole width.
  const float wrap = std::max(std::min(w - 48, 600.0f) - margin.x * 2, 80.0f);
  look::note_text(text);
  ImFont* face = look::face(f);
  const ImVec2 ts = face ? face->CalcTextSizeA(f.size, FLT_MAX, wrap, text.data(), text.data() + text.size())
                         : look::text_extent(text, f);
  const ImVec2 size(std::ceil(ts.x) + margin.x * 2, std::ceil(ts.y) + margin.y * 2);
  ImVec2 at = rest_ui::toast_pos(w, h, rest_ui::narrow_window(w, h, gui.zoom), size);
  // Over the watching screen the note stands above the control bar, never on its buttons.
  const auto& watch = app.watching.watch;
  if (watch && watch->controls_shown && watch->controls_top > gui.screen.min.y)
    at.y = std::max(std::min(at.y, watch->controls_top - gui.screen.min.y - 12 - size.y), 0.0f);
  // A floating area that takes no pointer input: clicks reach the screen underneath.
  ImGui::SetNextWindowPos(ImVec2(gui.screen.min.x + at.x, gui.screen.min.y + at.y));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::panel2().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(look::rule()));
  if (ImGui::Begin(name, nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    focus::fixed_area();  // no window that Escape or the search keys wait for
    const ImVec2 p(ImGui::GetWindowPos().x + margin.x, ImGui::GetWindowPos().y + margin.y);
    if (face) ImGui::GetWindowDrawList()->AddText(face, f.size, p, look::text(), text.data(), text.data() + text.size(), wrap);
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

}  // namespace

// Draws the toast slot, and empties it when its time is up; in its place, while no toast shows,
// a failed profile save stays said until a save succeeds (Settings says it on its page instead).
// Every frame, on every screen.
void App::toast_layer(Gui& gui) {
  // The slot holds a time of the GUI clock; a toast is shown up to and including its expiry.
  if (signin.toast_slot && gui.time > signin.toast_slot->second) signin.toast_slot.reset();
  if (signin.toast_slot) {
    note_box(*this, gui, "toast", signin.toast_slot->first);
    // An expired toast must go on time even when nothing else asks for a frame.
    gui.repaint_after(0.3);
  } else if (save_error) {
    // Said on every screen, Settings too: its page's own line at the head scrolls away with a long
    // page, and the change that failed may be far down it.
    note_box(*this, gui, "save-failed", *save_error);
  }
}

}  // namespace tulvitv::app
