// The control bar's controls and the option lists, as plain decisions over a scripted watch.
#include <gtest/gtest.h>

#include "app/watch/area.hpp"
#include "support.hpp"

using namespace tulvitv::testing;

namespace {

PlayReq chan(int64_t id) { return tulvitv::testing::live(id); }

std::vector<std::string> tips(const std::vector<Control>& cs) {
  std::vector<std::string> out;
  for (auto& c : cs) out.push_back(c.tip);
  return out;
}
// Compares the whole tip, key hint included: "Mute" does not match "Mute (M)". A check that a
// control is absent must therefore use the wording of the mode under test, with the hint on the
// desktop and without it when f.tv is set.
bool has(const std::vector<Control>& cs, const std::string& tip) {
  return std::any_of(cs.begin(), cs.end(), [&](auto& c) { return c.tip == tip; });
}

api::Item channel(int64_t id, int64_t archive = 0) {
  api::Item it;
  it.id = id;
  it.name = "Channel " + std::to_string(id);
  it.archive_days = archive;
  return it;
}

// A watch of one tile on a scripted player, plus the facts handed to the bar. s is declared before
// w because members initialise in declaration order and w's initialiser passes s to the player.
// Both groups are worked out anew on each call, so a test can change s->st, w or f and ask again;
// a list returned earlier keeps its old content.
struct Bar {
  std::shared_ptr<Script> s = std::make_shared<Script>();
  Watch w;
  BarFacts f;
  explicit Bar(PlayReq r) : w(watch_of({{std::move(r), s}})) {}
  std::vector<Control> left() const { return left_controls(w, f); }
  std::vector<Control> right() const { return right_controls(w, f); }
};

TEST(ControlBar, TipsAndSkips) {
  Bar film_bar(film());
  film_bar.s->st.seekable = true;
  film_bar.s->st.dur = 600;
  EXPECT_EQ(film_bar.left()[0].tip, "Pause (Space)");
  film_bar.f.tv = true;
  EXPECT_EQ(film_bar.left()[0].tip, "Pause");
  film_bar.f.tv = false;
  film_bar.s->st.paused = true;
  EXPECT_EQ(film_bar.left()[0].tip, "Play (Space)");
  film_bar.f.skip = 5;  // a stored 3 reads as 5
  EXPECT_TRUE(has(film_bar.left(), "Back 5 s (Left arrow)"));
  film_bar.f.skip = 60;
  EXPECT_TRUE(has(film_bar.left(), "Forward 60 s (Right arrow)"));
  // Outside the remote both skips; the right group reads Full Screen, Picture size, Speed, …
  EXPECT_EQ(tips(film_bar.right()), (std::vector<std::string>{"Full Screen (F)", "Picture size", "Speed", "Subtitles",
                                                               "Audio", "Sleep timer"}));
}

TEST(ControlBar, Grid) {
  auto s2 = std::make_shared<Script>();
  Bar b(chan(1));
  // The second tile gets a Script of its own, so the state of one player can change without the
  // other's. Two tiles with none enlarged make the grid bar.
  b.w.tiles.push_back(Tile::open(std::make_unique<ScriptedPlayer>(s2), chan(2)));
  const auto left = b.left();
  EXPECT_EQ(tips(left), (std::vector<std::string>{"Enlarge this screen", "Change Channel", "Remove this screen"}));
  const auto right = b.right();
  EXPECT_EQ(tips(right), (std::vector<std::string>{"Full Screen (F)", "Picture size", "Sleep timer", "Mute (M)",
                                                   "Add a Screen"}));
  b.w.tiles[0].error = TileError{STOPPED, ""};
  EXPECT_EQ(b.left().front().tip, "Try Again");
  // An enlarged tile: single view, the Screens control reads "All Screens" and enlarges back.
  b.w.enlarged = true;
  b.f.item = channel(1);
  const auto en = b.left();
  // ASSERT rather than EXPECT: it leaves the test here, as back() on an empty vector is undefined.
  ASSERT_FALSE(en.empty());
  EXPECT_EQ(en.back().tip, "All Screens");
  EXPECT_EQ(en.back().act, Act{act::Enlarge{}});
}

TEST(ControlBar, RemoteModeLiveWithRewind) {
  Bar b(chan(1));
  // The rewind range alone brings the skip back here; seekable and dur are left untouched. f.skip
  // keeps its default too, which the tips below show as 10 s.
  b.s->st.range = std::pair{0.0, 600.0};
  b.w.tiles[0].behind = true;
  b.f.tv = true;
  b.f.back_name = "Channel 2";
  // 90 × 60,000 ms is 5,400,000 ms, which the Options label below shows as "1 h 30 min". In remote
  // mode that single control stands for the whole right group.
  b.f.sleep_left_ms = 90 * 60'000;
  const auto left = b.left();
  EXPECT_TRUE(has(left, "Back 10 s"));
  EXPECT_FALSE(has(left, "Forward 10 s"));
  EXPECT_FALSE(has(left, "Back to Channel 2"));
  EXPECT_FALSE(has(left, "Recent channels"));
  EXPECT_FALSE(has(left, "Mute"));
  EXPECT_TRUE(has(left, "Go Live"));
  const auto right = b.right();
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].tip, "Options");
  EXPECT_EQ(right[0].label, "1 h 30 min");
  EXPECT_EQ(right[0].act, Act{act::Options{}});
  // Outside the remote: both skips, Back to, Recent, Mute.
  b.f.tv = false;
  // Only f.tv has changed since the lists above, so the controls that appear now were held back by
  // remote mode and not by missing facts.
  const auto desk = b.left();
  for (const char* t : {"Back 10 s (Left arrow)", "Forward 10 s (Right arrow)", "Back to Channel 2 (L)",
                        "Recent channels (R)", "Mute (M)"})
    EXPECT_TRUE(has(desk, t)) << t;
}

TEST(ControlBar, ChannelControls) {
  Bar b(chan(7));
  // A channel the catalogue lacks: none of Start Over, Record, Favourite, Screens.
  for (const char* t : {"Start Over", "Record…", "Add to Favorites", "Add a Screen"}) EXPECT_FALSE(has(b.left(), t));
  b.f.item = channel(7, 1);
  b.f.on_now = true;
  b.f.account = true;
  b.f.adult_ok = true;
  // Checks the order as well as the set. No skips are listed, since this stream has neither a
  // range nor a seekable state.
  EXPECT_EQ(tips(b.left()), (std::vector<std::string>{"Pause (Space)", "Recent channels (R)", "Mute (M)", "Start Over",
                                                      "Record…", "Add to Favorites", "Add a Screen"}));
  b.f.account = false;  // no account: no Record
  EXPECT_FALSE(has(b.left(), "Record…"));
  // The account is put back first, so that adult_ok is the one fact missing when Record goes away
  // again.
  b.f.account = true;
  b.f.adult_ok = false;
  EXPECT_FALSE(has(b.left(), "Record…"));
  b.f.favourite = true;
  EXPECT_TRUE(has(b.left(), "Remove from Favorites"));
  // The channel keeps its archive day, so losing the programme on now is enough to drop Start
  // Over.
  b.f.on_now = false;
  EXPECT_FALSE(has(b.left(), "Start Over"));
  // Portrait, live and not seekable: Mute moves to the right group.
  b.f.portrait = true;
  EXPECT_FALSE(has(b.left(), "Mute (M)"));
  EXPECT_TRUE(has(b.right(), "Mute (M)"));
  EXPECT_EQ(b.right().front().tip, "Sleep timer");
}

// The scale is the room over the row's width, held between 0.5 and 1: 350 / 500 gives 0.7, 350 /
// 1000 would give 0.35 and is raised to 0.5, and a row of 300 that already fits is not enlarged.
TEST(ControlBar, PortraitRowScale) {
  EXPECT_EQ(row_scale(300, 350), 1.0f);
  EXPECT_FLOAT_EQ(row_scale(500, 350), 0.7f);
  EXPECT_EQ(row_scale(1000, 350), 0.5f);  // never below half
}

TEST(OptionLists, SidewaysRowsCap) {
  EXPECT_FLOAT_EQ(list_rows_cap(360, 50, 0), 360 - 50 - 64);   // hung from the top
  // The 60 is 360 − 300, the space under the list's bottom edge, so the rows get 236. In the next
  // case 100 − 90 − 64 is −54, which becomes 0.
  EXPECT_FLOAT_EQ(list_rows_cap(360, 300, 1), 360 - 60 - 64);  // standing on the bottom
  EXPECT_FLOAT_EQ(list_rows_cap(100, 90, 0), 0);               // never below nothing
}

// One MenuFacts serves every list in turn, so a field set for one stays set for the next unless it
// is cleared. The fixed now_ms makes the sleep timer's times exact.
TEST(OptionLists, Table) {
  MenuFacts f;
  f.now_ms = 1'700'000'000'000;
  // Subtitles without tracks.
  auto v = menu_view(Menu::Subtitles, f);
  ASSERT_EQ(v.rows.size(), 1u);
  EXPECT_EQ(v.rows[0].title, "Off");
  EXPECT_TRUE(v.rows[0].marked);
  EXPECT_EQ(v.message, "This video has no subtitles.");
  // One audio track.
  f.tracks = {tulvitv::mpv::Track{"1", "English", "eng", true}};
  v = menu_view(Menu::Audio, f);
  ASSERT_EQ(v.rows.size(), 1u);
  EXPECT_EQ(v.rows[0].act, (Act{act::Track{"aid", "1", "eng"}}));
  EXPECT_EQ(v.message, "This video has no other audio.");
  EXPECT_TRUE(v.timing);
  EXPECT_EQ(v.timing_words, "In step with the picture");
  EXPECT_FALSE(v.reset);
  // A negative delay means the sound comes earlier; the words drop the sign. Reset is offered here
  // but not at the zero delay above.
  f.audio_delay_ms = -150;
  v = menu_view(Menu::Audio, f);
  EXPECT_TRUE(v.reset);
  EXPECT_EQ(v.timing_words, "Sound 150 ms earlier");
  f.tracks.clear();
  // Speed marks.
  auto marked = [](const MenuView& mv) {
    std::vector<std::string> out;
    for (auto& r : mv.rows)
      if (r.marked) out.push_back(r.title);
    return out;
  };
  // Speed is matched with a tolerance: 1.004 still marks Normal, while 1.1 is near no listed speed
  // and marks nothing.
  f.speed = 1.004f;
  v = menu_view(Menu::Speed, f);
  EXPECT_EQ(marked(v), std::vector<std::string>{"Normal"});
  EXPECT_EQ(v.rows[0].title, "0.5×");
  f.speed = 1.1f;
  EXPECT_TRUE(marked(menu_view(Menu::Speed, f)).empty());
  // Picture size: exact match only.
  f.picture = "Fit";
  EXPECT_TRUE(marked(menu_view(Menu::PictureSize, f)).empty());
  f.picture = "4:3";
  EXPECT_EQ(marked(menu_view(Menu::PictureSize, f)), std::vector<std::string>{"4:3"});
  // Sleep timer.
  f.sleep_at = f.now_ms + 30'000;
  v = menu_view(Menu::SleepTimer, f);
  EXPECT_EQ(v.heading, "Closes the player in 1 min");
  EXPECT_FALSE(v.rows[0].marked);  // "Off"
  ASSERT_EQ(v.rows.size(), 6u);    // no show on now: Off and the five lengths
  EXPECT_EQ(v.rows.back().title, "2 h");
  // The act carries the moment to stop, not a length: now plus 7,200,000 ms for two hours.
  EXPECT_EQ(v.rows.back().act, Act{act::SleepTimer{f.now_ms + 120 * 60'000}});
  f.show_stop_ms = f.now_ms + 600'000;
  v = menu_view(Menu::SleepTimer, f);
  ASSERT_EQ(v.rows.size(), 7u);
  EXPECT_EQ(v.rows[1].title, "When this show ends");
  // One millisecond past the stop is enough to take the show's row away, back from seven rows to
  // six.
  f.show_stop_ms = f.now_ms - 1;  // after the stop
  EXPECT_EQ(menu_view(Menu::SleepTimer, f).rows.size(), 6u);
  // Record: the title only.
  v = menu_view(Menu::Record, f);
  EXPECT_EQ(v.title, "Record");
  EXPECT_TRUE(v.rows.empty());
}

}  // namespace

// A null tag means no badge. The live channel and the loading replay both have was_seekable false,
// so the tag has to come from the request and not from what the player has reported so far.
TEST(ControlBar, TitleTagNamesLiveStreamsOnlyNeverALoadingReplay) {
  PlayReq replay;
  replay.url = "http://127.0.0.1:1/timeshift/u/p/60/2026-01-01:10-00/7.ts";
  replay.title = "News · Morning";
  replay.replay = true;
  struct Case {
    const char* name;
    PlayReq req;
    bool seekable_seen;
    const char* tag;
  } const cases[] = {
      {"live channel", chan(7), false, "LIVE"},
      {"catch-up replay while it loads", replay, false, nullptr},
      {"catch-up replay once seekable", replay, true, nullptr},
      {"film", film(), true, nullptr},
  };
  for (const auto& c : cases) {
    Bar b(c.req);
    b.w.tiles[0].was_seekable = c.seekable_seen;
    const char* tag = title_tag(b.w.tiles[0]);
    // Building a std::string from a null pointer is undefined, so null becomes "" on both sides
    // before the comparison.
    EXPECT_EQ(std::string(tag ? tag : ""), std::string(c.tag ? c.tag : "")) << c.name;
  }
  // The same request earns "LIVE" in the table above, so the error alone removes the tag.
  Bar failed(chan(7));
  failed.w.tiles[0].error = TileError{STOPPED, ""};
  EXPECT_EQ(title_tag(failed.w.tiles[0]), nullptr) << "a tile in error shows its message, not a badge";
}
