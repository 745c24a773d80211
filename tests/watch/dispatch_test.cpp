// The play dispatcher on a headless application: where a pick goes by the `player` setting, what
// an outside player's start leaves behind (toast, recents, the followed film), and the progress
// step that saves a followed film's place through the profile writer.
#include <gtest/gtest.h>

#include "live/fixture.hpp"
#include "mpv/api.hpp"
#include "support.hpp"
#include "support/program.hpp"

namespace tulvitv::testing {
namespace {

class Dispatch : public LiveApp {
 protected:
  struct Launch {
    std::string key, url, title;
    int64_t start;
    bool follow;
  };
  std::vector<Launch> launches;
  std::shared_ptr<player::Progress> progress = std::make_shared<player::Progress>();
  bool libmpv = true;

  void SetUp() override {
    LiveApp::SetUp();
    load(10, true);
    app.watching.mpv_available = [this]() -> std::expected<void, std::string> {
      if (libmpv) return {};
      return std::unexpected(std::string(mpv::LOAD_FAILED));
    };
    app.playback.launch_outside = [this](const std::string& k, const std::string& u, const std::string& t, int64_t s, bool f,
                                player::Buffer) -> std::expected<app::Started, std::string> {
      launches.push_back({k, u, t, s, f});
      return app::Started{"VLC", f ? progress : nullptr};
    };
  }
  std::optional<std::string> toast() const {
    if (!app.signin.toast_slot) return std::nullopt;
    return app.signin.toast_slot->first;
  }
  api::Item chan(int k) const { return channels(10)[k - 1]; }
};

TEST_F(Dispatch, OutsidePlayerGetsLiveChannelsAndFollowsFilms) {
  app.store.player = "vlc";
  app::Gui g;
  app.play_channel(g, chan(3));
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].key, "vlc");
  EXPECT_FALSE(launches[0].follow);
  EXPECT_EQ(toast(), "Playing Channel 3 in VLC");
  ASSERT_FALSE(app.store.recent.empty());
  EXPECT_EQ(app.store.recent.front().stream_id, chan(3).id);
  EXPECT_FALSE(app.playback.play_queue);
  EXPECT_FALSE(app.playback.playing);

  // A film: followed, its place saved 30 s later through the writer and once more at the end.
  app::PlayReq f = film("A Film");
  f.start_secs = 754;
  app.run(g, app::Action{app::Action::Play{f}});
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_TRUE(launches[1].follow);
  EXPECT_EQ(launches[1].start, 754);
  EXPECT_EQ(toast(), "Playing A Film in VLC");
  ASSERT_TRUE(app.playback.playing);
  EXPECT_EQ(app.playback.playing->progress, progress);

  const int64_t t0 = app.playback.playing->last_save_ms;
  {
    std::lock_guard lk(progress->m);
    progress->pos_ms = 600'000;
    progress->len_ms = 5'400'000;
  }
  app.progress_frame(g, t0 + 29'000);
  EXPECT_FALSE(app.store.resume_for("movie:9"));
  app.progress_frame(g, t0 + 30'000);
  ASSERT_TRUE(app.store.resume_for("movie:9"));
  EXPECT_EQ(app.store.resume_for("movie:9")->position_ms, 600'000);
  app.flush_saves();
  EXPECT_NE(slurp(dir / "data.json").find("600000"), std::string::npos);

  {
    std::lock_guard lk(progress->m);
    progress->pos_ms = 1'200'000;
    progress->done = true;
  }
  app.progress_frame(g, t0 + 31'000);
  EXPECT_FALSE(app.playback.playing);
  EXPECT_EQ(app.store.resume_for("movie:9")->position_ms, 1'200'000);
  app.flush_saves();
  EXPECT_NE(slurp(dir / "data.json").find("1200000"), std::string::npos);
}

// A film in an outside player that reports its place: nothing wakes the window when the report
// changes, so while the report is not done every frame asks for the next within 2 s; a window left
// alone still saves the place on time and ends the playback once the player is done.
TEST_F(Dispatch, AReportingOutsidePlayerIsLookedAtEveryTwoSeconds) {
  app.store.player = "vlc";
  app.run(app::Gui{}, app::Action{app::Action::Play{film("A Film")}});
  ASSERT_TRUE(app.playback.playing);
  app.signin.toast_slot.reset();  // the start's toast asks for frames of its own
  // (The screen's clock may ask for an earlier frame, at the minute's turn; never a later one.)
  for (int i = 0; i < 2; ++i) {
    const app::Gui g = frame({}, 2.0);
    ASSERT_TRUE(g.repaint_at) << "no frame asked for while the outside player plays";
    EXPECT_LE(*g.repaint_at - g.time, 2.0 + 1e-6);
  }

  {
    std::lock_guard lk(progress->m);
    progress->pos_ms = 90'000;
    progress->done = true;
  }
  frame({}, 2.0);
  EXPECT_FALSE(app.playback.playing) << "ended in the frame the 2-second request brought";
  EXPECT_EQ(app.store.resume_for("movie:9")->position_ms, 90'000);
}

TEST_F(Dispatch, BuiltInPlayerOrItsFailure) {
  app::Gui g;
  struct Case {
    const char* player;
    bool libmpv;
    bool queued;
    std::optional<std::string> toast;
    size_t launches;
  };
  const Case cases[] = {
      {"app", false, false, std::string(mpv::LOAD_FAILED), 0},
      {"app", true, true, std::nullopt, 0},
      {"auto", true, true, std::nullopt, 0},
      {"auto", false, false, "Playing Channel 2 in VLC", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.player) + (c.libmpv ? " with libmpv" : " without libmpv"));
    app.store.player = c.player;
    libmpv = c.libmpv;
    launches.clear();
    app.playback.play_queue.reset();
    app.signin.toast_slot.reset();
    app.play_channel(g, chan(2));
    EXPECT_EQ(app.playback.play_queue.has_value(), c.queued);
    if (c.queued) { EXPECT_EQ(app.playback.play_queue->at(0).url, app.live_req(chan(2))->url); }
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(launches.size(), c.launches);
  }
}

TEST_F(Dispatch, AFailedBuiltInOpenUnderAutoGoesOutside) {
  app.store.player = "auto";
  app::Gui g;
  app.play_channel(g, chan(4));
  ASSERT_TRUE(app.playback.play_queue);
  frame();  // the opening step: the test's player does not open
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].url, app.live_req(chan(4))->url);
  EXPECT_FALSE(app.watching.watch);
}

TEST_F(Dispatch, CatchUpUsesTheServerClock) {
  api::UserInfo u;
  u.offset = 3600;
  app.signin.user_info = u;
  EXPECT_EQ(app.play_ctx().server_offset, 3600);
  app.signin.user_info.reset();
  EXPECT_FALSE(app.play_ctx().server_offset);
}

}  // namespace
}  // namespace tulvitv::testing
