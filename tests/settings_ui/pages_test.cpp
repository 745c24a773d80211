// The Appearance, Categories & History, Playback (with recording), What's New and App & Updates
// pages: their decisions without a window, and the pages through `App::update` in headless frames.
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/settings_ui/rules_pages.hpp"
#include "app/settings_ui/screen.hpp"
#include "live/fixture.hpp"
#include "localrec/storage.hpp"
#include "mpv/api.hpp"
#include "store/store.hpp"
#include "support/program.hpp"

using namespace tulvitv;
using namespace tulvitv::app::settings_ui;
using app::SettingsPage;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::LiveApp;
using tulvitv::testing::ProcessVar;
using tulvitv::testing::TempDir;
using tulvitv::testing::wait_until;

namespace {

// Finds the child window by its ImGui name, which has the form parent/name_ID, so the match needs
// both the slash in front and the underscore behind. Windows stay in ImGui's list after they stop
// being drawn. The Active test drops those, so nullptr means the area was not drawn in the last
// frame.
ImGuiWindow* area_child(const char* name) {
  const std::string part = std::string("/") + name + "_";
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
  return nullptr;
}

// The labels of the selected rows of a section.
std::vector<std::string> selected(const Section& s) {
  std::vector<std::string> out;
  for (const Choice& c : s.rows)
    if (c.selected) out.push_back(c.label);
  return out;
}

// Returns a reference into the given rows, so a caller passing a temporary list may use it only
// within the same statement. A missing label records a failure without stopping the test, and the
// static empty row keeps the returned reference valid.
const Choice& row(const std::vector<Choice>& rows, std::string_view label) {
  for (const Choice& c : rows)
    if (c.label == label) return c;
  ADD_FAILURE() << "no row " << label;
  static const Choice none;
  return none;
}

// Exceptions are turned off for the parse: a missing or malformed file gives a discarded JSON
// value instead of throwing out of the test.
nlohmann::json saved_profile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace

// ---- decisions -----------------------------------------------------------------------------------

TEST(PagesRules, AppearanceLayoutSizesAndThemes) {
  EXPECT_TRUE(stack_sections(800, 1000));
  EXPECT_FALSE(stack_sections(1360, 820));
  EXPECT_FALSE(stack_sections(900, 1000));  // not narrower than 900
  EXPECT_FALSE(stack_sections(850, 800));   // not portrait
  // Both results fit half the width left after a 16 point gap, capped at 320: (400 - 16) / 2 is
  // 192, while (1000 - 16) / 2 is 492 and is cut to 320.
  EXPECT_EQ(column_w(1000), 320);
  EXPECT_EQ(column_w(400), 192);

  struct Case {
    float stored;
    std::vector<std::string_view> rows;
  };
  for (const Case& c : {Case{1.3f, {"Large"}}, Case{1.25f, {}}, Case{1.0f, {"Small"}}, Case{1.155f, {"Medium"}},
                        Case{1.309f, {"Large"}}, Case{1.5f, {}}}) {
    // Every matching label is collected rather than the first, so two sizes that both claimed a
    // stored value would fail the comparison. The match has a small tolerance: 1.309 still selects
    // Large, which writes 1.3, but 1.25 selects nothing.
    std::vector<std::string_view> got;
    for (const TextSize& t : TEXT_SIZES)
      if (size_selected(c.stored, t.value)) got.push_back(t.label);
    EXPECT_EQ(got, c.rows) << c.stored;
  }

  // An unknown or empty key marks OLED Black, and nothing else.
  for (std::string_view stored : {"FOO", "", "slate"}) {
    // Keys are compared with their case: "slate" counts as unknown here and marks OLED, while
    // "SLATE" marks its own theme.
    for (const app::look::Theme& t : app::look::THEMES)
      EXPECT_EQ(theme_current(stored, t.key), t.key == "OLED") << stored << " " << t.key;
  }
  EXPECT_TRUE(theme_current("SLATE", "SLATE"));
  EXPECT_FALSE(theme_current("SLATE", "OLED"));

  store::Store s;
  s.show_numbers = false;
  s.tulvi_logos = true;
  const auto secs = appearance_sections(s);
  ASSERT_EQ(secs.size(), 4u);
  EXPECT_EQ(selected(secs[0]), std::vector<std::string>{"Show scores"});
  EXPECT_EQ(selected(secs[1]), std::vector<std::string>{"Hide numbers"});
  EXPECT_EQ(selected(secs[2]), std::vector<std::string>{"Prefer TulviTV Name"});
  EXPECT_EQ(selected(secs[3]), std::vector<std::string>{"Prefer TulviTV Logo"});
  // A row does not hold the store it was built from; write takes the store to change. The flags in
  // secs keep the state they were built with, so the check reads the store itself.
  row(secs[3].rows, "Prefer Provider Logo").write(s);
  EXPECT_FALSE(s.tulvi_logos);
}

TEST(PagesRules, CategoryRowsHideAndShowExactlyTheirKey) {
  app::Catalog cat;
  cat.fill({{"1", "News"}, {"7", "Adult Night"}, {"3", "Sports"}}, {});
  store::Store s;
  // Hidden keys join the kind and the category id. "Movie:1" shares its id with the live category
  // News, which must stay ticked all the same.
  s.hidden = {"Live:3", "Movie:1"};
  auto rows = category_rows(&cat, s, api::Kind::Live);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (CategoryRow{"1", "News", true}));
  EXPECT_EQ(rows[1], (CategoryRow{"7", "Adult Night", true}));  // adult categories are listed too
  EXPECT_EQ(rows[2], (CategoryRow{"3", "Sports", false}));
  EXPECT_EQ(category_hint(rows[0].ticked), "Hide this category");
  EXPECT_EQ(category_hint(rows[2].ticked), "Show this category");

  flip_hidden(s, api::Kind::Live, rows[0]);
  EXPECT_EQ(s.hidden, (std::set<std::string>{"Live:1", "Live:3", "Movie:1"}));
  // The rows are built again for the second flip, because rows[0] still says ticked from before
  // the first one. Flipping twice brings the set back to where it began and leaves the other keys
  // alone.
  flip_hidden(s, api::Kind::Live, category_rows(&cat, s, api::Kind::Live)[0]);
  EXPECT_EQ(s.hidden, (std::set<std::string>{"Live:3", "Movie:1"}));
  // Without a catalogue the list is empty, so a caller may pass null for a kind that has not been
  // loaded.
  EXPECT_TRUE(category_rows(nullptr, s, api::Kind::Series).empty());
}

TEST(PagesRules, PlaybackSectionsSelectExactlyAndWriteTheirValues) {
  store::Store s;
  s.player = "vlc";
  s.skip_secs = 45;
  // While the library is being asked, and once it loaded: no second lines on the player rows.
  for (const PlayerCheck& loaded : {PlayerCheck{}, PlayerCheck{PlayerAnswer{}}}) {
    const auto secs = playback_sections(s, loaded);
    ASSERT_EQ(secs.size(), 7u);
    EXPECT_EQ(selected(secs[0]), std::vector<std::string>{"VLC"});
    for (const Choice& c : secs[0].rows) EXPECT_EQ(c.second, "") << c.label;
    EXPECT_TRUE(selected(secs[1]).empty());  // 45 s is no row, and nothing rewrites it
  }
  // Only the players that exist on this system are offered.
  std::vector<std::string> players;
  // The order matters as well as the labels: the failure check below picks out the first two rows
  // by position.
  const auto offered = playback_sections(s, {});
  for (const Choice& c : offered[0].rows) players.push_back(c.label);
  EXPECT_EQ(players, (std::vector<std::string>{"Automatic (In This App, Else VLC or mpv)", "In This App", "VLC", "mpv",
                                               "ffplay"}));
  const auto failed = playback_sections(s, PlayerCheck{std::unexpected(std::string(mpv::LOAD_FAILED))});
  // Only "Automatic" and "In This App" carry the load failure, being the two choices that can play
  // inside the app. The rows for separate players keep an empty second line.
  for (size_t i = 0; i < failed[0].rows.size(); ++i)
    EXPECT_EQ(failed[0].rows[i].second, i < 2 ? std::string(mpv::LOAD_FAILED) : "") << i;
  EXPECT_EQ(s.skip_secs, 45u);

  std::vector<std::string> titles;
  for (const Section& sec : failed) titles.emplace_back(sec.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Player", "Skip length", "Live rewind", "Live stream format", "Buffer",
                                               "When TulviTV opens", "Surround sound"}));
  EXPECT_EQ(row(failed[1].rows, "10 seconds").second, "The default");

  // The fixed indexes below follow the title order checked just above: 2 is Live rewind, 3 the
  // stream format, 4 the buffer and 6 surround sound. A new section in between shifts them.
  row(failed[3].rows, "HLS (.m3u8)").write(s);
  row(failed[4].rows, "Larger").write(s);
  row(failed[2].rows, "2 hours").write(s);
  row(failed[6].rows, "Send to my receiver or soundbar").write(s);
  EXPECT_EQ(s.live_format, "m3u8");
  EXPECT_EQ(s.buffer_mode, "large");
  EXPECT_EQ(s.rewind_mins, 120u);
  EXPECT_TRUE(s.passthrough);
  // The sections are built afresh, since those made earlier still carry the old selection.
  EXPECT_EQ(selected(playback_sections(s, {})[3]), std::vector<std::string>{"HLS (.m3u8)"});
}

TEST(PagesRules, RecordingMargins) {
  store::Store s;
  std::vector<std::string> early, late;
  for (const Choice& c : early_rows(s)) early.push_back(c.label);
  for (const Choice& c : late_rows(s)) late.push_back(c.label);
  EXPECT_EQ(early, (std::vector<std::string>{"On time", "1 minute early", "2 minutes early", "5 minutes early"}));
  EXPECT_EQ(late, (std::vector<std::string>{"Stop at the end", "5 minutes more", "15 minutes more", "30 minutes more",
                                             "1 hour more"}));
  s.rec_late_mins = 60;
  EXPECT_TRUE(row(late_rows(s), "1 hour more").selected);
  // 10 minutes lies between the rows for 5 and 15. No row may be marked then, rather than the
  // nearest one, so the page never shows a value that is not the stored one.
  s.rec_late_mins = 10;
  for (const Choice& c : late_rows(s)) EXPECT_FALSE(c.selected) << c.label;
  row(early_rows(s), "5 minutes early").write(s);
  EXPECT_EQ(s.rec_early_mins, 5u);
}

TEST(PagesRules, WhatsNewSentenceAndThisDevice) {
  // Builds a release with a single version, as the sentence depends on the version numbers and not
  // on the release's name or notes. The expectations take 3.3.5 as this device's version and have
  // to move along with it.
  auto rel = [](std::string v) { return apppages::ChangeRelease{"Spring", "", "", {{std::move(v), "Notes"}}}; };
  EXPECT_EQ(version_sentence({rel("3.3.5")}), "This device has TulviTV 3.3.5, the newest version.");
  // The newest version need not stand first: 3.3.4 comes ahead of 3.3.5 here and the sentence
  // still names 3.3.5.
  EXPECT_EQ(version_sentence({rel("3.3.4"), rel("3.3.5")}), "This device has TulviTV 3.3.5, the newest version.");
  EXPECT_EQ(version_sentence({rel("3.4.0")}),
            "TulviTV 3.4.0 is out; this device has 3.3.5. The update is offered the next time TulviTV starts, or "
            "from App & Updates.");
  EXPECT_EQ(version_sentence({}), std::nullopt);
  // The comparison is on the exact text, so a trailing space or a leading "v" makes it a different
  // version.
  EXPECT_TRUE(this_device("3.3.5"));
  EXPECT_FALSE(this_device("3.3.5 "));
  EXPECT_FALSE(this_device("v3.3.5"));
  // Cards use the full width up to 720 points: 1200 gives 720 and 500 stays 500. Notes wrap 96
  // points short of the card, so 720 leaves 624.
  EXPECT_EQ(card_w(1200), 720);
  EXPECT_EQ(note_wrap(card_w(1200)), 624);
  EXPECT_EQ(card_w(500), 500);
}

// ---- the pages in frames -------------------------------------------------------------------------

namespace {

// Drives the settings pages as a user would: open draws a page, show scrolls a widget into view,
// click presses its middle, and toast and saved read back what came of it. Widgets are found by
// ImGui id, so a change to a label or to the nesting of ids breaks the lookups.
class PagesApp : public LiveApp {
 protected:
  void SetUp() override {
    LiveApp::SetUp();
    app.shell.screen = app::Screen::Settings;
  }
  // ImGui lays out a window using the content size measured in the frame before, so a second frame
  // is drawn before positions are read.
  void open(SettingsPage p, app::Rect screen = {{0, 0}, {1360, 820}}) {
    app.shell.settings_page = std::move(p);
    frame({}, 1.0 / 60, screen);
    frame({}, 1.0 / 60, screen);
  }
  ImGuiWindow* page() { return area_child("##settings-page"); }
  std::optional<std::pair<ImVec2, ImVec2>> where(ImGuiID id) { return app::focus::where(id); }
  // Empty both when the page is not drawn and when the widget is not registered, which is the case
  // for greyed and clipped ones. The tests use that to check that a button is disabled.
  std::optional<std::pair<ImVec2, ImVec2>> where(const char* label) {
    ImGuiWindow* w = page();
    if (!w) return std::nullopt;
    // Between frames the window's id stack holds only its own id, so this finds widgets placed
    // directly on the page. Those inside a table, panel or pushed id need their seed built by
    // hand, as several tests below do.
    return where(w->GetID(label));
  }
  // A fatal assertion here ends only this helper, and the calling test goes on to its next line.
  void click_at(ImGuiID id, app::Rect screen = {{0, 0}, {1360, 820}}) {
    auto r = where(id);
    ASSERT_TRUE(r);
    // The press lands in the middle of the rectangle: edges at 100 and 300 give 200.
    const app::Vec2 at{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
    driver.screen = screen;
    driver.click(app, at);
    frame({}, 1.0 / 60, screen);
  }
  // Clicks the widget `label` of the page, scrolling the page to it first.
  void click(const char* label, app::Rect screen = {{0, 0}, {1360, 820}}) {
    ImGuiWindow* w = page();
    ASSERT_TRUE(w) << label;
    show(w->GetID(label), screen);
    click_at(w->GetID(label), screen);
  }
  // Scrolls the page so that the widget is in view: clipped widgets are not registered, so the
  // page is stepped down from the top until the widget shows.
  void show(ImGuiID id, app::Rect screen = {{0, 0}, {1360, 820}}) {
    // Each pass moves half a view, so neighbouring views overlap and a row cannot fall between two
    // of them. The limit of 40 passes turns a widget that never registers into a failure instead
    // of an endless loop.
    for (int i = 0; i < 40; ++i) {
      ImGuiWindow* w = page();
      ASSERT_TRUE(w);
      auto r = where(id);
      if (r && r->first.y >= w->InnerRect.Min.y && r->second.y <= w->InnerRect.Max.y) return;
      float to = w->Scroll.y + w->InnerRect.GetHeight() * 0.5f;
      // A widget that is registered but not fully in view is brought to 20 points below the top
      // edge. With scroll 300, view top 100 and widget top 650, the target is 830; the widget
      // moves up by 530 to 120.
      if (r) to = std::max(0.0f, w->Scroll.y + r->first.y - w->InnerRect.Min.y - 20);
      else if (i == 0) to = 0;
      // This only sets a target. ImGui applies and clamps it when the window next begins, so
      // frames must run before the position is read again.
      ImGui::SetScrollY(w, to);
      frame({}, 1.0 / 60, screen);
      frame({}, 1.0 / 60, screen);
    }
    FAIL() << "never shown";
  }
  // An empty string stands for no toast, which lets tests check that nothing was announced.
  std::string toast() const { return app.signin.toast_slot ? app.signin.toast_slot->first : ""; }
  // Pending saves are flushed first; otherwise the file could still hold the profile from before
  // the last change.
  nlohmann::json saved() {
    app.flush_saves();
    return saved_profile(dir / "data.json");
  }
};

}  // namespace

TEST_F(PagesApp, TextSizeAndThemeTakeEffectAtOnceAndLast) {
  app.store.theme = "FOO";
  open({SettingsPage::Appearance, ""});
  show(page()->GetID("Large"));
  // "Small": stored, saved, and every font of the next frame is baked at the smaller size.
  const float medium_before = app::look::med(16).size;
  click("Small");
  EXPECT_FLOAT_EQ(app.store.text_size, 1.0f);
  EXPECT_FLOAT_EQ(app::look::TEXT_SIZE, 1.0f);
  EXPECT_LE(app::look::med(16).size, medium_before);
  EXPECT_FLOAT_EQ(saved()["text_size"].get<float>(), 1.0f);
  click("Large");
  EXPECT_FLOAT_EQ(app::look::TEXT_SIZE, 1.3f);
  EXPECT_GT(app::look::med(16).size, 16);

  // «FOO» marks OLED Black; activating it stores "OLED" (not current by its own key).
  click("OLED");
  EXPECT_EQ(app.store.theme, "OLED");
  EXPECT_EQ(saved()["theme"], "OLED");
  click("SLATE");
  EXPECT_EQ(app.store.theme, "SLATE");
  EXPECT_EQ(app::look::theme().key, "SLATE");
  EXPECT_EQ(app.look.palette, app::look::palette());
  EXPECT_EQ(saved()["theme"], "SLATE");
  // A restart keeps it.
  app::App again = app::App::create({});
  // The last saved() call flushed the profile, so the second App finds the new theme on disk.
  EXPECT_EQ(again.store.theme, "SLATE");
  EXPECT_EQ(app::look::theme().key, "SLATE");
}

TEST_F(PagesApp, ScoresAndNumbersStackOnANarrowPortraitWindow) {
  const app::Rect narrow{{0, 0}, {800, 1000}};
  open({SettingsPage::Appearance, ""}, narrow);
  auto scores = where("Show scores");
  auto numbers = where("Show numbers");
  ASSERT_TRUE(scores && numbers);
  EXPECT_EQ(scores->first.x, numbers->first.x);
  EXPECT_GT(numbers->first.y, scores->second.y);

  open({SettingsPage::Appearance, ""});
  // Side by side, the rows live in the two columns of the page's table.
  const ImGuiID table = page()->GetID("##scores-numbers");
  // ImGui's tables put their own id on the id stack, so these rows have other ids than when
  // stacked, and looking the label up on the page would not find them.
  scores = where(ImHashStr("Show scores", 0, table));
  numbers = where(ImHashStr("Show numbers", 0, table));
  ASSERT_TRUE(scores && numbers);
  EXPECT_EQ(scores->first.y, numbers->first.y);
  const float col = column_w(page()->ContentRegionRect.GetWidth());
  EXPECT_NEAR(scores->second.x - scores->first.x, col, 0.5);
  EXPECT_NEAR(numbers->first.x - scores->second.x, 16, 0.5);
  click_at(ImHashStr("Hide numbers", 0, table));
  EXPECT_FALSE(app.store.show_numbers);
  EXPECT_EQ(saved()["show_numbers"], false);
}

TEST_F(PagesApp, ChannelNamesRenameTheLoadedListOnce) {
  app.store.tulvi_names = true;
  app.demo_lists();
  auto names = [&] {
    std::vector<std::string> out;
    for (const api::Item& it : app.catalog.catalog(api::Kind::Live)->items) out.push_back(it.name);
    return out;
  };
  const auto tidied = names();
  // Makes sure the raw provider name is absent at the start; otherwise finding it after the switch
  // would prove nothing.
  ASSERT_EQ(std::count(tidied.begin(), tidied.end(), "US: CBS 2 NEW YORK (WCBS)"), 0);
  open({SettingsPage::Appearance, ""});
  click("Prefer Provider Name");
  EXPECT_FALSE(app.store.tulvi_names);
  const auto provider = names();
  EXPECT_EQ(std::count(provider.begin(), provider.end(), "US: CBS 2 NEW YORK (WCBS)"), 1);
  // The list the screens draw from follows on the next frame: the memo was emptied.
  const auto shown = app.live_channels(false);
  EXPECT_TRUE(std::any_of(shown->begin(), shown->end(), [](const api::Item& it) { return it.name == "US: CBS 2 NEW YORK (WCBS)"; }));
  const api::Item* cbs = nullptr;
  for (const api::Item& it : app.catalog.catalog(api::Kind::Live)->items)
    if (it.name == "US: CBS 2 NEW YORK (WCBS)") cbs = &it;
  ASSERT_TRUE(cbs);
  EXPECT_EQ(app.catalog.catalog(api::Kind::Live)->item(cbs->id), cbs);  // the index follows the new lists

  click("Prefer TulviTV Name");
  // Switching back must give the same names in the same order as the first tidying, so going over
  // to the provider's names may lose nothing.
  EXPECT_EQ(names(), tidied);
  // A second pass over a tidied list changes nothing.
  app::settings_ui::set_names(app, true);
  EXPECT_EQ(names(), tidied);
  EXPECT_EQ(saved()["tulvi_names"], true);
}

TEST_F(PagesApp, CategoriesTickHiddenKeysAndKeepHistoryApartFromFavourites) {
  load(20);
  app.hide_category(driver.frame(app), api::Kind::Live, "3", "Sports");  // hidden from its menu
  open({SettingsPage::Categories, ""});
  ImGuiWindow* box = area_child("##categories");
  ASSERT_TRUE(box);
  // Repeats the nesting of ids in the list: the child window's id, then the category id, then the
  // name as label. The category id keeps two categories of the same name apart.
  auto id = [&](const char* cat, const char* name) { return ImHashStr(name, 0, ImHashStr(cat, 0, box->ID)); };
  // A hidden category stays in this list, since this is where it can be shown again.
  EXPECT_TRUE(where(id("3", "Sports")));
  EXPECT_EQ(app.store.hidden, (std::set<std::string>{"Live:3"}));
  click_at(id("1", "News"));
  EXPECT_EQ(app.store.hidden, (std::set<std::string>{"Live:1", "Live:3"}));
  click_at(id("3", "Sports"));
  EXPECT_EQ(app.store.hidden, (std::set<std::string>{"Live:1"}));
  EXPECT_EQ(saved()["hidden"], nlohmann::json::array({"Live:1"}));

  // No recent channels: greyed, nothing to activate.
  EXPECT_FALSE(where("Clear Channel History"));
  app.store.recent.push_back(store::Recent{1001, "Channel 1", "", 1, 0, 5, {100, 200}});
  // A favourite and a resume point are added as well, to show that clearing the channel history
  // leaves both in place.
  app.store.favorites.push_back(store::Fav{});
  app.store.resumes.push_back(store::Resume{});
  // The button was greyed in the last frame, so the page must be drawn again with the new history
  // before it can be found and clicked.
  frame();
  click("Clear Channel History");
  EXPECT_TRUE(app.store.recent.empty());
  EXPECT_EQ(app.store.favorites.size(), 1u);
  EXPECT_EQ(app.store.resumes.size(), 1u);
  EXPECT_EQ(toast(), "Channel history cleared");
  EXPECT_TRUE(saved()["recent"].empty());

  click("Reorder Favorites");
  EXPECT_TRUE(app.mytv.mytv_reorder);
  EXPECT_EQ(app.shell.screen, app::Screen::MyTv);
}

TEST_F(PagesApp, KindChosenOnParentalControlListsHereAndMissingListsSayLoading) {
  load(10);
  app.catalog.catalogs[api::Kind::Series].fill({{"40", "Drama"}, {"41", "Comedy"}}, {});
  open({SettingsPage::ParentalControl, ""});
  click("Series");
  // The chosen kind is shared state: picked on Parental Control, it also decides which categories
  // the Categories page lists. 1 stands for Movies and 2 for Series.
  EXPECT_EQ(app.settings.settings_kind, 2);
  open({SettingsPage::Categories, ""});
  ImGuiWindow* box = area_child("##categories");
  ASSERT_TRUE(box);
  EXPECT_TRUE(where(ImHashStr("Comedy", 0, ImHashStr("41", 0, box->ID))));

  // Movies: no catalogue held. No list, but history and favourites are still offered.
  click("Movies");
  EXPECT_EQ(app.settings.settings_kind, 1);
  frame();
  EXPECT_EQ(area_child("##categories"), nullptr);
  EXPECT_TRUE(where("Reorder Favorites"));
}

TEST_F(PagesApp, KindChipsWrapOnANarrowPage) {
  const app::Rect narrow{{0, 0}, {220, 700}};
  open({SettingsPage::Categories, ""}, narrow);
  open({SettingsPage::Categories, ""}, narrow);
  ImGuiWindow* w = page();
  ASSERT_TRUE(w);
  std::vector<std::pair<ImVec2, ImVec2>> chips;
  for (const char* label : {"Watch TV", "Movies", "Series"}) {
    auto r = where(label);
    ASSERT_TRUE(r) << label;
    EXPECT_LE(r->second.x, w->WorkRect.Max.x + 0.5f) << label;  // none runs off the page
    chips.push_back(*r);
  }
  EXPECT_GT(chips[2].first.y, chips[0].second.y);  // the last one starts a line of its own
  // A wide page keeps them on one line.
  open({SettingsPage::Categories, ""});
  EXPECT_FLOAT_EQ(where("Series")->first.y, where("Watch TV")->first.y);
}

TEST_F(PagesApp, ShowingTheTourAgainSavesTheProfile) {
  app.store.tour_seen = true;
  open({SettingsPage::Named, "App & Updates"});
  ImGuiWindow* w = page();
  ASSERT_TRUE(w);
  // The button's id is seeded with the panel's id rather than the page's, so click(label) would
  // not find it.
  const ImGuiID button = ImHashStr("Show the First-Login Tour Again", 0, w->GetID("##updates-panel"));
  show(button);
  click_at(button);
  EXPECT_EQ(app.kit.tour_step, std::optional<size_t>(0));
  // The fallback is true, so a file lacking the key fails the check just like one that still says
  // the tour was seen.
  EXPECT_FALSE(saved().value("tour_seen", true));  // on disk at once, not at some later save
}

TEST_F(PagesApp, PlaybackChoicesSaveAndUnknownValuesStay) {
  app.store.skip_secs = 45;
  app.store.buffer_mode = "large";
  open({SettingsPage::Playback, ""});
  frame();
  // Choosing the row already selected saves again: the file, changed behind its back, is rewritten.
  app.flush_saves();
  {
    // The flush just before leaves no save pending, so only the click below can account for the
    // file holding "large" again.
    nlohmann::json j = saved_profile(dir / "data.json");
    j["buffer_mode"] = "standard";
    // The temporary stream closes at the end of this statement, so the edited file is complete
    // before the click.
    std::ofstream(dir / "data.json") << j.dump();
  }
  click("Larger");
  EXPECT_EQ(saved()["buffer_mode"], "large");
  click("HLS (.m3u8)");
  const auto j = saved();
  EXPECT_EQ(j["live_format"], "m3u8");
  EXPECT_EQ(j["skip_secs"], 45);
  EXPECT_EQ(app.store.skip_secs, 45u);
  click("1 hour more");
  EXPECT_EQ(saved()["rec_late_mins"], 60);
}

TEST_F(PagesApp, PlayerRowsCarryTheLoadFailureOnceTheAnswerArrives) {
  // The library's answer waits until the test lets it go.
  auto gate = std::make_shared<std::atomic<bool>>(false);
  // Shared pointers captured by value keep the gate and the counter alive for as long as the
  // callable exists, even on another thread after this test's body has ended.
  auto asked = std::make_shared<std::atomic<int>>(0);
  app.watching.mpv_available = [gate, asked]() -> std::expected<void, std::string> {
    ++*asked;
    while (!*gate) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::unexpected(std::string(mpv::LOAD_FAILED));
  };
  open({SettingsPage::Playback, ""});
  // A row with a second line is 52 points high; without one, 40.
  auto height = [&](const char* label) {
    // A missing row gives -1, which cannot be mistaken for a real height.
    auto r = where(label);
    return r ? r->second.y - r->first.y : -1.0f;
  };
  // The library call is still blocked at this point, so the page must draw its rows without
  // waiting for the answer.
  EXPECT_EQ(height("In This App"), 40);
  *gate = true;
  wait_until([&] {
    frame();
    return bool(app.settings.player_ask.answer);
  }, "the library's answer");
  frame();
  EXPECT_EQ(height("In This App"), 52);
  EXPECT_EQ(height("Automatic (In This App, Else VLC or mpv)"), 52);
  EXPECT_EQ(height("VLC"), 40);
  open({SettingsPage::Appearance, ""});
  open({SettingsPage::Playback, ""});
  EXPECT_EQ(asked->load(), 1);  // asked once per run
}

namespace {

// A stub "zenity" first on PATH: its body is the shell script given.
class ChooserApp : public PagesApp {
 protected:
  TempDir bin, picked;
  std::unique_ptr<EnvGuard> path_env;
  // Puts the stub's folder at the front of PATH, both in the program's own environment object and
  // in the process, so it is found before an installed zenity. The rest of PATH stays, as the
  // script itself needs tools such as sleep.
  void stub(const std::string& body) {
    const auto p = bin.path() / "zenity";
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    platform::Env e = platform::env();
    const std::string path = bin.path().string() + ":" + platform::env().get("PATH").value_or("/usr/bin:/bin");
    e.set("PATH", path);
    path_env = std::make_unique<EnvGuard>(e);
    // The program is looked up on the process's own PATH, as a user's stub would be.
    process_path.reset();
    process_path.emplace("PATH", path);
  }
  void TearDown() override {
    process_path.reset();
    PagesApp::TearDown();
  }
  std::optional<ProcessVar> process_path;
  // Frames until the chooser's answer was taken.
  void settle() {
    // The answer is taken while a frame runs, so waiting has to keep drawing; folder_pick is set
    // as long as a choice is outstanding.
    ASSERT_TRUE(wait_until([&] {
      frame();
      return !app.settings.folder_pick;
    }, "the chooser's answer to be taken"));
  }
};

}  // namespace

TEST_F(ChooserApp, AChosenFolderMovesTheRecorderAndIsSaved) {
  ASSERT_TRUE(app.recs.recorder);
  // The stub waits for a go file, so the page can be seen while the chooser is open.
  const auto go = bin.path() / "go";
  // The path is echoed with a trailing slash, while the toast, the store and the recorder are all
  // expected to have it without one.
  stub("while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done\necho '" + picked.path().string() + "/'");
  open({SettingsPage::Playback, ""});
  EXPECT_FALSE(where("Use the Default Folder"));  // the default is in use
  click("Choose Folder");
  ASSERT_TRUE(app.settings.folder_pick);
  frame();
  EXPECT_FALSE(where("Choose Folder"));  // greyed: nothing to press a second time
  EXPECT_FALSE(where("Choosing\u2026"));
  // Creating this file ends the stub's loop, and it then prints the folder and exits.
  std::ofstream(go) << "";
  settle();
  EXPECT_EQ(toast(), "Recordings will be saved to " + picked.path().string() + ".");
  EXPECT_EQ(app.store.rec_dir, picked.path().string());
  EXPECT_EQ(saved()["rec_dir"], picked.path().string());
  EXPECT_EQ(app.recs.recorder->root(), picked.path());

  // Back to the default, which toasts the resolved default folder.
  frame();
  click("Use the Default Folder");
  EXPECT_EQ(toast(), "Recordings will be saved to " + localrec::root().string() + ".");
  // The profile keeps an empty string for the default rather than the resolved path, which appears
  // only in the toast.
  EXPECT_EQ(saved()["rec_dir"], "");
  // The default chosen while already in use still moves and toasts.
  app.signin.toast_slot.reset();
  app::settings_ui::recordings_to(app, driver.frame(app), "");
  EXPECT_EQ(toast(), "Recordings will be saved to " + localrec::root().string() + ".");
}

TEST_F(ChooserApp, AChooserThatCannotStartSaysSo) {
  // Nothing on PATH but an empty folder: no zenity to run.
  stub("exit 0");
  // The call to stub is still needed for the environment it sets up; only the script goes. The
  // process PATH is then cut down to the emptied folder, so an installed zenity cannot be found
  // either.
  std::filesystem::remove(bin.path() / "zenity");
  process_path.reset();
  process_path.emplace("PATH", bin.path().string());
  open({SettingsPage::Playback, ""});
  click("Choose Folder");
  settle();
  frame();
  EXPECT_EQ(toast(), std::string(localrec::NO_CHOOSER));
  EXPECT_EQ(app.store.rec_dir, "");
  EXPECT_TRUE(where("Choose Folder"));  // the page stays usable
}

TEST_F(ChooserApp, ACancelledChooserChangesNothing) {
  // zenity exits with 1 and prints nothing when the user cancels. That counts as a choice not
  // made, not as an error, so no toast is expected.
  stub("exit 1");
  open({SettingsPage::Playback, ""});
  click("Choose Folder");
  settle();
  frame();
  EXPECT_EQ(toast(), "");
  EXPECT_EQ(app.store.rec_dir, "");
  EXPECT_TRUE(where("Choose Folder"));
}

TEST_F(PagesApp, ARefusedFolderKeepsTheProfile) {
  app.store.rec_dir = "/before";
  const auto root = app.recs.recorder->root();
  // A folder under /proc can never be written.
  app::settings_ui::recordings_to(app, driver.frame(app), "/proc/tulvitv-none");
  // Some message must appear, but not the one for success, and neither the profile nor the
  // recorder may have moved.
  EXPECT_FALSE(toast().empty());
  EXPECT_EQ(toast().find("Recordings will be saved"), std::string::npos);
  EXPECT_EQ(app.store.rec_dir, "/before");
  EXPECT_EQ(app.recs.recorder->root(), root);
}

namespace {

// A changelog server on 127.0.0.1 whose answer the test sets.
class ChangelogApp : public PagesApp {
 protected:
  httplib::Server server;
  std::thread thread;
  // Guards body and status, which the test thread writes while the server thread reads them. The
  // hit counter is atomic and needs no lock.
  std::mutex m;
  std::string body;
  int status = 200;
  std::atomic<int> hits{0};
  std::unique_ptr<EnvGuard> url_env;

  void SetUp() override {
    PagesApp::SetUp();
    server.Get("/changelog.json", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      std::lock_guard lk(m);
      res.status = status;
      res.set_content(body, "application/json");
    });
    // Binding comes before the thread starts, so the free port the system picked is known when the
    // address is put into the environment.
    const int port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    platform::Env e = platform::env();
    e.set("KESTO_CHANGELOG_URL", "http://127.0.0.1:" + std::to_string(port) + "/changelog.json");
    url_env = std::make_unique<EnvGuard>(e);
  }
  void TearDown() override {
    // Stopping makes the listening call return so that the join can finish. The thread must be
    // joined before the fixture goes, as destroying a joinable std::thread ends the program.
    server.stop();
    thread.join();
    PagesApp::TearDown();
  }
  void answer(int st, std::string b) {
    std::lock_guard lk(m);
    status = st;
    body = std::move(b);
  }
  // Frames until the loader answered.
  void loaded() {
    wait_until([&] {
      frame();
      return bool(app.settings.whats_new.result->get());
    }, "the loader's answer");
    // The wait ends in the frame where the answer is first seen; the further frames draw the page
    // with it.
    frame();
    frame();
  }
};

}  // namespace

TEST_F(ChangelogApp, ReleasesAsCardsAndAFailureToTryAgain) {
  // The answer is set before the page opens, since opening it starts the request.
  answer(500, "");
  open({SettingsPage::WhatsNew, ""}, {{0, 0}, {1500, 820}});
  loaded();
  // Still one request although more frames ran after the failure: the page does not retry by
  // itself, only through the button.
  EXPECT_EQ(hits.load(), 1);
  ASSERT_TRUE(where("Try Again"));
  answer(200, R"({"releases": [
    {"release": "Autumn", "dates": "Oct 2026", "lead": "Faster guide.",
     "versions": [{"version": "3.4.0", "text": "New guide."}, {"version": "3.3.5", "text": "Fixes."}]},
    {"release": "Summer", "versions": [{"version": "3.3.0", "text": "Older."}]}]})");
  click("Try Again", {{0, 0}, {1500, 820}});
  loaded();
  EXPECT_EQ(hits.load(), 2);
  EXPECT_FALSE(where("Try Again"));
  // The rows: 720 points on a page wider than that, one per version, each focusable.
  auto found = [&](int rel, int ver, const char* v) {
    const int r = rel, k = ver;
    // Rebuilds the row's id the way ImGui does for pushed integers: the bytes of the release index
    // are hashed onto the window's id, then the version index, then the version text. Version
    // indexes start again in each release, so 3.3.0 is at (1, 0).
    ImGuiID seed = ImHashData(&r, sizeof r, page()->IDStack.front());
    seed = ImHashData(&k, sizeof k, seed);
    return where(ImHashStr(v, 0, seed));
  };
  auto row340 = found(0, 0, "3.4.0");
  auto row335 = found(0, 1, "3.3.5");
  auto row330 = found(1, 0, "3.3.0");
  ASSERT_TRUE(row340 && row335 && row330);
  EXPECT_NEAR(row340->second.x - row340->first.x, 720, 0.5);
}
