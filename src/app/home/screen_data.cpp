// The Home page's data on the application: the tiles' records, the home channels, the sports
// rows, the bands' rows and what a target does. The decisions are app/home/rules; these
// methods feed them the profile, catalogues and schedule.
#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/catalog/lookups.hpp"
#include "app/look/fit.hpp"
#include "app/look/time_format.hpp"
#include "app/home/rules.hpp"
#include "events/lists.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

using home::NowRow;
using home::Section;
using home::Stat;
using home::TickGo;
using home::TickItem;

namespace {

Stat stat(std::string value, std::string label, bool live = false) {
  // A value equal to home::REFRESHING marks the figure as pending, so callers say "still loading"
  // through the text itself. The comparison has to come before the move on the next line empties
  // `value`.
  const bool pending = value == home::REFRESHING;
  return Stat{std::move(value), std::move(label), "", live, pending};
}

// `kind` is compared as exact text, case included, so callers must pass the spelling the profile
// stores, such as "Live" or "Movie".
size_t count_favs(const std::vector<store::Fav>& favs, std::string_view kind) {
  return static_cast<size_t>(std::count_if(favs.begin(), favs.end(), [&](const store::Fav& f) { return f.kind == kind; }));
}

}  // namespace

// The schedule's events listed at `now` (whole seconds), worked out once per second.
const std::vector<events::Event>& App::home_listed(int64_t now) const {
  // The memo is a mutable member, which lets this const method refresh it. Callers get a reference
  // into it, so the list and pointers to its events last until a call with another second or
  // changed inputs replaces it.
  home::Memo& m = home.home_memo;
  const events::Schedule* s = loaded_schedule();
  const Catalog* live = catalog.catalog(api::Kind::Live);
  // The schedule and the catalogue are recognised by data pointer and length, not by content. An
  // edit in place that keeps both is noticed when `now` reaches the next second.
  const void* sp = s ? static_cast<const void*>(s->events.data()) : nullptr;
  const size_t sn = s ? s->events.size() : 0;
  const void* lp = live ? static_cast<const void*>(live->items.data()) : nullptr;
  const size_t ln = live ? live->items.size() : 0;
  // One difference is enough to work the list out again. The tiles, sports rows and bands ask with
  // the same `now` within a frame, so the first call does the work and the others reuse it.
  if (m.listed_at != now || m.listed_schedule != sp || m.listed_schedule_n != sn || m.listed_live != lp ||
      m.listed_live_n != ln) {
    // Without a loaded schedule the old list is replaced by an empty one, so events of an earlier
    // schedule do not linger.
    m.listed = s ? events::listed_here(s->events, now, channel_lookup()) : std::vector<events::Event>{};
    m.listed_at = now;
    m.listed_schedule = sp;
    m.listed_schedule_n = sn;
    m.listed_live = lp;
    m.listed_live_n = ln;
  }
  return m.listed;
}

std::vector<int64_t> App::home_channel_ids() const { return home::home_channel_ids(store.favorites, store.recent); }

std::string App::home_empty_channels_msg() const {
  return home::empty_channels_msg(home_channel_ids(), [this](int64_t id) { return progs_known(id); });
}

std::vector<Section> App::home_sections(int64_t now) const {
  // The index is the tile's place on the page: home_screen pairs entry i with tile i and with
  // home_focus, so reordering entries here moves the tiles and their focus.
  std::vector<Section> out(5);

  // Watch TV.
  {
    Section& s = out[0];
    s.title = "Watch TV";
    s.screen = Screen::Live;
    // The tile goes back to the channel the player's "Back to" offers, else the latest one.
    std::optional<int64_t> back = watching.back_to;
    if (!back && !store.recent.empty()) back = store.recent.front().stream_id;
    // A channel that is gone, adult or in an adult category leaves both the target and the
    // subtitle unset, so its name does not appear on the tile.
    if (back)
      if (auto it = live_item(*back); it && !it->adult && !cat_adult(api::Kind::Live, it->category_id)) {
        s.go = TickGo{TickGo::Channel{it->id}};
        s.subtitle = fmt::format("Back to {}", it->name);
      }
    const Catalog* live = catalog.catalog(api::Kind::Live);
    const std::string f = home::catalog_figure(live, false);
    const std::string favs = std::to_string(count_favs(store.favorites, "Live"));
    // With the channel count unknown, the catch-up figure is left out as well. Favorites still
    // show because they are counted from the profile, not from the catalogue.
    if (f == home::UNKNOWN) {
      s.stats = {stat(std::string(home::REFRESHING), "channels"), stat(favs, "favorites")};
    } else {
      s.stats = {stat(f, "channels"), stat(favs, "favorites"), stat(home::catalog_figure(live, true), "catch-up")};
    }
  }

  // Live Sports & Events.
  {
    Section& s = out[1];
    s.title = "Live Sports & Events";
    s.screen = Screen::Events;
    // Three cases: monostate means no result yet, ScheduleFailed leaves the tile without figures,
    // and the last branch counts on a loaded schedule.
    if (std::holds_alternative<std::monostate>(sports.schedule)) {
      s.subtitle = "Finding events\xE2\x80\xA6";
      s.stats = {stat(std::string(home::REFRESHING), "live now")};
    } else if (std::holds_alternative<ScheduleFailed>(sports.schedule)) {
      s.subtitle = "Couldn't load the sports schedule";
    } else {
      const auto& E = home_listed(now);
      size_t on_now = 0, today = 0;
      const events::Event* next = nullptr;
      for (const events::Event& e : E) {
        // The bool adds as 0 or 1, so this counts the events that are on. The next line counts
        // today's events the same way, and one event can be in both figures.
        on_now += e.on_now(now);
        today += home::same_local_day(e.start, now);
        // Finds the earliest event still to come; an event already marked "in" is passed over even
        // if its start lies ahead. With starts at 19:00 and 18:00 and the time 17:30, the second
        // replaces the first. On equal starts the earlier entry stays.
        if (e.state != "in" && e.start > now && (!next || e.start < next->start)) next = &e;
      }
      // An upcoming event wins the subtitle even while games are on; "Games on now" needs a list
      // with nothing left to come.
      if (next)
        s.subtitle = fmt::format("Next: {} \xC2\xB7 {}", next->title, home::upcoming_head(*next, now, false, false));
      else
        s.subtitle = on_now > 0 ? "Games on now" : "No events scheduled right now.";
      s.stats = {stat(std::to_string(on_now), "live now", on_now > 0), stat(std::to_string(today), "today")};
      for (Stat& l : home::league_stats(E, now, home::logo_hosts())) s.stats.push_back(std::move(l));
    }
  }

  // Library.
  {
    Section& s = out[2];
    s.title = "Library";
    s.screen = Screen::MyTv;
    if (!store.resumes.empty()) {
      const store::Resume& r = store.resumes.front();
      // A finished series entry leads to the series' details instead of playing the finished
      // episode again. A finished movie still takes the resume path.
      if (r.kind == "Series" && r.finished()) s.go = TickGo{TickGo::Series{r.id}};
      else s.go = TickGo{TickGo::Resume{r}};
      s.subtitle = fmt::format("Continue: {}", r.name);
    } else {
      s.subtitle = "Favorites and continue watching";
    }
    // These count the whole lists: favorites of all kinds together, unlike the per-kind counts on
    // the other tiles.
    s.stats = {stat(std::to_string(store.resumes.size()), "to continue"),
               stat(std::to_string(store.favorites.size()), "favorites")};
  }

  // Movies and Series.
  struct Vod {
    // What differs between the two tiles. `first` labels the catalogue count and `second` the
    // favorites count, which for movies reads "watch later"; `fav_kind` is the stored text handed
    // to count_favs.
    const char* title;
    Screen screen;
    api::Kind kind;
    const char* first;
    const char* fav_kind;
    const char* second;
  };
  const Vod vods[2] = {{"Movies", Screen::Movies, api::Kind::Movie, "titles", "Movie", "watch later"},
                       {"Series", Screen::Series, api::Kind::Series, "shows", "Series", "favorites"}};
  for (size_t i = 0; i < 2; ++i) {
    const Vod& v = vods[i];
    Section& s = out[3 + i];
    s.title = v.title;
    s.screen = v.screen;
    // A tile that is off keeps its title and a reason but gets no figures. home_screen reads `off`
    // to give it no click area and to take the focus away from it.
    if (screen_off(v.screen)) {
      s.off = true;
      s.subtitle = no_vod(v.kind);
      continue;
    }
    const Catalog* c = catalog.catalog(v.kind);
    // The newest title is tested before the error, so a catalogue that has both shows the title. A
    // null catalogue falls through to the loading text.
    if (c && c->newest) s.subtitle = fmt::format("Newest: {}", *c->newest);
    else if (c && c->error) s.subtitle = "Couldn't load the list. Open to retry.";
    else s.subtitle = "Loading your catalogue\xE2\x80\xA6";
    const std::string f = home::catalog_figure(c, false);
    s.stats = {f == home::UNKNOWN ? stat(std::string(home::REFRESHING), v.first) : stat(f, v.first),
               stat(std::to_string(count_favs(store.favorites, v.fav_kind)), v.second)};
  }
  return out;
}

std::vector<NowRow> App::home_event_rows(int64_t now) const {
  if (!loaded_schedule()) return {};
  return home::event_rows(home_listed(now), now);
}

TickGo App::game_go(const events::Event& game) const {
  const auto matched = events::match_channels(game.broadcasts, channel_lookup());
  // A game with a matching channel plays that channel at once; without one the target opens the
  // game on the sports screen.
  if (auto id = home::game_channel(matched)) return TickGo{TickGo::Channel{*id}};
  return TickGo{TickGo::Event{game}};
}

// `go` is taken by value so that its payload can be moved onwards. It holds one kind of target,
// and a channel no longer in the live list makes the call do nothing.
void App::home_go(const Gui& gui, TickGo go) {
  if (auto* c = std::get_if<TickGo::Channel>(&go.v)) {
    if (auto it = live_item(c->id)) play_channel(gui, *it);
    return;
  }
  if (auto* e = std::get_if<TickGo::Event>(&go.v)) {
    sports.open_game(std::move(e->game));
    shell.screen = Screen::Events;
    return;
  }
  if (auto* r = std::get_if<TickGo::Resume>(&go.v)) {
    const auto acc = account();
    if (!acc) return;
    store::Resume& entry = r->entry;
    // Any kind other than "Movie" is handled as a series episode, which is addressed by
    // `episode_id`, while `entry.id` stays the series itself.
    const bool movie = entry.kind == "Movie";
    std::string url = movie ? acc->movie_url(entry.id, entry.ext) : acc->episode_url(entry.episode_id, entry.ext);
    url = demo_stream(movie ? entry.id : entry.episode_id, url);
    PlayReq req;
    req.url = std::move(url);
    req.title = movie ? entry.name
                      : fmt::format("{} \xC2\xB7 S{} E{} \xC2\xB7 {}", entry.name, entry.season, entry.episode_num,
                                    entry.episode_title);
    // The start position is taken before `position_ms` is cleared below. URL, title and the adult
    // check also read the entry, so all of them must stay ahead of the move into the request.
    req.start_secs = home::resume_start_secs(entry);
    const bool adult = id_adult(movie ? api::Kind::Movie : api::Kind::Series, entry.id);
    // This resets the target's own entry; the list in the profile is not touched here.
    entry.position_ms = 0;
    entry.updated = 0;
    req.resume = std::move(entry);
    guarded(gui, adult, Action{Action::Play{std::move(req)}});
    return;
  }
  if (auto* s = std::get_if<TickGo::Series>(&go.v)) {
    shell.screen = Screen::Series;
    guarded(gui, id_adult(api::Kind::Series, s->id), Action{Action::OpenDetails{api::Kind::Series, s->id}});
  }
}

std::vector<TickItem> App::home_ticker_items(int64_t now) const {
  std::vector<TickItem> out;
  if (loaded_schedule()) {
    std::vector<const events::Event*> on;
    // The pointers refer to the memo's list. They stay good through this method because nothing
    // below asks for the list at another time.
    for (const events::Event& e : home_listed(now))
      if (e.on_now(now)) on.push_back(&e);
    // Games with equal starts keep the list's order. The cut comes after the sort, so of five
    // running games the one that started last is dropped.
    std::stable_sort(on.begin(), on.end(), [](auto* a, auto* b) { return a->start < b->start; });
    if (on.size() > 4) on.resize(4);
    for (const events::Event* e : on) {
      std::string body = e->title;
      if (!e->broadcasts.empty() && !e->broadcasts.front().channel_name.empty())
        body += " \xC2\xB7 " + e->broadcasts.front().channel_name;
      out.push_back(TickItem{game_go(*e), home::league_label(e->league), std::move(body), true});
    }
  }
  const Catalog* live = catalog.catalog(api::Kind::Live);
  // Without a live catalogue the game rows are still returned.
  if (!live) return out;
  const auto ids = home_channel_ids();
  // The limit applies to the ids looked at, not to the rows made: a missing channel, or one with
  // no current programme, is not replaced by the thirteenth.
  for (size_t i = 0; i < std::min<size_t>(ids.size(), 12); ++i) {
    const api::Item* it = live->item(ids[i]);
    if (!it) continue;
    // The stop time is exclusive. At 21:00 a 20:00–21:00 programme is over and one starting at
    // 21:00 counts. The break keeps it to one row per channel even if listings overlap.
    for (const api::Programme& p : progs(ids[i]))
      if (p.start <= now && now < p.stop) {
        out.push_back(TickItem{TickGo{TickGo::Channel{it->id}}, it->name,
                               fmt::format("{} \xC2\xB7 {}\xE2\x80\x93{}", p.title, fmt_time(p.start), fmt_time(p.stop)),
                               false});
        break;
      }
  }
  return out;
}

std::optional<TickItem> App::home_up_next(int64_t now, bool phone) const {
  if (!loaded_schedule()) return std::nullopt;
  auto game = home::pick_followed(home_listed(now), now, [this](const events::Event& e) {
    return app::followed(store.followed_teams, e.teams, e.title);
  });
  if (!game) return std::nullopt;
  TickItem t;
  t.body = game->title;
  if (game->on_now(now)) {
    t.head = home::league_label(game->league);
    t.live = true;
    // A running game may go straight to its channel, while one still to come opens its event page.
    t.go = game_go(*game);
  } else {
    // The heading reads the game, so it must be made before the next line moves the game into the
    // target.
    t.head = home::upcoming_head(*game, now, phone);
    t.go = TickGo{TickGo::Event{std::move(*game)}};
  }
  return t;
}

std::vector<TickItem> App::home_up_next_rows(int64_t now, bool phone) {
  // At most three rows, in fixed order: followed game, usual channel, series. Each may be absent,
  // and with none home_screen draws no UP NEXT rows.
  std::vector<TickItem> out;
  if (auto g = home_up_next(now, phone)) out.push_back(std::move(*g));
  if (auto id = home::usual_channel(store.recent, now))
    if (auto it = live_item(*id); it && !it->adult && !cat_adult(api::Kind::Live, it->category_id)) {
      // Asks for the channel's listings. Until a current programme is known the row shows the
      // channel name with an empty body.
      want_epg(it->id);
      std::string body;
      for (const api::Programme& p : progs(it->id))
        if (p.start <= now && now < p.stop) {
          body = p.title;
          break;
        }
      out.push_back(TickItem{TickGo{TickGo::Channel{it->id}}, it->name, std::move(body), false});
    }
  if (auto s = home::series_row(store.resumes)) out.push_back(std::move(*s));
  return out;
}

// The Live channels the Kids Home may show, in catalogue order, at most twelve.
const std::vector<int64_t>& App::kids_channels() const {
  home::Memo& m = home.home_memo;
  const Catalog* live = catalog.catalog(api::Kind::Live);
  const void* lp = live ? static_cast<const void*>(live->items.data()) : nullptr;
  const size_t ln = live ? live->items.size() : 0;
  // `kids_valid` tells "never worked out" from a valid empty result, which the null pointer and
  // zero length could not. The profile's kids settings and the unlock state are compared too, so
  // changing one rebuilds the list.
  if (!m.kids_valid || m.kids_live != lp || m.kids_live_n != ln || m.kids_mode != store.kids ||
      m.kids_unlocked != catalog.unlocked || m.kids_on != store.kids_on || m.kids_off != store.kids_off) {
    m.kids.clear();
    if (live)
      for (const api::Item& it : live->items) {
        // Tested before adding, so the walk stops once twelve allowed channels are found. Rejected
        // channels do not use up a place.
        if (m.kids.size() >= 12) break;
        if (!it.adult && !cat_adult(api::Kind::Live, it.category_id)) m.kids.push_back(it.id);
      }
    m.kids_valid = true;
    m.kids_live = lp;
    m.kids_live_n = ln;
    m.kids_mode = store.kids;
    m.kids_unlocked = catalog.unlocked;
    m.kids_on = store.kids_on;
    m.kids_off = store.kids_off;
  }
  return m.kids;
}

}  // namespace tulvitv::app
