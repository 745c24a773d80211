/*
 * Builds the search screens' result lists from the catalogues, the guide and the sports schedule.
 * The catalogue finders share one path: make a memo key from what the result depends on, return a
 * stored list if there is one, else filter the items through the category verdicts, order them,
 * cut to a limit and store the list. Text matches are sorted into tiers, lower tiers first. Games
 * come from the schedule instead, are not memoized and are ordered by start time.
 */
#include "app/search/finders.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "app/catalog/lists.hpp"
#include "app/catalog/lookups.hpp"
#include "app/home/rules.hpp"
#include "app/search/index.hpp"
#include "app/search/rules.hpp"
#include "text.hpp"

namespace tulvitv::app::search {
namespace {

using api::Item;
using api::Kind;


// The tier of any text (a programme or game title) against a prepared query. A text of plain
// ASCII is first put through the gate on its bytes, so that the many titles that cannot match
// cost no lower-casing and no word list.
std::optional<uint32_t> rank_text(std::string_view text, const Query& q) {
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    size_t at = 0;
    // The gate's letters must occur in the text in the same order, with gaps allowed: "nws" gets
    // through on "News", "swn" does not. Passing only earns the full ranking below.
    for (char32_t c : q.gate) {
      if (c >= 0x80) return std::nullopt;  // an ASCII text holds no such letter, even lower-cased
      while (at < text.size() && text::ascii_lower(text[at]) != static_cast<char>(c)) ++at;
      if (at == text.size()) return std::nullopt;
      // Steps past the matched letter, so a doubled letter in the gate needs two in the text.
      ++at;
    }
  }
  return rank(prepare(text).ref(), q);
}

// Walks `order` (positions into the catalogue, already in the final order) keeping the first of
// each normalised name, up to `limit`.
std::vector<uint32_t> distinct(const Index& ix, const std::vector<uint32_t>& order, size_t limit) {
  std::vector<uint32_t> out;
  std::unordered_set<std::string_view> seen;
  for (uint32_t i : order) {
    if (out.size() >= limit) break;
    // The insert fails for a name already taken, so the earliest position in the order wins and
    // repeats use up none of the limit.
    if (!seen.insert(ix.lower(i)).second) continue;
    out.push_back(i);
  }
  return out;
}

// The ids keep the order of the stored favourites, which is the order live_now tries them in.
std::vector<int64_t> live_fav_ids(const store::Store& s) {
  std::vector<int64_t> v;
  for (const auto& f : s.favorites)
    if (f.kind == api::kind_name(Kind::Live)) v.push_back(f.id);
  return v;
}

}  // namespace

ItemList find(CatalogState& st, const store::Store& s, Kind kind, std::string_view query, bool fuzzy_pass) {
  const std::string q = normalised(query);
  // The normalised query goes into the key, so inputs that normalise alike share one list. The
  // lock state and the fuzzy pass are there because either changes the result.
  std::string key =
      MemoKey("search").text(api::kind_name(kind)).text(q).flag(st.unlocked).flag(fuzzy_pass).take();
  if (auto hit = st.list_memo.get(key)) return hit;
  ItemList list = std::make_shared<const ItemView>();
  if (const Catalog* cat = st.catalog(kind)) {
    const Index& ix = cat->search_index();
    const Query pq = prepare_query(q);
    CatVerdicts v(st, s, kind);
    // One bucket per key: filled in catalogue order, read in key order, which is the stable sort.
    std::array<std::vector<uint32_t>, 5> by_key;
    std::vector<uint32_t> scratch;
    // The same position is used for the index and the catalogue's items, so the two must stay in
    // step.
    for (uint32_t i = 0; i < ix.size(); ++i) {
      auto k = fuzzy_pass ? fuzzy(ix.words(i), pq, scratch) : rank(ix.name(i), pq);
      // The bound also protects the array: a key of 5 or more has no bucket and the item is
      // dropped.
      if (!k || *k >= by_key.size()) continue;
      if (!v.passes(cat->items[i])) continue;
      by_key[*k].push_back(i);
    }
    std::vector<uint32_t> order;
    for (const auto& b : by_key) order.insert(order.end(), b.begin(), b.end());
    // The limit is applied after the buckets are joined, so a strong match late in the catalogue
    // is not crowded out by weak early ones: item 7 with key 0 comes before item 2 with key 3.
    list = list_at(*cat, distinct(ix, order, kFindLimit));
  }
  st.list_memo.put(std::move(key), list);
  return list;
}

ItemList newest(CatalogState& st, const store::Store& s, Kind kind) {
  std::string key = MemoKey("search-new").text(api::kind_name(kind)).flag(st.unlocked).take();
  if (auto hit = st.list_memo.get(key)) return hit;
  ItemList list = std::make_shared<const ItemView>();
  if (const Catalog* cat = st.catalog(kind)) {
    CatVerdicts v(st, s, kind);
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < cat->items.size(); ++i)
      if (cat->items[i].added > 0 && v.passes(cat->items[i])) order.push_back(i);
    // Newest first; equal times keep catalogue order.
    std::ranges::sort(order, [&](uint32_t a, uint32_t b) {
      int64_t ta = cat->items[a].added, tb = cat->items[b].added;
      // The sort is not stable by itself, so the position has to break ties.
      return ta != tb ? ta > tb : a < b;
    });
    // Among items of the same name the most recently added one stays, as the order is newest
    // first.
    list = list_at(*cat, distinct(cat->search_index(), order, kNewestLimit));
  }
  st.list_memo.put(std::move(key), list);
  return list;
}

ItemList live_now(CatalogState& st, const store::Store& s, int64_t now_ms) {
  const Catalog* cat = st.catalog(Kind::Live);
  // Returned before the memo is touched, so this empty list is never stored.
  if (!cat) return std::make_shared<const ItemView>();
  std::vector<int64_t> favs = live_fav_ids(s);
  std::vector<int64_t> recents;
  recents.reserve(s.recent.size());
  for (const auto& r : s.recent) recents.push_back(r.stream_id);
  // Favourites, recents and hidden categories are in the key: changing them clears no memo.
  std::string key = MemoKey("search-now")
                        .number(now_ms / 60'000)
                        .flag(st.unlocked)
                        .texts(s.hidden)
                        .ids(favs)
                        .ids(recents)
                        .take();
  // The key holds the minute, so a list is reused until the next one begins: a list made at
  // 125,000 ms serves until 180,000 ms.
  if (auto hit = st.list_memo.get(key)) return hit;
  const int64_t now_secs = now_ms / 1000;
  CatVerdicts v(st, s, Kind::Live);
  std::vector<uint32_t> out;
  std::unordered_set<int64_t> seen;
  // The first sight of an id decides, even when the channel is then left out.
  auto consider = [&](int64_t id) {
    // Recording the id here keeps a favourite that is also a recent or a catalogue entry from
    // being listed twice.
    if (out.size() >= kLiveNowLimit || !seen.insert(id).second) return;
    const std::optional<uint32_t> at = cat->position(id);
    if (!at) return;
    const Item* it = &cat->items[*at];
    // Hidden categories are left out here and in on_now, a test that find does not make.
    if (!v.passes(*it) || v.hidden(it->category_id)) return;
    if (!now_next(st, id, now_secs).now) return;
    out.push_back(*at);
  };
  // Favourites come first, then recents, and the catalogue fills whatever places are left.
  for (int64_t id : favs) consider(id);
  for (int64_t id : recents) consider(id);
  for (const auto& it : cat->items) {
    if (out.size() >= kLiveNowLimit) break;
    consider(it.id);
  }
  ItemList list = list_at(*cat, std::move(out));
  st.list_memo.put(std::move(key), list);
  return list;
}

ItemList on_now(CatalogState& st, const store::Store& s, std::string_view query, int64_t now_ms) {
  const Catalog* cat = st.catalog(Kind::Live);
  if (!cat) return std::make_shared<const ItemView>();
  const std::string q = normalised(query);
  std::string key =
      MemoKey("search-on").text(q).number(now_ms / 60'000).flag(st.unlocked).texts(s.hidden).take();
  if (auto hit = st.list_memo.get(key)) return hit;
  const int64_t now_secs = now_ms / 1000;
  const Query pq = prepare_query(q);
  CatVerdicts v(st, s, Kind::Live);
  std::array<std::vector<uint32_t>, 5> by_tier;
  for (uint32_t i = 0; i < cat->items.size(); ++i) {
    const Item& it = cat->items[i];
    if (!v.passes(it) || v.hidden(it.category_id)) continue;
    const api::Programme* p = now_next(st, it.id, now_secs).now;
    if (!p) continue;
    // A title that does not match has no tier and is skipped; the others keep catalogue order
    // within their tier.
    if (auto t = rank_text(p->title, pq); t && *t < by_tier.size()) by_tier[*t].push_back(i);
  }
  std::vector<uint32_t> out;
  for (const auto& b : by_tier)
    for (uint32_t i : b) {
      // Leaves only the inner loop; later tiers hit the same test at once and add nothing.
      if (out.size() >= kOnNowLimit) break;
      out.push_back(i);
    }
  ItemList list = list_at(*cat, std::move(out));
  st.list_memo.put(std::move(key), list);
  return list;
}

std::vector<events::Event> games(const store::Store& s, const events::Schedule* schedule, const events::Lookup& lookup,
                                 std::string_view query, int64_t now_secs) {
  if (!schedule || s.kids) return {};
  const Query pq = prepare_query(normalised(query));
  std::vector<events::Event> out;
  for (auto& e : events::listed_here(schedule->events, now_secs, lookup)) {
    if (e.state == "post") continue;
    // An end of 0 or less never rules a game out, and a game in state "in" stays past its end:
    // with end 1000 and now 1200, "in" is kept and other states are dropped.
    if (e.end > 0 && now_secs >= e.end && e.state != "in") continue;
    // Here the tier serves only as yes or no; a hit on the title, the league or its label is
    // enough.
    if (rank_text(e.title, pq) || rank_text(e.league, pq) || rank_text(home::league_label(e.league), pq))
      out.push_back(std::move(e));
  }
  std::ranges::stable_sort(out, {}, &events::Event::start);
  // Cut after sorting, so the games with the earliest starts remain.
  if (out.size() > kGamesLimit) out.resize(kGamesLimit);
  return out;
}

}  // namespace tulvitv::app::search
