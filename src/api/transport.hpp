#pragma once
// Provider calls over the program's HTTP client: one GET of a `player_api.php` address, its
// failures worded for the user, and one retry where it can help. Addresses carry the password:
// no text made here ever contains one.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "http.hpp"

namespace tulvitv::api {

// Time-outs of provider calls: connect, then the longest silence while reading.
inline constexpr std::chrono::milliseconds kConnectTimeout{15000};
inline constexpr std::chrono::milliseconds kReadTimeout{60000};
// The pause before the one retry of `get`.
inline constexpr std::chrono::milliseconds kRetryPause{800};
// Bodies are read to at most 512 MiB; a longer one is the failure `kTooLarge`.
inline constexpr size_t kMaxBody = http::kMaxBody;
// Answers that are small by nature get a cap of their own, so that a huge or gzip-bomb body is
// refused after a few MiB instead of growing the process toward the 512 MiB cap: the sign-in
// answer (about a kilobyte) at 4 MiB; the category lists, one item's details and one channel's
// guide listing (kilobytes to a few MiB) at 64 MiB.
inline constexpr size_t kMaxSignInBody = size_t{4} << 20;
inline constexpr size_t kMaxSmallListBody = size_t{64} << 20;

// The result of one attempt, with whether one more attempt may help.
template <typename T>
struct Attempt {
  std::expected<T, std::string> result;
  bool retry = false;
};

// One GET of a provider address: the body as valid UTF-8 JSON text (`read_json_body`), or the
// user's failure text. A body over `max_body` bytes (inflated) is the failure `kAnswerTooLarge`.
Attempt<std::string> get_text_once(const std::string& url, size_t max_body = kMaxBody);
// One GET parsed as JSON.
Attempt<nlohmann::json> get_once(const std::string& url, size_t max_body = kMaxBody);
// `get_once`, and once more after 800 ms when the failure is marked for retry.
std::expected<nlohmann::json, std::string> get(const std::string& url, size_t max_body = kMaxBody);
// The same for answers that are read from their text (big catalogues).
std::expected<std::string, std::string> get_text(const std::string& url, size_t max_body = kMaxBody);

// The body as text: invalid UTF-8 sequences replaced by U+FFFD. The HTTP client already refused
// bodies over 512 MiB.
std::string read_body(http::Response&& r);
// `read_body` for a JSON answer: also every lone surrogate escape ("\ud800") rewritten as
// "\ufffd", so that one bad name reads with U+FFFD instead of refusing the whole answer.
std::string read_json_body(http::Response&& r);

// A short JSON fetch that succeeds or gives nothing: "Cache-Control: no-cache", a cache-busting
// "t=<ms>" query, 5 s to connect and 8 s of silence at most. A body over `max_body` bytes
// (inflated) gives nothing.
std::optional<nlohmann::json> quick_json(const std::string& url, size_t max_body);
// `url` with "t=<ms>" added after "?" or "&".
std::string bust(std::string_view url, int64_t now_ms);

// The word of the client failure that stands in "Could not reach the server (…)".
std::string failure_word(const http::Failure& f);
// The user's text for a failed attempt, and whether it is worth a retry.
Attempt<std::string> failure_text(const http::Failure& f);
// The user's text for an answer with a status of 400 or more.
std::string status_text(long status, std::string_view url);

// The texts the user sees.
// An answer over the size cap (or the memory budget of all downloads): refused before any parse.
inline constexpr std::string_view kAnswerTooLarge =
    "The server's answer is too large to read. Ask your TV provider to check the server.";
inline constexpr std::string_view kInvalidData = "Server did not return valid data. Check the server URL.";
inline constexpr std::string_view kSignInFailed =
    "Sign-in failed. Check your username and password. If they're right, your subscription may "
    "have expired or been turned off.";

}  // namespace tulvitv::api
