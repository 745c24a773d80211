// The Settings screen, its Parental Control, Account and Sign Out pages and the Kids category
// ticks: the decisions without a window, and the screen through `App::update` in headless frames.
#include "live/fixture.hpp"

#include <cstdio>

#include "app/kit/focus.hpp"
#include "app/pin_ui/pin_ui.hpp"
#include "app/look/time_format.hpp"
#include "app/settings_ui/rules.hpp"
#include "store/store.hpp"
#include "support/tz.hpp"
#include "app/app.hpp"
#include "app/kit/controls.hpp"

using namespace tulvitv;
using namespace tulvitv::app::settings_ui;
using app::Key;
using app::SettingsPage;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::LiveApp;
using tulvitv::testing::TempDir;

namespace {

// A fixed time in milliseconds. The PIN rules take the time as an argument, so lock-outs can be
// tested with offsets such as `T0 + 10'000` for ten seconds later, without waiting.
constexpr int64_t T0 = 1'700'000'000'000;

// The active child window `name` of the screen's area ("##central/<name>_<id>").
ImGuiWindow* child(const char* name) {
  // The slash and underscore enclose the name, so it matches whole and not as a piece of a longer
  // one. Windows left from earlier frames stay in ImGui's list, hence the check of Active.
  const std::string part = std::string("/") + name + "_";
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
  return nullptr;
}

}  // namespace

TEST(SettingsRules, PageListLayoutAndDispatch) {
  const auto& e = entries();
  ASSERT_EQ(e.size(), 13u);
  std::vector<std::string_view> labels;
  for (const auto& x : e) labels.push_back(x.label);
  // The order is checked as well as the names, since this is the order in which the list shows
  // them.
  EXPECT_EQ(labels, (std::vector<std::string_view>{"Appearance", "Playback", "Parental Control", "Providers",
                                                    "Categories & History", "Move Settings", "Phone Remote",
                                                    "Troubleshooting", "Refresh Content", "App & Updates",
                                                    "What's New", "Account", "Sign Out"}));
  EXPECT_EQ(e[12].page, (SettingsPage{SettingsPage::Named, "__signout"}));
  EXPECT_EQ(entry_of(SettingsPage{SettingsPage::Named, "Elsewhere"}), std::nullopt);

  // The drop-down needs a narrow and tall area: 899 by 1000 gets it, 900 by 1000 is too wide and
  // 899 by 800 too low. With the last argument true, even 1900 by 1000 gets it.
  EXPECT_TRUE(dropdown_layout(899, 1000, false));
  EXPECT_FALSE(dropdown_layout(900, 1000, false));
  EXPECT_FALSE(dropdown_layout(899, 800, false));
  EXPECT_TRUE(dropdown_layout(1900, 1000, true));
  // The list's width changes in one step, from 220 to 260, when the area reaches 1000.
  EXPECT_EQ(list_width(999), 220);
  EXPECT_EQ(list_width(1000), 260);

  // A page name that is not known gives an empty body and not an error.
  EXPECT_EQ(body_of({SettingsPage::Named, "Elsewhere"}), Body::Nothing);
  EXPECT_EQ(body_of({SettingsPage::Named, "__signout"}), Body::SignOut);
  EXPECT_EQ(body_of({SettingsPage::Named, "app & updates"}), Body::Nothing);  // matched exactly
  EXPECT_EQ(body_of({SettingsPage::ParentalControl, ""}), Body::Parental);
}

TEST(SettingsRules, SavePinChecksTheCurrentPinWithTheDialogsCounter) {
  TempDir dir;
  // Saving a PIN may write the profile, so its path points into the temporary folder first.
  EnvGuard env(platform::Env().set("KESTO_DATA", (dir / "data.json").string()));
  store::Store s;
  // No PIN stored: the hidden current PIN is the default one; two equal PINs store one.
  EXPECT_EQ(save_pin_hint(s, T0), "Type the new 4-digit PIN twice");
  // Two different new PINs are turned down before anything is stored, so the store still has no
  // hash afterwards.
  EXPECT_EQ(save_pin(s, T0, store::default_pin(), "1357", "1358"), PIN_MISMATCH);
  EXPECT_FALSE(s.pin_hash);
  EXPECT_EQ(save_pin(s, T0, store::default_pin(), "1357", "1357"), PIN_CHANGED);
  ASSERT_TRUE(s.pin_hash);
  EXPECT_TRUE(s.pin_ok("1357"));
  EXPECT_EQ(save_pin_hint(s, T0), "Fill in all three 4-digit PINs");

  // Wrong current PINs count: the fifth locks this page and the dialog for 30 s.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(save_pin(s, T0, "0000", "2468", "2468"), PIN_WRONG);
  EXPECT_TRUE(save_pin_live(s, T0, "0000", "2468", "2468"));
  EXPECT_EQ(save_pin(s, T0, "0000", "2468", "2468"), "Too many tries. Try again in 30 s.");
  EXPECT_TRUE(app::pin_ui::locked(s, T0 + 1));
  // During the lock-out the button is dead even with the right current PIN.
  EXPECT_FALSE(save_pin_live(s, T0 + 1, "1357", "2468", "2468"));
  EXPECT_EQ(save_pin_hint(s, T0 + 1), LOCKED_HINT);
  // `save_pin` refuses by itself too, not only through the button. Ten of the thirty seconds have
  // passed, so it reports 20.
  EXPECT_EQ(save_pin(s, T0 + 10'000, "1357", "2468", "2468"), "Too many tries. Try again in 20 s.");
  // The clock set back an hour meanwhile: the lock-out counts as over here as in the dialog.
  EXPECT_TRUE(save_pin_live(s, T0 - 3'600'000, "1357", "2468", "2468"));
  EXPECT_EQ(save_pin_hint(s, T0 - 3'600'000), "Fill in all three 4-digit PINs");
  EXPECT_TRUE(s.pin_ok("1357"));  // nothing changed meanwhile
  // At exactly thirty seconds the lock-out is already over, so the right PIN goes through.
  EXPECT_EQ(save_pin(s, T0 + 30'000, "1357", "2468", "2468"), PIN_CHANGED);
  EXPECT_TRUE(s.pin_ok("2468"));
  // The current PIN is right here, but a new one of three digits keeps the button off.
  EXPECT_FALSE(save_pin_live(s, T0 + 30'000, "2468", "123", "1234"));
}

TEST(SettingsRules, AccountFacts) {
  // Dates are shown in local time. The expiry below is midnight UTC on 1 January, so a zone west
  // of it would show a day in 2025.
  tulvitv::testing::TzGuard tz("UTC");
  store::Store s;
  EXPECT_EQ(provider_fact(s), "Provider");
  s.account = api::Account{"http://www.Example.com:8080", "ann", "pw"};
  // With an account but no saved entry for it, the name is derived from the account. Once an entry
  // with the same account exists, its own name is used.
  EXPECT_EQ(provider_fact(s), store::default_name(*s.account));
  store::Provider p;
  p.name = "Home";
  p.account = *s.account;
  s.providers.push_back(p);
  EXPECT_EQ(provider_fact(s), "Home");
  EXPECT_EQ(signout_copy(s), "Sign out of ann on this device. Favorites and progress stay on this computer.");

  api::UserInfo u;
  EXPECT_EQ(expires_fact(u), "Never");
  u.exp_date = 1'767'225'600;  // 1 January 2026, UTC
  u.is_trial = true;
  EXPECT_EQ(expires_fact(u), app::fmt_date(u.exp_date) + " (trial)");
  // The line above uses the same date function on both sides, so this one checks the year
  // independently.
  EXPECT_NE(expires_fact(u).find("2026"), std::string::npos);
  u.active_cons = 1;
  u.max_connections = 2;
  EXPECT_EQ(connections_fact(u), "1 active of 2 allowed");
}

TEST(SettingsRules, KidsRowsAndFlips) {
  app::Catalog cat;
  cat.fill({{"1", "News"}, {"2", "Adult Night"}, {"5", "Cartoons"}}, {});
  store::Store s;
  s.kids_on.insert("Live:2");  // never lists an adult category
  auto rows = kids_rows(&cat, s, api::Kind::Live);
  // Three categories went in and two come out, as the adult one is left out even though the store
  // has it switched on.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (KidsRow{"1", "News", false}));
  // Cartoons is ticked with no entry in either set, while News is not, so the tick starts from a
  // default judged by category. The sets record only what the user changed.
  EXPECT_EQ(rows[1], (KidsRow{"5", "Cartoons", true}));
  flip_kids(s, api::Kind::Live, rows[1]);
  EXPECT_TRUE(s.kids_off.contains("Live:5"));
  // The rows are copies, so they are built again to see the flip and to pass the current tick to
  // the next one.
  rows = kids_rows(&cat, s, api::Kind::Live);
  EXPECT_FALSE(rows[1].ticked);
  flip_kids(s, api::Kind::Live, rows[1]);
  // Ticking again moves the category from the off set to the on set, so it is never in both.
  EXPECT_FALSE(s.kids_off.contains("Live:5"));
  EXPECT_TRUE(s.kids_on.contains("Live:5"));
  // Without a catalog there are no rows, and the null pointer is allowed.
  EXPECT_TRUE(kids_rows(nullptr, s, api::Kind::Movie).empty());
}

// ---- the screen in frames ------------------------------------------------------------------------

namespace {

// Starts the app on the Settings screen and clicks its widgets through whole frames. Call `open`
// before `click`, because a widget can only be found once its page has been drawn.
class SettingsApp : public LiveApp {
 protected:
  void SetUp() override {
    LiveApp::SetUp();
    app.shell.screen = app::Screen::Settings;
  }
  void open(SettingsPage p) {
    app.shell.settings_page = std::move(p);
    frame();
    frame();
  }
  ImGuiWindow* page() { return child("##settings-page"); }
  ImGuiWindow* list() { return child("##settings-list"); }
  // Clicks the widget `label` of the page.
  void click(const char* label) {
    ImGuiWindow* w = page();
    // A failed ASSERT leaves only this helper, not the test that called it. The label is added to
    // the message to show which click went wrong.
    ASSERT_TRUE(w) << label;
    auto r = app::focus::where(w->GetID(label));
    ASSERT_TRUE(r) << label;
    const app::Vec2 at{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
    // The press and the release need a frame each for the widget to count a full click; the third
    // frame draws the result.
    driver.frame(app, {app::PointerMoved{at}, app::PointerButton{at, app::Button::Primary, true}});
    driver.frame(app, {app::PointerButton{at, app::Button::Primary, false}});
    frame();
  }
};

}  // namespace

TEST_F(SettingsApp, ListOrDropDownByWindowShape) {
  // (The exact 899 / 900 edge is the rule's, above: the headless frames have no window to zoom.)
  frame({}, 1.0 / 60, {{0, 0}, {600, 1000}});
  // Each shape is drawn twice so that the check sees a settled layout. The list window of another
  // layout may still exist, but it is no longer active.
  frame({}, 1.0 / 60, {{0, 0}, {600, 1000}});
  EXPECT_EQ(list(), nullptr);
  EXPECT_TRUE(page());
  frame({}, 1.0 / 60, {{0, 0}, {1360, 820}});
  frame({}, 1.0 / 60, {{0, 0}, {1360, 820}});
  EXPECT_TRUE(list());
  EXPECT_EQ(app.shell.screen, app::Screen::Settings);
}

TEST_F(SettingsApp, ParentalControlStoresAPinAndReportsAFailedSave) {
  open({SettingsPage::ParentalControl, ""});
  // The letter is dropped while the next frame is drawn, so the field keeps only digits: "1a23"
  // becomes "123".
  app.settings.pin_new = "1a23";
  frame();
  EXPECT_EQ(app.settings.pin_new, "123");
  app.settings.pin_new = app.settings.pin_again = "2468";
  // The button has to be drawn with the filled fields before it accepts a click.
  frame();
  click("Save PIN");
  EXPECT_EQ(app.settings.pin_note, std::string(PIN_CHANGED));
  EXPECT_TRUE(app.settings.pin_new.empty());
  // Read back without flushing first, so the PIN must already be on disk when the click returns.
  EXPECT_TRUE(store::Store::load().pin_ok("2468"));

  // A wrong current PIN keeps the buffers.
  app.settings.pin_current = "1111";
  app.settings.pin_new = app.settings.pin_again = "3690";
  frame();
  click("Save PIN");
  EXPECT_EQ(app.settings.pin_note, std::string(PIN_WRONG));
  EXPECT_EQ(app.settings.pin_current, "1111");
  EXPECT_EQ(app.settings.pin_new, "3690");
  // The count of failures is saved with a delay, unlike the new PIN, so it has to be flushed
  // before reading.
  app.flush_saves();
  EXPECT_EQ(store::Store::load().pin_failures, 1u);  // counted, as the dialog counts
}

TEST_F(SettingsApp, AFailedProfileSaveIsReported) {
  // A profile path under /proc can never be written, not even by root.
  EnvGuard bad(platform::Env().set("KESTO_DATA", "/proc/tulvitv-none/data.json"));
  open({SettingsPage::ParentalControl, ""});
  app.settings.pin_new = app.settings.pin_again = "2468";
  frame();
  click("Save PIN");
  EXPECT_EQ(app.settings.pin_note, std::string(PIN_UNSAVED));
  EXPECT_TRUE(app.store.pin_ok("2468"));  // it works until the app closes
}

TEST_F(SettingsApp, SignOutEndsOnTheSignInScreenWithThePasswordBlanked) {
  app.store.account = api::Account{"http://127.0.0.1:1", "ann", "secret"};
  app.store.providers.push_back(store::Provider{"Home", *app.store.account});
  // Signing out must also close parental access again, or the next user would find it open.
  app.catalog.unlocked = true;
  open({SettingsPage::Named, "__signout"});
  EXPECT_EQ(app.shell.screen, app::Screen::Settings);  // the list entry alone signs nobody out
  click("Sign Out");
  EXPECT_EQ(app.shell.screen, app::Screen::Login);
  EXPECT_FALSE(app.store.account);
  EXPECT_FALSE(app.catalog.unlocked);
  app.flush_saves();
  const store::Store saved = store::Store::load();
  EXPECT_FALSE(saved.account);
  ASSERT_EQ(saved.providers.size(), 1u);
  // The provider entry stays in the list, but its password must be gone from the saved file as
  // well.
  EXPECT_EQ(saved.providers[0].account.password, "");
}

TEST_F(SettingsApp, TvRightEntersThePageAndEscapeReturnsToItsRow) {
  app.shell.tv_layout = true;
  EnvGuard tv(platform::Env().set("KESTO_DATA", (dir / "data.json").string()).set("KESTO_TV", ""));
  open({SettingsPage::ParentalControl, ""});
  // Extra frames give the screen time to place its first focus before the test moves it.
  for (int i = 0; i < 4; ++i) frame();
  ImGuiWindow* l = list();
  ASSERT_TRUE(l);
  const ImGuiID row = l->GetID("Parental Control");
  auto f = app::focus::focused();
  ASSERT_TRUE(f);
  // The focus is put on the row by hand, so the test doesn't depend on where the screen placed it.
  app::kit::give_focus(row, l);
  frame();
  tap(Key::ArrowRight);
  for (int i = 0; i < 3; ++i) frame();
  f = app::focus::focused();
  ASSERT_TRUE(f);
  auto r = app::focus::where(*f);
  ASSERT_TRUE(r);
  // Checked by position: the focused control must lie wholly within the page's window, whichever
  // control it is.
  EXPECT_TRUE(page()->Rect().Contains(ImRect(r->first, r->second)));  // the page's first control
  EXPECT_NE(*f, row);

  tap(Key::Escape);
  frame();
  EXPECT_EQ(app::focus::focused(), row);
  EXPECT_EQ(app.shell.screen, app::Screen::Settings);

  // A page with nothing to focus sends the focus back to the row.
  open({SettingsPage::Named, "Elsewhere"});
  // The row's id is hashed from its label, so it stays the same when the page beside the list
  // changes.
  const ImGuiID empty_row = list()->GetID("Account");
  app.shell.settings_page = {SettingsPage::AccountInfo, ""};  // facts only: nothing to focus
  frame();
  app::kit::give_focus(empty_row, list());
  frame();
  tap(Key::ArrowRight);
  // The focus may need several frames to go to the page, find nothing there and come back, so the
  // check waits.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(app::focus::focused(), empty_row);
}
