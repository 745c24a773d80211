#pragma once
// What each request of the worker pool does. Each function runs on a worker thread, blocks on the
// network and the cache files, and always gives its reply; failures are texts inside the reply.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string_view>
#include <vector>

#include "api/pool.hpp"
#include "http.hpp"

namespace tulvitv::api {

// Sign-in: the provider's answer without action, checked and read into `UserInfo`.
Resp::Login login(const Req::Login& r);
// Reads a sign-in answer (pure; the part of `login` after the call).
std::expected<UserInfo, std::string> read_login(const nlohmann::json& answer);
// The provider clock's distance from UTC in whole quarter hours (seconds), from "server_info".
std::optional<int64_t> server_offset(const nlohmann::json& answer);

Resp::Details details(const Req::Details& r);
Resp::Listing listing(const Req::Listing& r);
Resp::Catalog catalog(const Req::Catalog& r);
Resp::Guide guide(const Req::Guide& r);
// The provider's XMLTV guide downloaded (bodies longer than `max_body` are a failure), kept as
// today's guide day and read as it arrives; the saved guide when it fails or holds no programme.
Resp::Guide provider_guide(const Account& a, size_t max_body = http::kMaxBody);

// The lists of a catalogue reply from two answer values: categories (none unless an array) and
// items of the kind, live names tidied.
CatalogLists lists_from(const nlohmann::json& categories, const nlohmann::json& items, Kind kind);

// The lists of the account's snapshot of the kind, read straight from the file (fast for big
// catalogues); nothing when it is missing or unreadable.
std::optional<CatalogLists> snapshot_lists(const Account& a, Kind kind);

// The texts the user sees.
inline constexpr std::string_view kUnexpected = "Unexpected response. Check the server URL.";
inline constexpr std::string_view kInvalidLogin = "Invalid username or password";
inline constexpr std::string_view kEmptyCatalog = "Catalog response was empty. Retry or use saved data.";
inline constexpr std::string_view kNoGuide = "Provider has no guide";
inline constexpr std::string_view kNoPartnerGuide = "Guide service sent no guide. Try again shortly.";

}  // namespace tulvitv::api
