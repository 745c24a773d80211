// The Playback page with its recording section, and the one place the recordings folder changes.
#include <imgui.h>

#include <filesystem>

#include "app/app.hpp"
#include "app/home/fonts.hpp"
#include "app/home/icons_paint.hpp"
#include "app/home/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/settings_ui/rules_pages.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "localrec/storage.hpp"
#include "mpv/api.hpp"

namespace tulvitv::app {

namespace {

using settings_ui::gap;

namespace su = settings_ui;

// A caption above a group of rows: semibold 15 in the text colour.
void caption(std::string_view text) {
  home::note_text(text);
  home::push_font(home::med(15));
  ImGui::PushStyleColor(ImGuiCol_Text, home::text().vec4());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// Choice rows; true when one was chosen (its write made).
bool rows(store::Store& s, const std::vector<su::Choice>& choices) {
  bool chosen = false;
  for (const su::Choice& c : choices)
    if (su::option_row(c.label, c.second, c.selected).clicked) {
      c.write(s);
      chosen = true;
    }
  return chosen;
}

}  // namespace

void App::playback_page(Gui& gui) {
  su::page_title("Playback");
  su::copy("Videos play inside TulviTV. Pick an outside player to open them there instead.");
  // The library is asked once per run, off this thread; until it answers, no second lines.
  std::function<su::PlayerAnswer()> ask = mpv_available ? mpv_available : std::function<su::PlayerAnswer()>(mpv::available);
  const su::PlayerCheck player = player_ask.get(ask, request_repaint);
  for (const su::Section& sec : su::playback_sections(store, player)) {
    su::subhead(sec.title);
    if (!sec.copy.empty()) su::copy(sec.copy);
    // Every choice saves, the one already selected too.
    if (rows(store, sec.rows)) save_store();
  }
  recording_section(gui);
}

void App::recording_section(Gui& gui) {
  su::subhead("Recording");
  su::copy("Start early and run late, for games that go long.");
  caption("Start early");
  if (rows(store, su::early_rows(store))) save_store();
  gap(6);
  caption("Keep recording after the show ends");
  if (rows(store, su::late_rows(store))) save_store();
  gap(6);
  caption("Save recordings to");
  su::copy(recorder ? recorder->root().string() : localrec::root().string());
  gap(4);

  const bool choosing = folder_pick.has_value();
  if (su::button_if(!choosing, choosing ? "Choosing\u2026" : "Choose Folder", home::NO_ICON, false, 0,
                    "The folder chooser is open")) {
    // A chooser thread that cannot start leaves the button live and changes nothing.
    folder_pick = su::start_pick([] { return localrec::pick_folder(); }, request_repaint);
  }
  if (!store.rec_dir.empty()) {
    ImGui::SameLine();
    if (live::button_k("Use the Default Folder", home::NO_ICON, false, 0, 1).clicked) recordings_to(gui, "");
  }
  su::copy("A network share works too. Recordings already saved stay where they are.");

  // The chooser's answer, taken only while this page is drawn.
  if (folder_pick) {
    std::optional<su::FolderAnswer> got;
    switch (folder_pick->try_recv(got)) {
      case su::FolderPick::Look::Waiting: gui.repaint_after(0.2); break;
      case su::FolderPick::Look::Gone: folder_pick.reset(); break;
      case su::FolderPick::Look::Got:
        folder_pick.reset();
        // A chooser that could not run says so; a cancelled one changes nothing.
        if (!*got) toast(gui, got->error());
        else if (**got) recordings_to(gui, std::move(***got));
        break;
    }
  }
}

// Moves the recorder to `folder` (empty text: the default storage root); a refusal is toasted
// in the recorder's words, a success stored in `rec_dir`, saved and toasted.
void App::recordings_to(const Gui& gui, std::string folder) {
  const std::filesystem::path target = folder.empty() ? localrec::root() : std::filesystem::path(folder);
  if (!recorder) {
    toast(gui, "Recordings can't be saved on this computer.");
    return;
  }
  if (auto moved = recorder->move_to(target); !moved) {
    toast(gui, moved.error());
    return;
  }
  store.rec_dir = std::move(folder);
  save_store();
  toast(gui, su::saved_to(target.string()));
}

}  // namespace tulvitv::app
