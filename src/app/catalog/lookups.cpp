#include "app/catalog/lookups.hpp"

#include <algorithm>

#include "events/event.hpp"
#include "sharedguide/sharedguide.hpp"

namespace tulvitv::app {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_equal_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Puts a request into the outbox, which the App sends to the worker pool every frame.
template <class T>
void send(CatalogState& st, T v) {
  st.outbox.emplace_back(std::in_place_type<T>, std::move(v));
}

}  // namespace

namespace {

std::span<const api::Programme> guide_progs(const CatalogState& st, int64_t stream_id) {
  if (!st.guide) return {};
  std::string_view guide_id;
  if (const Catalog* live = st.catalog(api::Kind::Live))
    if (const api::Item* it = live->item(stream_id)) guide_id = it->epg_id;
  return st.guide->find(guide_id);
}

}  // namespace

std::span<const api::Programme> progs(const CatalogState& st, int64_t stream_id) {
  if (auto list = guide_progs(st, stream_id); !list.empty()) return list;
  auto l = st.listings.find(stream_id);
  if (l == st.listings.end()) return {};
  return l->second;
}

bool progs_known(const CatalogState& st, int64_t stream_id) {
  return st.listings.contains(stream_id) || !guide_progs(st, stream_id).empty();
}

NowNext now_next(const CatalogState& st, int64_t stream_id, int64_t now_secs) {
  const auto list = progs(st, stream_id);
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& p = list[i];
    if (p.start <= now_secs && now_secs < p.stop) return {&p, i + 1 < list.size() ? &list[i + 1] : nullptr};
  }
  for (const auto& p : list)
    if (p.start > now_secs) return {nullptr, &p};
  return {};
}

std::string desc_for(const CatalogState& st, int64_t stream_id, const api::Programme& p) {
  if (!p.description.empty()) return p.description.str();
  auto l = st.listings.find(stream_id);
  if (l == st.listings.end()) return {};
  for (const auto& q : l->second)
    if (q.start == p.start) return q.description.str();
  return {};
}

bool followed(const std::set<std::string>& followed_teams, const std::vector<std::string>& team_names,
              std::string_view title) {
  if (!team_names.empty()) {
    for (const auto& f : followed_teams)
      for (const auto& t : team_names)
        if (ascii_equal_blind(f, t)) return true;
    return false;
  }
  return std::any_of(followed_teams.begin(), followed_teams.end(),
                     [&](const std::string& f) { return events::has_word(title, f); });
}

void want_epg(CatalogState& st, int64_t stream_id, const std::optional<api::Account>& account) {
  // A channel over the limit is not marked, so a later call asks it once a reply came back.
  if (st.listings_pending >= kListingsInFlight) return;
  if (!st.listings_asked.insert(stream_id).second) return;
  if (!account) return;
  send(st, ListingAsk{*account, stream_id, kListingLimit});
  ++st.listings_pending;
}

void want_details(CatalogState& st, api::Kind kind, int64_t id, const std::optional<api::Account>& account,
                  const DemoDetails* demo) {
  const auto key = std::make_pair(kind, id);
  if (demo) {
    if (!st.details.contains(key)) st.details.emplace(key, (*demo)(kind, id));
    return;
  }
  // An entry of any sort, a failure included, is not asked again until the map is emptied.
  if (st.details.contains(key)) return;
  if (!account) return;
  st.details.emplace(key, std::unexpected(std::string()));
  send(st, DetailsAsk{*account, kind, id});
}

const api::SharedText& channel_key(const api::Item& item) {
  return item.provider_name.empty() ? item.name : item.provider_name;
}

namespace {

// The length of the text in front of the channel key in a shared guide key.
const size_t kSharedPrefixSize = sharedguide::guide_id("").size();

// Whether `guide` has a non-empty list under the channel's guide key (shared keys never count).
bool provider_data(const GuideMap* guide, const api::Item& it) {
  if (sharedguide::is_shared(it.epg_id) || !guide || guide->empty()) return false;
  return !guide->find(it.epg_id).empty();
}

bool provider_data(const CatalogState& st, const api::Item& it) { return provider_data(st.guide.get(), it); }

}  // namespace

std::optional<SharedLookup> shared_lookup_due(CatalogState& st, const store::Store& s, int64_t now_secs,
                                              bool demo_allowed) {
  if (!st.shared_guide_due) return std::nullopt;
  // Unsigned on purpose: a clock set back before the last lookup makes the step due.
  if (st.shared_lookup_at &&
      static_cast<uint64_t>(now_secs - *st.shared_lookup_at) < static_cast<uint64_t>(kSharedGuideEvery))
    return std::nullopt;
  if (!demo_allowed) return std::nullopt;
  const Catalog* live = st.catalog(api::Kind::Live);
  if (!live || live->items.empty()) return std::nullopt;
  st.shared_lookup_at = now_secs;
  SharedLookup out{live->items.thread_share(), live->categories, st.guide, std::nullopt};
  for (const auto& p : s.providers)
    if (store::moxu_account(p.account)) {
      out.partner = p.account;
      break;
    }
  return out;
}

SharedGuideAsk shared_lookup_ask(const SharedLookup& l) {
  std::unordered_map<std::string_view, std::string_view> cat_names;
  for (const auto& c : l.categories) cat_names.try_emplace(c.id, c.name);
  SharedGuideAsk ask;
  if (!l.channels) return ask;
  for (const auto& it : *l.channels) {
    if (provider_data(l.guide.get(), it)) continue;
    auto c = cat_names.find(it.category_id);
    ask.pairs.emplace_back(channel_key(it), c == cat_names.end() ? std::string() : std::string(c->second));
  }
  if (!ask.pairs.empty()) ask.account = l.partner;
  return ask;
}

void want_shared_guide(CatalogState& st, const store::Store& s, int64_t now_secs, bool demo_allowed) {
  auto lookup = shared_lookup_due(st, s, now_secs, demo_allowed);
  if (!lookup) return;
  SharedGuideAsk ask = shared_lookup_ask(*lookup);
  if (!ask.pairs.empty()) send(st, std::move(ask));
}

bool apply_shared_guide(CatalogState& st) {
  if (st.shared_reply.empty()) return false;
  auto live_it = st.catalogs.find(api::Kind::Live);
  if (live_it == st.catalogs.end()) return false;
  Catalog& live = live_it->second;
  const GuideMap* old = st.guide.get();
  // The channels whose key or list changes. The reply is asked first: it is the smaller table and
  // most channels are not in it.
  std::vector<std::pair<size_t, api::ProgSpan>> changes;
  for (size_t i = 0; i < live.items.size(); ++i) {
    const api::Item& it = live.items[i];
    const std::string& key = channel_key(it);
    const auto r = st.shared_reply.get(key);
    if (!r || provider_data(st, it)) continue;
    if (old && sharedguide::is_shared(it.epg_id) && std::string_view(it.epg_id).substr(kSharedPrefixSize) == key) {
      const auto held = old->get(it.epg_id);
      if (held && held->data() == r->data() && held->size() == r->size()) continue;  // as it was
    }
    changes.emplace_back(i, *r);
  }
  if (changes.empty()) return false;
  // Lists made before see the new keys too; the memo drops them, so every screen asks again.
  st.list_memo.clear();
  std::vector<api::Item>& items = live.items.edit();
  std::vector<std::pair<std::string, api::ProgSpan>> add;
  add.reserve(changes.size());
  for (auto& [at, list] : changes) {
    std::string id = sharedguide::guide_id(channel_key(items[at]));
    add.emplace_back(id, list);
    items[at].epg_id = std::move(id);
  }
  // Copy-on-write: the new table lays the reply's lists over the old one, whose base it shares;
  // other holders (a matching job's snapshot) keep seeing the old one unchanged. Programmes are
  // never copied: the new table keeps the reply's blocks alive.
  st.guide = std::make_shared<const GuideMap>((old ? *old : GuideMap{}).with(std::move(add), st.shared_reply));
  return true;
}

void request_events(CatalogState& st, bool quiet, const std::optional<api::Account>& account,
                    std::chrono::steady_clock::time_point now) {
  if (!account) return;
  st.events_pending = true;
  st.events_quiet = quiet;
  st.events_asked_at = now;
  send(st, EventsAsk{});
}

void reset_listings(CatalogState& st) {
  st.listings.clear();
  st.listings_asked.clear();
  st.listings_pending = 0;
}

std::map<int64_t, std::string> extra_names(const Catalog& live) {
  std::map<int64_t, std::string> out;
  for (const auto& it : live.items)
    if (!it.provider_name.empty() && it.provider_name != it.name) out.emplace(it.id, it.provider_name);
  return out;
}

std::set<std::string> ppv_categories(const Catalog& live) {
  std::set<std::string> out;
  for (const auto& c : live.categories)
    if (store::lower_full(c.name).find("ppv") != std::string::npos) out.insert(c.id);
  return out;
}

}  // namespace tulvitv::app
