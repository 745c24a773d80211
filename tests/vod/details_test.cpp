// The details window headless, on the demo's titles: what it shows, its TV focus, playing,
// closing and the backdrop's release.
#include "vod/fixture.hpp"

#include "app/vod/rules.hpp"
#include "demo/demo.hpp"

using namespace tulvitv;
using tulvitv::testing::VodApp;
namespace vod = tulvitv::app::vod;

namespace {

constexpr int64_t NIGHT_RUN = 1003, OFFICE = 1001;

}  // namespace

// The window's plain decisions on the demo's film and series.
TEST_F(VodApp, DemoTitlesDecisions) {
  const api::Details film = demo::details(api::Kind::Movie, NIGHT_RUN);
  const store::Resume* r = nullptr;
  for (const auto& x : app.store.resumes)
    if (x.key == "movie_1003") r = &x;
  ASSERT_TRUE(r);
  EXPECT_EQ(vod::minutes_left(r->position_ms, r->duration_ms), "60 min left");
  EXPECT_TRUE(vod::shows_rating(film.rating));
  EXPECT_EQ(film.rating, "7.0");
  EXPECT_EQ(vod::facts_line(film.released, film.duration, film.genre), "2019  \xC2\xB7  1 h 30 min  \xC2\xB7  Drama");
  EXPECT_EQ(film.director, "Casey Morgan");
  vod::ButtonFacts f;
  f.loaded = true;
  f.film_resume = r;
  f.trailer = film.trailer;
  std::vector<std::string> labels;
  for (const auto& b : vod::details_buttons(f)) labels.push_back(b.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Continue at 30:00", "Play from the Beginning", "Add to Watch Later",
                                              "Download"}));

  const api::Details series = demo::details(api::Kind::Series, OFFICE);
  const store::Resume* latest = vod::latest_series_resume(app.store.resumes, OFFICE);
  ASSERT_TRUE(latest);
  const auto primary = vod::series_primary(vod::flatten(series.seasons), latest);
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->label, "Continue S1 E3");
  ASSERT_EQ(series.seasons.size(), 3u);
  EXPECT_EQ(vod::season_choice(INT64_MIN, series.seasons, latest), 1);
  const auto& e1 = series.seasons[0].second[0];
  EXPECT_EQ(vod::episode_text(e1), "Episode 1");
  EXPECT_EQ(vod::human_duration(e1.duration), "44 min");
  const std::string e3 = vod::episode_key(OFFICE, series.seasons[0].second[2].id);
  const store::Resume* on3 = nullptr;
  for (const auto& x : app.store.resumes)
    if (x.key == e3) on3 = &x;
  EXPECT_EQ(vod::episode_state(on3).kind, vod::EpisodeState::Kind::InProgress);
  f = {};
  f.kind = api::Kind::Series;
  f.loaded = true;
  f.primary = primary;
  labels.clear();
  for (const auto& b : vod::details_buttons(f)) labels.push_back(b.label);
  EXPECT_EQ(labels[1], "Shuffle");
}

TEST_F(VodApp, TvPrimaryTakesFocusAndPlays) {
  app.shell.tv_layout = true;
  frames(2);
  app.run(app::Gui{}, app::Action{app::Action::OpenDetails{api::Kind::Movie, NIGHT_RUN}});
  EXPECT_EQ(app.catalog.details_season, INT64_MIN);
  frames(3);
  ASSERT_TRUE(app.catalog.details.contains({api::Kind::Movie, NIGHT_RUN}));
  tap(app::Key::Enter);
  frames(2);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].title, "Night Run");
  EXPECT_EQ(played[0].start_secs, 1800);
}

TEST_F(VodApp, SeriesChoosesItsSeasonAndPlaysTheEpisodeInProgress) {
  app.shell.tv_layout = true;
  app.shell.screen = app::Screen::Series;
  frames(2);
  app.run(app::Gui{}, app::Action{app::Action::OpenDetails{api::Kind::Series, OFFICE}});
  frames(3);
  EXPECT_EQ(app.catalog.details_season, 1);
  tap(app::Key::Enter);
  frames(2);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].title, "The Office Next Door \xC2\xB7 S1 E3 \xC2\xB7 Episode 3");
  EXPECT_EQ(played[0].start_secs, 2400);
}

// A player that plays to its end: seekable, at its last second, then "ended" at the next poll.
class EndingPlayer final : public app::watch::Player {
 public:
  EndingPlayer() {
    st_.dur = 1500;
    st_.pos = 1499;
    st_.buffering = false;
    st_.seekable = true;
  }
  mpv::Polled poll() override {
    return ++polls_ > 3 ? mpv::Polled{mpv::Polled::Kind::Ended, ""} : mpv::Polled{};
  }
  const app::watch::PlayerState& state() const override { return st_; }
  void cmd(const std::vector<std::string>&) override {}
  void set(const std::string&, const std::string&) override {}
  void set_pos(double) override {}

 private:
  app::watch::PlayerState st_;
  int polls_ = 0;
};

// Played to its end from its details window, a film leaves the window closed (the grid shows);
// an episode leaves its series' details open on the episode's season, where the next one is.
TEST_F(VodApp, AnEpisodesEndKeepsItsSeriesDetailsOpenOnItsSeason) {
  struct Case {
    api::Kind kind;
    int64_t id;
    app::Screen screen;
    bool open_after;
  } cases[] = {{api::Kind::Movie, NIGHT_RUN, app::Screen::Movies, false},
               {api::Kind::Series, OFFICE, app::Screen::Series, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    app.watching.open_player = [this](const app::PlayReq& r, bool) -> std::expected<std::unique_ptr<app::watch::Player>, std::string> {
      played.push_back(r);
      return std::make_unique<EndingPlayer>();
    };
    app.shell.tv_layout = true;
    app.shell.screen = c.screen;
    frames(2);
    app.run(app::Gui{}, app::Action{app::Action::OpenDetails{c.kind, c.id}});
    frames(3);
    const int64_t season = app.catalog.details_season;
    tap(app::Key::Enter);  // Play (the episode in progress)
    frames(2);
    ASSERT_FALSE(played.empty());
    for (int i = 0; i < 20 && app.watching.watch; ++i) frame();
    ASSERT_FALSE(app.watching.watch) << "the end did not leave the watching screen";
    frames(2);
    EXPECT_EQ(app.shell.screen, c.screen);
    EXPECT_EQ(app.catalog.details_for.has_value(), c.open_after);
    if (c.open_after) {
      EXPECT_EQ(*app.catalog.details_for, (std::pair{c.kind, c.id}));
      EXPECT_EQ(app.catalog.details_season, season);
    }
    app.catalog.close_details();
    played.clear();
  }
}

// In portrait (a window 390 × 800), a series' details scroll: once the scroll bar shows, the
// full-width buttons and everything else the window holds end left of it.
TEST_F(VodApp, PortraitDetailsKeepClearOfTheScrollBar) {
  const app::Rect portrait{{0, 0}, {390, 800}};
  app.shell.screen = app::Screen::Series;
  frame({}, 1.0 / 60, portrait);
  app.run(app::Gui{}, app::Action{app::Action::OpenDetails{api::Kind::Series, OFFICE}});
  for (int i = 0; i < 4; ++i) frame({}, 1.0 / 60, portrait);
  ImGuiWindow* details = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && w->ScrollbarY && std::string_view(w->Name).starts_with("##details/details-scroll")) details = w;
  ASSERT_TRUE(details) << "the details did not scroll";
  // The right end of what the window's widgets took, against the inside of its scroll bar.
  EXPECT_LE(details->DC.CursorMaxPos.x, details->InnerRect.Max.x);
}

TEST_F(VodApp, NoAccountDropsPlayButTheListButtonWorks) {
  app.shell.tv_layout = true;
  frames(2);
  app.run(app::Gui{}, app::Action{app::Action::OpenDetails{api::Kind::Movie, NIGHT_RUN}});
  frames(3);
  app.store.account.reset();
  tap(app::Key::Enter);
  frames(2);
  EXPECT_TRUE(played.empty());
  EXPECT_TRUE(app.catalog.details_for);
  // Right twice: past "Play from the Beginning" to the list button.
  tap(app::Key::ArrowRight);
  tap(app::Key::ArrowRight);
  tap(app::Key::Enter);
  frames(1);
  EXPECT_TRUE(app.store.has_fav("Movie", NIGHT_RUN));
}

TEST_F(VodApp, TrailerOpensTheEncodedWatchPage) {
  app.shell.tv_layout = true;
  frames(2);
  app.run(app::Gui{}, app::Action{app::Action::OpenDetails{api::Kind::Movie, NIGHT_RUN}});
  frames(1);
  app.catalog.details[{api::Kind::Movie, NIGHT_RUN}]->trailer = "a&b#c";
  app.store.account.reset();  // the trailer needs no account
  frames(2);
  for (int i = 0; i < 3; ++i) tap(app::Key::ArrowRight);
  tap(app::Key::Enter);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::string(vod::WATCH_PAGE) + "a%26b%23c");
}

TEST_F(VodApp, ClosingRefocusesTheGridPosterAndReleasesTheBackdrop) {
  app.shell.tv_layout = true;
  app.vod.grid_position[api::Kind::Movie] = 2;
  frames(2);
  app.run(app::Gui{}, app::Action{app::Action::OpenDetails{api::Kind::Movie, NIGHT_RUN}});
  frames(1);
  app.catalog.details[{api::Kind::Movie, NIGHT_RUN}]->backdrop = "http://127.0.0.1:1/backdrop.jpg";
  frames(2);
  tap(app::Key::Escape);
  EXPECT_FALSE(app.catalog.details_for);
  frames(2);
  EXPECT_TRUE(app::kit::has_focus(vod::poster_id("Movie", 2)));
  EXPECT_EQ(forgotten, (std::vector<std::string>{"http://127.0.0.1:1/backdrop.jpg"}));
}

TEST_F(VodApp, ClosingOverSearchKeepsFocusAndAnEmbeddedBackdrop) {
  app.shell.tv_layout = true;
  app.shell.screen = app::Screen::Search;
  frames(2);
  app.run(app::Gui{}, app::Action{app::Action::OpenDetails{api::Kind::Movie, NIGHT_RUN}});
  frames(3);
  EXPECT_EQ((app.catalog.details[{api::Kind::Movie, NIGHT_RUN}]->backdrop), std::string(demo::BACKDROP));
  tap(app::Key::Escape);
  EXPECT_FALSE(app.catalog.details_for);
  EXPECT_FALSE(app.vod.details_return_focus);
  EXPECT_TRUE(forgotten.empty());
}

TEST_F(VodApp, DownloadEpisodesOpensTheEpisodePicker) {
  app.shell.tv_layout = true;
  app.shell.screen = app::Screen::Series;
  frames(2);
  app.run(app::Gui{}, app::Action{app::Action::OpenDetails{api::Kind::Series, OFFICE}});
  frames(3);
  // Primary, Shuffle, Add to Favorites, Download Episodes.
  for (int i = 0; i < 3; ++i) tap(app::Key::ArrowRight);
  tap(app::Key::Enter);
  ASSERT_TRUE(app.recs.downloads && app.recs.downloads->dialog);
  const auto* pick = std::get_if<localrec::Pick>(&*app.recs.downloads->dialog);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->title, "The Office Next Door");
  ASSERT_EQ(pick->seasons.size(), 3u);
  EXPECT_EQ(pick->seasons[0].second.size(), 8u);
  EXPECT_TRUE(pick->selected.empty());
  // The picker is modal: Escape closes it and leaves the details window open.
  tap(app::Key::Escape);
  EXPECT_FALSE(app.recs.downloads->dialog);
  EXPECT_TRUE(app.catalog.details_for);
  frames(2);
  // Shuffle starts at once on the cached details and plays its first pick.
  app.watching.mpv_available = [] { return std::expected<void, std::string>{}; };
  tap(app::Key::ArrowLeft);
  tap(app::Key::ArrowLeft);
  tap(app::Key::Enter);
  frames(2);
  ASSERT_FALSE(app.store.shuffles.empty());
  EXPECT_EQ(app.store.shuffles.front().id, OFFICE);
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played.back().title.rfind("The Office Next Door \xC2\xB7 S", 0), 0u) << played.back().title;
}

TEST_F(VodApp, AClickOnTheDownloadDialogsBackdropClosesTheDialogOnly) {
  app.shell.screen = app::Screen::Series;
  frames(2);
  app.run(app::Gui{}, app::Action{app::Action::OpenDetails{api::Kind::Series, OFFICE}});
  frames(3);
  ASSERT_TRUE(app.recs.downloads);
  app.recs.downloads->offer_series("The Office Next Door", {});
  frames(3);
  ASSERT_TRUE(app.recs.downloads->dialog);
  // The window's top-left corner lies outside the dialog and outside the details window.
  const app::Vec2 corner{3, 3};
  driver.frame(app, {app::PointerMoved{corner}, app::PointerButton{corner, app::Button::Primary, true}});
  driver.frame(app, {app::PointerButton{corner, app::Button::Primary, false}});
  frames(2);
  EXPECT_FALSE(app.recs.downloads->dialog);
  EXPECT_EQ(app.catalog.details_for, std::make_pair(api::Kind::Series, OFFICE));
  // The next click there closes the details window, as any click outside it does.
  driver.frame(app, {app::PointerButton{corner, app::Button::Primary, true}});
  driver.frame(app, {app::PointerButton{corner, app::Button::Primary, false}});
  frames(2);
  EXPECT_FALSE(app.catalog.details_for);
}
