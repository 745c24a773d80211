#pragma once
// Guide days and the partner guide service.
//
// The guide is handled in UTC days. A partner account signs in to the partner guide service for
// a bearer token (cached process-wide, reused until shortly before it runs out) and fetches its
// guide one day at a time; every day fetched is kept on disk as a guide day file, and a day that
// cannot be fetched comes from its file. A provider account keeps its downloaded XMLTV guide as
// the file of the current day.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/types.hpp"
#include "http.hpp"

namespace tulvitv::api {

// The two partner services: the partner guide service and the second partner service. Their
// brand words (the first label in capitals) named providers in the older naming scheme.
struct Partner {
  std::string_view domain;
  std::string_view brand;
};
inline constexpr Partner kPartners[] = {{"moxu.tv", "MOXU"}, {"vexo.tv", "VEXO"}};

// Whether the server's host belongs to one of the two partner services.
bool moxu_server(std::string_view server);
// Whether the account is served as a partner account: a partner server, or KESTO_GUIDE_BASE set.
bool moxu_account(const Account& a);

// Channel id (the XMLTV channel id) → that channel's programmes, sorted by start, one per start.
using GuideMap = std::unordered_map<std::string, std::vector<Programme>>;

// The settings of one HTTP client used for a whole request: time-outs and the common user agent
// (which `http::perform` always sends).
struct Client {
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds read_timeout{30000};

  http::Request request(std::string url) const;
};

// Built-in partner guide service; KESTO_GUIDE_BASE replaces it.
inline constexpr std::string_view kDefaultGuideBase = "https://guide.moxu.tv/epg/v1";
// A cached token is reused while it has more than this many seconds left.
inline constexpr int64_t kTokenMarginSecs = 30;
// Expiry of a token whose answer gives none, and the longest a token is ever kept.
inline constexpr int64_t kTokenDefaultSecs = 300;
inline constexpr int64_t kTokenMaxSecs = 900;

// KESTO_GUIDE_BASE when set (unchanged), else the built-in address.
std::string guide_base();

// "%Y-%m-%d" of the UTC day of `unix_secs` offset by `offset_days`.
std::string utc_day(int64_t unix_secs, int offset_days = 0);
// Today, tomorrow, yesterday and the day after tomorrow (UTC) of the given time, in this order.
std::vector<std::string> guide_days(int64_t unix_secs);
// Current time in whole seconds since 1970.
int64_t unix_now();

// Whether credentials may be sent to this service address: https, or plain http only to a
// loopback host (127.0.0.0/8, [::1], localhost).
bool secure_service_address(std::string_view url);

// The token's expiry (seconds since 1970) from the sign-in answer's "expires" member: now + 300
// without one; a value below 100,000,000,001 is seconds, a larger one milliseconds; capped at
// now + 900.
int64_t token_expiry(const std::string& answer_json, int64_t now);

// The partner service token for the account: the cached one while it has more than 30 s left,
// else a new sign-in ("{base}/session"). Failures are texts for the user.
std::expected<std::string, std::string> service_token(const Client& client, const Account& a);

// One day of the partner guide: fetched (and kept on disk when it is a guide), else the saved
// day, else nothing.
std::optional<std::string> operator_day(const Client& client, const std::string& base,
                                        const std::string& token, const Account& a,
                                        const std::string& day);
// `operator_day` for each day in order; days without text are left out.
std::vector<std::string> operator_guide(const Client& client, const std::string& base,
                                        const std::string& token, const Account& a,
                                        const std::vector<std::string>& days);

// The partner guide of the wanted channel ids over today and tomorrow (UTC): fetched with a token
// unless today's saved day is younger than 3,600 s (or no token can be had), else the saved days.
std::unordered_map<std::string, std::vector<Programme>> operator_guide_for(
    const Account& a, const std::unordered_set<std::string>& wanted);

// Stores a day's text as its guide day file (gzip, written through a unique temporary file).
// False when it could not be stored.
bool store_guide_day(const Account& a, const std::string& day, std::string_view text);
// The day's file, decompressed; nothing without a file or when it does not decompress.
std::optional<std::string> saved_guide_day(const Account& a, const std::string& day);
// The saved days of today's four guide days merged; nothing when no channel results.
std::optional<GuideMap> saved_guide(const Account& a);
// Age in whole seconds of today's (UTC) guide day file; 0 when in the future; nothing when there
// is no such file. The other days' files do not count.
std::optional<int64_t> saved_guide_age(const Account& a);

// Reads each XMLTV text in order, groups programmes by channel in reading order, then sorts each
// list by start (stable) and keeps the first of every run of equal starts.
GuideMap guide_from(const std::vector<std::string>& texts);
// The same sort-and-thin step on one list.
void sort_and_thin(std::vector<Programme>& list);

// Tests only: empties the process-wide token slot.
void reset_service_token();

}  // namespace tulvitv::api
