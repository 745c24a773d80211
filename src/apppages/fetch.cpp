// Value readers, the no-cache JSON fetch, the update manifest and the update check.
#include <curl/curl.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "api/readers.hpp"
#include "apppages/apppages.hpp"
#include "hosts.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"

namespace tulvitv::apppages {

namespace {

// Wall-clock milliseconds since 1970 (UTC), for the cache-defeating "t" query.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal integer with an optional sign, the whole text; nothing on anything else or overflow.
std::optional<int64_t> whole(std::string_view t) {
  // from_chars accepts a leading minus but no plus, so the plus is taken off by hand. What follows
  // must not be a second sign: "+5" reads as 5, while "+-5" and "++5" are refused.
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (!t.empty() && t.front() == '-') return std::nullopt;
  }
  if (t.empty() || t.front() == '+') return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars stops quietly at the first character it can't use, so "12abc" would pass as 12
  // without the check that the end was reached.
  if (ec != std::errc{} || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// A decimal floating-point number (the words inf, infinity and nan too), the whole text.
std::optional<double> real(std::string_view t) {
  // The sign is set aside and applied at the very end, so it also holds for saturated values:
  // "-1e999" becomes minus infinity.
  bool neg = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // Out of range still reads: the value saturates below.
  if (ec == std::errc::result_out_of_range) {
    // On a range error from_chars leaves `v` untouched, so the sign of the exponent decides the
    // value: "1e-999" gives 0 and "1e999" gives infinity.
    bool tiny = t.find_first_of("eE") != std::string_view::npos &&
                t.substr(t.find_first_of("eE") + 1).starts_with('-');
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  if (p != t.data() + t.size()) return std::nullopt;
  return neg ? -v : v;
}

int64_t saturate(double d) {
  // Casting NaN or an out-of-range double to an integer is undefined, so those cases go first. The
  // upper literal rounds to 2^63 as a double, one past the largest int64_t, hence ">=" rather than
  // ">".
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);  // truncates toward zero
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// Reads a scalar member as trimmed text, whatever its JSON type. Unsigned is asked before integer
// because the library's integer test also accepts unsigned values, and those above the int64_t
// range would not survive the signed read. Arrays, objects and JSON null give nothing.
std::optional<std::string> text(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  std::string out;
  if (it->is_string()) out = std::string(trim(it->get_ref<const std::string&>()));
  else if (it->is_boolean()) out = it->get<bool>() ? "true" : "false";
  else if (it->is_number_unsigned()) out = std::to_string(it->get<uint64_t>());
  else if (it->is_number_integer()) out = std::to_string(it->get<int64_t>());
  else if (it->is_number_float()) out = api::text_from_double(it->get<double>());
  else return std::nullopt;
  // Blank text and the word "null" count as absent, so callers that get a value never have to test
  // it for emptiness.
  if (out.empty() || out == "null") return std::nullopt;
  return out;
}

// Going through text() makes 42, "42" and " 42 " read alike. Whole numbers are tried first because
// a double can't hold every integer above 2^53; the second try covers forms such as "1e3" (1000)
// and "12.9" (12).
std::optional<int64_t> num(const nlohmann::json& obj, std::string_view key) {
  auto t = text(obj, key);
  if (!t) return std::nullopt;
  if (auto v = whole(*t)) return v;
  if (auto d = real(*t)) return saturate(*d);
  return std::nullopt;
}

// Folds up to three dotted parts into one number, two decimal digits for each later part: "1.2.3"
// goes 1, 102, 10203. A part that isn't a whole number counts as 0, and anything after the third
// part is ignored.
int64_t version_number(std::string_view v) {
  int64_t total = 0;
  for (int part = 0; part < 3; ++part) {
    auto dot = v.find('.');
    int64_t n = whole(trim(v.substr(0, dot))).value_or(0);
    total = api::sat_add(api::sat_mul(total, 100), n);
    if (dot == std::string_view::npos) break;
    v = v.substr(dot + 1);
  }
  return total;
}

// ---- requests ---------------------------------------------------------------------------------

http::Request request(std::string url) {
  // The common settings for the small JSON fetches and the program download; replace_exe starts
  // from these and then lifts the body cap, because it streams to disk.
  http::Request r;
  r.url = std::move(url);
  r.connect_timeout = std::chrono::seconds(15);
  r.read_timeout = std::chrono::seconds(30);
  r.max_redirects = 5;
  r.max_body = kMaxDocument;
  r.no_proxy = true;
  return r;
}

std::string kind_text(const http::Failure& f) {
  switch (f.code) {
    case CURLE_URL_MALFORMAT: return "Bad URL";
    case CURLE_UNSUPPORTED_PROTOCOL: return "Unknown Scheme";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "Dns Failed";
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: return "Connection Failed";
    // curl uses one code for a timeout while connecting and one during the transfer, so the
    // connected flag tells them apart.
    case CURLE_OPERATION_TIMEDOUT: return f.connected ? "Network Error" : "Connection Failed";
    case CURLE_TOO_MANY_REDIRECTS: return "Too Many Redirects";
    // curl says only that the answer was odd; a status line that had been read means the fault
    // came later, in the headers.
    case CURLE_WEIRD_SERVER_REPLY: return f.status > 0 ? "Bad Header" : "Bad Status";
    default: return "Network Error";
  }
}

// The encoding is checked before parsing. With exceptions switched off, the parser reports bad
// input as a discarded value, which becomes an empty result here.
std::optional<nlohmann::json> body(const http::Response& r) {
  if (!platform::valid_utf8(r.body)) return std::nullopt;
  auto v = nlohmann::json::parse(r.body, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

namespace {

// A body over the transport's cap: no feed or manifest is that long, so it reads as a bad one.
constexpr std::string_view kOversized = "oversized";

// One no-cache GET: the answer, or the kind text / "HTTP {}" / `kOversized`.
std::expected<http::Response, std::string> get_fresh(std::string url) {
  http::Request req = request(std::move(url));
  req.headers.emplace_back("Cache-Control", "no-cache");
  auto r = http::perform(req);
  if (!r) {
    // Kept apart from the other failures so that each caller can word it its own way: "Bad JSON"
    // in get_json, "Bad manifest" in fetch_latest.
    if (r.error().code == http::kTooLarge) return std::unexpected(std::string(kOversized));
    return std::unexpected(kind_text(r.error()));
  }
  if (r->status >= 400) return std::unexpected("HTTP " + std::to_string(r->status));
  return std::move(*r);
}

}  // namespace

std::expected<nlohmann::json, std::string> get_json(const std::string& url) {
  // Always "?", even after a query of its own: the feeds are plain file addresses.
  auto r = get_fresh(url + "?t=" + std::to_string(now_ms()));
  if (!r) return std::unexpected(r.error() == kOversized ? std::string("Bad JSON") : r.error());
  auto v = body(*r);
  if (!v) return std::unexpected("Bad JSON");
  return std::move(*v);
}

// ---- the update manifest ----------------------------------------------------------------------

std::string manifest_url() {
  if (auto v = platform::env().unicode("KESTO_UPDATE_URL")) return *v;
  return std::string(hosts::kFileBase) + "/app/latest.json";
}

// Only versionCode is required. Every other field has a fallback, with -1 for a size that isn't
// given, which replace_exe takes as unknown. A missing packageName is accepted, but one that is
// present must match.
std::expected<Release, std::string> read_manifest(const nlohmann::json& doc) {
  if (!doc.is_object()) return std::unexpected("Bad manifest");
  if (auto p = text(doc, "packageName"); p && *p != "com.tulvitv" && *p != "com.moxu.kestoplus")
    return std::unexpected("Manifest is for " + *p);
  auto code = num(doc, "versionCode");
  if (!code) return std::unexpected("Manifest has no versionCode");
  Release r;
  r.version_code = *code;
  r.version_name = text(doc, "versionName").value_or("?");
  r.apk_url = text(doc, "apkUrl");
  r.size_bytes = num(doc, "sizeBytes").value_or(-1);
  if (auto s = text(doc, "sha256")) r.sha256 = lower(*s);
  r.release_notes = text(doc, "releaseNotes");
  // text() turns both JSON true and the string "true" into the same word, so either form works.
  // Failing that, a minimum version above the running one makes the release required as well.
  r.required = text(doc, "mandatory") == "true";
  if (!r.required)
    if (auto m = num(doc, "minSupportedVersionCode")) r.required = *m > version::kNumber;
  r.exe_url = text(doc, "exeUrl");
  r.exe_size = num(doc, "exeSize").value_or(-1);
  if (auto s = text(doc, "exeSha256")) r.exe_sha256 = lower(*s);
  return r;
}

std::expected<Release, std::string> fetch_latest() {
  std::string url = manifest_url();
  // The address may come from the environment with a query of its own, so the joining character
  // depends on whether a "?" is already there.
  url += url.find('?') != std::string::npos ? "&" : "?";
  url += "t=" + std::to_string(now_ms());
  auto r = get_fresh(std::move(url));
  if (!r) return std::unexpected(r.error() == kOversized ? std::string("Bad manifest") : r.error());
  auto doc = body(*r);
  if (!doc) return std::unexpected("Bad manifest");
  return read_manifest(*doc);
}

// An equal or lower version code is no update, and without both an address and a checksum
// replace_exe would have nothing to fetch or nothing to compare with.
bool offered(const Release& r) {
  return r.version_code > version::kNumber && r.exe_url && r.exe_sha256;
}

bool accepted_download(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (!url.starts_with(scheme)) return false;
  std::string_view auth = url.substr(scheme.size());
  // Only the part before the first "/", "?" or "#" names the server, so a listed host that appears
  // later in the address doesn't count.
  auth = auth.substr(0, auth.find_first_of("/?#"));
  // Text before an "@" is user information, not the host, so an address that has one is refused
  // outright.
  if (auth.find('@') != std::string_view::npos) return false;
  std::string_view host = auth;
  if (auto colon = auth.find(':'); colon != std::string_view::npos) {
    // A port may be written out only as 443; "host:8443" and a bare "host:" both fail. The host is
    // then compared in full, so a subdomain of a listed host doesn't match.
    if (auth.substr(colon + 1) != "443") return false;
    host = auth.substr(0, colon);
  }
  for (auto h : kDownloadHosts)
    if (host == h) return true;
  return false;
}

// ---- the update check -------------------------------------------------------------------------

void UpdatesPanel::check_now(const Repaint& repaint) const {
  // Set before the thread starts, so an auto_check that follows at once sees a check under way and
  // doesn't begin another.
  check->set(Check::Checking{});
  auto slot = check;
  try {
    platform::start_thread([slot, repaint] {
      auto r = fetch_latest();
      Check::State s;
      if (!r) s = Check::Failed{"Couldn't check for updates: " + r.error()};
      else if (offered(*r)) s = Check::Found{std::move(*r)};
      else s = Check::UpToDate{};
      slot->set(std::move(s));
      if (repaint) repaint();
    });
  } catch (const std::system_error& e) {
    // No thread, no check: say so rather than stay `Checking` for good.
    slot->set(Check::Failed{std::string("Couldn't check for updates: ") + e.what()});
    if (repaint) repaint();
  }
}

// Starts a check when one is due and returns nothing; otherwise returns the milliseconds to wait
// before asking again. The next time is moved on before the check starts, so a failed check waits
// the full four hours too.
std::optional<int64_t> UpdatesPanel::auto_check(int64_t now, const Repaint& repaint) {
  constexpr int64_t kEvery = 14'400'000;
  auto s = check->get();
  // Checking and Found are left out: a running check isn't doubled, and an update already found
  // isn't overwritten by an automatic check.
  bool settled = std::holds_alternative<Check::Idle>(s) || std::holds_alternative<Check::UpToDate>(s) ||
                 std::holds_alternative<Check::Failed>(s);
  if (now >= next_auto_ms && settled) {
    next_auto_ms = now + kEvery;
    check_now(repaint);
    return std::nullopt;
  }
  int64_t d = next_auto_ms - now;
  // A check that is overdue but held back by the state gives a zero or negative wait; the lower
  // bound turns that into one second, so the caller doesn't spin.
  return std::clamp<int64_t>(d, 1000, kEvery);
}

}  // namespace tulvitv::apppages
