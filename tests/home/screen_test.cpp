// The Home page and the Kids Home drawn headless through the program's own frame and input path:
// keys, schedule upkeep, listing requests, the first-use stamp, the prompt's answers, the bands'
// rows and the Kids page.
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/home/draw.hpp"
#include "app/kit/drawn_text.hpp"
#include "app/home/rules.hpp"
#include "fixture.hpp"
#include "mpv/api.hpp"
#include "app/look/icons_paint.hpp"

using namespace tulvitv;
using app::Key;
using tulvitv::testing::chan;
using tulvitv::testing::game;
using tulvitv::testing::resume;

namespace {

// Runs the Home page and Kids Home without a window. Each test plants state straight into the
// fixture's app, sends input or empty frames through the driver, then reads back the screen,
// focus, toast, outbox or saved profile. Planted state takes effect on the page with the next
// frame, so most steps draw one before checking. Requests pile up in app.catalog.outbox, so a
// count covers everything since the last clear, not just the last frame. The row builders are also
// called directly, and such a call can itself queue a listing request.
class HomeScreen : public tulvitv::testing::HomeApp {
 protected:
  // Move, press and release each get a frame of their own, so the page sees the pointer arrive
  // before the button changes. The closing empty frame draws what the click brought about.
  void click(float x, float y) {
    driver.frame(app, {app::PointerMoved{{x, y}}});
    driver.frame(app, {app::PointerButton{{x, y}, app::Button::Primary, true}});
    driver.frame(app, {app::PointerButton{{x, y}, app::Button::Primary, false}});
    driver.frame(app, {});
  }
  size_t event_asks() const {
    size_t n = 0;
    for (const auto& a : app.catalog.outbox) n += std::holds_alternative<app::EventsAsk>(a);
    return n;
  }
  // Saves are flushed first so that the file holds the present state. Parsing is set not to throw:
  // a missing or broken file gives a discarded value, and calling value() on that throws in the
  // test that uses it.
  nlohmann::json profile() {
    app.flush_saves();
    std::ifstream f(dir / "data.json");
    return nlohmann::json::parse(f, nullptr, false);
  }
  // Channel k's programme now, from an hour ago to an hour ahead.
  void on_now(int64_t id, std::string title) {
    const int64_t now = store::now_ms() / 1000;
    app.catalog.listings[id] = {api::Programme{std::move(title), "", now - 3600, now + 3600}};
    app.catalog.listings_asked.insert(id);
  }
};

}  // namespace

TEST_F(HomeScreen, DigitsSlashAndKids) {
  live(5);
  frame();
  EXPECT_EQ(app.shell.screen, app::Screen::Home);
  tap(Key::Num2);
  EXPECT_EQ(app.shell.screen, app::Screen::Events);
  app.shell.screen = app::Screen::Home;
  frame();
  // "4" with Movies off does nothing.
  app.catalog.catalogs[api::Kind::Movie].fill({}, {});
  tap(Key::Num4);
  EXPECT_EQ(app.shell.screen, app::Screen::Home);
  tap(Key::Slash);
  EXPECT_EQ(app.shell.screen, app::Screen::Search);

  // Kids: no keys, no stamp.
  app.shell.screen = app::Screen::Home;
  // Zero is what a stamp would replace, so finding it still zero after the taps shows that Kids
  // mode holds the stamp back.
  app.store.first_use = 0;
  app.store.kids = true;
  // Outside Kids this same key opened Events above, so staying on Home here is due to Kids alone.
  tap(Key::Num2);
  tap(Key::Num5);
  EXPECT_EQ(app.shell.screen, app::Screen::Home);
  EXPECT_EQ(app.store.first_use, 0);
}

TEST_F(HomeScreen, TvLayoutSlashAndArrows) {
  app.shell.tv_layout = true;
  live(5);
  frame();
  tap(Key::Slash);
  EXPECT_EQ(app.shell.screen, app::Screen::Search);
  app.shell.screen = app::Screen::Home;
  app.shell.tv_layout = false;
  frame();
  // These arrows run with tv_layout off, where home_focus is the index to follow: Right gives 1,
  // Down from there gives 2, and Enter opens My TV from 2.
  tap(Key::ArrowRight);
  EXPECT_EQ(app.home.home_focus, 1u);
  tap(Key::ArrowDown);
  EXPECT_EQ(app.home.home_focus, 2u);
  tap(Key::Enter);
  EXPECT_EQ(app.shell.screen, app::Screen::MyTv);
}

TEST_F(HomeScreen, FirstUseStampedOnceAndSaved) {
  app.store.first_use = 0;
  frame();
  const int64_t stamp = app.store.first_use;
  EXPECT_GT(stamp, 0);
  EXPECT_EQ(profile().value("first_use", int64_t{0}), stamp);
  // A value the present clock could not give, so any overwriting of an existing stamp would show.
  app.store.first_use = 123;
  frame();
  EXPECT_EQ(app.store.first_use, 123);
}

TEST_F(HomeScreen, ScheduleUpkeep) {
  sign_in();
  frame();
  EXPECT_EQ(event_asks(), 1u);
  EXPECT_TRUE(app.catalog.events_pending);
  // Clearing the outbox leaves events_pending set, so the zero below comes from that flag and not
  // from the queue.
  app.catalog.outbox.clear();
  frame();
  EXPECT_EQ(event_asks(), 0u);  // one in flight
  // A first failure is never refetched.
  app.catalog.events_pending = false;
  app.sports.schedule = app::ScheduleFailed{"down"};
  // With nothing pending and the last request five hours old, only the failed state is left to
  // hold back a new request.
  app.catalog.events_asked_at = std::chrono::steady_clock::now() - std::chrono::hours(5);
  frame();
  EXPECT_EQ(event_asks(), 0u);
  // A loaded schedule is refreshed after more than 300 s.
  schedule({});
  app.catalog.events_asked_at = std::chrono::steady_clock::now() - std::chrono::seconds(200);
  frame();
  EXPECT_EQ(event_asks(), 0u);
  app.catalog.events_asked_at = std::chrono::steady_clock::now() - std::chrono::seconds(301);
  frame();
  EXPECT_EQ(event_asks(), 1u);
}

TEST_F(HomeScreen, ListingRequests) {
  sign_in();
  live(20);
  for (int k = 1; k <= 8; ++k) app.store.favorites.push_back(store::Fav{"Live", k});
  // A failed schedule is not fetched again and gives no games, which leaves the channel listings
  // as the only thing at work here.
  app.sports.schedule = app::ScheduleFailed{"off"};
  // With 24 listings in flight the frame adds none; once the count is zero, the same eight
  // favourites yield six requests.
  app.catalog.listings_pending = 24;
  frame();
  EXPECT_EQ(listing_asks(), 0u);
  app.catalog.listings_pending = 0;
  frame();
  EXPECT_EQ(listing_asks(), 6u);  // the first six home channels
  // The outbox is not cleared, so a total still at six means no repeats and no requests for
  // channels 7 and 8 either.
  frame();
  EXPECT_EQ(listing_asks(), 6u);  // each once
}

TEST_F(HomeScreen, OnNowRowsAndEmptyText) {
  live(14);
  for (int k = 1; k <= 14; ++k) app.store.favorites.push_back(store::Fav{"Live", k});
  on_now(13, "Late");
  on_now(14, "Later");
  const int64_t now = store::now_ms() / 1000;
  EXPECT_TRUE(app.home_ticker_items(now).empty());  // only the first 12 are tried
  on_now(2, "News at Noon");
  auto rows = app.home_ticker_items(now);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].head, "Channel 2");
  EXPECT_TRUE(rows[0].body.starts_with("News at Noon \xC2\xB7 "));

  // Games on now: the four earliest, then the channels.
  std::vector<events::Event> games;
  // The starts run from 3000 s ago (G0) to 600 s ago (G4). G4 is the one dropped, so four games
  // and channel 2 make the five rows.
  for (int i = 0; i < 5; ++i) games.push_back(game("G" + std::to_string(i), now - 600 * (5 - i), 0, "NBA", "in"));
  schedule(games);
  rows = app.home_ticker_items(now);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].body, "G0");
  EXPECT_EQ(rows[3].body, "G3");
  EXPECT_TRUE(rows[0].live);
  EXPECT_EQ(rows[4].head, "Channel 2");
  frame();  // draws both bands without trouble
}

TEST_F(HomeScreen, UpNextRows) {
  sign_in();
  live(5);
  const int64_t now = store::now_ms() / 1000;
  // The position is 96 % of the length, and the row offers the next episode instead of the rest of
  // this one.
  app.store.resumes = {resume("Series", 40, 96'000, 100'000)};
  auto rows = app.home_up_next_rows(now, false);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].head, "Next episode");
  // The usual channel gets its listing asked and a row.
  app.store.recent.resize(1);
  app.store.recent[0].stream_id = 3;
  // Seen exactly two days and one day ago, both at the present time of day, which makes channel 3
  // the usual one for now.
  app.store.recent[0].seen = {now - 2 * 86'400, now - 86'400};
  rows = app.home_up_next_rows(now, false);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].head, "Channel 3");
  // No frame has been drawn in this test: the call that builds the rows queued this request
  // itself.
  EXPECT_EQ(listing_asks(), 1u);
  // The followed team's game comes first.
  app.store.followed_teams = {"Bears"};
  auto g = game("Bears at Lions", now + 3600, 0, "NFL");
  g.teams = {"Bears", "Lions"};
  schedule({g});
  rows = app.home_up_next_rows(now, false);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].body, "Bears at Lions");
  EXPECT_TRUE(std::holds_alternative<app::home::TickGo::Event>(rows[0].go.v));
}

TEST_F(HomeScreen, PromptAnswers) {
  if (!mpv::available()) GTEST_SKIP() << "libmpv is not installed";
  // Eight days back in seconds. Being non-zero, it also keeps the first frame from stamping the
  // present time over it.
  app.store.first_use = store::now_ms() / 1000 - 8 * 86'400;
  app.store.recent.resize(1);
  app.store.recent[0].stream_id = 1;
  app.store.player = "auto";
  live(3);
  frame();
  const auto q = app::home::ask_galley(1360 - 72);
  EXPECT_EQ(q.lines, 1);
  const auto g = app::home::page_geometry(1360, 820, false, app::home::Box{0, 0, 1360, 820}, true,
                                          app::home::strip_h(q.lines));
  ASSERT_TRUE(g.up_next);
  EXPECT_FLOAT_EQ(g.up_next->h(), 42);
  // The page margin (36), the strip's inset (16), the question's width and a gap (16) reach the
  // left edge of "Yes"; 12 more lands inside it.
  const float yes_x = 36 + 16 + q.size.x + 16 + 12, cy = (g.up_next->y0 + g.up_next->y1) / 2;
  click(yes_x, cy);
  EXPECT_TRUE(app.store.last_channel_asked);
  EXPECT_TRUE(app.store.start_last_channel);
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, "TulviTV now opens on your last channel (Settings \xE2\x80\xBA Playback)");
  EXPECT_TRUE(profile().value("start_last_channel", false));

  // "No": only the asked flag, no toast.
  app.store.last_channel_asked = false;
  // Takes back the first answer by hand so that the next frame asks again in the same place, which
  // lets cy and yes_x be used once more.
  app.store.start_last_channel = false;
  app.signin.toast_slot.reset();
  frame();
  // Taking off the 12 returns to the left edge of "Yes"; its width and the gap of 8 lead to "No",
  // and 12 more lands inside.
  const float no_x = yes_x - 12 + app::kit::button_layout("Yes", app::look::NO_ICON, 0, 1).w + 8 + 12;
  click(no_x, cy);
  EXPECT_TRUE(app.store.last_channel_asked);
  EXPECT_FALSE(app.store.start_last_channel);
  EXPECT_FALSE(app.signin.toast_slot);
}

TEST(HomePrompt, NarrowStripFallsBack) {
  // There is no fixture here, so the test makes the ImGui context and fonts that measuring text
  // needs, and destroys the context itself at the end.
  tulvitv::testing::FrameDriver::create_context();
  app::look::prepare_fonts();
  const auto wide = app::home::ask_galley(1200);
  EXPECT_EQ(wide.text, "Start TulviTV on your last channel?");
  EXPECT_EQ(app::home::strip_h(wide.lines), 42);
  // Narrower: two lines of the long question, then the short one, then a cut line.
  std::string last = wide.text;
  bool two = false, short_seen = false, cut = false;
  // Sweeps from 1200 down to 155 in steps of 5 and only notes which forms turn up, so the exact
  // widths where the text changes are not fixed.
  for (float w = 1200; w > 150; w -= 5) {
    const auto g = app::home::ask_galley(w);
    two |= g.text == wide.text && g.lines == 2;
    short_seen |= g.text == "Start on your last channel?";
    cut |= g.text.ends_with("\xE2\x80\xA6");
    if (g.lines >= 2) { EXPECT_EQ(app::home::strip_h(g.lines), 52); }
  }
  EXPECT_TRUE(two);
  EXPECT_TRUE(short_seen);
  EXPECT_TRUE(cut);
  ImGui::DestroyContext();
}

TEST_F(HomeScreen, KidsHome) {
  sign_in();
  std::vector<api::Item> kids;
  for (int k = 0; k < 13; ++k) kids.push_back(chan(100 + k, "Kid " + std::to_string(k), "3"));
  live(3, kids);  // three news channels first, then 13 in Kids Zone
  app.set_kids(true);
  // Drops whatever was queued before, so the count below belongs to the Kids frame.
  app.catalog.outbox.clear();
  frame();
  EXPECT_EQ(listing_asks(), 12u);
  EXPECT_EQ(app.kids_channels().size(), 12u);
  // Thirteen Kids channels are cut to twelve, and the first is 100: the news channels are passed
  // over although they come first in the list.
  EXPECT_EQ(app.kids_channels().front(), 100);

  // "Leave Kids" with a PIN only parks the action.
  app.store.pin_hash = "x";
  const auto g = app::home::kids_geometry(false, app::home::Box{0, 72, 1360, 820}, 0);
  const float cy = g.heading + 22;
  // 20 px inside the right margin of 36, that is x = 1304, on the button at the right end of the
  // heading row.
  click(1360 - 36 - 20, cy);
  EXPECT_TRUE(app.store.kids);
  ASSERT_TRUE(app.pin.pin_prompt);
  EXPECT_TRUE(std::holds_alternative<app::Action::LeaveKids>(app.pin.pin_prompt->action.v));
  // Without one Kids goes off at once, with the toast.
  app.pin.pin_prompt.reset();
  app.store.pin_hash.reset();
  frame();  // the PIN dialog closes
  click(1360 - 36 - 20, cy);
  EXPECT_FALSE(app.store.kids);
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, "Kids is off. No PIN is set, so anyone can leave it.");
}

TEST(HomeTexts, EmptyBandAndKids) {
  app::Catalog c;
  c.loading = true;
  EXPECT_EQ(app::home::band_empty_text(&c, "empty"), "Loading channels\xE2\x80\xA6");
  EXPECT_EQ(app::home::kids_empty_text(&c, true), "Loading what's on\xE2\x80\xA6");
  // A null catalogue counts as still loading, whatever the flag says.
  EXPECT_EQ(app::home::kids_empty_text(nullptr, false), "Loading what's on\xE2\x80\xA6");
  c.loading = false;
  EXPECT_EQ(app::home::band_empty_text(&c, "empty"), "empty");
  EXPECT_EQ(app::home::kids_empty_text(&c, false),
            "No Kids channels yet. A grown-up can pick them in Settings \xE2\x80\xBA Parental Control.");
  EXPECT_EQ(app::home::kids_empty_text(&c, true), "No guide information for the Kids channels right now.");
}

TEST_F(HomeScreen, KidsTextsAndCards) {
  app.set_kids(true);
  frame();  // no catalogue: "Loading what's on…" (drawn; the rule is the card count)
  live(3);
  frame();
  EXPECT_TRUE(app.kids_channels().empty());
  std::vector<api::Item> kids;
  for (int k = 0; k < 5; ++k) kids.push_back(chan(100 + k, "Kid " + std::to_string(k), "3"));
  // Replaces the three news channels with Kids ones, so the frames below have cards to draw.
  live(0, kids);
  for (int k = 0; k < 5; ++k) on_now(100 + k, "Cartoon");
  frame();
  // Draws the page at widths 899 and 900, one pixel apart; these frames only have to run through,
  // as nothing is checked after them.
  frame({}, 1.0 / 60, app::Rect{{0, 0}, {899, 1000}});
  frame({}, 1.0 / 60, app::Rect{{0, 0}, {900, 1000}});
}

