#pragma once
// The installed version, carried once: the text shown to people and the number every comparison
// with a published release uses (`apppages::version_number` of the text; checked at compile time
// in apppages). The user agent is built from the same text.
#include <cstdint>
#include <string_view>

#define TULVITV_VERSION_TEXT "3.3.5"

namespace tulvitv::version {

inline constexpr std::string_view kText = TULVITV_VERSION_TEXT;
inline constexpr int64_t kNumber = 30305;
inline constexpr std::string_view kUserAgent = "KestoPlus-Desktop/" TULVITV_VERSION_TEXT;

}  // namespace tulvitv::version
