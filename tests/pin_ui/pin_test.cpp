// The parental PIN dialog: its decisions on an injected clock, and the dialog through
// `App::update` without a window.
#include "live/fixture.hpp"

#include <cstdio>

#include "app/kit/focus.hpp"
#include "app/pin_ui/pin_ui.hpp"
#include "store/store.hpp"

using namespace tulvitv;
using namespace tulvitv::app::pin_ui;
using app::Action;
using app::Key;
using app::PinPrompt;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::LiveApp;
using tulvitv::testing::TempDir;

namespace {

constexpr int64_t T0 = 1'700'000'000'000;

PinPrompt prompt(std::string digits, Action a = {Action::OpenGroup{"2"}}) {
  return PinPrompt{std::move(digits), std::nullopt, std::move(a)};
}

// The older unsalted form of a stored PIN: FNV-1a 64 over "vorlax:" + pin, 16 hex digits.
std::string legacy_hash(std::string_view pin) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : std::string("vorlax:") + std::string(pin)) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

class PinRules : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<EnvGuard> env;
  store::Store s;
  void SetUp() override {
    env = std::make_unique<EnvGuard>(platform::Env().set("KESTO_DATA", (dir / "data.json").string()));
    s.set_pin("1234");
  }
};

}  // namespace

TEST_F(PinRules, WrongPinsCountDownThenLockForThirtySeconds) {
  const char* wrong[] = {"Wrong PIN. 4 tries left.", "Wrong PIN. 3 tries left.", "Wrong PIN. 2 tries left.",
                         "Wrong PIN. 1 try left."};
  for (const char* want : wrong) {
    PinPrompt p = prompt("9999");
    EXPECT_EQ(submit(p, s, T0), Result::Undecided);
    EXPECT_EQ(p.digits, "");
    EXPECT_EQ(status_line(p, s, T0), want);
  }
  PinPrompt p = prompt("9999");
  p.message = "Wrong PIN. 1 try left.";
  EXPECT_EQ(submit(p, s, T0), Result::Undecided);
  EXPECT_EQ(p.message, std::nullopt);
  EXPECT_EQ(status_line(p, s, T0), "Too many tries. Try again in 30 s.");
  EXPECT_TRUE(locked(s, T0));
  EXPECT_EQ(s.pin_until, T0 + 30'000);
  s.save();
  EXPECT_EQ(store::Store::load().pin_until, T0 + 30'000);  // a restart within 30 s is still locked
  EXPECT_TRUE(locked(store::Store::load(), T0 + 29'999));

  // Locked: the right PIN is refused too, and "Unlock" is greyed with its hint.
  p.digits = "1234";
  EXPECT_FALSE(unlock_live(p, s, T0 + 1000));
  EXPECT_EQ(unlock_hint(s, T0 + 1000), "Locked for a moment after too many tries");
  EXPECT_EQ(submit(p, s, T0 + 1000), Result::Undecided);
  EXPECT_EQ(status_line(p, s, T0 + 29'500), "Too many tries. Try again in 1 s.");
  EXPECT_EQ(status_line(p, s, T0 + 15'000), "Too many tries. Try again in 15 s.");

  // After the lock-out the count starts again.
  p = prompt("9999");
  EXPECT_FALSE(locked(s, T0 + 30'000));
  EXPECT_EQ(submit(p, s, T0 + 30'000), Result::Undecided);
  EXPECT_EQ(p.message, "Wrong PIN. 4 tries left.");
  p.digits = "1234";
  EXPECT_EQ(submit(p, s, T0 + 31'000), Result::Accepted);
  EXPECT_EQ(s.pin_failures, 0u);
}

TEST_F(PinRules, OnlyFourDigitsSurvive) {
  struct {
    const char* typed;
    const char* kept;
  } cases[] = {{"12a3", "123"}, {"1234", "1234"}, {"123456", "1234"}, {"١٢٣", ""}, {" 1-2 ", "12"}, {"", ""}};
  for (const auto& c : cases) {
    std::string d = c.typed;
    keep_digits(d);
    EXPECT_EQ(d, c.kept) << c.typed;
  }
  PinPrompt p = prompt("123");
  EXPECT_FALSE(unlock_live(p, s, T0));
  EXPECT_EQ(unlock_hint(s, T0), "Type all 4 digits");
  p.digits = "1234";
  EXPECT_TRUE(unlock_live(p, s, T0));
}

TEST_F(PinRules, SettlingAndTheLegacyHash) {
  // Cancelled drops the action; undecided keeps the prompt; accepted runs it and unlocks, except
  // for leaving Kids, which locks.
  Settled c = settle(Result::Cancelled, prompt("12"));
  EXPECT_FALSE(c.back || c.run || c.unlocked);
  Settled u = settle(Result::Undecided, prompt("12"));
  EXPECT_EQ(u.back, prompt("12"));
  EXPECT_FALSE(u.run || u.unlocked);
  Settled a = settle(Result::Accepted, prompt(""));
  EXPECT_EQ(a.run, (Action{Action::OpenGroup{"2"}}));
  EXPECT_EQ(a.unlocked, true);
  Settled k = settle(Result::Accepted, prompt("", Action{Action::LeaveKids{}}));
  EXPECT_EQ(k.run, (Action{Action::LeaveKids{}}));
  EXPECT_EQ(k.unlocked, false);

  // A legacy unsalted hash gets a salt on its first correct entry, and still opens afterwards.
  s.pin_hash = legacy_hash("2580");
  s.pin_salt.reset();
  PinPrompt p = prompt("2580");
  EXPECT_EQ(submit(p, s, T0), Result::Accepted);
  ASSERT_TRUE(s.pin_salt);
  EXPECT_NE(*s.pin_hash, legacy_hash("2580"));
  p.digits = "2580";
  EXPECT_EQ(submit(p, s, T0), Result::Accepted);

  // No PIN stored: the default PIN opens.
  s.pin_hash.reset();
  s.pin_salt.reset();
  p.digits = store::default_pin();
  EXPECT_EQ(submit(p, s, T0), Result::Accepted);
}

// ---- the dialog in frames ----------------------------------------------------------------------

namespace {

class PinDialog : public LiveApp {
 protected:
  void SetUp() override {
    LiveApp::SetUp();
    load(30);
    frame();
  }
  // Types `text` into the box once it has taken the keyboard again (a focus request takes effect
  // on the frame after it is made).
  void type(const std::string& text) {
    frame();
    frame();
    driver.frame(app, {app::Text{text}});
    frame();
  }
  // The dialog's modal, the only popup these tests open.
  static ImGuiWindow* dialog() {
    const auto& stack = GImGui->OpenPopupStack;
    return stack.empty() ? nullptr : stack.back().Window;
  }
  static bool open() { return dialog() != nullptr; }
  void park() {
    app.guarded(app::Gui{}, true, Action{Action::OpenGroup{"2"}});
    frame();
    frame();
  }
};

}  // namespace

TEST_F(PinDialog, EscapeAnOutsideClickAndCancelDropTheAction) {
  for (int way = 0; way < 3; ++way) {
    park();
    ASSERT_TRUE(app.pin.pin_prompt);
    ASSERT_TRUE(open());
    if (way == 0) {
      tap(Key::Escape);
    } else if (way == 1) {
      driver.frame(app, {app::PointerMoved{{5, 5}}, app::PointerButton{{5, 5}, app::Button::Primary, true}});
      driver.frame(app, {app::PointerButton{{5, 5}, app::Button::Primary, false}});
    } else {
      ImGuiWindow* w = dialog();
      ASSERT_TRUE(w);
      auto r = app::focus::where(w->GetID("Cancel"));
      ASSERT_TRUE(r);
      const app::Vec2 at{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
      driver.frame(app, {app::PointerMoved{at}, app::PointerButton{at, app::Button::Primary, true}});
      driver.frame(app, {app::PointerButton{at, app::Button::Primary, false}});
    }
    frame();
    EXPECT_FALSE(app.pin.pin_prompt) << way;
    EXPECT_FALSE(open()) << way;
    EXPECT_EQ(app.catalog.live_group, "__all") << way;
    EXPECT_FALSE(app.catalog.unlocked) << way;
  }
}

TEST_F(PinDialog, TheRightPinRunsTheActionAndUnlocksUntilExit) {
  park();
  type("12a");
  EXPECT_EQ(app.pin.pin_prompt->digits, "12");
  // Parking again replaces the action and clears the digits.
  app.guarded(app::Gui{}, true, Action{Action::OpenGroup{"2"}});
  EXPECT_EQ(app.pin.pin_prompt->digits, "");
  frame();
  type("0000");
  tap(Key::Enter);
  ASSERT_TRUE(app.pin.pin_prompt);
  EXPECT_EQ(app.pin.pin_prompt->message, "Wrong PIN. 4 tries left.");
  EXPECT_EQ(app.pin.pin_prompt->digits, "");
  type(store::default_pin());
  tap(Key::Enter);
  frame();
  EXPECT_FALSE(app.pin.pin_prompt);
  EXPECT_TRUE(app.catalog.unlocked);
  EXPECT_EQ(app.catalog.live_group, "2");
  app.flush_saves();
  EXPECT_EQ(store::Store::load().pin_failures, 0u);
  // Unlocked: the next adult action runs without asking.
  app.guarded(app::Gui{}, true, Action{Action::OpenGroup{"2"}});
  EXPECT_FALSE(app.pin.pin_prompt);
}

TEST_F(PinDialog, LeavingKidsWithThePinLeavesAdultContentLocked) {
  app.store.set_pin("2468");
  app.set_kids(true);
  frame();
  app.pin.pin_prompt = PinPrompt{"", std::nullopt, Action{Action::LeaveKids{}}};
  frame();
  type("2468");
  tap(Key::Enter);
  frame();
  EXPECT_FALSE(app.pin.pin_prompt);
  EXPECT_FALSE(app.store.kids);
  EXPECT_FALSE(app.catalog.unlocked);
}

TEST_F(PinDialog, InTheTvLayoutArrowsStayInTheDialog) {
  app.shell.tv_layout = true;
  EnvGuard tv(platform::Env().set("KESTO_DATA", (dir / "data.json").string()).set("KESTO_TV", ""));
  park();
  for (int i = 0; i < 3; ++i) frame();
  ImGuiWindow* w = dialog();
  ASSERT_TRUE(w);
  const ImGuiID box = w->GetID("##pin");
  for (Key k : {Key::ArrowUp, Key::ArrowDown, Key::ArrowLeft, Key::ArrowRight, Key::ArrowDown, Key::ArrowDown}) {
    tap(k);
    frame();
    const auto f = app::focus::focused();
    ASSERT_TRUE(f);
    EXPECT_TRUE(app::focus::above_modal(*f)) << int(k);
  }
  // Back on the box, OK starts the typing (the on-screen keyboard takes the remote's keys from
  // then on); the right PIN and Unlock open the group.
  app::kit::give_focus(box, w);
  frame();
  tap(Key::Enter);
  type(store::default_pin());
  EXPECT_EQ(app.pin.pin_prompt->digits, store::default_pin());
  auto r = app::focus::where(dialog()->GetID("Unlock"));
  ASSERT_TRUE(r);
  const app::Vec2 at{(r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2};
  driver.frame(app, {app::PointerMoved{at}, app::PointerButton{at, app::Button::Primary, true}});
  driver.frame(app, {app::PointerButton{at, app::Button::Primary, false}});
  frame();
  EXPECT_FALSE(app.pin.pin_prompt);
  EXPECT_EQ(app.catalog.live_group, "2");
}
