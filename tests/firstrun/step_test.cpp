// The first-run step in headless application frames: the location answer, the proposal, stars
// given with the pointer and the remote, "Your area", Done, Skip and Escape, and the grid's columns.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/firstrun/rules.hpp"
#include "app/firstrun/step.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/sheet.hpp"
#include "support/app_test.hpp"
#include "support/local_server.hpp"
#include "support/net.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;
using app::Key;
using tulvitv::testing::key_event;

namespace {

// The fourteen channels of the proposal's worked example (ids 101 to 114), Boston's CBS station
// (115) and an adult channel that must never be proposed (116).
const char* const NAMES[] = {"US: CBS East", "US: CBS HD", "US: NBC", "US: ABC 7 New York HD", "US: FOX 5 WNYW",
                             "US: CNN HD", "UK: CNN", "US: HGTV", "US: HGTV West", "US: WCBS 2",
                             "US: NBC 4 New York", "US: The CW", "US: WPIX 11", "US: FOX", "WBZ-TV",
                             "XXX: TLC"};

// Ids count up from first, and num is the id less 100, so 101 becomes channel 1. All items share
// category "1", the one that start puts in the catalog.
std::vector<api::Item> lineup_items(std::span<const char* const> names, int64_t first = 101) {
  std::vector<api::Item> out;
  for (const char* n : names) {
    api::Item it;
    it.id = first++;
    it.name = n;
    it.category_id = "1";
    it.num = it.id - 100;
    it.ext = "ts";
    out.push_back(it);
  }
  // Looks at the last item alone, so the adult channel must stay at the end of NAMES. The list
  // must not be empty, because back() on an empty vector is undefined.
  out.back().adult = std::string_view(out.back().name) == "XXX: TLC";
  return out;
}

// Fixture for the step: start prepares an app with an account, a loaded live list and a fresh step
// state, frame advances it, and click and key feed input through frames as a user would. Nothing
// of the step runs until the first frame, so tests change the store or the catalog between start
// and frame.
class Step : public tulvitv::testing::AppTest {
 protected:
  std::vector<std::pair<std::string, std::string>> env_extra;
  void extra_env(tulvitv::platform::Env& e) override {
    for (const auto& [k, v] : env_extra) e.set(k, v);
  }

  // The default answer "{}" names no place, which gives the national proposal. Passing an
  // environment replaces this default entirely.
  void start(std::vector<std::pair<std::string, std::string>> env = {{"KESTO_GEO", "{}"}},
             std::vector<api::Item> items = lineup_items(NAMES)) {
    // Set before start_app, because extra_env reads it when the app's environment is put together.
    env_extra = std::move(env);
    start_app();
    app.store.account = api::Account{"http://127.0.0.1:9", "u", "p"};
    app.catalog.catalogs[api::Kind::Live].fill({{"1", "News"}}, std::move(items));
    // The step waits while the live list is loading, so a filled catalog alone would not let it
    // begin.
    app.catalog.catalogs[api::Kind::Live].loading = false;
    app.shell.screen = app::Screen::Home;
    // Creates the state with started still false; the proposal is worked out in a later frame.
    app.first_run.firstrun.emplace();
  }

  app::Gui frame(std::vector<app::Event> events = {}, double dt = 1.0 / 60) {
    return driver.frame(app, std::move(events), dt);
  }
  // A key press and release; two more frames let the TV layout's OK (replayed on release) land.
  void key(Key k) {
    frame({key_event(k, true)});
    frame({key_event(k, false)});
    frame();
    frame();
  }

  // The widget `label` of the window whose name holds `window` (the panel or its grid).
  static ImGuiID widget(std::string_view window, const std::string& label) {
    // The grid's window name also contains "##firstrun", so the panel is matched by its whole
    // name; otherwise its buttons could be looked up in the grid. The grid is matched by part of
    // its name because ImGui builds a child window's name from its parent's. GetID hashes the
    // label with the window's own seed, so the right window matters.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(w->Name).find(window) != std::string_view::npos &&
          (window != "##firstrun" || std::string_view(w->Name) == "##firstrun"))
        return w->GetID(label.c_str());
    return 0;
  }
  static ImGuiID tile(int64_t id) { return widget("##firstrun-grid", "firstrun-tile-" + std::to_string(id)); }
  static ImGuiID button(const char* label) { return widget("##firstrun", label); }

  // A pointer click in the middle of a widget drawn in the last frame.
  void click(ImGuiID id) {
    // Needs a frame in which the widget was drawn. A failed assertion here leaves this helper
    // only, and the calling test goes on.
    auto r = app::focus::where(id);
    ASSERT_TRUE(r) << "widget not drawn";
    const app::Vec2 at{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
    // Move, press and release each get a frame of their own, so the widget is hovered before the
    // press and ImGui sees a press and a release as separate states.
    frame({app::PointerMoved{at}});
    frame({app::PointerButton{at, app::Button::Primary, true, app::Mods{}}});
    frame({app::PointerButton{at, app::Button::Primary, false, app::Mods{}}});
    frame();
  }

  nlohmann::json saved() {
    // Pending saves are written out first, or the file could still hold the older state. The parse
    // is told not to throw, so a broken file gives a discarded value.
    app.flush_saves();
    return nlohmann::json::parse(tulvitv::testing::slurp(dir / "data.json"), nullptr, false);
  }
  void unstar_then(const char* ending, std::vector<int64_t> want);
  // Returns the ids in stored order, which the tests compare too: a newly added favourite comes
  // last.
  std::vector<int64_t> live_favs() const {
    std::vector<int64_t> out;
    for (const auto& f : app.store.favorites)
      if (f.kind == "Live") out.push_back(f.id);
    return out;
  }
};

// ---- The location answer decides the first proposal ----

struct GeoCase {
  // The raw text of the location answer, which may be broken JSON on purpose.
  const char* geo;
  std::optional<size_t> market;
  // The id expected at the head of the proposal.
  int64_t first_id;
};

class GeoAnswer : public Step, public ::testing::WithParamInterface<GeoCase> {};

TEST_P(GeoAnswer, ProposesOnTheFirstFrame) {
  start({{"KESTO_GEO", GetParam().geo}});
  frame();
  ASSERT_TRUE(app.first_run.firstrun);
  EXPECT_TRUE(app.first_run.firstrun->started);
  EXPECT_FALSE(app.first_run.firstrun->geo) << "the answer was waiting before the first poll";
  EXPECT_EQ(app.first_run.firstrun->market, GetParam().market);
  ASSERT_FALSE(app.first_run.firstrun->ids.empty());
  EXPECT_EQ(app.first_run.firstrun->ids.front(), GetParam().first_id);
  // Local stations are expected exactly when a market was found.
  EXPECT_EQ(app.first_run.firstrun->any_local, GetParam().market.has_value());
  EXPECT_EQ(std::count(app.first_run.firstrun->ids.begin(), app.first_run.firstrun->ids.end(), 116), 0) << "adult channel proposed";
}

// CBS has the best national rank, so the first id tells which CBS channel was chosen: New York's
// 110, Boston's 115 or the national feed 101. A metro code of "0" or 501.5 is unusable and leaves
// the decision to the city.
INSTANTIATE_TEST_SUITE_P(
    Answers, GeoAnswer,
    ::testing::Values(GeoCase{R"({"metroCode": 501})", 0, 110},                    // New York: WCBS first
                      GeoCase{R"({"metroCode": "0", "city": "Boston"})", 9, 115},  // Boston: WBZ first
                      GeoCase{R"({"metroCode": 501.5, "city": "Boston"})", 9, 115},
                      GeoCase{R"({"metroCode": 501)", std::nullopt, 101},          // not JSON: national
                      GeoCase{R"({})", std::nullopt, 101}));

TEST_F(Step, DemoModeAsksNobody) {
  // The empty environment removes the ready-made answer, so a lookup, if one were begun, would
  // show as a set geo after the frame.
  start({});
  app.shell.demo = true;
  frame();
  ASSERT_TRUE(app.first_run.firstrun);
  EXPECT_FALSE(app.first_run.firstrun->geo);
  EXPECT_FALSE(app.first_run.firstrun->market);
}

// The lookup runs on its own thread; frames keep coming every 200 ms until it answers.
TEST_F(Step, ServiceAnswerArrivesLater) {
  tulvitv::testing::LocalServer srv;
  srv.http().Get("/geo", [](const httplib::Request&, httplib::Response& res) {
    // The delay keeps the answer away from the first frame, so the test can see the waiting state
    // and the national proposal.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    res.set_content(R"({"metroCode": 501, "city": "New York"})", "application/json");
  });
  srv.start();
  start({{"KESTO_GEO_URL", srv.url("/geo")}});
  app::Gui g = frame();
  ASSERT_TRUE(app.first_run.firstrun && app.first_run.firstrun->geo);
  ASSERT_TRUE(g.repaint_at);
  // The step asks for another frame 0.2 seconds ahead, because without input nothing else would
  // make the app look for the answer.
  EXPECT_NEAR(*g.repaint_at - g.time, 0.2, 1e-9);
  EXPECT_FALSE(app.first_run.firstrun->market);
  EXPECT_EQ(app.first_run.firstrun->ids.front(), 101);  // the national proposal meanwhile
  // The frame belongs inside the condition: the answer is taken over during a frame, so waiting
  // alone would not clear geo.
  ASSERT_TRUE(tulvitv::testing::eventually([&] {
    frame();
    return !app.first_run.firstrun->geo;
  }));
  EXPECT_EQ(app.first_run.firstrun->market, 0u);
  // The late answer rebuilds the proposal, and New York's CBS station moves ahead of the national
  // feed.
  EXPECT_EQ(app.first_run.firstrun->ids.front(), 110);
}

TEST(FetchGeo, FailuresGiveNoMarket) {
  tulvitv::testing::LocalServer srv;
  srv.http().Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
    // The metro code is sent only when the expected User-Agent arrives, so the result 9 for "506"
    // checks the request header as well as the reading of the answer.
    res.set_content(req.get_header_value("User-Agent") == "KestoPlus-Desktop/3.3.5" ? R"({"metroCode":"506"})" : "{}",
                     "application/json");
  });
  srv.http().Get("/500", [](const httplib::Request&, httplib::Response& res) {
    // The body is a usable answer, so this case fails if the status code is ignored.
    res.status = 500;
    res.set_content(R"({"metroCode":501})", "application/json");
  });
  srv.http().Get("/html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>metroCode 501</body></html>", "text/html");
  });
  srv.http().Get("/silent", [](const httplib::Request&, httplib::Response& res) {
    // Longer than the 5.9 seconds allowed below, so the client must give up by its own time limit
    // and not because an answer came.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    res.set_content(R"({"metroCode":501})", "application/json");
  });
  srv.start();
  EXPECT_EQ(app::firstrun::fetch_geo(srv.url("/ok")), 9u);
  EXPECT_EQ(app::firstrun::fetch_geo(srv.url("/500")), std::nullopt);
  EXPECT_EQ(app::firstrun::fetch_geo(srv.url("/html")), std::nullopt);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(app::firstrun::fetch_geo(srv.url("/silent")), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5900)) << "waited past the limit";
  // Nothing listens on this port, which covers a refused connection as opposed to a silent one.
  EXPECT_EQ(app::firstrun::fetch_geo("http://127.0.0.1:" + std::to_string(tulvitv::testing::closed_port()) + "/geo"),
            std::nullopt);
}

// ---- When the step shows, and how it ends ----

TEST_F(Step, NothingKnownEndsAtOnce) {
  // Neither name matches a national entry or a New York station, so the proposal is empty even
  // though the metro code gives a market.
  const char* unknown[] = {"Local Access 1", "Radio Two"};
  start({{"KESTO_GEO", R"({"metroCode": 501})"}}, lineup_items(unknown));
  frame();
  EXPECT_FALSE(app.first_run.firstrun);
  // An empty proposal still counts as offered, and the flag is checked in the store and in the
  // saved file, so the step does not come back at the next start.
  EXPECT_TRUE(app.store.favorites_offered);
  EXPECT_EQ(saved().value("favorites_offered", false), true);
}

TEST_F(Step, WaitsForTheLiveListAndNeverReturns) {
  start();
  // Undoes what start set, before the first frame has had a chance to begin the step.
  app.catalog.catalogs[api::Kind::Live].loading = true;
  frame();
  ASSERT_TRUE(app.first_run.firstrun);
  EXPECT_FALSE(app.first_run.firstrun->started) << "shown before the live list loaded";
  app.catalog.catalogs[api::Kind::Live].loading = false;
  frame();
  ASSERT_TRUE(app.first_run.firstrun && app.first_run.firstrun->started);
  click(button("Skip"));
  EXPECT_FALSE(app.first_run.firstrun);
  EXPECT_EQ(saved().value("favorites_offered", false), true);
  // A new state on a profile that was offered the step does not show.
  app.first_run.firstrun.emplace();
  frame();
  EXPECT_FALSE(app.firstrun_shows());
  EXPECT_FALSE(app.first_run.firstrun->started);
}

TEST_F(Step, StarSurvivesAMarketChangeAndDoneCommitsIt) {
  // The television layout is switched on so that the arrow keys and OK drive the focus.
  start({{"KESTO_GEO", R"({"metroCode": 501})"}, {"KESTO_TV", "1"}});
  frame();
  frame();
  ASSERT_TRUE(app.first_run.firstrun);
  ASSERT_EQ(app.first_run.firstrun->ids.front(), 110);
  // The remote: focus starts on the first tile; OK stars it.
  key(Key::Enter);
  // The star is held in ticked and is not yet a favourite; it reaches the store on Done.
  EXPECT_TRUE(app.first_run.firstrun->ticked.contains(110));
  // Up from the first row reaches "Not Your Area?"; OK opens "Your area".
  key(Key::ArrowUp);
  key(Key::Enter);
  ASSERT_TRUE(app::menu::open());
  const auto* sheet = app::menu::current();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title, "Your area");
  // The list offers the markets whose stations are in the lineup, in table order: 0 for New York,
  // then 9 for Boston.
  EXPECT_EQ(sheet->labels, (std::vector<std::string>{"New York", "Boston"}));
  // Escape closes the list, not the step.
  key(Key::Escape);
  EXPECT_FALSE(app::menu::open());
  ASSERT_TRUE(app.first_run.firstrun);
  // Focus is back on the button: again, and Boston this time.
  key(Key::Enter);
  ASSERT_TRUE(app::menu::open());
  // One step down from New York, the first label, reaches Boston.
  key(Key::ArrowDown);
  key(Key::Enter);
  frame();
  ASSERT_TRUE(app.first_run.firstrun);
  EXPECT_EQ(app.first_run.firstrun->market, 9u);
  EXPECT_EQ(app.first_run.firstrun->ids.front(), 115);
  EXPECT_EQ(std::count(app.first_run.firstrun->ids.begin(), app.first_run.firstrun->ids.end(), 110), 0);
  // The proposal is rebuilt for Boston and loses 110, but ticked is kept apart from ids, so the
  // star outlives its tile.
  EXPECT_TRUE(app.first_run.firstrun->ticked.contains(110));
  click(button("Done"));
  EXPECT_FALSE(app.first_run.firstrun);
  // Done saves a starred channel even if the current proposal no longer shows it.
  EXPECT_EQ(live_favs(), std::vector<int64_t>{110});
  const auto doc = saved();
  EXPECT_EQ(doc.value("favorites_offered", false), true);
  ASSERT_EQ(doc["favorites"].size(), 1u);
  EXPECT_EQ(doc["favorites"][0]["name"], "US: WCBS 2");
}

// An existing favourite starts starred; unstarring it counts on Done only, and a favourite the
// step never proposed is left alone either way.
void Step::unstar_then(const char* ending, std::vector<int64_t> want) {
  start();
  // Favourites go in before the first frame, because the step takes its starting stars from the
  // store when it begins.
  app.store.toggle_fav({"Live", 108, "US: HGTV", "", "ts", 8, 0, ""});
  // This id is in no catalog item, so the step cannot propose it and must leave it in place.
  app.store.toggle_fav({"Live", 999, "Gone channel", "", "ts", 9, 0, ""});
  frame();
  ASSERT_TRUE(app.first_run.firstrun);
  EXPECT_TRUE(app.first_run.firstrun->ticked.contains(108));
  click(tile(108));
  EXPECT_FALSE(app.first_run.firstrun->ticked.contains(108));
  // A new star beside the removed one, so the ending is tested for adding and for removing.
  click(tile(101));
  click(button(ending));
  EXPECT_FALSE(app.first_run.firstrun);
  EXPECT_EQ(live_favs(), want);
  EXPECT_TRUE(app.store.favorites_offered);
}

// The store starts as 108, 999. Done removes 108 and appends 101, which leaves 999, 101.
TEST_F(Step, UnstarredFavouriteGoesOnDone) { unstar_then("Done", {999, 101}); }
// Skip drops both changes, so the list keeps its first content and order.
TEST_F(Step, UnstarredFavouriteStaysOnSkip) { unstar_then("Skip", {108, 999}); }

TEST_F(Step, KidsModeKeepsHiddenFavourites) {
  start();
  app.store.toggle_fav({"Live", 108, "US: HGTV", "", "ts", 8, 0, ""});
  // Kids mode goes on after the favourite is stored, so 108 is in the store but hidden when the
  // step collects its stars.
  app.store.kids = true;
  frame();
  ASSERT_TRUE(app.first_run.firstrun);
  EXPECT_TRUE(app.first_run.firstrun->ticked.empty()) << "Kids mode shows no favourites";
  // The tile looks unstarred, so this click stars 108. On Done a plain toggle would take the
  // stored favourite away; it has to be added only if absent.
  click(tile(108));
  click(button("Done"));
  app.store.kids = false;
  EXPECT_EQ(live_favs(), std::vector<int64_t>{108}) << "the star must not remove the hidden favourite";
}

TEST_F(Step, EscapeIsSkip) {
  start();
  frame();
  ASSERT_TRUE(app.first_run.firstrun);
  // A star is given first, so the empty favourites below show that Escape discarded it.
  click(tile(101));
  key(Key::Escape);
  EXPECT_FALSE(app.first_run.firstrun);
  EXPECT_TRUE(live_favs().empty());
  EXPECT_TRUE(app.store.favorites_offered);
}

TEST_F(Step, GridColumnsFollowTheWidth) {
  // Thirty known nationals fill more than one row at any width.
  std::vector<std::string> keys;
  // keys is complete before names is built, because names holds pointers into its strings and a
  // growing vector could move them.
  for (size_t r = 30; r < 60; ++r) keys.push_back(app::firstrun::NATIONALS[r].key);
  std::vector<const char*> names;
  for (const auto& k : keys) names.push_back(k.c_str());
  start({{"KESTO_GEO", "{}"}}, lineup_items(names));
  // The panel's margins are 36 on each side: grids of 1,830 and 1,360 points.
  for (auto [width, cols] : {std::pair{1902.0f, 8}, std::pair{1432.0f, 5}}) {
    driver.screen = app::Rect{{0, 0}, {width, 1000}};
    frame();
    frame();
    ASSERT_TRUE(app.first_run.firstrun);
    std::vector<float> xs;
    // Tiles that were not drawn have no rectangle and are passed over; the drawn ones are enough
    // as long as a full row is among them.
    for (int64_t id : app.first_run.firstrun->ids)
      if (auto r = app::focus::where(tile(id))) xs.push_back(r->first.x);
    std::sort(xs.begin(), xs.end());
    // unique removes neighbouring equals only, hence the sort. Tiles of one column share the same
    // left edge, so the number of edges left is the number of columns.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    EXPECT_EQ(xs.size(), static_cast<size_t>(cols)) << width;
  }
}

TEST_F(Step, SignInOnAProfileWithAnAccountMakesNoStep) {
  start();
  // start creates a step state, which must go first, or the final check could not tell whether the
  // sign-in made one.
  app.first_run.firstrun.reset();
  const api::Account other{"http://127.0.0.1:8", "v", "q"};
  app.shell.screen = app::Screen::Login;
  // The pending sign-in is the same account that the answer below carries.
  app.signin.login_pending = other;
  app::Gui g = frame();
  // The store already holds the account set by start, so this sign-in leads to Home without
  // creating a step state.
  app.take(g, api::Resp{api::Resp::Login{api::UserInfo{}, other}});
  EXPECT_EQ(app.shell.screen, app::Screen::Home);
  EXPECT_FALSE(app.first_run.firstrun);
}

}  // namespace
