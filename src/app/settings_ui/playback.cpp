// The Playback page with its recording section, and the one place the recordings folder changes.
#include <imgui.h>

#include <filesystem>

#include "app/app.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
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
  look::note_text(text);
  look::push_font(look::med(15));
  ImGui::PushStyleColor(ImGuiCol_Text, look::text().vec4());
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

void settings_ui::playback_page(App& app, Gui& gui) {
  su::page_title("Playback");
  su::copy("Videos play inside TulviTV. Pick an outside player to open them there instead.");
  // The library is asked once per run, off this thread; until it answers, no second lines.
  // The watching state's seam answers for the player library where a test put one.
  std::function<su::PlayerAnswer()> ask = app.watching.mpv_available ? app.watching.mpv_available : std::function<su::PlayerAnswer()>(mpv::available);
  const su::PlayerCheck player = app.settings.player_ask.get(ask, request_repaint);
  for (const su::Section& sec : su::playback_sections(app.store, player)) {
    su::subhead(sec.title);
    if (!sec.copy.empty()) su::copy(sec.copy);
    // Every choice saves, the one already selected too.
    if (rows(app.store, sec.rows)) app.save_store();
  }
  recording_section(app, gui);
}

void settings_ui::recording_section(App& app, Gui& gui) {
  su::subhead("Recording");
  su::copy("Start early and run late, for games that go long.");
  caption("Start early");
  if (rows(app.store, su::early_rows(app.store))) app.save_store();
  gap(6);
  caption("Keep recording after the show ends");
  if (rows(app.store, su::late_rows(app.store))) app.save_store();
  gap(6);
  caption("Save recordings to");
  // The recorder (the recordings module's) knows the folder it records into.
  su::copy(app.recs.recorder ? app.recs.recorder->root().string() : localrec::root().string());
  gap(4);

  const bool choosing = app.settings.folder_pick.has_value();
  if (su::button_if(!choosing, choosing ? "Choosing\u2026" : "Choose Folder", look::NO_ICON, false, 0,
                    "The folder chooser is open")) {
    // A chooser thread that cannot start leaves the button live and changes nothing.
    app.settings.folder_pick = su::start_pick([] { return localrec::pick_folder(); }, request_repaint);
  }
  if (!app.store.rec_dir.empty()) {
    ImGui::SameLine();
    if (kit::button_k("Use the Default Folder", look::NO_ICON, false, 0, 1).clicked) recordings_to(app, gui, "");
  }
  su::copy("A network share works too. Recordings already saved stay where they are.");

  // The chooser's answer, taken only while this page is drawn.
  if (app.settings.folder_pick) {
    std::optional<su::FolderAnswer> got;
    switch (app.settings.folder_pick->try_recv(got)) {
      case su::FolderPick::Look::Waiting: gui.repaint_after(0.2); break;
      case su::FolderPick::Look::Gone: app.settings.folder_pick.reset(); break;
      case su::FolderPick::Look::Got:
        app.settings.folder_pick.reset();
        // A chooser that could not run says so; a cancelled one changes nothing.
        if (!*got) app.toast(gui, got->error());
        else if (**got) recordings_to(app, gui, std::move(***got));
        break;
    }
  }
}

// Moves the recorder to `folder` (empty text: the default storage root); a refusal is toasted
// in the recorder's words, a success stored in `rec_dir`, saved and toasted.
void settings_ui::recordings_to(App& app, const Gui& gui, std::string folder) {
  const std::filesystem::path target = folder.empty() ? localrec::root() : std::filesystem::path(folder);
  // The recorder moves its own folder and says why it cannot.
  if (!app.recs.recorder) {
    app.toast(gui, "Recordings can't be saved on this computer.");
    return;
  }
  if (auto moved = app.recs.recorder->move_to(target); !moved) {
    app.toast(gui, moved.error());
    return;
  }
  app.store.rec_dir = std::move(folder);
  app.save_store();
  app.toast(gui, su::saved_to(target.string()));
}

}  // namespace tulvitv::app
