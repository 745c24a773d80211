/*
 * Draws from a bag with fixed and random numbers and checks that with two or more items each index
 * comes out once per cycle, that a new cycle leaves out the index drawn last, and that an empty
 * bag yields nothing. The caller passes the random number to each draw, so single steps can be
 * pinned down exactly. The hash is compared with libsodium's, and repeated random numbers must
 * differ.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "shuffle.hpp"

using tulvitv::shuffle::Bag;

TEST(Bag, NoItems) {
  Bag bag(0);
  for (uint64_t r : {0ull, 1ull, 99ull}) EXPECT_FALSE(bag.draw(r));
}

TEST(Bag, OneItemAlways) {
  // With a single item, leaving out the last index would leave nothing to draw, so the same index
  // must come again.
  Bag bag(1);
  for (uint64_t r = 0; r < 5; ++r) EXPECT_EQ(bag.draw(r * 7919), 0u);
}

TEST(Bag, TwoItemsAlternate) {
  for (uint64_t seed : {0ull, 1ull, 12345ull}) {
    Bag bag(2);
    auto first = bag.draw(seed);
    auto second = bag.draw(seed + 1);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    auto prev = *second;
    for (uint64_t r = 0; r < 10; ++r) {
      auto next = bag.draw(tulvitv::shuffle::random());
      ASSERT_TRUE(next);
      EXPECT_NE(*next, prev);
      prev = *next;
    }
  }
}

TEST(Bag, FiveItemsEachOnceThenNoRepeat) {
  for (int run = 0; run < 200; ++run) {
    Bag bag(5);
    std::set<size_t> seen;
    size_t last = 0;
    for (int i = 0; i < 5; ++i) {
      auto d = bag.draw(tulvitv::shuffle::random());
      ASSERT_TRUE(d);
      EXPECT_LT(*d, 5u);
      seen.insert(*d);
      last = *d;
    }
    EXPECT_EQ(seen.size(), 5u);
    // The next cycles hold the other four, each once, and never start with the last index.
    for (int cycle = 0; cycle < 3; ++cycle) {
      std::set<size_t> in_cycle;
      for (int i = 0; i < 4; ++i) {
        auto d = bag.draw(tulvitv::shuffle::random());
        ASSERT_TRUE(d);
        EXPECT_NE(*d, last);
        in_cycle.insert(*d);
        last = *d;
      }
      EXPECT_EQ(in_cycle.size(), 4u);
    }
  }
}

TEST(Bag, DrawTakesModuloAndMovesTheFinalIndexIn) {
  Bag bag(3);
  // 7 % 3 is 1, so slot 1 is drawn and the pool's final entry, 2, takes its place, leaving {0, 2}.
  EXPECT_EQ(bag.draw(7), 1u);
  EXPECT_EQ(bag.pool(), (std::vector<size_t>{0, 2}));
  EXPECT_EQ(bag.last(), 1u);
}

TEST(Random, SipHashMatchesTheReference) {
  // Checked against libsodium's SipHash-2-4 with the same key and message.
  ASSERT_GE(sodium_init(), 0);
  unsigned char key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(i);
  uint64_t k0 = 0, k1 = 0;
  // SipHash reads its key as two little-endian words, so bytes 0 to 7 are folded in from the
  // highest down: k0 becomes 0x0706050403020100.
  for (int i = 7; i >= 0; --i) k0 = (k0 << 8) | key[i];
  for (int i = 15; i >= 8; --i) k1 = (k1 << 8) | key[i];
  unsigned char msg[20];
  for (int i = 0; i < 20; ++i) msg[i] = static_cast<unsigned char>(i);
  for (size_t len : {0u, 1u, 7u, 8u, 15u, 20u}) {
    unsigned char out[8];
    crypto_shorthash_siphash24(out, msg, len, key);
    uint64_t want = 0;
    for (int i = 7; i >= 0; --i) want = (want << 8) | out[i];
    EXPECT_EQ(tulvitv::shuffle::siphash(2, 4, k0, k1, msg, len), want) << len;
  }
}

TEST(Random, CallsDiffer) {
  std::set<uint64_t> seen;
  for (int i = 0; i < 100; ++i) seen.insert(tulvitv::shuffle::random());
  EXPECT_EQ(seen.size(), 100u);
}
