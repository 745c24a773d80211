/*
 * Decides which live channels carry each game. fill prepares the games, indexes their tokens and
 * lets keep_channels discard channels that share no token with any of them. For each game it then
 * gathers the channels under that game's tokens and hands them to match_kinds, with the other
 * games of the day as rivals. There a GameView answers the questions about one game, and the first
 * kind of evidence that holds, from channel name down to a side's own channel, labels the match.
 * The candidates, tokens and views point into the prepared games, the index and the kept channels,
 * which must stay in place until the loop ends.
 */
#include "sportsmatch/match.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "text.hpp"

namespace tulvitv::sportsmatch {

namespace {

using events::sat_add;
using events::sat_sub;

constexpr int64_t kDay = 86'400;

// Words that mark a women's competition; such texts match only games of the "WNBA".
constexpr std::array<std::string_view, 4> kWomen = {"women", "womens", "wbb", "ladies"};
// The only words besides a one-word broadcaster name that its channel's name may hold.
constexpr std::array<std::string_view, 10> kFeedWords = {"hd", "sd", "4k", "us", "fhd", "uhd", "usa", "east", "west", "feed"};

// Words in a programme title that show it is about the game's sport, so that a broadcaster's
// channel airing a pre-game show at the start is not taken as busy with something else.
struct LeagueWords {
  // Compared exactly, case included, with the game's league; a league without a row gets no
  // pre-game allowance in league_ok.
  std::string_view league;
  std::array<std::string_view, 4> words;  // empty entries end the list
};
constexpr LeagueWords kLeagueWords[] = {
    {"MLB", {"mlb", "baseball"}},
    {"NFL", {"nfl", "football"}},
    {"UFL", {"ufl", "football"}},
    {"XFL", {"xfl", "football"}},
    {"NBA", {"nba", "basketball"}},
    {"WNBA", {"wnba", "basketball"}},
    {"NHL", {"nhl", "hockey"}},
    {"MLS", {"mls", "soccer"}},
    {"UFC", {"ufc", "mma"}},
    {"PFL", {"pfl", "mma"}},
    {"Boxing", {"boxing"}},
    {"LaLiga", {"soccer", "laliga", "la liga"}},
    {"Serie A", {"soccer", "serie a"}},
    {"Ligue 1", {"soccer", "ligue 1"}},
    {"Liga MX", {"soccer", "liga mx"}},
    {"Bundesliga", {"soccer", "bundesliga"}},
    {"Premier League", {"soccer", "premier league", "epl"}},
    {"Champions League", {"soccer", "champions league", "ucl"}},
    {"Europa League", {"soccer", "europa league", "uel"}},
    {"NCAA Football", {"ncaa", "ncaaf", "college football", "football"}},
    {"NCAA Basketball", {"ncaa", "ncaab", "college basketball", "basketball"}},
    {"NCAA Baseball", {"ncaa", "college baseball", "baseball"}},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool any_word(std::string_view text, const auto& words) {
  for (std::string_view w : words)
    if (!w.empty() && word(text, w)) return true;
  return false;
}

// An ASCII digit, ":" and two digits in a row anywhere in the raw name.
bool clock_mark(std::string_view raw) {
  // Adding to i rather than subtracting from the size keeps names under four bytes from wrapping
  // the unsigned bound. In "19:30" the match is "9:30", so one- and two-digit hours both count.
  for (size_t i = 0; i + 4 <= raw.size(); ++i)
    if (is_digit(raw[i]) && raw[i + 1] == ':' && is_digit(raw[i + 2]) && is_digit(raw[i + 3])) return true;
  return false;
}

std::string_view trim_ascii(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// A raw name such as "UK: ZSN" or "DE | ZSN" carries another country's feed.
bool foreign_prefix(std::string_view raw) {
  // Just the first separator counts, and exactly two ASCII letters must stand before it: "UK: ZSN"
  // is foreign, while "US: ZSN" and "ZSN: HD" are not.
  size_t cut = raw.find_first_of("|:");
  if (cut == std::string_view::npos) return false;
  std::string_view before = trim_ascii(raw.substr(0, cut));
  if (before.size() != 2) return false;
  char a = static_cast<char>(before[0] | 0x20), b = static_cast<char>(before[1] | 0x20);
  bool letters = a >= 'a' && a <= 'z' && b >= 'a' && b <= 'z';
  return letters && !(a == 'u' && b == 's');
}

int64_t mod(int64_t a, int64_t m) {
  // C++ gives the remainder the sign of the dividend, so a negative one is shifted up: mod(-3600,
  // 86400) is 82800, which is 23:00 of the day before.
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// Everything about one game that does not depend on the channel.
struct GameView {
  // The view keeps references and string views into the prepared games, so those must outlive it.
  const Prepared& p;
  const Game& g;
  bool women_ok;
  const LeagueWords* league = nullptr;
  std::array<int64_t, 5> refs{};  // the start as minutes after midnight at UTC−4 … UTC−8
  int64_t kickoff;                // ten minutes after the start
  std::vector<std::string_view> other_networks;
  std::vector<const Side*> other_sides;

  GameView(const Prepared& prep, const std::vector<const Prepared*>& same_day)
      : p(prep), g(*prep.game), women_ok(prep.game->league == "WNBA") {
    for (const auto& row : kLeagueWords)
      if (row.league == g.league) league = &row;
    const int64_t s = mod(g.start, kDay);
    // A start at 00:10 UTC gives s = 600. For UTC−4 that is 600 − 14400 = −13800, wrapped to 72600
    // seconds, or minute 1210 (20:10); for UTC−8 it is minute 970 (16:10).
    for (int k = 4; k <= 8; ++k) refs[k - 4] = mod(s - k * 3'600, kDay) / 60;
    kickoff = sat_add(g.start, 600);
    for (const Prepared* o : same_day) {
      for (const auto& n : o->networks) other_networks.push_back(n.first);
      other_sides.push_back(&o->home);
      other_sides.push_back(&o->away);
    }
  }

  bool mentions(std::string_view text) const {
    // This refusal comes first, so a women's word rules the text out even when both teams or the
    // card are named.
    if (!women_ok && any_word(text, kWomen)) return false;
    if (p.home.named_in(text) && p.away.named_in(text)) return true;
    return !g.card.empty() && word(text, g.card);
  }

  // The announced time fits the start at one of the US zones, within 15 minutes either way.
  bool time_fits(int64_t t) const {
    for (int64_t r : refs) {
      // The difference is taken around the clock, so midnight does not split near times: r = 5
      // (00:05) and t = 1435 (23:55) give d = 10 and fit. Values from 1425 up are the same 15
      // minutes in the other direction.
      int64_t d = mod(r - t, 1'440);
      if (d <= 15 || d >= 1'425) return true;
    }
    return false;
  }

  bool in_window(const Prog& pr) const {
    // A programme must have begun by ten minutes after the start and last until two hours after
    // it. For a 19:00 game, 18:30 to 21:00 passes and 19:00 to 20:30 does not.
    if (!g.tbd) return pr.start <= kickoff && pr.stop >= sat_add(g.start, 7'200);
    // Without a fixed time, any overlap with the span from 12 hours before to 36 hours after the
    // nominal start is enough.
    return pr.stop > sat_sub(g.start, 43'200) && pr.start < sat_add(g.start, 129'600);
  }

  bool other_side_named(std::string_view text) const {
    for (const Side* s : other_sides)
      if (s->named_in(text)) return true;
    return false;
  }

  // A programme about the game's sport that names no team of another game of the day.
  bool league_ok(std::string_view title) const {
    // Naming a team of another game means the programme is probably that game, so the sport's
    // words alone do not excuse it.
    return league && any_word(title, league->words) && !other_side_named(title);
  }

  // The first of the game's networks that the channel is a feed of, if any.
  const std::pair<std::string, std::string>* network_of(const Channel& c) const {
    if (foreign_prefix(c.name)) return nullptr;
    for (const auto& n : p.networks) {
      std::string_view given = trim_ascii(n.second);
      if (!given.empty() && given.back() == '+') {
        // Folding turns "+" into a space, which would make the name equal to the one without it.
        // Such networks are therefore sought as lower-cased text in the raw name, and the folded
        // test below is skipped for them.
        if (text::lower_full(c.name).find(text::lower_full(given)) != std::string::npos) return &n;
        continue;
      }
      const std::string& f = n.first;
      if (!word(c.folded, f)) continue;
      // A name of several words is distinctive enough by itself. A single word needs every other
      // word of the channel to be a feed word: for "zsn", "zsn hd east" passes and "zsn news" does
      // not.
      if (f.find(' ') != std::string::npos) return &n;
      bool only_feed = true;
      std::string_view rest = c.folded;
      for (size_t i = 0; i <= rest.size() && only_feed;) {
        size_t sp = rest.find(' ', i);
        if (sp == std::string_view::npos) sp = rest.size();
        std::string_view w = rest.substr(i, sp - i);
        only_feed = w == f || std::find(kFeedWords.begin(), kFeedWords.end(), w) != kFeedWords.end();
        i = sp + 1;
      }
      if (only_feed) return &n;
    }
    return nullptr;
  }

  bool claimed(const Channel& c, std::string_view f) const {
    // A longer network name of another game that day wins the channel. If this game is on "zsn"
    // and another on "zsn east", the channel "zsn east" is left to the other game.
    for (std::string_view o : other_networks)
      if (o.size() > f.size() && word(c.folded, o)) return true;
    return false;
  }
};

}  // namespace

int64_t match_day(int64_t start) {
  int64_t x = sat_sub(start, 28'800);
  int64_t q = x / kDay;
  // Division truncates toward zero, so a negative remainder needs one day less: start 0 gives x =
  // −28800 and q = 0, corrected to −1. Without this, the days on both sides of zero would merge.
  if (x % kDay < 0) --q;
  return q;
}

std::vector<Matched> match_kinds(const Prepared& game, const std::vector<const Channel*>& candidates,
                                 const ProgsById& progs, const std::vector<const Prepared*>& same_day) {
  const GameView v(game, same_day);
  const Game& g = v.g;
  std::vector<Matched> out;
  // Stands in for channels without programmes; it lives outside the loop because list is a
  // reference to it.
  const std::vector<Prog> no_progs;
  for (const Channel* cp : candidates) {
    const Channel& c = *cp;
    auto pit = progs.find(c.id);
    const std::vector<Prog>& list = pit == progs.end() ? no_progs : pit->second;

    bool by_name = v.mentions(c.folded);
    if (by_name && !g.tbd) {
      // A name announcing another time loses the name match but not the channel: a guide programme
      // can still prove it below.
      if (auto t = airing_time(c.name); t && !v.time_fits(*t)) by_name = false;
    }
    const Prog* by_prog = nullptr;
    if (!by_name) {
      for (const Prog& pr : list) {
        if (v.in_window(pr) && v.mentions(pr.folded)) {
          by_prog = &pr;
          break;
        }
      }
      // With no fixed start there is no moment at which to test whether a network is busy, so a
      // game of this sort accepts just name and programme matches.
      if (!by_prog && g.tbd) continue;
    }
    // Read from the raw name, as folding replaces the colon with a space. A clock time suggests a
    // channel set up for one event, so it rules out the network and own-channel kinds.
    const bool mark = clock_mark(c.name);

    const std::pair<std::string, std::string>* net = nullptr;
    bool busy = false;
    if (!by_name && !by_prog) {
      if (!mark && !v.p.networks.empty()) net = v.network_of(c);
      if (net) {
        busy = v.claimed(c, net->first);
        for (const Prog& pr : list) {
          if (busy) break;
          // The programme running at ten past the start decides, with its stop excluded: for a
          // 19:00 game a show ending at 19:10 does not count, the one starting then does. A
          // channel with no programme at that moment is not held to be busy.
          if (pr.start <= v.kickoff && v.kickoff < pr.stop && !v.mentions(pr.folded) && !v.league_ok(pr.folded))
            busy = true;
        }
      }
    }

    // The order of the tests is the order of trust, and one channel gets one kind. The own-channel
    // case also requires that the schedule gives no title and that the name holds no team of
    // another game that day.
    Kind kind;
    if (by_name) {
      kind = Kind::Name;
    } else if (by_prog) {
      kind = Kind::Programme;
    } else if (net && !busy) {
      kind = Kind::Network;
    } else if (g.title.empty() && !mark && !any_word(c.folded, kWomen) &&
               (v.p.home.full_name_in(c.folded) || v.p.away.full_name_in(c.folded)) &&
               !v.other_side_named(c.folded)) {
      kind = Kind::Own;
    } else {
      continue;
    }
    out.push_back(Matched{c.name, by_prog && !by_name ? by_prog->title : std::string(), c.id, kind});
  }

  // Lower-cased names are worked out once here instead of in every comparison. The sort moves
  // these keys and not the matches, since the comparison reads the kinds from out, and being
  // stable it keeps candidate order for equal names.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(out.size());
  for (size_t k = 0; k < out.size(); ++k) keys.emplace_back(text::lower_full(out[k].name), k);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    auto ka = out[a.second].kind, kb = out[b.second].kind;
    if (ka != kb) return ka < kb;
    return a.first < b.first;  // bytes, a prefix first
  });
  std::vector<Matched> sorted;
  sorted.reserve(out.size());
  for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
  return sorted;
}

namespace {

std::vector<events::Broadcast> to_broadcasts(const std::vector<Matched>& m) {
  std::vector<events::Broadcast> out;
  out.reserve(m.size());
  for (const auto& x : m) {
    events::Broadcast b;
    b.channel_name = x.name;
    // A name match has no programme behind it, so the title is filled for the programme kind
    // alone.
    b.programme_title = x.kind == Kind::Programme ? x.title : std::string();
    b.channel_id = x.id;
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace

std::vector<events::Broadcast> match_prepared(const Prepared& game, const std::vector<const Channel*>& candidates,
                                              const ProgsById& progs,
                                              const std::vector<const Prepared*>& same_day) {
  return to_broadcasts(match_kinds(game, candidates, progs, same_day));
}

Kept keep_channels(const std::vector<LiveChannel>& channels, const Guide& guide, const Index& index, int64_t lo,
                   int64_t hi) {
  Kept k;
  std::vector<std::string_view> hits;
  std::vector<Prog> list;
  for (const auto& ch : channels) {
    std::string folded = fold(ch.name);
    list.clear();
    hits.clear();
    auto add_hit = [&](const std::string& t) { hits.push_back(t); };
    index.hits(folded, add_hit);
    // A channel without a guide key can still be kept through its name.
    if (!guide.empty() && !ch.epg_id.empty()) {
      for (const auto& pr : guide.find(ch.epg_id)) {
        // Programmes that touch the window merely at an edge are left out: stop must be after lo
        // and start before hi.
        if (!(pr.stop > lo && pr.start < hi)) continue;
        Prog p{pr.title.str(), fold(pr.title), pr.start, pr.stop};
        index.hits(p.folded, add_hit);
        list.push_back(std::move(p));
      }
    }
    if (hits.empty()) continue;
    std::sort(hits.begin(), hits.end());
    // A token may occur in the name and in several titles; without this the channel's position
    // would be listed under it more than once.
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    // Taken before the push below, so it is the index this channel is about to get.
    const auto pos = static_cast<uint32_t>(k.channels.size());
    for (auto t : hits) k.by_token[t].push_back(pos);
    k.channels.push_back(Channel{ch.name, std::move(folded), ch.id});
    k.progs[ch.id] = std::move(list);
    list = {};
  }
  return k;
}

void fill(std::vector<events::Event>& events, const std::vector<LiveChannel>& channels, const Guide& guide,
          KindsById* kinds) {
  // Games, in event order; an event lists its game even when another already did.
  std::vector<std::shared_ptr<const Game>> games;
  for (const auto& e : events)
    if (e.game) games.push_back(e.game);
  // Also guards games.front() below.
  if (games.empty()) return;

  std::vector<Prepared> prepared;
  prepared.reserve(games.size());
  std::vector<std::vector<std::string>> tokens;
  tokens.reserve(games.size());
  for (const auto& g : games) {
    prepared.push_back(Prepared::make(*g));
    tokens.push_back(game_tokens(prepared.back()));
  }
  // The index is made from the same token lists that later look up k.by_token, and it must outlive
  // k, whose keys are views into it.
  const Index index = Index::build(tokens);

  // One day before the first game to 36 hours after the last; saturating, since starts come
  // from outside and may be of any size.
  int64_t lo = games.front()->start, hi = lo;
  for (const auto& g : games) {
    lo = std::min(lo, g->start);
    hi = std::max(hi, g->start);
  }
  lo = sat_sub(lo, kDay);
  // The 36 hours equal the upper reach of in_window for a game without a fixed time; a smaller
  // margin here would drop programmes that test accepts.
  hi = sat_add(hi, 129'600);

  Kept k = keep_channels(channels, guide, index, lo, hi);

  std::map<int64_t, std::vector<size_t>> by_day;
  for (size_t i = 0; i < games.size(); ++i) by_day[match_day(games[i]->start)].push_back(i);

  std::unordered_map<std::string, std::vector<events::Broadcast>> result;
  std::vector<uint32_t> cand_pos;
  std::vector<const Channel*> candidates;
  std::vector<const Prepared*> same_day;
  for (size_t i = 0; i < games.size(); ++i) {
    cand_pos.clear();
    for (const auto& t : tokens[i])
      if (auto it = k.by_token.find(t); it != k.by_token.end()) cand_pos.insert(cand_pos.end(), it->second.begin(), it->second.end());
    // Sorting brings back catalogue order, the last tie-break in match_kinds. A channel holding
    // two of the game's tokens appears twice until the next line removes the repeat.
    std::sort(cand_pos.begin(), cand_pos.end());
    cand_pos.erase(std::unique(cand_pos.begin(), cand_pos.end()), cand_pos.end());
    candidates.clear();
    // These pointers stay valid because k.channels no longer grows.
    for (uint32_t p : cand_pos) candidates.push_back(&k.channels[p]);

    same_day.clear();
    // The game itself is left out; otherwise its own teams would count as rivals and block its
    // pre-game shows and own channels.
    for (size_t j : by_day[match_day(games[i]->start)])
      if (j != i) same_day.push_back(&prepared[j]);

    auto m = match_kinds(prepared[i], candidates, k.progs, same_day);
    result[games[i]->id] = to_broadcasts(m);
    // Moved last, as the broadcasts above are built from the same list.
    if (kinds) (*kinds)[games[i]->id] = std::move(m);
  }

  // A second pass over the events, copying rather than moving, lets several events with one game
  // id receive the full list.
  for (auto& e : events) {
    if (!e.game) continue;
    if (auto it = result.find(e.game->id); it != result.end()) e.broadcasts = it->second;
  }
}

Guide share(PlainGuide plain) { return Guide::from(std::move(plain)); }

}  // namespace tulvitv::sportsmatch
