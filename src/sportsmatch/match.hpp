#pragma once
// The channel matcher: for every game of the schedule, the user's live channels that carry it,
// found from the channel names and from their guide programmes. One call per matching run, on
// the matching thread, over values that the run owns plus the shared, read-only guide map.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/guidetable.hpp"
#include "api/types.hpp"
#include "events/event.hpp"
#include "sportsmatch/side.hpp"

namespace tulvitv::sportsmatch {

// Guide channel id → programmes in start order (the catalogue's guide table: shared and
// read-only, so that a run holds it without copying programmes).
using Programmes = std::vector<api::Programme>;
using Guide = api::GuideTable;
// The same map with lists held by value, as files and tests build it.
using PlainGuide = std::unordered_map<std::string, Programmes>;
Guide share(PlainGuide plain);

// One live channel as a matching run is given it.
struct LiveChannel {
  int64_t id = 0;        // the provider's stream id
  std::string name;      // the shown name, not folded
  std::string epg_id;    // key of its programmes in the guide map; may be empty

  bool operator==(const LiveChannel&) const = default;
};

// A channel that shares a token with some game.
struct Channel {
  std::string name;    // as given
  std::string folded;
  int64_t id = 0;
};

// A guide programme of such a channel, inside the run's window.
struct Prog {
  std::string title;  // as the guide gives it
  std::string folded;
  int64_t start = 0;  // seconds since 1970
  int64_t stop = 0;
};

// How a channel was recognised as carrying a game; a lower kind sorts first.
enum class Kind : uint8_t {
  Name = 0,       // its name names the game
  Programme = 1,  // a guide programme at the game's time names it
  Network = 2,    // it is one of the game's broadcasters
  Own = 3,        // it is one side's own channel
};

struct Matched {
  std::string name;   // the raw channel name
  std::string title;  // the matched programme's title for `Kind::Programme`, else empty
  int64_t id = 0;
  Kind kind = Kind::Name;
};

using ProgsById = std::unordered_map<int64_t, std::vector<Prog>>;

// The channels that carry one game, in order (kind, then lower-cased name, then candidate
// order). `same_day` are the other games of the game's day.
std::vector<Matched> match_kinds(const Prepared& game, const std::vector<const Channel*>& candidates,
                                 const ProgsById& progs, const std::vector<const Prepared*>& same_day);
// The same as broadcasts.
std::vector<events::Broadcast> match_prepared(const Prepared& game, const std::vector<const Channel*>& candidates,
                                              const ProgsById& progs,
                                              const std::vector<const Prepared*>& same_day);

// The channel pass of one run: the channels whose name, or the title of one of their programmes
// inside lo … hi (stop > lo, start < hi), holds a token of the index; their programmes cut to
// that window; and for each token the positions of the kept channels that hold it.
struct Kept {
  std::vector<Channel> channels;
  ProgsById progs;  // a later channel of the same id replaces an earlier one's list
  std::unordered_map<std::string_view, std::vector<uint32_t>> by_token;  // views into the index
};
Kept keep_channels(const std::vector<LiveChannel>& channels, const Guide& guide, const Index& index, int64_t lo,
                   int64_t hi);

// Per game id, the matched channels with their kinds (the developer tool shows them).
using KindsById = std::unordered_map<std::string, std::vector<Matched>>;

// Fills the `broadcasts` of every event that has a game with the channels that carry its game
// (events of one game id all get the list of the last game with that id). Events without a game
// keep theirs; without any game nothing changes. When `kinds` is given it receives the same lists
// with their kinds.
void fill(std::vector<events::Event>& events, const std::vector<LiveChannel>& channels, const Guide& guide,
          KindsById* kinds = nullptr);

// Day number of a start: days run from 08:00 to 08:00 UTC.
int64_t match_day(int64_t start);

}  // namespace tulvitv::sportsmatch
