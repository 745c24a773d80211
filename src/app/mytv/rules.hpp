#pragma once
// My TV's plain decisions: the favourite channel's menu, card widths, poster captions, the moves
// of the shelf and the reorder view, the removal table with its toasts, the remove-mode hint and
// lifetime, and the one-frame action slots the page fills while drawing. No window needed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "store/store.hpp"

namespace tulvitv::app::mytv {

// The action behind one entry of a favourite channel's menu.
struct Card {
  // Moves the card to this position within the favourite-channel shelf.
  struct Move {
    size_t to = 0;
    bool operator==(const Move&) const = default;
  };
  struct Multiscreen {
    bool operator==(const Multiscreen&) const = default;
  };
  struct Remove {
    bool operator==(const Remove&) const = default;
  };
  std::variant<Move, Multiscreen, Remove> v;
  bool operator==(const Card&) const = default;
};

// The favourite channel's menu for the card at `position` of `count` cards, in menu order.
std::vector<std::pair<std::string, Card>> fav_card_menu(size_t position, size_t count, bool multiscreen);

// The shelf poster's size: 130 × 195, or 96 × 144 in the sideways layout.
std::pair<float, float> poster_size(bool sideways);

// A channel card's width: 240; the whole `avail` width in the phone layout; in the sideways
// layout the row of cards 16 apart fills `avail` (the area's width).
float card_width(float avail, bool phone, bool sideways);

// The caption under a Continue watching poster: "S{} E{}" for an episode, else the minutes left
// ("{} min left", at least 1); none without a length.
std::optional<std::string> resume_caption(const store::Resume& r);
// The poster's progress: position over length, 0 … 1; 0 without a length.
float resume_fraction(const store::Resume& r);

// The whole-list positions of the favourites of kind "Live", in list order.
std::vector<size_t> live_positions(const std::vector<store::Fav>& favs);
// The whole-list move that puts the shelf card at `from` where the card at `to` stands (both
// shelf positions); none when either is outside the shelf.
std::optional<std::pair<size_t, size_t>> shelf_move(const std::vector<size_t>& live, size_t from, size_t to);

// The page shows its empty form: no favourites of any kind, resume points, recents or shuffles.
bool page_empty(const store::Store& s);

// The shelves of a page that is not empty, in page order: each with its whole count and the
// number of cards it shows. A shelf with nothing is left out, except Recently Watched.
enum class Which : uint8_t { Resumes, Shuffles, FavChannels, WatchLater, FavSeries, Recent };
struct Shelf {
  Which which;
  std::string_view title;
  size_t count = 0;  // the heading's number (hidden when 0)
  size_t shown = 0;  // cards drawn
  bool operator==(const Shelf&) const = default;
};
inline constexpr size_t RESUMES_SHOWN = 30;
std::vector<Shelf> shelves(const store::Store& s);

// The hint beside the Remove Items button.
std::string_view remove_hint(bool pointer, bool tv, bool on);
// Remove mode is on at pass `pass` when it was stored at the pass just before.
bool remove_mode_alive(std::optional<int> stored, int pass);

// The Recently Watched card's menu: "Add to Favorites" and "Watch in Multiscreen" only for a
// channel the catalogue holds ("Add to Favorites" not for one already a favourite), then always
// "Remove from Recently Watched".
enum class RecentPick : uint8_t { AddFav, Multiscreen, Remove };
std::vector<std::pair<std::string, RecentPick>> recent_menu(bool in_catalog, bool is_fav);

// Whether removing the card at `position` of `count` through its menu moves focus to the card
// before it.
bool previous_takes_focus(bool has_previous, size_t position, size_t count);

// The one-frame action slots of the page, filled while drawing and applied after it. A later card
// of the same frame overwrites an earlier one.
struct Slots {
  std::optional<int> screen;  // an `app::Screen` byte: Live, Movies or Series, from the empty page
  std::optional<std::pair<bool, int64_t>> open_details;  // (series, id)
  std::optional<std::string> resume_removal;             // resume key
  std::optional<store::Resume> play_from_start;          // the film's resume point
  std::optional<int64_t> start_shuffle;                  // series id
  std::optional<int64_t> shuffle_removal;                // series id
  std::optional<std::pair<size_t, size_t>> fav_move;     // whole-list (from, to)
  std::optional<int64_t> play_channel;                   // stream id
  std::optional<std::string> fav_removal;                // favourite key "{kind}:{id}"
  std::optional<int64_t> multiscreen;                    // stream id
  std::optional<int64_t> recent_removal;                 // stream id
  std::optional<int64_t> add_fav;                        // stream id
};

// The profile changes of the removal slots, in the page's order: favourite, resume, recent,
// shuffle. Every matching entry goes. Returns the toasts, one per filled slot, in that order (a
// removal that matches nothing still toasts).
std::vector<std::string> apply_removals(store::Store& s, const Slots& slots);

// The favourite move: `Store::move_fav`; out-of-range positions change nothing.
void apply_move(store::Store& s, const Slots& slots);

}  // namespace tulvitv::app::mytv
