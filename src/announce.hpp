#pragma once
// The maker's announcements feed: one message as the profile stores it. The feed, its bell and
// the refresh rules are in announce/bell.hpp; this header stays light because the profile
// includes it.
#include <cstdint>
#include <string>

namespace tulvitv::announce {

// One message of the feed. `expires` is seconds since 1970, 0 for never.
struct Announcement {
  std::string id;
  int64_t updated = 0;
  std::string title;
  std::string body;
  int64_t expires = 0;

  // The seen key "{id}:{updated}": a new `updated` makes a read message unread again.
  std::string key() const { return id + ":" + std::to_string(updated); }

  bool operator==(const Announcement&) const = default;
};

}  // namespace tulvitv::announce
