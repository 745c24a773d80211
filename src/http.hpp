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

#include "version.hpp"

namespace tulvitv::http {

inline constexpr std::string_view kUserAgent = version::kUserAgent;
// 512 MiB: no answer the program reads is larger; a longer body is a failure (`kTooLarge`).
inline constexpr size_t kMaxBody = size_t{1} << 29;
// Bodies held in memory (`Response::body` while it downloads) by all transfers together: at most
// 768 MiB, what one body of the full cap takes while it grows (its old buffer of half the cap is
// copied into the new one). A transfer whose body would pass it fails as `kTooLarge`, so that
// several huge answers at once cannot swell the process. Bodies handed to `on_body` are not held
// and do not count.
inline constexpr size_t kBodyBudget = size_t{768} << 20;
// `Failure::code` of a body longer than `Request::max_body` (or the memory budget): CURLE_FILESIZE_EXCEEDED.
inline constexpr int kTooLarge = 63;

using Header = std::pair<std::string, std::string>;

// Receives the body in pieces as it arrives (after gzip inflation). Return false to stop the
// transfer; the call then ends as a success with `Response::stopped` set. Only the body of an
// answer with a status below 400 ever reaches it: the body of an error answer is thrown away and
// the call ends with that status and an empty body.
using BodySink = std::function<bool(std::string_view chunk)>;

struct Request {
  std::string url;
  // "GET", "HEAD", "POST" or "PUT". A POST or PUT sends `body` with `content_type`; a HEAD reads
  // no body.
  std::string method = "GET";
  std::string body;
  std::string content_type = "application/x-www-form-urlencoded";
  std::vector<Header> headers;
  // Time to set up the connection (name look-up, TCP and TLS).
  std::chrono::milliseconds connect_timeout{15000};
  // Longest silence while waiting for or reading the answer; not a limit on the whole call.
  // Checked about once a second, so it ends a silent transfer up to a second late.
  std::chrono::milliseconds read_timeout{60000};
  // The least pace of an answer once it has begun (its first header line arrived): `min_bytes`
  // bytes (headers; the body as it comes, or inflated when more) in every `window`, or the call
  // fails as a time-out (CURLE_OPERATION_TIMEDOUT, `Failure::too_slow`). With `read_timeout` for
  // the wait before the answer this bounds the whole call by its size: a trickle (a byte a second)
  // ends within a window or two, and a slow but moving big list or guide goes on. The default:
  // 64 KiB a minute (about 1 KiB/s, below the slowest line a list is read over), a window as long
  // as the longest read time-out, so that a server may pause mid-answer as long as before it.
  // 0 bytes: no floor. Checked about once a second.
  struct Pace {
    size_t min_bytes = size_t{64} << 10;
    std::chrono::milliseconds window{60000};
  };
  Pace pace;
  // Body bytes kept (or handed to `on_body`) at most. A longer body (by its Content-Length, or as
  // it arrives) ends the call with the failure `kTooLarge`; nothing of it is kept.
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
  // True: no proxy at all, also none taken from the environment (http_proxy, https_proxy, …).
  bool no_proxy = false;
};

struct Response {
  long status = 0;
  std::string body;             // empty when `on_body` took it
  std::vector<Header> headers;  // of the final answer, in order, names as sent
  std::string url;              // the address that gave the final answer
  size_t body_bytes = 0;        // bytes delivered (kept or handed on)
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
  // True when the connection had been set up (the request was on its way) before the failure, so
  // that a time-out tells a connect time-out (false) from a silent answer (true).
  bool connected = false;
  // True when the answer fell below `Request::pace` (a time-out, `code` CURLE_OPERATION_TIMEDOUT).
  bool too_slow = false;
  // A short description without the address: curl's own text for the code, or the rule a
  // redirect broke. Safe to show; never holds a query string or a password.
  std::string detail;
};

std::expected<Response, Failure> perform(const Request& req);

// curl's and the TLS library's process-wide set-up. Runs before `main` on the main thread (and
// again harmlessly from the program's start): never lazily on a worker, where the TLS library would
// register its exit cleanup to race with the worker's own thread-exit cleanup. The TLS library is
// told to register no exit handler at all.
void global_init();

// From now on every transfer in flight stops within about a second and every new one fails at
// once (CURLE_ABORTED_BY_CALLBACK). The exit path calls it; there is no way back.
void stop_all();

// While it lives, every transfer on this thread also stops when `*flag` becomes true, as if it
// were the request's own `cancel`. Worker loops use it so that requests deep in a call chain end
// when their owner goes.
class CancelScope {
 public:
  explicit CancelScope(const std::atomic<bool>* flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  const std::atomic<bool>* prev_;
};

// Tests only: certificates of https servers are checked against this PEM file instead of the
// system's store (empty: the system's store again). Set while no transfer runs.
void set_ca_file(std::string path);
// Tests only: replaces `kBodyBudget`.
void set_body_budget(size_t bytes);
// Tests only: when set, replaces the `pace` of every request (so that a test of a caller that
// builds its own requests can ask for a small window); `std::nullopt` gives each its own again.
void set_pace(std::optional<Request::Pace> pace);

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
