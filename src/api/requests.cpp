#include "api/requests.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "api/bigmem.hpp"
#include "api/cache.hpp"
#include "api/readers.hpp"
#include "api/transport.hpp"
#include "api/xmltv.hpp"
#include "hosts.hpp"
#include "text.hpp"
#include "platform/env.hpp"
#include "api/client.hpp"
#include "api/partner.hpp"
#include "api/savedguide.hpp"
#include "platform/sys.hpp"

namespace tulvitv::api {

namespace {

// The maker's prepared film and series lists, for partner servers; KESTO_LISTS_BASE replaces it.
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
  else if (moxu_server(a.server)) base = std::string(hosts::kFileBase) + "/lists";
  else return std::nullopt;
  Client client{std::chrono::milliseconds(15000), std::chrono::milliseconds(30000)};
  auto r = http::perform(client.request(
      fmt::format("{}/{}.json", base, k == Kind::Series ? "series" : "movies")));
  if (!r || r->status >= 400) return std::nullopt;
  auto doc = nlohmann::json::parse(read_json_body(std::move(*r)), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  int64_t now = platform::now_ms() / 1000;
  int64_t age = sat_sub(now, i(doc, "saved"));
  if (age < -kListsFutureSecs || age > kListsMaxAgeSecs) return std::nullopt;
  auto items = doc.find("items");
  auto cats = doc.find("categories");
  if (items == doc.end() || !items->is_array() || items->empty() || cats == doc.end())
    return std::nullopt;
  write_snapshot(a, k, *cats, *items);
  return lists_from(*cats, *items, k);
}

// Whether a snapshot's items were written by an older version, which kept the program's records
// (each item's id first, then its shown name under "clean_name") instead of the provider's
// answer. The readers of answers would name every such item by its id alone, so the snapshot is
// taken as absent and the catalogue is fetched again, which replaces it.
bool records_snapshot(std::string_view items) {
  for (std::string_view id : {R"([{"stream_id":)", R"([{"series_id":)"}) {
    if (!items.starts_with(id)) continue;
    size_t at = id.size();
    while (at < items.size() && (items[at] == '-' || (items[at] >= '0' && items[at] <= '9'))) ++at;
    return items.substr(at).starts_with(R"(,"clean_name":)");
  }
  return false;
}

}  // namespace

std::optional<CatalogLists> snapshot_lists(const Account& a, Kind kind) {
  auto path = snapshot_path(a, kind);
  if (!path) return std::nullopt;
  // A snapshot longer than any pair of live answers, or no regular file, is not read at all.
  auto read = read_file_within(*path, kMaxSnapshotBytes);
  if (!read) return std::nullopt;
  std::string text = std::move(*read);
  // The document is skimmed for its two members; each is then read once, straight into records.
  auto members = object_members(text);
  if (!members) return std::nullopt;
  std::optional<std::string_view> cats, items;
  for (const auto& [key, value] : *members) {
    // As with any JSON reader here, the last of a repeated key wins.
    if (key == "categories") cats = value;
    else if (key == "items") items = value;
  }
  if (!cats || !items || records_snapshot(*items)) return std::nullopt;
  CatalogLists out;
  auto categories = parse_categories_text(*cats);
  if (!categories) return std::nullopt;
  out.categories = std::move(*categories);
  // Damaged item text makes the snapshot unreadable, never an empty list. Live names come out
  // tidied.
  auto list = read_items(*items, kind);
  if (!list) return std::nullopt;
  text = std::string();  // the file's bytes go before names are tidied
  out.items = std::move(list->items);
  tidy_names(out.items, kind);
  return out;
}

CatalogLists lists_from(const nlohmann::json& categories, const nlohmann::json& items, Kind kind) {
  CatalogLists out;
  if (categories.is_array()) out.categories = parse_categories(categories);
  out.items = parse_items(items, kind);  // live names come out tidied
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
  std::string status = text::lower_full(info.status);
  if (status == "banned") return std::unexpected(std::string("This account is banned"));
  if (status == "expired") return std::unexpected(std::string("This account has expired"));
  if (status == "disabled") return std::unexpected(std::string("This account is disabled"));
  return info;
}

Resp::Login login(const Req::Login& r) {
  Account account = r.account;
  auto answer = get(account.api(), kMaxSignInBody);
  if (!answer) return {std::unexpected(std::move(answer.error())), std::move(account)};
  return {read_login(*answer), std::move(account)};
}

// --- Details and listing ---

Resp::Details details(const Req::Details& r) {
  std::string id = std::to_string(r.id);
  std::string url = r.kind == Kind::Series ? r.account.api("get_series_info", {{"series_id", id}})
                                           : r.account.api("get_vod_info", {{"vod_id", id}});
  auto answer = get(url, kMaxSmallListBody);
  if (!answer) return {std::unexpected(std::move(answer.error())), r.kind, r.id};
  return {parse_details(*answer, r.kind), r.kind, r.id};
}

Resp::Listing listing(const Req::Listing& r) {
  std::string id = std::to_string(r.stream_id);
  std::vector<Programme> list;
  if (auto a = get(r.account.api("get_simple_data_table", {{"stream_id", id}}), kMaxSmallListBody)) list = parse_epg(*a);
  if (list.empty()) {
    auto a = get(r.account.api("get_short_epg", {{"stream_id", id}, {"limit", std::to_string(r.limit)}}),
                 kMaxSmallListBody);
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
      if (auto snap = snapshot_lists(a, r.kind)) return {std::move(*snap), r.kind};
    if (auto lists = prepared_lists(a, r.kind)) return {std::move(*lists), r.kind};
  }

  // Both answers are read from their text straight into records. The snapshot keeps the answers
  // themselves, written back compact while the items are read (each slice's text as soon as it
  // is read), and takes its name before the catalogue is answered.
  Actions act = actions(r.kind);
  std::expected<std::vector<Category>, std::string> cats = std::unexpected(std::string());
  std::string cats_text;
  if (auto text = get_text(a.api(act.categories), kMaxSmallListBody)) {
    auto list = parse_categories_text(*text);
    auto compact = list ? compact_text(*text) : std::nullopt;
    if (list && compact) {
      cats = std::move(*list);
      cats_text = std::move(*compact);
    } else {
      cats = std::unexpected(std::string(kInvalidData));
    }
  } else {
    cats = std::unexpected(std::move(text.error()));
  }
  std::optional<ItemsAnswer> items;
  if (cats) {
    if (auto text = get_text(a.api(act.items))) {
      SnapshotWriter snapshot(a, r.kind, cats_text);
      SnapshotPieces pieces = [&](size_t index, std::string&& piece) { snapshot.piece(index, std::move(piece)); };
      items = read_items(*text, r.kind, &pieces);
      // A list the tree reader took whole (behind a byte-order mark, say) came in no pieces.
      std::optional<std::string> whole;
      if (items && !items->pieced && !items->items.empty()) whole = compact_text(*text);
      text->clear();
      text->shrink_to_fit();  // the answer's bytes go before names are tidied
      if (items && !items->items.empty()) {
        tidy_names(items->items, r.kind);
        if (items->pieced) snapshot.commit();
        else if (whole) write_snapshot_texts(a, r.kind, cats_text, *whole);
        return {CatalogLists{std::move(*cats), std::move(items->items)}, r.kind};
      }
    }
  }
  if (auto snap = snapshot_lists(a, r.kind)) return {std::move(*snap), r.kind};
  if (!cats) return {std::unexpected(std::move(cats.error())), r.kind};
  if (r.kind != Kind::Live && items && items->array) return {CatalogLists{}, r.kind};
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
  return {share_lists(guide_from(texts))};
}

}  // namespace

namespace {

// Today's guide day file being written while the guide downloads: the text compressed as it
// arrives (or a gzip body kept as it came) into a unique temporary file beside the day file.
class DayWriter {
 public:
  explicit DayWriter(std::optional<std::filesystem::path> target) : target_(std::move(target)) {
    if (!target_) return;
    std::error_code ec;
    std::filesystem::create_directories(target_->parent_path(), ec);
    tmp_ = unique_temp(*target_);
    f_ = std::fopen(tmp_.c_str(), "wbx");
    if (!f_) return;
    if (deflateInit2(&z_, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      close_and_drop();
      return;
    }
    z_ready_ = true;
  }
  ~DayWriter() {
    if (z_ready_) deflateEnd(&z_);
    close_and_drop();
  }

  // The first bytes decide: a body that is gzip already is kept as it is.
  void add(std::string_view bytes) {
    if (!f_) return;
    if (!decided_ && !bytes.empty()) {
      head_.append(bytes);
      if (head_.size() < 2) return;
      decided_ = true;
      raw_ = static_cast<unsigned char>(head_[0]) == 0x1F && static_cast<unsigned char>(head_[1]) == 0x8B;
      std::string first = std::move(head_);
      head_.clear();
      add(first);
      return;
    }
    if (raw_) {
      ok_ = ok_ && std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
      return;
    }
    pump(bytes, Z_NO_FLUSH);
  }

  // Completes the file and renames it over the day file; false when that failed.
  bool commit() {
    if (!f_) return false;
    if (!decided_) {
      std::string rest = std::move(head_);
      decided_ = true;
      pump(rest, Z_NO_FLUSH);
    }
    if (!raw_) pump({}, Z_FINISH);
    bool ok = ok_ && std::fclose(f_) == 0;
    f_ = nullptr;
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp_, *target_, ec);
    if (!ok || ec) {
      std::filesystem::remove(tmp_, ec);
      return false;
    }
    return true;
  }

 private:
  void pump(std::string_view in, int flush) {
    if (!z_ready_ || !ok_) return;
    char out[64 * 1024];
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
    do {
      z_.next_out = reinterpret_cast<Bytef*>(out);
      z_.avail_out = sizeof out;
      int rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) {
        ok_ = false;
        return;
      }
      size_t n = sizeof out - z_.avail_out;
      if (n && std::fwrite(out, 1, n, f_) != n) {
        ok_ = false;
        return;
      }
    } while (z_.avail_out == 0);
  }
  void close_and_drop() {
    if (!f_) return;
    std::fclose(f_);
    f_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(tmp_, ec);
  }

  std::optional<std::filesystem::path> target_;
  std::filesystem::path tmp_;
  std::FILE* f_ = nullptr;
  z_stream z_{};
  bool z_ready_ = false;
  bool decided_ = false;
  bool raw_ = false;
  bool ok_ = true;
  std::string head_;
};

}  // namespace

Resp::Guide provider_guide(const Account& a, size_t max_body) {
  const std::string today = utc_day(unix_now());
  // The guide is read as it arrives: only the programmes are kept in memory, never the file.
  GuideMap g;
  size_t programmes = 0;
  // A guide lists a channel's programmes together, and channels mostly have as many as the one
  // before: each new list starts with that much room, so that a list is not grown (and its
  // outgrown blocks left behind between the programmes' texts) on the way to its size.
  std::vector<Programme>* last = nullptr;
  XmltvReader reader([&](std::string&& channel, Programme&& p) {
    // Mended texts go through the reader's interner too, so a broken title that repeats is
    // still held once.
    if (!platform::valid_utf8(p.title)) p.title = reader.intern(text::valid_or_replaced(p.title));
    if (!platform::valid_utf8(p.description)) p.description = reader.intern(text::valid_or_replaced(p.description));
    std::vector<Programme>& list = g[std::move(channel)];
    if (list.capacity() == 0 && last) list.reserve(last->size());
    list.push_back(std::move(p));
    last = &list;
    ++programmes;
  });
  DayWriter day(guide_day_path(a, today));
  bool marker = false;  // the plain text holds "<programme"
  std::string carry;    // the end of the previous piece, for a marker split between pieces
  constexpr std::string_view kMarker = "<programme";

  Client client{std::chrono::milliseconds(15000), std::chrono::milliseconds(120000)};
  auto rq = client.request(a.xmltv_url());
  rq.max_body = max_body;
  rq.on_body = [&](std::string_view chunk) {
    if (!marker) {
      carry.append(chunk.substr(0, kMarker.size()));
      marker = carry.find(kMarker) != std::string::npos || chunk.find(kMarker) != std::string_view::npos;
      carry.assign(chunk.substr(chunk.size() - std::min(chunk.size(), kMarker.size() - 1)));
    }
    reader.feed(chunk);
    day.add(chunk);
    return true;
  };
  auto r = http::perform(rq);
  std::optional<std::string> failure;
  if (!r) {
    // A guide over the size cap is not a whole guide either: it must not replace the saved one.
    failure = r.error().answered ? std::string("Provider guide was cut off")
                                 : fmt::format("Provider guide unreachable ({})", failure_word(r.error()));
  } else if (r->status >= 400) {
    failure = fmt::format("Provider guide unavailable (HTTP {})", r->status);
  }
  if (!failure) {
    reader.finish();
    if (marker || programmes > 0) {
      if (day.commit()) forget_guide_days(a, {today});
      for (auto& [channel, list] : g) sort_and_thin(list);
      return {share_lists(std::move(g))};
    }
  }
  g.clear();
  if (auto saved = saved_guide(a)) return {share_lists(std::move(*saved))};
  if (failure) return {std::unexpected(std::move(*failure))};
  return {std::unexpected(std::string(kNoGuide))};
}

Resp::Guide guide(const Req::Guide& r) {
  const Account& a = r.account;
  bool partner = moxu_account(a);
  if (!GUIDE_ASKED.exchange(true)) {
    auto age = saved_guide_age(a);
    if (age && *age < (partner ? 3'600 : 43'200))
      if (auto saved = saved_guide(a)) return {share_lists(std::move(*saved))};
  }
  return partner ? partner_guide(a) : provider_guide(a);
}

}  // namespace tulvitv::api
