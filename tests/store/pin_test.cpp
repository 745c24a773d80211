/*
 * Checks the PIN rules of Store: the default while no hash is stored, the salted hash made by
 * set_pin, the older unsalted hash, and the lock-out after repeated wrong entries. pin_ok only
 * compares and changes nothing, while try_pin also counts failures, sets and clears the lock, and
 * upgrades an old hash. The time is passed to try_pin in milliseconds, so lock-outs are tested
 * without waiting.
 */
#include <gtest/gtest.h>

#include "store/store.hpp"
#include "support/temp.hpp"

using namespace tulvitv::store;
using tulvitv::platform::Env;
using tulvitv::testing::EnvGuard;

TEST(Pin, DefaultWhileNoneIsSet) {
  // An empty environment keeps a default PIN set on the machine from changing the result.
  EnvGuard env(Env{});
  Store s;
  EXPECT_TRUE(s.pin_ok("4826"));
  for (const char* wrong : {"4826 ", " 4826", "", "0000", "48260"}) EXPECT_FALSE(s.pin_ok(wrong)) << wrong;
  EXPECT_EQ(s.try_pin("4826", 1'000), PinOutcome{PinAccepted{}});
  EXPECT_FALSE(s.pin_hash);
  EXPECT_FALSE(s.pin_salt);
}

TEST(Pin, DefaultComesFromTheSetting) {
  {
    EnvGuard env(Env{}.set("KESTO_DEFAULT_PIN", "1357"));
    Store s;
    EXPECT_TRUE(s.pin_ok("1357"));
    EXPECT_FALSE(s.pin_ok("4826"));
  }
  EnvGuard env(Env{}.set("KESTO_DEFAULT_PIN", ""));  // empty: the standard value
  EXPECT_TRUE(Store{}.pin_ok("4826"));
  EXPECT_FALSE(Store{}.pin_ok(""));
}

TEST(Pin, HashFormat) {
  // Base64 of SHA-256 over "salt:1234": stored profiles and other devices rely on this form.
  EXPECT_EQ(hash_pin("1234", "salt"), "NcVjFPiQZgVkCNbSadr55pIXuZUyFfKG7shs7DB2Jxo=");
}

TEST(Pin, SetPinStoresFreshSaltAndHash) {
  Store s;
  // These are set beforehand to show that choosing a new PIN neither clears the failure count nor
  // lifts a lock.
  s.pin_failures = 2;
  s.pin_until = 77;
  s.set_pin("2580");
  ASSERT_TRUE(s.pin_hash && s.pin_salt);
  // Base64 turns 32 bytes into 44 characters: ten groups of three bytes and one of two, which
  // needs a single padding sign.
  EXPECT_EQ(s.pin_salt->size(), 44u);
  EXPECT_EQ(s.pin_salt->back(), '=');
  EXPECT_EQ(s.pin_hash->size(), 44u);
  EXPECT_EQ(*s.pin_hash, hash_pin("2580", *s.pin_salt));
  EXPECT_EQ(s.pin_failures, 2u);
  EXPECT_EQ(s.pin_until, 77);
  EXPECT_TRUE(s.pin_ok("2580"));
  EXPECT_FALSE(s.pin_ok("4826"));

  Store t;
  t.set_pin("2580");
  EXPECT_NE(*t.pin_salt, *s.pin_salt);
  EXPECT_NE(*t.pin_hash, *s.pin_hash);
}

TEST(Pin, LegacyHashAcceptedAndUpgraded) {
  Store s;
  s.pin_hash = "99088eb9d8a22805";  // FNV-1a 64 of "vorlax:1234"
  EXPECT_TRUE(s.pin_ok("1234"));
  EXPECT_FALSE(s.pin_ok("1235"));
  EXPECT_EQ(*s.pin_hash, "99088eb9d8a22805");
  EXPECT_FALSE(s.pin_salt);

  EXPECT_EQ(s.try_pin("1235", 0), PinOutcome{PinWrong{4}});
  EXPECT_FALSE(s.pin_salt);  // a wrong entry upgrades nothing
  // Only a correct entry through try_pin replaces the old hash with a salted one, because only
  // then is the PIN known. It also clears the failure counted above.
  EXPECT_EQ(s.try_pin("1234", 0), PinOutcome{PinAccepted{}});
  ASSERT_TRUE(s.pin_salt);
  EXPECT_EQ(s.pin_hash->size(), 44u);
  EXPECT_EQ(s.pin_failures, 0u);
  EXPECT_TRUE(s.pin_ok("1234"));
}

// The old form is compared as text: sixteen lower-case hex digits with leading zeros kept. Upper
// case or a dropped zero no longer matches, although the number is the same.
TEST(Pin, LegacyHashMustBeExact) {
  Store upper;
  upper.pin_hash = "99088EB9D8A22805";
  EXPECT_FALSE(upper.pin_ok("1234"));
  Store short_form;
  short_form.pin_hash = "956c4c2a4f6cfbb";  // "0600" hashes to 0956c4c2a4f6cfbb
  EXPECT_FALSE(short_form.pin_ok("0600"));
  short_form.pin_hash = "0956c4c2a4f6cfbb";
  EXPECT_TRUE(short_form.pin_ok("0600"));
}

TEST(Pin, AttemptsAndLockOut) {
  Store s;
  s.set_pin("1111");
  const int64_t t = 1'700'000'000'000;
  for (uint32_t left : {4u, 3u, 2u, 1u}) EXPECT_EQ(s.try_pin("0000", t), PinOutcome{PinWrong{left}});
  // The fifth failure starts the lock and sets the count back to 0, so a full set of attempts is
  // available once it ends.
  EXPECT_EQ(s.try_pin("0000", t + 500), PinOutcome{PinLocked{30}});
  EXPECT_EQ(s.pin_until, t + 500 + 30'000);
  EXPECT_EQ(s.pin_failures, 0u);

  const int64_t locked_at = t + 500;
  // The time left is given as whole seconds plus one: 20,000 ms gives 21 and 1 ms gives 1, so a
  // running lock never shows 0.
  EXPECT_EQ(s.try_pin("1111", locked_at + 10'000), PinOutcome{PinLocked{21}});  // not even compared
  EXPECT_EQ(s.try_pin("1111", locked_at + 29'999), PinOutcome{PinLocked{1}});
  EXPECT_EQ(s.try_pin("1111", locked_at + 30'000), PinOutcome{PinAccepted{}});  // at the end: over
}

TEST(Pin, CorrectEntryResetsTheCount) {
  Store s;
  s.set_pin("1111");
  for (int i = 0; i < 3; ++i) s.try_pin("0000", 0);
  EXPECT_EQ(s.pin_failures, 3u);
  EXPECT_EQ(s.try_pin("1111", 0), PinOutcome{PinAccepted{}});
  EXPECT_EQ(s.try_pin("0000", 0), PinOutcome{PinWrong{4}});
}

TEST(Pin, LockOutLongerThanItsLengthHasExpired) {
  // The clock was set back after a lock-out: more time left than a lock-out lasts.
  Store s;
  s.set_pin("1111");
  const int64_t now = 1'000'000;
  s.pin_until = now + 30'000;
  EXPECT_EQ(s.pin_lock_left(now), 30'000);
  EXPECT_EQ(s.pin_lock_left(now + 30'000), 0);
  EXPECT_EQ(s.pin_lock_left(now - 1), 0);  // set back by a millisecond: over
  EXPECT_EQ(s.try_pin("1111", now), PinOutcome{PinLocked{31}});  // still a real lock-out
  s.pin_until = now + 30'001;
  // With 30,001 ms left the lock is treated as expired: it is cleared to 0 and this entry is
  // counted as the first failure.
  EXPECT_EQ(s.try_pin("0000", now), PinOutcome{PinWrong{4}});
  EXPECT_EQ(s.pin_until, 0);
  s.pin_until = now + 86'400'000;
  EXPECT_EQ(s.try_pin("1111", now), PinOutcome{PinAccepted{}});
}

TEST(Pin, OddStoredValuesDoNotOverflow) {
  Store s;
  s.set_pin("1111");
  // Adding one to this count would wrap to 0 and miss the limit, yet the lock must still start.
  // Its end would pass the largest time value, so it stops at INT64_MAX.
  s.pin_failures = UINT32_MAX;
  EXPECT_EQ(s.try_pin("0000", INT64_MAX - 5), PinOutcome{PinLocked{30}});
  EXPECT_EQ(s.pin_until, INT64_MAX);
  s.pin_until = INT64_MAX;
  // The distance between these two times does not fit in 64 signed bits, so a plain subtraction
  // would overflow.
  EXPECT_EQ(s.try_pin("1111", INT64_MIN), PinOutcome{PinAccepted{}});  // far beyond any lock-out
}
