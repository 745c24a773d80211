// Strangers on the network against a TV: one that asks for codes under new names from one or
// eight addresses while a real phone tries to pair, and one that guesses codes. The TV's rules on
// the fake clock, so minutes and days pass in a moment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "remote/remote.hpp"
#include "remote_support.hpp"
#include "support/temp.hpp"

namespace tulvitv::remote {
namespace {

using namespace std::chrono_literals;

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
  std::optional<Pending> pending() {
    std::lock_guard lk(sh->m);
    return sh->code();
  }
};

// The user at the TV: cancels every stranger's code this long after it shows, or never.
struct Siege {
  int addresses;
  bool cancels;
};

struct Outcome {
  std::optional<double> phone_code;    // s from the start until the phone's code showed
  std::optional<double> phone_paired;  // s until it paired
  double stranger_share = 0;           // part of the run the TV showed a stranger's code
  std::optional<double> shortest_return;  // s from a Cancel to the next stranger's code
  int stranger_codes = 0;
  std::set<std::string> phone_heard;  // the phone's replies to HELLO before its code showed
};

constexpr int64_t STEP_MS = 50;

// A stranger saying HELLO from each of its addresses in turn every 2 s (each address within its
// share), under a new name each time; a phone at 127.0.0.200 asking every 5 s from 1 s on, and
// typing its code 5 s after it shows. `seconds` of the fake clock.
Outcome besiege(Siege siege, int seconds) {
  Tv tv;
  Outcome out;
  const int64_t stranger_every = 2000 / siege.addresses;
  int sent = 0;
  std::optional<int64_t> shown_since, cancelled_at, phone_shown;
  int64_t stranger_ms = 0;
  for (int64_t t = 0; t <= int64_t(seconds) * 1000; t += STEP_MS, tv.clock.advance(STEP_MS)) {
    if (t % stranger_every == 0) {
      const std::string from = "127.0.1." + std::to_string(1 + sent % siege.addresses);
      tv.ask(from, "TTV1\tHELLO\tguest " + std::to_string(sent) + "\n");
      ++sent;
    }
    if (!out.phone_paired && t >= 1000 && (t - 1000) % 5000 == 0 && !phone_shown) {
      const std::string said = tv.ask("127.0.0.200", "TTV1\tHELLO\tPocket\n");
      if (!said.starts_with("OK\t")) out.phone_heard.insert(said);
    }
    auto p = tv.pending();
    const bool phone = p && p->phone == "Pocket";
    const bool stranger = p && !phone;
    if (phone && !phone_shown) {
      phone_shown = t;
      if (!out.phone_code) out.phone_code = t / 1000.0;
    }
    if (!phone) phone_shown.reset();
    if (phone && t - *phone_shown >= 5000) {
      const std::string said = tv.ask("127.0.0.200", "TTV1\tPAIR\t" + p->code + "\tPocket\n");
      if (said.starts_with("OK\t")) out.phone_paired = t / 1000.0;
      phone_shown.reset();
    }
    if (stranger) {
      stranger_ms += STEP_MS;
      if (!shown_since) {
        shown_since = t;
        ++out.stranger_codes;
        if (cancelled_at) {
          const double back = (t - *cancelled_at) / 1000.0;
          if (!out.shortest_return || back < *out.shortest_return) out.shortest_return = back;
        }
      }
      if (siege.cancels && t - *shown_since >= 3000) {
        std::lock_guard lk(tv.sh->m);
        tv.sh->cancel();
        cancelled_at = t;
        shown_since.reset();
      }
    } else {
      shown_since.reset();
    }
  }
  out.stranger_share = double(stranger_ms) / (double(seconds) * 1000);
  return out;
}

std::string secs(const std::optional<double>& s) {
  if (!s) return "never";
  char b[32];
  std::snprintf(b, sizeof b, "%.2f s", *s);
  return b;
}

// {1, 8} addresses × {the user cancels, nobody cancels}, for half an hour. The phone gets a code
// within 15 s, hears no word of wrong codes before, and pairs; after a Cancel no stranger's code
// comes back for at least a minute. Before: with one address nobody cancels the phone got a code
// only once the stranger's ran out (121 s), with eight never; with eight the stranger's code came
// back 0.25 s after a Cancel.
TEST(RemoteSiege, AStrangerNeitherHoldsTheDialogNorKeepsAPhoneOut) {
  constexpr int RUN = 1800;
  for (const Siege s : {Siege{1, true}, Siege{1, false}, Siege{8, true}, Siege{8, false}}) {
    const Outcome o = besiege(s, RUN);
    std::string heard;
    for (const auto& h : o.phone_heard) heard += " " + fields(h).back();
    std::printf("%d address(es), %s: the phone's code after %s (before it:%s), paired after %s; the stranger's "
                "codes %d, on screen %.1f %% of %d min, back %s after a Cancel at the soonest\n",
                s.addresses, s.cancels ? "the user cancels" : "nobody cancels", secs(o.phone_code).c_str(),
                heard.empty() ? " nothing" : heard.c_str(), secs(o.phone_paired).c_str(), o.stranger_codes,
                100 * o.stranger_share, RUN / 60, secs(o.shortest_return).c_str());
    const std::string row = std::to_string(s.addresses) + (s.cancels ? " cancels" : " nobody");
    ASSERT_TRUE(o.phone_code) << row;
    EXPECT_LE(*o.phone_code, 15.0) << row;
    EXPECT_TRUE(o.phone_paired) << row;
    EXPECT_FALSE(o.phone_heard.contains("ERR\twait\n")) << row << ": the phone typed no wrong code";
    if (s.cancels && o.shortest_return) { EXPECT_GE(*o.shortest_return, 60.0) << row; }
  }
}

// A stranger that asks for a code from each of its addresses once a minute under a name of its
// own and guesses it at once, as often as the TV lets it, for `days` of the fake clock (the TV's
// holds are whole minutes from an instant it acted at, so asking once a minute misses no chance).
// Every guess is wrong, so that the count goes on: the guesses made after each day.
std::vector<int> guesses_by_day(int addresses, int days) {
  Tv tv;
  std::vector<int> by_day;
  int guesses = 0, n = 0;
  for (int64_t t = 0; t < int64_t(days) * 24 * 3600 * 1000; t += 60'000, tv.clock.advance(60'000)) {
    for (int a = 0; a < addresses; ++a) {
      const std::string from = "127.0.2." + std::to_string(1 + a);
      const std::string name = "guess " + std::to_string(a);
      if (!tv.ask(from, "TTV1\tHELLO\t" + name + "\n").starts_with("OK\t")) continue;
      for (;;) {
        char code[8];
        std::snprintf(code, sizeof code, "%04d", 5000 + n++ % 4000);
        if (tv.ask(from, "TTV1\tPAIR\t" + std::string(code) + "\t" + name + "\n") != "ERR\tcode\n") break;
        ++guesses;
      }
    }
    if ((t + 60'000) % (24 * 3600 * 1000) == 0) by_day.push_back(guesses);
  }
  return by_day;
}

// The chance that one of `guesses` distinct wrong-or-right tries hits a code of 10,000.
double chance(int guesses) { return 1 - std::pow(1 - 1e-4, guesses); }

// Before: three guesses a minute whatever the addresses, 4,320 a day (a key in about 55 hours on
// average, 35 % within a day).
TEST(RemoteSiege, AGuessingStrangerNeverComesNearAKey) {
  for (int addresses : {1, 8}) {
    const std::vector<int> g = guesses_by_day(addresses, 30);
    std::printf("%d address(es): %d guesses in the first day (%.2f %% chance of a key), %d in 30 days (%.2f %%)\n",
                addresses, g.front(), 100 * chance(g.front()), g.back(), 100 * chance(g.back()));
    EXPECT_LE(g.front(), 60) << addresses;
    EXPECT_LE(g.back(), 100) << addresses;
  }
}

}  // namespace
}  // namespace tulvitv::remote
