// The most recently watched channel started by the first good Live catalogue of a run, through the
// reply channel and the frame loop, checked on the watching screen's own tiles.
#include <gtest/gtest.h>

#include "api/pool.hpp"
#include "app_support.hpp"

using namespace tulvitv::testing;
namespace api = tulvitv::api;
namespace store = tulvitv::store;

namespace {

class LastChannel : public WatchApp {
 protected:
  std::optional<api::Sender<api::Resp>> tx;

  void SetUp() override {
    WatchApp::SetUp();
    auto [t, r] = api::channel<api::Resp>();
    tx = std::move(t);
    app.replies = std::move(r);
    app.watching.mpv_available = [] { return std::expected<void, std::string>{}; };
    app.shell.screen = tulvitv::app::Screen::Home;
    app.store.start_last_channel = true;
    app.store.recent = {recent(1003), recent(1006)};  // newest first
  }
  static store::Recent recent(int64_t id) {
    store::Recent r;
    r.stream_id = id;
    r.name = "Channel " + std::to_string(id - 1000);
    return r;
  }
  // Channel 5 is in the adult category.
  void live_reply(bool ok) {
    api::Resp::Catalog c;
    c.kind = api::Kind::Live;
    if (ok) c.result = api::CatalogLists{{{"1", "News"}, {"2", "Adult Night"}}, numbered(8, {5})};
    else c.result = std::unexpected(std::string("The provider is down"));
    tx->send(api::Resp{std::move(c)});
    for (int i = 0; i < 3; ++i) frame();
  }
  std::optional<int64_t> playing() const {
    if (!app.watching.watch || app.watching.watch->tiles.empty()) return std::nullopt;
    return app.watching.watch->tiles[0].live_id();
  }
};

}  // namespace

TEST_F(LastChannel, TheFirstGoodLiveReplyPlaysTheMostRecentChannelOnce) {
  live_reply(false);
  EXPECT_FALSE(app.watching.watch);  // a failed catalogue starts nothing
  live_reply(true);
  EXPECT_EQ(playing(), 1003);
  ASSERT_EQ(players.size(), 1u);
  // The fresh answer after a saved copy does not start it again.
  app.end_watch();
  live_reply(true);
  EXPECT_FALSE(app.watching.watch);
  EXPECT_EQ(players.size(), 1u);
}

TEST_F(LastChannel, AnAdultRecentChannelLeavesTheListFirst) {
  app.store.recent = {recent(1005), recent(1003)};
  live_reply(true);
  ASSERT_EQ(app.store.recent.size(), 1u);  // channel 5 is in the adult category
  EXPECT_EQ(playing(), 1003);
}

TEST_F(LastChannel, APlayerLibraryThatFailedStartsNothing) {
  app.watching.mpv_available = [] { return std::expected<void, std::string>(std::unexpected(std::string("no library"))); };
  live_reply(true);
  EXPECT_FALSE(app.watching.watch);
  EXPECT_FALSE(app.intake.last_channel_due);
}
