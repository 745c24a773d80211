#pragma once
// The maker's announcements feed.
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

  bool operator==(const Announcement&) const = default;
};

}  // namespace tulvitv::announce

namespace tulvitv::announce {

// The application's one announcements control. STAND-IN until the announcements feed and bell
// land: only the flag that demo mode sets, so that the bell shows the seeded announcement and
// never asks the feed.
struct Bell {
  bool no_fetch = false;
};

}  // namespace tulvitv::announce
