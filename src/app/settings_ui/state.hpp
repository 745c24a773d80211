#pragma once
// What the Settings screen and its pages keep between frames (app/settings_ui). The App holds one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/ids.hpp"
#include "app/settings_ui/jobs.hpp"
#include "apppages/apppages.hpp"

namespace tulvitv::app::settings_ui {

struct State {
  // Edit buffers of the Parental Control page's three PIN fields.
  std::string pin_current, pin_new, pin_again;
  // The last "Save PIN" result, shown under the fields.
  std::optional<std::string> pin_note;
  // The kind whose categories the Kids ticks list: 0 Live, 1 Movie, 2 Series.
  uint8_t settings_kind = 0;
  // The Providers page's rename editor: the entry it edits, and its text while it is open.
  size_t rename_index = 0;
  std::optional<std::string> rename_text;
  // The saved provider whose removal dialog is open.
  std::optional<size_t> remove_ask;
  // The folder chooser's answer while a chooser runs (the recordings folder).
  std::optional<FolderPick> folder_pick;
  // Whether the built-in player's library loads, asked once off the UI thread by the Playback page.
  PlayerAsk player_ask;
  // The changelog loader of the What's New page.
  apppages::WhatsNew whats_new;
  // The Troubleshooting page's "Reset App to Fresh Installation" asks for its confirmation.
  bool fresh_confirm = false;
  // The rename editor takes the keys on its next frame (set by "Rename").
  bool rename_focus = false;
  // TV layout: the list row that Right left for the page, to come back to; none while on the list.
  std::optional<ImGuiID> tv_right_from;
  // The page list's row ids as last drawn.
  std::vector<ImGuiID> list_rows;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::settings_ui
