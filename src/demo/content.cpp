// The demo provider's catalogues, guide, details and profile seeding.
#include <fmt/format.h>

#include <array>

#include "api/xmltv.hpp"
#include "demo/demo.hpp"
#include "names/names.hpp"
#include "platform/env.hpp"

namespace tulvitv::demo {
namespace {

// Live channels: id 1000 + row, number row + 1. The first name ends in U+25C9, which the
// catalogue cleans away and the seeded favourite keeps.
constexpr std::array<std::string_view, 24> LIVE{
    "City News 24 \u25C9", "World Report", "Morning Desk",   "Metro Live",
    "Sport One",           "Sport Two",    "Goal Zone",      "Arena Extra",
    "Cinema Max",          "Drama Plus",   "Classic Screen", "Thriller TV",
    "Kids Fun",            "Cartoon Lane", "Junior Club",    "Tiny Tunes",
    "Hits FM TV",          "Rock Channel", "Jazz Lounge",    "Pop Now",
    "Planet Wild",         "History Hour", "Science Lab",    "Ocean Life"};
// The order matters: catalog() deals the rows of LIVE out in sequence, four to a category, so the
// first four channels are News, the next four Sports, and so on.
constexpr std::array<std::string_view, 6> LIVE_CATS{"News", "Sports", "Movies & Drama",
                                                     "Kids", "Music", "Documentary"};
constexpr std::array<std::string_view, 5> VOD_CATS{"Action", "Comedy", "Drama", "Family", "Sci-Fi"};
// fill() refers to films by position, with id 1000 plus the index, so a reordering changes which
// titles it seeds as saved for later and as half watched.
constexpr std::array<std::string_view, 20> FILMS{
    "Red Horizon", "The Last Signal", "Paper Moon City", "Night Run",      "Silver Coast",
    "Echo Valley", "Kite Season",     "Northern Lights", "Fast Lane",      "Summer Rules",
    "The Quiet Room", "Glass Garden", "Iron Bridge",     "Snow Day",       "Orbit Nine",
    "Lucky Streak", "Deep Blue",      "City of Clocks",  "Wild Card",      "Blue Planet Run"};
constexpr std::array<std::string_view, 12> SERIES{
    "Harbor Street", "The Office Next Door", "Galaxy Patrol",   "Kitchen Wars",
    "Cold Case Files", "Family Ties Now",    "Mountain Rescue", "Code Nine",
    "Lakeside",       "The Inventors",       "Dark Woods",      "Weekend Chefs"};
// Provider-style names for the name tidying and the local-affiliate matching.
constexpr std::array<std::string_view, 34> US_NETWORKS{
    "US: CBS 2 NEW YORK (WCBS)", "NBC 4 New York WNBC HD", "ABC 7 New York WABC",
    "FOX 5 New York (WNYW)",     "PIX11 New York WPIX",    "US: CBS HD",
    "NBC East",                  "ABC HD",                 "FOX HD",
    "The CW",                    "ABC 7 Chicago (WLS)",    "NBC 5 Chicago (WMAQ)",
    "ABC News Live",             "NBC Sports Chicago",     "Fox News Channel HD",
    "MSNBC",                     "HGTV HD",                "CNN",
    "ESPN",                      "Hallmark Channel",       "USA Network East",
    "TBS",                       "History Channel",        "Discovery",
    "Food Network",              "A&E",                    "TLC",
    "Bravo",                     "AMC",                    "FX",
    "TNT",                       "Lifetime",               "Comedy Central",
    "Syfy"};
// The last word of the second title is written in superscript letters.
constexpr std::array<std::string_view, 12> TITLES{
    "Evening Headlines", "Match Night \u1D38\u1DA6\u1D5B\u1D49", "Feature Film", "The Big Interview",
    "Weather Update",    "Top 20 Countdown", "Wildlife Diaries", "Studio Talk",
    "Late Show",         "Cartoon Marathon", "Inside Story",     "Highlights"};
// The guide steps through these and the titles with the same counter. With 5 lengths and 12
// titles, a pairing of title and length comes back only after 60 programmes.
constexpr std::array<int64_t, 5> LENGTHS_MIN{30, 60, 90, 45, 120};
constexpr std::string_view PROGRAMME_DESC = "Sample guide entry for the offline demo.";

// In seconds since 1970. Each later row is stamped one hour after the one before, so the last row
// of a list is its newest.
constexpr int64_t ADDED_BASE = 1'700'000'000;
constexpr int64_t DAY = 86'400;

bool present(const char* name) { return platform::env().get(name).has_value(); }

// Integer division in C++ cuts toward zero, which would round times before 1970 the wrong way:
// -1500 / 1000 gives -1, and the correction makes it -2. The divisor must not be zero.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
// The built-in remainder takes the sign of its left side, so -3 % 7 is -3; adding the modulus
// gives 4. The result lies in 0 to m - 1 for a positive `m`.
int64_t mod_pos(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

std::string vod_year(size_t i) { return std::to_string(2012 + i % 12); }
std::string vod_released(size_t i) {
  // Every fifth row has a year but no release date. The others use the same year as vod_year: row
  // 1 gives "2013-02-15".
  if (i % 5 == 4) return {};
  return fmt::format("{}-{:02}-15", 2012 + i % 12, i % 7 + 1);
}

}  // namespace

const Clock& wall() {
  // Built once, on the first call, and kept until the program ends, so callers may hold on to the
  // reference.
  static const Clock c = [] { return store::now_ms(); };
  return c;
}

// Builds the same list on each call for a given kind and environment. Films and series share the
// VOD categories, and live lists may gain extra groups chosen by environment variables.
Lists catalog(api::Kind kind) {
  Lists out;
  std::span<const std::string_view> cats = kind == api::Kind::Live
                                               ? std::span<const std::string_view>(LIVE_CATS)
                                               : std::span<const std::string_view>(VOD_CATS);
  std::span<const std::string_view> rows = kind == api::Kind::Live    ? std::span<const std::string_view>(LIVE)
                                           : kind == api::Kind::Movie ? std::span<const std::string_view>(FILMS)
                                                                      : std::span<const std::string_view>(SERIES);
  for (size_t p = 0; p < cats.size(); ++p) out.categories.push_back({std::to_string(p + 1), std::string(cats[p])});
  // Rounded up so that the categories always have room for every row: 24 channels in 6 categories
  // give 4 each, and 12 series in 5 give 3 each.
  const size_t per = (rows.size() + cats.size() - 1) / cats.size();
  out.items.reserve(rows.size() + (kind == api::Kind::Live ? US_NETWORKS.size() + 2 : 0));
  for (size_t i = 0; i < rows.size(); ++i) {
    api::Item it;
    it.id = 1000 + static_cast<int64_t>(i);
    it.num = static_cast<int64_t>(i) + 1;
    it.name = api::clean_name(rows[i]);
    // Category ids are text and start at 1. Series row 11 goes to 11 / 3 + 1 = 4, which leaves the
    // fifth category without series. The min keeps an uneven split from naming a category that
    // doesn't exist.
    it.category_id = std::to_string(std::min(i / per, cats.size() - 1) + 1);
    it.ext = "mp4";
    it.added = ADDED_BASE + 3'600 * static_cast<int64_t>(i);
    if (kind == api::Kind::Live) {
      // Every third channel, starting with the first, gets a three-day archive, so the list holds
      // channels both with and without one.
      it.archive_days = i % 3 == 0 ? 3 : 0;
    } else {
      it.year = vod_year(i);
      it.released = vod_released(i);
      it.rating = 5.5 + 0.5 * static_cast<double>(i % 7);
    }
    out.items.push_back(std::move(it));
  }
  if (kind != api::Kind::Live) return out;

  if (!present("KESTO_MADE_UP")) {
    // The next free id, taken before the category is added: 7 after the six live ones. The Kids
    // group below works the same way, so its id depends on whether this block ran.
    std::string cat = std::to_string(out.categories.size() + 1);
    out.categories.push_back({cat, "US Networks"});
    std::vector<api::Item> us;
    for (size_t k = 0; k < US_NETWORKS.size(); ++k) {
      api::Item it;
      // Each group has its own range, ids from 1000, 1100 and 1200 and numbers from 1, 101 and
      // 201, so the groups don't collide as long as each stays under 100 rows.
      it.id = 1100 + static_cast<int64_t>(k);
      it.num = 101 + static_cast<int64_t>(k);
      it.name = api::clean_name(US_NETWORKS[k]);
      it.category_id = cat;
      it.ext = "mp4";
      us.push_back(std::move(it));
    }
    // Only these carry provider-style names, so only these are tidied here.
    names::tidy(us);
    for (auto& it : us) out.items.push_back(std::move(it));
  }
  if (present("KESTO_KIDS")) {
    std::string cat = std::to_string(out.categories.size() + 1);
    out.categories.push_back({cat, "Adult Cartoons"});
    // No adult flag: the category's name alone marks them, for the catalogue's adult rule.
    for (int64_t r = 0; r < 2; ++r) {
      api::Item it;
      it.id = 1200 + r;
      it.num = 201 + r;
      it.name = fmt::format("Late Toons {}", r + 1);
      it.category_id = cat;
      it.ext = "mp4";
      out.items.push_back(std::move(it));
    }
  }
  return out;
}

// Makes up a guide for each channel from the clock and the channel's position in `items`. The same
// clock value and order give the same guide. If an id occurs twice, the later item's list replaces
// the earlier one.
std::map<int64_t, std::vector<api::Programme>> epg(std::span<const api::Item> items, const Clock& clock) {
  const int64_t now_ms = clock();
  const int64_t now = floor_div(now_ms, 1000);
  // The start of the current half hour, less four hours, in seconds. At 36,610 s (10:10:10) that
  // is 20 * 1,800 - 14,400 = 21,600, or 06:00.
  const int64_t base = floor_div(now_ms, 1'800'000) * 1'800 - 14'400;
  const int64_t until = now + 36'000;
  std::map<int64_t, std::vector<api::Programme>> out;
  for (size_t k = 0; k < items.size(); ++k) {
    std::vector<api::Programme> list;
    // Channels start 0, 15 or 30 minutes before the base, so that programme boundaries don't line
    // up across neighbouring rows.
    int64_t t = base - 900 * static_cast<int64_t>(k % 3);
    for (size_t j = 0; t < until; ++j) {
      // Adding the channel's position starts each channel one step further along the titles and
      // lengths than the one before it.
      const size_t c = k + j;
      const int64_t start = t;
      // Moved on before the range test below, because the skip would otherwise repeat the same
      // start time for ever.
      t += 60 * LENGTHS_MIN[c % LENGTHS_MIN.size()];
      // Programmes hold times from 1970 to 2106 (`api::Secs32`): what lies outside is cut off,
      // and a programme with nothing inside is left out (only a test's clock gets there).
      if (t <= api::Secs32::kFirst || start >= api::Secs32::kLast) continue;
      api::Programme p;
      p.title = std::string(TITLES[c % TITLES.size()]);
      p.description = std::string(PROGRAMME_DESC);
      p.start = start;
      p.stop = t;
      list.push_back(std::move(p));
    }
    out.insert_or_assign(items[k].id, std::move(list));
  }
  return out;
}

// Everything is worked out from the id without looking it up in the catalogue, so an unknown or
// negative id gets an answer too.
api::Details details(api::Kind kind, int64_t id) {
  api::Details d;
  d.plot = "Sample description for the offline demo. Sign in to see the real plot, cast and artwork from your service.";
  d.cast = "Alex Rivera, Sam Okafor, Jordan Lee";
  d.director = "Casey Morgan";
  d.genre = "Drama";
  d.released = fmt::format("{:04}", 2012 + mod_pos(id, 12));
  if (kind != api::Kind::Series) d.duration = "01:30:00";
  // (id − 1000) without overflow for any id: the remainder of each term is enough.
  const int64_t k = mod_pos(mod_pos(id, 7) - mod_pos(1000, 7), 7);
  // Matches the catalogue's rating for the same row. Id 1003 gives 2 - 6 = -4, which wraps to 3,
  // hence 7.0, the same as row 3 in catalog().
  d.rating = fmt::format("{:.1f}", 5.5 + 0.5 * static_cast<double>(k));
  d.backdrop = std::string(BACKDROP);
  d.ext = "mp4";
  if (kind == api::Kind::Series) {
    for (int64_t season = 1; season <= 3; ++season) {
      std::vector<api::Episode> eps;
      for (int64_t n = 1; n <= 8; ++n) {
        api::Episode e;
        // Season 1 has ids 101 to 108, season 2 has 201 to 208. They are unique only within one
        // series, since every series gets the same ones.
        e.id = 100 * season + n;
        e.episode_num = n;
        e.title = fmt::format("Episode {}", n);
        e.ext = "mp4";
        e.duration = "00:44:00";
        eps.push_back(std::move(e));
      }
      d.seasons.emplace_back(season, std::move(eps));
    }
  }
  return d;
}

// Seeds the profile by appending to its lists, so it expects a fresh store: a second call on the
// same one would duplicate favourites, recents and resume points.
void fill(store::Store& s, std::optional<api::UserInfo>& info, const Clock& clock) {
  const auto& env = platform::env();
  // Account state.
  api::UserInfo u;
  u.status = "Active";
  // 10,368,000 seconds are 120 days, so the demo account stays active however late it is opened.
  u.exp_date = floor_div(clock(), 1000) + 10'368'000;
  u.max_connections = 2;
  info = std::move(u);
  // Current account.
  s.account = account();
  // Announcements.
  s.announce_cache = {announce::Announcement{"demo-1", 1, "New in TulviTV: Live Sports",
                                             "Every game this week, with the channels showing it.", 0}};
  // Live favourites, with the stored names (the first keeps its mark).
  for (int64_t id : {1004, 1000, 1008}) {
    store::Fav f;
    f.kind = "Live";
    f.id = id;
    // Taken straight from the table, without clean_name. Ids run 1000 above the index and numbers
    // 999 below the id, so 1004 is LIVE[4] with number 5, as in catalog().
    f.name = std::string(LIVE[static_cast<size_t>(id - 1000)]);
    f.num = id - 999;
    s.favorites.push_back(std::move(f));
  }
  // Recently watched.
  for (int64_t id : {1001, 1002, 1003}) {
    store::Recent r;
    r.stream_id = id;
    r.name = std::string(LIVE[static_cast<size_t>(id - 1000)]);
    r.num = id - 999;
    r.updated = clock();
    s.recent.push_back(std::move(r));
  }
  // Watch history of the third recent (the profile is a fresh one, so it has exactly three).
  const int64_t now = floor_div(clock(), 1000);
  if (s.recent.size() >= 3) s.recent[2].seen = {now - 3 * DAY, now - 2 * DAY, now - DAY};
  // First use.
  s.first_use = first_use(now, env.unicode("KESTO_DAYS_USED"));
  // Kids.
  if (env.get("KESTO_KIDS")) {
    // The same variable makes catalog() add its "Adult Cartoons" group, so the profile and the
    // channel list change together.
    s.kids = true;
    s.set_pin(pin());
  }
  // Followed team (both play in the demo schedule).
  s.followed_teams.insert(env.get("KESTO_MADE_UP") ? "Lantern Bay" : "Chicago Bears");
  // Watch later.
  store::Fav later;
  later.kind = "Movie";
  later.id = 1002;
  later.name = std::string(FILMS[2]);
  later.ext = "mp4";
  s.favorites.push_back(std::move(later));
  // Resume points, newest first. The clock is read once for all three: reading it per record
  // could let a later record (minus its position) tie with or pass an earlier one.
  struct Row {
    // These views point into the constant tables above, so no text is copied until the record is
    // built.
    std::string_view kind;
    int64_t id;
    std::string_view name;
    bool episode;
    int64_t position_ms;
  };
  constexpr std::array<Row, 3> rows{Row{"Movie", 1003, FILMS[3], false, 1'800'000},
                                    Row{"Series", 1001, SERIES[1], true, 2'400'000},
                                    Row{"Movie", 1010, FILMS[10], false, 3'000'000}};
  const int64_t resume_now = clock();
  for (size_t k = 0; k < rows.size(); ++k) {
    store::Resume r;
    r.kind = std::string(rows[k].kind);
    r.id = rows[k].id;
    r.name = std::string(rows[k].name);
    // The key's form depends on the kind: "movie_1003" for a film, "ep_1001_103" for an episode.
    // The 103 must agree with episode_id below and with the numbering in details(), where it is
    // season 1, episode 3.
    r.key = rows[k].episode ? fmt::format("ep_{}_103", r.id) : fmt::format("movie_{}", r.id);
    r.position_ms = rows[k].position_ms;
    r.duration_ms = 5'400'000;
    r.ext = "mp4";
    r.episode_title = "Episode 3";
    r.episode_id = 103;
    r.season = 1;
    r.episode_num = 3;
    // Each record is one millisecond older than the one before, which keeps the order of the table
    // when sorted by time.
    r.updated = resume_now - static_cast<int64_t>(k);
    s.resumes.push_back(std::move(r));
  }
}

}  // namespace tulvitv::demo
