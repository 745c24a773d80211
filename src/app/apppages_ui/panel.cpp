// The App & Updates panel and the update window.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "app/app.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/apppages_ui/rules.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/style.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "store/store.hpp"

namespace tulvitv::apppages {

namespace {

namespace look = app::look;

namespace kit = app::kit;
using app::apppages_ui::Line;

void label(std::string_view text, const look::Font& f, look::Color col, bool wrap = true) {
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  if (wrap) ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void line(const Line& l) { label(l.text, look::med(15), l.failure ? app::apppages_ui::FAILURE : look::text()); }

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

bool button(std::string_view text, bool primary = false) {
  return kit::button_k(text, look::NO_ICON, primary, 0, 1).clicked;
}

// A link: its address underlined in the hyperlink colour; a click (or OK) opens it in the browser.
void hyperlink(const std::string& url) {
  const look::Font f = look::med(15);
  const ImVec2 sz = look::text_extent(url, f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImGuiID id = ImGui::GetID("##privacy-link");
  const kit::Response r = kit::sense_rect(id, p, ImVec2(p.x + sz.x, p.y + sz.y), true);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const look::Color col = look::visuals().hyperlink;
  look::draw_text(dl, f, p, col.u32(), url);
  if (r.hovered || r.ring()) dl->AddLine(ImVec2(p.x, p.y + sz.y), ImVec2(p.x + sz.x, p.y + sz.y), col.u32(), 1);
  if (r.ring()) kit::inner_rect(dl, ImVec2(p.x - 3, p.y - 2), ImVec2(p.x + sz.x + 3, p.y + sz.y + 2), look::text(), 4, 2);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (r.clicked) SDL_OpenURL(url.c_str());
}

// The licence document as focusable blocks of twelve lines, monospace 12, at most 760 wide.
void licence_blocks(ImGuiID panel_id) {
  static const std::vector<std::string> blocks =
      app::apppages_ui::licence_blocks(app::apppages_ui::licence_document());
  const float w = std::min(ImGui::GetContentRegionAvail().x, 760.0f);
  const look::Font f{12, look::Family::Monospace};
  ImFont* face = look::face(f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec4 clip = dl->_ClipRectStack.back();
  const look::Color ink = look::text();
  // Laying out 200 KB of text is the bulk of the cost: the heights are kept while the width and
  // the face stay the same, so a frame only draws the blocks in view.
  static std::vector<float> heights;
  static float heights_w = -1;
  static const ImFont* heights_face = nullptr;
  if (heights_w != w || heights_face != face || heights.size() != blocks.size()) {
    heights.clear();
    for (const std::string& b : blocks)
      heights.push_back(face->CalcTextSizeA(f.size, FLT_MAX, w - 12, b.data(), b.data() + b.size()).y);
    heights_w = w;
    heights_face = face;
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::string& b = blocks[i];
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + w, p.y + heights[i] + 8);
    const ImGuiID id = ImHashData(&i, sizeof i, panel_id);
    // Focusable but not clickable: a click on a block does nothing.
    ImGui::ItemSize(ImVec2(w, q.y - p.y));
    const ImRect rect(p, q);
    if (!ImGui::ItemAdd(rect, id)) continue;  // clipped away: nothing to draw or register
    app::focus::note(id, p, q, ImGui::GetCurrentWindow());
    if (kit::has_focus(id)) dl->AddRectFilled(p, q, look::panel2().u32(), 4);
    if (q.y < clip.y || p.y > clip.w) continue;
    dl->AddText(face, f.size, ImVec2(p.x + 6, p.y + 4), ink.u32(), b.data(), b.data() + b.size(), w - 12);
  }
}

}  // namespace

bool UpdatesPanel::ui(app::Gui& gui) {
  (void)gui;
  ImGui::PushID("##updates-panel");
  const ImGuiID panel_id = ImGui::GetID("panel");
  label(app::apppages_ui::version_line(), look::med(16), look::text());
  label(app::apppages_ui::device_line(), look::med(16), look::text());
  gap(6);
  if (button("Check for Updates", true)) check_now(app::request_repaint);
  if (auto l = app::apppages_ui::check_line(check->get())) line(*l);

  gap(14);
  label("Tour", look::med(17), look::text());
  const bool tour = button("Show the First-Login Tour Again");

  gap(14);
  label("Privacy policy:", look::med(15), look::text(), false);
  ImGui::SameLine();
  hyperlink(app::apppages_ui::privacy_url());

  gap(14);
  ImGuiStorage* st = ImGui::GetStateStorage();
  const ImGuiID shown_key = ImHashStr("licences-shown", 0, panel_id);
  bool shown = st->GetBool(shown_key, false);
  if (button(shown ? "Hide Open-Source Licenses" : "Open-Source Licenses")) {
    shown = !shown;
    st->SetBool(shown_key, shown);
  }
  if (shown) {
    gap(4);
    const float w = std::min(ImGui::GetContentRegionAvail().x, 760.0f);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    label(app::apppages_ui::licence_notice(), look::med(14), look::text(), false);
    ImGui::PopTextWrapPos();
    gap(8);
    licence_blocks(panel_id);
  }
  ImGui::PopID();
  return tour;
}

uint32_t UpdatesPanel::windows_buttons(app::Gui& gui, const Release& r) {
  using app::apppages_ui::InstallButton;
  auto drawn = [](std::string_view text, bool primary) {
    const kit::Response b = kit::button_k(text, look::NO_ICON, primary, 0, 1);
    ImGui::SameLine();
    return b;
  };
  switch (app::apppages_ui::install_button(r, job->get())) {
    case InstallButton::Install: {
      const kit::Response b = drawn("Install", true);
      if (b.clicked) install(app::request_repaint, *r.exe_url, *r.exe_sha256, r.exe_size);
      return b.id;
    }
    case InstallButton::Cancel: {
      const kit::Response b = drawn("Cancel", false);
      if (b.clicked) cancel();
      return b.id;
    }
    case InstallButton::Download: {
      const kit::Response b = drawn("Download", true);
      if (b.clicked) SDL_OpenURL(r.exe_url->c_str());
      return b.id;
    }
    case InstallButton::Close:
      // The new version is running: this one closes.
      gui.close = true;
      break;
    case InstallButton::None:
      break;
  }
  return 0;
}

void UpdatesPanel::dialog(app::Gui& gui, bool permitted) {
  if (permitted) {
    if (auto wait = auto_check(store::now_ms(), app::request_repaint))
      gui.repaint_after(static_cast<double>(*wait) / 1000.0);
  }
  const Check::State state = check->get();
  const auto* found = std::get_if<Check::Found>(&state);
  if (!found) return;
  const Release& r = found->release;
  const bool escape = tv_back();

  const ImVec2 screen(gui.screen.width(), gui.screen.height());
  const float w = std::min(screen.x - 48, 560.0f);
  ImGui::SetNextWindowPos(ImVec2(gui.screen.min.x + screen.x / 2, gui.screen.min.y + screen.y / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0), ImVec2(w, FLT_MAX));
  // The two titles are two windows, so that the toolkit's record of each keeps its own name.
  const std::string title = std::string(app::apppages_ui::window_title(r)) + "##update-window";
  bool later = false;
  if (ImGui::Begin(title.c_str(), nullptr,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    label(app::apppages_ui::ready_line(r), look::med(16), look::text());
    if (r.release_notes) {
      gap(4);
      const look::Font nf = look::med(15);
      const std::string& notes = *r.release_notes;
      const float wrap = std::max(1.0f, ImGui::GetContentRegionAvail().x);
      const float notes_h = std::min(
          180.0f, look::face(nf)->CalcTextSizeA(nf.size, FLT_MAX, wrap, notes.data(), notes.data() + notes.size()).y + 8);
      ImGui::BeginChild("##notes", ImVec2(0, notes_h), false);
      label(*r.release_notes, look::med(15), look::dim());
      ImGui::EndChild();
    }
    if (auto l = app::apppages_ui::job_line(job->get(), r.exe_size)) line(*l);
    gap(6);
    const ImGuiID job_button = windows_buttons(gui, r);
    const kit::Response l = kit::button_k("Later", look::NO_ICON, false, 0, 1);
    later = l.clicked;
    // The remote starts on Later, and comes back to it whenever its focus is elsewhere; the
    // arrows may still move it to the job's button beside (Install, Cancel, Download).
    if (tv() && !kit::has_focus(l.id) && !(job_button != 0 && kit::has_focus(job_button)) && !later)
      kit::give_focus(l.id, l.window);
    // A download under way moves the line on: the window asks for frames while it shows it.
    if (std::holds_alternative<WinJob::Downloading>(job->get())) gui.repaint_after(0.25);
  }
  ImGui::End();
  if (later || escape) check->set(Check::Idle{});
}

}  // namespace tulvitv::apppages
