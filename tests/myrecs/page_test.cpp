// The My recordings page and the download dialog headless, on the demo account with a recorder
// and a download queue of their own folder: tabs, the Recordings list's keys and two-press
// delete, the Downloads list's rows and the dialog's variants, all through the program's own
// input path.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <fstream>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/myrecs/myrecs.hpp"
#include "localrec/records.hpp"
#include "localrec/storage.hpp"
#include "localrec/support.hpp"
#include "platform/env.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {
namespace {

using localrec::Download;
using localrec::LocalRecording;
using testing::FrameDriver;

class RecsPage : public ::testing::Test {
 protected:
  tulvitv::testing::TempDir dir;
  std::unique_ptr<tulvitv::testing::EnvGuard> env;
  tulvitv::testing::FakeWorld world;
  App app;
  FrameDriver driver;
  std::vector<PlayReq> played;
  std::string me;

  void SetUp() override {
    platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    e.set("KESTO_REC_DIR", (dir / "rec").string());
    env = std::make_unique<tulvitv::testing::EnvGuard>(e);
    FrameDriver::create_context();
    app = App::create({});
    app.attach_gui();
    look::prepare_fonts();
    app.requests.reset();
    app.replies.reset();
    app.fill_demo();
    app.store.tour_seen = true;
    app.shell.screen = Screen::LiveRecordings;
    app.watching.open_player = [this](const PlayReq& r, bool) -> std::expected<std::unique_ptr<watch::Player>, std::string> {
      played.push_back(r);
      return std::unexpected("no player in this test");
    };
    // The built-in player is there, and nothing outside is ever started.
    app.watching.mpv_available = [] { return std::expected<void, std::string>{}; };
    app.playback.launch_outside = [](const std::string&, const std::string&, const std::string&, int64_t, bool,
                            player::Buffer) -> std::expected<Started, std::string> {
      return std::unexpected("no outside player in this test");
    };
    me = localrec::owner(*app.account());
    std::filesystem::create_directories(dir / "rec" / "recordings");
  }
  void TearDown() override {
    ImGui::DestroyContext();
  }
  // The recorder and the queue on the seeded folder, with the fake clock and disk.
  void open_folder() {
    world.hold = true;
    app.recs.recorder.emplace(dir / "rec", world.seams());
    app.recs.downloads.emplace(dir / "rec", world.seams());
  }
  void recording(const std::string& id, int64_t created_s, std::string owner = {}, bool adult = false) {
    LocalRecording r{id, owner.empty() ? me : owner, "Show " + id, "News 24", created_s * 1000,
                     created_s * 1000 + 60'000, "Saved", adult, 2'340'000'000};
    std::ofstream(dir / "rec" / "recordings" / (id + ".json")) << localrec::to_json(r);
    std::ofstream(dir / "rec" / "recordings" / (id + ".ts")) << "ts";
  }
  Gui frame(std::vector<Event> events = {}) { return driver.frame(app, std::move(events)); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void key(Key k) {
    frame({tulvitv::testing::key_event(k, true)});
    frame({tulvitv::testing::key_event(k, false)});
  }
  void click_at(ImVec2 p) {
    frame({PointerMoved{{p.x, p.y}}});
    frame({PointerButton{{p.x, p.y}, Button::Primary, true}});
    frame({PointerButton{{p.x, p.y}, Button::Primary, false}});
    frame();
  }
  // The window drawn last frame named `name`, or the child window of that name.
  static ImGuiWindow* window(const char* name) {
    const std::string child = std::string("/") + name + "_";
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->WasActive && (std::strcmp(w->Name, name) == 0 || std::strstr(w->Name, child.c_str()))) found = w;
    return found;
  }
  // Clicks the widget of `label` under the id path `scopes` in the window named by `part`.
  bool click(const char* part, std::string_view label, std::vector<std::string> scopes = {}) {
    ImGuiWindow* w = window(part);
    if (!w) return false;
    ImGuiID seed = w->ID;
    for (const auto& s : scopes) seed = ImHashStr(s.c_str(), 0, seed);
    const ImGuiID id = ImHashStr(label.data(), label.size(), seed);
    const auto at = focus::where(id);
    if (!at) return false;
    click_at(ImVec2((at->first.x + at->second.x) / 2, (at->first.y + at->second.y) / 2));
    return true;
  }
  // The info pane's button `i` (labels are scoped by their index).
  bool info_button(int i, std::string_view label) {
    ImGuiWindow* w = window("##recs-info");
    if (!w) return false;
    const ImGuiID id = ImHashStr(label.data(), label.size(), ImHashData(&i, sizeof i, w->ID));
    const auto at = focus::where(id);
    if (!at) return false;
    click_at(ImVec2((at->first.x + at->second.x) / 2, (at->first.y + at->second.y) / 2));
    return true;
  }
  std::vector<Download> listed() const { return app.recs.downloads->list(); }
};

TEST_F(RecsPage, TabsAndTheRecordingsScreenKeyword) {
  open_folder();
  frames(2);
  EXPECT_EQ(myrecs::tab(), myrecs::Tab::Recordings);
  EXPECT_EQ(app.shell.screen, Screen::LiveRecordings);
  // The Recordings screen is the page with its Reminders tab chosen.
  app.shell.screen = Screen::Recordings;
  frames(2);
  EXPECT_EQ(app.shell.screen, Screen::LiveRecordings);
  EXPECT_EQ(myrecs::tab(), myrecs::Tab::Reminders);
  // A tab button press shows its tab from the next frame, and it stays while the context lives.
  ASSERT_TRUE(click("##recs-tabs", "Downloads", {"recs-tab"}));
  EXPECT_EQ(myrecs::tab(), myrecs::Tab::Downloads);
  app.shell.screen = Screen::Home;
  frames(2);
  app.shell.screen = Screen::LiveRecordings;
  frames(2);
  EXPECT_EQ(myrecs::tab(), myrecs::Tab::Downloads);
}

TEST_F(RecsPage, ArrowsMoveTheSelectionAndEnterPlays) {
  recording("a", 1'799'000'000);
  recording("b", 1'799'100'000);
  recording("c", 1'799'200'000);
  recording("theirs", 1'799'300'000, "someone-else");
  open_folder();
  frames(3);
  // Newest first, only the signed-in owner's: c, b, a; the first is selected.
  EXPECT_EQ(app.recs.rec_selected, "d:c");
  key(Key::ArrowUp);
  EXPECT_EQ(app.recs.rec_selected, "d:c");
  key(Key::ArrowDown);
  key(Key::ArrowDown);
  EXPECT_EQ(app.recs.rec_selected, "d:a");
  key(Key::ArrowDown);
  EXPECT_EQ(app.recs.rec_selected, "d:a");
  key(Key::Enter);
  frames(2);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].title, "Show a");
  EXPECT_EQ(played[0].url, (dir / "rec" / "recordings" / "a.ts").string());
}

TEST_F(RecsPage, DeleteTakesTwoPressesAndAnotherRowDisarmsIt) {
  recording("a", 1'799'000'000);
  recording("b", 1'799'100'000);
  open_folder();
  frames(3);
  ASSERT_EQ(app.recs.rec_selected, "d:b");
  ASSERT_TRUE(info_button(1, "Delete"));
  EXPECT_TRUE(app.recs.rec_confirm);
  // Another row disarms the delete; its button reads "Delete" again.
  key(Key::ArrowDown);
  EXPECT_EQ(app.recs.rec_selected, "d:a");
  EXPECT_FALSE(app.recs.rec_confirm);
  EXPECT_FALSE(info_button(1, "Confirm Delete"));
  ASSERT_TRUE(info_button(1, "Delete"));
  ASSERT_TRUE(info_button(1, "Confirm Delete"));
  EXPECT_FALSE(app.recs.rec_confirm);
  EXPECT_FALSE(std::filesystem::exists(dir / "rec" / "recordings" / "a.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / "rec" / "recordings" / "b.json"));
  frames(2);
  EXPECT_EQ(app.recs.rec_selected, "d:b");  // the selection falls back to the first row
}

TEST_F(RecsPage, EmptyListOpensTheFullGuide) {
  open_folder();
  frames(3);
  ASSERT_TRUE(click("##recs-empty", "Open the Full Guide"));
  EXPECT_EQ(app.shell.screen, Screen::Guide);
}

// The Downloads tab: an episode group split by a film, a locked adult title, and the engine-wide
// open row that disarms a delete.
TEST_F(RecsPage, DownloadsRows) {
  auto d = [&](std::string id, std::string source, int64_t season, std::string state, bool adult = false) {
    Download x;
    x.id = id;
    x.owner = me;
    x.source = source;
    x.content = source == "movie" ? 7 : 3;
    x.season = season;
    x.episode = season < 0 ? -1 : static_cast<int64_t>(id.back() - '0');
    x.title = "Title " + id;
    x.adult = adult;
    x.state = state;
    x.downloaded = 1'000'000'000;
    x.reservation = 2'000'000'000;
    x.stream = 1;
    x.ext = "mp4";
    return x;
  };
  std::filesystem::create_directories(dir / "rec" / "downloads");
  std::ofstream(dir / "rec" / "downloads" / "downloads.json")
      << localrec::to_json(std::vector<Download>{d("e1", "episode", 1, "COMPLETE"), d("m0", "movie", -1, "PAUSED"),
                                                 d("e2", "episode", 1, "FAILED"), d("x0", "movie", -1, "PAUSED", true)});
  myrecs::set_tab(myrecs::Tab::Downloads);
  open_folder();
  frames(3);
  const char* pane = "##recs-downloads";
  auto line = [&](const Download& x, std::string title) {
    std::string s = title + " \xC2\xB7 ";
    for (char c : x.state) s += c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s + " \xC2\xB7 1.00 GB";
  };
  // The locked title sets the notice and opens nothing.
  ASSERT_TRUE(click(pane, line(d("x0", "movie", -1, "PAUSED"), "Locked title"), {"x0"}));
  EXPECT_EQ(app.recs.downloads->notice, "Unlock parental controls first");
  EXPECT_FALSE(app.recs.downloads->open_row);
  // Open the film, arm its delete; opening an episode disarms it.
  ASSERT_TRUE(click(pane, line(d("m0", "movie", -1, "PAUSED"), "Title m0"), {"m0"}));
  EXPECT_EQ(app.recs.downloads->open_row, "m0");
  ASSERT_TRUE(click(pane, "Delete Download", {"m0"}));
  EXPECT_TRUE(app.recs.downloads->delete_armed);
  ASSERT_TRUE(click(pane, line(d("e2", "episode", 1, "FAILED"), "Title e2"), {"e2"}));
  EXPECT_EQ(app.recs.downloads->open_row, "e2");
  EXPECT_FALSE(app.recs.downloads->delete_armed);
  ASSERT_TRUE(click(pane, "Delete Download", {"e2"}));
  EXPECT_EQ(listed().size(), 4u);
  // "Resume / Retry" queues the failed episode; the second delete press removes it.
  ASSERT_TRUE(click(pane, "Resume / Retry", {"e2"}));
  EXPECT_NE(listed()[2].state, "FAILED");  // queued, and taken up by the transfer at once
  ASSERT_TRUE(click(pane, "Confirm Delete", {"e2"}));
  EXPECT_EQ(listed().size(), 3u);
  EXPECT_FALSE(app.recs.downloads->open_row);
  // A finished copy whose file has gone says so and plays nothing.
  ASSERT_TRUE(click(pane, line(d("e1", "episode", 1, "COMPLETE"), "Title e1"), {"e1"}));
  ASSERT_TRUE(click(pane, "Play Offline", {"e1"}));
  EXPECT_EQ(app.recs.downloads->notice, "Download file is missing; download it again");
  EXPECT_TRUE(played.empty());
  std::ofstream(localrec::file_of(dir / "rec", listed()[0])) << "x";
  ASSERT_TRUE(click(pane, "Play Offline", {"e1"}));
  frames(2);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].title, "Title e1");
}

TEST_F(RecsPage, DialogVariants) {
  open_folder();
  app.shell.screen = Screen::Home;
  api::Episode e1, e2;
  e1.id = 11;
  e1.episode_num = 1;
  e2.id = 12;
  e2.episode_num = 2;
  app.recs.downloads->offer_series("Harbour", {{1, {localrec::Want::episode_of(3, "Harbour", 1, e1, false),
                                                localrec::Want::episode_of(3, "Harbour", 1, e2, false)}},
                                          {2, {}}});
  frames(3);
  const char* modal = "##download-dialog";
  // Nothing selected: the notice inside the dialog, no toast.
  ASSERT_TRUE(click(modal, "Check Space for 0 Episode(s)"));
  EXPECT_EQ(app.recs.downloads->notice, "Choose at least one season first.");
  EXPECT_FALSE(app.signin.toast_slot);
  ASSERT_TRUE(std::holds_alternative<localrec::Pick>(*app.recs.downloads->dialog));
  // "Select Full Season" twice keeps the season; a line then drops only its episode.
  int one = 1;
  ImGuiWindow* seasons = window("##seasons");
  ASSERT_TRUE(seasons);
  const ImGuiID select = ImHashStr("Select Full Season", 0, ImHashData(&one, sizeof one, seasons->ID));
  for (int i = 0; i < 2; ++i) {
    const auto at = focus::where(select);
    ASSERT_TRUE(at);
    click_at(ImVec2((at->first.x + at->second.x) / 2, (at->first.y + at->second.y) / 2));
  }
  auto& pick = std::get<localrec::Pick>(*app.recs.downloads->dialog);
  EXPECT_EQ(pick.selected.size(), 2u);
  // Escape closes the dialog.
  key(Key::Escape);
  EXPECT_FALSE(app.recs.downloads->dialog);

  // A probe result opens the confirmation, also after Escape closed "Preparing".
  app.recs.downloads->dialog = localrec::Preparing{};
  frames(2);
  key(Key::Escape);
  EXPECT_FALSE(app.recs.downloads->dialog);
  Download r;
  r.id = "n1";
  r.owner = me;
  r.source = "movie";
  r.content = 9;
  r.title = "Night";
  r.state = "QUEUED";
  r.expected = 1'500'000'000;
  r.reservation = 1'500'000'000;
  r.ext = "mp4";
  {
    std::lock_guard l(app.recs.downloads->work()->mu);
    app.recs.downloads->work()->pending = std::vector<Download>{r};
  }
  frames(2);
  ASSERT_TRUE(app.recs.downloads->dialog && std::holds_alternative<localrec::Confirm>(*app.recs.downloads->dialog));
  ASSERT_TRUE(click(modal, "Download"));
  EXPECT_FALSE(app.recs.downloads->dialog);
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, "Added to Recordings \xE2\x86\x92 Downloads. This device keeps its own copy.");
  ASSERT_EQ(listed().size(), 1u);
  EXPECT_EQ(listed()[0].title, "Night");
  // A probe message closes any dialog and is toasted.
  app.recs.downloads->dialog = localrec::Preparing{};
  {
    std::lock_guard l(app.recs.downloads->work()->mu);
    app.recs.downloads->work()->pending = std::string("Couldn't prepare that download.");
  }
  frames(2);
  EXPECT_FALSE(app.recs.downloads->dialog);
  EXPECT_EQ(app.signin.toast_slot->first, "Couldn't prepare that download.");
  // No popup is left holding the keys.
  EXPECT_FALSE(focus::modal_open());
}

}  // namespace
}  // namespace tulvitv::app
