#include "api/partner.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

#include "api/cache.hpp"
#include "api/readers.hpp"
#include "api/transport.hpp"
#include "api/xmltv.hpp"
#include "platform/env.hpp"
#include "text.hpp"

namespace tulvitv::api {

bool moxu_server(std::string_view server) {
  std::string trimmed = text::trim_space(server);
  std::string_view s = text::cut_at_any(text::after_scheme(trimmed), "#/?");
  if (auto at = s.rfind('@'); at != std::string_view::npos) s = s.substr(at + 1);
  std::string host = text::ascii_lower(text::cut_at_any(s, ":"));
  for (const auto& partner : kPartners) {
    if (host == partner.domain) return true;
    if (host.size() > partner.domain.size() && host.ends_with(partner.domain) &&
        host[host.size() - partner.domain.size() - 1] == '.')
      return true;
  }
  return false;
}

bool moxu_account(const Account& a) {
  // Set to anything, the empty text included, the variable makes every account a partner one.
  return moxu_server(a.server) || platform::env().unicode("KESTO_GUIDE_BASE").has_value();
}

namespace {

// The process-wide token slot: shared by every worker, never cleared; a token for another account
// simply does not match. The lock is held only to copy the slot out or in, never during a call.
struct TokenSlot {
  Account account;
  std::string token;
  int64_t expiry = 0;
};
std::mutex g_token_mutex;
std::optional<TokenSlot> SERVICE_TOKEN;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

http::Request Client::request(std::string url) const {
  http::Request rq;
  rq.url = std::move(url);
  rq.connect_timeout = connect_timeout;
  rq.read_timeout = read_timeout;
  return rq;
}

std::string guide_base() {
  if (auto v = platform::env().unicode("KESTO_GUIDE_BASE")) return *v;
  return std::string(kDefaultGuideBase);
}

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string utc_day(int64_t unix_secs, int offset_days) {
  // Days since 1970 (floor), then the civil date.
  int64_t days = unix_secs / 86400 - (unix_secs % 86400 < 0 ? 1 : 0) + offset_days;
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

std::vector<std::string> guide_days(int64_t unix_secs) {
  return {utc_day(unix_secs, 0), utc_day(unix_secs, 1), utc_day(unix_secs, -1),
          utc_day(unix_secs, 2)};
}

bool secure_service_address(std::string_view url) {
  std::string head;
  for (char c : url.substr(0, 8)) head += lower(c);
  if (head.starts_with("https://")) return true;
  if (!head.starts_with("http://")) return false;
  std::string_view rest = url.substr(7);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // User information is never part of a service address we accept.
  if (rest.find('@') != std::string_view::npos) return false;
  std::string host;
  if (rest.starts_with("[")) {
    host = std::string(rest.substr(0, rest.find(']') + 1));
  } else {
    host = std::string(rest.substr(0, rest.find(':')));
  }
  for (char& c : host) c = lower(c);
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal parts.
  int parts = 0;
  size_t pos = 0;
  while (pos <= host.size()) {
    size_t dot = host.find('.', pos);
    std::string_view part = std::string_view(host).substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    if (std::stoi(std::string(part)) > 255) return false;
    if (parts == 0 && part != "127") return false;
    ++parts;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return parts == 4;
}

int64_t token_expiry(const std::string& answer_json, int64_t now) {
  int64_t expiry = now + kTokenDefaultSecs;
  auto doc = nlohmann::json::parse(answer_json, nullptr, false);
  if (!doc.is_discarded() && doc.is_object() && doc.contains("expires")) {
    int64_t v = i(doc, "expires");
    if (v != 0) expiry = v < 100'000'000'001 ? v : v / 1000;
  }
  return std::min(expiry, now + kTokenMaxSecs);
}

std::expected<std::string, std::string> service_token(const Client& client, const Account& a) {
  int64_t now = unix_now();
  {
    std::lock_guard lk(g_token_mutex);
    if (SERVICE_TOKEN && SERVICE_TOKEN->account.server == a.server &&
        SERVICE_TOKEN->account.username == a.username &&
        SERVICE_TOKEN->account.password == a.password && SERVICE_TOKEN->expiry > now + kTokenMarginSecs)
      return SERVICE_TOKEN->token;
  }
  std::string base = guide_base();
  // The sign-in carries the account's password: never over plain http to another machine.
  if (!secure_service_address(base))
    return std::unexpected(std::string("Guide service address is not secure (https needed)"));

  nlohmann::ordered_json body;
  body["password"] = a.password;
  body["username"] = a.username;
  auto rq = client.request(fmt::format("{}/session", base));
  rq.method = "POST";
  rq.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  rq.content_type = "application/json";
  auto r = http::perform(rq);
  if (!r) return std::unexpected(fmt::format("Guide service unreachable ({})", failure_word(r.error())));
  if (r->status >= 400) return std::unexpected(fmt::format("Service sign-in failed (HTTP {})", r->status));
  std::string text = read_body(std::move(*r));
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::unexpected(std::string("Service sign-in failed"));
  std::string token = s(doc, "token");
  if (token.empty()) return std::unexpected(std::string("Service sign-in failed"));
  int64_t expiry = token_expiry(text, now);
  {
    std::lock_guard lk(g_token_mutex);
    SERVICE_TOKEN = TokenSlot{a, token, expiry};
  }
  return token;
}

void reset_service_token() {
  std::lock_guard lk(g_token_mutex);
  SERVICE_TOKEN.reset();
}

bool store_guide_day(const Account& a, const std::string& day, std::string_view text) {
  auto path = guide_day_path(a, day);
  if (!path) return false;
  auto bytes = pack(text);
  if (!bytes) return false;
  return write_file_safely(*path, *bytes);
}

std::optional<std::string> operator_day(const Client& client, const std::string& base,
                                        const std::string& token, const Account& a,
                                        const std::string& day) {
  auto rq = client.request(fmt::format("{}/guide?day={}", base, day));
  rq.headers.emplace_back("Authorization", fmt::format("Bearer {}", token));
  auto r = http::perform(rq);
  if (r && r->status < 400) {
    std::string text = read_body(std::move(*r));
    // Only a guide is kept: an error page answered with a good status must not replace the
    // saved day, so it counts as a failed fetch.
    if (text.find("<programme") != std::string::npos) {
      store_guide_day(a, day, text);
      return text;
    }
  }
  return saved_guide_day(a, day);
}

std::vector<std::string> operator_guide(const Client& client, const std::string& base,
                                        const std::string& token, const Account& a,
                                        const std::vector<std::string>& days) {
  std::vector<std::string> out;
  for (const auto& day : days)
    if (auto t = operator_day(client, base, token, a, day)) out.push_back(std::move(*t));
  return out;
}

std::unordered_map<std::string, std::vector<Programme>> operator_guide_for(
    const Account& a, const std::unordered_set<std::string>& wanted) {
  // Today and tomorrow only: the first two guide days. Shared-guide channels show what is on and
  // next, which never needs yesterday or the third day.
  std::vector<std::string> days = guide_days(unix_now());
  days.resize(2);
  Client client{std::chrono::milliseconds(15000), std::chrono::milliseconds(30000)};
  // A saved day this young is recent enough: no sign-in for it.
  constexpr int64_t kSavedFreshSecs = 3'600;
  std::optional<std::string> token;
  if (auto age = saved_guide_age(a); !age || *age >= kSavedFreshSecs) {
    if (auto t = service_token(client, a)) token = std::move(*t);
  }
  std::string base = guide_base();
  std::unordered_map<std::string, std::vector<Programme>> out;
  for (const auto& day : days) {
    auto text = token ? operator_day(client, base, *token, a, day) : saved_guide_day(a, day);
    if (!text) continue;
    XmltvReader reader([&](std::string&& channel, Programme&& p) {
      if (wanted.contains(channel)) out[std::move(channel)].push_back(std::move(p));
    });
    reader.feed(*text);
    reader.finish();
  }
  for (auto& [channel, list] : out) sort_and_thin(list);
  return out;
}

std::optional<std::string> saved_guide_day(const Account& a, const std::string& day) {
  auto path = guide_day_path(a, day);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return unpack(bytes);
}

std::optional<GuideMap> saved_guide(const Account& a) {
  std::vector<std::string> texts;
  for (const auto& day : guide_days(unix_now()))
    if (auto t = saved_guide_day(a, day)) texts.push_back(std::move(*t));
  GuideMap g = guide_from(texts);
  if (g.empty()) return std::nullopt;
  return g;
}

std::optional<int64_t> saved_guide_age(const Account& a) {
  auto path = guide_day_path(a, utc_day(unix_now()));
  if (!path) return std::nullopt;
  return file_age(*path);
}

void sort_and_thin(std::vector<Programme>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Programme& x, const Programme& y) { return x.start < y.start; });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const Programme& x, const Programme& y) { return x.start == y.start; }),
             list.end());
}

GuideMap guide_from(const std::vector<std::string>& texts) {
  GuideMap g;
  for (const auto& t : texts)
    for (auto& [channel, p] : parse_xmltv(t)) g[channel].push_back(std::move(p));
  for (auto& [channel, list] : g) sort_and_thin(list);
  return g;
}

}  // namespace tulvitv::api
