#pragma once
// Readers of provider answers. Providers fill the same key with numbers, numeric strings, strings
// with blanks, booleans or nothing; every reader here degrades to empty text, 0 or 0.0 and never
// fails.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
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

// One item of a stream or series list, from one JSON object (no name tidying).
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

// Short guide ("get_short_epg", "get_simple_data_table"): sorted, without overlaps.
std::vector<Programme> parse_epg(const nlohmann::json& answer);
// The overlap rule of the short guide on entries already sorted by start.
std::vector<Programme> drop_overlaps(std::vector<Programme> sorted);

// Stream and series lists read straight from the answer text (simdjson): the same items as
// `parse_items` of the parsed text, several times faster for big catalogues. Nothing when the text
// is not valid JSON (the caller's invalid-data case); an empty list when it is not an array.
std::optional<std::vector<Item>> parse_items_text(std::string_view json_text, Kind kind);

}  // namespace tulvitv::api
