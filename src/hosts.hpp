#pragma once
// The maker's service hosts. Each service's address can be replaced by its own setting.
#include <string_view>

namespace tulvitv::hosts {

// The file host that publishes the maker's documents: the sports schedule, the prepared lists, the
// shared guide files, the update manifest, the changelog and the announcements.
inline constexpr std::string_view kFileHost = "files.moxu.tv";
// The same host as an address prefix, scheme included (no trailing slash).
inline constexpr std::string_view kFileBase = "https://files.moxu.tv";
static_assert(kFileBase.substr(8) == kFileHost);
// The house league's picture, on the file host. Fixed: a schedule address set through the
// environment does not move it.
inline constexpr std::string_view kHouseLeagueArt = "https://files.moxu.tv/sports/tulvi-league.png";
static_assert(kHouseLeagueArt.starts_with(kFileBase) &&
              kHouseLeagueArt.substr(kFileBase.size()) == "/sports/tulvi-league.png");

// The outside sports-logo picture service that the Home page's league logos come from
// (`KESTO_LOGO_BASE` replaces it, scheme included; `KESTO_FILES_BASE` replaces the file host there).
inline constexpr std::string_view kSportsLogoHost = "a.espncdn.com";
// The college baseball icon on that service.
inline constexpr std::string_view kBaseballIconPath = "/redesign/assets/img/icons/NCAASports_Baseball.png";

}  // namespace tulvitv::hosts
