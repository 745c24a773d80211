#pragma once
// The maker's service hosts. Each service's address can be replaced by its own setting.
#include <string_view>

namespace tulvitv::hosts {

// The file host that publishes the maker's documents (the sports schedule among them).
inline constexpr std::string_view kFileHost = "files.tulvitv.tv";

}  // namespace tulvitv::hosts
