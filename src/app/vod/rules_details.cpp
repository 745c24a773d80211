// The details window's plain decisions: layout values, facts, labels, the trailer address, the
// series' primary button and season choice, episode states, play requests and download wants.
#include <fmt/format.h>

#include <algorithm>

#include "app/look/time_format.hpp"
#include "app/vod/rules.hpp"

namespace tulvitv::app::vod {

// The widest case that matches sets the width, with portrait tested before sideways, so a portrait
// window flagged sideways still gets W − 48. An 800 × 1200 window is narrow and portrait: buttons
// 32, title row 40, width 752, margin 16. A 1920 × 1080 window gets 40, 50, 1000 and 24; the cap
// of 1000 takes hold from W = 1120.
DetailsGeo details_geo(float W, float H, bool sideways) {
  DetailsGeo g;
  g.narrow = W < 1100;
  g.portrait = H > W && W < 900;
  g.sideways = sideways;
  g.button_h = g.narrow ? 32.0f : 40.0f;
  g.title_h = g.button_h * 1.25f;
  g.width = g.portrait ? W - 48 : sideways ? W - 64 : std::min(W - 120, 1000.0f);
  g.margin = g.portrait || sideways ? 16.0f : 24.0f;
  return g;
}

bool shows_rating(std::string_view rating) { return !rating.empty() && rating != "0"; }

std::string facts_line(std::string_view released, std::string_view duration, std::string_view genre) {
  std::vector<std::string> parts;
  if (!released.empty()) {
    // The first four characters (whole UTF-8 sequences).
    size_t end = 0;
    // n counts characters while end counts bytes: "2019-05-01" stops at end = 4, and a text of
    // fewer than four characters is taken whole.
    for (int n = 0; n < 4 && end < released.size(); ++n) {
      ++end;
      while (end < released.size() && (static_cast<unsigned char>(released[end]) & 0xC0) == 0x80) ++end;
    }
    parts.emplace_back(released.substr(0, end));
  }
  if (!duration.empty()) parts.push_back(human_duration(duration));
  if (!genre.empty()) parts.emplace_back(genre);
  std::string out;
  // The separator goes in front of each part but the first, so a missing part leaves no stray dot:
  // without a date the line starts with the duration.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += "  \xC2\xB7  ";
    out += parts[i];
  }
  return out;
}

std::string minutes_left(int64_t position_ms, int64_t duration_ms) {
  // The division drops a started minute: 4'859'000 ms left reads "80 min left". A position past
  // the end reads 0.
  return fmt::format("{} min left", std::max<int64_t>(duration_ms - position_ms, 0) / 60'000);
}

bool has_trailer(std::string_view trailer) { return !trailer.empty() && trailer != "null"; }

// A text starting with "http" is never taken as a video id: "httpabc" gives nothing. The word
// "null" is not caught here; details_buttons keeps it from getting a button through has_trailer.
std::optional<std::string> trailer_url(std::string_view t) {
  if (t.size() >= 4 && t.starts_with("http")) {
    // Opened as it stands only when it is a plain http or https address.
    const bool scheme = t.starts_with("http://") || t.starts_with("https://");
    // Refuses spaces, line breaks and other control characters. The cast matters where char is
    // signed: UTF-8 bytes from 0x80 up would be negative there and fail the first test.
    const bool clean = std::none_of(t.begin(), t.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u <= 0x20 || u == 0x7F;
    });
    if (scheme && clean) return std::string(t);
    return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  return std::string(WATCH_PAGE) + api::enc(t);
}

// The id is set in every case, so the result still identifies the title when neither list knows
// it. A favourite must match in kind and id and ends the search; a resume point gives only the
// name.
api::Item substitute_item(api::Kind kind, int64_t id, const store::Store& s) {
  api::Item it;
  it.id = id;
  const std::string_view word = words(kind).word;
  const store::Fav* fav = nullptr;
  for (const store::Fav& f : s.favorites)
    if (f.kind == word && f.id == id) {
      fav = &f;
      break;
    }
  if (fav) {
    it.name = fav->name;
    it.icon = fav->image;
  } else {
    for (const store::Resume& r : s.resumes)
      if (r.id == id) {
        it.name = r.name;
        break;
      }
  }
  return it;
}

// Positions in the result are what Primary::entry means, so both must come from the same seasons
// in the same order. With 10 episodes in the first season and 8 in the second, entry 10 is the
// second season's first episode.
Flat flatten(const std::vector<std::pair<int64_t, std::vector<api::Episode>>>& seasons) {
  Flat out;
  size_t n = 0;
  for (const auto& s : seasons) n += s.second.size();
  out.reserve(n);
  for (const auto& [season, eps] : seasons)
    for (const api::Episode& e : eps) out.emplace_back(season, e);
  return out;
}

// The first match counts as the latest, which relies on newer records standing first in the
// vector. The result points into that vector and must not be kept across a change to it.
const store::Resume* latest_series_resume(const std::vector<store::Resume>& resumes, int64_t series_id) {
  for (const store::Resume& r : resumes)
    if (r.kind == "Series" && r.id == series_id) return &r;
  return nullptr;
}

// With S1 E1 to E3 listed and E2 the latest: unfinished gives "Continue S1 E2" and entry 1,
// finished gives "Next S1 E3" and entry 2.
std::optional<Primary> series_primary(const Flat& flat, const store::Resume* latest) {
  if (flat.empty()) return std::nullopt;
  auto label = [&](std::string_view verb, size_t j) {
    return fmt::format("{} S{} E{}", verb, flat[j].first, flat[j].second.episode_num);
  };
  if (latest) {
    for (size_t j = 0; j < flat.size(); ++j) {
      if (flat[j].second.id != latest->episode_id) continue;
      if (latest->finished()) {
        // The last episode has no successor, so j + 1 would lie past the end of the list; the
        // offer goes back to entry 0.
        if (j + 1 == flat.size()) return Primary{"Watch Again", 0};
        return Primary{label("Next", j + 1), j + 1};
      }
      return Primary{label("Continue", j), j};
    }
  }
  // Also reached when the latest record names an episode that is not in the list.
  return Primary{label("Play", 0), 0};
}

std::optional<int64_t> season_choice(int64_t current,
                                     const std::vector<std::pair<int64_t, std::vector<api::Episode>>>& seasons,
                                     const store::Resume* latest) {
  if (seasons.empty()) return std::nullopt;
  auto listed = [&](int64_t n) {
    return std::any_of(seasons.begin(), seasons.end(), [&](const auto& s) { return s.first == n; });
  };
  // Both candidates are checked against the list, so the season returned has an entry in it even
  // when the current or saved number does not.
  if (listed(current)) return current;
  if (latest && listed(latest->season)) return latest->season;
  return seasons.front().first;
}

EpisodeState episode_state(const store::Resume* r) {
  if (!r) return {};
  // A finished episode gets a full fraction whatever progress() would give.
  if (r->finished()) return {EpisodeState::Kind::Watched, 1.0f};
  return {EpisodeState::Kind::InProgress, r->progress()};
}

std::string_view episode_hover(EpisodeState s) {
  switch (s.kind) {
    case EpisodeState::Kind::Watched: return "Watched \xC2\xB7 play again";
    case EpisodeState::Kind::InProgress: return "Continue this episode";
    case EpisodeState::Kind::New: break;
  }
  return "Play this episode";
}

std::string episode_text(const api::Episode& e) {
  return e.title.empty() ? fmt::format("Episode {}", e.episode_num) : e.title;
}

// Saved progress is looked up by this exact text, such as "ep_12_345", so a changed format would
// no longer find existing records.
std::string episode_key(int64_t series_id, int64_t episode_id) { return fmt::format("ep_{}_{}", series_id, episode_id); }

std::optional<PlayReq> episode_request(const std::optional<api::Account>& account, const api::Item& series,
                                       int64_t season, const api::Episode& e,
                                       const std::vector<store::Resume>& resumes, bool from_start) {
  if (!account) return std::nullopt;
  const std::string key = episode_key(series.id, e.id);
  int64_t start = 0;
  // Only the first record with the key counts, even when it is finished; a finished episode starts
  // at 0. Otherwise the position is cut to whole seconds: 425'900 ms starts at 425.
  if (!from_start)
    for (const store::Resume& r : resumes)
      if (r.key == key) {
        if (!r.finished()) start = std::max<int64_t>(r.position_ms, 0) / 1000;
        break;
      }
  PlayReq req;
  req.url = account->episode_url(e.id, e.ext);
  req.title = fmt::format("{} \xC2\xB7 S{} E{} \xC2\xB7 {}", series.name, season, e.episode_num, e.title);
  // The new record carries the same key as the lookup above, so later requests can find it. Its
  // position is not filled in; the start travels in start_secs.
  store::Resume r;
  r.key = key;
  r.kind = "Series";
  r.name = series.name;
  r.image = series.icon;
  r.ext = e.ext;
  r.episode_title = e.title;
  r.id = series.id;
  r.duration_ms = duration_ms(e.duration);
  r.episode_id = e.id;
  r.season = season;
  r.episode_num = e.episode_num;
  req.resume = std::move(r);
  req.start_secs = start;
  return req;
}

// A season without episodes keeps its place with an empty list, so positions in the result match
// those in seasons.
SeasonWants season_wants(int64_t series_id, const std::string& series_name, bool adult,
                         const std::vector<std::pair<int64_t, std::vector<api::Episode>>>& seasons) {
  SeasonWants out;
  out.reserve(seasons.size());
  for (const auto& [season, eps] : seasons) {
    std::vector<localrec::Want> list;
    list.reserve(eps.size());
    for (const api::Episode& e : eps) list.push_back(localrec::Want::episode_of(series_id, series_name, season, e, adult));
    out.emplace_back(season, std::move(list));
  }
  return out;
}

// Buttons appear in the order they are added. A loaded film with a resume point, a trailer and a
// portrait window gets six: continue, from the beginning, list, trailer, download, close. A series
// without a primary entry starts with the list button.
std::vector<DetailsButton> details_buttons(const ButtonFacts& f) {
  using E = DetailsButton::Effect;
  std::vector<DetailsButton> out;
  const bool film = f.kind == api::Kind::Movie;
  if (film) {
    if (f.film_resume) {
      out.push_back({E::Action, continue_label(f.film_resume->position_ms), 8, true, {}, DetailsAction::ContinueFilm});
      out.push_back({E::Action, "Play from the Beginning", 6, false, {}, DetailsAction::PlayFromStart});
    } else {
      out.push_back({E::Action, "Play", 8, true, {}, DetailsAction::PlayFromStart});
    }
  } else if (f.primary) {
    // The effect tells this button apart; its action is just the field's default, as for Close.
    // The entry to play is not in the button, so the handler needs the same Primary.
    out.push_back({E::PlayPrimary, f.primary->label, 8, true, {}, DetailsAction::PlayFromStart});
    out.push_back({E::Action, "Shuffle", 255, false,
                   "Plays random episodes one after another, and keeps this series under Shuffle Channels in Library",
                   DetailsAction::ShuffleEpisodes});
  }
  const std::string_view list = film ? "Watch Later" : "Favorites";
  const uint8_t list_icon = film ? 30 : f.favourite ? 4 : 5;
  out.push_back({E::Action, fmt::format("{} {}", f.favourite ? "Remove from" : "Add to", list), list_icon, false, {},
                 DetailsAction::ToggleList});
  if (f.loaded && has_trailer(f.trailer))
    out.push_back({E::Action, "Trailer", 8, false, "Opens in your browser", DetailsAction::OpenTrailer});
  if (f.loaded)
    out.push_back({E::Action, film ? "Download" : "Download Episodes", 255, false,
                   "Save to this computer for offline viewing", DetailsAction::DownloadTitle});
  if (f.portrait) out.push_back({E::Close, "Close", 255, false, {}, DetailsAction::PlayFromStart});
  return out;
}

}  // namespace tulvitv::app::vod
