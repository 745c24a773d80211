// Outside text that the toolkit would read as its own, drawn by every list screen of the real
// program (under xvfb-run): a provider whose category ids and names, channel, film and series
// names and guide titles are "", "##", "###x" and "%s%n" (and a category with a null name), and
// phones that find TVs with such names. The toolkit takes an empty label as the window's own id
// (and stops the program), hides what follows "##", keys a "###" label by its tail alone, and reads
// "%" as a format. Each run — Watch TV, the Full Guide and its group box, Catch Up, Movies, Series,
// Search, Home, My TV, the multiscreen picker, the Categories settings — must end by itself and show
// the texts as they stand, an empty name as "Unnamed"; the lists come back from the saved snapshot
// with the provider gone.
#include <fmt/chrono.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

#include "fake_provider.hpp"
#include "remote/remote_support.hpp"
#include "support/local_server.hpp"
#include "support/shot.hpp"

namespace tulvitv {
namespace {

using testing::TempDir;

// The texts every list is given: the toolkit's label syntax, a format, and nothing at all.
const std::vector<std::string> kOddTexts = {"", "##", "###x", "%s%n"};
// What an empty name is shown as.
constexpr std::string_view kUnnamed = "Unnamed";

// A category list of one category per odd text (the text as id and name), one whose id and name
// are both missing or null, and a plain "Plain" (id "1").
std::string odd_categories() {
  nlohmann::json out = nlohmann::json::array();
  for (const std::string& t : kOddTexts) out.push_back({{"category_id", t}, {"category_name", t}, {"parent_id", 0}});
  out.push_back({{"category_name", nullptr}});
  out.push_back({{"category_id", "1"}, {"category_name", "Plain"}, {"parent_id", 0}});
  return out.dump();
}

// XMLTV time "YYYYMMDDhhmmss +0000" of `t`.
std::string xmltv_time(std::time_t t) { return fmt::format("{:%Y%m%d%H%M%S} +0000", fmt::gmtime(t)); }

// A provider on 127.0.0.1 whose lists are named with the odd texts: in each kind one item per
// odd text, in the category of the same text, plus one plain item; the guide titles the live
// channels' programmes with the odd texts. Other calls get the fake provider's answers.
struct OddTextProvider {
  std::unique_ptr<testing::LocalServer> server = std::make_unique<testing::LocalServer>();
  int port = -1;
  fake::Config cfg;

  OddTextProvider() {
    httplib::Server& srv = server->http();
    srv.Get("/player_api.php", [this](const httplib::Request& rq, httplib::Response& rs) {
      const std::string action = rq.has_param("action") ? rq.get_param_value("action") : "";
      std::string body;
      if (action.ends_with("_categories")) {
        body = odd_categories();
      } else if (action == "get_live_streams" || action == "get_vod_streams" || action == "get_series") {
        nlohmann::json out = nlohmann::json::array();
        for (size_t i = 0; i <= kOddTexts.size(); ++i) {
          const std::string name = i < kOddTexts.size() ? kOddTexts[i] : "Plain " + std::to_string(i);
          const std::string cat = i < kOddTexts.size() ? kOddTexts[i] : "1";
          const int id = static_cast<int>(i) + 1;
          if (action == "get_live_streams")
            out.push_back({{"num", id}, {"name", name}, {"stream_type", "live"}, {"stream_id", id}, {"stream_icon", ""},
                           {"epg_channel_id", "odd" + std::to_string(id)}, {"category_id", cat}, {"tv_archive", 1},
                           {"tv_archive_duration", "3"}});
          else if (action == "get_vod_streams")
            out.push_back({{"num", id}, {"name", name}, {"stream_type", "movie"}, {"stream_id", id}, {"stream_icon", ""},
                           {"category_id", cat}, {"container_extension", "mp4"}, {"added", "1700000000"}});
          else
            out.push_back({{"num", id}, {"name", name}, {"series_id", id}, {"cover", ""}, {"category_id", cat},
                           {"last_modified", "1700000000"}});
        }
        body = out.dump();
      } else {
        body = fake::answer(cfg, port, action, [&](const char* k) { return std::atoll(rq.get_param_value(k).c_str()); });
      }
      rs.set_content(body, "application/json");
    });
    srv.Get("/xmltv.php", [](const httplib::Request&, httplib::Response& rs) {
      const std::time_t now = std::time(nullptr);
      std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
      for (size_t i = 0; i <= kOddTexts.size(); ++i) x += "<channel id=\"odd" + std::to_string(i + 1) + "\"/>\n";
      for (size_t i = 0; i <= kOddTexts.size(); ++i) {
        const std::string title = i < kOddTexts.size() ? kOddTexts[i] : "Plain Show";
        x += "<programme start=\"" + xmltv_time(now - 1800) + "\" stop=\"" + xmltv_time(now + 7200) + "\" channel=\"odd" +
             std::to_string(i + 1) + "\"><title>" + title + "</title><desc>" + title + "</desc></programme>\n";
      }
      x += "</tv>\n";
      rs.set_content(x, "application/xml");
    });
    server->start();
    port = server->port();
  }
  // Gone: its port refuses every call from here on.
  void stop() { server.reset(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// Signed in to `server`, with the odd-named channels and films as favourites and the channels as
// recently watched (Home's and My TV's bands).
std::string odd_profile(const std::string& server) {
  nlohmann::json p = {{"account", {{"server", server}, {"username", "user"}, {"password", "pass"}}},
                      {"appearance_v2", true}, {"theme", "OLED"}};
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  p["favorites"] = nlohmann::json::array();
  p["recent"] = nlohmann::json::array();
  for (size_t i = 0; i < kOddTexts.size(); ++i) {
    const int64_t id = static_cast<int64_t>(i) + 1;
    p["favorites"].push_back({{"kind", "Live"}, {"id", id}, {"name", kOddTexts[i]}, {"num", id}});
    p["favorites"].push_back({{"kind", "Movie"}, {"id", id}, {"name", kOddTexts[i]}, {"ext", "mp4"}});
    p["recent"].push_back({{"stream_id", id}, {"name", kOddTexts[i]}, {"num", id}, {"updated", (now - id) * 1000},
                           {"seen", {now - 3600 * id}}});
  }
  return p.dump();
}

// One screen of the table: where the program starts, what the script does there, and the texts
// its picture must show as whole lines.
struct OddScreen {
  std::string name;
  std::string screen;
  std::string script;
  std::vector<std::string> lines;
};

struct OddRun {
  const OddScreen* row;
  std::unique_ptr<TempDir> dir;
  testing::Child child;
};

std::filesystem::path odd_words(const OddRun& r) { return *r.dir / "words.txt"; }

void start_odd(OddRun& run, const std::string& server) {
  if (!run.dir) {
    run.dir = std::make_unique<TempDir>();
    testing::spit(*run.dir / "data.json", odd_profile(server));
  }
  std::filesystem::remove(odd_words(run));
  const auto picture = testing::artefacts() / ("outside-text-" + run.row->name + ".png");
  run.child = testing::spawn_program(
      *run.dir,
      {"--screen", run.row->screen, "--size", "1280x720", "--script", run.row->script, "--frames", "40", "--screenshot",
       picture.string()},
      {.extra = {"KESTO_CHECK_WORDS=" + odd_words(run).string()}});
}

// Whether the run ended by itself; its failure (a signal, an exit status) otherwise explained.
void check_odd(OddRun& run, std::string_view when) {
  SCOPED_TRACE(run.row->name + " " + std::string(when));
  ASSERT_TRUE(testing::finish(run.child, std::chrono::seconds(150) + testing::slowed_by(481)))
      << "the program did not end in time";
  EXPECT_TRUE(WIFEXITED(run.child.status)) << "ended by signal " << (WIFSIGNALED(run.child.status) ? WTERMSIG(run.child.status) : 0)
                                           << "\n" << run.child.err().substr(0, 3000);
  EXPECT_EQ(run.child.exit_code(), 0) << run.child.err().substr(0, 3000);
  const testing::Words w = testing::Words::read(odd_words(run));
  for (const std::string& l : run.row->lines) EXPECT_TRUE(w.shows_line(l)) << "no line \"" << l << "\" in:\n" << w.dump();
}

// The rows: every screen that lists the provider's names. At 1280 × 720 the Full Guide's group box
// stands at (165, 178), and "Categories & History" fifth in the settings' list, at (106, 303).
std::vector<OddScreen> odd_screens() {
  const std::string settle = "1:wait:idle 2:wait:idle 3:wait:idle";
  const std::vector<std::string> all = {"##", "###x", "%s%n", std::string(kUnnamed)};
  return {
      {"live", "live", settle + " 10:until:text=%s%n", all},
      {"guide", "guide", settle + " 10:until:text=###x", {"##", "###x", "%s%n"}},
      {"movies", "movies", settle + " 10:until:text=%s%n", all},
      {"series", "series", settle + " 10:until:text=%s%n", all},
      {"guide-groups", "guide", settle + " 8:click:165,178 30:until:text=Unnamed", all},
      {"catchup", "catchup", settle + " 10:until:text=%s%n", all},
      {"search", "search", settle + " 8:type:%s%n 30:until:text=%s%n", {"%s%n"}},
      {"home", "home", settle + " 10:until:text=%s%n", {"##", "###x", "%s%n"}},
      {"mytv", "mytv", settle + " 10:until:text=%s%n", {"##", "###x", "%s%n"}},
      {"multiscreen", "multiscreen", settle + " 10:until:text=%s%n", {"##", "###x", "%s%n"}},
      {"settings-categories", "settings", settle + " 8:click:106,303 30:until:text=###x", all},
  };
}

TEST(OutsideText, EveryListScreenShowsOddNamesAsTheyStand) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  OddTextProvider provider;
  const std::vector<OddScreen> rows = odd_screens();
  std::vector<OddRun> runs;
  for (const OddScreen& row : rows) {
    runs.push_back({&row, nullptr, {}});
    start_odd(runs.back(), provider.base());
  }
  for (OddRun& r : runs) check_odd(r, "with the provider");
  // The catalogues were saved: a start with the provider gone lists them from the snapshot.
  provider.stop();
  for (OddRun& r : runs)
    if (r.row->name == "live" || r.row->name == "movies") start_odd(r, "");
  for (OddRun& r : runs)
    if (r.row->name == "live" || r.row->name == "movies") check_odd(r, "from the snapshot");
}

// A TV's name is its own text: the phone's list of found TVs shows "Kitchen##hidden" whole, an
// empty name as "Unnamed", and each TV is a button of its own. Found through the page's scan of
// loopback (on a phone, "Find My TV" stands at (406, 221) at 1360 × 820).
TEST(OutsideText, ThePhonesListOfTvsShowsTheirNamesAsTheyStand) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  const std::vector<std::string> names = {"Kitchen##hidden", "", "##", "###x", "%s%n"};
  std::vector<std::unique_ptr<testing::LineHost>> tvs;
  tvs.push_back(std::make_unique<testing::LineHost>("127.0.0.7", 0, "OK\t" + names[0] + "\n"));
  ASSERT_TRUE(tvs[0]->ok());
  for (size_t i = 1; i < names.size(); ++i) {
    const std::string host = "127.0.0." + std::to_string(7 + i);
    tvs.push_back(std::make_unique<testing::LineHost>(host.c_str(), tvs[0]->port(), "OK\t" + names[i] + "\n"));
    ASSERT_TRUE(tvs.back()->ok()) << host;
  }
  const testing::Shot s = testing::shot(
      dir, "outside-text-phone-tvs",
      {"--demo", "--screen", "settings", "--size", "1360x820", "--script",
       "20:click:106,391 40:click:406,221 60:until:text=Kitchen##hidden"},
      {.frames = "70", .extra = {"KESTO_PHONE=1", "KESTO_REMOTE_SWEEP=127.0.0:" + std::to_string(tvs[0]->port())}});
  for (const std::string& n : {std::string("Kitchen##hidden"), std::string(kUnnamed), std::string("##"), std::string("###x"),
                               std::string("%s%n")})
    EXPECT_TRUE(s.words.shows_line(n)) << "no line \"" << n << "\" in:\n" << s.words.dump();
}

}  // namespace
}  // namespace tulvitv
