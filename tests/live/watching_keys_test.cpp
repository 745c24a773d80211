// Watch TV with the watching screen over it, driven through the window's input path: while the
// picture covers the window the list beneath takes no keys, and the watching screen's own keys
// (Space, Enter, Escape) act once.
#include "fixture.hpp"

#include "app/kit/focus.hpp"
#include "app/live/rules.hpp"
#include "app/watch/watch.hpp"
#include "store/store.hpp"

using namespace tulvitv;
using namespace tulvitv::testing;
using app::Key;

namespace {

// A player that obeys "cycle pause" and records every command.
struct Log {
  app::watch::PlayerState st;
  std::vector<std::vector<std::string>> cmds;
  size_t pauses() const {
    size_t n = 0;
    for (auto& c : cmds) n += c.size() == 2 && c[0] == "cycle" && c[1] == "pause";
    return n;
  }
};

class FakePlayer final : public app::watch::Player {
 public:
  explicit FakePlayer(std::shared_ptr<Log> l) : l_(std::move(l)) {}
  mpv::Polled poll() override { return {}; }
  const app::watch::PlayerState& state() const override { return l_->st; }
  void cmd(const std::vector<std::string>& a) override {
    l_->cmds.push_back(a);
    if (a.size() == 2 && a[0] == "cycle" && a[1] == "pause") l_->st.paused = !l_->st.paused;
  }
  void set(const std::string&, const std::string&) override {}
  void set_pos(double p) override { l_->st.pos = p; }

 private:
  std::shared_ptr<Log> l_;
};

class Watching : public LiveApp {
 protected:
  std::shared_ptr<Log> log;

  void SetUp() override {
    LiveApp::SetUp();
    app.watching.open_player = [this](const app::PlayReq& r, bool) -> std::expected<std::unique_ptr<app::watch::Player>, std::string> {
      opened.push_back(r.url);
      log = std::make_shared<Log>();
      log->st.pos = 5;
      log->st.buffering = false;
      return std::make_unique<FakePlayer>(log);
    };
  }

  // A new application on an empty profile, for the next case of a table.
  void fresh() {
    app.flush_saves();
    app = app::App{};
    opened.clear();
    env.reset();
    std::filesystem::remove(dir / "data.json");
    TearDown();
    SetUp();
  }

  // Channel 2 selected and playing, the picture covering the window.
  void watch_channel_2() {
    load(30, /*signed_in=*/true);
    frame();
    frame();
    if (app.shell.tv_layout) {
      // The remote's focus on the current channel's row.
      ASSERT_TRUE(app.live.row_focus);
      app::kit::give_focus(app.live.row_focus->id, app.live.row_focus->window);
      frame();
    }
    tap(Key::ArrowDown);
    tap(Key::Enter);
    // The remote's OK presses the focused row on the frame after it; the next frame opens it.
    if (app.shell.tv_layout) frame();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(app.watching.watch);
    ASSERT_EQ(app.catalog.live_channel, id_of(2));
    for (int i = 0; i < 5; ++i) frame();
  }
};

}  // namespace

TEST_F(Watching, DigitsAndArrowsChangeNothingUnderneath) {
  for (bool tv : {false, true}) {
    SCOPED_TRACE(tv ? "TV layout" : "desktop");
    fresh();
    app.shell.tv_layout = tv;
    watch_channel_2();
    tap(Key::Num5);
    tap(Key::ArrowDown);
    tap(Key::ArrowDown);
    EXPECT_FALSE(app.live.number_entry);
    EXPECT_EQ(app.catalog.live_channel, id_of(2));
    EXPECT_EQ(app.watching.watch->digits, "5");  // the watching screen's own number tag took the digit
  }
}

TEST_F(Watching, SpacePausesOnceAndEnterNeverPauses) {
  watch_channel_2();
  tap(Key::Space);
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_EQ(log->pauses(), 1u);
  EXPECT_TRUE(log->st.paused);
  tap(Key::Space);
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_EQ(log->pauses(), 2u);
  EXPECT_FALSE(log->st.paused);

  tap(Key::Enter);
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_EQ(log->pauses(), 2u);
  EXPECT_FALSE(log->st.paused);
  EXPECT_EQ(opened.size(), 1u);  // the row beneath was not played again
}

TEST_F(Watching, TvEscapeReleasesFocusThenLeaves) {
  app.shell.tv_layout = true;
  watch_channel_2();
  // The first Escape at most releases a focus; by the second the watching screen is gone.
  tap(Key::Escape);
  for (int i = 0; i < 3; ++i) frame();
  tap(Key::Escape);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(app.watching.watch);
  EXPECT_EQ(app.shell.screen, app::Screen::Live);  // back on Watch TV, not Home
}

// Desktop Watch TV: Enter plays the selected row whatever arrows came before, on a wide window
// and on a phone-shaped one.
TEST_F(Watching, EnterAfterAnyNumberOfArrowsPlaysTheSelectedRow) {
  for (app::Rect size : {app::Rect{{0, 0}, {1360, 820}}, app::Rect{{0, 0}, {390, 800}}}) {
    for (int downs = 0; downs <= 3; ++downs) {
      SCOPED_TRACE(std::to_string(int(size.width())) + " wide, " + std::to_string(downs) + " arrows");
      fresh();
      load(30, /*signed_in=*/true);
      auto press = [&](std::vector<Key> k) { frame(std::move(k), 1.0 / 60, size); };
      press({});
      press({});
      for (int i = 0; i < downs; ++i) {
        press({Key::ArrowDown});
        press({});
      }
      press({Key::Enter});
      press({});
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_NE(opened[0].find("/" + std::to_string(id_of(1 + downs)) + "."), std::string::npos) << opened[0];
    }
  }
}

// The first-run step draws inside its own panel: the toolkit's fallback window never shows.
TEST_F(Watching, FirstRunShowsNoToolkitWindow) {
  load(30, /*signed_in=*/true);
  app.shell.screen = app::Screen::Home;
  app.first_run.firstrun.emplace();
  app.first_run.firstrun->started = true;  // no lookup; one proposed channel
  app.first_run.firstrun->ids = {app.catalog.catalogs[api::Kind::Live].items.front().id};
  frame();
  frame();
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    EXPECT_FALSE(std::string_view(w->Name) == "Debug##Default" && w->Active);
}

// TV layout: Back from a focused row climbs to the mode switch, the next Back goes Home.
TEST_F(Watching, TvBackClimbsToTheSwitchThenGoesHome) {
  app.shell.tv_layout = true;
  load(30);
  frame();
  frame();
  ASSERT_TRUE(app.live.row_focus);
  app::kit::give_focus(app.live.row_focus->id, app.live.row_focus->window);
  frame();
  frame();
  ASSERT_EQ(ImGui::GetCurrentContext()->NavId, app.live.row_focus->id);
  tap(Key::Escape);
  frame();
  EXPECT_EQ(app.shell.screen, app::Screen::Live);
  auto seg = app.live.mode_switch;
  ASSERT_TRUE(seg);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, seg->id);
  tap(Key::Escape);
  frame();
  EXPECT_EQ(app.shell.screen, app::Screen::Home);
}

// TV layout with a focused row and nothing changing: the window asks for no frame before the
// next minute (the clock's repaint), so it sleeps.
TEST_F(Watching, TvFocusedRowLetsTheWindowSleepUntilTheMinute) {
  app.shell.tv_layout = true;
  load(30);
  for (app::Rect size : {app::Rect{{0, 0}, {1920, 1080}}, app::Rect{{0, 0}, {1360, 820}}}) {
    SCOPED_TRACE(std::to_string(int(size.width())) + " wide");
    for (int i = 0; i < 3; ++i) frame({}, 1.0 / 60, size);
    ASSERT_TRUE(app.live.row_focus);
    app::kit::give_focus(app.live.row_focus->id, app.live.row_focus->window);
    for (int i = 0; i < 30; ++i) frame({}, 1.0 / 60, size);
    ASSERT_NE(ImGui::GetCurrentContext()->NavId, 0u);
    auto to_minute = [] { return 60.0 - double(store::now_ms() % 60'000) / 1000.0; };
    const double before = to_minute();
    app::Gui g = frame({}, 1.0 / 60, size);
    const double after = to_minute();
    ASSERT_TRUE(g.repaint_at) << "the clock is never redrawn";
    EXPECT_GE(*g.repaint_at - g.time, std::min(before, after) - 0.5) << "an idle window keeps drawing";
    EXPECT_LE(*g.repaint_at - g.time, 60.5);
  }
}

// TV layout: from a focused row, Up and Right reach the nearest widget of the screen itself (the
// mode switch above the list, "Watch" in the pane beside it) before anything in the top bar.
TEST_F(Watching, TvArrowsStayOnTheScreenBeforeTheTopBar) {
  app.shell.tv_layout = true;
  load(30);
  frame();
  frame();
  ASSERT_TRUE(app.live.row_focus);
  const ImGuiID row = app.live.row_focus->id;
  auto focus_row = [&] {
    app::kit::give_focus(app.live.row_focus->id, app.live.row_focus->window);
    frame();
    frame();
    ASSERT_EQ(ImGui::GetCurrentContext()->NavId, row);
  };
  const auto row_rect = app::focus::where(row);
  ASSERT_TRUE(row_rect);
  const float bar_bottom = 72;  // the top bar's widgets all lie above this line
  struct Case {
    Key key;
    const char* what;
  };
  for (Case c : {Case{Key::ArrowUp, "Up reaches the mode switch"}, Case{Key::ArrowRight, "Right reaches Watch"}}) {
    focus_row();
    tap(c.key);
    frame();
    frame();
    const ImGuiID now = ImGui::GetCurrentContext()->NavId;
    ASSERT_NE(now, row) << c.what;
    auto at = app::focus::where(now);
    ASSERT_TRUE(at) << c.what;
    EXPECT_GT(at->first.y, bar_bottom) << c.what << ": the focus went to the top bar";
    if (c.key == Key::ArrowUp) { EXPECT_LT(at->second.y, row_rect->first.y + 1) << c.what; }
    else EXPECT_GT(at->first.x, row_rect->second.x - 1) << c.what;
  }
}
