// The fake provider's media: the streams tests of the player and recorder rely on.
#include <gtest/gtest.h>

#include <chrono>

#include "api/types.hpp"
#include "fake_provider.hpp"
#include "http.hpp"

using namespace tulvitv;

namespace {

void close_idle() {
  size_t keep = http::idle_connections();
  http::set_idle_connections(0);
  http::set_idle_connections(keep);
}

}  // namespace

TEST(FakeMedia, LiveIsEndlessMpegTsAndFilesAreFinite) {
  fake::Server server(fake::Config{});
  ASSERT_GT(server.start(), 0);
  api::Account a{server.base(), "user", "pass"};

  http::Request rq;
  rq.url = a.live_url(1, "ts");
  std::string got;
  const size_t segment = fake::media_file("ts").size();
  ASSERT_GT(segment, 0u) << "ffmpeg could not make the test stream";
  EXPECT_EQ(segment % 188, 0u);
  rq.on_body = [&](std::string_view piece) {
    got.append(piece);
    return got.size() < segment + 188 * 100;  // more than one pass over the looped segment
  };
  auto live = http::perform(rq);
  ASSERT_TRUE(live) << live.error().detail;
  ASSERT_TRUE(live->stopped);
  for (size_t at = 0; at + 188 <= got.size(); at += 188) ASSERT_EQ(got[at], 0x47) << at;

  auto movie = http::get(a.movie_url(100001, "mp4"));
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->status, 200);
  EXPECT_EQ(movie->body.substr(4, 4), "ftyp");
  auto episode = http::get(a.episode_url(5001101, "mkv"));
  ASSERT_TRUE(episode);
  EXPECT_EQ(episode->body.substr(0, 4), "\x1A\x45\xDF\xA3");  // Matroska
  auto wrong = http::get(api::Account{server.base(), "user", "nope"}.movie_url(1, ""));
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  close_idle();
}

TEST(FakeMedia, LiveStreamDropsWhenAsked) {
  fake::Config c;
  c.drop_after_s = 1;
  fake::Server server(c);
  ASSERT_GT(server.start(), 0);
  http::Request rq;
  rq.url = api::Account{server.base(), "user", "pass"}.live_url(1, "ts");
  size_t bytes = 0;
  rq.on_body = [&](std::string_view piece) {
    bytes += piece.size();
    return true;
  };
  auto began = std::chrono::steady_clock::now();
  auto r = http::perform(rq);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  ASSERT_FALSE(r);  // a chunked body cut off is a failed read
  EXPECT_TRUE(r.error().answered);
  EXPECT_GT(bytes, 0u);
  close_idle();
}

// The lists are made once and kept compressed as well: asked with or without gzip, a client gets
// the same answer as the one the benchmarks build directly, never compressed twice.
TEST(FakeMedia, ListsAnswerTheSameWithAndWithoutGzip) {
  fake::Config c;
  c.channels = 3000;
  fake::Server server(c);
  ASSERT_GT(server.start(), 0);
  c.base = server.base();
  for (std::string_view action : {"get_live_streams", "get_vod_streams", "get_live_categories"}) {
    SCOPED_TRACE(action);
    const std::string url = server.base() + "/player_api.php?username=user&password=pass&action=" + std::string(action);
    const std::string want = action == "get_live_streams"  ? fake::live_streams(c)
                             : action == "get_vod_streams" ? fake::vod_streams(c)
                                                           : fake::live_categories(c);
    for (bool gzip : {true, false}) {
      http::Request rq;
      rq.url = url;
      rq.accept_gzip = gzip;
      auto got = http::perform(rq);
      ASSERT_TRUE(got) << got.error().detail;
      EXPECT_EQ(got->status, 200);
      EXPECT_EQ(got->body, want) << (gzip ? "with gzip" : "plain");
    }
  }
  close_idle();
}
