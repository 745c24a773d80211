#pragma once
// One entry of the jump rail beside a long list: the screens' rules build the entries, the kit's
// rail (app/kit/rail.hpp) draws them. Plain data, no toolkit.
#include <cstddef>
#include <optional>
#include <string>

namespace tulvitv::app {

struct RailEntry {
  std::string label;
  std::optional<size_t> target;  // the list index it jumps to; none for a label without titles
};

}  // namespace tulvitv::app
