#pragma once
// Channel logos from the logo-matching service.
//
// A lookup answers from what is stored and never waits for the network: an unanswered channel is
// queued, and one background worker at a time gathers the queue for 200 ms, asks the service in
// batches of up to 50 names, stores the answers in memory and in "icon-matches-v1.json" of the
// cache folder, and asks the GUI for a repaint. The address handed out is an ordinary remote
// picture address for the picture cache.
//
// Channel names are compared exactly, byte for byte.
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tulvitv::logos {

// The maker's logo-matching service, used when $KESTO_ICONS_URL is not set and matching is on.
inline constexpr std::string_view default_endpoint = "https://logos.tulvitv.tv/match";

struct Answer {
  std::optional<std::string> url;  // nothing: the service has no logo for this channel
  int64_t at = 0;                  // answer time, seconds since 1970 (UTC)

  bool operator==(const Answer&) const = default;
};

// Hashes strings and views alike, so that the lookups of every drawn frame copy no name (a
// provider's name can be a megabyte long).
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using NameMap = std::unordered_map<std::string, std::string, NameHash, std::equal_to<>>;

// Provider channel name → group name, for every Live channel (200,000 and more). Made once and
// never changed. The names stand end to end in one text in byte order, each entry holding where
// its name starts and which of the distinct group names it has: about 8 bytes a channel beside
// its name, where a hash map of string pairs held 80 or more. Lookups are binary searches.
class ChannelTable {
 public:
  ChannelTable() = default;
  // From (name, group) pairs whose group `keep` takes (asked once per run of equal groups; all
  // without one); of equal names the last pair counts.
  explicit ChannelTable(const std::vector<std::pair<std::string, std::string>>& pairs,
                        const std::function<bool(std::string_view group)>& keep = {});

  bool contains(std::string_view name) const { return find(name) < entries_.size(); }
  // The group of `name`, or nothing when the table does not hold it.
  std::optional<std::string_view> group(std::string_view name) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Bytes held on the heap.
  size_t bytes() const;

  bool operator==(const ChannelTable&) const = default;

 private:
  struct Entry {
    uint32_t at = 0;     // start of the name in `names_`; it ends where the next one starts
    uint32_t group = 0;  // index into `groups_`
    bool operator==(const Entry&) const = default;
  };
  std::string_view name(size_t i) const;
  // The index of the entry of `name`, or `size()`.
  size_t find(std::string_view name) const;

  std::string names_;
  std::vector<Entry> entries_;  // by name, byte order
  std::vector<std::string> groups_;
};

struct State {
  // Provider channel name → group name: the live channels that may be asked about.
  ChannelTable channels;
  // Shown name → provider name, only for names that tidying changed.
  NameMap aliases;
  // Provider channel name → answer; ordered by bytes, as the answer file writes them.
  std::map<std::string, Answer, std::less<>> answers;
  // Tag of the service's logo set that the answers belong to.
  std::string set;
  // Waiting to be asked, oldest first.
  std::deque<std::string> queue;
  // Queued during this run (since the last set change), whatever became of them.
  std::unordered_set<std::string, NameHash, std::equal_to<>> asked;
  // True while a worker thread exists; changed only under the lock.
  bool running = false;
};

struct Guarded {
  std::mutex lock;
  State state;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The matcher's two tables of the Live channels, as `Icons::channels` and `Icons::shown_as` make
// them from their pairs. Made wherever convenient (a worker thread), put in whole by `set_maps`.
struct ChannelMaps {
  ChannelTable channels;  // see `State::channels`
  NameMap aliases;   // see `State::aliases`
};
ChannelMaps channel_maps(const Pairs& channels, const Pairs& shown_as);

// One element of a match reply.
struct Reply {
  // Per requested channel: an address, "no logo" (nullopt url with `answered`), or unanswered.
  struct Icon {
    bool answered = false;
    std::optional<std::string> url;
  };
  std::vector<Icon> icons;
  std::string set;  // empty when missing or not text
};

// Reads a match reply for `asked` channels; the same checks as `ask` makes of the body.
std::expected<Reply, std::string> read_reply(std::string_view body, size_t asked);

// One POST of a batch of (provider name, group name) to the endpoint. Fails on a transport error,
// an error status, a body that is not JSON, or an "icons" list missing or of the wrong length.
std::expected<Reply, std::string> ask(const std::string& endpoint, const Pairs& batch);

// The matcher. Copies share the same state; the worker runs on a copy.
class Icons {
 public:
  std::shared_ptr<Guarded> state;
  std::optional<std::string> url;
  std::optional<std::filesystem::path> file;
  // Asks the GUI for a repaint; safe from any thread.
  std::function<void()> ctx;

  // A matcher with the answers of `file` that have not expired at `now` (seconds since 1970).
  static Icons build(std::optional<std::string> url, std::optional<std::filesystem::path> file,
                     std::function<void()> ctx, int64_t now);

  void channels(const Pairs& pairs) const;
  void shown_as(const Pairs& pairs) const;
  // Puts both tables in at once and gives the old ones back, for the caller to free.
  ChannelMaps set_maps(ChannelMaps maps) const;
  // The logo address for a channel by its shown name; may queue the name and start the worker.
  std::optional<std::string> for_channel(std::string_view name) const;
  // The worker thread's body: runs until it finds the queue empty.
  void work() const;
  // Writes the answer file whole (through "icon-matches-v1.tmp"); the caller holds the lock.
  void save(const State& s) const;
  // True while a worker thread exists.
  bool busy() const;
};

// The answer file's compact text for a state.
std::string answer_file_text(const State& s);
// Adds the answers of an answer file's text that have not expired at `now` (seconds since 1970)
// and its set tag; text that is not an answer file adds nothing.
void read_answer_text(State& s, std::string_view text, int64_t now);

// Once at start-up on the UI thread. `enabled` is false in demo mode, where only
// $KESTO_ICONS_URL makes the matcher ask anything. Later calls change nothing.
void install(std::function<void()> ctx, bool enabled);
// The installed matcher, or nothing before `install`.
const Icons* installed();

// (provider name, group name) per live channel; channels in left-alone groups are dropped.
void channels(const Pairs& pairs);
// (shown name, provider name) per live channel; pairs with equal names are dropped.
void shown_as(const Pairs& pairs);
// Both at once from tables made beforehand; the old tables come back (empty without a matcher).
ChannelMaps set_maps(ChannelMaps maps);
std::optional<std::string> for_channel(std::string_view name);

// True when the text, lower-cased, contains "24/7", "247", "adult" or "xxx". Applied to group names.
bool left_alone(std::string_view group);

// The logo preference: 1 prefers the provider's logo, 2 the matched one. The frame loop sets it
// every frame from the profile's `tulvi_logos`; UI thread only.
uint8_t mode();
void set_mode(uint8_t m);

}  // namespace tulvitv::logos
