#pragma once
// The Move Settings page's state on the App (app/handoff_ui).
#include <optional>
#include <string>

#include "app/handoff_ui/handoff_ui.hpp"

namespace tulvitv::app::handoff_ui {

struct State {
  // The page's open step; the sign-in screen shows the page in place of its layout while it is
  // not `Choose`.
  Flow handoff_flow;
  // The step (`Flow` index) the page drew last frame (-1: none); a change is an entry.
  int handoff_variant = -1;
  // The wrong-numbers notice over the picking grid, until a new code is entered.
  std::optional<std::string> handoff_notice;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::handoff_ui
