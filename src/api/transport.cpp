/*
 * Fetches one address per call and turns what comes back into JSON, JSON text or a sentence for
 * the user. `get` and `get_text` run one attempt through `get_once` or `get_text_once`, which word
 * client failures with `failure_text` and bad statuses with `status_text`; the retry flag that
 * travels with the result decides whether a second attempt follows. `quick_json` takes a separate
 * path with its own time-outs, no retry and no message. No state is kept between calls.
 */
#include "api/transport.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <thread>

#include "json.hpp"
#include "platform/env.hpp"
#include "text.hpp"

namespace tulvitv::api {

std::string read_body(http::Response&& r) {
  // A valid body (the usual case) is handed on, not copied: catalogue answers run to 100 MB.
  // simdjson's check accepts exactly the texts `platform::valid_utf8` accepts, many times faster.
  if (simdjson::validate_utf8(r.body.data(), r.body.size())) return std::move(r.body);
  return text::valid_or_replaced(r.body);
}

std::string read_json_body(http::Response&& r) {
  std::string text = read_body(std::move(r));
  // Must run before any parse: nlohmann's parser treats a lone surrogate escape as an error, which
  // would lose the whole answer.
  json::mend_lone_surrogates(text);
  return text;
}

std::string failure_word(const http::Failure& f) {
  // This refusal is recognised by its exact text, before the code is looked at, and the text
  // itself becomes the word.
  if (f.detail == "Insecure request attempted with https_only set") return f.detail;
  switch (static_cast<CURLcode>(f.code)) {
    case CURLE_URL_MALFORMAT: return "Bad URL";
    case CURLE_UNSUPPORTED_PROTOCOL: return "Unknown Scheme";
    case CURLE_COULDNT_RESOLVE_HOST: return "Dns Failed";
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT: return "Connection Failed";
    case CURLE_TOO_MANY_REDIRECTS: return "Too Many Redirects";
    case CURLE_WEIRD_SERVER_REPLY: return "Bad Status";
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING: return "Bad Header";
    case CURLE_COULDNT_RESOLVE_PROXY: return "Malformed proxy";
    case CURLE_PROXY: return "Proxy failed to connect";
    default: return "Network Error";
  }
}

Attempt<std::string> failure_text(const http::Failure& f) {
  // Tested before `answered`, so that a refused oversize body is neither worded as a lost
  // connection nor fetched again.
  if (f.code == http::kTooLarge) return {std::unexpected(std::string(kAnswerTooLarge)), false};
  // Stopped on purpose (the owner is gone, or the program exits): another try cannot help.
  const bool stopped = f.code == CURLE_ABORTED_BY_CALLBACK;
  if (f.answered) {
    // The answer began but its body could not be read to the end.
    return {std::unexpected(fmt::format(
                "The connection to the server was lost ({}). Check your connection and try again.",
                f.detail)),
            !stopped};
  }
  // The word also steers the retry: it is compared with "Dns Failed" below, so rewording that case
  // in `failure_word` would make unresolved hosts be tried twice.
  std::string word = failure_word(f);
  return {std::unexpected(fmt::format(
              "Could not reach the server ({}). Check your connection and try again.", word)),
          word != "Dns Failed" && !stopped};
}

std::string status_text(long status, std::string_view url) {
  if (status == 401 || status == 403) return fmt::format("Access denied by server (HTTP {})", status);
  // An address without "&action=" is what `Account::api` builds when given no action, so a 404
  // there is worded as a failed sign-in; with an action it reads "Server error (HTTP 404)".
  if (status == 404 && url.find("&action=") == std::string_view::npos) return std::string(kSignInFailed);
  return fmt::format("Server error (HTTP {})", status);
}

Attempt<std::string> get_text_once(const std::string& url, size_t max_body) {
  http::Request rq;
  rq.url = url;
  rq.connect_timeout = kConnectTimeout;
  rq.read_timeout = kReadTimeout;
  rq.max_body = std::min(max_body, kMaxBody);
  auto r = http::perform(rq);
  if (!r) return failure_text(r.error());
  if (r->status >= 400) return {std::unexpected(status_text(r->status, url)), false};
  return {read_json_body(std::move(*r)), false};
}

Attempt<nlohmann::json> get_once(const std::string& url, size_t max_body) {
  auto t = get_text_once(url, max_body);
  // The error moves into the new result type together with its retry flag, which `get` still
  // needs; a parse failure below is not marked for retry.
  if (!t.result) return {std::unexpected(std::move(t.result.error())), t.retry};
  auto v = nlohmann::json::parse(*t.result, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return {std::unexpected(std::string(kInvalidData)), false};
  return {std::move(v), false};
}

// Blocks the calling thread, pause included. The second attempt's retry flag is ignored, so there
// are at most two requests.
std::expected<nlohmann::json, std::string> get(const std::string& url, size_t max_body) {
  auto a = get_once(url, max_body);
  if (a.result || !a.retry) return std::move(a.result);
  std::this_thread::sleep_for(kRetryPause);
  return std::move(get_once(url, max_body).result);
}

std::expected<std::string, std::string> get_text(const std::string& url, size_t max_body) {
  auto a = get_text_once(url, max_body);
  if (a.result || !a.retry) return std::move(a.result);
  std::this_thread::sleep_for(kRetryPause);
  return std::move(get_text_once(url, max_body).result);
}

// With `now_ms` 5, "a?b=1" becomes "a?b=1&t=5" and "a" becomes "a?t=5".
std::string bust(std::string_view url, int64_t now_ms) {
  return fmt::format("{}{}t={}", url, url.find('?') != std::string_view::npos ? "&" : "?", now_ms);
}

std::optional<nlohmann::json> quick_json(const std::string& url, size_t max_body) {
  http::Request rq;
  rq.max_body = max_body;
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  rq.url = bust(url, now);
  rq.headers = {{"Cache-Control", "no-cache"}};
  rq.connect_timeout = std::chrono::milliseconds(5000);
  rq.read_timeout = std::chrono::milliseconds(8000);
  auto r = http::perform(rq);
  if (!r || r->status >= 400) return std::nullopt;
  auto v = nlohmann::json::parse(read_json_body(std::move(*r)), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

}  // namespace tulvitv::api
