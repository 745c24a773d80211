/*
 * Moves service replies into the catalogue state and answers small questions over that state and
 * the profile. A catalogue reply can go through `ready_catalog` first, which fills a complete
 * catalogue and carries it inside the reply; `take_catalog` then swaps that one in, or fills the
 * stored one itself. On either path the Live names are settled before `fill`, because the indexes
 * are built from the lists as they are at that moment. `take_catalog` and `rename_live` clear
 * `list_memo` before they touch the lists.
 */
#include "app/catalog/intake.hpp"

#include <algorithm>
#include <any>
#include <functional>
#include <unordered_map>

#include "app/kit/job.hpp"
#include "names/names.hpp"
#include "names/chars.hpp"
#include "text.hpp"

namespace tulvitv::app {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_blind(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(s[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

std::string normalise_server(std::string_view text) {
  std::string t = text::trim_space(text);
  if (t.empty()) return {};
  std::string s;
  if (!starts_blind(t, "http://") && !starts_blind(t, "https://")) s = "http://";
  s += t;
  if (auto q = s.find('?'); q != std::string::npos) s.resize(q);
  for (std::string_view script : {"player_api.php", "get.php", "xmltv.php", "panel_api.php"})
    if (s.ends_with(script)) s.resize(s.size() - script.size());
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

GateView gate_view(const Catalogs& catalogs, api::Kind kind) {
  auto it = catalogs.find(kind);
  if (it == catalogs.end()) return GateView::NotSignedIn;
  const Catalog& c = it->second;
  // Items are asked about before `loading` and `error`, so a reload or a failed reload leaves the
  // screen on the lists it already has.
  if (!c.items.empty()) return GateView::Ready;
  if (c.loading) return GateView::Loading;
  if (c.error) return GateView::Failed;
  // An empty catalogue with no request running and no error gets its own notice only for films and
  // series; an empty Live list still counts as ready.
  if (kind == api::Kind::Movie || kind == api::Kind::Series) return GateView::NoVod;
  return GateView::Ready;
}

bool logos_ahead(std::string_view name) {
  // Everything before the first letter or number of any script is decoration (bullets, bars,
  // emoji); a name that starts with a letter of another script matches no prefix.
  size_t i = 0;
  while (i < name.size()) {
    // `next_cp` moves `i` past the character it reads, so its start is kept in order to step back
    // to the first letter or number.
    size_t at = i;
    char32_t c = text::next_cp(name, i);
    if (names::chars::letter(c) || names::chars::number(c)) {
      i = at;
      break;
    }
  }
  std::string rest;
  // Seven bytes are enough, the longest prefix being "premium"; "★ USA News" leaves "usa new",
  // which matches. A name without a letter or number leaves `rest` empty and matches none.
  for (size_t j = i; j < name.size() && rest.size() < 7; ++j) rest += ascii_lower(name[j]);
  return rest.starts_with("usa") || rest.starts_with("premium") || rest.starts_with("sports");
}

std::array<Ahead, 2> account_ahead(const store::Store& s) {
  Ahead logos{{}, piccache::Fit::Landscape}, posters{{}, piccache::Fit::Portrait};
  for (const store::Fav& f : s.favorites) (f.kind == "Live" ? logos : posters).addresses.push_back(f.image);
  for (const store::Recent& r : s.recent) logos.addresses.push_back(r.icon);
  for (const store::Resume& r : s.resumes) posters.addresses.push_back(r.image);
  return {std::move(logos), std::move(posters)};
}

Ahead pictures_ahead(const Catalog& c, api::Kind kind) {
  Ahead out;
  if (kind == api::Kind::Live) {
    out.fit = piccache::Fit::Landscape;
    TextSet cats;
    for (const auto& cat : c.categories)
      if (logos_ahead(cat.name)) cats.insert(cat.id);
    if (cats.empty()) return out;
    for (const auto& it : c.items)
      if (cats.contains(it.category_id)) out.addresses.push_back(it.icon);
    return out;
  }
  out.fit = piccache::Fit::Portrait;
  std::vector<const api::Item*> eligible;
  for (const auto& it : c.items)
    if (!c.item_adult(it)) eligible.push_back(&it);
  // A second list of pointers is sorted so that `eligible` keeps the provider's order. The
  // pointers lead into `c.items`, which must not change while they are in use.
  std::vector<const api::Item*> newest = eligible;
  // The stable sort leaves titles with equal `added` values in provider order, so the same
  // catalogue gives the same picks each time.
  std::stable_sort(newest.begin(), newest.end(),
                   [](const api::Item* a, const api::Item* b) { return a->added > b->added; });
  // With 500 eligible titles n is 120 and 240 addresses result; with 50 it is 50, and each title
  // appears twice, once per order. Repeats are not removed here.
  size_t n = std::min(eligible.size(), kAheadEach);
  out.addresses.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) out.addresses.push_back(eligible[i]->icon);
  for (size_t i = 0; i < n; ++i) out.addresses.push_back(newest[i]->icon);
  return out;
}

// The request is taken by value so its texts can be moved on. The last branch catches every
// alternative not named above it, so a new kind of `Ask` needs its own branch or it turns into
// `Events`.
api::Req to_req(Ask ask) {
  return std::visit(
      [](auto&& a) -> api::Req {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, ListingAsk>)
          return {api::Req::Listing{std::move(a.account), a.stream_id, a.limit}};
        else if constexpr (std::is_same_v<T, DetailsAsk>)
          return {api::Req::Details{std::move(a.account), a.kind, a.id}};
        else if constexpr (std::is_same_v<T, SharedGuideAsk>)
          return {api::Req::SharedGuide{std::move(a.pairs), std::move(a.account)}};
        else
          return {api::Req::Events{}};
      },
      std::move(ask));
}

void ready_catalog(api::Resp::Catalog& r, bool tidy_names) {
  // A failed reply leaves `ready` untouched, which lets `take_catalog` reach the error itself.
  if (!r.result) return;
  ReadyCatalog out;
  out.tidy = tidy_names;
  auto& lists = *r.result;
  if (r.kind == api::Kind::Live) names::shown(lists.items, tidy_names);
  out.catalog.fill(std::move(lists.categories), std::move(lists.items));
  out.ahead = pictures_ahead(out.catalog, r.kind);
  if (r.kind == api::Kind::Live) {
    // The matcher's names are read from the filled catalogue, since the reply's own lists were
    // moved out by then.
    MatcherNames names = matcher_names(out.catalog);
    out.icon_maps = logos::channel_maps(names.channels, names.aliases);
  }
  // `std::any` accepts only copyable types, so `ReadyCatalog` must remain copyable although it is
  // moved here.
  r.ready = std::move(out);
}

CatalogExtras take_catalog(CatalogState& st, api::Resp::Catalog r, bool tidy_names) {
  st.list_memo.clear();
  // The entry is created if there was none, so after a first failed reply `gate_view` finds an
  // error instead of answering `NotSignedIn`.
  Catalog& c = st.catalogs[r.kind];
  c.loading = false;
  if (!r.result) {
    c.error = std::move(r.result.error());
    return {};
  }
  auto& lists = *r.result;
  if (auto* ready = std::any_cast<ReadyCatalog>(&r.ready)) {
    // `tidy` matters only for Live, the one kind whose names are changed; films and series are
    // stored as made whichever choice is on.
    if (r.kind != api::Kind::Live || ready->tidy == tidy_names) {
      // `fill` made every index on the worker, and `loading` is false in the new catalogue too.
      kit::free_aside(std::exchange(c, std::move(ready->catalog)));
      return {std::move(ready->ahead), std::move(ready->icon_maps)};
    }
    // Made for the other names (the choice changed meanwhile): the lists are filled here.
    lists.categories = std::move(ready->catalog.categories);
    // These items went through `names::shown` once with the opposite choice and go through it
    // again below, as they do in `rename_live`.
    lists.items = ready->catalog.items.take();
  }
  if (r.kind == api::Kind::Live) names::shown(lists.items, tidy_names);
  c.fill(std::move(lists.categories), std::move(lists.items));
  return {};
}

void rename_live(CatalogState& st, bool tidy_names) {
  auto found = st.catalogs.find(api::Kind::Live);
  if (found == st.catalogs.end()) return;
  Catalog& c = found->second;
  // `fill` is the one place the lists change, so the indexes follow the new names; the loading
  // flag and a failure text of a later request stay as they were.
  // The memo lets go of its lists first, so the records move out uncopied unless a screen
  // still holds a list of them.
  st.list_memo.clear();
  std::vector<api::Category> cats = std::move(c.categories);
  std::vector<api::Item> items = c.items.take();
  names::shown(items, tidy_names);
  std::optional<std::string> error = std::move(c.error);
  c.fill(std::move(cats), std::move(items));
  c.error = std::move(error);
}

void take_listing(CatalogState& st, api::Resp::Listing r) {
  // The test keeps the count from dropping below zero when a reply comes in with none pending.
  if (st.listings_pending > 0) --st.listings_pending;
  st.listings[r.stream_id] = std::move(r.programmes);
}

void take_details(CatalogState& st, api::Resp::Details r) {
  // Kind and id form the key together, so a film and a series with the same id keep separate
  // details; a later reply replaces the earlier one.
  st.details.insert_or_assign(std::pair{r.kind, r.id}, std::move(r.result));
}

bool take_guide(CatalogState& st, api::Resp::Guide r) {
  st.shared_guide_due = true;
  if (!r.result) return false;
  // The guide it replaces, when nothing else holds it, is let go aside like the lists' husks.
  kit::free_aside(std::exchange(st.guide, std::make_shared<const GuideMap>(std::move(*r.result))));
  return true;
}

std::string initials(std::string_view name) {
  std::string firsts;
  size_t i = 0;
  int words = 0;
  bool in_word = false;
  while (i < name.size() && words < 2) {
    size_t at = i;
    char32_t cp = text::next_cp(name, i);
    if (text::is_space(cp)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
      // All bytes of the character are copied, so one outside ASCII stays whole. "bbc one hd"
      // collects "bo", stops at the second word and gives "BO".
      firsts.append(name.substr(at, i - at));
    }
  }
  return names::chars::upper(firsts);
}

MatcherNames matcher_names(const Catalog& live) {
  // The views point into `live.categories`, so the map is good only while `live` is unchanged; the
  // texts put in `out` are copies. If a category id repeats, the first name is kept.
  std::unordered_map<std::string_view, std::string_view> cat_names;
  for (const auto& c : live.categories) cat_names.emplace(c.id, c.name);
  MatcherNames out;
  out.channels.reserve(live.items.size());
  for (const auto& it : live.items) {
    const api::SharedText& lookup = it.provider_name.empty() ? it.name : it.provider_name;
    auto c = cat_names.find(it.category_id);
    // A channel whose category is unknown is still listed, with an empty category name. One shown
    // as "News HD" with the provider name "US| News HD" is listed under the latter, and the alias
    // leads from the former to it.
    out.channels.emplace_back(lookup, c == cat_names.end() ? std::string() : std::string(c->second));
    if (it.name != lookup) out.aliases.emplace_back(it.name, lookup);
  }
  return out;
}

bool prune_recents(const Catalog& live, std::vector<store::Recent>& recent) {
  auto before = recent.size();
  std::erase_if(recent, [&](const store::Recent& r) {
    const api::Item* it = live.item(r.stream_id);
    // The null test must come first: it keeps unknown channels in the list and guards the
    // dereference.
    return it && live.item_adult(*it);
  });
  return recent.size() < before;
}

bool last_channel_wanted(const store::Store& s, const LastChannelFacts& f) {
  if (!s.start_last_channel || f.demo || f.check || f.scripted || f.watching || f.queued || f.login) return false;
  if (!s.tour_seen || s.recent.empty()) return false;
  // The setting is compared as exact text, so any other value, the empty one included, gives
  // false.
  return s.player == "app" || s.player == "auto";
}

}  // namespace tulvitv::app
