// The Full Guide through `App::update` without a window, with the keys going through the window's
// input path and the guide's clock fixed: listing requests, the page keys, the number entry, the
// remote's OK and held OK, the options popup's focus return, the edge steps and the time steps.
#include "live/fixture.hpp"

#include "app/guide/guide.hpp"
#include "app/guide/rules.hpp"
#include "app/kit/focus.hpp"
#include "guide/programmes.hpp"

using namespace tulvitv;
using app::Key;
using app::Screen;
namespace guide = tulvitv::app::guide;

using tulvitv::testing::id_of;
using tulvitv::testing::prog;

namespace {

// 2026-12-14 10:47 UTC: the wide window runs from 10:00.
constexpr int64_t NOW = 1'797'206'400 + 10 * 3600 + 47 * 60;
constexpr int64_t SLOT_NOW = NOW - 17 * 60;  // 10:30
constexpr int64_t DAY = 86'400;

// Half-hour programmes from three days before now to two days after.
std::vector<api::Programme> half_hours() {
  std::vector<api::Programme> ps;
  for (int64_t t = SLOT_NOW - 3 * DAY; t < SLOT_NOW + 2 * DAY; t += 1800)
    ps.push_back(prog(t, t + 1800, "Show at " + std::to_string(t)));
  return ps;
}

ImGuiWindow* rows_window() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("/guide-rows_") != std::string_view::npos) return w;
  return nullptr;
}

ImGuiID nav() { return ImGui::GetCurrentContext()->NavId; }

class GuideApp : public tulvitv::testing::LiveApp {
 protected:
  app::Rect size{{0, 0}, {1360, 820}};

  void SetUp() override {
    LiveApp::SetUp();
    app.shell.screen = Screen::Guide;
    app.guide.guide_now = [] { return NOW; };
  }
  // `n` channels (every tenth adult, hidden in All Channels while locked), each with a listing.
  void guide_of(int n, bool signed_in = true) {
    load(n, signed_in);
    for (const api::Item& it : app.catalog.catalogs[api::Kind::Live].items) {
      app.catalog.listings_asked.insert(it.id);
      app.catalog.listings[it.id] = half_hours();
    }
  }
  app::Gui step(std::vector<Key> keys = {}, double dt = 1.0 / 60) { return frame(std::move(keys), dt, size); }
  void press(Key k) {
    step({k});
    step();
  }
  // The remote's focus on the programme of channel `k` that runs at `t`, through the guide's own
  // focus request.
  void focus_on(int k, int64_t t) {
    app.guide.guide_ask = guide::FocusAsk{id_of(k), t};
    step();
    step();
  }
  ImGuiID cell(int k, int64_t start) { return guide::programme_cell_id(rows_window(), id_of(k), start); }
  ImGuiID channel_cell(int k) { return guide::channel_cell_id(rows_window(), id_of(k)); }
  float pitch() const { return guide::row_pitch(ImGui::GetStyle().ItemSpacing.y); }
};

}  // namespace

TEST_F(GuideApp, FirstFrameAsksAtMost24Listings) {
  size = {{0, 0}, {1360, 2600}};  // room for more than 30 rows
  load(40, /*signed_in=*/true);
  step();
  ASSERT_TRUE(rows_window());
  ASSERT_GE(rows_window()->Size.y / pitch(), 30.0f);
  EXPECT_EQ(listing_asks(), 24u);
  EXPECT_EQ(app.catalog.listings_pending, 24u);
  // Nothing more while 24 are out; the next rows ask once replies came back.
  step();
  EXPECT_EQ(listing_asks(), 24u);
  app.catalog.listings_pending = 0;
  app.catalog.outbox.clear();
  step();
  EXPECT_GT(listing_asks(), 0u);
  EXPECT_LE(listing_asks(), 24u);
}

TEST_F(GuideApp, RowsWithoutListingsSayWhy) {
  load(5, /*signed_in=*/false);
  step();
  // Without an account the rows are marked as asked and nothing is sent.
  EXPECT_EQ(listing_asks(), 0u);
  EXPECT_TRUE(app.catalog.listings_asked.contains(id_of(1)));
  EXPECT_EQ(app.catalog.listings_pending, 0u);
}

TEST_F(GuideApp, EnteringPutsTheCurrentRowOnTop) {
  guide_of(200);
  app.catalog.live_channel = id_of(101);  // row 90: ten adult channels come before it
  step();
  step();
  EXPECT_EQ(rows_window()->Scroll.y, 90 * pitch());
}

TEST_F(GuideApp, PageKeysMoveTheFocusByAPageAtTheSameTime) {
  app.shell.tv_layout = true;
  guide_of(120);
  step();
  // Row 3 is channel 3; its programme at 11:00.
  focus_on(3, SLOT_NOW + 1800);
  ASSERT_EQ(nav(), cell(3, SLOT_NOW + 1800));
  const size_t page = static_cast<size_t>(rows_window()->Size.y / pitch());
  ASSERT_GE(page, 2u);
  // Both keys together do nothing.
  step({Key::PageUp, Key::PageDown});
  step();
  step();
  EXPECT_EQ(nav(), cell(3, SLOT_NOW + 1800));

  press(Key::PageDown);
  step();
  // Row 3 + page, skipping the adult channel 10 (and 20 when the page is long).
  const app::ItemView& list = *app.live_channels(false);
  const int64_t id = list[2 + page].id;
  EXPECT_EQ(nav(), guide::programme_cell_id(rows_window(), id, SLOT_NOW + 1800));
  EXPECT_EQ(app.catalog.live_channel, id);
  // Page Up on the first page stops at row 0.
  press(Key::PageUp);
  step();
  press(Key::PageUp);
  step();
  EXPECT_EQ(nav(), cell(1, SLOT_NOW + 1800));
}

TEST_F(GuideApp, TypedNumberPutsItsRowOnTopAndFocusesItsChannel) {
  app.shell.tv_layout = true;
  guide_of(120);
  step();
  press(Key::Num4);
  press(Key::Num7);
  step({}, 1.6);  // the entry completes 1.5 s after the last digit
  step();
  EXPECT_EQ(app.catalog.live_channel, id_of(47));
  // Row 42: channels 10, 20, 30 and 40 are adult and hidden.
  EXPECT_EQ(rows_window()->Scroll.y, 42 * pitch());
  EXPECT_EQ(nav(), channel_cell(47));
  EXPECT_TRUE(opened.empty());
}

TEST_F(GuideApp, RemoteOkPlaysNowOrCatchUpAndOpensOptionsOtherwise) {
  app.shell.tv_layout = true;
  guide_of(20);
  step();
  // On now: the channel plays.
  focus_on(3, NOW);
  ASSERT_EQ(nav(), cell(3, SLOT_NOW));
  press(Key::Enter);
  step();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("/1003."), std::string::npos) << opened[0];
  EXPECT_EQ(opened[0].find("timeshift"), std::string::npos);

  // Two days back on a channel keeping three: catch-up.
  app.end_watch();
  app.guide.guide_offset = -96;
  step();
  focus_on(3, NOW - 2 * DAY);
  ASSERT_EQ(nav(), cell(3, SLOT_NOW - 2 * DAY));
  press(Key::Enter);
  step();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[1].find("/timeshift/"), std::string::npos) << opened[1];

  // Tomorrow: the options popup, nothing plays.
  app.end_watch();
  app.guide.guide_offset = 48;
  step();
  focus_on(3, NOW + DAY);
  press(Key::Enter);
  step();
  EXPECT_EQ(opened.size(), 2u);
  ASSERT_TRUE(app.guide.guide_target);
  EXPECT_EQ(app.guide.guide_target->first, id_of(3));
  EXPECT_EQ(app.guide.guide_target->second.start, SLOT_NOW + DAY);
}

TEST_F(GuideApp, HeldOkOpensOptionsAndEscapeReturnsTheFocus) {
  app.shell.tv_layout = true;
  guide_of(20);
  step();
  focus_on(4, NOW);
  const ImGuiID opener = cell(4, SLOT_NOW);
  ASSERT_EQ(nav(), opener);
  // OK held past half a second: the options, not the channel.
  step({Key::Enter}, 0.3);
  step({Key::Enter}, 0.3);
  step({Key::Enter}, 0.3);
  step();
  step();
  EXPECT_TRUE(opened.empty());
  ASSERT_TRUE(app.guide.guide_target);
  EXPECT_EQ(app.guide.guide_target->first, id_of(4));
  EXPECT_TRUE(app::focus::modal_open());
  // Escape closes it and the focus goes back to the cell; the guide is not left.
  press(Key::Escape);
  step();
  EXPECT_FALSE(app.guide.guide_target);
  EXPECT_FALSE(app::focus::modal_open());
  EXPECT_EQ(app.shell.screen, Screen::Guide);
  EXPECT_EQ(nav(), opener);
}

TEST_F(GuideApp, EdgeStepsMoveTheWindowBySlot) {
  app.shell.tv_layout = true;
  load(3, /*signed_in=*/true);
  // The wide window runs from 10:00 for 10,400 s (to 12:53:20) at 1360 × 820.
  const int64_t start = SLOT_NOW - 1800;
  // Channel 1: a programme running past the window's end. Channel 2: one ending inside it,
  // then a gap before the next. Channel 3: nothing before the window.
  app.catalog.listings[id_of(1)] = {prog(start - 3600, start + 1800), prog(start + 1800, start + 9000),
                            prog(start + 9000, start + 20000)};
  app.catalog.listings[id_of(2)] = {prog(start - 3600, start + 1800), prog(start + 1800, start + 9600),
                            prog(start + 10'600, start + 12'000)};
  app.catalog.listings[id_of(3)] = {prog(start, start + 3600), prog(start + 3600, start + 7200)};
  step();
  ASSERT_EQ(guide::window(app::live::Geometry::Wide, NOW, 0, 0, 0).start, start);

  // Right on a last cell that runs past the end: the window moves on and the focus stays.
  focus_on(1, start + 9000);
  ASSERT_EQ(nav(), cell(1, start + 9000));
  press(Key::ArrowRight);
  step();
  EXPECT_EQ(app.guide.guide_offset, 1);
  EXPECT_EQ(nav(), cell(1, start + 9000));

  // Right on a last cell that ends inside the window: the programme at or after its end.
  app.guide.guide_offset = 0;
  step();
  focus_on(2, start + 9000);
  ASSERT_EQ(nav(), cell(2, start + 1800));
  press(Key::ArrowRight);
  step();
  EXPECT_EQ(app.guide.guide_offset, 1);
  EXPECT_EQ(nav(), cell(2, start + 10'600));

  // Left on the first cell with nothing before the window: the window stays.
  app.guide.guide_offset = 0;
  step();
  focus_on(3, start);
  ASSERT_EQ(nav(), cell(3, start));
  press(Key::ArrowLeft);
  step();
  EXPECT_EQ(app.guide.guide_offset, 0);

  // Left on the first cell of channel 1, which starts before the window: one slot back, same
  // programme.
  focus_on(1, start);
  ASSERT_EQ(nav(), cell(1, start - 3600));
  press(Key::ArrowLeft);
  step();
  EXPECT_EQ(app.guide.guide_offset, -1);
  EXPECT_EQ(nav(), cell(1, start - 3600));
}

TEST_F(GuideApp, RightFromTheChannelLandsOnNow) {
  app.shell.tv_layout = true;
  guide_of(5);
  step();
  app.guide.guide_ask = guide::FocusAsk{id_of(2), std::nullopt};
  step();
  step();
  ASSERT_EQ(nav(), channel_cell(2));
  press(Key::ArrowRight);
  step();
  EXPECT_EQ(nav(), cell(2, SLOT_NOW));
}

TEST_F(GuideApp, StepButtonsMoveTheWindowTwoHours) {
  guide_of(5);
  step();
  ImGuiWindow* central = ImGui::FindWindowByName("##central");
  ASSERT_TRUE(central);
  auto click = [&](const char* label) {
    const auto at = app::focus::where(central->GetID(label));
    ASSERT_TRUE(at) << label;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((at->first.x + at->second.x) / 2, (at->first.y + at->second.y) / 2);
    step();
    io.MouseDown[0] = true;
    step();
    io.MouseDown[0] = false;
    step();
  };
  click("Earlier");
  click("Earlier");
  EXPECT_EQ(app.guide.guide_offset, -8);
  click("Later");
  EXPECT_EQ(app.guide.guide_offset, -4);
  click("Now");
  EXPECT_EQ(app.guide.guide_offset, 0);
  // The offset outlives leaving the guide.
  click("Later");
  app.shell.screen = Screen::Live;
  step();
  app.shell.screen = Screen::Guide;
  step();
  EXPECT_EQ(app.guide.guide_offset, 4);
}
