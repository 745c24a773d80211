#pragma once
// What the Home page keeps between frames (app/home). The App holds one.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/home/home.hpp"
#include "app/kit/pictures.hpp"

namespace tulvitv::app::home {

// A band's page held while the pointer or the focus rests on its rows.
struct Hold {
  size_t page = 0;
  double at = 0;  // GUI time it was stored
};

}  // namespace tulvitv::app::home

namespace tulvitv::app::home {

struct State {
  // The tile that has the Home focus in the desktop layout (0 … 4).
  size_t home_focus = 0;
  // TV layout: the toolkit frame Home was last drawn in; a gap means Home was just entered (a
  // screen change, or back from watching).
  int home_drawn_frame = -1;
  // TV layout: set on entering Home; until the first key the focused tile takes the remote's
  // focus back from wherever the toolkit left it (the top bar's bell).
  bool home_claim = false;
  // What Home keeps between frames while its inputs stay the same (see `home::Memo`); const
  // lookups refresh it.
  mutable home::Memo home_memo;
  // Per band (its key), the page held while the pointer or the focus is on its rows.
  std::map<std::string, home::Hold, std::less<>> band_holds;
  // The TV layout's screen watermarks by picture name, and the tiles' shadow, once uploaded;
  // a failed upload keeps nothing, so the next frame tries again.
  std::map<std::string, kit::Texture, std::less<>> watermarks;
  std::optional<kit::Texture> tile_shadow;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::home
