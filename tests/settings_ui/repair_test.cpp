// The Providers, Refresh Content and Troubleshooting pages: their plain rules, and the pages
// through `App::update` in headless frames with clicks on their own widgets.
#include "live/fixture.hpp"

#include <filesystem>
#include <fstream>

#include "api/cache.hpp"
#include "app/kit/focus.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/settings_ui/repair_rules.hpp"
#include "store/store.hpp"

using namespace tulvitv;
using namespace tulvitv::app::settings_ui;
using app::SettingsPage;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::LiveApp;

namespace {

// ImGui keeps windows of earlier frames in its list, so only those marked Active count as on
// screen. The name is matched by part, because a child window's full name also carries its
// parent's name and an id. The first match wins, and null means none is showing.
ImGuiWindow* window_named(std::string_view part) {
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
  return nullptr;
}

}  // namespace

TEST(RepairRules, CardLineAndTheRenameLimit) {
  // The blanks and the closing slash are there on purpose: the expected line is built from
  // `base()`, so the card must show that form and not the server as it was typed.
  const api::Account a{" http://tv.example:8080/ ", "bob", "x"};
  EXPECT_EQ(provider_line(a), "bob  \xC2\xB7  " + a.base());
  // `clip_chars` shortens the string in place and tells whether it cut. Forty letters pass
  // untouched, while the forty-first is dropped, which leaves `more` equal to `forty`.
  std::string forty(40, 'a'), more = forty + "b";
  EXPECT_FALSE(clip_chars(forty, RENAME_MAX));
  EXPECT_TRUE(clip_chars(more, RENAME_MAX));
  EXPECT_EQ(more, forty);
  // Characters, not bytes: forty two-byte letters stay whole, the forty-first goes.
  std::string umlauts;
  // Each letter takes two bytes, so 41 of them are 82 bytes and the clipped text is 80. A limit
  // counted in bytes would leave 40.
  for (int i = 0; i < 41; ++i) umlauts += "\xC3\xA4";
  EXPECT_TRUE(clip_chars(umlauts, RENAME_MAX));
  EXPECT_EQ(umlauts.size(), 80u);
}

// Thirteen settings must go back to their defaults, while the theme, player, text size, volume,
// decoding choice and favorites set here must survive. A value equal to its default would prove
// nothing, so keep the ones set here different from it.
TEST(RepairRules, ResetTouchesExactlyTheThirteenKeys) {
  store::Store s = store::Store::default_();
  s.theme = "NAVY";
  s.player = "vlc";
  s.text_size = 1.3f;
  s.volume = 40;
  s.hw_decode = false;
  s.favorites.push_back({.kind = "Live", .id = 3});
  s.live_format = "m3u8";
  s.buffer_mode = "large";
  s.picture = "fill";
  s.speed = 1.5f;
  s.skip_secs = 30;
  s.rewind_mins = 60;
  s.passthrough = true;
  s.start_last_channel = true;
  s.audio_delay_ms = 250;
  s.audio_lang = "fin";
  s.sub_lang = "swe";
  s.rec_early_mins = 2;
  s.rec_late_mins = 5;
  // The copy is taken before the reset, so it still holds the settings that must survive. Only the
  // thirteen keys are then overwritten from a default store.
  store::Store want = s;
  reset_defaults(s);
  const store::Store d = store::Store::default_();
  want.live_format = d.live_format;
  want.buffer_mode = d.buffer_mode;
  want.picture = d.picture;
  want.speed = d.speed;
  want.skip_secs = d.skip_secs;
  want.rewind_mins = d.rewind_mins;
  want.passthrough = d.passthrough;
  want.start_last_channel = d.start_last_channel;
  want.audio_delay_ms = d.audio_delay_ms;
  want.audio_lang = d.audio_lang;
  want.sub_lang = d.sub_lang;
  want.rec_early_mins = d.rec_early_mins;
  want.rec_late_mins = d.rec_late_mins;
  // Comparing the whole serialized text catches a key reset by mistake as well as one forgotten. A
  // key added to `reset_defaults` needs its own line above, or this fails.
  EXPECT_EQ(s.serialize(), want.serialize());
  EXPECT_EQ(s.theme, "NAVY");
  EXPECT_EQ(s.player, "vlc");
}

namespace {

// Drives the real pages with simulated clicks, while requests end in a channel that the test reads
// itself. Nothing answers them, so a list marked as loading stays so until a test clears the flag.
class Pages : public LiveApp {
 protected:
  // Held by pointer so that it can be made in `SetUp`. It lives until the fixture is destroyed,
  // which is after `TearDown`, so the last save still goes to the temporary folder.
  std::unique_ptr<EnvGuard> folders;
  std::optional<api::Receiver<api::Req>> sent;
  // Three different loopback addresses give three distinct providers without naming an outside
  // host.
  const api::Account a1{"http://127.0.0.1:1", "ann", "pw"};
  const api::Account a2{"http://127.0.0.1:2", "bob", "pw"};
  const api::Account a3{"http://127.0.0.1:3", "cy", "pw"};

  void SetUp() override {
    LiveApp::SetUp();
    // The profile, home, cache, config and runtime folders all move under the test's own
    // directory. The erase test deletes files, so it must not see the real ones.
    folders = std::make_unique<EnvGuard>(platform::Env()
                                             .set("KESTO_DATA", (dir / "data.json").string())
                                             .set("HOME", dir.path().string())
                                             .set("XDG_CACHE_HOME", (dir / "cache").string())
                                             .set("XDG_CONFIG_HOME", (dir / "config").string())
                                             .set("XDG_RUNTIME_DIR", dir.path().string()));
    auto [tx, rx] = api::channel<api::Req>();
    app.requests = tx;
    sent = rx;
    // When the app starts a new pool it gets fresh channels, and `sent` is switched to the new
    // one. Without that, `requests()` would go on reading a channel the app no longer writes to.
    app.spawn_pool = [this] {
      auto [t, r] = api::channel<api::Req>();
      auto [rt, rr] = api::channel<api::Resp>();
      sent = r;
      // Keeps a sender for the responses beyond this lambda, as its local one goes away on return.
      keep = rt;
      return std::pair{t, rr};
    };
    app.shell.screen = app::Screen::Settings;
  }
  std::optional<api::Sender<api::Resp>> keep;
  void TearDown() override {
    // Writes pending saves while the redirected paths are still in force.
    app.flush_saves();
    LiveApp::TearDown();
  }
  // Three saved providers, the second one signed in.
  void three() {
    for (const auto& a : {a1, a2, a3}) app.store.sign_in(a);
    app.store.providers[0].name = "Alpha";
    app.store.providers[1].name = "Beta";
    app.store.providers[2].name = "Gamma";
    // Signing in again with a known account makes it the current one and adds no fourth entry. The
    // order stays Alpha, Beta, Gamma, so rows 0 to 2 can be addressed by number.
    app.store.sign_in(a2);
  }
  void open(SettingsPage p) {
    app.shell.settings_page = std::move(p);
    // Two frames are drawn so that the page is laid out before a click looks up where its widgets
    // are.
    frame();
    frame();
  }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    // Reading empties the channel, so each call reports only what was sent since the one before.
    // The order of sending is kept.
    while (auto r = sent->try_recv())
      out.push_back(std::visit(
          [](auto&& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // A catalog request carries its kind as a number, which lets a test tell which list
            // was asked for, as in "Catalog 0". Kinds of request not named here become "other", so
            // an unexpected one still breaks a comparison.
            if constexpr (std::is_same_v<T, api::Req::Guide>) return "Guide";
            else if constexpr (std::is_same_v<T, api::Req::Catalog>) return "Catalog " + std::to_string(int(v.kind));
            else if constexpr (std::is_same_v<T, api::Req::Login>) return "Login";
            else return "other";
          },
          r->v));
    return out;
  }
  // Clicks the widget `id` of window `w`; false when it is not focusable there.
  bool click_id(ImGuiWindow* w, ImGuiID id) {
    if (!w) return false;
    // The widget's place comes from the focus records and not from fixed coordinates, so a change
    // of layout doesn't break the tests. A true result means only that the click was delivered,
    // not that it had an effect.
    auto r = app::focus::where(id);
    if (!r) return false;
    const app::Vec2 at{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
    // Press and release go in separate frames, as a button has to see itself held before it is let
    // go. The frame after them shows the page with the effect applied.
    driver.frame(app, {app::PointerMoved{at}, app::PointerButton{at, app::Button::Primary, true}});
    driver.frame(app, {app::PointerButton{at, app::Button::Primary, false}});
    frame();
    return true;
  }
  bool click(const char* label) {
    ImGuiWindow* w = window_named("/##settings-page_");
    // The id is hashed from the label with the window's own seed, so the text must match the
    // widget's exactly.
    return w && click_id(w, w->GetID(label));
  }
  // A widget of provider row `i` ("card", "Rename", "Remove").
  bool click_row(size_t i, const char* what) {
    ImGuiWindow* w = window_named("/##settings-page_");
    if (!w) return false;
    // Widgets of a row sit inside an id scope made from the row number. Hashing the name with that
    // scope's id as seed gives the same id: for row 2, first the id of 2, then "Rename" within it.
    return click_id(w, ImHashStr(what, 0, w->GetID(static_cast<int>(i))));
  }
  bool click_dialog(const char* label) {
    // The removal dialog is a window of its own, so its "Remove" can't be mixed up with the
    // "Remove" of a row.
    ImGuiWindow* w = window_named("##remove-provider");
    return w && click_id(w, w->GetID(label));
  }
  std::string toast() const { return app.signin.toast_slot ? app.signin.toast_slot->first : ""; }
};

}  // namespace

TEST_F(Pages, ProvidersWithoutEntriesOffersOnlyAdd) {
  // Leftovers of an earlier sign-in attempt. "Add Provider" must clear them and not open the form
  // half filled with an old error.
  app.signin.login_server = "typed";
  app.signin.login_error = "old";
  open({SettingsPage::Providers, ""});
  // With no saved providers there is no row 0, so the lookup finds nothing to click and returns
  // false.
  EXPECT_FALSE(click_row(0, "card"));
  EXPECT_FALSE(click_row(0, "Rename"));
  ASSERT_TRUE(click("Add Provider"));
  EXPECT_EQ(app.shell.screen, app::Screen::Login);
  EXPECT_EQ(app.signin.login_server, "");
  EXPECT_FALSE(app.signin.login_error);
}

TEST_F(Pages, CardsSwitchOrAskForThePassword) {
  three();
  // A provider without a password can't be switched to directly. Its card must lead to the sign-in
  // form with a message that names it.
  app.store.providers[2].account.password.clear();
  open({SettingsPage::Providers, ""});
  ASSERT_TRUE(click_row(1, "card"));
  EXPECT_FALSE(app.signin.toast_slot) << "the card in use does nothing";
  ASSERT_TRUE(click_row(2, "card"));
  EXPECT_EQ(app.shell.screen, app::Screen::Login);
  EXPECT_EQ(app.signin.login_error, "Enter the password for Gamma.");
  // The click before left for the sign-in screen, so the test goes back by hand and draws a frame
  // before the rows can be clicked again.
  app.shell.screen = app::Screen::Settings;
  frame();
  ASSERT_TRUE(click_row(0, "card"));
  EXPECT_EQ(app.store.account, a1);
  EXPECT_EQ(toast(), "Switched to Alpha");
}

TEST_F(Pages, RenameGivesDefaultOrUniqueNames) {
  three();
  open({SettingsPage::Providers, ""});
  ASSERT_TRUE(click_row(0, "Rename"));
  ASSERT_TRUE(app.settings.rename_text);
  EXPECT_EQ(*app.settings.rename_text, "Alpha");
  // The text is put straight into the edit buffer in place of typing. A frame follows so that the
  // editor has drawn with it before Save is clicked.
  app.settings.rename_text = "   ";
  frame();
  ASSERT_TRUE(click_row(0, "Save"));
  EXPECT_FALSE(app.settings.rename_text);
  // A name of blanks alone counts as no name and falls back to the default one for the account.
  EXPECT_EQ(app.store.providers[0].name, store::default_name(a1));
  ASSERT_TRUE(click_row(0, "Rename"));
  app.settings.rename_text = "Beta";
  frame();
  ASSERT_TRUE(click_row(0, "Save"));
  // "Beta" belongs to the second provider, so the saved name must differ from it yet still begin
  // with it. The exact ending is left open here.
  EXPECT_NE(app.store.providers[0].name, "Beta");
  EXPECT_EQ(app.store.providers[0].name.rfind("Beta", 0), 0u);
  // Cancel keeps the name.
  ASSERT_TRUE(click_row(2, "Rename"));
  app.settings.rename_text = "Zeta";
  frame();
  ASSERT_TRUE(click_row(2, "Cancel"));
  EXPECT_EQ(app.store.providers[2].name, "Gamma");
  app.flush_saves();
  // Read back from disk after the flush, which shows that renaming reaches the saved profile and
  // not just the running store.
  EXPECT_EQ(store::Store::load().providers[0].name, app.store.providers[0].name);
}

TEST_F(Pages, RemovingProviders) {
  three();
  open({SettingsPage::Providers, ""});
  // Another provider: the current one stays, the removal is saved.
  ASSERT_TRUE(click_row(2, "Remove"));
  ASSERT_TRUE(app.settings.remove_ask);
  // The click only sets the question; the dialog's window needs a frame before its buttons can be
  // found.
  frame();
  ASSERT_TRUE(click_dialog("Keep It"));
  EXPECT_FALSE(app.settings.remove_ask);
  EXPECT_EQ(app.store.providers.size(), 3u);
  ASSERT_TRUE(click_row(2, "Remove"));
  frame();
  ASSERT_TRUE(click_dialog("Remove"));
  EXPECT_EQ(toast(), "Gamma removed");
  EXPECT_EQ(app.store.providers.size(), 2u);
  EXPECT_EQ(app.store.account, a2);
  app.flush_saves();
  EXPECT_EQ(store::Store::load().providers.size(), 2u);

  // The current one of two: the first remaining takes over.
  ASSERT_TRUE(click_row(1, "Remove"));
  frame();
  ASSERT_TRUE(click_dialog("Remove"));
  EXPECT_EQ(app.store.account, a1);
  ASSERT_EQ(app.store.providers.size(), 1u);
  EXPECT_EQ(app.store.providers[0].name, "Alpha");

  // The only one: signed out on the sign-in screen.
  frame();
  ASSERT_TRUE(click_row(0, "Remove"));
  frame();
  ASSERT_TRUE(click_dialog("Remove"));
  EXPECT_EQ(toast(), "Alpha removed");
  EXPECT_EQ(app.shell.screen, app::Screen::Login);
  EXPECT_FALSE(app.store.account);
  app.flush_saves();
  EXPECT_TRUE(store::Store::load().providers.empty());
}

TEST_F(Pages, RefreshContentFollowsTheLoadingFlags) {
  app.store.sign_in(a1);
  open({SettingsPage::RefreshContent, ""});
  ASSERT_TRUE(click("Refresh Lists Now"));
  EXPECT_EQ(toast(), "Refreshing lists\xE2\x80\xA6");
  // The three lists are asked for first and the guide last; the comparison checks that order too.
  EXPECT_EQ(requests(), (std::vector<std::string>{"Catalog 0", "Catalog 1", "Catalog 2", "Guide"}));
  // Greyed while the lists load: a click there does nothing.
  app.signin.toast_slot.reset();
  // The button may carry either label while busy, so both are tried. The results are ignored,
  // because a greyed widget may not be found at all.
  click("Refresh Lists Now");
  click("Refreshing\xE2\x80\xA6");
  EXPECT_FALSE(app.signin.toast_slot);
  EXPECT_TRUE(requests().empty());

  // Only the Movie list loading: Refresh is busy, the two live reloads are not.
  app.catalog.catalogs[api::Kind::Live].loading = false;
  app.catalog.catalogs[api::Kind::Series].loading = false;
  frame();
  click("Refresh Lists Now");
  EXPECT_FALSE(app.signin.toast_slot) << "still busy with the Movie list";
  app.shell.settings_page = {SettingsPage::Named, "Troubleshooting"};
  frame();
  frame();
  // Cleared so that the message checked next can only come from the click that follows.
  app.signin.toast_slot.reset();
  ASSERT_TRUE(click("Refresh Missing Channels"));
  EXPECT_EQ(toast(), "Channel lists reloaded.");
  // Only the live list is fetched again. This also sets its loading flag, which the next steps
  // depend on.
  EXPECT_EQ(requests(), (std::vector<std::string>{"Catalog 0"}));
  // Now Live loads: rows 1 and 5 are greyed.
  app.signin.toast_slot.reset();
  click("Refresh Missing Channels");
  click("Channels Not Loading");
  EXPECT_FALSE(app.signin.toast_slot);
  EXPECT_TRUE(requests().empty());
}

TEST_F(Pages, TroubleshootingRowsWithoutAnAccount) {
  open({SettingsPage::Named, "Troubleshooting"});
  // Both values hold off or schedule a lookup of the shared guide, and the click must clear them
  // even with nobody signed in.
  app.catalog.shared_guide_due = true;
  app.catalog.shared_lookup_at = 5;
  ASSERT_TRUE(click("Refresh Guide"));
  EXPECT_EQ(toast(), "Refreshing saved listings in the background.");
  EXPECT_FALSE(app.catalog.shared_guide_due);
  EXPECT_FALSE(app.catalog.shared_lookup_at);
  // One entry is enough to show that the repair empties the listings. The guide itself must be
  // replaced by an empty one, not by null.
  app.catalog.listings[4] = {};
  ASSERT_TRUE(click("Repair Guide (EPG) Not Loading"));
  EXPECT_EQ(toast(), "Guide data cleared; it reloads as you browse.");
  EXPECT_TRUE(app.catalog.listings.empty());
  ASSERT_TRUE(app.catalog.guide);
  EXPECT_TRUE(app.catalog.guide->empty());
  app.signin.toast_slot.reset();
  // These clicks are delivered, so the rows are not greyed; without an account they simply send
  // nothing and show no message.
  ASSERT_TRUE(click("Refresh Missing Channels"));
  ASSERT_TRUE(click("Channels Not Loading"));
  EXPECT_FALSE(app.signin.toast_slot) << "rows 1 and 5 do nothing without an account";
  EXPECT_TRUE(requests().empty());
  ASSERT_TRUE(click("Fix Buffering / Stuttering"));
  EXPECT_EQ(app.store.buffer_mode, "large");
}

TEST_F(Pages, ResetToDefaultsAndTheFreshInstallation) {
  three();
  app.store.theme = "NAVY";
  app.store.player = "vlc";
  app.store.speed = 2;
  open({SettingsPage::Named, "Troubleshooting"});
  ASSERT_TRUE(click("Reset App to Default Settings"));
  EXPECT_EQ(toast(), "Playback and display settings reset. Login, favorites, hidden categories and PIN were kept.");
  EXPECT_EQ(app.store.theme, "NAVY");
  EXPECT_EQ(app.store.player, "vlc");
  EXPECT_EQ(app.store.speed, 1.0f);

  // Fresh installation, then Cancel: only the flag changed.
  const std::string before = app.store.serialize();
  ASSERT_TRUE(click("Reset App to Fresh Installation"));
  EXPECT_TRUE(app.settings.fresh_confirm);
  ASSERT_TRUE(click("Cancel"));
  EXPECT_FALSE(app.settings.fresh_confirm);
  EXPECT_EQ(app.store.serialize(), before);

  // Erase and Sign Out: every saved provider's snapshots, every damaged older profile set aside
  // (numbered copies too, past a gap), the profile; a file the program never made stays.
  for (const auto& a : {a1, a2, a3}) api::write_snapshot(a, api::Kind::Live, nlohmann::json::array(), nlohmann::json::array());
  // Checked beforehand, since the later test that the snapshots are gone would also pass if they
  // had never been written.
  for (const auto& a : {a1, a2, a3}) ASSERT_TRUE(api::snapshot_path(a, api::Kind::Live) &&
                                                 std::filesystem::exists(*api::snapshot_path(a, api::Kind::Live)));
  // There is no ".3", so a search that stops at the first missing number would leave ".4" behind,
  // with an old password in it.
  const std::vector<std::filesystem::path> bad{dir / "data.json.bad", dir / "data.json.bad.2", dir / "data.json.bad.4"};
  for (const auto& b : bad) std::ofstream(b) << "{\"account\":{\"password\":\"old\"}}";
  // It shares the prefix but ends in a word and not a number, so the erase must leave it alone.
  const auto other = dir / "data.json.bad.old";
  std::ofstream(other) << "mine";
  // The window wears another theme at another text size, and the sign-in form holds the login
  // as a sign-in leaves it.
  app.set_theme("NAVY");
  app.set_text_size(1.6f);
  app.signin.login_server = a2.server;
  app.signin.login_user = a2.username;
  app.signin.login_pass = a2.password;
  ASSERT_TRUE(click("Reset App to Fresh Installation"));
  ASSERT_TRUE(click("Erase and Sign Out"));
  EXPECT_EQ(app.shell.screen, app::Screen::Login);
  EXPECT_FALSE(app.settings.fresh_confirm);
  // The form is empty and the window takes the fresh profile's look at once.
  EXPECT_EQ(app.signin.login_server + app.signin.login_user + app.signin.login_pass, "");
  // (As a start on the fresh profile would have them.)
  app::look::set_variant(store::Store::default_().theme);
  // The expected colours are taken from the look code after choosing the default theme, so a
  // change to that theme needs no change here.
  const app::look::Palette fresh = app::look::palette();
  EXPECT_EQ(app.look.palette, fresh) << "the erased theme stays";
  // The startup size can depend on the environment as well as on the profile, so it is computed
  // the same way and not written as a number.
  EXPECT_EQ(app::look::TEXT_SIZE, app::look::startup_text_size(platform::env(), store::Store::default_().text_size));
  for (const auto& a : {a1, a2, a3}) EXPECT_FALSE(std::filesystem::exists(*api::snapshot_path(a, api::Kind::Live)));
  for (const auto& b : bad) EXPECT_FALSE(std::filesystem::exists(b)) << b;
  EXPECT_TRUE(std::filesystem::exists(other));
  app.flush_saves();
  // What is on disk must equal a default store in full, so no provider, login or setting outlives
  // the erase.
  EXPECT_EQ(store::Store::load().serialize(), store::Store::default_().serialize());
}
