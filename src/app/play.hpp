#pragma once
// One thing to play. The shell builds it only for the "--play" addresses of the command line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"

namespace tulvitv::app {

struct PlayReq {
  std::string url;
  std::string title;
  std::optional<store::Resume> resume;  // present for films and episodes
  std::optional<store::Recent> recent;  // present for a live channel that is not adult
  int64_t start_secs = 0;
  bool operator==(const PlayReq&) const = default;
};

// The title of an address: the text after its last "/" or "\" (empty when it ends with one), or
// the whole address when it has neither.
std::string title_of(std::string_view url);

// The play requests of the command line's addresses: at most the first four.
std::vector<PlayReq> play_requests(const std::vector<std::string>& addresses);

}  // namespace tulvitv::app
