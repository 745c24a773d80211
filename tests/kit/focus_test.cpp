// Remote-control focus, the frame-level keys, the bars' tab lists and fitting, and the tour, in a
// toolkit context without a window. Frames run the way the window runner runs them: the
// raw-input hook, the one-change-per-frame split, the events applied to the toolkit, then
// `App::update`.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "app/app.hpp"
#include "app/kit/focus.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/home/topbar.hpp"
#include "app/kit/controls.hpp"
#include "app/window.hpp"
#include "apppages/apppages.hpp"
#include "support/firstrun.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "tour.hpp"

using namespace tulvitv;
using namespace tulvitv::app;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::TempDir;

namespace {

KeyEvent key(Key k, bool pressed = true, Mods m = {}) { return KeyEvent{k, pressed, false, m}; }

// The id a bar gives one of its items: the bar window's id, then ("tv-tab", label) and so on.
ImGuiID bar_id(const char* window, std::initializer_list<const char*> path) {
  ImGuiWindow* w = ImGui::FindWindowByName(window);
  if (!w) return 0;
  ImGuiID id = w->ID;
  for (const char* p : path) id = ImHashStr(p, 0, id);
  return id;
}

ImVec2 centre(const std::pair<ImVec2, ImVec2>& r) {
  return ImVec2((r.first.x + r.second.x) / 2, (r.first.y + r.second.y) / 2);
}

}  // namespace

class FocusFrames : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<EnvGuard> env;
  App app;
  tulvitv::testing::FrameDriver driver;
  Rect& screen = driver.screen;
  // Drawn inside each frame before the application (a floating window, a modal, a text field).
  std::function<void()> extra;

  void start(std::initializer_list<std::pair<const char*, const char*>> vars = {}) {
    platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    for (auto [k, v] : vars) e.set(k, v);
    env = std::make_unique<EnvGuard>(e);
    tulvitv::testing::FrameDriver::create_context();
    app = App::create({});
    app.attach_gui();
    app.store.tour_seen = true;  // the tour has its own tests
    look::prepare_fonts();
  }
  void TearDown() override {
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }

  Gui frame(std::vector<Event> events = {}) { return driver.frame(app, std::move(events), 1.0 / 60, extra); }
  // A key pressed in one frame and released in the next.
  void tap(Key k, Mods m = {}) {
    frame({key(k, true, m)});
    frame({key(k, false, m)});
  }
  // A click on the tour's "Skip Tour", pressed in one frame and released in the next.
  void click_skip_tour() {
    ImGuiWindow* w = ImGui::FindWindowByName("Tour###tour");
    ASSERT_TRUE(w);
    auto skip = focus::where(ImHashStr("###skip", 0, w->ID));
    ASSERT_TRUE(skip);
    const ImVec2 c = centre(*skip);
    frame({PointerMoved{{c.x, c.y}}, PointerButton{{c.x, c.y}, Button::Primary, true, {}}});
    frame({PointerButton{{c.x, c.y}, Button::Primary, false, {}}});
  }
  ImGuiID nav() const { return GImGui->NavId; }
  std::string nav_window() const {
    return GImGui->NavWindow ? GImGui->NavWindow->RootWindow->Name : "";
  }
};

// ---- tab lists and fitting

TEST_F(FocusFrames, TopBarTabsWithOneAndTwoProvidersAndInKidsMode) {
  start();
  frame();
  auto labels = [&] {
    std::vector<std::string> v;
    for (const auto& t : app.top_tabs()) v.push_back(t.label);
    return v;
  };
  const api::Account mine{"http://tv.example", "me", "pw"};
  app.store.account = mine;
  app.store.providers = {store::Provider{.name = "Home TV", .account = mine}};
  EXPECT_EQ(labels(), (std::vector<std::string>{"Home", "Watch TV", "Live Sports", "Movies", "Series", "Library",
                                                "Search", "Settings"}));

  app.store.providers.push_back(store::Provider{.name = "Cabin", .account = {"http://other", "x", "y"}});
  auto tabs = app.top_tabs();
  ASSERT_EQ(tabs.size(), 9u);
  EXPECT_EQ(tabs[7], (App::Tab{"Home TV", Screen::Login, true}));  // between Search and Settings
  EXPECT_EQ(tabs[8].label, "Settings");

  // A long provider name is cut to 150 points.
  app.store.providers[0].name = std::string(80, 'W');
  EXPECT_TRUE(app.top_tabs()[7].label.ends_with("\xE2\x80\xA6"));

  // Two providers, none of them the signed-in one: no chip.
  app.store.account = api::Account{"http://third", "z", "z"};
  EXPECT_EQ(app.top_tabs().size(), 8u);

  app.store.account = mine;
  app.store.kids = true;
  EXPECT_EQ(labels(), (std::vector<std::string>{"Home", "Watch TV", "Movies", "Series", "Search"}));

  auto phone = [](bool kids) {
    std::vector<std::string> v;
    for (const auto& t : phone_tabs(kids)) v.push_back(t.label);
    return v;
  };
  EXPECT_EQ(phone(false), (std::vector<std::string>{"Home", "Watch TV", "Sports", "Movies", "Series"}));
  EXPECT_EQ(phone(true), (std::vector<std::string>{"Home", "Watch TV", "Movies", "Series"}));
  EXPECT_EQ(phone_icons(false), (std::vector<PhoneIcon>{{"Settings", Screen::Settings, 3},
                                                        {"Search", Screen::Search, 0},
                                                        {"Library", Screen::MyTv, 4}}));
  EXPECT_EQ(phone_icons(true), (std::vector<PhoneIcon>{{"Search", Screen::Search, 0}}));
}

TEST(BarFit, NarrowingStepsThenTheDateGoes) {
  // Labels 10 points wide per point of label size, 8 tabs, clock 100, date 400.
  auto labels = [](float size) { return size * 10; };
  const size_t n = 8;
  auto need = [&](float p, float f, bool date) { return labels(f) + n * (p + 4) + 100 + (date ? 400 : 0); };
  struct Case {
    float avail;
    BarFit want;
  } cases[] = {
      {need(28, 17, true), {28, 17, true}},
      {need(28, 17, true) - 1, {16, 17, true}},
      {need(16, 17, true) - 1, {10, 16, true}},
      {need(10, 16, true) - 1, {8, 15, true}},
      {need(8, 15, true) - 1, {28, 17, false}},  // only now the date goes, and the steps start over
      {need(28, 17, false) - 1, {16, 17, false}},
      {need(8, 15, false), {8, 15, false}},
      {0, {8, 15, false}},  // nothing fits: the smallest step, clock alone
  };
  for (const auto& c : cases) {
    const BarFit got = bar_fit(labels, n, false, 100, 400, c.avail);
    EXPECT_EQ(got.pad, c.want.pad) << c.avail;
    EXPECT_EQ(got.size, c.want.size) << c.avail;
    EXPECT_EQ(got.date, c.want.date) << c.avail;
  }
  // The provider chip adds 22 points.
  EXPECT_EQ(bar_fit(labels, n, true, 100, 400, need(28, 17, true)).pad, 16);
}

TEST(BarClock, Formats) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 6;
  t.tm_wday = 0;
  t.tm_hour = 21;
  t.tm_min = 5;
  EXPECT_EQ(bar_clock(t), "9:05 PM");
  EXPECT_EQ(bar_date(t), "SUN DEC 6");
}

// ---- the bars in frames

TEST_F(FocusFrames, BarChoiceAndBodyArea) {
  start();
  struct Case {
    Screen s;
    bool kids;
    Rect screen;
    float top, bottom;
  } cases[] = {
      {Screen::Movies, false, {{0, 0}, {1360, 820}}, 72, 0},
      {Screen::Home, false, {{0, 0}, {1360, 820}}, 0, 0},  // Home draws its own header
      {Screen::Home, true, {{0, 0}, {1360, 820}}, 72, 0},
      {Screen::Home, false, {{0, 0}, {390, 800}}, 60, 64},
      {Screen::Movies, false, {{0, 0}, {899, 1000}}, 60, 64},
      {Screen::Movies, false, {{0, 0}, {900, 1000}}, 72, 0},  // exactly 900 wide is not phone-shaped
      {Screen::Login, false, {{0, 0}, {1360, 820}}, 0, 0},
  };
  for (const auto& c : cases) {
    app.store.kids = c.kids;
    app.shell.screen = c.s;
    screen = c.screen;
    Gui g = frame();
    EXPECT_EQ(app.kit.bar_top, c.top) << int(c.s) << " " << c.screen.width();
    EXPECT_EQ(app.kit.bar_bottom, c.bottom) << int(c.s) << " " << c.screen.width();
    Rect body = app.body_area(g);
    EXPECT_EQ(body.min.y, c.top);
    EXPECT_EQ(body.max.y, c.screen.max.y - c.bottom);
  }
}

TEST_F(FocusFrames, SidewaysPhoneHasOneBar) {
  start({{"KESTO_PHONE", "1"}});
  app.shell.screen = Screen::Movies;
  screen = Rect{{0, 0}, {800, 450}};
  frame();
  frame();
  EXPECT_EQ(app.kit.bar_top, 52);
  EXPECT_EQ(app.kit.bar_bottom, 0);
  look::set_sideways(false);
}

TEST_F(FocusFrames, TabsChangeTheScreenAndTheFaintTabDoesNot) {
  start();
  app.shell.screen = Screen::Guide;
  // The Movies catalogue loaded empty; the series catalogue has items.
  app.catalog.catalogs[api::Kind::Movie].loading = false;
  app.catalog.catalogs[api::Kind::Series].loading = false;
  app.catalog.catalogs[api::Kind::Series].items.edit().push_back(api::Item{});
  frame();
  EXPECT_TRUE(app.tab_selected(Screen::Live));  // "Watch TV" stays selected on the Guide

  const ImGuiID sports = bar_id("##topbar", {"tv-tab", "Live Sports"});
  const ImGuiID movies = bar_id("##topbar", {"tv-tab", "Movies"});
  const ImGuiID series = bar_id("##topbar", {"tv-tab", "Series"});
  EXPECT_FALSE(focus::known(movies)) << "an off tab is not focusable";
  auto a = focus::where(sports), b = focus::where(series);
  ASSERT_TRUE(a && b);
  const ImVec2 gap((a->second.x + b->first.x) / 2, centre(*a).y);  // the Movies tab lies between

  // Hovering the off tab shows why; clicking it does nothing.
  frame({PointerMoved{{gap.x, gap.y}}});
  frame();
  ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  EXPECT_TRUE(tip && tip->Active) << "no hover text on the off tab";
  frame({PointerButton{{gap.x, gap.y}, Button::Primary, true, {}}});
  frame({PointerButton{{gap.x, gap.y}, Button::Primary, false, {}}});
  frame();
  EXPECT_EQ(app.shell.screen, Screen::Guide);

  // A touch on "Series" whose release and pointer-gone arrive in one frame still clicks.
  const ImVec2 s = centre(*b);
  frame({PointerMoved{{s.x, s.y}}, PointerButton{{s.x, s.y}, Button::Primary, true, {}}});
  frame({PointerButton{{s.x, s.y}, Button::Primary, false, {}}, PointerGone{}});
  frame();
  EXPECT_EQ(app.shell.screen, Screen::Series);

  // Settings always opens on Appearance; clicking the selected tab changes nothing.
  app.shell.settings_page = SettingsPage{SettingsPage::Playback, ""};
  app.open_tab(Screen::Settings);
  EXPECT_EQ(app.shell.settings_page.tag, SettingsPage::Appearance);
  app.shell.settings_page = SettingsPage{SettingsPage::Playback, ""};
  app.catalog.details_for = std::pair{api::Kind::Series, int64_t{3}};
  app.open_tab(Screen::Settings);
  EXPECT_EQ(app.shell.settings_page.tag, SettingsPage::Playback);
  EXPECT_TRUE(app.catalog.details_for);
}

// ---- frame-level keys

TEST_F(FocusFrames, EscapeGoesHomeUnlessAWindowIsOpen) {
  start();
  app.shell.screen = Screen::Movies;
  frame();
  tap(Key::Escape);
  EXPECT_EQ(app.shell.screen, Screen::Home);

  // On the desktop an open window takes Escape first.
  extra = [] {
    ImGui::SetNextWindowPos(ImVec2(300, 200));
    ImGui::Begin("Details");
    ImGui::TextUnformatted("a film");
    ImGui::End();
  };
  app.shell.screen = Screen::Movies;
  frame();
  tap(Key::Escape);
  EXPECT_EQ(app.shell.screen, Screen::Movies);

  // In the TV layout Escape goes Home all the same.
  app.shell.tv_layout = true;
  tap(Key::Escape);
  EXPECT_EQ(app.shell.screen, Screen::Home);

  // On the sign-in screen with a signed-in account Escape opens Settings on its first page with
  // the form refilled; with nobody signed in nothing happens.
  extra = nullptr;
  app.shell.tv_layout = false;
  app.shell.screen = Screen::Login;
  frame();
  tap(Key::Escape);
  EXPECT_EQ(app.shell.screen, Screen::Login);
  // Signed in, the form opens as "Add another TV provider" (from Settings) and takes no typing
  // by itself, so the first Escape is the screen's.
  app.shell.screen = Screen::Home;
  frame();
  app.store.account = api::Account{"http://tv.example", "me", "pw"};
  app.signin.login_server = app.signin.login_user = app.signin.login_pass = "";
  app.signin.login_error = "wrong password";
  app.shell.screen = Screen::Login;
  frame();
  frame();
  tap(Key::Escape);
  EXPECT_EQ(app.shell.screen, Screen::Settings);
  EXPECT_EQ(app.shell.settings_page.tag, SettingsPage::Providers);
  EXPECT_EQ(app.signin.login_user, "me");
  EXPECT_EQ(app.signin.login_server, "http://tv.example");
  EXPECT_EQ(app.signin.login_pass, "pw");
  EXPECT_FALSE(app.signin.login_error);
}

TEST_F(FocusFrames, SearchShortcuts) {
  start();
  Mods shift, ctrl;
  shift.shift = true;
  ctrl.ctrl = ctrl.command = true;
  struct Case {
    Key k;
    Mods m;
    bool tv;
    bool opens;
  } cases[] = {
      {Key::Slash, {}, false, true},  {Key::Slash, shift, false, false}, {Key::Slash, ctrl, false, false},
      {Key::F, ctrl, false, true},    {Key::F, {}, false, false},         {Key::Slash, {}, true, false},
      {Key::F, ctrl, true, false},
  };
  for (const auto& c : cases) {
    app.shell.tv_layout = c.tv;
    app.shell.screen = Screen::Movies;
    app.search.search_focus = false;
    frame();
    tap(c.k, c.m);
    EXPECT_EQ(app.shell.screen == Screen::Search, c.opens) << key_name(c.k) << " shift " << c.m.shift << " ctrl " << c.m.ctrl
                                                      << " tv " << c.tv;
    // The search box took the request (and the keys) on arrival.
    if (c.opens) {
      frame();
      EXPECT_TRUE(focus::text_focused()) << key_name(c.k);
      EXPECT_FALSE(app.search.search_focus);
    }
  }

  // A text field being edited keeps "/" as text; Ctrl+F still opens Search.
  app.shell.tv_layout = false;
  static char buf[64] = "";
  bool focus_it = true;
  extra = [&] {
    ImGui::SetNextWindowPos(ImVec2(10, 100));
    ImGui::Begin("Field", nullptr, ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (focus_it) ImGui::SetKeyboardFocusHere();
    focus_it = false;
    ImGui::InputText("##field", buf, sizeof buf);
    ImGui::End();
  };
  app.shell.screen = Screen::Movies;
  frame();
  frame();
  ASSERT_TRUE(focus::text_focused());
  tap(Key::Slash);
  EXPECT_EQ(app.shell.screen, Screen::Movies);
  tap(Key::F, ctrl);
  EXPECT_EQ(app.shell.screen, Screen::Search);
}

// ---- remote focus

TEST_F(FocusFrames, RemoteKeysMoveFocusAcrossTheBarAndTheScreen) {
  start({{"KESTO_TV", "1"}});
  ASSERT_TRUE(app.shell.tv_layout);
  app.shell.screen = Screen::MyTv;  // the empty page: its focus anchor is "Go to Watch TV"
  // Nothing has focus: the page's anchor takes it.
  frame();
  frame();
  ImGuiID go = 0;
  for (const auto& [id, label] : app.kit.access_labels)
    if (label == "Go to Watch TV") go = id;
  ASSERT_NE(go, 0u);
  EXPECT_EQ(nav(), go);
  // Idle frames leave focus where it is.
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(nav(), go);

  // Up leaves the screen for the bar; Right moves along the bar.
  tap(Key::ArrowUp);
  frame();
  EXPECT_EQ(nav_window(), "##topbar");
  ASSERT_TRUE(focus::give(bar_id("##topbar", {"tv-mark"})));
  frame();
  tap(Key::ArrowRight);
  frame();
  EXPECT_EQ(nav(), bar_id("##topbar", {"tv-tab", "Home"}));
  tap(Key::ArrowRight);
  frame();
  EXPECT_EQ(nav(), bar_id("##topbar", {"tv-tab", "Watch TV"}));

  // Down leaves the bar for the screen below it; Up comes back.
  tap(Key::ArrowDown);
  frame();
  EXPECT_EQ(nav_window(), "##central");
  tap(Key::ArrowUp);
  frame();
  EXPECT_EQ(nav_window(), "##topbar");

  // OK on a focused tab opens its screen.
  const ImGuiID movies = bar_id("##topbar", {"tv-tab", "Movies"});
  ASSERT_TRUE(focus::give(movies));
  tap(Key::Enter);
  frame();
  EXPECT_EQ(app.shell.screen, Screen::Movies);

  // A click drops focus and hides the rings; the next key brings focus back.
  frame({PointerMoved{{700, 500}}, PointerButton{{700, 500}, Button::Primary, true, {}}});
  frame({PointerButton{{700, 500}, Button::Primary, false, {}}});
  EXPECT_TRUE(app.kit.pointer_mode);
  EXPECT_EQ(nav(), 0u);
  tap(Key::ArrowLeft);
  frame();
  EXPECT_FALSE(app.kit.pointer_mode);
  EXPECT_NE(nav(), 0u);
}

TEST_F(FocusFrames, NothingToFocusAsksForNoFrames) {
  start({{"KESTO_TV", "1"}});
  app.shell.screen = Screen::Home;
  tulvitv::testing::show_first_run(app);  // no bar and no clock; its focus settles on the tile
  frame();
  frame();
  Gui g = frame();
  EXPECT_FALSE(g.repaint_at) << "an idle television window would never sleep";
  EXPECT_FALSE(app.hook.tab_request);
}

TEST_F(FocusFrames, OkActivatesPlainButtonsToo) {
  start();
  app.store.tour_seen = false;  // the tour's buttons are plain toolkit buttons
  app.shell.screen = Screen::MyTv;
  frame();
  frame();
  ASSERT_EQ(app.kit.tour_step, 0u);
  ImGuiWindow* tour = ImGui::FindWindowByName("Tour###tour");
  ASSERT_TRUE(tour);
  ASSERT_TRUE(focus::give(bar_id("Tour###tour", {"###next"})));
  frame();
  tap(Key::Enter);
  frame();
  EXPECT_EQ(app.kit.tour_step, 1u);
}

TEST_F(FocusFrames, TabAndShiftTabWalkEveryWidget) {
  start();
  app.shell.screen = Screen::Movies;
  frame();
  const ImGuiID mark = bar_id("##topbar", {"tv-mark"});
  const ImGuiID home_tab = bar_id("##topbar", {"tv-tab", "Home"});
  tap(Key::Tab);
  EXPECT_EQ(nav(), mark);
  tap(Key::Tab);
  EXPECT_EQ(nav(), home_tab);
  Mods shift;
  shift.shift = true;
  tap(Key::Tab, shift);
  EXPECT_EQ(nav(), mark);
  tap(Key::Tab, shift);  // round to the last widget
  EXPECT_NE(nav(), mark);
  EXPECT_NE(nav(), 0u);
}

TEST_F(FocusFrames, FocusMovesIntoAModalDialog) {
  start({{"KESTO_TV", "1"}});
  app.shell.screen = Screen::Movies;
  frame();
  tap(Key::ArrowDown);
  frame();
  ASSERT_EQ(nav(), bar_id("##topbar", {"tv-mark"}));

  bool open = true;
  ImGuiID inside = 0;
  extra = [&] {
    if (open && !ImGui::IsPopupOpen("Ask")) ImGui::OpenPopup("Ask");
    ImGui::SetNextWindowPos(ImVec2(500, 300));
    if (ImGui::BeginPopupModal("Ask", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      inside = kit::button("Keep", look::NO_ICON, true, 0).id;
      ImGui::EndPopup();
    }
  };
  frame();
  frame();
  // A key with focus behind the modal: focus goes, then a Tab moves it into the dialog.
  tap(Key::ArrowRight);
  frame();
  frame();
  frame();
  EXPECT_EQ(nav(), inside);
  EXPECT_TRUE(focus::above_modal(nav()));
}

// A PIN prompt waiting over the screen picker owns the remote's focus and the upkeep serves it
// as on any screen: a pointer press leaves no focus ring behind (the dialog's own focus may stay,
// unseen, so that its Enter still works), the next key shows the focus in the dialog again.
TEST_F(FocusFrames, UpkeepServesAPinPromptOverTheScreenPicker) {
  start({{"KESTO_TV", "1"}});
  app.shell.screen = Screen::Movies;
  frame();
  app.multi.ms_pick = multi::Pick::open(std::nullopt);
  app.pin.pin_prompt = PinPrompt{"", std::nullopt, Action{Action::LeaveKids{}}};
  frame();
  frame();
  ASSERT_TRUE(focus::modal_open());
  ASSERT_NE(nav(), 0u) << "the dialog took no focus";
  ASSERT_TRUE(focus::above_modal(nav()));
  ImGuiWindow* dialog = GImGui->NavWindow;
  ASSERT_TRUE(dialog);

  // A press inside the dialog on no widget (its padding, above the title).
  const Vec2 at{dialog->Pos.x + 8, dialog->Pos.y + 8};
  driver.click(app, at);
  EXPECT_TRUE(app.kit.pointer_mode);
  EXPECT_TRUE(nav() == 0u || (focus::placed_focus() && GImGui->NavDisableHighlight))
      << "a focus ring lingers after the press";

  tap(Key::ArrowDown);
  frame();
  EXPECT_FALSE(app.kit.pointer_mode);
  EXPECT_NE(nav(), 0u);
  EXPECT_FALSE(GImGui->NavDisableHighlight) << "the key showed no focus";
  EXPECT_TRUE(focus::above_modal(nav()));
  EXPECT_TRUE(app.pin.pin_prompt) << "the dialog is still waiting";
}

TEST_F(FocusFrames, ScreensWishWhereLostFocusGoes) {
  start({{"KESTO_TV", "1"}});
  app.shell.screen = Screen::Movies;
  frame();
  frame();
  ASSERT_EQ(nav(), bar_id("##topbar", {"tv-mark"}));
  focus::surrender();
  const ImGuiID search = bar_id("##topbar", {"tv-tab", "Search"});
  app.kit.focus_next = search;
  frame({key(Key::ArrowDown)});
  EXPECT_EQ(nav(), search);
  EXPECT_FALSE(app.kit.focus_next);  // taken every frame
}

TEST_F(FocusFrames, TheInterfaceLiftsAboveTheOnScreenKeyboard) {
  start({{"KESTO_TV", "1"}});
  app.shell.screen = Screen::Movies;
  static char buf[64] = "";
  float field_y = 740;  // the field's top edge
  float bottom = 0;
  bool focus_it = false;
  extra = [&] {
    ImGui::SetNextWindowPos(ImVec2(400, field_y));
    ImGui::Begin("Form", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (focus_it) ImGui::SetKeyboardFocusHere();
    focus_it = false;
    ImGui::InputText("##name", buf, sizeof buf);
    focus::item();
    bottom = ImGui::GetItemRectMax().y;
    ImGui::End();
  };
  for (int i = 0; i < 3; ++i) frame();  // focus settles on the first widget
  focus_it = true;
  for (int i = 0; i < 45; ++i) frame();
  ASSERT_TRUE(app.keyboard.osk.shown);
  ASSERT_TRUE(app.hook.osk_top);
  EXPECT_TRUE(app.kit.edited_text);
  // The field ends 14 points above the keyboard's top edge.
  EXPECT_NEAR(app.kit.lift, bottom + 14 - *app.hook.osk_top, 1.0);
  EXPECT_GT(app.kit.lift, 0);

  // A field well above the keyboard needs no lift.
  field_y = 100;
  frame();
  frame();
  EXPECT_EQ(app.kit.lift, 0);
}

// ---- the tour

TEST(TourTexts, StepsAndLayoutReplacements) {
  EXPECT_EQ(tour::texts(0, false, false).title, "Welcome to TulviTV");
  EXPECT_EQ(tour::texts(2, true, false).subtitle, "Tap a channel, then tap it again to watch");
  EXPECT_EQ(tour::texts(2, true, false).title, "Watch TV and channel groups");
  EXPECT_EQ(tour::texts(2, true, true), tour::texts(2, true, false));  // the phone wins
  EXPECT_EQ(tour::texts(2, false, true).subtitle, "Press OK on a channel to watch");
  EXPECT_EQ(tour::texts(3, false, true), tour::texts(3, false, false));  // no TV entry for step 4
  EXPECT_EQ(tour::texts(9, false, true).subtitle, "Use the tabs at the top");
  EXPECT_EQ(tour::texts(9, true, false).subtitle, "Use the tabs along the bottom");
  EXPECT_EQ(tour::texts(42, false, false), tour::texts(9, false, false));

  auto first = tour::buttons(0), last = tour::buttons(9);
  EXPECT_FALSE(first.back);
  EXPECT_EQ(first.next, "Next");
  EXPECT_TRUE(first.skip);
  EXPECT_TRUE(last.back);
  EXPECT_EQ(last.next, "Start Watching");
  EXPECT_FALSE(last.skip);
}

TEST_F(FocusFrames, TourStartsOnceAndBackEndsItOnTheTelevision) {
  start({{"KESTO_TV", "1"}});
  app.store.tour_seen = false;
  app.shell.screen = Screen::Movies;
  frame();
  ASSERT_EQ(app.kit.tour_step, 0u);
  frame();
  ImGuiWindow* w = ImGui::FindWindowByName("Tour###tour");
  ASSERT_TRUE(w);
  EXPECT_EQ(nav(), ImHashStr("###next", 0, w->ID)) << "the remote starts on Next";
  tap(Key::Enter);
  frame();
  EXPECT_EQ(app.kit.tour_step, 1u);
  tap(Key::Escape);
  EXPECT_FALSE(app.kit.tour_step);
  EXPECT_TRUE(app.store.tour_seen);
  app.flush_saves();
  EXPECT_TRUE(store::Store::load().tour_seen);
  EXPECT_EQ(app.shell.screen, Screen::Movies) << "the Back that ended the tour went no further";
  frame();
  EXPECT_FALSE(app.kit.tour_step);  // it does not start again
}

TEST_F(FocusFrames, TourOnTheDesktopOutlastsEscapeAndSkips) {
  start();
  app.store.tour_seen = false;
  app.shell.screen = Screen::Movies;
  frame();
  frame();
  tap(Key::Escape);
  EXPECT_EQ(app.kit.tour_step, 0u) << "Escape ended the tour on a desktop";
  EXPECT_FALSE(app.store.tour_seen);
  EXPECT_EQ(app.shell.screen, Screen::Movies) << "Escape went past the tour to the screen beneath";
  EXPECT_TRUE(focus::modal_open());
  // "Skip Tour" by mouse.
  frame();
  click_skip_tour();
  EXPECT_FALSE(app.kit.tour_step);
  app.flush_saves();
  EXPECT_TRUE(store::Store::load().tour_seen);
}

// The sign-in screen draws no tour: the tour's modal is closed there, so that the form's windows
// appear (a window appearing under a modal the frame did not draw trips the toolkit's assertion)
// and take the keys; the tour shows again on the screen after it.
TEST_F(FocusFrames, TourUpWhenTheSignInScreenOpensLeavesItTheKeys) {
  start();
  app.store.tour_seen = false;
  app.shell.screen = Screen::Movies;
  frame();
  frame();
  ASSERT_TRUE(focus::modal_open());
  // One frame of the sign-in screen, then back: the screen's bars appear while the tour's modal,
  // undrawn in that frame, would still be open.
  app.shell.screen = Screen::Login;
  frame();
  EXPECT_FALSE(focus::modal_open()) << "the undrawn tour still holds the keys";
  EXPECT_EQ(app.kit.tour_step, 0u) << "the tour waits for the next screen";
  app.shell.screen = Screen::Movies;
  frame();
  frame();
  EXPECT_TRUE(focus::modal_open());
  EXPECT_TRUE(ImGui::FindWindowByName("Tour###tour")->Active);
}

// The tour starts ahead of the update step in its frame: on a new profile the update window's
// step, with its automatic check, waits while the tour is up and runs once the tour is over.
TEST_F(FocusFrames, TheStartingTourHoldsBackTheUpdateStep) {
  start({{"KESTO_UPDATE_URL", "http://127.0.0.1:9/manifest.json"}});
  app.store.tour_seen = false;
  app.shell.screen = Screen::Movies;
  auto idle = [&] { return std::holds_alternative<apppages::Check::Idle>(app.app_pages.updates.check->get()); };
  frame();
  ASSERT_EQ(app.kit.tour_step, 0u);
  EXPECT_TRUE(idle()) << "the update step ran in the frame the tour started";
  frame();
  EXPECT_TRUE(idle());
  // "Skip Tour" by mouse (a desktop's Escape leaves the tour up).
  click_skip_tour();
  ASSERT_FALSE(app.kit.tour_step);
  frame();
  EXPECT_FALSE(idle()) << "no automatic update check once the tour was over";
}

TEST_F(FocusFrames, TourDoesNotStartInDemoOrCheckMode) {
  start();
  app.store.tour_seen = false;
  app.shell.screen = Screen::Movies;
  app.shell.demo = true;
  frame();
  EXPECT_FALSE(app.kit.tour_step);
  app.shell.demo = false;
  app.check.screenshot = dir / "shot.png";
  app.check.check_frames = 1000;
  frame();
  EXPECT_FALSE(app.kit.tour_step);
  app.check.screenshot.reset();
  app.first_run.firstrun.emplace();
  frame();
  EXPECT_FALSE(app.kit.tour_step);
}
