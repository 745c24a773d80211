// The HTTP side of the picture cache: one GET per attempt through the program's HTTP client, the
// body limit, the picture check and the failure texts.
#include <curl/curl.h>

#include <mutex>

#include "http.hpp"
#include "piccache/internal.hpp"

namespace tulvitv::piccache {

namespace {

// Idle connections the shared picture client keeps for reuse across workers.
constexpr size_t keep_idle = 24;

// The client's short name of a failure that left no answer.
std::string no_answer_kind(int code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "Dns Failed";
    case CURLE_COULDNT_CONNECT: return "Connection Failed";
    case CURLE_OPERATION_TIMEDOUT: return "Timed Out";
    case CURLE_TOO_MANY_REDIRECTS: return "Too Many Redirects";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return "Tls Failed";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "Bad Address";
    default: return "Network Error";
  }
}

// The input/output error kind of a body read that broke off.
std::string broke_off_kind(int code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return "timed out";
    case CURLE_RECV_ERROR: return "connection reset";
    case CURLE_PARTIAL_FILE: return "unexpected end of file";
    case CURLE_BAD_CONTENT_ENCODING: return "invalid data";
    case CURLE_WRITE_ERROR: return "write error";
    default: return http::code_text(code);
  }
}

}  // namespace

Downloaded download_with(const Client& client, const std::string& address) {
  http::Request req;
  req.url = address;
  req.connect_timeout = std::chrono::seconds(8);
  req.read_timeout = std::chrono::seconds(20);
  req.max_body = max_body;
  req.max_redirects = 5;
  // A plain GET with no header of our own beyond the user agent.
  req.accept_gzip = false;
  req.reuse_connection = client.keep_alive;

  auto res = http::perform(req);
  if (!res) {
    const auto& f = res.error();
    if (f.code == http::kTooLarge) return std::unexpected(DownloadFailure{"too large for a picture", true});
    if (f.answered && f.status < 400)
      return std::unexpected(DownloadFailure{"the download broke off (" + broke_off_kind(f.code) + ")", false});
    if (f.answered)
      return std::unexpected(DownloadFailure{"the server answered " + std::to_string(f.status),
                                             f.status < 500 && f.status != 408 && f.status != 429});
    return std::unexpected(DownloadFailure{"no answer (" + no_answer_kind(f.code) + ")", false});
  }
  long status = res->status;
  if (status >= 400)
    return std::unexpected(DownloadFailure{"the server answered " + std::to_string(status),
                                           status < 500 && status != 408 && status != 429});
  std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(res->body.data()), res->body.size());
  if (!sniff(body)) return std::unexpected(DownloadFailure{"not a picture", true});
  // Decoding allocates by the header's word: a picture that claims too many pixels, or too long a
  // side, is refused here, before any worker or screen decodes it.
  if (auto size = dimensions(body); size && !within_limits(*size))
    return std::unexpected(DownloadFailure{"too large for a picture", true});
  return std::vector<uint8_t>(body.begin(), body.end());
}

Downloaded download(const std::string& address) {
  // KEEPING: created by the first download and kept for the life of the process.
  static std::once_flag keeping;
  std::call_once(keeping, [] {
    if (http::idle_connections() < keep_idle) http::set_idle_connections(keep_idle);
  });
  auto first = download_with(Client{true}, address);
  if (first || first.error().lasting) return first;
  // The retry runs on a fresh connection that is not kept afterwards.
  return download_with(Client{false}, address);
}

}  // namespace tulvitv::piccache
