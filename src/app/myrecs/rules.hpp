#pragma once
// The Recordings tab's list: rows built from the running capture, the schedules and the kept
// recordings of one account, their text line, the actions each offers, and the storage line.
// Plain decisions, testable without a window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "localrec/records.hpp"

namespace tulvitv::app::myrecs {

// The My recordings page's tabs, in strip order.
enum class Tab : uint8_t { Recordings = 0, Reminders = 1, Downloads = 2 };
inline constexpr std::string_view kTabLabels[3] = {"Recordings", "Reminders", "Downloads"};

// Where a row comes from.
enum class From { Saved = 0, Active = 1, Schedule = 2 };

// An action on a row. `Stop` stops the running capture, or removes a schedule.
enum class Do { Play = 0, Stop = 1, Delete = 2 };

struct Rec {
  From from = From::Saved;
  // The source record, copied.
  std::variant<localrec::LocalRecording, localrec::RecordingSchedule> source;
  std::string key;  // "d:{id}" for Saved and Active, "s:{id}" for Schedule
  std::string title;
  std::string channel;  // cleaned
  std::string status;   // "Recording" for Active
  int64_t start = 0;    // seconds since 1970
  uint64_t bytes = 0;   // Saved only

  // The row's second line: "News 24 · This computer · Saved · 2.3 GB".
  std::string line() const;
  // The actions in the order offered; `confirming` when this row's delete is armed.
  std::vector<std::pair<std::string, Do>> actions(bool confirming) const;
  // The record id (of the recording or the schedule).
  const std::string& id() const;
  // Whether the title is hidden by the parental lock.
  bool adult() const;
};

// The list, newest start first; the running capture stands for its own schedule entry.
std::vector<Rec> merge(const std::optional<localrec::LocalRecording>& active,
                       const std::vector<localrec::RecordingSchedule>& schedules,
                       const std::vector<localrec::LocalRecording>& recordings);

// "Using 2.5 GB of 10 GB set aside", with a warning when the free space runs short.
std::string storage_line(uint64_t used, uint64_t free);

// Decimal gigabytes with exactly one decimal ("2.3").
std::string gb1(uint64_t bytes);

// While adult titles are locked, an adult row shows this title and no channel.
inline constexpr std::string_view kLockedTitle = "Locked title";
// While `locked`, every adult row's title becomes "Locked title" and its channel goes.
void hide_locked(std::vector<Rec>& rows, bool locked);

}  // namespace tulvitv::app::myrecs
