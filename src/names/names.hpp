#pragma once
// Channel names: turns provider live-channel names into the tidy names the screens show, and
// back. Pure text work over two tables carried inside the program (the word list and the US
// local-station list), each parsed once per process on first use and read without locks after.
// Every function here is safe to call from any thread at the same time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/types.hpp"

namespace tulvitv::names {

// Hash for unordered maps keyed by std::string that are looked up with string_view (no copy).
// Deliberately not noexcept: libstdc++ then stores each node's hash, so that walking a bucket
// does not rehash every key it passes (as it does for std::hash<std::string>).
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// ---- Tidying a live list ----------------------------------------------------------------------

// Rewrites `name` of every item to its tidied form and keeps the provider's own name in
// `provider_name` (the old `provider_name` is discarded). Never fails.
void tidy(std::span<api::Item> items);

// Applies the "Channel names" choice. true: tidies the list unless it is already tidied (some
// item has a non-empty `provider_name`). false: every item with a provider name gets it back as
// `name`, and its `provider_name` is emptied.
void shown(std::span<api::Item> items, bool tidied);

// Cleans one raw name: underscores, the damaged trade-mark sign, back-ticks, text decoded as
// Windows-1252 up to three times over, stray capitals after accented letters, white space and
// separators.
std::string mend(std::string_view raw);

// A leading country code of a mended name ("UK: BBC ONE"): the byte offset where the rest
// begins and the code in lower case without hyphens. Absent when there is none.
std::optional<std::pair<size_t, std::string>> country(std::string_view mended);

// The state of one tidy run. (The run itself is `tidy`; a namespace cannot share its name.)
namespace tidying {
struct Name {
  std::string text;  // the mended name, any leading country code still in it
  std::optional<std::pair<size_t, std::string>> country;
};
struct Cat {
  unsigned items = 0;
  unsigned coded = 0;
  std::optional<std::string> code;  // the code of the last coded item seen
  bool mixed = false;               // a coded item's code differed from the one held
};
// The part of `text` after the country code; the whole text when there is no code.
std::string_view rest(const Name& n);
}  // namespace tidying

namespace unmangle {
// The character's byte in Windows-1252 (with the five unassigned bytes read as the C1 controls
// of the same value), or nothing.
std::optional<uint8_t> byte(char32_t c);
}  // namespace unmangle

// ---- Word list and word casing ----------------------------------------------------------------

struct Words {
  TextMap<std::string> words;         // lower-case word -> the word as listed
  TextMap<std::string> misspellings;  // lower-case misspelling -> replacement
};

// Parses a word list text (exposed for tests; the program uses `words`).
Words parse_words(std::string_view text);
// The shared word list, parsed from the embedded text on the first call.
const Words& words();

// Rewrites a name, or the rest of one, word by word: words in capitals get their listed form,
// their replacement or the plain form.
std::string recase(std::string_view s);
// The written form of a word that no list knows.
std::string plain(std::string_view word);
// The upper-case form of the first character followed by the rest unchanged.
std::string capital(std::string_view s);

// ---- Local stations ---------------------------------------------------------------------------

struct Stations {
  // (call letters, network as written) -> the whole station line. Key: letters '\n' network.
  TextMap<std::string> by_pair;
  // call letters -> the city of the first line that has them, state code included.
  TextMap<std::string> by_call;
  // lower-case bare city -> (the bare city as first written, set when any line gives it a state)
  TextMap<std::pair<std::string, bool>> by_city;
};

Stations parse_stations(std::string_view text);
const Stations& stations();

// Recognises one mended name as exactly one US local station and gives its display name
// ("Chicago - ABC (WLS)") and quality text ("HD", "4K FHD", or empty). Absent otherwise.
std::optional<std::pair<std::string, std::string>> local(std::string_view mended);

// One classified piece of a name during `local`. (A namespace cannot share the function's name.)
namespace locals {
struct T {
  enum class Kind : uint8_t { Sep, Open, Close, Network, Call, State, Word, Noise };
  Kind kind;
  std::string_view text;  // Network: canonical network; Call, State, Word: view into the name
};
}  // namespace locals

}  // namespace tulvitv::names
