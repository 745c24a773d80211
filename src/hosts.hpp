#pragma once
// The maker's service hosts. Each service's address can be replaced by its own setting.
#include <string_view>

namespace tulvitv::hosts {

// The file host that publishes the maker's documents (the sports schedule among them).
inline constexpr std::string_view kFileHost = "files.tulvitv.tv";

// The outside sports-logo picture service that the Home page's league logos come from
// (`KESTO_LOGO_BASE` replaces it, scheme included; `KESTO_FILES_BASE` replaces the file host there).
inline constexpr std::string_view kSportsLogoHost = "a.espncdn.com";
// The college baseball icon on that service.
inline constexpr std::string_view kBaseballIconPath = "/redesign/assets/img/icons/NCAASports_Baseball.png";

}  // namespace tulvitv::hosts
