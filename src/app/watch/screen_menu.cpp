// The channel menu of a tile on the application object: the facts of its channel (catalogue,
// guide, favourites, recorder) handed to the plain menu rule.
#include <algorithm>

#include "app/app.hpp"
#include "app/myrecs/myrecs.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app {

// The channel menu of tile `i` with the facts read from the catalogue, profile and recorder.
watch::MenuEntries App::screen_menu(const Gui& gui, const watch::Watch& w, size_t i) {
  watch::ScreenMenuFacts f;
  f.tv = shell.tv_layout;
  f.phone_env = platform::env().get("KESTO_PHONE").has_value();
  if (i < w.tiles.size() && w.single())
    if (const std::optional<int64_t> id = w.tiles[i].live_id()) {
      f.channel = live_item(*id);
      if (f.channel) {
        if (const NowNext nn = now_next(*id); nn.now) {
          f.on_now = true;
          f.record = myrecs::record_show(*this, gui, *f.channel, *nn.now, false);
        }
        f.favourite = !store.kids && std::any_of(store.favorites.begin(), store.favorites.end(), [&](const auto& fv) {
          return fv.kind == "Live" && fv.id == *id;
        });
      }
    }
  return watch::screen_menu(w, i, f);
}

}  // namespace tulvitv::app
