#pragma once
// The clock of the matching tests, in seconds since the epoch.
#include <cstdint>

namespace tulvitv::testing {

inline constexpr int64_t kDay0 = 1'773'100'800;  // 2026-03-10 00:00 UTC
inline constexpr int64_t H = 3'600;              // an hour
}  // namespace tulvitv::testing
