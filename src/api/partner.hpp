#pragma once
// The partner guide service. A partner account signs in to it for a bearer token (cached
// process-wide, reused until shortly before it runs out) and fetches its guide one UTC day at a
// time; each fetched day is kept as a guide day file (api/savedguide.hpp).
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"

namespace tulvitv::api {

// Built-in partner guide service; KESTO_GUIDE_BASE replaces it.
inline constexpr std::string_view kDefaultGuideBase = "https://guide.moxu.tv/epg/v1";
// A cached token is reused while it has more than this many seconds left.
inline constexpr int64_t kTokenMarginSecs = 30;
// Expiry of a token whose answer gives none, and the longest a token is ever kept.
inline constexpr int64_t kTokenDefaultSecs = 300;
inline constexpr int64_t kTokenMaxSecs = 900;

// KESTO_GUIDE_BASE when set (unchanged), else the built-in address.
std::string guide_base();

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

// Tests only: empties the process-wide token slot.
void reset_service_token();

}  // namespace tulvitv::api
