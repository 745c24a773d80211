#pragma once
// The program's one HTTP client, over libcurl.
//
// Everything that talks HTTP goes through `perform`: it owns curl's global set-up, the user agent,
// certificate verification, the time-outs, the body cap, gzip bodies and the redirect rules, and it
// keeps idle connections (and DNS answers and TLS sessions) for reuse between calls. Callers word
// their own failure texts from `Failure::code` (a CURLcode) and `Failure::answered`.
//
// Redirects are followed here, not by curl, so that every hop is checked: only http and https,
// never from https down to http, and headers that carry credentials (Authorization, Cookie,
// Proxy-Authorization) are never sent on to another origin (scheme, host and port).
//
// Thread safety: any number of calls may run at once on different threads.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulvitv::http {

inline constexpr std::string_view kUserAgent = "KestoPlus-Desktop/3.3.5";
// 512 MiB: no answer the program reads is larger; longer bodies are cut here without error.
inline constexpr size_t kMaxBody = size_t{1} << 29;

using Header = std::pair<std::string, std::string>;

// Receives the body in pieces as it arrives (after gzip inflation). Return false to stop the
// transfer; the call then ends as a success with `Response::stopped` set.
using BodySink = std::function<bool(std::string_view chunk)>;

struct Request {
  std::string url;
  // "GET", "HEAD" or "POST". A POST sends `body` with `content_type`; a HEAD reads no body.
  std::string method = "GET";
  std::string body;
  std::string content_type = "application/x-www-form-urlencoded";
  std::vector<Header> headers;
  // Time to set up the connection (name look-up, TCP and TLS).
  std::chrono::milliseconds connect_timeout{15000};
  // Longest silence while waiting for or reading the answer; not a limit on the whole call.
  // Checked about once a second, so it ends a silent transfer up to a second late.
  std::chrono::milliseconds read_timeout{60000};
  // Body bytes kept (or handed to `on_body`) at most; the rest is cut and `truncated` set.
  size_t max_body = kMaxBody;
  int max_redirects = 5;
  // Ask for and inflate gzip and deflate bodies (Content-Encoding); the cap counts inflated bytes.
  bool accept_gzip = true;
  // When set, the body goes here piece by piece instead of into `Response::body`.
  BodySink on_body;
  // When set, called once with the final answer's status and headers, before any body byte goes
  // to `on_body` (redirect hops are not reported). Return false to read no body: the call then
  // ends as a success with `Response::stopped` set.
  std::function<bool(long status, const std::vector<Header>& headers)> on_status;
  // False: the call takes a new connection and closes it afterwards, so that a retry never meets
  // a kept connection again and leaves none behind.
  bool reuse_connection = true;
  // When set and true, the transfer stops with CURLE_ABORTED_BY_CALLBACK.
  const std::atomic<bool>* cancel = nullptr;
};

struct Response {
  long status = 0;
  std::string body;             // empty when `on_body` took it
  std::vector<Header> headers;  // of the final answer, in order, names as sent
  std::string url;              // the address that gave the final answer
  size_t body_bytes = 0;        // bytes delivered (kept or handed on)
  bool truncated = false;       // the body was longer than `max_body`
  bool stopped = false;         // `on_body` asked to stop

  // The first header of that name (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;
};

struct Failure {
  // The libcurl error code (a CURLcode).
  int code = 0;
  // True when the final answer's status line and headers had arrived before the failure (the
  // body read failed); false when no answer came (connection, TLS, address, redirect rules).
  bool answered = false;
  long status = 0;
  // A short description without the address: curl's own text for the code, or the rule a
  // redirect broke. Safe to show; never holds a query string or a password.
  std::string detail;
};

std::expected<Response, Failure> perform(const Request& req);

std::expected<Response, Failure> get(std::string url, std::vector<Header> headers = {});
std::expected<Response, Failure> post(std::string url, std::string body, std::string content_type,
                                      std::vector<Header> headers = {});

// How many idle connections are kept for reuse (default 8; 0 keeps none).
void set_idle_connections(size_t n);
size_t idle_connections();

// curl's own short text for a code ("Couldn't connect to server", "Timeout was reached", …).
std::string code_text(int code);

// Whether a redirect from `from` to `to` may be followed: `to` must be http or https, and an
// https address may not lead to an http one. Both must be absolute addresses.
bool redirect_allowed(std::string_view from, std::string_view to);
// Whether two absolute addresses share scheme, host (ASCII case ignored) and port.
bool same_origin(std::string_view a, std::string_view b);

// The address with its query, fragment and user information removed, for logs and messages.
std::string redact(std::string_view url);

}  // namespace tulvitv::http
