/*
 * Chooses an event's pictures by early returns, so the order of the tests is the order of
 * preference, and a pay-per-view event whose channels give no usable address falls through to the
 * built-in picture.
 */
#include "events/artwork.hpp"

#include <algorithm>

namespace tulvitv::events {

namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  const size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

bool web_address(std::string_view s) { return s.starts_with("https://") || s.starts_with("http://"); }

}  // namespace

std::vector<std::string> artwork(const Event& e, const IconLookup* icons) {
  if (!e.logos.empty()) return e.logos;
  if (e.league == kHouseLeague) return {std::string(hosts::kHouseLeagueArt)};
  // Case-sensitive on purpose: "ufc" inside an ordinary word is no UFC event.
  if (e.title.find("UFC") != std::string::npos || e.league.find("UFC") != std::string::npos)
    return {std::string(kUfcArt)};
  // `*icons` is tested as well as the pointer, since calling an empty std::function throws.
  if (e.league == kPpvLeague && !e.broadcasts.empty() && icons && *icons) {
    std::vector<std::string> out;
    for (const Broadcast& b : e.broadcasts) {
      auto icon = (*icons)(b.channel_id);
      if (!icon) continue;
      const std::string_view t = trim(*icon);
      if (!web_address(t) || std::find(out.begin(), out.end(), t) != out.end()) continue;
      // `t` points into `icon`, which ends with this pass, so a copy is kept.
      out.emplace_back(t);
    }
    if (!out.empty()) return out;
  }
  return {std::string(kEventPicture)};
}

}  // namespace tulvitv::events
