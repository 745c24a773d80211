#pragma once
// The sports schedule and the Live Sports & Events screen's state on the App (app/events_ui).
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/events_ui/game.hpp"
#include "app/kit/ids.hpp"
#include "events/event.hpp"
#include "sportsmatch/job.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// A sports schedule that could not be loaded, with the message the user sees.
struct ScheduleFailed {
  std::string message;
  bool operator==(const ScheduleFailed&) const = default;
};

namespace events_ui {

// One waiting alert: a copy of the reminder and when it reached the front (GUI clock, seconds).
struct Alert {
  store::Reminder reminder;
  double shown_at = 0;
  bool operator==(const Alert&) const = default;
};
// (stream id, start) of every reminder alerted in this run.
using Alerted = std::set<std::pair<int64_t, int64_t>>;
struct State {
  // The sports schedule: not requested yet, loaded, or the message of a failed first load. A
  // failed refresh keeps a loaded schedule. In demo mode `request_events` loads the made-up one.
  std::variant<std::monostate, events::Schedule, ScheduleFailed> schedule;
  // The slot every matching run leaves its result in, shared with the runs still going.
  std::shared_ptr<sportsmatch::MatchSlot> match_slot = std::make_shared<sportsmatch::MatchSlot>();
  // The generation of the most recently started run (0: none yet); only its result is adopted.
  uint64_t match_gen = 0;
  // The game the screen opens with its details: set by Home, emptied when another account signs in.
  std::optional<events::Event> event_open;
  // The screen is to open with `game`'s details (the caller then shows Live Sports & Events).
  void open_game(events::Event game) { event_open = std::move(game); }
  // The chosen league chip: "__all", "__mine" or a league text; kept across screens, never saved.
  std::string league_pick = std::string(kAll);
  // The Follow Teams dialog is shown (set by the header's follow button, cleared by the dialog).
  bool follow_open = false;
  // The followed teams when the Follow Teams dialog opened (taken on its first frame).
  std::optional<std::set<std::string>> follow_before;
  // The Follow Teams dialog's search text, kept from one opening to the next.
  std::string follow_query;
  // The header's Follow Teams button, where the remote's focus returns when the dialog closes.
  std::optional<ImGuiID> follow_button;
  // The game alerts waiting to show, the first on screen, and the reminders already alerted.
  std::vector<Alert> alert_queue;
  Alerted alerted;
  // Demo mode's one made-up alert was queued.
  bool alert_demo_done = false;
  // The shown card's "Dismiss" button (none before a card was drawn).
  std::optional<ImGuiID> alert_dismiss;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace events_ui
}  // namespace tulvitv::app
