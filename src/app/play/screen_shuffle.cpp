// Series shuffle on the application object: the start (with its wait for the episodes) and the
// next pick of a run.
#include "app/app.hpp"
#include "app/play/rules.hpp"
#include "app/vod/rules.hpp"
#include "shuffle.hpp"

namespace tulvitv::app {

// Starts a shuffle of a series: its episodes (asked for when not cached), the first pick
// played and the series moved to the front of the profile's shuffle list.
void App::start_shuffle(const Gui& gui, int64_t series_id) {
  // A shuffle waiting for its episodes, and the run, are kept with the watching state: its opening
  // step retries the one and hands the other to the tile.
  const bool retry = watching.shuffle_start == series_id;
  watching.shuffle_start.reset();
  if ((store.player != "app" && store.player != "auto") || !builtin_available()) {
    toast(gui, std::string(SHUFFLE_OUTSIDE));
    return;
  }
  want_details(api::Kind::Series, series_id);
  const auto key = std::make_pair(api::Kind::Series, series_id);
  auto it = catalog.details.find(key);
  if (it == catalog.details.end() || (!it->second && it->second.error().empty())) {
    // The details are on their way: the opening step asks again every frame.
    if (!retry) toast(gui, std::string(SHUFFLE_LOADING));
    watching.shuffle_start = series_id;
    return;
  }
  if (!it->second) {
    // Forgotten, so that the next attempt asks the provider again.
    catalog.details.erase(it);
    toast(gui, std::string(SHUFFLE_FAILED));
    return;
  }

  watch::ShuffleRun run;
  run.episodes = vod::flatten(it->second->seasons);
  run.count = run.episodes.size();
  const store::Shuffle* saved = nullptr;
  for (const auto& s : store.shuffles)
    if (s.id == series_id) {
      saved = &s;
      break;
    }
  const Catalog* cat = catalog.catalog(api::Kind::Series);
  const api::Item* item = cat ? cat->item(series_id) : nullptr;
  store::Shuffle entry{series_id, item ? item->name.str() : saved ? saved->name : std::string(),
                       item && !item->icon.empty() ? item->icon.str() : saved ? saved->image : std::string()};
  run.series_name = entry.name;

  auto pick = shuffle_next(run);
  if (!pick) {
    toast(gui, std::string(SHUFFLE_EMPTY));
    return;
  }
  store.add_shuffle(std::move(entry));
  save_store();
  // `play` ends any earlier run; this one takes its place until its tile opens.
  play(gui, *pick);
  watching.shuffle = std::move(run);
}

// The next random pick of a run; none without an account or episodes.
std::optional<PlayReq> App::shuffle_next(watch::ShuffleRun& run) const {
  const auto acct = account();
  if (!acct) return std::nullopt;
  const auto at = shuffle_draw(run, tulvitv::shuffle::random());
  if (!at) return std::nullopt;
  const auto& [season, ep] = run.episodes[*at];
  PlayReq r;
  r.url = demo_stream(ep.id, acct->episode_url(ep.id, ep.ext));
  r.title = shuffle_title(run.series_name, season, ep);
  return r;
}

}  // namespace tulvitv::app
