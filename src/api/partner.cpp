#include "api/partner.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

#include "api/cache.hpp"
#include "api/readers.hpp"
#include "api/savedguide.hpp"
#include "api/transport.hpp"
#include "api/xmltv.hpp"
#include "platform/env.hpp"
#include "text.hpp"

namespace tulvitv::api {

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

std::string guide_base() {
  if (auto v = platform::env().unicode("KESTO_GUIDE_BASE")) return *v;
  return std::string(kDefaultGuideBase);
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
  std::string text = read_json_body(std::move(*r));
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
  TextInterner titles;  // one block per distinct title over both days
  for (const auto& day : days) {
    auto text = token ? operator_day(client, base, *token, a, day) : saved_guide_day(a, day);
    if (!text) continue;
    XmltvReader reader([&](std::string&& channel, Programme&& p) {
      if (!wanted.contains(channel)) return;
      p.title = titles.intern(p.title);
      out[std::move(channel)].push_back(std::move(p));
    });
    reader.feed(*text);
    reader.finish();
  }
  for (auto& [channel, list] : out) sort_and_thin(list);
  return out;
}

}  // namespace tulvitv::api
