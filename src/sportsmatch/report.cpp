/*
 * Converts parsed JSON into the channels and guide the matcher works on, and turns match results
 * into text. Both readers refuse a document whose outermost value has the wrong type but skip
 * malformed entries inside it, so a bad entry costs only itself. report_lines keeps the order of
 * the events it is given and finds their matches by game id.
 */
#include "sportsmatch/report.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "api/readers.hpp"
#include "sportsmatch/game.hpp"

namespace tulvitv::sportsmatch {

std::expected<std::vector<LiveChannel>, std::string> channels_from(const nlohmann::json& doc) {
  if (!doc.is_array()) return std::unexpected(std::string("The channel list is not a list of channels."));
  std::vector<LiveChannel> out;
  out.reserve(doc.size());
  for (const auto& c : doc) {
    if (!c.is_object()) continue;
    LiveChannel ch;
    // The presence of the longer key decides, not its value: with "stream_id" set to null, an "id"
    // beside it is not read.
    ch.id = c.contains("stream_id") ? api::i(c, "stream_id") : api::i(c, "id");
    ch.name = api::s(c, "name");
    ch.epg_id = c.contains("epg_channel_id") ? api::s(c, "epg_channel_id") : api::s(c, "epg_id");
    out.push_back(std::move(ch));
  }
  return out;
}

std::expected<Guide, std::string> guide_from(const nlohmann::json& doc) {
  if (!doc.is_object()) return std::unexpected(std::string("The guide is not a map of guide keys to programmes."));
  PlainGuide g;
  for (const auto& [key, list] : doc.items()) {
    if (!list.is_array()) continue;
    // The key is entered before its programmes are read, so an empty array leaves a key with an
    // empty list.
    auto& progs = g[key];
    for (const auto& p : list) {
      if (!p.is_object()) continue;
      progs.push_back(api::Programme{api::s(p, "title"), api::s(p, "description"), api::i(p, "start"), api::i(p, "stop")});
    }
    // Stable, so programmes with the same start keep their document order.
    std::stable_sort(progs.begin(), progs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  }
  return share(std::move(g));
}

std::vector<std::string> report_lines(const std::vector<events::Event>& events, const KindsById& kinds) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (!e.game) continue;
    const std::string head = e.title + " \u2192 ";
    auto it = kinds.find(e.game->id);
    if (it == kinds.end() || it->second.empty()) {
      out.push_back(head + "none");
      continue;
    }
    for (const auto& m : it->second) {
      std::string line = head + std::to_string(static_cast<int>(m.kind)) + ' ' + m.name;
      if (m.kind == Kind::Programme) line += " [" + m.title + "]";
      out.push_back(std::move(line));
    }
  }
  return out;
}

}  // namespace tulvitv::sportsmatch
