// The order of start-up, through the real program (under xvfb-run): the picture cache and the
// logo matcher are in place before the demo's content or the account's first catalogue, so that
// what those hand them at start (the demo's channels to match, the account's pictures to fetch
// ahead) is not lost. Each run waits for what its loopback server should see, then ends the
// program as the window's close does.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "fake_provider.hpp"
#include "support/local_server.hpp"
#include "support/program.hpp"

using namespace tulvitv;
using tulvitv::testing::Child;
using tulvitv::testing::eventually;
using tulvitv::testing::LocalServer;
using tulvitv::testing::TempDir;

namespace {

class StartupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }

  // Starts a check run that rests at its first frame (it never ends by itself), with `extra` in
  // its environment.
  Child start(const std::vector<std::string>& args, std::vector<std::string> extra) {
    std::vector<std::string> all = args;
    for (const char* a : {"--size", "1280x720", "--script", "1:rest:120", "--screenshot"}) all.push_back(a);
    all.push_back((dir / "shot.png").string());
    Child r = tulvitv::testing::spawn_program(dir, all, {.extra = std::move(extra)});
    EXPECT_GT(r.pid, 0);
    return r;
  }
  // Ends the run as the window's close does; it must end by itself after that.
  static void stop(Child& r) {
    if (r.pid <= 0) return;
    kill(r.pid, SIGTERM);  // SDL turns it into a quit request: the normal exit path
    EXPECT_TRUE(tulvitv::testing::finish(r)) << "the program did not end";
  }

  TempDir dir;
  std::mutex m;
};

}  // namespace

// A demo started with a matcher named in the environment hands the matcher its channels at
// start: the channels on Watch TV are asked about.
TEST_F(StartupWindow, ADemoWithAMatcherAsksItAboutItsChannels) {
  LocalServer matcher;
  std::vector<std::string> asked;
  matcher.http().Post("/match", [&](const httplib::Request& req, httplib::Response& res) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    nlohmann::json icons = nlohmann::json::array();
    if (body.is_object() && body["channels"].is_array())
      for (const auto& c : body["channels"]) {
        std::lock_guard lk(m);
        asked.push_back(c.value("name", ""));
        icons.push_back(nullptr);
      }
    res.set_content(nlohmann::json{{"icons", icons}, {"set", "t1"}}.dump(), "application/json");
  });
  matcher.start();

  Child r = start({"--demo", "--screen", "live"}, {"KESTO_ICONS_URL=" + matcher.url("/match")});
  const bool came = eventually([&] {
    std::lock_guard lk(m);
    return !asked.empty();
  }, std::chrono::seconds(60));
  stop(r);
  EXPECT_TRUE(came) << "the matcher was never asked\n" << r.err();
}

// A signed-in start hands the picture cache the account's favourites, recently watched channels
// and resume points to fetch ahead: their pictures are downloaded, though no screen shows them.
TEST_F(StartupWindow, ASignedInStartFetchesTheAccountsPicturesAhead) {
  fake::Config c;
  c.channels = 4;
  c.categories = 1;
  fake::Server provider(c);
  ASSERT_GT(provider.start(), 0);
  LocalServer pictures;
  std::set<std::string> fetched;
  const std::string png = fake::solid_picture(0x3060A0, false);
  pictures.http().Get(R"(/pic/(\w+)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lk(m);
      fetched.insert(req.matches[1]);
    }
    res.set_content(png, "image/png");
  });
  pictures.start();
  auto pic = [&](const std::string& name) { return pictures.url("/pic/" + name + ".png"); };
  const nlohmann::json profile = {
      {"account", {{"server", provider.base()}, {"username", "user"}, {"password", "pass"}}},
      {"tour_seen", true},
      {"favorites",
       {{{"kind", "Live"}, {"id", 1001}, {"name", "Fav Channel"}, {"image", pic("favlive")}},
        {{"kind", "Movie"}, {"id", 7}, {"name", "Fav Film"}, {"image", pic("favfilm")}}}},
      {"recent", {{{"stream_id", 1002}, {"name", "Recent Channel"}, {"icon", pic("recent")}, {"updated", 1}}}},
      {"resumes",
       {{{"key", "movie_8"}, {"kind", "Movie"}, {"id", 8}, {"name", "Half Watched"}, {"image", pic("resume")},
         {"position_ms", 60000}, {"duration_ms", 600000}, {"updated", 1}}}},
  };
  std::ofstream(dir / "data.json") << profile.dump();

  // Settings shows none of these pictures: only the fetch ahead asks for them.
  Child r = start({"--screen", "settings"}, {});
  const std::set<std::string> all{"favlive", "favfilm", "recent", "resume"};
  const bool came = eventually([&] {
    std::lock_guard lk(m);
    return fetched == all;
  }, std::chrono::seconds(60));
  stop(r);
  std::lock_guard lk(m);
  EXPECT_TRUE(came) << "fetched " << fetched.size() << " of 4 pictures\n" << r.err();
}
