// The application object's catalogue methods: each hands the plain rules its own state, profile
// and services (toasts, the clock, the profile save).
#include "app/app.hpp"
#include "app/catalog/rules.hpp"
#include "demo/demo.hpp"
#include "platform/env.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {
namespace {

// In demo mode the made-up details take the place of a request.
const DemoDetails* demo_details(bool demo) {
  static const DemoDetails made_up = [](api::Kind kind, int64_t id) { return demo::details(kind, id); };
  return demo ? &made_up : nullptr;
}

}  // namespace

bool App::cat_adult(api::Kind kind, std::string_view category_id) const {
  return app::cat_adult(catalog, store, kind, category_id);
}
bool App::id_adult(api::Kind kind, int64_t id) const { return app::id_adult(catalog, store, kind, id); }
bool App::item_adult(api::Kind kind, const api::Item& it) const { return app::item_adult(catalog, store, kind, it); }

void App::lock() { app::lock(catalog, store); }

void App::set_kids(bool on) {
  app::set_kids(catalog, store, on);
  save_store();
  shell.screen = Screen::Home;
}

std::vector<GroupRow> App::live_groups(bool catchup) const { return app::live_groups(catalog, store, catchup); }
ItemList App::live_channels(bool catchup) { return app::live_channels(catalog, store, catchup); }
std::optional<api::Item> App::live_item(int64_t stream_id) const { return app::live_item(catalog, stream_id); }
ItemList App::vod_items(api::Kind kind, std::string_view choice, std::string_view search) {
  return app::vod_items(catalog, store, kind, choice, search);
}
std::string App::no_vod(api::Kind kind) const { return app::no_vod(catalog, kind); }
ItemList App::search_hits(std::string_view query) { return app::search_hits(catalog, store, query); }

std::span<const api::Programme> App::progs(int64_t stream_id) const { return app::progs(catalog, stream_id); }
bool App::progs_known(int64_t stream_id) const { return app::progs_known(catalog, stream_id); }
NowNext App::now_next(int64_t stream_id) const {
  return app::now_next(catalog, stream_id, store::now_ms() / 1000);
}
std::string App::desc_for(int64_t stream_id, const api::Programme& p) const {
  return app::desc_for(catalog, stream_id, p);
}

void App::want_epg(int64_t stream_id) {
  // Demo mode asks no provider: the demo lists gave every channel its listing.
  if (shell.demo) return;
  app::want_epg(catalog, stream_id, account());
}

void App::want_details(api::Kind kind, int64_t id) {
  app::want_details(catalog, kind, id, account(), demo_details(shell.demo));
}

void App::want_shared_guide() {
  bool allowed = !shell.demo || platform::env().get("KESTO_SHARED_GUIDE").has_value();
  auto lookup = app::shared_lookup_due(catalog, store, store::now_ms() / 1000, allowed);
  if (!lookup) return;
  // The channel list is made on a thread of its own (a big catalogue's takes longer than a
  // frame); `poll` sends it once made. Without a thread it is made here.
  auto shared = std::make_shared<SharedLookup>(std::move(*lookup));
  intake.shared_lookup_job = kit::spawn<SharedGuideAsk>([shared] { return shared_lookup_ask(*shared); },
                                                 request_repaint, [shared] { return shared_lookup_ask(*shared); });
}

// Merges the latest shared-guide reply into the guide (see `app::apply_shared_guide`).
void App::apply_shared_guide() { app::apply_shared_guide(catalog); }

void App::request_events(bool quiet) {
  // Demo mode: the made-up schedule replaces what was there; nothing is sent.
  if (shell.demo) {
    auto [label, games] = demo::schedule();
    sports.schedule = events::Schedule{std::move(label), std::move(games)};
    // Asked and answered at once: the watching screen's refresh rule sees a loaded schedule.
    catalog.events_pending = false;
    catalog.events_asked_at = std::chrono::steady_clock::now();
    return;
  }
  app::request_events(catalog, quiet, account(), std::chrono::steady_clock::now());
}

// The parental gate in front of every play and open action.
void App::guarded(const Gui& gui, bool adult, Action action) {
  switch (gate(adult, store.kids, catalog.unlocked)) {
    case Gate::Run:
      run(gui, std::move(action));
      break;
    case Gate::RefuseKids:
      toast(gui, std::string(NOT_IN_KIDS));
      break;
    case Gate::Park:
      pin.park(std::move(action));
      break;
  }
}

// The action dispatcher.
void App::run(const Gui& gui, Action action) {
  Dispatched d = dispatch(catalog, store, action, account(), demo_details(shell.demo));
  if (d.refused) {
    toast(gui, std::string(NOT_IN_KIDS));
    return;
  }
  switch (d.followup) {
    case Followup::None:
      break;
    case Followup::Details:
      // The details window's per-title memory starts afresh: the remembered primary button and
      // the return-focus flag (its fade is kept per title and starts at 0 for a new one).
      vod.details_primary.reset();
      vod.details_return_focus = false;
      break;
    case Followup::Play:
      play(gui, std::get<Action::Play>(action.v).req);
      break;
    case Followup::PlayQueue:
      // A queue replaces what plays: its progress is saved now, and the next frame's opening step
      // makes the queue's tiles.
      if (std::optional<Playing> p = playback.take_playing()) {
        if (auto r = save_point(*p, store::now_ms())) {
          store.save_resume(std::move(*r));
          save_store();
        }
      }
      watching.end_shuffle();
      playback.play_queue = std::move(std::get<Action::PlayQueue>(action.v).reqs);
      request_repaint();
      break;
    case Followup::Shuffle:
      start_shuffle(gui, std::get<Action::StartShuffle>(action.v).series_id);
      break;
    case Followup::LeaveKids:
      set_kids(false);
      break;
    case Followup::PlayOnTv:
      if (auto ch = live_item(std::get<Action::PlayOnTv>(action.v).channel_id)) play_on_tv(gui, *ch);
      break;
  }
}

}  // namespace tulvitv::app
