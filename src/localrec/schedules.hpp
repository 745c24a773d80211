#pragma once
// The recorder's operations for the screens that start or plan recordings: the guide's record
// entry, recording or scheduling a programme, the record menu of a live channel, the padded end,
// removing a schedule and the signed-in owner's share. UI thread only, like the recorder; each
// takes the recorder's lock only for its own read or change. The texts they answer are toasts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "localrec/recorder.hpp"

namespace tulvitv::localrec {

// The short local clock text of a stamp in ms, "9:05 PM"; empty when the stamp is no date.
std::string clock(int64_t ms);

// The guide's record entry of a programme (times in ms): none once it has ended or on a device
// that is too small.
std::optional<std::string> guide_label(Recorder& rec, int64_t start_ms, int64_t end_ms);

// Records the rest of a programme that has begun, or schedules a future one.
std::string record_programme(Recorder& rec, const api::Account& account, int64_t stream_id,
                             const std::string& channel, const std::string& title, int64_t start_ms,
                             int64_t end_ms, bool adult);

// One entry of a live channel's record menu.
struct MenuEntry {
  std::string label;  // "30 Minutes", "●  This Show: News", …
  std::string hover;
  std::string title;  // the recording's title
  std::string said;   // how the message names the length: "for 2 h", "until 9:05 PM"
  int64_t duration_ms = 0;
  bool yields = false;
  bool operator==(const MenuEntry&) const = default;
};

// A live channel's record menu: the storage notice alone on a device that is too small, else the
// entries in menu order.
struct RecordMenu {
  std::optional<std::string> notice;
  std::vector<MenuEntry> entries;
};

// `on_now` is the programme on now: (title, end ms).
RecordMenu record_menu(Recorder& rec, const std::string& channel,
                       const std::optional<std::pair<std::string, int64_t>>& on_now);
// Starts the entry picked; `yield_at` is the end of the programme on now (0 without one).
std::string record_pick(Recorder& rec, const api::Account& account, int64_t stream_id, const std::string& channel,
                        bool adult, const MenuEntry& picked, int64_t yield_at);

// The programme's end with the late padding, cut at the earliest scheduled start within it.
int64_t late_end(const Recorder& rec, int64_t end_ms);

// Removes every schedule with this id and saves the list (also when nothing matched).
void remove_schedule(Recorder& rec, std::string_view id);

// The owner's share of the recorder, for the My recordings page.
struct Mine {
  std::vector<RecordingSchedule> schedules;  // earliest `startMs` first
  std::optional<LocalRecording> active;      // the running capture, when it is the owner's
  std::vector<LocalRecording> recordings;    // newest first, never the running capture
};
// Without an account: the records whose owner is empty.
Mine mine(const Recorder& rec, const std::optional<api::Account>& account);

}  // namespace tulvitv::localrec
