// The search finders as the application object offers them: the profile and the clock filled in.
#include "app/app.hpp"
#include "app/search/finders.hpp"

namespace tulvitv::app {

ItemList App::search_find(api::Kind kind, std::string_view query, bool fuzzy) {
  return search::find(*this, store, kind, query, fuzzy);
}

ItemList App::search_newest(api::Kind kind) { return search::newest(*this, store, kind); }

ItemList App::search_live_now() { return search::live_now(*this, store, store::now_ms()); }

ItemList App::search_on_now(std::string_view query) { return search::on_now(*this, store, query, store::now_ms()); }

std::vector<events::Event> App::search_games(std::string_view query) const {
  return search::games(store, loaded_schedule(), channel_lookup(), query, store::now_ms() / 1000);
}

}  // namespace tulvitv::app
