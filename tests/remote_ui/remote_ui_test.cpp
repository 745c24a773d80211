// The phone remote on screen: the phone's requests worded for the user against local line
// servers, the TV's answers to NOW and PLAY, Play on TV from the channel pane, the paired devices'
// Forget buttons, and the listener following the switch in the frame loop.
#include <chrono>
#include <cmath>
#include <thread>

#include "app/kit/drawn_text.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/remote_ui/page.hpp"
#include "app/remote_ui/remote_ui.hpp"
#include "app/watch/watch.hpp"
#include "live/fixture.hpp"
#include "remote/remote_support.hpp"
#include "support/local_server.hpp"
#include "support/program.hpp"

#include <fcntl.h>
#include <sys/stat.h>

using namespace tulvitv;
namespace ru = tulvitv::app::remote_ui;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::LineHost;
using tulvitv::testing::LiveApp;
using tulvitv::testing::wait_until;

namespace {

remote::Pair tv_at(uint16_t port, std::string name = "Den TV") {
  return remote::Pair{std::move(name), "0123456789abcdef0123456789abcdef", "127.0.0.1:" + std::to_string(port)};
}

// A loopback port nobody listens on (bound, read, released).
uint16_t closed_port() {
  LineHost h("127.0.0.1", 0, "");
  return h.port();
}

}  // namespace

TEST(RemoteWords, PlayOnEveryReplyOfTheTable) {
  struct Case {
    std::string reply;
    std::string said;
  };
  const std::vector<Case> cases{
      {"OK\tSport One HD\tMatch of the Day\n", "Playing Sport One HD on Den TV"},
      {"ERR\tlocked\n", "Sport One is locked on Den TV. Unlock it there with the PIN."},
      {"ERR\tnochannel\n", "Den TV can't find Sport One. Sign in to the same provider on both."},
      {"ERR\tunpaired\n", "Den TV has forgotten this phone. Pair again in Settings > Phone Remote."},
      {"OK\n", "Den TV couldn't play Sport One."},
      {"ERR\tbusy\n", "Den TV couldn't play Sport One."},
      {"what\n", "Den TV couldn't play Sport One."},
  };
  for (const Case& c : cases) {
    LineHost host("127.0.0.1", 0, c.reply);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(ru::play_on(tv_at(host.port()), 1004, "Sport One"), c.said) << c.reply;
  }
  const std::string gone = "Den TV didn't answer. Check that it's on, with Phone Remote turned on in its Settings.";
  EXPECT_EQ(ru::play_on(tv_at(closed_port()), 1004, "Sport One"), gone);
  for (std::string bad : {"", "den-tv", "127.0.0.1", "127.0.0.1:99999", "host:47629"}) {
    remote::Pair tv = tv_at(1);
    tv.addr = bad;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ru::play_on(tv, 1004, "Sport One"), gone) << bad;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500)) << bad;  // nothing sent
  }
}

TEST(RemoteWords, HelloPairAndStatus) {
  using V = std::optional<std::vector<std::string>>;
  EXPECT_TRUE(ru::hello_words(V{{"OK"}}));
  EXPECT_TRUE(ru::hello_words(V{{"OK", "extra"}}));
  // Each refusal in its own words: wrong codes, another phone's code on the TV, new codes held
  // off; anything else, as from a TV that does not answer.
  // Both holds end with what lifts them: turning Phone Remote off and on, on the TV.
  EXPECT_EQ(ru::hello_words(V{{"ERR", "wait"}}).error(),
            "The TV takes no new phone for a while after wrong codes. On the TV, turn Phone Remote off and on, then "
            "try again.");
  EXPECT_EQ(ru::hello_words(V{{"ERR", "pending"}}).error(),
            "The TV is showing a code for another phone. On the TV, turn Phone Remote off and on, or try again in "
            "two minutes.");
  EXPECT_EQ(ru::hello_words(V{{"ERR", "later"}}).error(),
            "The TV takes no new phone for now. On the TV, turn Phone Remote off and on, then try again.");
  EXPECT_EQ(ru::hello_words(V{{"ERR", "busy"}}).error(), ru::HELLO_FAILED);
  EXPECT_EQ(ru::hello_words(V{{"ERR", "what"}}).error(), ru::HELLO_FAILED);
  EXPECT_EQ(ru::hello_words(std::nullopt).error(), ru::HELLO_FAILED);
  EXPECT_EQ(ru::hello("not an address", "Phone").error(), ru::HELLO_FAILED);

  EXPECT_EQ(ru::pair_words("127.0.0.1:47629", "Den TV", V{{"OK", "k3y", "Den TV 2"}}).value(),
            (remote::Pair{"Den TV 2", "k3y", "127.0.0.1:47629"}));
  // The TV's name in the reply is its own text: kept cleaned and cut, as the scan's names are.
  EXPECT_EQ(ru::pair_words("a", "Den TV", V{{"OK", "k3y", "Den\x07TV" + std::string(4000, 'z')}})->name,
            "Den TV" + std::string(26, 'z') + "\u2026");
  EXPECT_EQ(ru::pair_words("a", "Den TV", V{{"ERR", "code"}}).error(), ru::WRONG_CODE);
  EXPECT_EQ(ru::pair_words("a", "Den TV", V{{"ERR", "nocode"}}).error(),
            "The code on Den TV ran out. Choose the TV again for a new one.");
  EXPECT_EQ(ru::pair_words("a", "Den TV", V{{"OK", "k3y"}}).error(),
            "The code on Den TV ran out. Choose the TV again for a new one.");
  EXPECT_EQ(ru::pair_words("a", "Den TV", std::nullopt).error(), ru::didnt_answer("Den TV"));
  {
    LineHost host("127.0.0.1", 0, "OK\tfeedface\tLiving Room\n");
    auto p = ru::pair("127.0.0.1:" + std::to_string(host.port()), "4821", "Phone", "Den TV");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Living Room");  // as the TV's reply names it
    EXPECT_EQ(p->key, "feedface");
    EXPECT_EQ(p->addr, "127.0.0.1:" + std::to_string(host.port()));
  }

  EXPECT_EQ(ru::status_words(std::nullopt), "Not answering");
  EXPECT_EQ(ru::status_words(V{{"ERR", "unpaired"}}), "Has forgotten this phone");
  EXPECT_EQ(ru::status_words(V{{"OK"}}), "On, nothing playing");
  EXPECT_EQ(ru::status_words(V{{"OK", "", ""}}), "On, nothing playing");
  EXPECT_EQ(ru::status_words(V{{"OK", "Sport One", "Match of the Day"}}), "Playing Sport One: Match of the Day");
  EXPECT_EQ(ru::status_words(V{{"OK", "Sport One", ""}}), "Playing Sport One");
  EXPECT_EQ(ru::status(tv_at(closed_port())), "Not answering");
}

TEST(RemoteWords, ANewPairReplacesTvsOfTheSameNameOrAddressAndGoesFirst) {
  remote::Saved s;
  s.tvs = {{"Den TV", "a", "10.0.0.2:47629"}, {"Kitchen", "b", "10.0.0.3:47629"}, {"Attic", "c", "10.0.0.4:47629"}};
  ru::add_tv(s, {"Den TV", "d", "10.0.0.9:47629"});
  ru::add_tv(s, {"Garage", "e", "10.0.0.3:47629"});
  std::vector<std::string> names;
  for (const auto& t : s.tvs) names.push_back(t.name + "=" + t.key);
  EXPECT_EQ(names, (std::vector<std::string>{"Garage=e", "Den TV=d", "Attic=c"}));
}

// The scan's answers that are this device's own listener: its port on loopback or on its own
// address; another port, or another host of the network, is a TV.
TEST(RemoteWords, ThisDevicesOwnListenerIsNoTv) {
  const std::optional<std::string> own = "10.0.0.5";
  struct Case {
    const char* addr;
    bool self;
  };
  for (const Case c : {Case{"127.0.0.1:47629", true}, Case{"127.0.0.77:47629", true}, Case{"10.0.0.5:47629", true},
                       Case{"10.0.0.6:47629", false}, Case{"127.0.0.1:47630", false}, Case{"10.0.0.5:4762", false},
                       Case{"10.0.0.5", false}})
    EXPECT_EQ(ru::is_self(c.addr, 47629, own), c.self) << c.addr;
  // Without an address of its own only loopback is this device.
  EXPECT_FALSE(ru::is_self("10.0.0.5:47629", 47629, std::nullopt));
  EXPECT_TRUE(ru::is_self("127.0.0.1:47629", 47629, std::nullopt));
}

// A phone's name is its own text: the TV shows it with control characters as spaces and cut.
TEST(RemoteWords, APhoneNameIsShownAsTextCutToLength) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"Pocket", "Pocket"},
      {"", ""},
      {"bell\x07" "and\x1b[2Jclear\x7f", "bell and [2Jclear "},
      {"%s %n {}", "%s %n {}"},
      {std::string(32, 'x'), std::string(32, 'x')},
      {std::string(33, 'x'), std::string(32, 'x') + "\u2026"},
      {std::string(500, 'x'), std::string(32, 'x') + "\u2026"},
      // Cut by characters, never inside one.
      {"\u00e9" + std::string(40, 'a'), "\u00e9" + std::string(31, 'a') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(ru::shown_name(c.name), c.shown) << c.name;
}

TEST(RemoteAnswers, NowAndPlayTable) {
  const ru::ChannelNow sport{"Sport One", false, "Match of the Day"};
  const ru::ChannelNow adult{"Late Night", true, "Late Show"};
  EXPECT_EQ(ru::now_reply(std::nullopt, false), (std::vector<std::string>{"OK", "", ""}));
  EXPECT_EQ(ru::now_reply(sport, false), (std::vector<std::string>{"OK", "Sport One", "Match of the Day"}));
  EXPECT_EQ(ru::now_reply(adult, false), (std::vector<std::string>{"OK", "Late Night", ""}));
  EXPECT_EQ(ru::now_reply(adult, true), (std::vector<std::string>{"OK", "Late Night", "Late Show"}));
  EXPECT_EQ(ru::play_reply(std::nullopt, true).fields, (std::vector<std::string>{"ERR", "nochannel"}));
  EXPECT_EQ(ru::play_reply(adult, false).fields, (std::vector<std::string>{"ERR", "locked"}));
  EXPECT_FALSE(ru::play_reply(adult, false).play);
  EXPECT_TRUE(ru::play_reply(adult, true).play);
  EXPECT_EQ(ru::play_reply(sport, false).fields, (std::vector<std::string>{"OK", "Sport One", "Match of the Day"}));
}

// ---- the application -----------------------------------------------------------------------------

namespace {

class RemoteApp : public LiveApp {
 protected:
  void SetUp() override {
    LiveApp::SetUp();
    // The state of this process starts over beside this test's profile.
    ru::reset_for_tests();
    load(20, true);
    // Never the port of a TulviTV running on this machine.
    app.remote.remote_port = closed_port();
    // A programme on now on channel 4.
    const int64_t now = store::now_ms() / 1000;
    app.catalog.listings[1004] = {api::Programme{.title = "Match of the Day", .start = now - 600, .stop = now + 600}};
    app.catalog.listings_asked.insert(1004);
  }
  void TearDown() override {
    {
      auto s = ru::st();
      s->listener.reset();
    }
    ru::reset_for_tests();
    LiveApp::TearDown();
  }
  std::vector<std::string> answer(remote::Ask a) {
    const app::Gui g = frame();
    return ru::answer(app, g, a);
  }
  static remote::Ask play(int64_t id) {
    auto [tx, rx] = remote::reply_channel();
    return remote::Ask{remote::Ask::Play{id, std::move(tx)}};
  }
  static remote::Ask now() {
    auto [tx, rx] = remote::reply_channel();
    return remote::Ask{remote::Ask::Now{std::move(tx)}};
  }
  void pair_tv(uint16_t port) {
    auto s = ru::st();
    auto lk = ru::shared(*s);
    s->shared->saved.tvs = {tv_at(port)};
  }
  void set_on(bool on) {
    auto s = ru::st();
    auto lk = ru::shared(*s);
    s->shared->saved.on = on;
  }
  std::string toast() const { return app.signin.toast_slot ? app.signin.toast_slot->first : ""; }
  // The widget drawn this frame with the accessible label `label`.
  std::optional<ImGuiID> labelled(const std::string& label) const {
    for (const auto& [id, l] : app.kit.access_labels)
      if (l == label && app::focus::known(id)) return id;
    return std::nullopt;
  }
  void tap_at(ImGuiID id, app::Rect screen) {
    auto r = app::focus::where(id);
    ASSERT_TRUE(r);
    const app::Vec2 at{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
    driver.screen = screen;
    driver.click(app, at);
    frame({}, 1.0 / 60, screen);
  }
  bool listening() {
    auto s = ru::st();
    return s->listener.has_value();
  }
  std::optional<std::string> listen_error() {
    auto s = ru::st();
    return s->listen_error;
  }
  // A code pending for `phone`, as a HELLO from `peer` leaves it, with Phone Remote on (unless
  // told otherwise).
  void pending(const std::string& phone, const std::string& code = "4821", const std::string& peer = "127.0.0.9",
               bool on = true) {
    auto s = ru::st();
    auto lk = ru::shared(*s);
    s->shared->saved.on = on;
    s->shared->pending = remote::Pending{code, phone, remote::Clock::now() + std::chrono::seconds(120), peer};
  }
  bool code_pending() {
    auto s = ru::st();
    auto lk = ru::shared(*s);
    return s->shared->code().has_value();
  }
  // The words of the last frame, its text lines joined by spaces.
  static std::string shown() {
    std::string all;
    for (const auto& t : app::kit::drawn_texts(ImGui::GetDrawData())) all += (all.empty() ? "" : " ") + t.text;
    return all;
  }
};

// A player that obeys "cycle pause" and counts the pauses.
struct PlayerLog {
  app::watch::PlayerState st;
  int pauses = 0;
};
class FakePlayer final : public app::watch::Player {
 public:
  explicit FakePlayer(std::shared_ptr<PlayerLog> l) : l_(std::move(l)) {}
  mpv::Polled poll() override { return {}; }
  const app::watch::PlayerState& state() const override { return l_->st; }
  void cmd(const std::vector<std::string>& a) override {
    if (a.size() == 2 && a[0] == "cycle" && a[1] == "pause") {
      ++l_->pauses;
      l_->st.paused = !l_->st.paused;
    }
  }
  void set(const std::string&, const std::string&) override {}
  void set_pos(double p) override { l_->st.pos = p; }

 private:
  std::shared_ptr<PlayerLog> l_;
};

}  // namespace

TEST_F(RemoteApp, AnswersNowAndPlayFromTheCatalogue) {
  EXPECT_EQ(answer(now()), (std::vector<std::string>{"OK", "", ""}));  // nothing playing
  EXPECT_EQ(answer(play(99999)), (std::vector<std::string>{"ERR", "nochannel"}));
  // Channel 10 is in "Adult Night": locked, nothing reaches the gate, nothing plays.
  EXPECT_EQ(answer(play(1010)), (std::vector<std::string>{"ERR", "locked"}));
  EXPECT_FALSE(app.pin.pin_prompt);
  // A category barred in Kids counts as adult by its category while locked: the name, no title.
  auto ch = ru::channel_now(app, 1004);
  ASSERT_TRUE(ch);
  EXPECT_EQ(*ch, (ru::ChannelNow{"Channel 4", false, "Match of the Day"}));
  app.store.kids = true;  // "3" Sports is not ticked for Kids
  ch = ru::channel_now(app, 1004);
  ASSERT_TRUE(ch);
  EXPECT_TRUE(ch->adult);
  EXPECT_EQ(ru::now_reply(ch, app.catalog.unlocked), (std::vector<std::string>{"OK", "Channel 4", ""}));
  app.store.kids = false;

  EXPECT_EQ(answer(play(1004)), (std::vector<std::string>{"OK", "Channel 4", "Match of the Day"}));
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_FALSE(opened.empty());  // started through the parental gate, as a local pick would
}

TEST_F(RemoteApp, TwoQuickPressesShowOnlyTheSecondAnswer) {
  // The TV answers each connection after 300 ms, one at a time.
  LineHost host("127.0.0.1", 0, "ERR\tnochannel\n", std::chrono::milliseconds(300));
  pair_tv(host.port());
  EXPECT_TRUE(app.tv_paired());
  const auto a = *app.live_item(1001);
  const auto b = *app.live_item(1002);
  const app::Gui g = frame();
  app.play_on_tv(g, a);
  app.play_on_tv(g, b);
  const std::string second = "Den TV can't find Channel 2. Sign in to the same provider on both.";
  wait_until([&] {
    frame();
    return !toast().empty();
  }, "an answer's notice");
  EXPECT_EQ(toast(), second);
  // Both answers are in by now; the first press's never shows.
  for (int i = 0; i < 80; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame();
  }
  EXPECT_EQ(toast(), second);
}

TEST_F(RemoteApp, EachForgetButtonForgetsItsOwnPairing) {
  app.remote.remote_port = closed_port();
  pair_tv(closed_port());
  {
    auto s = ru::st();
    auto lk = ru::shared(*s);
    s->shared->saved.on = true;
    s->shared->saved.phones = {remote::Pair{"Pocket", "fedcba9876543210fedcba9876543210", ""}};
  }
  app.shell.screen = app::Screen::Settings;
  app.shell.settings_page = app::SettingsPage{app::SettingsPage::Named, "Phone Remote"};
  for (int i = 0; i < 3; ++i) frame();
  ImGuiWindow* page = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find("/##settings-page_") != std::string_view::npos) page = w;
  ASSERT_TRUE(page);
  // The two buttons are widgets of their own.
  // The first row of a list (the row's PushID(0) under the list's own id).
  auto first_row = [](ImGuiID list) {
    const int row = 0;
    return ImHashData(&row, sizeof row, list);
  };
  const ImGuiID phone = ImHashStr("Forget", 0, first_row(page->GetID("paired-phones")));
  const ImGuiID tv = ImHashStr("Forget", 0, first_row(page->GetID("paired-tvs")));
  ASSERT_TRUE(app::focus::where(phone));
  ASSERT_NE(phone, tv);
  // A click on the television's forgets the television alone.
  auto r = app::focus::where(tv);
  ASSERT_TRUE(r);
  const app::Vec2 at{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
  driver.frame(app, {app::PointerMoved{at}, app::PointerButton{at, app::Button::Primary, true}});
  driver.frame(app, {app::PointerButton{at, app::Button::Primary, false}});
  frame();
  auto s = ru::st();
  auto lk = ru::shared(*s);
  EXPECT_TRUE(s->shared->saved.tvs.empty());
  EXPECT_EQ(s->shared->saved.phones.size(), 1u);
}

TEST_F(RemoteApp, PlayOnTvAsksNoPinTheTelevisionKeepsItsOwnLock) {
  LineHost host("127.0.0.1", 0, "ERR\tlocked\n");
  pair_tv(host.port());
  app.catalog.live_channel = 1010;  // in "Adult Night", and adult content is locked here
  const app::Rect upright{{0, 0}, {420, 900}};
  for (int i = 0; i < 4; ++i) frame({}, 1.0 / 60, upright);
  const auto cast = labelled("Play on TV");
  ASSERT_TRUE(cast);
  tap_at(*cast, upright);
  EXPECT_FALSE(app.pin.pin_prompt);
  wait_until([&] {
    frame({}, 1.0 / 60, upright);
    return !toast().empty();
  }, "the television's answer");
  EXPECT_EQ(toast(), "Channel 10 is locked on Den TV. Unlock it there with the PIN.");
}

TEST_F(RemoteApp, PlayOnTvStandsOnTheActionRowOrIsLeftOut) {
  pair_tv(closed_port());
  app.catalog.live_channel = 1004;
  bool shown = false, left_out = false;
  for (float w = 240; w <= 560; w += 8) {
    const app::Rect upright{{0, 0}, {w, 900}};
    for (int i = 0; i < 4; ++i) frame({}, 1.0 / 60, upright);
    const auto& drawn = app::kit::mem().drawn_now;  // this frame's widgets
    const auto cast = labelled("Play on TV");
    if (!cast || !drawn.contains(*cast)) {
      left_out = true;
      continue;
    }
    shown = true;
    ImGuiWindow* pane = drawn.at(*cast);
    const auto c = *app::focus::where(*cast);
    // Another button of the row stands on its left, on the same line, and the row's room held it.
    bool beside = false;
    for (const auto& [id, win] : drawn)
      if (win == pane && id != *cast)
        if (auto r = app::focus::where(id); r && std::abs(r->first.y - c.first.y) < 1 && r->second.x <= c.first.x)
          beside = true;
    EXPECT_TRUE(beside) << "window width " << w;
    EXPECT_LE(c.second.x, pane->WorkRect.Max.x + 0.5f) << "window width " << w;
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(left_out);
}

TEST_F(RemoteApp, TheListenerFollowsTheSwitch) {
  const uint16_t port = closed_port();
  app.remote.remote_port = port;
  {
    EnvGuard code(platform::Env(platform::env()).set("KESTO_PAIR_CODE", "4821"));
    set_on(true);
    frame();
    ASSERT_TRUE(listening());
    {
      auto s = ru::st();
      auto lk = ru::shared(*s);
      EXPECT_FALSE(s->shared->fixed_code);  // outside demo mode codes stay random
    }
    EXPECT_NE(tulvitv::testing::connect_to(port), -1);
  }
  // Off: the listener's loop notices within its poll interval and closes the port. A loaded
  // machine can keep the loop's thread waiting for the processor, so the port is given a while.
  set_on(false);
  frame();
  EXPECT_FALSE(listening());
  auto port_closed = [port] {
    const int fd = tulvitv::testing::connect_to(port);
    if (fd != -1) ::close(fd);
    return fd == -1;
  };
  wait_until(port_closed, "the port to close after the switch went off");

  // A taken port (after an update, the closing copy it replaced still holds it): the error shows,
  // and the port is tried again every 2 s; once it is free, the next try takes it.
  {
    LineHost taken("0.0.0.0", port, "");
    ASSERT_TRUE(taken.ok());
    set_on(true);
    frame();
    ASSERT_TRUE(listen_error());
    EXPECT_TRUE(listen_error()->starts_with("Phone Remote couldn't start: ")) << *listen_error();
    frame({}, 2.5);
    EXPECT_TRUE(listen_error()) << "still taken";
    // Off clears the error; on tries again at once.
    set_on(false);
    frame();
    EXPECT_FALSE(listen_error());
    set_on(true);
    frame();
    EXPECT_TRUE(listen_error());
  }
  frame();
  EXPECT_TRUE(listen_error()) << "no new try within 2 s";
  EXPECT_FALSE(listening());
  frame({}, 2.5);
  EXPECT_TRUE(listening());
  EXPECT_FALSE(listen_error());
  set_on(false);
  frame();
  EXPECT_FALSE(listening());

  // In demo mode the fixed code is read.
  {
    EnvGuard code(platform::Env(platform::env()).set("KESTO_PAIR_CODE", "4821"));
    set_on(false);
    frame();
    app.shell.demo = true;
    set_on(true);
    frame();
    auto s = ru::st();
    auto lk = ru::shared(*s);
    EXPECT_EQ(s->shared->fixed_code, "4821");
  }

  // Forgetting everything writes the empty record and closes the port on the next frame.
  ru::forget_all();
  EXPECT_TRUE(tulvitv::testing::eventually([] {
    remote::Saved on_disk = remote::Saved::load();
    return on_disk.guard.at > 0 && !on_disk.guard.lost && (on_disk.guard = {}, on_disk == remote::Saved{});
  }));
  frame();
  EXPECT_FALSE(listening());
  wait_until(port_closed, "the port to close after everything was forgotten");
}

// A PLAY whose phone was already told "busy" (the UI caught up too late) never starts anything;
// the same request still waited on plays.
TEST_F(RemoteApp, APlayAnsweredBusyNeverStartsLater) {
  auto push_play = [](remote::ReplySender tx) {
    auto s = ru::st();
    s->asks->push(remote::Ask{remote::Ask::Play{1004, std::move(tx)}});
  };
  {
    auto [tx, rx] = remote::reply_channel();
    EXPECT_FALSE(rx.wait(std::chrono::milliseconds(0)));  // the connection's limit passed: "busy"
    push_play(std::move(tx));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(opened.empty()) << "a request the phone heard \"busy\" for started playing";
  }
  auto [tx, rx] = remote::reply_channel();
  push_play(std::move(tx));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(rx.wait(std::chrono::milliseconds(0)), "OK\tChannel 4\tMatch of the Day\n");
  EXPECT_FALSE(opened.empty());
}

// The page's saves never wait on the disk: a pipe nobody reads under the pairing file's temporary
// name would hold a frame for ever, so the save takes it away and goes on. A folder under that
// name is never taken away: the save fails there, and the failure is kept for the page's words.
TEST_F(RemoteApp, SavingThePairingFileNeverHoldsTheFrame) {
  std::filesystem::path tmp = remote::file();
  tmp.replace_extension("tmp");
  std::filesystem::create_directories(tmp.parent_path());
  auto save_error = [&] {
    auto s = ru::st();
    auto lk = ru::shared(*s);
    return s->shared->save_error;
  };
  ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0) << tmp;
  auto returned = std::make_shared<std::atomic<bool>>(false);
  std::thread([returned] {
    ru::forget_all();
    *returned = true;
  }).detach();
  // A save on the caller's thread waits on the pipe for good, so the wait's end tells the two apart.
  const bool in_time = tulvitv::testing::eventually([&] { return returned->load(); });
  if (!in_time) {
    // Lets a stuck writer go on, so that the failure below is the only one.
    const int rd = ::open(tmp.c_str(), O_RDONLY | O_NONBLOCK);
    if (rd >= 0) ::close(rd);
  }
  EXPECT_TRUE(in_time) << "the save blocked its caller";
  ASSERT_TRUE(tulvitv::testing::eventually([&] { return returned->load(); }));
  // The save runs on a thread of its own: the newest record on disk is its.
  EXPECT_TRUE(tulvitv::testing::eventually([&] {
    auto s = ru::st();
    uint64_t version = 0;
    {
      auto lk = ru::shared(*s);
      version = s->shared->version;
    }
    std::lock_guard lk(s->shared->file_m);
    return s->shared->written >= version;
  })) << "the save never ended";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp))) << "the pipe was left";
  EXPECT_FALSE(save_error()) << *save_error();

  std::filesystem::create_directory(tmp);
  ru::forget_all();
  std::optional<std::string> error;
  EXPECT_TRUE(tulvitv::testing::eventually([&] { return (error = save_error()).has_value(); }));
  ASSERT_TRUE(error);
  EXPECT_EQ(ru::save_failed(*error),
            "Phone Remote settings couldn't be saved. The pairing file could not be written (Is a directory).");
  EXPECT_TRUE(std::filesystem::is_directory(tmp)) << "a folder was taken away";
  std::filesystem::remove(tmp);
}

// The code dialog over a playing channel owns the keys: Space does not pause the picture beneath,
// and the Escape that dismisses the code does not also leave the channel. The phone's name is
// shown as text, cut.
TEST_F(RemoteApp, TheCodeDialogOverAPlayingChannelOwnsEscapeAndSpace) {
  auto log = std::make_shared<PlayerLog>();
  log->st.buffering = false;
  app.watching.open_player = [this, log](const app::PlayReq& r, bool) -> std::expected<std::unique_ptr<app::watch::Player>, std::string> {
    opened.push_back(r.url);
    return std::make_unique<FakePlayer>(log);
  };
  EXPECT_EQ(answer(play(1004)), (std::vector<std::string>{"OK", "Channel 4", "Match of the Day"}));
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_TRUE(app.watching.watch);
  ASSERT_TRUE(app.watching_covers());
  const app::Screen under = app.shell.screen;

  const std::string name = "Bad\x07Name word word word word word word";
  pending(name);
  frame();
  frame();
  EXPECT_NE(shown().find("Type this code on " + ru::shown_name(name) + " (127.0.0.9)"), std::string::npos) << shown();
  EXPECT_NE(shown().find("4821"), std::string::npos) << shown();

  tap(app::Key::Space);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(log->pauses, 0) << "Space under the dialog paused the video";
  EXPECT_TRUE(app.watching.watch);

  // (Whatever the dialog made of Space, a code is up when Escape comes.)
  if (!code_pending()) pending(name);
  frame();
  frame();
  ASSERT_TRUE(app.remote.pairing_code);
  tap(app::Key::Escape);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(code_pending()) << "Escape dismisses the code";
  EXPECT_FALSE(app.remote.pairing_code);
  ASSERT_TRUE(app.watching.watch) << "the same Escape left the channel";
  EXPECT_EQ(app.shell.screen, under);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(log->pauses, 0);
}

// A stranger saying HELLO under a new name every 100 ms: once the user cancels its code the
// dialog stays away for every address, the phone's too, and the page says why and what to do;
// the user switches Phone Remote off and on, and the phone gets its code and pairs. Before: the
// phone, an address the TV had not seen, got a code at once, and so did each new address of a
// stranger.
TEST_F(RemoteApp, AHelloFloodCannotKeepTheDialogUp) {
  const uint16_t port = closed_port();
  app.remote.remote_port = port;
  set_on(true);
  app.shell.screen = app::Screen::Settings;
  app.shell.settings_page = app::SettingsPage{app::SettingsPage::Named, "Phone Remote"};
  frame();
  ASSERT_TRUE(listening());
  std::atomic<int> sent{0};
  std::thread stranger([&] {
    for (int i = 0; i < 20; ++i) {
      tulvitv::testing::exchange(port, "TTV1\tHELLO\tguest " + std::to_string(i) + "\n", true, "127.0.0.5");
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  auto frames_until = [&](const std::function<bool()>& done) {
    return tulvitv::testing::eventually([&] {
      if (done()) return true;
      frame();
      return false;
    });
  };
  // The first HELLO's code comes up; Escape cancels it.
  ASSERT_TRUE(frames_until([&] { return app.remote.pairing_code.has_value(); }));
  EXPECT_EQ(app.remote.pairing_code->first, "guest 0");
  frame();
  tap(app::Key::Escape);
  frame();
  EXPECT_FALSE(app.remote.pairing_code);
  const int at_cancel = sent.load();

  // Half the flood later, the phone asks for a code, and is held off with everyone else.
  frames_until([&] { return sent.load() >= 10; });
  EXPECT_FALSE(app.remote.pairing_code) << "a stranger's HELLO brought the dialog back";
  EXPECT_EQ(tulvitv::testing::exchange(port, "TTV1\tHELLO\tPocket\n"), "ERR\tlater\n");
  const std::string line =
      "Phones can't pair for a while after codes that were cancelled or not used. Turn this off and on to let one "
      "pair now.";
  frame();
  EXPECT_NE(shown().find(line), std::string::npos) << shown();
  frames_until([&] { return sent.load() == 20; });
  stranger.join();
  EXPECT_LT(at_cancel, 20) << "the flood was over before the cancel";
  frame();
  EXPECT_FALSE(app.remote.pairing_code) << "a stranger's HELLO brought the dialog back";

  // The user switches Phone Remote off and on, with two clicks on the switch.
  ImGuiWindow* page = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find("/##settings-page_") != std::string_view::npos) page = w;
  ASSERT_TRUE(page);
  const ImGuiID on_off = page->GetID("Let phones on this network play channels here");
  tap_at(on_off, {{0, 0}, {1360, 820}});
  EXPECT_FALSE(listening());
  tap_at(on_off, {{0, 0}, {1360, 820}});
  ASSERT_TRUE(frames_until([&] { return listening(); }));
  EXPECT_EQ(shown().find(line), std::string::npos) << shown();
  EXPECT_TRUE(tulvitv::testing::exchange(port, "TTV1\tHELLO\tPocket\n").starts_with("OK\t"));
  frame();
  ASSERT_TRUE(app.remote.pairing_code);
  EXPECT_EQ(app.remote.pairing_code->first, "Pocket");
  const auto code = app.remote.pairing_code->second;
  const std::string reply = tulvitv::testing::exchange(port, "TTV1\tPAIR\t" + code + "\tPocket\n");
  EXPECT_TRUE(reply.starts_with("OK\t")) << reply;
  frame();
  EXPECT_FALSE(app.remote.pairing_code);
  EXPECT_EQ(toast(), "Paired with Pocket");
}

// The dialog's Cancel ends the code the user saw: when the phone's code takes the place of a
// stranger's just as the user dismisses the stranger's, the phone's stays; dismissed once it was
// on screen, it goes. Before: the dismissal ended whatever code was pending in its frame.
TEST_F(RemoteApp, TheDialogsCancelEndsOnlyTheCodeItShowed) {
  auto make = [&](const std::string& phone, uint64_t serial) {
    auto s = ru::st();
    auto lk = ru::shared(*s);
    s->shared->saved.on = true;
    s->shared->pending = remote::Pending{"4821", phone, remote::Clock::now() + std::chrono::seconds(120),
                                         "127.0.0.9", serial};
  };
  auto showing = [&]() -> std::string {
    auto s = ru::st();
    auto lk = ru::shared(*s);
    auto p = s->shared->code();
    return p ? p->phone : "";
  };
  make("guest", 7);
  frame();
  frame();
  ASSERT_TRUE(app.remote.pairing_code);
  EXPECT_EQ(app.remote.pairing_code->first, "guest");
  // Between two frames the stranger's code ends and the phone's comes up; the Escape meant for the
  // stranger's arrives in the very frame that first shows the phone's.
  make("Pocket", 8);
  tap(app::Key::Escape);
  frame();
  EXPECT_EQ(showing(), "Pocket") << "the Cancel meant for the stranger's code ended the phone's";
  ASSERT_TRUE(app.remote.pairing_code);
  EXPECT_EQ(app.remote.pairing_code->first, "Pocket");
  tap(app::Key::Escape);
  frame();
  EXPECT_EQ(showing(), "") << "the phone's code, on screen, is dismissed";
  EXPECT_FALSE(app.remote.pairing_code);
}

// The phone's code step: its words, and no internal name of the field beside the box.
TEST_F(RemoteApp, TheCodeStepShowsItsWordsOnly) {
  {
    auto s = ru::st();
    s->flow.step = ru::Flow::Code{"127.0.0.1:47629", "Den TV", "", std::nullopt};
  }
  app.shell.screen = app::Screen::Settings;
  app.shell.settings_page = app::SettingsPage{app::SettingsPage::Named, "Phone Remote"};
  for (int i = 0; i < 3; ++i) frame();
  const std::string words = shown();
  EXPECT_NE(words.find("Type the code Den TV shows."), std::string::npos) << words;
  EXPECT_NE(words.find("Pair"), std::string::npos) << words;
  EXPECT_EQ(words.find("remote-code-field"), std::string::npos) << words;
}

// The off/on instant: switching off closes the port before the click's frame is over, a code made
// by a connection taken just before (planted here, as the race leaves it) is never drawn while
// the switch is off, and the "on" click reaches the switch, which stays on, with that code gone.
// Before: the port stayed open until the next frame, such a code put its dialog over the
// switched-off page, and the "on" click landed on the dialog's backdrop as a Cancel (Phone
// Remote stayed off).
TEST_F(RemoteApp, NoCodeDialogWhileTheSwitchIsOffAndTheOnClickReachesTheSwitch) {
  const uint16_t port = app.remote.remote_port;
  set_on(true);
  app.shell.screen = app::Screen::Settings;
  app.shell.settings_page = app::SettingsPage{app::SettingsPage::Named, "Phone Remote"};
  frame();
  ASSERT_TRUE(listening());
  ImGuiWindow* page = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find("/##settings-page_") != std::string_view::npos) page = w;
  ASSERT_TRUE(page);
  const ImGuiID on_off = page->GetID("Let phones on this network play channels here");
  auto is_on = [] {
    auto s = ru::st();
    auto lk = ru::shared(*s);
    return s->shared->saved.on;
  };
  tap_at(on_off, {{0, 0}, {1360, 820}});
  ASSERT_FALSE(is_on());
  EXPECT_EQ(tulvitv::testing::connect_to(port), -1) << "the port still took a connection after the switch went off";

  pending("Pocket", "4821", "127.0.0.5", false);
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_FALSE(app.remote.pairing_code) << "a code's dialog over a switched-off Phone Remote";
    EXPECT_EQ(shown().find("Type this code"), std::string::npos) << shown();
  }
  tap_at(on_off, {{0, 0}, {1360, 820}});
  EXPECT_TRUE(is_on()) << "the click to switch on did not reach the switch";
  EXPECT_FALSE(code_pending()) << "switching on ends the code made while off";
  ASSERT_TRUE(tulvitv::testing::eventually([&] {
    frame();
    return listening();
  }));
  EXPECT_TRUE(tulvitv::testing::exchange(port, "TTV1\tHELLO\tPocket\n").starts_with("OK\t"));
}

// Wrong codes that start a lock-out are said once, over whatever screen is open, with what lifts
// it. Before: only the Phone Remote page said so, and only while it was open.
TEST_F(RemoteApp, ALockOutIsSaidOnceOverWhateverScreenIsOpen) {
  const uint16_t port = app.remote.remote_port;
  set_on(true);
  frame();
  ASSERT_TRUE(listening());
  const app::Screen open = app.shell.screen;
  ASSERT_NE(open, app::Screen::Settings);
  auto from = [&](const std::string& line) { return tulvitv::testing::exchange(port, line, true, "127.0.0.5"); };
  ASSERT_TRUE(from("TTV1\tHELLO\tguest\n").starts_with("OK\t"));
  for (const char* wrong : {"0000", "0001", "0002"})
    EXPECT_EQ(from(std::string("TTV1\tPAIR\t") + wrong + "\tguest\n"), "ERR\tcode\n");
  wait_until([&] {
    frame();
    return !toast().empty();
  }, "the lock-out's notice");
  EXPECT_EQ(toast(), ru::LOCKOUT_TOAST);
  EXPECT_EQ(app.shell.screen, open);
  app.signin.toast_slot.reset();
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(toast(), "") << "said again";
  EXPECT_EQ(from("TTV1\tHELLO\tPocket\n"), "ERR\twait\n");
}

// The listener's port: a check run takes a port from the setting, any other run keeps 47629;
// a value that is no port keeps it too.
TEST(RemotePort, TheSettingCountsInCheckRunsOnly) {
  struct Case {
    std::optional<std::string> given;
    bool check_run;
    uint16_t want;
  } cases[] = {
      {"47700", true, 47700}, {"1", true, 1},        {"65535", true, 65535},     {"47700", false, 47629},
      {std::nullopt, true, 47629}, {"", true, 47629}, {"0", true, 47629},       {"65536", true, 47629},
      {"123456", true, 47629}, {"47a00", true, 47629}, {" 47700", true, 47629}, {"-1", true, 47629},
  };
  for (const Case& c : cases) EXPECT_EQ(ru::port_setting(c.given, c.check_run), c.want) << c.given.value_or("(none)");
}
