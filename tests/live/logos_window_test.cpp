// Channel logos on Watch TV in a real window (under xvfb-run): the synthetic provider serves its
// logos (a PNG, a JPEG, broken bytes, a 404 and one held back until the test lets it go), and a
// loopback logo matcher answers for the channels without a provider picture. The program writes
// a line per frame (KESTO_FRAME_LOG), so the test follows the run: the held logo goes out only
// once the others have shown for a while, and no frame may take more than 30 ms of UI time.
// Pictures: "live-logos*.png" in the artefacts folder.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fake_provider.hpp"
#include "support/frame_log.hpp"
#include "support/local_server.hpp"
#include "support/program.hpp"

using namespace tulvitv;
using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::LoggedFrame;
using tulvitv::testing::read_frame_log;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

// The matcher's logo for the channels without a provider picture.
constexpr uint32_t kMatched = 0xE0C020;


// Pixels of the picture within `tol` of the colour in every channel.
size_t pixels_near(const tulvitv::testing::Picture& p, uint32_t rgb, int tol = 12) {
  size_t n = 0;
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    n += std::abs(p.rgba[i] - r) <= tol && std::abs(p.rgba[i + 1] - g) <= tol && std::abs(p.rgba[i + 2] - b) <= tol;
  return n;
}

// A gate the slow logo waits at until `open`.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool opened = false;
  void wait() {
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return opened; });
  }
  void open() {
    {
      std::lock_guard lk(m);
      opened = true;
    }
    cv.notify_all();
  }
  bool is_open() {
    std::lock_guard lk(m);
    return opened;
  }
};

class LogoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    fake::Config c;
    c.channels = 12;  // every kind of logo twice, in one group: see fake::logo_of
    c.categories = 1;
    c.logos = true;
    c.logo_hold = [this] { gate.wait(); };
    server = std::make_unique<fake::Server>(c);
    ASSERT_GT(server->start(), 0);
    std::ofstream(dir / "data.json") << R"({"account":{"server":")" << server->base()
                                     << R"(","username":"user","password":"pass"}})";
  }
  void TearDown() override {
    gate.open();
    server.reset();
  }

  // Runs Watch TV at 1280 × 720 and saves "live-{name}.png" once the script's waits are met (by
  // default the four quick provider pictures, the PNGs and JPEGs of the rows in view, then one
  // more), its frames logged meanwhile. Opens the gate once `release` holds for the frames logged
  // so far (or at once without one).
  void run(const std::string& name, const std::vector<std::string>& extra,
           const std::function<bool(const std::vector<LoggedFrame>&)>& release = {},
           const std::string& waits = "2:until:pictures=4 3:gone:pictures=4") {
    const auto log = dir / "frames.log";
    std::vector<std::string> env = extra;
    env.push_back("KESTO_FRAME_LOG=" + log.string());
    Child r = tulvitv::testing::spawn_program(
        dir, {"--screen", "live", "--size", "1280x720", "--script", "1:wait:idle " + waits,
              "--frames", "5", "--screenshot", picture(name).string()},
        {.extra = env});
    ASSERT_GT(r.pid, 0);
    if (!release) gate.open();
    const auto until = std::chrono::steady_clock::now() + tulvitv::testing::patience();
    while (!gate.is_open() && std::chrono::steady_clock::now() < until) {
      if (waitpid(r.pid, &r.status, WNOHANG) == r.pid) break;
      if (release(read_frame_log(log))) {
        released_at = read_frame_log(log).size();
        gate.open();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    gate.open();
    if (r.status == -1 && !tulvitv::testing::finish(r))
      ADD_FAILURE() << "the program did not end in time";
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    frames_seen = read_frame_log(log);
  }
  static std::filesystem::path picture(const std::string& name) { return artefacts() / ("live-" + name + ".png"); }

  // No frame while the pictures arrive takes 30 ms of UI time. The first frame (the screen's
  // start-up) and the last (the harness encodes the screenshot in it) are not the pictures' work.
  void expect_quick_frames() const {
    ASSERT_GT(frames_seen.size(), 2u);
    size_t worst = 1;
    for (size_t i = 1; i + 1 < frames_seen.size(); ++i)
      if (frames_seen[i].ui_ms > frames_seen[worst].ui_ms) worst = i;
    EXPECT_LT(frames_seen[worst].ui_ms, 30.0) << "frame " << worst << " of " << frames_seen.size();
  }

  TempDir dir;
  Gate gate;
  std::unique_ptr<fake::Server> server;
  std::vector<LoggedFrame> frames_seen;
  size_t released_at = 0;
};

}  // namespace

TEST_F(LogoWindow, ProviderLogosShowAndTheSlowOneArrivesLater) {
  // The slow logos go out once the quick ones have shown for 60 frames; the picture once one of
  // them is in.
  run("logos", {}, [](const std::vector<LoggedFrame>& f) {
    size_t since = 0;
    for (const LoggedFrame& x : f) since = x.textures >= 2 ? since + 1 : 0;
    return since >= 60;
  });
  ASSERT_GT(released_at, 0u) << "the quick logos never showed";
  ASSERT_GT(frames_seen.size(), released_at);
  // Shown before the slow ones were let go, and more once they came.
  const size_t before = frames_seen[released_at - 1].textures;
  EXPECT_GT(frames_seen.back().textures, before);
  expect_quick_frames();

  auto p = tulvitv::testing::load_picture(picture("logos"));
  ASSERT_TRUE(p);
  EXPECT_GT(pixels_near(*p, fake::logo_colour(fake::Logo::Png)), 600u);
  EXPECT_GT(pixels_near(*p, fake::logo_colour(fake::Logo::Jpeg)), 600u);
  EXPECT_GT(pixels_near(*p, fake::logo_colour(fake::Logo::Slow)), 600u);
  // Without a matcher the channels without a provider picture draw initials, like the broken
  // and missing ones: nothing of the matcher's colour.
  EXPECT_LT(pixels_near(*p, kMatched), 50u);
}

TEST_F(LogoWindow, AMatcherAnswersForChannelsWithoutAProviderPicture) {
  tulvitv::testing::LocalServer matcher;
  std::mutex m;
  // Each name asked about, with when it was asked.
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> asked;
  const std::string logo = fake::solid_picture(kMatched, false);
  matcher.http().Get(R"(/m/(\d+)\.png)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(logo, "image/png");
  });
  matcher.http().Post("/match", [&](const httplib::Request& req, httplib::Response& res) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    nlohmann::json icons = nlohmann::json::array();
    for (const auto& c : body["channels"]) {
      const std::string name = c.value("name", "");
      {
        std::lock_guard lk(m);
        asked.emplace_back(name, std::chrono::steady_clock::now());
      }
      // "Channel 6", "Channel 12": the ids whose provider address is empty.
      const int64_t id = name.starts_with("Channel ") ? std::atoll(name.c_str() + 8) : 0;
      if (id > 0 && fake::logo_of(id) == fake::Logo::None)
        icons.push_back(matcher.url("/m/" + std::to_string(id) + ".png"));
      else
        icons.push_back(nullptr);
    }
    res.set_content(nlohmann::json{{"icons", icons}, {"set", "t1"}}.dump(), "application/json");
  });
  matcher.start();

  // The slow logos stay held the whole run: their places stay empty, the rest fills in (the
  // picture once the matcher's logo for the row in view came beside the four quick provider
  // pictures: five in all, a count that holds, where 4 may last too short for the script to see).
  const auto started = std::chrono::steady_clock::now();
  run("logos-matcher", {"KESTO_ICONS_URL=" + matcher.url("/match")},
      [](const std::vector<LoggedFrame>&) { return false; }, "2:until:pictures=5");
  expect_quick_frames();
  {
    std::lock_guard lk(m);
    auto was_asked = [&](std::string_view name) {
      return std::any_of(asked.begin(), asked.end(), [&](const auto& a) { return a.first == name; });
    };
    EXPECT_TRUE(was_asked("Channel 6"));
    // A channel whose provider picture is still on its way is not asked about. The held download
    // fails at the picture loader's 20 s read time-out, and a failed picture may then be asked
    // about: on a slow machine the run may outlast it, so only earlier asks count.
    for (const auto& [name, at] : asked)
      EXPECT_FALSE(name == "Channel 5" && at - started < std::chrono::seconds(20))
          << "asked about the held logo's channel after "
          << std::chrono::duration_cast<std::chrono::milliseconds>(at - started).count() << " ms";
  }
  auto p = tulvitv::testing::load_picture(picture("logos-matcher"));
  ASSERT_TRUE(p);
  EXPECT_GT(pixels_near(*p, kMatched), 600u);
  EXPECT_GT(pixels_near(*p, fake::logo_colour(fake::Logo::Png)), 600u);
  EXPECT_LT(pixels_near(*p, fake::logo_colour(fake::Logo::Slow)), 50u);
}
