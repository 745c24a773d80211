// Demo mode on the application object: the demo start, the demo lists and the demo stream
// addresses, and the demo-only switches handed to other subsystems.
#include "app/app.hpp"
#include "app/kit/bytes.hpp"
#include "demo/demo.hpp"
#include "embedded/demo_backdrop.hpp"
#include "names/names.hpp"
#include "platform/env.hpp"

namespace tulvitv::app {

void App::fill_demo() {
  const auto& env = platform::env();
  // Demo mode, with its embedded backdrop registered as a picture.
  shell.demo = true;
  register_bytes(std::string(demo::BACKDROP), embedded::demo_backdrop());
  // The demo account's state stands in for a sign-in reply, and the seeded announcement is what
  // the bell shows: it never asks the feed.
  demo::fill(store, signin.user_info);
  announce.bell.no_fetch = true;
  // The multiscreen set the demo starts with.
  if (auto v = env.unicode("KESTO_MULTISCREEN")) store.multiscreen = demo::multiscreen_ids(*v);
  // The demo account's own provider entry first, then one entry per name, each on its own
  // unreachable server.
  if (auto v = env.unicode("KESTO_PROVIDERS")) {
    store.adopt_account();
    auto names = demo::provider_names(*v);
    for (size_t n = 0; n < names.size(); ++n) {
      store::Provider p;
      p.name = std::move(names[n]);
      p.account = demo::account(n);
      store.providers.push_back(std::move(p));
    }
  }
  // The demo's lists, then Home.
  demo_lists();
  shell.screen = Screen::Home;
}

// The demo catalogues (KESTO_NO_VOD), the channel-name rule, the list memo and the guide.
void App::demo_lists() {
  const auto vod = demo::no_vod(platform::env().unicode("KESTO_NO_VOD"));

  // Names follow the channel-name setting before the catalogue indexes are built over them.
  demo::Lists live = demo::catalog(api::Kind::Live);
  names::shown(live.items, store.tulvi_names);
  auto put = [&](api::Kind k, demo::Lists l) {
    Catalog& c = catalog.catalogs[k];
    c.fill(std::move(l.categories), std::move(l.items));
    c.loading = false;
  };
  put(api::Kind::Live, std::move(live));
  put(api::Kind::Movie, vod.movies ? demo::catalog(api::Kind::Movie) : demo::Lists{});
  put(api::Kind::Series, vod.series ? demo::catalog(api::Kind::Series) : demo::Lists{});
  catalog.forget_lists();
  icon_channels();

  // Guide. The guide map is keyed by guide channel ids, which demo channels lack, so the demo
  // programmes are each channel's own listing; every channel counts as asked, so that nothing
  // is ever requested for it.
  auto epg = demo::epg(catalog.catalogs[api::Kind::Live].items.vec());
  catalog.guide = std::make_shared<const GuideMap>();
  reset_listings(catalog);
  for (auto& [id, progs] : epg) {
    catalog.listings_asked.insert(id);
    catalog.listings.insert_or_assign(id, std::move(progs));
  }
  icon_channels();
}

// The address to play for a live channel: in demo mode KESTO_STREAM_{id}, else KESTO_STREAM,
// else `url`; outside demo mode `url`.
std::string App::demo_stream(int64_t stream_id, const std::string& url) const {
  return demo::stream(shell.demo, stream_id, url);
}

// The demo-only switches other subsystems ask for; nothing outside demo mode.
std::optional<std::string> App::demo_alert() const { return demo::alert_title(shell.demo); }
std::optional<std::string> App::demo_preview() const { return demo::preview_url(shell.demo); }
std::optional<int64_t> App::demo_sleep_secs() const { return demo::sleep_secs(shell.demo); }
std::optional<std::string> App::demo_pair_code() const { return demo::pair_code(shell.demo); }

}  // namespace tulvitv::app
