// The App's side of the worker pool: starting it, sending requests, storing replies once per
// frame, the catalogue status gate and the picture prefetch.
#include <imgui.h>

#include <chrono>
#include <cmath>

#include "app/app.hpp"
#include "app/catalog/intake.hpp"
#include "app/kit/controls.hpp"
#include "app/myrecs/myrecs.hpp"
#include "logos.hpp"
#include "platform/memory.hpp"

namespace tulvitv::app {

// Starts the workers and keeps both channel ends. A sign-in under way ends here: the replaced
// pool's replies can no longer arrive.
void App::start_pool() {
  // The old pool's replies never arrive: a sign-in waiting for one would wait for ever.
  signin.login_pending.reset();
  // The workers make each catalogue reply ready for the UI (indexes, logo tables, pictures
  // ahead), in the name form the UI last showed.
  auto ready = [hint = intake.tidy_hint](api::Resp::Catalog& c) { ready_catalog(c, hint->load()); };
  auto [tx, rx] = spawn_pool ? spawn_pool() : api::spawn(request_repaint, api::kWorkers, ready);
  requests = std::move(tx);
  replies = std::move(rx);
}

// Sends one request to the pool; false when there is no pool or it has stopped.
bool App::send(api::Req req) { return requests && requests->send(std::move(req)); }

// Sends the catalogue model's waiting requests to the pool.
void App::flush_requests() {
  if (!requests || catalog.outbox.empty()) return;
  // A request the pool refuses (it has stopped) is dropped, and a listing gives back the place it
  // took among those in flight: no reply will ever lower the count for it. Its channel stays
  // asked.
  for (auto& ask : std::exchange(catalog.outbox, {})) {
    const bool listing = std::holds_alternative<ListingAsk>(ask);
    if (!send(to_req(std::move(ask))) && listing && catalog.listings_pending > 0) --catalog.listings_pending;
  }
}

// Sends the three catalogue requests and the guide request for the current account, empties
// its per-account lists and starts the picture prefetch of its favourites and history.
void App::load_all() {
  // Another account's (or the demo's) games are never shown: the schedule is asked again.
  sports.schedule = std::monostate{};
  // Demo mode asks no provider: its lists are built at once.
  if (shell.demo) {
    demo_lists();
    return;
  }
  auto acct = account();
  if (!acct) return;
  intake.tidy_hint->store(shell.plus != 0 && store.tulvi_names);
  for (auto k : {api::Kind::Live, api::Kind::Movie, api::Kind::Series}) {
    catalog.catalogs[k].loading = true;
    send({api::Req::Catalog{*acct, k}});
  }
  // Each channel's own listing is asked once per loaded account; this also drops the demo's
  // guide, which lives in the listings, when a real account follows the demo.
  reset_listings(catalog);
  catalog.list_memo.clear();
  // The shared guide starts over: the next lookup waits for this account's guide reply.
  catalog.shared_reply = {};
  catalog.shared_guide_due = false;
  catalog.shared_lookup_at.reset();
  send({api::Req::Guide{*acct}});
  for (const Ahead& a : account_ahead(store)) piccache::fetch_ahead(a.addresses, a.fit);
}

// Hands the pictures of a kind's catalogue to the prefetch.
void App::pictures_ahead(api::Kind kind) {
  const Catalog* c = catalog.catalog(kind);
  if (!c) return;
  Ahead a = app::pictures_ahead(*c, kind);
  if (!a.addresses.empty()) piccache::fetch_ahead(a.addresses, a.fit);
}

// Hands the logo matcher the Live catalogue's channel names and their shown aliases.
void App::icon_channels() {
  const Catalog* live = catalog.catalog(api::Kind::Live);
  if (!live) return;
  auto names = matcher_names(*live);
  logos::channels(names.channels);
  logos::shown_as(names.aliases);
}

namespace {

// A catalogue or guide reply leaves the workers' parse memory and the replaced records freed in
// their threads' arenas; once the intake has settled (the old records are let go aside, the
// next kinds' replies are in) those pages go back to the system, so that the program at rest
// holds what it shows rather than its load-time peak.
void give_back_memory() { platform::give_back_memory_after(std::chrono::seconds(3)); }

// The start of the most recently watched channel that the first Live catalogue asked for. The
// player's library loads on a thread of its own: until it has, the start waits (its end asks for
// a repaint). A library that failed to load, a channel gone from the catalogue or one that counts
// as adult starts nothing.
void start_last_channel(App& a, const Gui& gui) {
  const std::optional<bool> ready = a.builtin_ready_now();
  if (!ready) return;
  a.intake.last_channel_due = false;
  // Whatever the user did meanwhile wins over the automatic start.
  if (!*ready || a.watching.watch || a.playback.play_queue || a.shell.screen == Screen::Login || a.store.recent.empty()) return;
  auto ch = a.live_item(a.store.recent.front().stream_id);
  if (!ch || channel_adult(*ch, a.cat_adult(api::Kind::Live, ch->category_id))) return;
  if (auto req = a.live_req(*ch)) a.play(gui, *req);
}

}  // namespace

// Takes every waiting reply without blocking and stores it; once per frame.
void App::poll(const Gui& gui) {
  // The newest matching result first, so that a schedule reply below carries its channels over.
  adopt_match();
  intake.tidy_hint->store(shell.plus != 0 && store.tulvi_names);
  // A shared-guide lookup whose channel list is ready goes out with this frame's requests.
  if (auto ask = kit::take(intake.shared_lookup_job)) {
    intake.shared_lookup_job.reset();
    if (!ask->pairs.empty()) catalog.outbox.push_back(std::move(*ask));
  }
  // Requests the screens made during the previous frame go out first.
  flush_requests();
  // Every waiting reply is stored in this frame, so a saved copy and the fresh answer that
  // follows it settle together.
  if (replies)
    while (auto r = replies->try_recv()) take(gui, std::move(*r));
  if (intake.last_channel_due) start_last_channel(*this, gui);
}

// Stores one reply (the body of `poll`).
void App::take(const Gui& gui, api::Resp resp) {
  std::visit(
      [&](auto&& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, api::Resp::Login>) {
          // The sign-in form waits for this reply: it ends the wait and shows the error, or keeps
          // the account's state.
          if (signin.login_pending && *signin.login_pending == r.account) {
            signin.login_pending.reset();
            if (shell.screen != Screen::Login) return;
            if (!r.result) {
              signin.login_error = r.result.error();
              return;
            }
            signin.user_info = *r.result;
            // The first account of a profile gets the first-run step over Home.
            if (!store.account && !store.favorites_offered) first_run.firstrun.emplace();
            use_account(gui, r.account);
            shell.screen = Screen::Home;
          } else if (store.account && *store.account == r.account) {
            if (!r.result) toast(gui, "Sign-in check failed: " + r.result.error());
            // A check of the saved account renews the status, expiry and clock offset the screens
            // show.
            else signin.user_info = *r.result;
          }
        } else if constexpr (std::is_same_v<T, api::Resp::Guide>) {
          give_back_memory();
          // Shared programmes survive a guide refresh; the matching run sees both.
          if (take_guide(catalog, std::move(r))) {
            apply_shared_guide();
            match_events();
          }
        } else if constexpr (std::is_same_v<T, api::Resp::Catalog>) {
          api::Kind kind = r.kind;
          give_back_memory();
          CatalogExtras extras = take_catalog(catalog, std::move(r), shell.plus != 0 && store.tulvi_names);
          if (!extras.ahead) pictures_ahead(kind);
          else if (!extras.ahead->addresses.empty()) piccache::fetch_ahead(extras.ahead->addresses, extras.ahead->fit);
          if (kind != api::Kind::Live) return;
          if (!extras.icon_maps) icon_channels();
          else kit::free_aside(logos::set_maps(std::move(*extras.icon_maps)));
          // Fresh items carry the provider keys again; the matching run follows, whatever the
          // reply's outcome.
          apply_shared_guide();
          match_events();
          const Catalog& live = catalog.catalogs[api::Kind::Live];
          if (live.error) return;
          if (prune_recents(live, store.recent)) save_store();
          // The most recent channel starts on the first good Live reply of the run only, even
          // when its conditions fail then.
          if (std::exchange(intake.first_live_done, true)) return;
          intake.last_channel_due = last_channel_wanted(
              store, {.demo = shell.demo,
                      .check = check.screenshot.has_value(),
                      .scripted = !check.check_events.empty(),
                      .watching = watching.watch.has_value(),
                      .queued = playback.play_queue.has_value(),
                      .login = shell.screen == Screen::Login});
        } else if constexpr (std::is_same_v<T, api::Resp::Details>) {
          take_details(catalog, std::move(r));
        } else if constexpr (std::is_same_v<T, api::Resp::Listing>) {
          take_listing(catalog, std::move(r));
        } else if constexpr (std::is_same_v<T, api::Resp::SharedGuide>) {
          // The reply it replaces may hold a list a channel: it is let go off this thread.
          kit::free_aside(std::exchange(catalog.shared_reply, std::move(r.guide)));
          apply_shared_guide();
          match_events();
        } else if constexpr (std::is_same_v<T, api::Resp::Events>) {
          take_events(gui, std::move(r));
        }
      },
      std::move(resp.v));
}

namespace {

void spinner(const Gui& gui, look::Color col) { kit::spinner(gui.time, col); }

}  // namespace

// The catalogue status gate: true when the screen may draw its catalogue content.
bool App::catalog_status(Gui& gui, api::Kind kind) {
  switch (gate_view(catalog.catalogs, kind)) {
    case GateView::Ready: return true;
    case GateView::NotSignedIn: ImGui::TextUnformatted(NOT_SIGNED_IN.data(), NOT_SIGNED_IN.data() + NOT_SIGNED_IN.size()); return false;
    case GateView::Loading: {
      spinner(gui, look.palette.dim);
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, look.palette.dim.vec4());
      ImGui::TextUnformatted(LOADING_LISTS.data(), LOADING_LISTS.data() + LOADING_LISTS.size());
      ImGui::PopStyleColor();
      // The spinner turns: ask for the next frame.
      gui.repaint_after(1.0 / 30);
      return false;
    }
    case GateView::Failed: {
      const std::string& err = *catalog.catalogs[kind].error;
      ImGui::PushStyleColor(ImGuiCol_Text, look.palette.text.vec4());
      ImGui::TextUnformatted(err.data(), err.data() + err.size());
      ImGui::PopStyleColor();
      if (kit::button_k(TRY_AGAIN, 6, false, 0, 1).clicked) {
        if (auto acct = account()) {
          catalog.catalogs[kind].loading = true;
          send({api::Req::Catalog{*acct, kind}});
        }
      }
      return false;
    }
    case GateView::NoVod: {
      std::string t = no_vod(kind);
      ImGui::PushStyleColor(ImGuiCol_Text, look.palette.text.vec4());
      ImGui::TextUnformatted(t.data(), t.data() + t.size());
      ImGui::PopStyleColor();
      return false;
    }
  }
  return true;
}

}  // namespace tulvitv::app

#include "app/catalog/item_actions.hpp"
#include "app/menu/menu.hpp"

namespace tulvitv::app {

PlayCtx App::play_ctx() const {
  PlayCtx c;
  c.account = account();
  c.live_format = store.live_format;
  c.kids = store.kids;
  c.demo = shell.demo;
  // Catch-up addresses are written in the server's clock when its offset is known.
  if (signin.user_info) c.server_offset = signin.user_info->offset;
  return c;
}

void App::toggle_fav_item(const Gui& gui, api::Kind kind, const api::Item& item) {
  toast(gui, app::toggle_fav_item(store, kind, item));
  save_store();
}

void App::add_reminder(const Gui& gui, const api::Item& channel, const api::Programme& p) {
  toast(gui, app::add_reminder(store, channel, p, store::now_ms() / 1000));
  save_store();
}

void App::hide_category(const Gui& gui, api::Kind kind, std::string_view category_id, std::string_view name) {
  toast(gui, app::hide_category(store, catalog, kind, category_id, name));
  save_store();
}

void App::channel_menu(const Gui& gui, const kit::Response& r, const api::Item& channel) {
  const bool adult = item_adult(api::Kind::Live, channel);
  ChannelMenuFacts f;
  f.kids = store.kids;
  f.favourite = !store.kids && store.has_fav("Live", channel.id);
  f.archive_days = channel.archive_days;
  f.paired = tv_paired();
  NowNext nn;
  if (catalog.unlocked || !adult) nn = now_next(channel.id);
  f.now = nn.now;
  f.next = nn.next;
  // The recorder is asked only while the menu is wanted.
  if (f.now && !f.kids && menu::wanted(r)) f.record_label = myrecs::record_show(*this, gui, channel, *f.now, false);
  auto entries = channel_menu_entries(f);
  std::vector<std::string> labels;
  for (const auto& e : entries) labels.push_back(e.first);
  auto pick = menu::menu(r, channel.name, labels);
  if (!pick || *pick >= entries.size()) return;
  const int64_t now_ms = store::now_ms();
  switch (entries[*pick].second) {
    case Watch: {
      const Catalog* live = catalog.catalog(api::Kind::Live);
      bool in_set = live && live->adult_cats.contains(channel.category_id);
      if (auto req = app::live_req(play_ctx(), channel, cat_adult(api::Kind::Live, channel.category_id), in_set, now_ms))
        guarded(gui, adult, Action{Action::Play{std::move(*req)}});
      break;
    }
    case StartOver:
      // The programme may have ended between building and picking; then nothing happens.
      if (f.now) play_timeshift(gui, channel, *f.now);
      break;
    case FavToggle:
      toggle_fav_item(gui, api::Kind::Live, channel);
      if (catalog.live_group == "__fav" && catalog.live_channel == channel.id) catalog.live_channel.reset();
      break;
    case Multiscreen:
      add_multiscreen(gui, channel);
      break;
    case RemindMe:
      if (f.next) add_reminder(gui, channel, *f.next);
      break;
    case Record:
      if (f.now) (void)myrecs::record_show(*this, gui, channel, *f.now, true);
      break;
    case PlayOnTv:
      // The television keeps its own lock and answers "locked" for what it holds back, so no PIN
      // is asked here; Kids mode still refuses an adult channel before anything is sent.
      guarded(gui, store.kids && adult, Action{Action::PlayOnTv{channel.id}});
      break;
    default: break;
  }
}

}  // namespace tulvitv::app
