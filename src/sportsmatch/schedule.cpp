/*
 * Turns the schedule JSON into events, each holding a shared Game with the data for matching.
 * parse_schedule checks the schema first, then passes the entries of both lists to game_event,
 * which reads the two sides through team() and divides the fields between the Event and its Game.
 * Texts are copied out, so the result does not depend on the document staying alive.
 */
#include "sportsmatch/schedule.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "api/readers.hpp"
#include "hosts.hpp"
#include "platform/env.hpp"
#include "sportsmatch/fold.hpp"

namespace tulvitv::sportsmatch {
namespace {

using nlohmann::json;

// The non-empty strings of an array; anything else gives nothing.
std::vector<std::string> texts(const json& obj, const char* key, bool folded) {
  std::vector<std::string> out;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return out;
  for (const auto& el : *it) {
    if (!el.is_string()) continue;
    std::string t = folded ? fold(el.get_ref<const std::string&>()) : el.get<std::string>();
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

// Returns a reference, so the fallback null is static and outlives the call; a found member lives
// as long as `obj`. Callers can test the type without first asking whether the key exists.
const json& member(const json& obj, const char* key) {
  static const json null_value;
  if (!obj.is_object()) return null_value;
  auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

// One game object as an event; nothing when it lacks a league or a team name.
std::optional<events::Event> game_event(const json& g) {
  if (!g.is_object()) return std::nullopt;
  const json& home_obj = member(g, "home");
  const json& away_obj = member(g, "away");
  Team home = team(home_obj), away = team(away_obj);
  std::string league = api::s(g, "league");
  std::string title = api::s(g, "title");
  if (league.empty() || home.name.empty() || away.name.empty()) return std::nullopt;

  auto game = std::make_shared<Game>();
  events::Event e;
  // api::i saturates, and a division by 1,000 cannot overflow.
  e.start = api::i(g, "start") / 1000;
  // The division drops the remainder: 1,999 becomes 1.
  e.end = api::i(g, "end") / 1000;
  e.state = api::s(g, "state");
  if (e.state.empty()) e.state = "pre";
  game->id = api::s(g, "id");
  const json& tbd = member(g, "timeTbd");
  // Only a JSON true counts; 1 or "true" leaves the flag false.
  game->tbd = tbd.is_boolean() && tbd.get<bool>();
  game->card = fold(api::s(g, "card"));
  if (g.is_object()) {
    game->broadcasters = texts(g, "broadcasters", false);
    e.score = texts(g, "score", false);
  }
  // Away comes first, as in `e.teams`. A side without a logo leaves no gap, so a single entry does
  // not tell which team it belongs to.
  for (const json* side : {&away_obj, &home_obj}) {
    std::string logo = side->is_object() ? api::s(*side, "logo") : std::string();
    if (!logo.empty()) e.logos.push_back(std::move(logo));
  }
  e.clock = api::s(g, "clock");
  std::string art = api::s(g, "art");
  if (art.starts_with("https://")) e.art = std::move(art);
  const json& progress = member(g, "progress");
  if (progress.is_number()) {
    e.has_progress = true;
    // Out-of-range numbers are kept as the nearer end, so 1.7 becomes 1. `has_progress` tells a
    // real 0 from a missing value.
    e.progress = static_cast<float>(std::clamp(progress.get<double>(), 0.0, 1.0));
  }

  // The Game takes its copies before league and title are moved into the event. Its title stays
  // empty when the schedule gives none, while the event falls back to "away vs home"; that text
  // and `e.teams` need the names, so both teams are moved last.
  game->league = league;
  game->title = title;
  game->start = e.start;
  e.league = std::move(league);
  e.title = title.empty() ? away.name + " vs " + home.name : std::move(title);
  e.teams = {away.name, home.name};
  game->home = std::move(home);
  game->away = std::move(away);
  e.game = std::move(game);
  return e;
}

}  // namespace

std::string schedule_url() {
  if (auto v = platform::env().get("KESTO_SCHEDULE_URL")) return *v;
  return std::string(hosts::kFileBase) + "/schedule.json";
}

bool schema_ok(const json& doc) { return api::i(doc, "schema") == 1; }

Team team(const json& obj) {
  Team t;
  if (!obj.is_object()) return t;
  t.name = api::s(obj, "name");
  t.short_name = api::s(obj, "short");
  t.nickname = api::s(obj, "nickname");
  t.abbreviation = api::s(obj, "abbreviation");
  // The exclusions are folded here while the names stay as given; Side::make relies on this,
  // folding the names but copying the exclusions unchanged.
  t.exclude = texts(obj, "exclude", true);
  return t;
}

std::expected<events::Schedule, std::string> parse_schedule(const json& doc) {
  if (!schema_ok(doc)) return std::unexpected(std::string(kUpdating));
  events::Schedule out;
  for (const char* key : {"games", "demo"}) {
    const json& list = member(doc, key);
    if (!list.is_array()) continue;
    for (const auto& g : list)
      if (auto e = game_event(g)) out.events.push_back(std::move(*e));
  }
  return out;
}

}  // namespace tulvitv::sportsmatch
