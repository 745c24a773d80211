// The bell and the announcements windows in a real window (under xvfb-run), against a local feed
// of three active messages and one expired one. Pictures stay in "artefacts" beside the test
// program; the profile the program leaves behind says what was read.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "app/look/theme.hpp"
#include "support/local_server.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using nlohmann::json;
using tulvitv::testing::artefacts;
using tulvitv::testing::has_display;
using tulvitv::testing::load_picture;
using tulvitv::testing::Picture;
using tulvitv::testing::run_program;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;

namespace {

uint32_t rgba(app::look::Color c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | 0xFFu; }

const app::look::Theme& oled() {
  for (const auto& t : app::look::THEMES)
    if (t.key == "OLED") return t;
  return app::look::THEMES[0];
}

const char* kItems = R"([
  {"id":"a1","updated":1,"title":"First news","body":"Line one\nLine two","expires":0},
  {"id":"a2","updated":1,"title":"Second news","body":"Body","expires":0},
  {"id":"gone","updated":1,"title":"Expired","body":"Old","expires":1000},
  {"id":"a3","updated":1,"title":"Third news","body":"","expires":0}])";

struct FeedHost {
  std::atomic<int> requests{0};
  tulvitv::testing::LocalServer srv;
  FeedHost() {
    srv.http().Get("/announcements.json", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(std::string(R"({"items":)") + kItems + "}", "application/json");
    });
    srv.start();
  }
};

struct Run {
  std::optional<Picture> pic;
  json profile;
};

// One run on a 1360 × 820 window whose profile already holds the feed's messages (so that the
// rows are there from the first frame, whatever the fetch's timing) and `read`.
Run shoot(FeedHost& feed, const std::string& name, std::vector<std::string> args, std::vector<std::string> env,
          const std::vector<std::string>& read = {}) {
  TempDir dir;
  json seed = {{"announce_cache", json::array()}, {"announce_read", read}};
  for (const auto& it : json::parse(kItems))
    seed["announce_cache"].push_back({{"id", it["id"]}, {"updated", it["updated"]}, {"title", it["title"]},
                                      {"body", it["body"]}, {"expires", it["expires"]}});
  spit(dir / "data.json", seed.dump());
  const auto path = artefacts() / name;
  std::filesystem::remove(path);
  args.insert(args.end(), {"--size", "1360x820", "--frames", "60", "--screenshot", path.string()});
  env.push_back("KESTO_ANNOUNCE_URL=" + feed.srv.url("/announcements.json"));
  auto r = run_program(dir, args, {.extra = env});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  Run out;
  out.pic = load_picture(path);
  out.profile = json::parse(slurp(dir / "data.json"), nullptr, false);
  return out;
}

// The list window's frame: inside its margin, near its top-right corner.
bool list_shown(const Picture& p) { return p.at(1360 - 36 - 10, 84 + 12) == rgba(oled().panel); }
// The reading window's frame: inside its left margin, at the middle of the screen.
bool message_shown(const Picture& p) { return p.at(680 - 300 + 10, 410) == rgba(oled().panel); }

std::vector<std::string> read_keys(const json& profile) {
  std::vector<std::string> out;
  if (profile.contains("announce_read"))
    for (const auto& k : profile["announce_read"]) out.push_back(k.get<std::string>());
  return out;
}

}  // namespace

TEST(AnnounceWindow, BadgeListReadingAndBack) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  FeedHost feed;
  const std::vector<std::string> tv{"KESTO_TV=1"};

  // The bell's badge: accent pixels in the bar that a profile with everything read lacks.
  auto unread = shoot(feed, "announce-bell-3.png", {"--screen", "live"}, {});
  auto all_read = shoot(feed, "announce-bell-0.png", {"--screen", "live"}, {}, {"a1:1", "a2:1", "a3:1"});
  ASSERT_TRUE(unread.pic && all_read.pic);
  EXPECT_GT(feed.requests.load(), 0);  // the first frame with the bell fetched
  int badge = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 1360; ++x)
      badge += unread.pic->at(x, y) == rgba(oled().gold) && all_read.pic->at(x, y) != rgba(oled().gold);
  EXPECT_GT(badge, 20) << "no badge on the bell";
  EXPECT_FALSE(list_shown(*unread.pic));

  // The list opens with the focus on its first row; OK opens that message and marks it read.
  auto list = shoot(feed, "announce-list-tv.png", {"--screen", "announcements"}, tv);
  ASSERT_TRUE(list.pic);
  EXPECT_TRUE(list_shown(*list.pic));
  EXPECT_FALSE(message_shown(*list.pic));
  EXPECT_TRUE(read_keys(list.profile).empty());
  // The fetched list replaced the cache: the expired message stays stored.
  EXPECT_EQ(list.profile["announce_cache"].size(), 4u);

  auto opened = shoot(feed, "announce-message-tv.png", {"--screen", "announcements", "--script", "30:key:Enter"}, tv);
  ASSERT_TRUE(opened.pic);
  EXPECT_TRUE(message_shown(*opened.pic));
  EXPECT_EQ(read_keys(opened.profile), std::vector<std::string>{"a1:1"});

  auto back1 = shoot(feed, "announce-back1-tv.png",
                     {"--screen", "announcements", "--script", "30:key:Enter 40:key:Escape"}, tv);
  ASSERT_TRUE(back1.pic);
  EXPECT_FALSE(message_shown(*back1.pic));
  EXPECT_TRUE(list_shown(*back1.pic));
  EXPECT_EQ(read_keys(back1.profile), std::vector<std::string>{"a1:1"});

  auto back2 = shoot(feed, "announce-back2-tv.png",
                     {"--screen", "announcements", "--script", "30:key:Enter 40:key:Escape 46:key:Escape"}, tv);
  ASSERT_TRUE(back2.pic);
  EXPECT_FALSE(message_shown(*back2.pic));
  EXPECT_FALSE(list_shown(*back2.pic));

  // The second row, reached with the arrow key, is the one OK opens.
  auto second = shoot(feed, "announce-second-tv.png",
                      {"--screen", "announcements", "--script", "30:key:ArrowDown 36:key:Enter"}, tv);
  EXPECT_EQ(read_keys(second.profile), std::vector<std::string>{"a2:1"});
}

TEST(AnnounceWindow, DemoNeverAsksTheFeed) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  FeedHost feed;
  TempDir dir;
  const auto path = artefacts() / "announce-demo.png";
  std::filesystem::remove(path);
  auto r = run_program(dir, {"--demo", "--screen", "announcements", "--size", "1360x820", "--frames", "40",
                             "--screenshot", path.string()},
                       {.extra = {"KESTO_ANNOUNCE_URL=" + feed.srv.url("/announcements.json")}});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  auto pic = load_picture(path);
  ASSERT_TRUE(pic);
  EXPECT_TRUE(list_shown(*pic)) << "the seeded message's list is missing";
  EXPECT_EQ(feed.requests.load(), 0);
}

// The bell's hover text names it whether the panel is shut or open: after a click has opened the
// panel the pointer still rests on the bell, and its hover text shows beside the panel's own
// heading. The panel lies over the text where the two meet: in the demo's Watch TV at 1360 × 820
// the text hangs under the pointer from 62 points down, and the panel's top edge, 84 points down,
// cuts it off (the text's ink above the edge, none below it).
TEST(AnnounceWindow, TheOpenPanelLiesOverTheBellsHoverText) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  // The bell sits at the right end of the top bar.
  auto named = [](const tulvitv::testing::Words& w) {
    int n = 0;
    for (const auto& [k, v] : w.lines) n += k == "text" && v.starts_with("Announcements");
    return n;
  };
  auto ink = [](const Picture& p, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 1241; x < 1322; ++x) n += p.at(x, y) == rgba(oled().text);
    return n;
  };
  for (const auto& [name, step] :
       std::vector<std::pair<std::string, std::string>>{{"hover", "20:move:1303,36"}, {"open", "20:click:1303,36"}}) {
    TempDir dir;
    const auto s = tulvitv::testing::shot(dir, "announce-bell-tip-" + name,
                                          {"--demo", "--screen", "live", "--size", "1360x820", "--script", step},
                                          {.frames = "60"});
    const bool open = name == "open";
    EXPECT_EQ(named(s.words), open ? 2 : 1) << name << "\n" << s.words.dump();
    EXPECT_EQ(s.words.shows("Click a message to read it"), open) << name << "\n" << s.words.dump();
    ASSERT_TRUE(s.picture);
    EXPECT_GT(ink(*s.picture, 62, 84), 0) << name << ": no hover text";
    if (open) {
      EXPECT_EQ(ink(*s.picture, 84, 100), 0) << "the hover text lies over the panel";
    }
  }
}
