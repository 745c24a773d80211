// My TV's plain decisions.
#include "app/mytv/rules.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace tulvitv::app::mytv {

// Decides what the My TV page offers and how its stored lists change, without drawing anything.
// The page asks for shelves, menus, sizes and captions while it draws, and collects the user's
// wishes in `Slots`; the apply functions then change the store from those slots. Shelf positions
// count only the cards of one shelf, while moves in the store count favorites of every kind, so
// positions must be translated in between. Menu entries pair a label with its action, which keeps
// the two in step when entries are left out.
std::vector<std::pair<std::string, Card>> fav_card_menu(size_t position, size_t count, bool multiscreen) {
  std::vector<std::pair<std::string, Card>> out;
  if (position > 0) out.emplace_back("Move Left", Card{Card::Move{position - 1}});
  if (position + 1 < count) out.emplace_back("Move Right", Card{Card::Move{position + 1}});
  if (position > 1) out.emplace_back("Move to Front", Card{Card::Move{0}});
  if (multiscreen) out.emplace_back("Watch in Multiscreen", Card{Card::Multiscreen{}});
  out.emplace_back("Remove from Favorites", Card{Card::Remove{}});
  return out;
}

std::pair<float, float> poster_size(bool sideways) {
  return sideways ? std::pair{96.0f, 144.0f} : std::pair{130.0f, 195.0f};
}

float card_width(float avail, bool phone, bool sideways) {
  if (phone) return avail;
  if (!sideways) return 240;
  // Each card brings a gap of 16 except the last, so one gap is added before dividing. With 1000
  // available: 1016 / 256 gives 3 cards, 1016 / 3 rounds down to 338, and the width is 322. Three
  // cards and two gaps then take 998. Rounding down keeps the last card on the line.
  const float row = avail + 16;
  // At least one card, so a narrow area never leads to a division by zero.
  const float k = std::max(1.0f, std::floor(row / 256));
  return std::floor(row / k) - 16;
}

std::optional<std::string> resume_caption(const store::Resume& r) {
  if (r.kind == "Series") return fmt::format("S{} E{}", r.season, r.episode_num);
  if (r.duration_ms < 1) return std::nullopt;
  // Whole minutes, rounded down; a position past the end counts as nothing left. With 30,000 ms to
  // go this is 0, which the caption raises to 1.
  const int64_t left = std::max<int64_t>(0, r.duration_ms - r.position_ms) / 60'000;
  return fmt::format("{} min left", std::max<int64_t>(1, left));
}

float resume_fraction(const store::Resume& r) {
  if (r.duration_ms < 1) return 0;
  // Divided as doubles, since whole-number division would give 0 for nearly every position; the
  // clamp covers positions outside the length.
  return static_cast<float>(std::clamp(static_cast<double>(r.position_ms) / static_cast<double>(r.duration_ms), 0.0, 1.0));
}

std::vector<size_t> live_positions(const std::vector<store::Fav>& favs) {
  std::vector<size_t> out;
  // For the kinds Live, Movie, Live the result is {0, 2}.
  for (size_t i = 0; i < favs.size(); ++i)
    if (favs[i].kind == "Live") out.push_back(i);
  return out;
}

std::optional<std::pair<size_t, size_t>> shelf_move(const std::vector<size_t>& live, size_t from, size_t to) {
  if (from >= live.size() || to >= live.size()) return std::nullopt;
  // With live positions {0, 2}, moving shelf card 1 to place 0 becomes the store move (2, 0).
  return std::pair{live[from], live[to]};
}

bool page_empty(const store::Store& s) {
  return s.resumes.empty() && s.favorites.empty() && s.recent.empty() && s.shuffles.empty();
}

std::vector<Shelf> shelves(const store::Store& s) {
  size_t live = 0, films = 0, series = 0;
  for (const store::Fav& f : s.favorites) {
    live += f.kind == "Live";
    films += f.kind == "Movie";
    series += f.kind == "Series";
  }
  std::vector<Shelf> out;
  auto add = [&](Which w, std::string_view title, size_t n, size_t shown) {
    // Recently Watched is kept at 0 because the page shows a line of text in place of its cards.
    if (n || w == Which::Recent) out.push_back(Shelf{w, title, n, shown});
  };
  // The heading gets the full count and the row the capped one: 45 resume points give 45 and 30.
  add(Which::Resumes, "Continue watching", s.resumes.size(), std::min(s.resumes.size(), RESUMES_SHOWN));
  add(Which::Shuffles, "Shuffle Channels", s.shuffles.size(), s.shuffles.size());
  add(Which::FavChannels, "Favorite channels", live, live);
  add(Which::WatchLater, "Watch Later", films, films);
  add(Which::FavSeries, "Favorite series", series, series);
  add(Which::Recent, "Recently Watched", s.recent.size(), s.recent.size());
  return out;
}

std::string_view remove_hint(bool pointer, bool tv, bool on) {
  if (pointer)
    return on ? "Tap a card to remove it."
              : "Long-press a card for its menu, or choose Remove Items and tap each card to remove.";
  if (tv)
    return on ? "Press OK on a card to remove it."
              : "Hold OK on a card for its menu, or choose Remove Items and press OK on each card to remove.";
  return on ? "Click a card to remove it."
            : "Right-click a card for its menu, or choose Remove Items and click each card to remove.";
}

// A mark stored at pass 41 holds at pass 42 and has lapsed at 43, so the mode ends by itself once
// a pass goes by without renewing it.
bool remove_mode_alive(std::optional<int> stored, int pass) { return stored && *stored == pass - 1; }

std::vector<std::pair<std::string, RecentPick>> recent_menu(bool in_catalog, bool is_fav) {
  std::vector<std::pair<std::string, RecentPick>> out;
  if (in_catalog) {
    if (!is_fav) out.emplace_back("Add to Favorites", RecentPick::AddFav);
    out.emplace_back("Watch in Multiscreen", RecentPick::Multiscreen);
  }
  out.emplace_back("Remove from Recently Watched", RecentPick::Remove);
  return out;
}

bool previous_takes_focus(bool has_previous, size_t position, size_t count) {
  // Card ids follow the place in the row, so after a removal in the middle the next card slides
  // under the focused id. Only the last place disappears: position 4 of 5 moves focus, position 2
  // does not.
  return has_previous && position + 1 == count;
}

std::vector<std::string> apply_removals(store::Store& s, const Slots& slots) {
  std::vector<std::string> toasts;
  if (slots.fav_removal) {
    // Refers to the slot's own string, not to the favorite being erased, so it can still be read
    // for the toast.
    const std::string& key = *slots.fav_removal;
    std::erase_if(s.favorites, [&](const store::Fav& f) { return f.key() == key; });
    toasts.emplace_back(key.starts_with("Movie:") ? "Removed from Watch Later" : "Removed from favorites");
  }
  if (slots.resume_removal) {
    std::erase_if(s.resumes, [&](const store::Resume& r) { return r.key == *slots.resume_removal; });
    toasts.emplace_back("Removed from Continue watching. Its saved progress is cleared.");
  }
  if (slots.recent_removal) {
    std::erase_if(s.recent, [&](const store::Recent& r) { return r.stream_id == *slots.recent_removal; });
    toasts.emplace_back("Removed from Recently Watched");
  }
  if (slots.shuffle_removal) {
    std::erase_if(s.shuffles, [&](const store::Shuffle& r) { return r.id == *slots.shuffle_removal; });
    toasts.emplace_back("Removed from Shuffle Channels");
  }
  return toasts;
}

void apply_move(store::Store& s, const Slots& slots) {
  // The pair already holds whole-list positions, translated by `shelf_move`.
  if (slots.fav_move) s.move_fav(slots.fav_move->first, slots.fav_move->second);
}

}  // namespace tulvitv::app::mytv
