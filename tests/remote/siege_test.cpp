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
// listener answers to one line from an address), with Phone Remote on and its pairing file in a
// folder of its own. `restart` builds the TV again from that file, as the program does at start.
struct Tv {
  // Every change of the counts is written and synced: thousands in a 30-day siege, which on a
  // disk take minutes.
  testing::TempDir dir{testing::TempDir::memory_base()};
  testing::FakeClock clock;
  std::shared_ptr<Shared> sh;

  Tv() {
    start();
    sh->saved.name = "Den TV";
    sh->saved.on = true;
    flush(true);
  }
  std::filesystem::path file() const { return dir / "data-remote.json"; }
  // The record and its guard from the file, as the program's first frame has them.
  void start() {
    auto next = std::make_shared<Shared>();
    next->now = clock.fn();
    next->wall = clock.wall_fn();
    next->file = file();
    next->saved = Saved::load_from(file());
    next->restore(next->saved.guard);
    next->fixed_code = "1234";
    sh = next;
  }
  // What the program's frames write: the counts when they changed (or always). A frame looks at
  // the code on screen, so one that ran out is noticed first.
  void flush(bool always = false) {
    std::optional<Snapshot> snap;
    {
      std::lock_guard lk(sh->m);
      (void)sh->code();
      if (always || sh->guard_changed) snap = sh->changed();
    }
    if (snap) {
      ASSERT_TRUE(sh->write(*snap));
    }
  }
  // The program ends (a code on screen goes with it) and starts again on the same profile.
  void restart() {
    flush();
    start();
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
  bool cancel() {
    std::lock_guard lk(sh->m);
    return sh->pending && sh->cancel(sh->pending->serial);
  }
  int64_t ms() const { return clock.ms->load(); }
  // Switching Phone Remote off, or on, as the page does.
  void set_switch(bool on) {
    std::lock_guard lk(sh->m);
    sh->saved.on = on;
    sh->lift();
  }
  void switch_off_and_on() {
    set_switch(false);
    set_switch(true);
  }
};

struct Stranger {
  int addresses;
  bool new_names;  // a new name on every HELLO, else one name per address
  // How many codes it guesses on each code it gets, as fast as the TV lets it: 0 only holds the
  // dialog up; 2 stops short of a code's own limit, so that its code stays up to the end; 9,999
  // guesses until the TV says no more.
  int guesses;
  bool cancels;    // the user cancels each of its codes 3 s after it shows; else nobody is at the TV
  bool restarts;   // the TV is restarted every day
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
  uint64_t guessed_code = 0;  // the code it guessed on last, and how many times
  int guessed_on = 0;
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
  int64_t next_start = DAY_MS;
  while (tv.ms() < int64_t(days) * DAY_MS) {
    if (s.restarts && tv.ms() >= next_start) {
      tv.restart();
      next_start += DAY_MS;
      guessed_code = 0;  // a new run numbers its codes from 1 again
      look();
    }
    const int who = sent % s.addresses;
    const std::string a = "127." + std::to_string(1 + who / 65536) + "." + std::to_string(who / 256 % 256) + "." +
                          std::to_string(who % 256);
    const std::string name = "guest " + std::to_string(s.new_names ? sent : who);
    ++sent;
    const std::string said = tv.hello(a, name);
    look();
    if (said.starts_with("OK\t") && up && up->peer == a) {
      // Its own code, new or asked for again: it guesses what it has left of its share.
      if (up->serial != guessed_code) {
        guessed_code = up->serial;
        guessed_on = 0;
      }
      for (; guessed_on < s.guesses; ++guessed_on) {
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

// {1, 8, 257, 10,000 addresses} × {fixed names, a new name on every HELLO} × {guessing all it may,
// two guesses a code, holding the dialog} × {the user cancels, nobody does} × {one run, a restart
// every day}, for 30 days of the TV's clock: at most 60 codes weighed in all (a key at most 0.6 %
// likely), the dialog on screen at most 10 % of the first day; then a phone pairs once the user
// switches Phone Remote off and on. Before: from 257 addresses on, a stranger had 833,991 codes
// weighed in one hour; from one address nobody cancelling, the dialog was up 79 % of five
// minutes, from eight addresses 97 %; with the counts kept only in memory, every start gave a
// guessing stranger three codes more at once.
TEST(RemoteSiege, NoNumberOfAddressesOrNamesWinsAKeyOrHoldsTheDialog) {
  constexpr int DAYS = 30;
  for (int addresses : {1, 8, 257, 10'000})
    for (bool new_names : {false, true})
      for (int guesses : {9'999, 2, 0})
        for (bool cancels : {false, true})
          for (bool restarts : {false, true}) {
          const Stranger s{addresses, new_names, guesses, cancels, restarts};
          Tv tv;
          const Tally t = besiege(tv, s, DAYS);
          const std::string row = std::to_string(addresses) + " address(es), " +
                                  (new_names ? "new names, " : "fixed names, ") +
                                  (guesses == 0 ? "holding, " : guesses == 2 ? "two a code, " : "guessing, ") +
                                  (cancels ? "the user cancels" : "nobody cancels") + (restarts ? ", daily starts" : "");
          std::printf("%-72s codes weighed %3d in the first day, %3d in %d days (a key %.2f %% likely); %4d codes; "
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

// One step of a story told to a TV on the fake clock.
struct Step {
  enum Kind {
    Hello,    // `from` says HELLO as `name`; the reply starts with `want`
    Pair,     // `from` says PAIR with `code` as `name`; the reply starts with `want`
    Wait,     // both clocks move on by `ms`
    SetWall,  // the wall clock alone is set forward by `ms` (back, when negative)
    Restart,  // the program ends and starts again at once
    Closed,   // the program ends, stays closed for `ms` and starts again
    Cancel,   // the user cancels the code on screen
    Off,      // the user switches Phone Remote off
    On,       // and on
    File,     // the pairing file is replaced by `code` (its text) and the program starts again
  } kind;
  std::string from, name, code, want;
  int64_t ms = 0;
};

Step hello(std::string from, std::string name, std::string want) { return {Step::Hello, from, name, "", want}; }
Step pair(std::string from, std::string code, std::string name, std::string want) {
  return {Step::Pair, from, name, code, want};
}
Step wait_ms(int64_t ms) { return {Step::Wait, "", "", "", "", ms}; }
Step set_wall(int64_t ms) { return {Step::SetWall, "", "", "", "", ms}; }
Step closed_for(int64_t ms) { return {Step::Closed, "", "", "", "", ms}; }
Step file_text(std::string text) { return {Step::File, "", "", text, ""}; }
const Step restart{Step::Restart}, cancel_it{Step::Cancel}, switch_off{Step::Off}, switch_on{Step::On};

// The stranger is at 127.0.1.x, the owner's phone at 127.0.0.200; the code is "1234".
const std::string S = "127.0.1.1", S2 = "127.0.1.2", P = "127.0.0.200";
const std::string OK = "OK\t", WAIT = "ERR\twait\n", LATER = "ERR\tlater\n", WRONG = "ERR\tcode\n",
                  NOCODE = "ERR\tnocode\n";
constexpr int64_t MIN_MS = 60'000, CODE_MS = 120'000, DAY = 24 * 3600'000LL;

// The bound on guesses across restarts, clocks that jump, the owner's typo after a stranger's
// misses, a Cancel and run-outs, and the switch: each story step by step on the fake clock.
// Before: a restart started every count and hold again (three new guesses at each start); after a
// stranger's two misses the owner's one typo ended the owner's code ("nocode", then "wait"); after
// a Cancel the phone's first run-out held it off ("later").
TEST(RemoteGuard, StoriesOnTheFakeClock) {
  const std::vector<Step> three_wrong = {hello(S, "guest", OK), pair(S, "0000", "guest", WRONG),
                                         pair(S, "0001", "guest", WRONG), pair(S, "0002", "guest", WRONG)};
  auto then = [](std::vector<Step> a, std::initializer_list<Step> b) {
    a.insert(a.end(), b);
    return a;
  };
  struct Story {
    std::string what;
    std::vector<Step> steps;
  };
  const std::string old_file = R"({"on": true, "name": "Den TV", "phones": [{"name": "Pocket", "key": "k"}]})";
  const std::vector<Story> stories = {
      {"a fresh profile gives the first phone its code at once", {hello(P, "Pocket", OK), pair(P, "1234", "Pocket", OK)}},
      {"a restart keeps the lock-out and its doubling",
       then(three_wrong, {restart, hello(P, "Pocket", WAIT), wait_ms(MIN_MS - 1), hello(P, "Pocket", WAIT), wait_ms(1),
                          hello(S, "guest", OK), pair(S, "0003", "guest", WRONG), pair(S, "0004", "guest", WRONG),
                          pair(S, "0005", "guest", WRONG), restart, wait_ms(2 * MIN_MS - 1), hello(P, "Pocket", WAIT),
                          wait_ms(1), hello(P, "Pocket", OK)})},
      {"a restart keeps the count of wrong codes",
       {hello(S, "guest", OK), pair(S, "0000", "guest", WRONG), pair(S, "0001", "guest", WRONG), restart,
        hello(S2, "guest 2", OK), pair(S2, "0002", "guest 2", WRONG), hello(P, "Pocket", WAIT)}},
      {"a restart keeps the count of run-outs and the hold",
       {hello(S, "guest", OK), wait_ms(CODE_MS + 1), restart, hello(S, "guest", OK), wait_ms(CODE_MS + 1), restart,
        hello(P, "Pocket", LATER), wait_ms(MIN_MS - 2), hello(P, "Pocket", LATER), wait_ms(1), hello(P, "Pocket", OK)}},
      {"a lock-out runs on while the program is closed",
       then(three_wrong, {closed_for(MIN_MS / 2), hello(P, "Pocket", WAIT), wait_ms(MIN_MS / 2), hello(P, "Pocket", OK)})},
      {"a clock set back while closed counts as no time passed",
       then(three_wrong, {wait_ms(MIN_MS / 2), set_wall(-DAY), restart, wait_ms(MIN_MS - 1), hello(P, "Pocket", WAIT),
                          wait_ms(1), hello(P, "Pocket", OK)})},
      {"a clock set forward by a day counts as a day passed",
       then(three_wrong, {set_wall(DAY), restart, hello(P, "Pocket", OK)})},
      {"a clock that jumps while the program runs changes no wait",
       then(three_wrong, {set_wall(-DAY), wait_ms(MIN_MS / 2), set_wall(2 * DAY), hello(P, "Pocket", WAIT),
                          wait_ms(MIN_MS / 2), hello(P, "Pocket", OK)})},
      {"a stranger's two misses, then the owner's typo: the owner pairs",
       {hello(S, "guest", OK), pair(S, "0000", "guest", WRONG), pair(S, "0001", "guest", WRONG), wait_ms(CODE_MS + 1),
        hello(P, "Pocket", OK), pair(P, "9999", "Pocket", WRONG), hello(S2, "guest 2", WAIT),
        pair(P, "1234", "Pocket", OK)}},
      {"... and the owner's two typos: the second ends the code, the lock-out holds",
       {hello(S, "guest", OK), pair(S, "0000", "guest", WRONG), pair(S, "0001", "guest", WRONG), wait_ms(CODE_MS + 1),
        hello(P, "Pocket", OK), pair(P, "9999", "Pocket", WRONG), pair(P, "9998", "Pocket", WRONG),
        pair(P, "1234", "Pocket", NOCODE), hello(P, "Pocket", WAIT)}},
      {"a code's own third miss ends it, and the misses past a lock-out count toward the next",
       {hello(S, "guest", OK), pair(S, "0000", "guest", WRONG), pair(S, "0001", "guest", WRONG), wait_ms(CODE_MS + 1),
        hello(P, "Pocket", OK), pair(P, "9999", "Pocket", WRONG), wait_ms(MIN_MS), pair(P, "9998", "Pocket", WRONG),
        pair(P, "9997", "Pocket", WRONG), pair(P, "1234", "Pocket", NOCODE), hello(P, "Pocket", OK),
        pair(P, "9996", "Pocket", WRONG), hello(S2, "guest 2", WAIT), pair(P, "1234", "Pocket", OK)}},
      {"a Cancel of a stranger's code, then the phone's code runs out: its next comes at once",
       {hello(S, "guest", OK), cancel_it, hello(P, "Pocket", LATER), wait_ms(MIN_MS), hello(P, "Pocket", OK),
        wait_ms(CODE_MS + 1), hello(P, "Pocket", OK), pair(P, "1234", "Pocket", OK)}},
      {"a second run-out holds",
       {hello(P, "Pocket", OK), wait_ms(CODE_MS + 1), hello(P, "Pocket", OK), wait_ms(CODE_MS + 1),
        hello(P, "Pocket", LATER)}},
      {"the off/on instant: no code is made while the switch is off",
       {switch_off, hello(S, "guest", LATER), switch_on, hello(P, "Pocket", OK), pair(P, "1234", "Pocket", OK)}},
      {"a file from before the counts were kept: strictest, lifted by off and on",
       {file_text(old_file), hello(P, "Pocket", WAIT), wait_ms(29 * DAY), hello(P, "Pocket", WAIT), switch_off, switch_on,
        hello(P, "Pocket", OK), pair(P, "1234", "Pocket", OK)}},
      {"a damaged record: strictest; off and on lifts the holds but not the doubling",
       {file_text(R"({"on": true, "guard": {"at": "yesterday"}})"), hello(P, "Pocket", WAIT), switch_off, switch_on,
        hello(S, "guest", OK), pair(S, "0000", "guest", WRONG), pair(S, "0001", "guest", WRONG),
        pair(S, "0002", "guest", WRONG), wait_ms(29 * DAY), hello(P, "Pocket", WAIT), switch_off, switch_on,
        hello(P, "Pocket", OK)}},
  };
  for (const Story& story : stories) {
    SCOPED_TRACE(story.what);
    Tv tv;
    for (size_t i = 0; i < story.steps.size(); ++i) {
      const Step& st = story.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      switch (st.kind) {
        case Step::Hello: {
          const std::string said = tv.hello(st.from, st.name);
          EXPECT_EQ(said.substr(0, st.want.size()), st.want) << "HELLO from " << st.from << ": " << said;
          break;
        }
        case Step::Pair: {
          const std::string said = tv.pair(st.from, st.code, st.name);
          EXPECT_EQ(said.substr(0, st.want.size()), st.want) << "PAIR " << st.code << ": " << said;
          break;
        }
        case Step::Wait: tv.clock.advance(st.ms); break;
        case Step::SetWall: tv.clock.set_wall(st.ms); break;
        case Step::Restart: tv.restart(); break;
        case Step::Closed:
          tv.flush();
          tv.clock.advance(st.ms);
          tv.start();
          break;
        case Step::Cancel: EXPECT_TRUE(tv.cancel()); break;
        case Step::Off: tv.set_switch(false); break;
        case Step::On: tv.set_switch(true); break;
        case Step::File:
          testing::spit(tv.file(), st.code);
          tv.start();
          break;
      }
    }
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
