#pragma once
// Guide entries for the guide's tests: a programme is its start, stop and title.
#include <cstdint>
#include <string>
#include <utility>

#include "api/types.hpp"

namespace tulvitv::testing {

// Times are seconds since the epoch.
inline api::Programme prog(int64_t start, int64_t stop, std::string title = "Show") {
  api::Programme p;
  p.title = std::move(title);
  p.start = start;
  p.stop = stop;
  return p;
}

}  // namespace tulvitv::testing
