// The demo switches: number parsing, the lists they give, and that none is read outside demo
// mode.
#include <gtest/gtest.h>

#include "demo/demo.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

using testing::EnvGuard;

// The whole text has to be an optional sign followed by at least one digit. Spaces, units,
// exponents and separators refuse it outright; no leading part is used.
TEST(DemoSwitches, SignedDecimal) {
  struct Case {
    std::string text;
    std::optional<int64_t> value;
  };
  // Both ends of the 64-bit range are accepted and one step past either is refused. The lowest
  // value has no positive twin, so building the digits up as a positive number and negating at the
  // end would not reach it.
  const std::vector<Case> cases{
      {"0", 0},           {"42", 42},        {"+7", 7},           {"-2", -2},
      {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt}, {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"1,000", std::nullopt},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(demo::parse_i64(c.text), c.value) << "'" << c.text << "'";
}

TEST(DemoSwitches, ListsFromText) {
  using V = std::vector<int64_t>;
  // An entry that doesn't parse is dropped and the rest are kept in order.
  EXPECT_EQ(demo::multiscreen_ids("1004,1006,x,1008"), (V{1004, 1006, 1008}));
  // The space after the comma makes " 1006" no number, so only the first id is left.
  EXPECT_EQ(demo::multiscreen_ids("1004, 1006"), (V{1004}));
  EXPECT_EQ(demo::multiscreen_ids(""), V{});
  EXPECT_EQ(demo::multiscreen_ids(",,-5,"), (V{-5}));

  using S = std::vector<std::string>;
  EXPECT_EQ(demo::provider_names("Alpha,Beta"), (S{"Alpha", "Beta"}));
  // Here empty entries are kept, unlike in the id list, so empty text means one provider with an
  // empty name and not none at all.
  EXPECT_EQ(demo::provider_names("Alpha,"), (S{"Alpha", ""}));
  EXPECT_EQ(demo::provider_names(""), (S{""}));
  EXPECT_EQ(demo::provider_names(" A , B"), (S{" A ", " B"}));  // never trimmed

  // The two flags say what is still offered, while the value names what to take away: "series"
  // leaves films, "movies" leaves series. Any other text, empty or in the wrong case, takes both
  // away; only an absent value leaves both.
  struct Case {
    std::optional<std::string> value;
    bool movies, series;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, true, true},
                                         {"series", true, false},
                                         {"movies", false, true},
                                         {"1", false, false},
                                         {"", false, false},
                                         {"Series", false, false}}) {
    auto v = demo::no_vod(c.value);
    EXPECT_EQ(v.movies, c.movies) << c.value.value_or("(absent)");
    EXPECT_EQ(v.series, c.series) << c.value.value_or("(absent)");
  }

  // Every extra provider has a server of its own, none of which can resolve.
  EXPECT_NE(demo::account(0).server, demo::account(1).server);
  // The main account, called without an index, is distinct from the first extra one at index 0.
  EXPECT_NE(demo::account(0).server, demo::account().server);
  EXPECT_TRUE(demo::account(7).server.ends_with(".invalid"));
}

// The address is looked up in order: KESTO_STREAM_ with the id, then KESTO_STREAM, then the
// provider's own address. The first one present wins, even if it is empty.
TEST(DemoSwitches, StreamAddresses) {
  EnvGuard g(platform::Env()
                 .set("KESTO_STREAM_1004", "http://127.0.0.1/one")
                 .set("KESTO_STREAM", "http://127.0.0.1/all")
                 .set("KESTO_STREAM_-5", "")
                 .set("KESTO_STREAM_7", "\xff\xfe"));
  const std::string url = "http://provider/live/u/p/1004.ts";
  EXPECT_EQ(demo::stream(true, 1004, url), "http://127.0.0.1/one");
  EXPECT_EQ(demo::stream(true, 1005, url), "http://127.0.0.1/all");
  EXPECT_EQ(demo::stream(true, -5, url), "");                        // set to empty text
  EXPECT_EQ(demo::stream(true, 7, url), "http://127.0.0.1/all");     // not text: absent
  // Outside demo mode the provider's address comes back unchanged although both variables are
  // still set.
  EXPECT_EQ(demo::stream(false, 1004, url), url);
  EXPECT_EQ(demo::stream(false, 1005, url), url);
  {
    // Replaces the outer guard's variables within this block, which leaves the provider's address
    // as the last resort even in demo mode.
    EnvGuard none(platform::Env{});
    EXPECT_EQ(demo::stream(true, 1004, url), url);
  }
}

TEST(DemoSwitches, OtherSubsystemsOnlyInDemoMode) {
  EnvGuard g(platform::Env()
                 .set("KESTO_ALERT", "Big game")
                 .set("KESTO_PREVIEW", "http://127.0.0.1/p.ts")
                 .set("KESTO_SLEEP_SECS", "-3")
                 .set("KESTO_PAIR_CODE", "1234"));
  EXPECT_EQ(demo::alert_title(true), "Big game");
  EXPECT_EQ(demo::preview_url(true), "http://127.0.0.1/p.ts");
  // The number is handed on as it is, negative or not; a caller has to deal with −3 itself.
  EXPECT_EQ(demo::sleep_secs(true), -3);
  EXPECT_EQ(demo::pair_code(true), "1234");
  // The variables are still set at this point, so the empty results come from the argument alone.
  EXPECT_FALSE(demo::alert_title(false));
  EXPECT_FALSE(demo::preview_url(false));
  EXPECT_FALSE(demo::sleep_secs(false));
  EXPECT_FALSE(demo::pair_code(false));
  // Takes over from the first guard, which is still alive; the two are undone in reverse order at
  // the end. "10s" gives nothing, not 10.
  EnvGuard bad(platform::Env().set("KESTO_SLEEP_SECS", "10s"));
  EXPECT_FALSE(demo::sleep_secs(true));
}

}  // namespace
}  // namespace tulvitv
