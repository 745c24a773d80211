#pragma once
// The records of the Home page: what a tile, a tile row, a figure and a band row hold, and what
// activating one of them does. Built every frame by `App::home_sections`, `App::home_event_rows`,
// `App::home_ticker_items` and `App::home_up_next`, drawn by `App::home_tile` and
// `App::home_ticker`, carried out by `App::home_go`. No toolkit header: the rules in
// app/home/rules are tested without a window.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/kit/ids.hpp"
#include "events/event.hpp"
#include "store/store.hpp"

namespace tulvitv::app {
enum class Screen : uint8_t;
}

namespace tulvitv::app::home {

// What activating a Home target does. Copying one copies the game or resume record it holds.
struct GoChannel {  // play a live channel
  int64_t id = 0;
  bool operator==(const GoChannel&) const = default;
};
struct GoEvent {  // open a game on the Live Sports & Events screen
  events::Event game;
  bool operator==(const GoEvent&) const = default;
};
struct GoResume {  // play a film or an episode from where it stopped
  store::Resume entry;
  bool operator==(const GoResume&) const = default;
};
struct GoSeries {  // open a series
  int64_t id = 0;
  bool operator==(const GoSeries&) const = default;
};
struct TickGo {
  using Channel = GoChannel;
  using Event = GoEvent;
  using Resume = GoResume;
  using Series = GoSeries;
  std::variant<Channel, Event, Resume, Series> v;

  bool operator==(const TickGo&) const = default;
};

// The action's name, shown as the tooltip of a row: "Watch now", "Open in Live Sports",
// "Continue", "Open".
std::string_view action_name(const TickGo& go);

// One figure of a tile.
struct Stat {
  std::string value;   // a count, "…" (unknown), "—" (failed) or "Refresh in Progress"
  std::string label;   // the word under the figure
  std::string logo;    // a league logo's address, or empty
  bool live = false;   // counts something on now
  bool pending = false;  // exactly when `value` is "Refresh in Progress"
  bool operator==(const Stat&) const = default;
};

// One row inside a tile.
struct NowRow {
  std::optional<TickGo> go;
  std::string head;
  std::string body;
  bool has_progress = false;
  float progress = 0;  // 0 … 1
  bool live = false;
  bool operator==(const NowRow&) const = default;
};

// One tile of the Home page.
struct Section {
  std::optional<TickGo> go;  // what the subtitle line does
  std::string subtitle;
  std::vector<Stat> stats;
  std::string title;
  bool off = false;          // its screen is switched off: drawn dimmed, takes nothing
  Screen screen{};
  bool operator==(const Section&) const = default;
};

// One row of an ON NOW or UP NEXT band.
struct TickItem {
  TickGo go;
  std::string head;
  std::string body;
  bool live = false;
  bool operator==(const TickItem&) const = default;
};

// A rectangle in points.
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float w() const { return x1 - x0; }
  float h() const { return y1 - y0; }
  bool operator==(const Box&) const = default;
};

// What the Home page works out once and keeps while its inputs stay the same: the events listed
// in the current second, and the Kids channels of the Live catalogue (a catalogue may hold
// hundreds of thousands of channels; it is walked again only when it or the Kids choices change).
struct Memo {
  int64_t listed_at = -1;
  const void* listed_schedule = nullptr;
  size_t listed_schedule_n = 0;
  const void* listed_live = nullptr;
  size_t listed_live_n = 0;
  std::vector<events::Event> listed;

  bool kids_valid = false;
  const void* kids_live = nullptr;
  size_t kids_live_n = 0;
  bool kids_mode = false, kids_unlocked = false;
  std::set<std::string> kids_on, kids_off;
  std::vector<int64_t> kids;
};

// One band row or tile target made interactive by Home.
struct Hit {
  ImGuiID id = 0;
  Box box;
  TickGo go;
};

// A tile as `App::home_tile` drew it: its band of rows and the targets on it.
struct TileOut {
  Box band;
  std::vector<std::pair<Box, TickGo>> targets;
};

inline constexpr std::string_view REFRESHING = "Refresh in Progress";
inline constexpr std::string_view UNKNOWN = "\xE2\x80\xA6";  // "…"
inline constexpr std::string_view FAILED = "\xE2\x80\x94";   // "—"

}  // namespace tulvitv::app::home
