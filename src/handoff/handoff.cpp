// The settings hand-off: codes, picks, the key derivation, the box, and the two relay calls.
#include "handoff/handoff.hpp"

#include <argon2.h>
#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "json.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"

namespace tulvitv::handoff {

namespace {

using namespace std::chrono_literals;

// Initialises libsodium on demand: a repeated `sodium_init` returns 1, so only a negative result
// is a failure.
void random_bytes(void* out, size_t n) {
  // The secure random source is assumed to work; libsodium stops the program when it cannot start.
  if (sodium_init() < 0) std::abort();
  randombytes_buf(out, n);
}

std::string to_base64(std::span<const uint8_t> bin) {
  std::string out(sodium_base64_ENCODED_LEN(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bin.data(), bin.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Strict standard Base64: canonical padding, no non-zero trailing bits, nothing ignored.
std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, the decoder may stop at a character outside the alphabet and
  // still return 0. Comparing `end` with the end of the input is what refuses such trailing text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

http::Request relay_request(std::string url, std::string method, std::string body) {
  http::Request r;
  r.url = std::move(url);
  r.method = std::move(method);
  r.body = std::move(body);
  r.content_type = "application/json";
  r.connect_timeout = 15s;
  r.read_timeout = 30s;
  r.reuse_connection = false;
  r.max_body = MAX_ANSWER;
  return r;
}

// The relay's answer, or the transport failure. A failure after the answer's headers arrived is
// an answer with that status and no usable body.
struct Answer {
  long status = 0;
  std::string body;
};
std::expected<Answer, http::Failure> call(const http::Request& req) {
  auto r = http::perform(req);
  if (r) return Answer{r->status, std::move(r->body)};
  // The status alone is enough for `send`: a 200 whose body was lost still counts as stored. In
  // `get` the empty body fails to parse and ends as `Damaged`, or as `NOT_UNDERSTOOD` after a 403.
  if (r.error().answered && r.error().status > 0) return Answer{r.error().status, {}};
  return std::unexpected(r.error());
}

}  // namespace

std::string new_code() {
  uint8_t b[4];
  random_bytes(b, sizeof b);
  // Assembled by shifts, so the machine's byte order doesn't matter. Bytes 01 00 00 00 give 1 and
  // the code "00000001"; the zero padding below keeps the length at eight, which `parse_code`
  // requires.
  uint32_t v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
  char out[9];
  std::snprintf(out, sizeof out, "%08u", static_cast<unsigned>(v % 100'000'000u));
  return std::string(out, 8);
}

std::vector<uint8_t> new_picks() {
  std::vector<uint8_t> picks;
  while (picks.size() < PICKS) {
    uint8_t b[16];
    random_bytes(b, sizeof b);
    for (uint8_t x : b) {
      if (picks.size() >= PICKS) break;
      // Maps a byte to 1..72: 0 and 72 both give 1, 255 gives 40. A number already picked is
      // skipped, so sixteen bytes may not be enough and the outer loop then draws again.
      uint8_t n = static_cast<uint8_t>(x % NUMBERS + 1);
      if (std::find(picks.begin(), picks.end(), n) == picks.end()) picks.push_back(n);
    }
  }
  std::sort(picks.begin(), picks.end());
  return picks;
}

std::string show_code(std::string_view code) {
  return std::string(code.substr(0, 4)) + "-" + std::string(code.substr(4));
}

std::optional<std::string> parse_code(std::string_view text) {
  std::string kept;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // `U8_NEXT` has moved `i` past the character and sets `c` negative for malformed UTF-8. Such
    // bytes are kept, so they make the digit check below fail instead of vanishing from the input.
    if (c >= 0 && (c == '-' || u_isUWhiteSpace(c))) continue;
    kept.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
  }
  // The size is in bytes, so both tests together mean eight ASCII digits: " 1234-5678" passes,
  // while seven digits or full-width digits do not.
  if (kept.size() != 8 || !std::all_of(kept.begin(), kept.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return kept;
}

std::string setup_link(std::string_view code, std::span<const uint8_t> picks) {
  std::string page = platform::env().unicode("KESTO_SETUP_PAGE").value_or(std::string(default_setup_page));
  // The code and the numbers stand after the "#", a part that browsers do not send to the page's
  // server.
  std::string out = page + "#c=" + std::string(code) + "&n=";
  for (size_t i = 0; i < picks.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(picks[i]);
  }
  return out;
}

std::string base() {
  if (auto v = platform::env().get("KESTO_HANDOFF")) return *v;
  return std::string(default_relay);
}

std::array<uint8_t, 64> keys(std::span<const uint8_t> picks, std::string_view code) {
  std::vector<uint8_t> sorted(picks.begin(), picks.end());
  // Sorting gives one password for one set of picks, whatever order they came in. It also lets the
  // check below find duplicates among neighbours and test the range at the two ends; the size is
  // compared first there, so `front()` is not reached on an empty vector.
  std::sort(sorted.begin(), sorted.end());
  const bool ok = sorted.size() == PICKS && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end() &&
                  sorted.front() >= 1 && sorted.back() <= NUMBERS;
  if (!ok) {
    std::fputs("handoff::keys: the picks must be six distinct numbers from 1 to 72\n", stderr);
    std::abort();
  }
  std::string password;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i) password += ',';
    password += std::to_string(sorted[i]);
  }
  // The 16 fixed bytes and the eight digits make a 24-byte salt. The code goes in as given, so the
  // dashed form from `show_code` would derive different keys.
  std::string salt = std::string(salt_prefix) + std::string(code);
  std::array<uint8_t, 64> out{};
  const int rc = argon2id_hash_raw(2, 19456, 1, password.data(), password.size(), salt.data(), salt.size(),
                                   out.data(), out.size());
  sodium_memzero(password.data(), password.size());
  if (rc != ARGON2_OK) {
    // Only an allocation failure of its 19 MiB gets here.
    std::fprintf(stderr, "handoff::keys: %s\n", argon2_error_message(rc));
    std::abort();
  }
  return out;
}

std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char d[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}

std::string seal(std::string_view plain, std::span<const uint8_t, 32> key) {
  // Nonce, cipher text, then a 16-byte tag: 10 bytes of text make 50 bytes, or 68 Base64
  // characters.
  std::vector<uint8_t> box(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() +
                           crypto_aead_xchacha20poly1305_ietf_ABYTES);
  // Each box gets a fresh nonce, which must not repeat under one key. It need not be secret and
  // travels in front because `open` needs the same one.
  random_bytes(box.data(), crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  unsigned long long clen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(box.data() + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &clen,
                                             reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), nullptr,
                                             0, nullptr, box.data(), key.data());
  box.resize(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + clen);
  return to_base64(box);
}

std::optional<std::string> open(std::string_view box_base64, std::span<const uint8_t, 32> key) {
  auto box = from_base64(box_base64);
  constexpr size_t N = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  // Checked before the subtraction below, which would wrap for a box shorter than the nonce.
  if (!box || box->size() < N) return std::nullopt;
  // Shorter than a tag fails the decryption below.
  std::string plain(box->size() - N, '\0');
  unsigned long long plen = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<uint8_t*>(plain.data()), &plen, nullptr,
                                                 box->data() + N, box->size() - N, nullptr, 0, box->data(),
                                                 key.data()) != 0)
    return std::nullopt;
  plain.resize(plen);
  return plain;
}

std::string sealed_text(const store::Store& profile) {
  // Works on a copy, so the caller's profile keeps its live channels and counters. `get` later
  // fills the top-level members reset here with the receiving device's own values.
  store::Store copy = profile;
  copy.live_channel.reset();
  for (auto& p : copy.providers) p.live_channel.reset();
  copy.announce_cache.clear();
  copy.pin_failures = 0;
  copy.pin_until = 0;
  return copy.serialize();
}

std::string offline(const http::Failure& f) {
  std::fprintf(stderr, "hand-off: %s\n", f.detail.c_str());
  return std::string(OFFLINE_TEXT);
}

std::expected<std::string, std::string> send(const store::Store& profile, std::span<const uint8_t> picks) {
  std::string plain = sealed_text(profile);
  const std::string relay = base();
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string code = new_code();
    // The code is part of the salt, so a new code needs a new derivation and a new box; five
    // attempts mean up to five Argon2 runs.
    auto k = keys(picks, code);
    json::Writer w(false);
    w.begin_object();
    w.key("box");
    w.string(seal(plain, std::span<const uint8_t, 32>(k.data(), 32)));
    w.key("proof");
    w.string(hex(std::span<const uint8_t>(k.data() + 32, 32)));
    w.key("v");
    w.integer(1);
    w.end_object();
    // The box and the proof are already in the writer, so the key need not outlast the wait for
    // the network.
    sodium_memzero(k.data(), k.size());
    auto a = call(relay_request(relay + "/" + code, "PUT", w.take()));
    if (!a) return std::unexpected(offline(a.error()));
    if (a->status < 400) {
      sodium_memzero(plain.data(), plain.size());
      return code;
    }
    // The code is taken. The next attempt seals the same text again, so the wipe comes after this
    // line.
    if (a->status == 409) continue;
    sodium_memzero(plain.data(), plain.size());
    if (a->status == 413) return std::unexpected(std::string(TOO_BIG));
    if (a->status == 429) return std::unexpected(std::string(TOO_MANY));
    return std::unexpected("The hand-off server answered " + std::to_string(a->status) + ". Try again later.");
  }
  sodium_memzero(plain.data(), plain.size());
  return std::unexpected(std::string(NO_FREE_CODE));
}

std::expected<store::Store, GetError> get(std::string_view code, std::span<const uint8_t> picks,
                                          const store::Store& current) {
  // Bad picks stop the program inside `keys`, so the caller must check them first. The first half
  // of `k` is kept across the network call, since it opens the box once the answer is in.
  auto k = keys(picks, code);
  json::Writer w(false);
  w.begin_object();
  w.key("proof");
  w.string(hex(std::span<const uint8_t>(k.data() + 32, 32)));
  w.end_object();
  auto a = call(relay_request(base() + "/" + std::string(code) + "/open", "POST", w.take()));
  if (!a) return std::unexpected(GetError{GetError::Other{offline(a.error())}});
  // The proof was refused. The answer has to carry a non-negative integer "left" for
  // `WrongNumbers`; a missing, negative or fractional one, or a body that is not a JSON object,
  // gives `NOT_UNDERSTOOD` instead.
  if (a->status == 403) {
    auto doc = json::parse_strict(a->body);
    if (doc && doc->is_object()) {
      auto it = doc->find("left");
      if (it != doc->end() && it->is_number_integer() && (it->is_number_unsigned() || it->get<int64_t>() >= 0)) {
        // Saturating: a relay's count past 32 bits shows as the largest count, never a smaller
        // or wrapped one.
        const uint64_t left = std::min<uint64_t>(it->get<uint64_t>(), UINT32_MAX);
        return std::unexpected(GetError{GetError::WrongNumbers{static_cast<uint32_t>(left)}});
      }
    }
    return std::unexpected(GetError{GetError::Other{std::string(NOT_UNDERSTOOD)}});
  }
  if (a->status == 404) return std::unexpected(GetError{GetError::NotFound{}});
  if (a->status == 429) return std::unexpected(GetError{GetError::Other{std::string(TOO_MANY)}});
  if (a->status >= 400)
    return std::unexpected(GetError{GetError::Other{"The hand-off server answered " + std::to_string(a->status) + "."}});

  // Shared by the failures after an accepted request: a body that is no JSON object, no "box"
  // string, a box that does not decode or verify, or a profile that cannot be read.
  const GetError damaged{GetError::Damaged{}};
  auto doc = json::parse_strict(a->body);
  if (!doc || !doc->is_object()) return std::unexpected(damaged);
  auto box = doc->find("box");
  if (box == doc->end() || !box->is_string()) return std::unexpected(damaged);
  auto plain = open(box->get_ref<const std::string&>(), std::span<const uint8_t, 32>(k.data(), 32));
  sodium_memzero(k.data(), k.size());
  if (!plain) return std::unexpected(damaged);
  auto fetched = store::Store::deserialize(*plain);
  sodium_memzero(plain->data(), plain->size());
  if (!fetched) return std::unexpected(damaged);
  store::Store s = std::move(*fetched);
  s.adopt_account();
  // These members stay with the device. Some were blanked by `sealed_text`; others, such as
  // `rec_dir` and `ui_zoom`, were not, and without these lines the sender's values would take over
  // here. Keeping the PIN counters means that fetching a profile does not reset them. A new
  // device-local member needs a line here too.
  s.live_channel = current.live_channel;
  s.ui_zoom = current.ui_zoom;
  s.hw_decode = current.hw_decode;
  s.pin_failures = current.pin_failures;
  s.pin_until = current.pin_until;
  s.announce_cache = current.announce_cache;
  s.rec_dir = current.rec_dir;
  s.passthrough = current.passthrough;
  s.audio_delay_ms = current.audio_delay_ms;
  return s;
}

}  // namespace tulvitv::handoff
