#include "api/requests.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <mutex>

#include "api/cache.hpp"
#include "api/readers.hpp"
#include "api/transport.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"

namespace tulvitv::api {

namespace {

std::mutex g_tidy_mutex;
TidyLive g_tidy;

void tidy_live(std::vector<Item>& items) {
  TidyLive f;
  {
    std::lock_guard lk(g_tidy_mutex);
    f = g_tidy;
  }
  if (f) f(items);
}

// The maker's prepared film and series lists, for partner servers; KESTO_LISTS_BASE replaces it.
constexpr std::string_view kDefaultListsBase = "https://files.moxu.tv/lists";
// Prepared lists are taken when saved at most this far in the future or less than this old.
constexpr int64_t kListsFutureSecs = 600;
constexpr int64_t kListsMaxAgeSecs = 10'799;

struct Actions {
  const char* categories;
  const char* items;
};

Actions actions(Kind k) {
  switch (k) {
    case Kind::Live: return {"get_live_categories", "get_live_streams"};
    case Kind::Movie: return {"get_vod_categories", "get_vod_streams"};
    case Kind::Series: return {"get_series_categories", "get_series"};
  }
  return {"", ""};
}

// True when this is the first catalogue request of the kind in this process (and records it).
bool first_of_kind(Kind k) {
  std::lock_guard lk(SNAPSHOT_USED.m);
  auto& kinds = SNAPSHOT_USED.kinds;
  if (std::find(kinds.begin(), kinds.end(), k) != kinds.end()) return false;
  kinds.push_back(k);
  return true;
}

// The prepared lists of a film or series catalogue, when a source is configured and its document
// is recent and not empty.
std::optional<CatalogLists> prepared_lists(const Account& a, Kind k) {
  std::string base;
  if (auto v = platform::env().unicode("KESTO_LISTS_BASE")) base = *v;
  else if (store::moxu_server(a.server)) base = std::string(kDefaultListsBase);
  else return std::nullopt;
  Client client{std::chrono::milliseconds(15000), std::chrono::milliseconds(30000)};
  auto r = http::perform(client.request(
      fmt::format("{}/{}.json", base, k == Kind::Series ? "series" : "movies")));
  if (!r || r->status >= 400 || r->truncated) return std::nullopt;
  auto doc = nlohmann::json::parse(read_body(std::move(*r)), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  int64_t now = store::now_ms() / 1000;
  int64_t age = sat_sub(now, i(doc, "saved"));
  if (age < -kListsFutureSecs || age > kListsMaxAgeSecs) return std::nullopt;
  auto items = doc.find("items");
  auto cats = doc.find("categories");
  if (items == doc.end() || !items->is_array() || items->empty() || cats == doc.end())
    return std::nullopt;
  write_snapshot(a, k, *cats, *items);
  return lists_from(*cats, *items, k);
}

}  // namespace

void set_live_tidier(TidyLive f) {
  std::lock_guard lk(g_tidy_mutex);
  g_tidy = std::move(f);
}

CatalogLists lists_from(const nlohmann::json& categories, const nlohmann::json& items, Kind kind) {
  CatalogLists out;
  if (categories.is_array()) out.categories = parse_categories(categories);
  out.items = parse_items(items, kind);
  if (kind == Kind::Live) tidy_live(out.items);
  return out;
}

// --- Sign-in ---

std::optional<int64_t> server_offset(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto si = answer.find("server_info");
  if (si == answer.end()) return std::nullopt;
  std::string time_now = s(*si, "time_now");
  int64_t at = parse_time(time_now);
  // parse_time gives 0 for a text it cannot read.
  if (at == 0 && time_now != "1970-01-01 00:00:00") return std::nullopt;
  int64_t stamp = i(*si, "timestamp_now");
  if (stamp <= 0) return std::nullopt;
  int64_t diff = sat_sub(at, stamp);
  // Whole quarter hours, halves away from zero.
  int64_t q = diff / 900;
  int64_t r = diff % 900;
  if (r >= 450) ++q;
  if (r <= -450) --q;
  return sat_mul(q, 900);
}

std::expected<UserInfo, std::string> read_login(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::unexpected(std::string(kUnexpected));
  auto it = answer.find("user_info");
  if (it == answer.end()) return std::unexpected(std::string(kUnexpected));
  const nlohmann::json& ui = *it;
  if (i(ui, "auth") != 1) return std::unexpected(std::string(kInvalidLogin));
  UserInfo info;
  info.status = s(ui, "status");
  info.exp_date = i(ui, "exp_date");
  info.max_connections = i(ui, "max_connections");
  info.active_cons = i(ui, "active_cons");
  info.is_trial = i(ui, "is_trial") == 1;
  info.offset = server_offset(answer);
  std::string status = store::lower_full(info.status);
  if (status == "banned") return std::unexpected(std::string("This account is banned"));
  if (status == "expired") return std::unexpected(std::string("This account has expired"));
  if (status == "disabled") return std::unexpected(std::string("This account is disabled"));
  return info;
}

Resp::Login login(const Req::Login& r) {
  Account account = r.account;
  auto answer = get(account.api());
  if (!answer) return {std::unexpected(std::move(answer.error())), std::move(account)};
  return {read_login(*answer), std::move(account)};
}

// --- Details and listing ---

Resp::Details details(const Req::Details& r) {
  std::string id = std::to_string(r.id);
  std::string url = r.kind == Kind::Series ? r.account.api("get_series_info", {{"series_id", id}})
                                           : r.account.api("get_vod_info", {{"vod_id", id}});
  auto answer = get(url);
  if (!answer) return {std::unexpected(std::move(answer.error())), r.kind, r.id};
  return {parse_details(*answer, r.kind), r.kind, r.id};
}

Resp::Listing listing(const Req::Listing& r) {
  std::string id = std::to_string(r.stream_id);
  std::vector<Programme> list;
  if (auto a = get(r.account.api("get_simple_data_table", {{"stream_id", id}}))) list = parse_epg(*a);
  if (list.empty()) {
    auto a = get(r.account.api("get_short_epg", {{"stream_id", id}, {"limit", std::to_string(r.limit)}}));
    if (a) list = parse_epg(*a);
  }
  return {std::move(list), r.stream_id};
}

// --- Catalogue ---

Resp::Catalog catalog(const Req::Catalog& r) {
  const Account& a = r.account;
  bool first = first_of_kind(r.kind);
  if (first && r.kind != Kind::Live) {
    if (snapshot_fresh(a, r.kind))
      if (auto snap = read_snapshot(a, r.kind))
        return {lists_from(snap->categories, snap->items, r.kind), r.kind};
    if (auto lists = prepared_lists(a, r.kind)) return {std::move(*lists), r.kind};
  }

  Actions act = actions(r.kind);
  auto cats = get(a.api(act.categories));
  std::optional<std::expected<nlohmann::json, std::string>> items;
  if (cats) {
    items = get(a.api(act.items));
    if (*items && (*items)->is_array() && !(*items)->empty()) {
      write_snapshot(a, r.kind, *cats, **items);
      return {lists_from(*cats, **items, r.kind), r.kind};
    }
  }
  if (auto snap = read_snapshot(a, r.kind))
    return {lists_from(snap->categories, snap->items, r.kind), r.kind};
  if (!cats) return {std::unexpected(std::move(cats.error())), r.kind};
  if (r.kind != Kind::Live && *items && (*items)->is_array()) return {CatalogLists{}, r.kind};
  return {std::unexpected(std::string(kEmptyCatalog)), r.kind};
}

// --- Guide ---

namespace {

Resp::Guide partner_guide(const Account& a) {
  std::string base = guide_base();
  Client client{std::chrono::milliseconds(15000), std::chrono::milliseconds(30000)};
  auto token = service_token(client, a);
  if (!token) return {std::unexpected(std::move(token.error()))};
  auto days = guide_days(unix_now());
  auto texts = operator_guide(client, base, *token, a, days);
  forget_guide_days(a, days);
  // No day from the service and none saved: a failure, not an empty guide.
  if (texts.empty()) return {std::unexpected(std::string(kNoPartnerGuide))};
  return {guide_from(texts)};
}

Resp::Guide provider_guide(const Account& a) {
  Client client{std::chrono::milliseconds(15000), std::chrono::milliseconds(120000)};
  auto r = http::perform(client.request(a.xmltv_url()));
  std::string today = utc_day(unix_now());
  std::expected<std::string, std::string> body;
  if (!r) {
    body = std::unexpected(r.error().answered
                               ? std::string("Provider guide was cut off")
                               : fmt::format("Provider guide unreachable ({})", failure_word(r.error())));
  } else if (r->status >= 400) {
    body = std::unexpected(fmt::format("Provider guide unavailable (HTTP {})", r->status));
  } else if (r->truncated) {
    // A guide cut at the size cap is not a guide: it must not replace the saved one.
    body = std::unexpected(std::string("Provider guide was cut off"));
  } else {
    body = read_body(std::move(*r));
  }
  if (body && body->find("<programme") != std::string::npos) {
    store_guide_day(a, today, *body);
    forget_guide_days(a, {today});
    return {guide_from({*body})};
  }
  if (auto saved = saved_guide(a)) return {std::move(*saved)};
  if (!body) return {std::unexpected(std::move(body.error()))};
  return {std::unexpected(std::string(kNoGuide))};
}

}  // namespace

Resp::Guide guide(const Req::Guide& r) {
  const Account& a = r.account;
  bool partner = store::moxu_account(a);
  if (!GUIDE_ASKED.exchange(true)) {
    auto age = saved_guide_age(a);
    if (age && *age < (partner ? 3'600 : 43'200))
      if (auto saved = saved_guide(a)) return {std::move(*saved)};
  }
  return partner ? partner_guide(a) : provider_guide(a);
}

}  // namespace tulvitv::api
