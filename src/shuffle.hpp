#pragma once
// The random draw of a series shuffle: indices in random order, never the same one twice in a row.
#include <cstdint>
#include <optional>
#include <vector>

namespace tulvitv::shuffle {

// A cheap random 64-bit number (SipHash-1-3 under per-thread keys seeded once from the system's
// random source). Not for anything that must resist an attacker.
uint64_t random();

// SipHash-c-d of `len` bytes under the keys (k0, k1); `random` uses c = 1, d = 3.
uint64_t siphash(int c_rounds, int d_rounds, uint64_t k0, uint64_t k1, const unsigned char* data,
                 size_t len);

// Draws the indices 0 … n−1 in cycles: every index of a cycle once, and the last index of a cycle
// left out of the next one, so that no index comes out twice in a row (unless n is 1).
class Bag {
 public:
  explicit Bag(size_t n) : n_(n) {}

  // The next index, chosen by `r` (pass a fresh `random()` each time); none when n is 0.
  std::optional<size_t> draw(uint64_t r);

  size_t size() const { return n_; }
  // Indices not yet drawn in the current cycle, in the bag's own order.
  const std::vector<size_t>& pool() const { return pool_; }
  std::optional<size_t> last() const { return last_; }

 private:
  size_t n_;
  std::vector<size_t> pool_;
  std::optional<size_t> last_;
};

}  // namespace tulvitv::shuffle
