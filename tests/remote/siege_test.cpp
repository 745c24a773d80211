// Strangers on the network against a TV: from 1 to 10,000 addresses, under fixed names or a new
// name on every HELLO, guessing codes or only holding the dialog up, with the user cancelling or
// nobody at the TV; then a real phone, once the user switches Phone Remote off and on. The TV's
// rules on the fake clock, so days pass in a moment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "remote/remote.hpp"
#include "remote_support.hpp"
#include "support/temp.hpp"

namespace tulvitv::remote {
namespace {

using namespace std::chrono_literals;

constexpr int64_t DAY_MS = 24 * 3600 * 1000;

// A TV's rules on the fake clock with the fixed code "1234", asked through `respond` (what the
// listener answers to one line from an address).
struct Tv {
  testing::TempDir dir;
  testing::FakeClock clock;
  std::shared_ptr<Shared> sh = std::make_shared<Shared>();

  Tv() {
    sh->now = clock.fn();
    sh->file = dir / "data-remote.json";
    sh->saved.name = "Den TV";
    sh->fixed_code = "1234";
  }
  std::string ask(const std::string& from, const std::string& line) {
    return respond(sh, line, from, {}).value_or("");
  }
  std::string hello(const std::string& from, const std::string& name) { return ask(from, "TTV1\tHELLO\t" + name + "\n"); }
  std::string pair(const std::string& from, const std::string& code, const std::string& name) {
    return ask(from, "TTV1\tPAIR\t" + code + "\t" + name + "\n");
  }
  std::optional<Pending> pending() {
    std::lock_guard lk(sh->m);
    return sh->code();
  }
  std::optional<Shared::Hold> hold() {
    std::lock_guard lk(sh->m);
    return sh->hold();
  }
  int64_t ms() const { return clock.ms->load(); }
  // Switching Phone Remote off and on, as the page does.
  void switch_off_and_on() {
    std::lock_guard lk(sh->m);
    sh->lift();
  }
};

struct Stranger {
  int addresses;
  bool new_names;  // a new name on every HELLO, else one name per address
  bool guesses;    // guesses every code at once, as often as the TV lets it; else only holds it up
  bool cancels;    // the user cancels each of its codes 3 s after it shows; else nobody is at the TV
};

struct Tally {
  int weighed = 0;           // PAIRs weighed against a code (all wrong: the code is "1234")
  int weighed_first_day = 0;
  double shown_first_day = 0;  // seconds a stranger's code was on screen in the first 24 hours
  int codes = 0;
};

// The stranger asks again the moment the TV may answer otherwise: while a code is on screen, when
// it is cancelled or runs out; while a hold runs, when it ends; else once a second. HELLOs the TV
// refuses change nothing, so skipping them loses the stranger no chance.
Tally besiege(Tv& tv, const Stranger& s, int days) {
  Tally t;
  int sent = 0;
  int n = 0;  // guesses made, each a code other than "1234"
  std::optional<Pending> up;
  int64_t up_since = 0;
  auto shown = [&](int64_t from, int64_t to) {
    t.shown_first_day += std::max<int64_t>(0, std::min(to, DAY_MS) - std::min(from, DAY_MS)) / 1000.0;
  };
  // Notes the code now on screen: a new one starts its time, one gone ends it (a code that ran
  // out was on screen up to its expiry instant).
  auto look = [&] {
    auto p = tv.pending();
    if (up && (!p || p->serial != up->serial)) {
      const int64_t expiry = tv.ms() + std::chrono::duration_cast<std::chrono::milliseconds>(up->expires - tv.clock.now()).count();
      shown(up_since, std::min(tv.ms(), expiry));
      up.reset();
    }
    if (p && !up) {
      up = p;
      up_since = tv.ms();
      ++t.codes;
    }
  };
  while (tv.ms() < int64_t(days) * DAY_MS) {
    const int who = sent % s.addresses;
    const std::string a = "127." + std::to_string(1 + who / 65536) + "." + std::to_string(who / 256 % 256) + "." +
                          std::to_string(who % 256);
    const std::string name = "guest " + std::to_string(s.new_names ? sent : who);
    ++sent;
    const std::string said = tv.hello(a, name);
    look();
    if (said.starts_with("OK\t") && s.guesses && up && up->peer == a) {
      for (;;) {
        char code[8];
        std::snprintf(code, sizeof code, "%04d", 5000 + n++ % 4000);
        if (tv.pair(a, code, name) != "ERR\tcode\n") break;
        ++t.weighed;
        if (tv.ms() < DAY_MS) ++t.weighed_first_day;
      }
      look();
    }
    // The next instant anything may change.
    int64_t next = tv.ms() + 1000;
    if (up) {
      const int64_t expiry = tv.ms() + std::chrono::duration_cast<std::chrono::milliseconds>(up->expires - tv.clock.now()).count() + 1;
      next = s.cancels ? std::min(up_since + 3000, expiry) : expiry;
    } else if (auto h = tv.hold()) {
      next = tv.ms() + std::chrono::duration_cast<std::chrono::milliseconds>(h->until - tv.clock.now()).count();
    }
    tv.clock.advance(std::max<int64_t>(1, next - tv.ms()));
    if (up && s.cancels && tv.ms() >= up_since + 3000) {
      std::lock_guard lk(tv.sh->m);
      tv.sh->cancel(up->serial);
    }
    look();
  }
  return t;
}

// The chance that one of `guesses` distinct tries hits a code of 10,000.
double chance(int guesses) { return 1 - std::pow(1 - 1e-4, guesses); }

// A real phone at 127.0.0.200 once the user switched Phone Remote off and on: it gets a code at
// once, one wrong code does not stop it, and a code it left to run out is followed by the next at
// once. Empty when all went well, else what went wrong.
std::string phone_pairs_after_the_switch(Tv& tv) {
  tv.switch_off_and_on();
  tv.clock.advance(1000);
  const std::string phone = "127.0.0.200";
  if (auto said = tv.hello(phone, "Pocket"); !said.starts_with("OK\t")) return "first HELLO: " + said;
  tv.clock.advance(int64_t(std::chrono::milliseconds(CODE_LIFE).count()) + 1);  // the user was slow
  if (auto said = tv.hello(phone, "Pocket"); !said.starts_with("OK\t")) return "HELLO after one ran out: " + said;
  auto p = tv.pending();
  if (!p || p->phone != "Pocket") return "no code of its own on screen";
  tv.clock.advance(5000);
  if (auto said = tv.pair(phone, "9999", "Pocket"); said != "ERR\tcode\n") return "wrong code: " + said;
  if (auto said = tv.pair(phone, p->code, "Pocket"); !said.starts_with("OK\t")) return "right code: " + said;
  return "";
}

// {1, 8, 257, 10,000 addresses} × {fixed names, a new name on every HELLO} × {guessing, holding
// the dialog} × {the user cancels, nobody does}, for 30 days of the TV's clock: at most 60 codes
// weighed in all (a key at most 0.6 % likely), the dialog on screen at most 10 % of the first
// day; then a phone pairs once the user switches Phone Remote off and on. Before: from 257
// addresses on, a stranger had 833,991 codes weighed in one hour; from one address nobody
// cancelling, the dialog was up 79 % of five minutes, from eight addresses 97 %.
TEST(RemoteSiege, NoNumberOfAddressesOrNamesWinsAKeyOrHoldsTheDialog) {
  constexpr int DAYS = 30;
  for (int addresses : {1, 8, 257, 10'000})
    for (bool new_names : {false, true})
      for (bool guesses : {true, false})
        for (bool cancels : {false, true}) {
          const Stranger s{addresses, new_names, guesses, cancels};
          Tv tv;
          const Tally t = besiege(tv, s, DAYS);
          const std::string row = std::to_string(addresses) + " address(es), " +
                                  (new_names ? "new names, " : "fixed names, ") + (guesses ? "guessing, " : "holding, ") +
                                  (cancels ? "the user cancels" : "nobody cancels");
          std::printf("%-58s codes weighed %3d in the first day, %3d in %d days (a key %.2f %% likely); %4d codes; "
                      "dialog up %.2f %% of the first day\n",
                      row.c_str(), t.weighed_first_day, t.weighed, DAYS, 100 * chance(t.weighed), t.codes,
                      100 * t.shown_first_day / 86400);
          EXPECT_LE(t.weighed, 60) << row;
          EXPECT_LE(chance(t.weighed), 0.006) << row;
          EXPECT_LE(t.shown_first_day, 0.10 * 86400) << row;
          if (guesses) { EXPECT_GT(t.weighed, 0) << row << ": the stranger guessed nothing, the table proves nothing"; }
          const std::string phone = phone_pairs_after_the_switch(tv);
          EXPECT_EQ(phone, "") << row;
        }
}

// With no stranger about, a phone gets its code at once, pairs after one wrong code, and one left
// to run out is followed by the next at once.
TEST(RemoteSiege, APhoneAloneGetsItsCodeAtOnce) {
  Tv tv;
  ASSERT_TRUE(tv.hello("127.0.0.200", "Pocket").starts_with("OK\t"));
  tv.clock.advance(int64_t(std::chrono::milliseconds(CODE_LIFE).count()) + 1);
  ASSERT_TRUE(tv.hello("127.0.0.200", "Pocket").starts_with("OK\t"));
  EXPECT_EQ(tv.pair("127.0.0.200", "9999", "Pocket"), "ERR\tcode\n");
  EXPECT_TRUE(tv.pair("127.0.0.200", "1234", "Pocket").starts_with("OK\t"));
  // The next phone, at once too.
  EXPECT_TRUE(tv.hello("127.0.0.201", "Tablet").starts_with("OK\t"));
}

// A Cancel meant for a stranger's code, coming after the phone's code took its place, leaves the
// phone's code alone. Before: it ended whatever code was pending.
TEST(RemoteSiege, ACancelOfAStrangersCodeNeverEndsThePhones) {
  Tv tv;
  ASSERT_TRUE(tv.hello("127.0.1.1", "guest").starts_with("OK\t"));
  const uint64_t strangers = tv.pending()->serial;
  tv.clock.advance(int64_t(std::chrono::milliseconds(CODE_LIFE).count()) + 1);
  ASSERT_TRUE(tv.hello("127.0.0.200", "Pocket").starts_with("OK\t"));
  {
    std::lock_guard lk(tv.sh->m);
    EXPECT_FALSE(tv.sh->cancel(strangers));
  }
  auto p = tv.pending();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->phone, "Pocket");
  EXPECT_TRUE(tv.pair("127.0.0.200", "1234", "Pocket").starts_with("OK\t"));
}

}  // namespace
}  // namespace tulvitv::remote
