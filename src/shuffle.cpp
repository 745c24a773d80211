/*
 * Supplies random numbers by hashing an empty message under changing per-thread keys, and draws
 * indices from a pool with them. `seed` runs on a thread's first `random` call, so threads share
 * no key state and need no lock.
 */
#include "shuffle.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tulvitv::shuffle {

namespace {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

uint64_t load_le(const unsigned char* p) {
  uint64_t v = 0;
  // Builds the number from the highest byte down, giving the same little-endian result on any
  // machine and at any alignment.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

struct Keys {
  uint64_t k0, k1;
};

Keys seed() {
  // Stops the program, since there would be no random keys to continue with.
  if (sodium_init() < 0) {
    std::fputs("system random source unavailable\n", stderr);
    std::abort();
  }
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  return {load_le(b), load_le(b + 8)};
}

}  // namespace

uint64_t siphash(int c_rounds, int d_rounds, uint64_t k0, uint64_t k1, const unsigned char* data,
                 size_t len) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  size_t full = len - len % 8;
  for (size_t i = 0; i < full; i += 8) {
    uint64_t m = load_le(data + i);
    s.v3 ^= m;
    for (int r = 0; r < c_rounds; ++r) s.round();
    s.v0 ^= m;
  }
  // The final word holds the length's low byte on top and the leftover bytes below: with 10 bytes,
  // data[8] and data[9] fill the lowest two. With length 0 `data` is never read, so `random` may
  // pass null.
  uint64_t last = static_cast<uint64_t>(len & 0xff) << 56;
  for (size_t i = 0; i < len % 8; ++i) last |= static_cast<uint64_t>(data[full + i]) << (8 * i);
  s.v3 ^= last;
  for (int r = 0; r < c_rounds; ++r) s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int r = 0; r < d_rounds; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t random() {
  thread_local Keys keys = seed();
  Keys k = keys;
  ++keys.k0;  // wraps; two calls never hash under the same keys
  return siphash(1, 3, k.k0, k.k1, nullptr, 0);
}

std::optional<size_t> Bag::draw(uint64_t r) {
  if (pool_.empty()) {
    pool_.reserve(n_);
    // With n = 3 and 2 drawn last, the refill is {0, 1}, so later cycles are one shorter.
    for (size_t i = 0; i < n_; ++i)
      if (n_ == 1 || !last_ || *last_ != i) pool_.push_back(i);
    if (pool_.empty()) return std::nullopt;
  }
  size_t p = static_cast<size_t>(r % pool_.size());
  size_t taken = pool_[p];
  // Filling the gap with the last entry avoids shifting the rest; pool order carries no meaning.
  pool_[p] = pool_.back();
  pool_.pop_back();
  last_ = taken;
  return taken;
}

}  // namespace tulvitv::shuffle
