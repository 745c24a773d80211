#pragma once
// Readers of provider answers. Providers fill the same key with numbers, numeric strings, strings
// with blanks, booleans or nothing; every reader here degrades to empty text, 0 or 0.0 and never
// fails.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"

namespace tulvitv::api {

// Text reading of `obj[key]`: strings unchanged, integers in decimal, floats in their shortest
// round-trip form with ".0" on whole values, booleans "true"/"false", everything else "".
std::string s(const nlohmann::json& obj, std::string_view key);
// Integer reading: booleans 0/1, integers as they are (saturating), floats truncated toward zero
// (saturating, NaN 0), strings trimmed and read as a decimal number, anything else 0.
int64_t i(const nlohmann::json& obj, std::string_view key);
// Number reading: numbers as doubles, strings trimmed and read as a float, anything else 0.0.
double f(const nlohmann::json& obj, std::string_view key);

// The text forms of the readings, shared with readers that do not go through nlohmann.
int64_t int_from_text(std::string_view text);
int64_t int_from_double(double v);
double float_from_text(std::string_view text);
std::string text_from_double(double v);

// Lenient Base64: the decoded text, or the input unchanged when it cannot be decoded.
std::string b(std::string_view text);
// "%Y-%m-%d %H:%M:%S" read as UTC, in seconds since 1970; 0 when the text does not match.
int64_t parse_time(std::string_view text);

// Saturating arithmetic on provider numbers.
int64_t sat_add(int64_t a, int64_t b);
int64_t sat_sub(int64_t a, int64_t b);
int64_t sat_mul(int64_t a, int64_t b);

// One item of a stream or series list, from one JSON object (no name tidying). An id beyond the
// 64-bit range reads saturated here, and one that is no number at all reads as 0; the list
// readers below drop such items.
Item read_item(const nlohmann::json& obj, Kind kind);
// A stream or series list; a live list then goes through the channel-name tidier, which moves
// each provider name to `provider_name` and puts the tidied name in `name`.
std::vector<Item> parse_items(const nlohmann::json& v, Kind kind);
std::vector<Category> parse_categories(const nlohmann::json& v);
Details parse_details(const nlohmann::json& answer, Kind kind);
Episode read_episode(const nlohmann::json& obj);
// The account state of a sign-in answer ("user_info", "server_info"). Whether the sign-in counts
// (the "auth" flag and the status words) is the sign-in request's decision.
UserInfo read_user_info(const nlohmann::json& answer);
// The server clock offset: (time_now − timestamp_now) rounded half away from zero to a multiple
// of 900 s, saturating.
int64_t clock_offset(int64_t time_now_utc, int64_t timestamp_now);

// Short guide ("get_short_epg", "get_simple_data_table"): sorted, without overlaps. Times outside
// what `Secs32` holds are cut to its range; a programme with nothing inside it is dropped.
std::vector<Programme> parse_epg(const nlohmann::json& answer);
// The overlap rule of the short guide on entries already sorted by start.
std::vector<Programme> drop_overlaps(std::vector<Programme> sorted);

// Catalogue answers (stream, series and category lists, snapshots) nested deeper than this are
// refused as invalid before anything walks them. The readers use three levels (list, item, field);
// the rest leaves room for the arrays and objects providers put inside items.
inline constexpr int kMaxDepth = 32;

// Stream and series lists read straight from the answer text (simdjson, a slice of items at a
// time): the same items as `parse_items` of the parsed text, several times faster and in a
// fraction of the memory for big catalogues. Nothing when the text is not valid JSON or is nested
// deeper than `kMaxDepth` (the caller's invalid-data case); an empty list when it is not an array.
std::optional<std::vector<Item>> parse_items_text(std::string_view json_text, Kind kind);

// The reading of a whole list answer: its items, and whether the answer was an array at all.
struct ItemsAnswer {
  std::vector<Item> items;
  bool array = false;
  bool pieced = false;  // every element went to the `pieces` receiver of `read_items`
};
// `parse_items_text` with the answer's shape kept. `slice_bytes` is how much item text is parsed
// at once (exposed for tests; slices never split an item).
std::optional<ItemsAnswer> read_items_answer(std::string_view json_text, Kind kind,
                                             size_t slice_bytes = size_t{64} << 10);
// Receives, from any reading thread, piece `index` of a list answer written back as a snapshot
// keeps it (`compact_text` of each element, separated by commas, no brackets): every element as
// received, also those the list readers skip. Pieces are numbered 0, 1, 2, … in list order and
// each comes once (empty when the reading failed); they may come in any order, and a receiver may
// hold a caller back while it waits for an earlier piece.
using SnapshotPieces = std::function<void(size_t index, std::string&& text)>;
// `read_items_answer` without tidying live names: the caller tidies them when it likes (after
// dropping the answer's bytes, say). With `pieces`, each slice's elements are also written back
// while the slices are read; `pieced` tells whether that happened (an answer that is not a plain
// list is read whole and gives no pieces).
std::optional<ItemsAnswer> read_items(std::string_view json_text, Kind kind,
                                      const SnapshotPieces* pieces = nullptr,
                                      size_t slice_bytes = size_t{64} << 10);
// Tidies live names (`names::tidy`); other kinds are left as read.
void tidy_names(std::vector<Item>& items, Kind kind);

// A category list read straight from the text: nothing when it is not valid JSON or too deep,
// an empty list when it is not an array.
std::optional<std::vector<Category>> parse_categories_text(std::string_view json_text);

// The members of a JSON object text, each as its key (as written, without the quotes) and the
// text of its value, in order; found in one pass without recursion and without parsing the values.
// Nothing when the text is not an object or any value is nested deeper than `kMaxDepth`.
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> object_members(std::string_view text);

// A JSON text written back compact, with every object's keys in byte order (the last of a
// repeated key kept, as the readers take it) and numbers of the same type and value: what a
// snapshot keeps of a provider's answer, read by the same readers. Nothing when the text is not
// valid JSON or is nested deeper than `kMaxDepth`.
std::optional<std::string> compact_text(std::string_view json_text);
// `compact_text` of a parsed value.
std::string compact_value(const nlohmann::json& value);
// Appends `s` as a JSON string (quotes, escapes) to `out`; `s` is valid UTF-8.
void append_json_string(std::string& out, std::string_view s);

}  // namespace tulvitv::api
