#pragma once
// What the first-run step knows and decides without a window: the built-in market and national
// tables, the channel-name parser, the local-affiliate test and the proposal of channels to star.
// Pure functions over constant tables; any thread (the step calls them on the UI thread only when
// a proposal is built or the market list is first opened, never every frame).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulvitv::app::firstrun {

// ---- Tables (the embedded data file "assets/firstrun/tables.txt") ----

// The network words; the index is the network index and the column of a market's call signs.
inline constexpr std::array<std::string_view, 5> NETWORKS{"abc", "cbs", "nbc", "fox", "cw"};

// One US television market. Its position in `MARKETS` is the market index used everywhere.
struct Market {
  uint16_t metro = 0;                     // unique across the table, never 0
  std::string market_name;                // shown as "Local channels for {}" and in "Your area"
  std::vector<std::string> city_aliases;  // 1 to 4, used verbatim by `market_for`
  std::array<std::string, 5> call_signs;  // ABC, CBS, NBC, FOX, CW; upper case
};

// One national channel; its position in `NATIONALS` is its rank (lower is proposed first).
struct National {
  std::string key;
  std::vector<std::string> aliases;
};

// The 100 markets and the 119 national channels, read once from the embedded file.
extern const std::vector<Market>& MARKETS;
extern const std::vector<National>& NATIONALS;

// ---- Names ----

// The parsed form of one channel name.
struct Name {
  std::string prefix;               // country or region tag ("us", "uk"…), hyphens removed; may be empty
  std::vector<std::string> words;   // runs of 0-9 and a-z, quality and feed words removed
  bool west = false;                // "pacific" or "west" was among the words

  // `words` holds `run` as a contiguous run; false for an empty run or one longer than `words`.
  bool has(std::span<const std::string> run) const;
  // `has(city)`, and no longer city list of any market that holds `city` as a run is also had
  // (so 'New York' does not name the 'York' of another market).
  bool names_city(std::span<const std::string> city) const;
};

// The accent folding of one lower-case character: the Latin-1 accented vowels, "ç" and "ñ" lose
// their accents; every other character is returned as it is.
char32_t fold(char32_t c);
// Lower-cases, folds, splits off a leading country tag and normalises the words of `name`.
Name parse(std::string_view name);
// `words` joined with nothing between them: the form names are compared in ("aand" for "A&E").
std::string normalised(const Name& n);
// 0 for a US or untagged east feed, +1 for a west feed, +2 for a foreign feed.
int feed_rank(const Name& n);
// `word` is one of the call signs of `MARKETS` (any market, any network), ASCII case ignored.
bool is_call(std::string_view word);
// The word lists of every market's city aliases, in table order; built once per process.
const std::vector<std::vector<std::vector<std::string>>>& cities();

// ---- Matching ----

// `name` is the station of network `network` (0-4) in market `market` (0-99).
bool affiliate(const Name& name, size_t market, size_t network);

// A provider's live channels, in catalogue order: (stream id, name).
using Lineup = std::span<const std::pair<int64_t, std::string>>;

// The markets that `lineup` carries a station of, ascending.
std::vector<size_t> markets_in(Lineup lineup);
// The market a location answer names: by metro code, else by a city alias that only one market
// has (ASCII case ignored); none otherwise.
std::optional<size_t> market_for(std::string_view metro, std::string_view city);

// One proposed channel: `local` when it stands as the market's station of a network.
struct Pick {
  int64_t channel_id = 0;
  bool local = false;
  bool operator==(const Pick&) const = default;
};
// At most this many picks are proposed.
inline constexpr size_t MAX_PICKS = 24;
// The channels to propose, in national rank order; with a market, the networks' local stations
// stand in for their national feeds.
std::vector<Pick> picks(Lineup lineup, std::optional<size_t> market);

// ---- The panel ----

// Columns of the channel grid in `width` points: 2 in the phone layout; else one per 230 points
// (with the 10-point gap), 2 to 8, or at most 3 when `KESTO_PHONE` is set.
size_t grid_columns(float width, bool phone_layout, bool phone_env);
// A tile's height: 56 scaled by 1.15 in the phone or sideways layout; 67.2 with `KESTO_PHONE`
// outside the phone layout.
float tile_height(bool phone_layout, bool sideways, bool phone_env);

}  // namespace tulvitv::app::firstrun
