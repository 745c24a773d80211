// The Watch TV information pane: its plain decisions (presentation, height budget, action row,
// catch-up source and paging, "More below", the preview's placeholder and hints) and a few
// headless frames of the pane itself.
#include <gtest/gtest.h>

#include "app/live/info.hpp"
#include "app/live/info_rules.hpp"
#include "fixture.hpp"

namespace tulvitv::testing {
namespace {

using app::live::Entry;

TEST(InfoRules, Presentation) {
  // The left column takes half the width, 600 / 2 = 300, and the preview in it is 16:9, so 300 × 9
  // / 16 = 168.75. The text starts 16 after that column, at 316.
  auto s = app::live::side_by_side(600, 400);
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->left_w, 300);
  EXPECT_FLOAT_EQ(s->preview_h, 168.75f);
  EXPECT_FLOAT_EQ(s->text_x, 316);
  // Wider than high but still refused: there is a minimum width as well.
  EXPECT_FALSE(app::live::side_by_side(479, 400));
  EXPECT_FALSE(app::live::side_by_side(500, 500));  // not wider than high
  // Height caps the preview: half of 1000 at 16:9 would be 281.25, more than the 200 there is.
  EXPECT_FLOAT_EQ(app::live::side_by_side(1000, 200)->preview_h, 200);
}

TEST(InfoRules, HeightBudget) {
  struct Case {
    const char* name;
    app::live::BudgetIn in;
    float preview;
    bool full;
    size_t rows;
  };
  // Every case shares a 360 × 500 pane, so a 16:9 preview is at most 360 × 9 / 16 = 202.5 high.
  // `k` is the height of the fixed parts (the K of the case names) and `v` the number of rows the
  // description would like.
  auto in = [](float k, bool tv, bool portrait, size_t v = 0) {
    app::live::BudgetIn b;
    b.w = 360;
    b.h = 500;
    b.fixed = k;
    b.spacing = 8;
    b.row = 17;
    b.desc_rows = v;
    b.tv = tv;
    b.portrait = portrait;
    return b;
  };
  app::live::BudgetIn absent = in(0, false, false);
  absent.fixed.reset();  // 300 when nothing was measured yet
  // The preview gets the height less K and 20 more: K 300 leaves 500 − 300 − 20 = 180, K 360
  // leaves 120. Outside the TV layout 120 is too low for a full preview and the 40 strip takes its
  // place. With K 100 there are 380 left: normally the description's 182 comes off first, giving
  // 198. The TV layout keeps the whole 202.5 instead, and the remaining 177.5 holds floor((177.5 −
  // 12) / 17) = 9 rows.
  const Case cases[] = {
      {"K 300", in(300, false, false), 180, true, 0},
      {"K absent", absent, 180, true, 0},
      {"K 400: strip", in(400, false, false), 40, false, 0},
      {"K 400 portrait: none", in(400, false, true), 0, false, 0},
      {"K 360, 120 left: below 124", in(360, false, false), 40, false, 0},
      {"K 360 in the TV layout: full from 100", in(360, true, false), 120, true, 0},
      // A description of 10 rows (D = 182): the preview gives way, then the rows are counted.
      {"description", in(100, false, false, 10), 198, true, 10},
      {"description in the TV layout", in(100, true, false, 10), 202.5f, true, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto b = app::live::budget(c.in);
    EXPECT_FLOAT_EQ(b.preview_h, c.preview);
    EXPECT_EQ(b.full, c.full);
    EXPECT_EQ(b.rows, c.rows);
  }
  EXPECT_FLOAT_EQ(app::live::budget(in(100, false, false, 10)).desc_h, 10 * 17 + 8 + 4);
  // Portrait gives the description no height, even with 10 rows asked for and room to spare.
  EXPECT_FLOAT_EQ(app::live::budget(in(100, false, true, 10)).desc_h, 0);
  // Side by side: no preview in the column; the rows fill what the fixed parts leave.
  auto side = in(300, false, false, 20);
  side.side = true;
  const auto b = app::live::budget(side);
  EXPECT_EQ(b.preview_h, 0);
  EXPECT_EQ(b.rows, 11u);  // floor((500 − 300 − 12) / 17)
}

TEST(InfoRules, ActionRow) {
  using V = std::vector<Entry>;
  // The facts of a plain signed-in channel with catch-up, a programme on now and one after it.
  // Each case below changes a copy, so a different row comes from the changed facts alone.
  auto f = [] {
    app::live::RowFacts r;
    r.on_now = true;
    r.next = true;
    r.archive_days = 3;
    r.account = true;
    return r;
  };
  EXPECT_EQ(app::live::action_entries(f()),
            (V{Entry::StartOver, Entry::Favorite, Entry::Multiscreen, Entry::RemindMe, Entry::Record}));
  auto none = f();
  none.archive_days = 0;
  EXPECT_EQ(app::live::action_entries(none), (V{Entry::Favorite, Entry::Multiscreen, Entry::RemindMe, Entry::Record}));
  auto last = f();
  last.next = false;  // the programme on now is the last one
  EXPECT_EQ(app::live::action_entries(last), (V{Entry::StartOver, Entry::Favorite, Entry::Multiscreen, Entry::Record}));
  // Start Over needs a programme on now as well as catch-up: the 3 archive days are still set
  // here, yet the row begins with Favorite.
  auto nothing_now = f();
  nothing_now.on_now = false;
  EXPECT_EQ(app::live::action_entries(nothing_now)[0], Entry::Favorite);
  // Record is the last entry, so a row ending in Remind Me shows that it was dropped. A locked
  // adult channel loses it in the same way.
  auto signed_out = f();
  signed_out.account = false;
  EXPECT_EQ(app::live::action_entries(signed_out).back(), Entry::RemindMe);
  auto locked = f();
  locked.adult_locked = true;
  EXPECT_EQ(app::live::action_entries(locked).back(), Entry::RemindMe);
  // The kids flag empties the wide row altogether; portrait with a paired TV brings back just
  // Watch and Play on TV.
  auto kids = f();
  kids.kids = true;
  EXPECT_TRUE(app::live::action_entries(kids).empty());
  kids.portrait = true;
  kids.paired = true;
  EXPECT_EQ(app::live::action_entries(kids), (V{Entry::Watch, Entry::PlayOnTv}));
  auto portrait = f();
  portrait.portrait = true;
  portrait.paired = true;
  portrait.room = 45;
  portrait.narrow = true;  // the phone needs 46 for the cast button
  EXPECT_EQ(app::live::action_entries(portrait),
            (V{Entry::Watch, Entry::StartOver, Entry::Favorite, Entry::RemindMe, Entry::Record}));
  // The same room of 45 is enough once the row is not narrow, so the 46 limit applies to narrow
  // rows alone.
  portrait.narrow = false;
  EXPECT_EQ(app::live::action_entries(portrait).back(), Entry::PlayOnTv);
  // A locked adult channel's Play on TV asks for the PIN first: the gate parks it.
  EXPECT_EQ(app::gate(true, false, false), app::Gate::Park);
}

// Times are in Unix seconds, hence the division of `store::now_ms()` by 1000 in the tests below.
api::Programme prog(int64_t start, int64_t stop, std::string t = "P") {
  api::Programme p;
  p.title = std::move(t);
  p.start = start;
  p.stop = stop;
  return p;
}

TEST(InfoRules, CatchUpRows) {
  // A fixed moment, so that both edges can be tested to the second: a start exactly 3 days back is
  // kept and one second earlier is not, although both shows end at the same time. A stop equal to
  // `now` already counts as ended.
  const int64_t now = 1'700'000'000;
  const int64_t back = 3 * 86'400;
  std::vector<api::Programme> guide{
      prog(now - back - 1, now - back + 1800, "too old"), prog(now - back, now - back + 1800, "oldest kept"),
      prog(now - 3600, now, "ended now"), prog(now - 60, now + 600, "running")};
  auto rows = app::live::catchup_rows(guide, nullptr, 3, now);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].title, "ended now");  // newest first
  EXPECT_EQ(rows[1].title, "oldest kept");
  EXPECT_TRUE(app::live::catchup_rows(guide, nullptr, 0, now).empty());
  EXPECT_TRUE(app::live::catchup_rows({}, nullptr, 3, now).empty());

  // The one-channel listing only with strictly more replayable programmes.
  std::vector<api::Programme> same{prog(now - 7200, now - 3600, "L1"), prog(now - 3600, now, "L2")};
  // Two replayable programmes on each side is a tie, and the guide wins it. The third one in
  // `more` tips the choice to the listing, whose newest is L2.
  EXPECT_EQ(app::live::catchup_rows(guide, &same, 3, now)[0].title, "ended now");
  std::vector<api::Programme> more = same;
  more.insert(more.begin(), prog(now - 9000, now - 7200, "L0"));
  EXPECT_EQ(app::live::catchup_rows(guide, &more, 3, now)[0].title, "L2");
  EXPECT_EQ(app::live::catchup_rows({}, &same, 3, now).size(), 2u);
  EXPECT_EQ(app::live::catchup_label("News", "Today", "18:00"), "News, Today 18:00");
}

TEST(InfoRules, CatchUpPagingAndMoreBelow) {
  struct Case {
    size_t i, n;
    float visible;
    bool down;
    size_t want;
  };
  // A page is the visible height in rows of 34: 340 / 34 = 10, so 5 goes down to 15 and 20 up to
  // 10. Results stay within 0 … n − 1: from 0 in a list of 10, a page down stops at 9. The indices
  // are unsigned, so going up past the first row must be caught before subtracting.
  const Case cases[] = {
      {9, 10, 340, true, 9},   // the last row stays
      {2, 10, 340, false, 0},  // p larger than i: the first row
      {0, 10, 340, true, 9},   {5, 40, 340, true, 15}, {20, 40, 340, false, 10},
      {3, 10, 20, true, 4},    // a visible height below 34 still pages by one row
      {3, 10, 20, false, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::live::catchup_page(c.i, c.n, c.visible, c.down), c.want) << c.i << (c.down ? " down" : " up");
  // The arguments are content height, scroll offset and visible height. Up to 2 hidden below is
  // ignored: 1000 − 498 − 500 = 2 shows nothing, 2.5 does.
  EXPECT_FALSE(app::live::more_below(502, 0, 500));
  EXPECT_TRUE(app::live::more_below(502.5f, 0, 500));
  EXPECT_FALSE(app::live::more_below(1000, 498, 500));
}

TEST(InfoRules, PreviewPlaceholderAndHints) {
  // The logo's push and the hint have to switch at the same height: at 123 the logo moves by 13.5
  // with no hint, at 124 the hint appears and the push falls to 0. From there it grows again with
  // the height, and it does not go negative in a box as low as 40.
  EXPECT_FLOAT_EQ(app::live::logo_push(123), 13.5f);
  EXPECT_FALSE(app::live::placeholder_hint(123));
  EXPECT_FLOAT_EQ(app::live::logo_push(124), 0);
  EXPECT_TRUE(app::live::placeholder_hint(124));
  EXPECT_FLOAT_EQ(app::live::logo_push(224), 40);
  EXPECT_FLOAT_EQ(app::live::logo_push(40), 0);
  struct Case {
    bool pointer, tv, lit;
    std::string_view hint;
  };
  // The order of precedence shows in the first row: with all three flags set, the pointer's
  // wording wins.
  const Case cases[] = {
      {true, true, true, "Tap to watch"},
      {false, true, false, "Press OK to watch"},
      {false, false, true, "Click to watch"},
      {false, false, false, "Double-click a channel or press Watch"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::live::preview_hint(c.pointer, c.tv, c.lit), c.hint);
}

// ---- the pane in headless frames

class InfoPane : public LiveApp {
 protected:
  // The key "ch" + k has to equal the `epg_id` that `load_with_guide` gives channel k, or the pane
  // finds no programmes. The map is shared and const, so a new one is built from the old and
  // swapped in; other channels' entries stay.
  void guide_for(int k, std::vector<api::Programme> ps) {
    // Laid over the guide there is, as a shared-guide reply is.
    auto reply = app::share_lists({{"ch" + std::to_string(k), std::move(ps)}});
    const auto list = reply.find("ch" + std::to_string(k));
    app.catalog.guide = std::make_shared<const app::GuideMap>(
        (app.catalog.guide ? *app.catalog.guide : app::GuideMap{}).with({{"ch" + std::to_string(k), list}}, reply));
  }
  // Unlike the fixture's `load`, this always signs in and ties each channel to its guide entry.
  void load_with_guide(int n) {
    auto items = channels(n);
    for (auto& it : items) it.epg_id = "ch" + std::to_string(it.num);
    app.store.account = api::Account{"http://127.0.0.1:1", "u", "p"};
    app.catalog.catalogs[api::Kind::Live].fill({{"1", "News"}, {"2", "Adult Night"}, {"3", "Sports"}}, items);
    app.catalog.list_memo.clear();
  }
  bool labelled(std::string_view text) const {
    for (const auto& [id, l] : app.kit.access_labels)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(InfoPane, CatchUpListsPastShowsAndAsksForTheListingOnce) {
  load_with_guide(10);
  const int64_t now = store::now_ms() / 1000;
  // Channel 3 is the first one the fixture gives catch-up (3 days). The show on now began a minute
  // ago and the last one ended then, so a few seconds passing during the test do not change which
  // are past.
  guide_for(3, {prog(now - 7200, now - 3600, "Morning Show"), prog(now - 3600, now - 60, "Noon News"),
                prog(now - 60, now + 3600, "Running")});
  app.shell.screen = app::Screen::CatchUp;
  app.catalog.live_channel = 1003;
  for (int i = 0; i < 4; ++i) frame();
  // The comma is part of the row's label (title, then day and time), so the title merely appearing
  // elsewhere does not match.
  EXPECT_TRUE(labelled("Noon News, "));
  EXPECT_TRUE(labelled("Morning Show, "));
  EXPECT_FALSE(labelled("Running, "));
  // Only asks for this channel count; four frames drawn with the same channel must not queue a
  // second one.
  size_t asks = 0;
  for (const auto& a : app.catalog.outbox)
    if (auto* l = std::get_if<app::ListingAsk>(&a); l && l->stream_id == 1003) ++asks;
  EXPECT_EQ(asks, 1u);
}

TEST_F(InfoPane, OnNowPanelMeasuresItselfAndWritesTheDescriptionHeight) {
  load_with_guide(10);
  const int64_t now = store::now_ms() / 1000;
  guide_for(3, {prog(now - 60, now + 3600, "Running"), prog(now + 3600, now + 7200, "After")});
  app.catalog.live_channel = 1003;
  // Several frames, because the height measured in one frame feeds the layout of a later one.
  for (int i = 0; i < 6; ++i) frame();
  // An assertion that stops the test, since the optional is dereferenced next.
  ASSERT_TRUE(app.live.info_fixed);
  EXPECT_GT(*app.live.info_fixed, 50);
  ASSERT_TRUE(app.live.info_desc);
  // The measured height settles: another frame changes nothing.
  const float k = *app.live.info_fixed;
  frame();
  EXPECT_FLOAT_EQ(*app.live.info_fixed, k);
}

TEST_F(InfoPane, TvRecordMenuTakesBackAndGivesTheFocusToRecord) {
  app.shell.tv_layout = true;
  load_with_guide(10);
  const int64_t now = store::now_ms() / 1000;
  guide_for(1, {prog(now - 60, now + 3600, "Running")});
  app.catalog.live_channel = 1001;
  for (int i = 0; i < 4; ++i) frame();
  // `operator[]` adds a 0 for a channel without an entry, so the check for 0 catches a Record
  // button that was never drawn. The id is kept to compare with the focus at the end.
  const auto record = app.live.rec_menu_button[1001];
  ASSERT_NE(record, 0u);
  app.live.rec_menu_open[1001] = true;  // "Record…" activated: the menu is open
  // The menu has to be drawn once before Escape arrives, so that it is there to take the key.
  frame();
  tap(app::Key::Escape);
  // One more frame after the key's release, for the focus to settle on the button.
  frame();
  EXPECT_FALSE(app.live.rec_menu_open[1001]);
  EXPECT_EQ(app.shell.screen, app::Screen::Live);
  // The same Back does not climb on to the mode switch as well.
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, record);
}

}  // namespace
}  // namespace tulvitv::testing
