// The parental PIN: a salted hash in the profile, a count of wrong attempts and a lock-out that
// survives a restart. The hash format is fixed by stored profiles and the other devices that read
// them: Base64(SHA-256(salt ":" pin)), with an older unsalted FNV-1a form upgraded on first use.
#include <sodium.h>

#include <cstdio>
#include <cstdlib>

#include "platform/env.hpp"
#include "store/store.hpp"

namespace tulvitv::store {

namespace {

constexpr std::string_view kLegacyPrefix = "vorlax:";

void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) {
    std::fputs("system random source unavailable\n", stderr);
    std::abort();
  }
}

std::string base64(const unsigned char* bytes, size_t len) {
  std::string out(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, len, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// FNV-1a 64 over "vorlax:" + pin, as 16 lower-case hex digits with leading zeros.
std::string legacy_hash(std::string_view pin) {
  uint64_t h = 0xcbf29ce484222325ULL;
  auto feed = [&](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
  };
  feed(kLegacyPrefix);
  feed(pin);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return std::string(buf, 16);
}

// Byte-for-byte equality that takes the same time wherever the texts differ.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string hash_pin(std::string_view pin, std::string_view salt) {
  ensure_sodium();
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(salt.data()), salt.size());
  crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(":"), 1);
  crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(pin.data()), pin.size());
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&st, digest);
  return base64(digest, sizeof digest);
}

std::string default_pin() {
  // A setting, not a literal in the check: read from the start-up environment.
  return platform::env().nonempty("KESTO_DEFAULT_PIN").value_or("4826");
}

void Store::set_pin(std::string_view pin) {
  ensure_sodium();
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  std::string salt = base64(raw, sizeof raw);
  pin_hash = hash_pin(pin, salt);
  pin_salt = std::move(salt);
}

bool Store::pin_ok(std::string_view pin) const {
  if (!pin_hash) return pin == default_pin();
  if (!pin_salt) return same_text(legacy_hash(pin), *pin_hash);
  return same_text(hash_pin(pin, *pin_salt), *pin_hash);
}

int64_t Store::pin_lock_left(int64_t now) const {
  if (now >= pin_until) return 0;
  // Unsigned: pin_until > now, so the difference fits whatever the two values are.
  const uint64_t left = static_cast<uint64_t>(pin_until) - static_cast<uint64_t>(now);
  return left <= static_cast<uint64_t>(pin_lock_ms) ? static_cast<int64_t>(left) : 0;
}

PinOutcome Store::try_pin(std::string_view pin, int64_t now) {
  if (const int64_t left = pin_lock_left(now); left > 0) return PinLocked{static_cast<uint64_t>(left) / 1000 + 1};
  if (now < pin_until) pin_until = 0;  // a lock-out the clock's change has ended
  if (pin_ok(pin)) {
    pin_failures = 0;
    if (pin_hash && !pin_salt) set_pin(pin);  // move a legacy hash to the current form
    return PinAccepted{};
  }
  uint64_t f = pin_failures;
  if (f + 1 >= pin_tries) {
    pin_failures = 0;
    pin_until = now > INT64_MAX - pin_lock_ms ? INT64_MAX : now + pin_lock_ms;
    return PinLocked{static_cast<uint64_t>(pin_lock_ms / 1000)};
  }
  pin_failures = static_cast<uint32_t>(f + 1);
  return PinWrong{static_cast<uint32_t>(pin_tries - 1 - f)};
}

}  // namespace tulvitv::store
