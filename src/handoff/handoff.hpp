#pragma once
// The settings hand-off: a whole profile sealed under an eight-digit code and six numbers out of
// 72 that the user picks on both devices, passed through the relay. The relay receives the sealed
// box and a proof derived from the code and the numbers, never the numbers or the key.
//
// The proof lets the relay (or anyone who reads it) search the six of 72 numbers offline, about 27
// bits; the set-up page and the other devices speak this derivation, so it stays as it is.
//
// Plain functions without state. `send` and `get` block on the key derivation and the network:
// call them on a background job thread.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "http.hpp"

namespace tulvitv::store {
struct Store;
}

namespace tulvitv::handoff {

inline constexpr size_t PICKS = 6;
inline constexpr uint8_t NUMBERS = 72;

// The relay's base address when `KESTO_HANDOFF` is not set (a placeholder of the maker's host).
inline constexpr std::string_view default_relay = "https://handoff.tulvitv.tv/handoff";
// The set-up page's address when `KESTO_SETUP_PAGE` is not set.
inline constexpr std::string_view default_setup_page = "https://tulvitv.tv/setup";
// Bytes of a relay answer read at most: a whole sealed profile in Base64, with room to spare.
inline constexpr size_t MAX_ANSWER = size_t{16} << 20;
// The fixed first 16 bytes of every salt; the set-up page uses the same.
inline constexpr std::string_view salt_prefix = "TulviTV handoff1";

// Eight decimal digits from four random bytes (little-endian, modulo 100,000,000).
std::string new_code();
// Six distinct numbers 1..72 in ascending order.
std::vector<uint8_t> new_picks();
// "12345678" -> "1234-5678". The code has at least four characters.
std::string show_code(std::string_view code);
// The typed code: Unicode white space and "-" dropped; exactly eight ASCII digits, else nothing.
std::optional<std::string> parse_code(std::string_view text);
// The set-up page's address + "#c=" + code + "&n=" + the picks joined by ",".
std::string setup_link(std::string_view code, std::span<const uint8_t> picks);
// `KESTO_HANDOFF` exactly as set (even empty), else the maker's relay.
std::string base();

// Argon2id (v19, 19,456 KiB, 2 passes, 1 lane, 64 bytes) over the sorted picks joined by "," and the
// salt `salt_prefix` + code. Bytes 0-31 are the cipher key, 32-63 the proof. The picks must be six
// distinct numbers 1..72 in any order; anything else is the caller's fault and stops the program.
std::array<uint8_t, 64> keys(std::span<const uint8_t> picks, std::string_view code);
// Two lower-case hex digits a byte.
std::string hex(std::span<const uint8_t> bytes);

// The box: 24-byte nonce + XChaCha20-Poly1305 of `plain` under `key`, as padded standard Base64.
std::string seal(std::string_view plain, std::span<const uint8_t, 32> key);
// The plain text of a Base64 box, or nothing when it does not decode or verify.
std::optional<std::string> open(std::string_view box_base64, std::span<const uint8_t, 32> key);

// The profile as it travels: compact, with live channels cleared, no announcements, PIN counters 0.
std::string sealed_text(const store::Store& profile);

// The code under which the profile now waits, or a text for the user.
std::expected<std::string, std::string> send(const store::Store& profile, std::span<const uint8_t> picks);

struct GetError {
  struct NotFound {
    bool operator==(const NotFound&) const = default;
  };
  struct WrongNumbers {
    uint32_t left = 0;
    bool operator==(const WrongNumbers&) const = default;
  };
  struct Damaged {
    bool operator==(const Damaged&) const = default;
  };
  struct Other {
    std::string text;
    bool operator==(const Other&) const = default;
  };
  std::variant<NotFound, WrongNumbers, Damaged, Other> what;
  bool operator==(const GetError&) const = default;
};

// The profile fetched under `code`, with this device's own values of the device-local members
// taken from `current`. Neither saves nor installs anything.
std::expected<store::Store, GetError> get(std::string_view code, std::span<const uint8_t> picks,
                                          const store::Store& current);

// Writes "hand-off: " + the failure's description to stderr (never the address: it carries the
// code) and returns the text for the user.
std::string offline(const http::Failure& f);

// The texts for the user.
inline constexpr std::string_view OFFLINE_TEXT =
    "Could not reach the hand-off server. Check this device's internet connection and try again.";
inline constexpr std::string_view NO_FREE_CODE = "Could not find a free code. Try again.";
inline constexpr std::string_view TOO_BIG = "These settings are too big to send.";
inline constexpr std::string_view TOO_MANY = "Too many tries from this network. Wait a minute and try again.";
inline constexpr std::string_view NOT_UNDERSTOOD =
    "The hand-off server gave an answer this app doesn't understand. Try again later.";

}  // namespace tulvitv::handoff
