// The channel lists over the picture: the mini guide's cursor and focus, the recent strip's
// channels and listing asks, the phone list under the picture, the now-and-next texts and the
// swipe that steps the channel. Window tests drive the program's own input path headlessly.
#include <gtest/gtest.h>

#include "app/kit/focus.hpp"
#include "app_support.hpp"
#include "support/tz.hpp"

using namespace tulvitv::testing;
using tulvitv::app::Key;
namespace focus = tulvitv::app::focus;

namespace {

// ---- plain rules

TEST(GuideStep, CursorTable) {
  const std::vector<int64_t> ids{11, 12, 13, 14};
  struct Case {
    std::optional<int64_t> cursor, playing;
    bool down, up;
    std::optional<size_t> pos;
    bool scroll;
  } cases[] = {
      {std::nullopt, 13, false, false, 2, true},   // fresh: on the playing channel, brought into view
      {std::nullopt, 99, false, false, 0, true},   // playing channel not listed: the first row
      {std::nullopt, std::nullopt, true, false, 1, true},
      {12, 13, false, false, 1, false},            // the guide's own cursor wins and stays put
      {12, 13, true, false, 2, true},
      {14, 13, true, false, 3, false},             // Down on the last row stays
      {11, 13, false, true, 0, false},             // Up on the first row stays
      {12, 13, true, true, 2, true},               // Down wins over Up
      {77, 13, false, true, 0, false},             // a cursor that left the list: from the top
  };
  for (const auto& c : cases) {
    const GuideStep s = guide_step(ids, c.cursor, c.playing, c.down, c.up);
    EXPECT_EQ(s.pos, c.pos) << (c.cursor ? *c.cursor : -1) << " down " << c.down << " up " << c.up;
    EXPECT_EQ(s.scroll, c.scroll) << (c.cursor ? *c.cursor : -1) << " down " << c.down << " up " << c.up;
  }
  // An empty group: no cursor whatever the keys.
  EXPECT_FALSE(guide_step({}, 12, 12, true, false).pos);
}

TEST(SwipePreview, ThresholdTextAndOffset) {
  // 0.2 × 600 = 120; a short picture keeps the 40-point floor.
  EXPECT_EQ(swipe_step(-150, 600), 1);   // upward: the next channel
  EXPECT_EQ(swipe_step(150, 600), -1);
  EXPECT_FALSE(swipe_step(-119, 600));
  EXPECT_FALSE(swipe_step(-39, 100));
  EXPECT_EQ(swipe_step(-40, 100), 1);
  EXPECT_EQ(swipe_text(1, "Channel 8", std::string("News at Six")), "▲ Channel 8 · News at Six");
  EXPECT_EQ(swipe_text(-1, "Channel 6", std::nullopt), "▼ Channel 6");
  EXPECT_FLOAT_EQ(swipe_offset(-150, 600), -75);
  EXPECT_FLOAT_EQ(swipe_offset(-400, 600), -120);  // at most 0.2 × height
  EXPECT_FLOAT_EQ(swipe_offset(400, 600), 120);
}

TEST(NowNextText, LinesOfTheBlock) {
  TzGuard tz("UTC");
  const api::Programme a{"Morning", "", 36'000, 39'600}, b{"Noon", "", 39'600, 43'200};
  // On now with a later entry: title, times, progress and the Next line.
  NowNextText t = now_next_text(&a, &b, 36'900);
  EXPECT_EQ(t.title, "Morning");
  EXPECT_EQ(t.times, "10:00 AM – 11:00 AM");
  EXPECT_FLOAT_EQ(t.frac, 0.25f);
  EXPECT_EQ(t.next, "Next  11:00 AM  Noon");
  // The last programme of the list: no Next line.
  t = now_next_text(&b, nullptr, 40'000);
  EXPECT_EQ(t.title, "Noon");
  EXPECT_FALSE(t.next);
  // Nothing on now: only the Next line.
  t = now_next_text(nullptr, &b, 30'000);
  EXPECT_FALSE(t.title);
  EXPECT_FALSE(t.times);
  EXPECT_EQ(t.next, "Next  11:00 AM  Noon");
  // A programme of no length never divides by zero.
  const api::Programme z{"Blip", "", 500, 500};
  EXPECT_FLOAT_EQ(now_next_text(&z, nullptr, 500).frac, 0.0f);
}

TEST(CentredScroll, KeepsTheRowInTheMiddleAndTheListInBounds) {
  EXPECT_FLOAT_EQ(centred_scroll(10, 66, 64, 300, 100), 660 + 32 - 150);
  EXPECT_FLOAT_EQ(centred_scroll(0, 66, 64, 300, 100), 0);
  EXPECT_FLOAT_EQ(centred_scroll(99, 66, 64, 300, 100), 6600 - 300);
  EXPECT_FLOAT_EQ(centred_scroll(1, 66, 64, 300, 2), 0);  // a short list never scrolls
}

// ---- the overlays in a headless window

class ChannelLists : public WatchApp {
 protected:
  void open(Menu m) {
    app.watching.watch->menu = m;
    app.watching.watch->focus_menu = true;
    frame();
    frame();
  }
  size_t listing_asks() const {
    size_t n = 0;
    for (const auto& a : app.catalog.outbox) n += std::holds_alternative<tulvitv::app::ListingAsk>(a);
    return n;
  }
};

TEST_F(ChannelLists, MiniGuideFollowsTheArrowsWithoutWrapping) {
  load(numbered(200));
  watch({*app.live_req(item(1150))});
  open(Menu::MiniGuide);
  EXPECT_EQ(app.watching.watch->guide_channel, 1150);
  EXPECT_EQ(focused_label(), "Channel 150");
  // The row is in view on the picture, far down a long list.
  auto where = focus::where(*focus::focused());
  ASSERT_TRUE(where);
  EXPECT_GE(where->first.y, 0);
  EXPECT_LE(where->second.y, driver.screen.height());

  press(Key::ArrowDown);
  press(Key::ArrowDown);
  EXPECT_EQ(app.watching.watch->guide_channel, 1152);
  EXPECT_EQ(focused_label(), "Channel 152");
  EXPECT_EQ(app.watching.watch->current().live_id(), 1150);  // moving the cursor tunes nothing

  // Reopened after moving, it starts on the playing channel again.
  press(Key::Escape);
  EXPECT_FALSE(app.watching.watch->menu);
  open(Menu::MiniGuide);
  EXPECT_EQ(app.watching.watch->guide_channel, 1150);
  EXPECT_EQ(focused_label(), "Channel 150");

  // OK tunes the row under the cursor and closes the guide.
  press(Key::ArrowUp);
  press(Key::Enter);
  EXPECT_EQ(app.watching.watch->current().live_id(), 1149);
  EXPECT_FALSE(app.watching.watch->menu);
}

TEST_F(ChannelLists, MiniGuideEdgesAndEmptyGroup) {
  load(numbered(5, {2}));
  watch({*app.live_req(item(1001))});
  open(Menu::MiniGuide);
  press(Key::ArrowUp);
  EXPECT_EQ(app.watching.watch->guide_channel, 1001);
  EXPECT_EQ(focused_label(), "Channel 1");
  // The adult channel is not listed while locked: Down skips to channel 3.
  press(Key::ArrowDown);
  EXPECT_EQ(app.watching.watch->guide_channel, 1003);
  // OK on the playing channel's row tunes it too (the guide always tunes).
  app.watching.watch->guide_channel = 1001;
  frame();
  frame();
  const size_t loads = players.front()->loads();
  press(Key::Enter);
  EXPECT_EQ(players.front()->loads(), loads + 1);
  EXPECT_EQ(app.watching.watch->current().live_id(), 1001);

  // An empty group: nothing listed, the keys do nothing.
  app.end_watch();
  load({});
  watch({tulvitv::testing::live(7, "Elsewhere")});
  open(Menu::MiniGuide);
  press(Key::ArrowDown);
  EXPECT_FALSE(app.watching.watch->guide_channel);
  EXPECT_EQ(app.watching.watch->menu, Menu::MiniGuide);
  EXPECT_EQ(app.watching.watch->current().live_id(), 7);
}

TEST_F(ChannelLists, RecentItemsLeaveOutScreensUnknownAndAdult) {
  load(numbered(6, {4}));
  watch({*app.live_req(item(1001)), *app.live_req(item(1002))});
  auto recents = [&](std::vector<int64_t> ids) {
    app.store.recent.clear();
    for (int64_t id : ids) {
      tulvitv::store::Recent r;
      r.stream_id = id;
      app.store.recent.push_back(r);
    }
  };
  auto shown = [&] {
    std::vector<int64_t> out;
    for (const auto& c : app.recent_items(*app.watching.watch)) out.push_back(c.id);
    return out;
  };
  // Newest first; both tiles' channels, an unknown id and the adult channel are left out.
  recents({1005, 1002, 1004, 9999, 1001, 1003});
  EXPECT_EQ(shown(), (std::vector<int64_t>{1005, 1003}));
  app.catalog.unlocked = true;
  EXPECT_EQ(shown(), (std::vector<int64_t>{1005, 1004, 1003}));
  // All on screen: nothing, and the strip draws its "No recent channels" text without a card.
  recents({1002, 1001});
  EXPECT_TRUE(shown().empty());
  app.watching.watch->enlarged = true;
  open(Menu::Recent);
  EXPECT_FALSE(labelled("Channel 1"));
  EXPECT_FALSE(labelled("Clear recent channels"));
}

TEST_F(ChannelLists, RecentStripTunesClearsAndAsksListingsWithinTheLimit) {
  load(numbered(6));
  watch({*app.live_req(item(1001))});
  app.store.recent.clear();
  for (int64_t id : {1004, 1005, 1006}) {
    tulvitv::store::Recent r;
    r.stream_id = id;
    app.store.recent.push_back(r);
  }
  // 23 listings in flight: the strip asks one (the 24th), the other two wait for replies.
  app.catalog.listings_asked.clear();
  app.catalog.outbox.clear();
  app.catalog.listings_pending = 23;
  open(Menu::Recent);
  EXPECT_EQ(listing_asks(), 1u);
  EXPECT_TRUE(app.catalog.listings_asked.contains(1004));
  EXPECT_FALSE(app.catalog.listings_asked.contains(1005));
  app.catalog.listings_pending = 22;  // two replies came back
  frame();
  EXPECT_EQ(listing_asks(), 3u);
  EXPECT_TRUE(app.catalog.listings_asked.contains(1006));

  // The first card holds the focus; OK tunes it and closes the strip.
  EXPECT_EQ(focused_label(), "Channel 4");
  press(Key::Enter);
  EXPECT_EQ(app.watching.watch->current().live_id(), 1004);
  EXPECT_FALSE(app.watching.watch->menu);

  // The clear button empties the recents and the channel "Back to" offers.
  ASSERT_TRUE(app.watching.back_to);
  open(Menu::Recent);
  auto clear = labelled("Clear recent channels");
  ASSERT_TRUE(clear);
  ASSERT_TRUE(focus::give(*clear));
  press(Key::Enter);
  EXPECT_TRUE(app.store.recent.empty());
  EXPECT_FALSE(app.watching.back_to);
}

class PhoneList : public ChannelLists {
 protected:
  void SetUp() override {
    ChannelLists::SetUp();
    as_phone();
  }
};

TEST_F(PhoneList, CentresThePlayingRowAndTunesOthers) {
  load(numbered(100));
  watch({*app.live_req(item(1060))});
  frame();
  ASSERT_TRUE(app.watching.watch->phone);
  EXPECT_EQ(app.watching.watch->list_channel, 1060);
  // The playing channel's row sits in the middle of the list under the picture.
  auto row = labelled("Channel 60");
  ASSERT_TRUE(row);
  auto r = focus::where(*row);
  ASSERT_TRUE(r);
  const float list_top = 400 * 9 / 16.0f + 112, mid = (list_top + 800) / 2;
  EXPECT_NEAR((r->first.y + r->second.y) / 2, mid, 40);

  // Tapping it does not load it again.
  const size_t loads = players.front()->loads();
  tap(ImVec2((r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2));
  EXPECT_EQ(players.front()->loads(), loads);
  EXPECT_EQ(app.watching.watch->current().live_id(), 1060);

  // Another row tunes; the list then centres on the new channel.
  auto other = focus::where(*labelled("Channel 61"));
  ASSERT_TRUE(other);
  tap(ImVec2((other->first.x + other->second.x) / 2, (other->first.y + other->second.y) / 2));
  EXPECT_EQ(app.watching.watch->current().live_id(), 1061);
  frame();
  EXPECT_EQ(app.watching.watch->list_channel, 1061);
  auto moved = focus::where(*labelled("Channel 61"));
  ASSERT_TRUE(moved);
  EXPECT_NEAR((moved->first.y + moved->second.y) / 2, mid, 40);
}

}  // namespace
