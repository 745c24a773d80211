#pragma once
// The search screen's plain decisions: the start text of a game, the caption block, Enter's
// target, the rows of the keyboard strip, the box width and the number of live channels the
// empty box shows. No window needed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "app/search/finders.hpp"
#include "events/event.hpp"

// The toolkit's widget id, repeated as its own typedef so that plain code needs no toolkit header.
typedef unsigned int ImGuiID;

namespace tulvitv::app::search {

// A game's start: the local clock time when it starts today, else "{day} {time}".
std::string starts(const events::Event& e, int64_t now);

// A game card's first line: whether the LIVE badge shows, and the text after it ("{start} · "
// when not live, then the league's short label).
struct GameLine {
  bool live = false;
  std::string text;
  bool operator==(const GameLine&) const = default;
};
GameLine game_line(const events::Event& e, int64_t now);

// The length in characters (code points) of UTF-8 text.
size_t chars(std::string_view text);

// The caption block above the results.
struct Caption {
  enum class Kind : uint8_t { DidYouMean, Count, Nothing } kind = Kind::Count;
  std::string head;  // "Did you mean", the count line or "Nothing found for “…”"
  std::string body;  // the second line (none for the count line)
};
// `kinds` holds the sizes of the Live, Movie and Series lists; `loading`: a catalogue still loads.
Caption caption(size_t total, bool fuzzy, std::string_view raw, std::array<size_t, 3> kinds, bool tv, bool loading);

// The result lists of one query, in the screen's order.
struct Lists {
  ItemView live, on_now, movies, series;
  std::span<const events::Event> games;
};
// What Enter opens outside the TV layout: the first channel, else the first programme on now,
// game, film, series; none with nothing (or after the fuzzy pass).
std::optional<Go> enter_target(const Lists& l, bool fuzzy, bool tv);

// The title of the programme on a channel now, or none.
using NowTitle = std::function<std::optional<std::string>(int64_t stream_id)>;
// The strip's rows for results: channels, programmes on now, games, films, series; at most 20.
std::vector<Row> result_rows(const Lists& l, int64_t now, const NowTitle& now_title);
// The strip's rows for the empty box: the recent searches (none in Kids mode), at most 8 live
// channels, 6 new films and 6 new series.
std::vector<Row> start_rows(std::span<const std::string> recents, bool kids, const ItemView& live_now,
                            const ItemView& movies, const ItemView& series,
                            const NowTitle& now_title);
// The strip's highlight after the row count changed: clamped to the last row, none without rows.
std::optional<size_t> strip_clamp(std::optional<size_t> highlight, size_t rows);

// The query box's text width.
float box_width(bool phone_or_sideways, float avail, bool query_empty);
// The number of live channels the empty box shows.
size_t live_now_shown(bool phone, float avail);

// The one-frame pick slots of the screen and its first focusable result.
struct Picks {
  std::optional<ImGuiID> first;                     // the first focusable result drawn
  std::optional<std::pair<api::Kind, api::Item>> item;  // a channel to play, a title to open
  std::optional<events::Event> game;                    // a game to open on the sports screen
  bool fuzzy = false;                                   // the lists came from the fuzzy pass
  // A row's target: an item or a game (a query is the caller's business). Later picks replace.
  void take(const Go& go);
  void note_first(ImGuiID id) {
    if (!first) first = id;
  }
};

// Keys of the screen's one-shot flags in the kit's temporary memory.
inline constexpr const char* FOCUS_RESULTS = "search-focus-results";
inline constexpr const char* CARET_END = "search-caret-end";

inline constexpr size_t kStripRows = 20;
inline constexpr size_t kShelfNote = 40;  // a shelf this long gets "Showing the first 40…"

}  // namespace tulvitv::app::search
