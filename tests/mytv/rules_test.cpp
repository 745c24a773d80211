// My TV's plain decisions: the favourite channel's menu, moves of the shelf and the reorder view,
// card widths, poster captions, which shelves show, the removal table and the focus pick.
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/mytv/mytv.hpp"
#include "app/mytv/rules.hpp"

using namespace tulvitv;
using app::mytv::Card;

namespace {

// Drops the Card of each entry, so a menu case compares the labels and their order only; the
// targets are checked on their own.
std::vector<std::string> labels(const std::vector<std::pair<std::string, Card>>& m) {
  std::vector<std::string> out;
  for (const auto& e : m) out.push_back(e.first);
  return out;
}

// Sets just the three fields these tests rely on; the rest of the Fav keeps its defaults.
store::Fav fav(std::string kind, int64_t id, std::string name) {
  store::Fav f;
  f.kind = std::move(kind);
  f.id = id;
  f.name = std::move(name);
  return f;
}

// Names of all favourites in stored order, whatever their kind, so a film shifted by a channel's
// move shows up too.
std::vector<std::string> names(const store::Store& s) {
  std::vector<std::string> out;
  for (const auto& f : s.favorites) out.push_back(f.name);
  return out;
}

}  // namespace

// Positions count from zero. At 1 of 3 both neighbours exist, but "Move to Front" is left out,
// since "Move Left" already lands on 0; at 2 of 3 it appears and "Move Right" goes. A lone channel
// gets no moves at all.
TEST(MyTvRules, FavouriteCardMenu) {
  struct Case {
    size_t pos, count;
    bool multi;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {1, 3, true, {"Move Left", "Move Right", "Watch in Multiscreen", "Remove from Favorites"}},
      {2, 3, false, {"Move Left", "Move to Front", "Remove from Favorites"}},
      {0, 1, false, {"Remove from Favorites"}},
      {0, 2, true, {"Move Right", "Watch in Multiscreen", "Remove from Favorites"}},
  };
  for (const auto& c : cases) EXPECT_EQ(labels(app::mytv::fav_card_menu(c.pos, c.count, c.multi)), c.want) << c.pos;
  // The targets: left, right and front.
  const auto m = app::mytv::fav_card_menu(2, 4, false);
  // The targets are absolute places on the shelf, not steps: from 2 they are 2 - 1 = 1, 2 + 1 = 3
  // and 0. Indexing m like this relies on the menu's order.
  EXPECT_EQ(m[0].second, (Card{Card::Move{1}}));
  EXPECT_EQ(m[1].second, (Card{Card::Move{3}}));
  EXPECT_EQ(m[2].second, (Card{Card::Move{0}}));
}

TEST(MyTvRules, ShelfMovesAddressTheWholeList) {
  // Channel A, film F, channel B: the shelf shows A, B.
  auto start = [] {
    store::Store s;
    // The film sits between the channels, so shelf positions 0 and 1 stand for whole-list
    // positions 0 and 2.
    s.favorites = {fav("Live", 1, "A"), fav("Movie", 2, "F"), fav("Live", 3, "B")};
    return s;
  };
  struct Case {
    const char* what;
    size_t from, to;  // shelf positions
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {"Move Left on B", 1, 0, {"B", "A", "F"}},
      {"Move down on A", 0, 1, {"F", "B", "A"}},
      {"Move up on B", 1, 0, {"B", "A", "F"}},
  };
  for (const auto& c : cases) {
    // apply_move changes the store in place, so each case starts from a fresh list.
    store::Store s = start();
    const auto live = app::mytv::live_positions(s.favorites);
    ASSERT_EQ(live, (std::vector<size_t>{0, 2}));
    app::mytv::Slots slots;
    // Shelf positions are looked up in live, so 1 to 0 becomes 2 to 0. The entry is taken out and
    // put in again, not swapped: A from 0 to 2 gives F, B, A, where a swap would give B, F, A.
    slots.fav_move = app::mytv::shelf_move(live, c.from, c.to);
    app::mytv::apply_move(s, slots);
    EXPECT_EQ(names(s), c.want) << c.what;
  }
  // A vanished target changes nothing.
  EXPECT_FALSE(app::mytv::shelf_move({0, 2}, 0, 2));
  store::Store s = start();
  app::mytv::Slots slots;
  // Set by hand to get past shelf_move: 7 lies beyond the three entries, so apply_move has to
  // check the range itself.
  slots.fav_move = std::pair<size_t, size_t>{0, 7};
  app::mytv::apply_move(s, slots);
  EXPECT_EQ(names(s), (std::vector<std::string>{"A", "F", "B"}));
}

TEST(MyTvRules, CardWidthsAndPosterSizes) {
  EXPECT_EQ(app::mytv::card_width(1200, false, false), 240);
  EXPECT_EQ(app::mytv::card_width(358, true, false), 358);
  // R is the width plus one gap of 16. A third of 796 is 265.33, less the gap 249.33, cut to 249;
  // three such cards and two gaps take 779 of the 780.
  EXPECT_EQ(app::mytv::card_width(780, false, true), 249);  // R = 796: three cards
  EXPECT_EQ(app::mytv::card_width(200, false, true), 200);  // never fewer than one
  // Both sizes keep the same 2:3 shape, so artwork fits either without a different crop.
  EXPECT_EQ(app::mytv::poster_size(false), (std::pair{130.0f, 195.0f}));
  EXPECT_EQ(app::mytv::poster_size(true), (std::pair{96.0f, 144.0f}));
}

TEST(MyTvRules, ResumeCaptionsAndProgress) {
  // Season and episode are set on every kind, so the film cases also prove that their captions
  // leave them out.
  auto res = [](std::string kind, int64_t pos, int64_t dur) {
    store::Resume r;
    r.kind = std::move(kind);
    r.position_ms = pos;
    r.duration_ms = dur;
    r.season = 2;
    r.episode_num = 5;
    return r;
  };
  // An episode's caption needs no times: it comes even with position and duration both 0.
  EXPECT_EQ(app::mytv::resume_caption(res("Series", 0, 0)), "S2 E5");
  EXPECT_EQ(app::mytv::resume_caption(res("Movie", 0, 5'400'000)), "90 min left");
  // The minutes left have a floor of one, which also covers a position past the end, where the
  // difference is negative.
  EXPECT_EQ(app::mytv::resume_caption(res("Movie", 5'390'000, 5'400'000)), "1 min left");  // 10 s left
  EXPECT_EQ(app::mytv::resume_caption(res("Movie", 9'000'000, 5'400'000)), "1 min left");  // past the end
  // With no duration there is no time left to tell, so no caption; the fraction likewise falls
  // back to 0 rather than dividing by zero.
  EXPECT_FALSE(app::mytv::resume_caption(res("Movie", 60'000, 0)));
  EXPECT_FLOAT_EQ(app::mytv::resume_fraction(res("Movie", 2'700'000, 5'400'000)), 0.5f);
  // 9,000,000 / 5,400,000 is about 1.67, held at 1.
  EXPECT_FLOAT_EQ(app::mytv::resume_fraction(res("Movie", 9'000'000, 5'400'000)), 1.0f);
  EXPECT_FLOAT_EQ(app::mytv::resume_fraction(res("Movie", 60'000, 0)), 0.0f);
}

TEST(MyTvRules, WhichShelvesShow) {
  using W = app::mytv::Which;
  store::Store s;
  EXPECT_TRUE(app::mytv::page_empty(s));
  // Only a film in Watch Later: that shelf and the empty Recently Watched.
  s.favorites = {fav("Movie", 5, "F")};
  EXPECT_FALSE(app::mytv::page_empty(s));
  const auto only = app::mytv::shelves(s);
  ASSERT_EQ(only.size(), 2u);
  EXPECT_EQ(only[0].which, W::WatchLater);
  EXPECT_EQ(only[1], (app::mytv::Shelf{W::Recent, "Recently Watched", 0, 0}));
  // 45 resume points: the heading counts 45, the shelf shows 30; the order is fixed.
  s.resumes.resize(45);
  s.shuffles.resize(1);
  s.favorites.push_back(fav("Live", 1, "A"));
  s.favorites.push_back(fav("Series", 9, "S"));
  s.recent.resize(2);
  const auto all = app::mytv::shelves(s);
  std::vector<W> order;
  for (const auto& sh : all) order.push_back(sh.which);
  // The favourites are stored as film, channel, series, yet their shelves run channels, Watch
  // Later, series: stored order has no say here.
  EXPECT_EQ(order, (std::vector<W>{W::Resumes, W::Shuffles, W::FavChannels, W::WatchLater, W::FavSeries, W::Recent}));
  EXPECT_EQ(all[0].count, 45u);
  EXPECT_EQ(all[0].shown, 30u);
}

TEST(MyTvRules, RemovalsTakeEveryMatchAndToastInOrder) {
  store::Store s;
  // Film 5 is stored twice and a channel shares its id, so a removal must match kind and id
  // together and must not stop at the first hit.
  s.favorites = {fav("Movie", 5, "F"), fav("Live", 5, "C"), fav("Movie", 5, "F again"), fav("Series", 6, "S")};
  store::Resume r1, r2, r3;
  r1.key = "movie_1";
  r2.key = "ep_2_3";
  r3.key = "movie_1";
  s.resumes = {r1, r2, r3};
  store::Recent a, b;
  a.stream_id = 7;
  b.stream_id = 8;
  s.recent = {a, b, a};
  s.shuffles = {store::Shuffle{4, "x", ""}, store::Shuffle{4, "y", ""}, store::Shuffle{9, "z", ""}};

  app::mytv::Slots slots;
  slots.fav_removal = "Movie:5";
  slots.resume_removal = "movie_1";
  slots.recent_removal = 7;
  slots.shuffle_removal = 4;
  // Each of the four slots takes out two entries here but gives one toast, in the order
  // favourites, resumes, recents, shuffles, which is not the order of the shelves.
  const auto toasts = app::mytv::apply_removals(s, slots);
  EXPECT_EQ(toasts, (std::vector<std::string>{"Removed from Watch Later",
                                               "Removed from Continue watching. Its saved progress is cleared.",
                                               "Removed from Recently Watched", "Removed from Shuffle Channels"}));
  EXPECT_EQ(names(s), (std::vector<std::string>{"C", "S"}));
  ASSERT_EQ(s.resumes.size(), 1u);
  EXPECT_EQ(s.resumes[0].key, "ep_2_3");
  ASSERT_EQ(s.recent.size(), 1u);
  EXPECT_EQ(s.recent[0].stream_id, 8);
  ASSERT_EQ(s.shuffles.size(), 1u);

  // Channels and series toast in lower case; a removal that matches nothing still toasts.
  for (const char* key : {"Live:5", "Series:6", "Series:404"}) {
    // A fresh Slots for each key, so only that one removal runs. The store carries over: the first
    // two keys take C and S, and the third meets an empty list.
    app::mytv::Slots one;
    one.fav_removal = key;
    EXPECT_EQ(app::mytv::apply_removals(s, one), (std::vector<std::string>{"Removed from favorites"})) << key;
  }
  EXPECT_TRUE(s.favorites.empty());
}

TEST(MyTvRules, RecentMenuAndFocusRules) {
  auto names_of = [](const auto& m) {
    std::vector<std::string> out;
    for (const auto& e : m) out.push_back(e.first);
    return out;
  };
  // Turning the first flag off takes away both adding and multiscreen; the second flag takes away
  // adding only. Removal stays in all three cases.
  EXPECT_EQ(names_of(app::mytv::recent_menu(true, false)),
            (std::vector<std::string>{"Add to Favorites", "Watch in Multiscreen", "Remove from Recently Watched"}));
  EXPECT_EQ(names_of(app::mytv::recent_menu(true, true)),
            (std::vector<std::string>{"Watch in Multiscreen", "Remove from Recently Watched"}));
  EXPECT_EQ(names_of(app::mytv::recent_menu(false, false)), (std::vector<std::string>{"Remove from Recently Watched"}));

  // The pick: the focused entry when listed, else the first; none for no entries.
  const std::vector<ImGuiID> ids{11, 12, 13};
  EXPECT_EQ(app::mytv::tv_pick(ImGuiID{12}, ids), ImGuiID{12});
  EXPECT_EQ(app::mytv::tv_pick(ImGuiID{99}, ids), ImGuiID{11});
  EXPECT_EQ(app::mytv::tv_pick(std::nullopt, ids), ImGuiID{11});
  // A focused id is no use without a list: the pick never returns an id that isn't among the
  // entries.
  EXPECT_FALSE(app::mytv::tv_pick(ImGuiID{12}, std::span<const ImGuiID>{}));

  // Only the last card's removal hands focus to the one before it.
  EXPECT_TRUE(app::mytv::previous_takes_focus(true, 2, 3));
  // Position 1 of 3 has a card after it, which moves up into the freed place.
  EXPECT_FALSE(app::mytv::previous_takes_focus(true, 1, 3));
  EXPECT_FALSE(app::mytv::previous_takes_focus(false, 0, 1));

  // Remove mode lives only from the pass just before.
  EXPECT_TRUE(app::mytv::remove_mode_alive(41, 42));
  // The mark must be exactly one pass old: 42 - 40 = 2 means a pass went by without the mode being
  // renewed.
  EXPECT_FALSE(app::mytv::remove_mode_alive(40, 42));
  EXPECT_FALSE(app::mytv::remove_mode_alive(std::nullopt, 42));
}
