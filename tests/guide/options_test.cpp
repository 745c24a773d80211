// The guide's programme options: which rows show and what the time row says (a plain function),
// and the popup in headless frames: the remote's Up and Down inside it and a programme that ends
// while it shows.
#include "live/fixture.hpp"

#include "app/guide/guide.hpp"
#include "app/guide/rules.hpp"
#include "app/kit/focus.hpp"
#include "support/tz.hpp"

using namespace tulvitv;
using app::Key;
using app::guide::Act;
using app::guide::OptionFacts;
using app::guide::Row;
namespace guide = tulvitv::app::guide;

namespace {

// 2026-12-14 10:45 UTC.
constexpr int64_t kNow = 1'797'206'400 + 10 * 3600 + 45 * 60;
constexpr int64_t kDay = 86'400;

api::Programme news(int64_t start, int64_t stop) {
  api::Programme p;
  p.title = "Evening News";
  p.start = start;
  p.stop = stop;
  return p;
}

std::vector<std::string> labels(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.label);
  return out;
}

}  // namespace

TEST(GuideOptions, RowsFollowTheProgrammesTime) {
  tulvitv::testing::TzGuard tz("UTC");
  OptionFacts f;
  f.catchup_days = 3;
  f.signed_in = true;
  f.record_label = "Record";
  // 90 minutes, 15 in: on now.
  const auto on_now = news(kNow - 15 * 60, kNow + 75 * 60);
  EXPECT_EQ(guide::tag(guide::time_state(on_now, kNow)), "ON NOW");
  EXPECT_EQ(guide::time_line(on_now), "Dec 14, 2026 10:30 AM \xE2\x80\x93 12:00 PM  \xC2\xB7  90 min");
  const std::vector<Row> rows = guide::option_rows(on_now, kNow, kNow, f);
  EXPECT_EQ(labels(rows), (std::vector<std::string>{"Watch Channel", "Start Over", "Record", "Add to Favorites",
                                                    "Watch in Multiscreen", "Close"}));
  EXPECT_TRUE(rows[0].primary);
  EXPECT_EQ(rows[0].icon, 8);
  EXPECT_EQ(rows[1].icon, 7);
  EXPECT_EQ(rows[2].icon, 1);
  EXPECT_EQ(rows[3].icon, 5);
  EXPECT_EQ(rows[4].icon, 2);
  // Without catch-up: no Start Over.
  f.catchup_days = 0;
  EXPECT_EQ(labels(guide::option_rows(on_now, kNow, kNow, f)),
            (std::vector<std::string>{"Watch Channel", "Record", "Add to Favorites", "Watch in Multiscreen", "Close"}));
  f.catchup_days = 3;

  // Ended two days ago: catch-up; four days ago (before the archive): a label, not a button.
  const auto two_days = news(kNow - 2 * kDay - 3600, kNow - 2 * kDay);
  EXPECT_EQ(guide::tag(guide::time_state(two_days, kNow)), "EARLIER");
  EXPECT_EQ(guide::option_rows(two_days, kNow, kNow, f)[1], (Row{Act::CatchUp, "Play Catch-Up", 7, false, true}));
  const auto four_days = news(kNow - 4 * kDay - 3600, kNow - 4 * kDay);
  EXPECT_EQ(guide::option_rows(four_days, kNow, kNow, f)[1],
            (Row{Act::NoCatchUp, "Not available in catch-up", 255, false, false}));
  // The archive is judged on the clock read again: a programme just past it by then has no row.
  const auto edge = news(kNow - 3 * kDay, kNow - 3 * kDay + 1800);
  EXPECT_EQ(guide::option_rows(edge, kNow, kNow, f)[1].act, Act::CatchUp);
  EXPECT_EQ(guide::option_rows(edge, kNow, kNow + 1, f)[1].act, Act::NoCatchUp);

  // To come: Remind Me, no catch-up row.
  const auto tomorrow = news(kNow + kDay, kNow + kDay + 1800);
  EXPECT_EQ(guide::tag(guide::time_state(tomorrow, kNow)), "UPCOMING");
  EXPECT_EQ(labels(guide::option_rows(tomorrow, kNow, kNow, f)),
            (std::vector<std::string>{"Watch Channel", "Remind Me", "Record", "Add to Favorites",
                                      "Watch in Multiscreen", "Close"}));

  // 59 seconds make 0 minutes.
  EXPECT_EQ(guide::time_line(news(kNow, kNow + 59)), "Dec 14, 2026 10:45 AM \xE2\x80\x93 10:45 AM  \xC2\xB7  0 min");
}

TEST(GuideOptions, RecordingAndFavouriteRows) {
  const auto p = news(kNow - 600, kNow + 1200);
  auto has = [&](const OptionFacts& f, std::string_view label) {
    for (const Row& r : guide::option_rows(p, kNow, kNow, f))
      if (r.label == label) return true;
    return false;
  };
  OptionFacts f;
  f.signed_in = true;
  f.record_label = "Record";
  EXPECT_TRUE(has(f, "Record"));
  f.signed_in = false;  // nobody signed in
  EXPECT_FALSE(has(f, "Record"));
  EXPECT_TRUE(has(f, "Watch Channel"));
  f.signed_in = true;
  f.adult = true;  // an adult channel while locked
  EXPECT_FALSE(has(f, "Record"));
  EXPECT_TRUE(has(f, "Watch Channel"));
  f.unlocked = true;
  EXPECT_TRUE(has(f, "Record"));
  f.record_label.reset();  // the recorder offers nothing
  EXPECT_FALSE(has(f, "Record"));

  f.favourite = true;
  EXPECT_TRUE(has(f, "Remove from Favorites"));
  f.kids = true;  // Kids mode always adds
  EXPECT_TRUE(has(f, "Add to Favorites"));
  EXPECT_FALSE(has(f, "Remove from Favorites"));
}

TEST(GuideOptions, WidthAndColumns) {
  EXPECT_EQ(guide::options_width(1360, false), 420);
  EXPECT_EQ(guide::options_width(1360, true), 640);
  EXPECT_EQ(guide::options_width(400, false), 332);
  EXPECT_EQ(guide::option_button_w(640, true), 316);
  EXPECT_EQ(guide::option_button_w(420, false), 420);
  // Up and Down among n buttons, clamped; Down wins.
  EXPECT_EQ(guide::option_focus(5, 6, false, true), 5u);
  EXPECT_EQ(guide::option_focus(5, 6, true, false), 4u);
  EXPECT_EQ(guide::option_focus(0, 6, true, false), 0u);
  EXPECT_EQ(guide::option_focus(2, 6, true, true), 3u);
  EXPECT_EQ(guide::option_focus(2, 6, false, false), 2u);
}

namespace {

class OptionsPopup : public tulvitv::testing::LiveApp {
 protected:
  int64_t clock = kNow;
  void SetUp() override {
    LiveApp::SetUp();
    app.shell.screen = app::Screen::Guide;
    app.guide.guide_now = [this] { return clock; };
    app.shell.tv_layout = true;
    load(10, /*signed_in=*/true);
    app.catalog.listings[1003] = {news(kNow - 600, kNow + 600)};
    app.catalog.listings_asked.insert(1003);
    frame();
    app.guide.guide_target = std::pair{int64_t{1003}, news(kNow - 600, kNow + 600)};
    frame();
    frame();
  }
  ImGuiWindow* popup() { return ImGui::FindWindowByName("##guide-options"); }
  ImGuiID button(const char* label) { return popup()->GetID(label); }
  ImGuiID nav() { return ImGui::GetCurrentContext()->NavId; }
  void press(Key k) {
    frame({k});
    frame();
  }
};

}  // namespace

TEST_F(OptionsPopup, RemoteStepsInsideThePopup) {
  ASSERT_TRUE(popup());
  app::kit::give_focus(button("Close"), popup());
  frame();
  ASSERT_EQ(nav(), button("Close"));
  press(Key::ArrowDown);
  EXPECT_EQ(nav(), button("Close"));
  press(Key::ArrowUp);
  EXPECT_EQ(nav(), button("Watch in Multiscreen"));
  for (Key k : {Key::ArrowLeft, Key::ArrowRight, Key::ArrowLeft}) {
    press(k);
    EXPECT_EQ(nav(), button("Watch in Multiscreen"));
  }
  for (int i = 0; i < 10; ++i) press(Key::ArrowUp);
  EXPECT_EQ(nav(), button("Watch Channel"));
  EXPECT_TRUE(app.guide.guide_target);
  // OK on Close: the popup closes, nothing plays, the focus is back on the guide.
  app::kit::give_focus(button("Close"), popup());
  frame();
  press(Key::Enter);
  frame();
  EXPECT_FALSE(app.guide.guide_target);
  EXPECT_TRUE(opened.empty());
}

TEST_F(OptionsPopup, ProgrammeEndingWhileShownTurnsEarlier) {
  ASSERT_TRUE(popup());
  EXPECT_TRUE(app::focus::known(button("Start Over")));
  clock = kNow + 601;  // it has ended
  frame();
  frame();
  EXPECT_TRUE(app::focus::known(button("Play Catch-Up")));
  EXPECT_FALSE(app::focus::known(button("Start Over")));
}

TEST_F(OptionsPopup, ChannelLeavingTheCatalogueClosesIt) {
  ASSERT_TRUE(app::focus::modal_open());
  load(2, /*signed_in=*/true);  // channel 3 is gone
  frame();
  frame();
  EXPECT_FALSE(app.guide.guide_target);
  EXPECT_FALSE(app::focus::modal_open());
}
