/*
 * Turns addresses into play requests that start at zero and carry neither a resume nor a recent
 * entry.
 */
#include "app/play.hpp"

namespace tulvitv::app {

std::string title_of(std::string_view url) {
  size_t at = url.find_last_of("/\\");
  if (at == std::string_view::npos) return std::string(url);
  // For "a/" this starts at the string's end, which `substr` allows.
  return std::string(url.substr(at + 1));
}

std::vector<PlayReq> play_requests(const std::vector<std::string>& addresses) {
  std::vector<PlayReq> out;
  for (size_t i = 0; i < addresses.size() && i < 4; ++i)
    out.push_back(PlayReq{addresses[i], title_of(addresses[i]), std::nullopt, std::nullopt, 0});
  return out;
}

}  // namespace tulvitv::app
