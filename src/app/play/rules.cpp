/*
 * Draws a shuffle's episodes without repeats until the pool is used up, and builds the title shown
 * for a pick.
 */
#include "app/play/rules.hpp"

#include <algorithm>

namespace tulvitv::app {

std::optional<size_t> shuffle_draw(watch::ShuffleRun& run, uint64_t r) {
  if (run.pool.empty()) {
    // Leaving out `current` keeps the last episode from opening the next round.
    for (size_t i = 0; i < run.count; ++i)
      if (run.count == 1 || run.current != i) run.pool.push_back(i);
  }
  if (run.pool.empty()) return std::nullopt;
  const size_t at = static_cast<size_t>(r % run.pool.size());
  const size_t pick = run.pool[at];
  // With pool {0, 1, 2} and r = 4, index 1 is taken and {0, 2} stays.
  run.pool[at] = run.pool.back();
  run.pool.pop_back();
  run.current = pick;
  return pick;
}

std::string shuffle_title(std::string_view series, int64_t season, const api::Episode& e) {
  std::string t(series);
  t += " \xC2\xB7 S" + std::to_string(season) + " E" + std::to_string(e.episode_num) + " \xC2\xB7 ";
  t += e.title;
  return t;
}

}  // namespace tulvitv::app
