// The settings hand-off: codes and picks, the derivation against the reference tool's output, the
// box, and both relay calls against a local relay on 127.0.0.1 that keeps the relay's contract.
#include <gtest/gtest.h>
#include <sodium.h>

#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "handoff/handoff.hpp"
#include "store/store.hpp"
#include "relay.hpp"
#include "support/local_server.hpp"
#include "support/net.hpp"
#include "support/temp.hpp"

namespace tulvitv::handoff {
namespace {

using testing::EnvGuard;

// In ascending order, the same order in which the numbers appear in links and in the text that the
// keys are derived from.
const std::vector<uint8_t> PICKS6 = {1, 5, 9, 33, 40, 72};

TEST(HandoffText, CodesLinksAndTypedCodes) {
  EXPECT_EQ(show_code("00012345"), "0001-2345");
  // White space and hyphens are dropped wherever they stand, and what is left must be exactly
  // eight ASCII digits. Seven or nine digits, a letter, an underscore or a byte that is not valid
  // UTF-8 give nothing. The split literals stop the hex escapes from swallowing the digits that
  // follow.
  struct Case {
    std::string typed;
    std::optional<std::string> want;
  } cases[] = {
      {" 1234-5678\n", "12345678"},
      {"1234 5678", "12345678"},
      {"\t12-34-56-78\r\n", "12345678"},
      {"1234\xe2\x80\x83" "5678", "12345678"},  // EM SPACE is white space
      {"1234\xc2\xa0" "5678", "12345678"},      // so is NO-BREAK SPACE
      {"1234567", std::nullopt},
      {"123456789", std::nullopt},
      {"1234a678", std::nullopt},
      {"1234_5678", std::nullopt},
      {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96\xef\xbc\x97\xef\xbc\x98", std::nullopt},
      {"1234\xff" "5678", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_code(c.typed), c.want) << c.typed;

  {
    // An empty environment keeps variables set on the developer's machine out of the test, so both
    // built-in defaults show. The block ends this guard before the next one is made.
    EnvGuard g(platform::Env{});
    EXPECT_EQ(setup_link("00012345", PICKS6), std::string(default_setup_page) + "#c=00012345&n=1,5,9,33,40,72");
    EXPECT_EQ(base(), default_relay);
  }
  platform::Env e;
  e.set("KESTO_HANDOFF", " http://127.0.0.1:1/x/ ").set("KESTO_SETUP_PAGE", "http://127.0.0.1:2/setup");
  EnvGuard g(e);
  EXPECT_EQ(base(), " http://127.0.0.1:1/x/ ") << "used exactly as set";
  // The code stays text all the way, so its leading zeros survive in the link.
  EXPECT_TRUE(setup_link("00012345", PICKS6).ends_with("/setup#c=00012345&n=1,5,9,33,40,72"));
}

TEST(HandoffText, FreshCodesAndPicks) {
  std::set<std::string> codes;
  for (int i = 0; i < 50; ++i) {
    auto c = new_code();
    EXPECT_TRUE(std::regex_match(c, std::regex("[0-9]{8}"))) << c;
    codes.insert(c);
    auto p = new_picks();
    ASSERT_EQ(p.size(), PICKS);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    // In a sorted list equal numbers stand side by side, so finding no equal neighbours proves
    // that all six differ. The first and last elements then bound the whole list.
    EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end());
    EXPECT_GE(p.front(), 1);
    EXPECT_LE(p.back(), NUMBERS);
  }
  // Leaves room for up to four chance repeats among 50 random codes, while a generator stuck on a
  // few values still fails.
  EXPECT_GT(codes.size(), 45u);
}

TEST(HandoffKeys, MatchTheReferenceToolForAnyOrderOfThePicks) {
  // `argon2 "TulviTV handoff100012345" -id -t 2 -k 19456 -p 1 -l 64 -r` over "1,5,9,33,40,72".
  const std::string golden =
      "413cd142b079c640e483763a46a7f27478af1443fcdcc17da6d180707e00dab6"
      "810e935e2361b7f9941e00b6f1cee3c73b20cc3bf3977bb1814dec3ab3677e74";
  // The same six numbers out of order. They must give the golden bytes too, because the two
  // devices may list their picks differently.
  const std::vector<uint8_t> shuffled = {72, 1, 33, 5, 40, 9};
  auto a = keys(shuffled, "00012345");
  EXPECT_EQ(hex(a), golden);
  EXPECT_EQ(keys(PICKS6, "00012345"), a);
  // The code is part of the salt, so a change in its last digit alone gives other keys.
  EXPECT_NE(keys(PICKS6, "00012346"), a);
  // Two lower-case digits per byte, with the leading zero kept: 0x0f becomes "0f".
  EXPECT_EQ(hex(std::vector<uint8_t>{0x00, 0x0f, 0xa0, 0xff}), "000fa0ff");
}

// The four lists have five numbers, a repeated 5, a 0 below the range and a 73 above it. keys()
// ends the process for these instead of returning an error, so callers must check the picks first.
TEST(HandoffKeysDeathTest, RefusesPicksThatAreNotSixDistinctNumbers) {
  for (auto bad : {std::vector<uint8_t>{1, 2, 3, 4, 5}, std::vector<uint8_t>{1, 2, 3, 4, 5, 5},
                   std::vector<uint8_t>{0, 2, 3, 4, 5, 6}, std::vector<uint8_t>{1, 2, 3, 4, 5, 73}})
    EXPECT_DEATH(keys(bad, "00000000"), "six distinct");
}

TEST(HandoffBox, SealsAndOpensOnlyUnderItsKey) {
  auto k = keys(PICKS6, "00000001");
  auto other = keys(std::vector<uint8_t>{1, 5, 9, 33, 40, 71}, "00000001");
  // The first 32 of the 64 derived bytes are the box key. The spans only point into k and other,
  // which must outlive them.
  std::span<const uint8_t, 32> key(k.data(), 32), wrong(other.data(), 32);
  const std::string box = seal("{\"a\":1}", key);
  EXPECT_EQ(open(box, key), "{\"a\":1}");
  EXPECT_FALSE(open(box, wrong));
  EXPECT_NE(seal("{\"a\":1}", key), box) << "a new nonce each time";
  // Non-canonical Base64: the padding missing, or non-zero bits in the last character. The box
  // is 24 + 7 + 16 = 47 bytes, so it ends in one "=" and its last character has two spare bits.
  ASSERT_EQ(box.size(), 64u);
  ASSERT_TRUE(box.ends_with("=") && !box.ends_with("=="));
  EXPECT_FALSE(open(box.substr(0, 63), key));
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string loose = box;
  // 47 bytes are 15 full groups of three and two bytes over, so the last character carries two
  // spare bits that are zero in proper Base64. Setting the lowest one, for example "E" (4) to "F"
  // (5), leaves the decoded bytes as they were. A lenient decoder would open this box, so the
  // refusal proves that the text itself is checked.
  loose[62] = abc[abc.find(loose[62]) | 1];
  EXPECT_FALSE(open(loose, key));
  EXPECT_FALSE(open(box + "\n", key));
  EXPECT_FALSE(open(std::string(31, 'A') + "=", key)) << "23 bytes: shorter than a nonce";
}

// Gives each test its own local relay and points the hand-off code at it through the environment.
struct Relayed : ::testing::Test {
  Relay relay;
  std::optional<EnvGuard> env;
  void SetUp() override { point_at(relay.base()); }
  // Replaces the whole environment, so KESTO_HANDOFF is the one variable set. The old guard is
  // ended first so that two guards never overlap. Tests call this again to move to another
  // address.
  void point_at(const std::string& b) {
    env.reset();
    platform::Env e;
    e.set("KESTO_HANDOFF", b);
    env.emplace(e);
  }
};

// The sender's settings, with values chosen to differ from the receiver's in the round trip, so
// that each checked field shows which side it came from. The account is set before the provider,
// which copies it.
store::Store profile() {
  store::Store s = store::Store::default_();
  s.account = api::Account{"http://provider.example:8080", "anna", "s3cret"};
  s.theme = "Daylight";
  s.live_channel = 77;
  store::Provider p;
  p.name = "Main";
  p.account = *s.account;
  p.live_channel = 12;
  s.providers.push_back(p);
  s.announce_cache = {{"n1", 5, "Hello", "Body", 0}};
  s.pin_hash = "hash";
  s.pin_salt = "salt";
  s.pin_failures = 2;
  s.pin_until = 12345;
  s.ui_zoom = 1.25f;
  s.rec_dir = "/sender";
  s.audio_delay_ms = -40;
  return s;
}

TEST_F(Relayed, SealedTextAndRoundTripKeepTheReceiversOwnValues) {
  const store::Store sender = profile();
  auto sealed = nlohmann::json::parse(sealed_text(sender));
  // What belongs to the sending device is blanked before sealing: the live channel at both levels,
  // the announcement cache and the PIN failure counters. The PIN hash and the account passwords do
  // travel, which is why the text must never leave unsealed.
  EXPECT_TRUE(sealed["live_channel"].is_null());
  EXPECT_TRUE(sealed["providers"][0]["live_channel"].is_null());
  EXPECT_EQ(sealed["announce_cache"], nlohmann::json::array());
  EXPECT_EQ(sealed["pin_failures"], 0);
  EXPECT_EQ(sealed["pin_until"], 0);
  EXPECT_EQ(sealed["pin_hash"], "hash");
  EXPECT_EQ(sealed["providers"][0]["account"]["password"], "s3cret");
  EXPECT_EQ(sealed_text(sender).find('\n'), std::string::npos);

  auto code = send(sender, PICKS6);
  ASSERT_TRUE(code) << code.error();
  EXPECT_TRUE(std::regex_match(*code, std::regex("[0-9]{8}")));

  store::Store receiver = store::Store::default_();
  receiver.ui_zoom = 1.5f;
  receiver.rec_dir = "/x";
  receiver.audio_delay_ms = 120;
  receiver.hw_decode = false;
  receiver.live_channel = 5;
  receiver.pin_failures = 1;
  const store::Store before = receiver;
  // The receiver enters the picks in reverse order and still opens the box. The third argument
  // supplies the values that the receiver keeps for itself.
  auto got = get(*code, std::vector<uint8_t>{72, 40, 33, 9, 5, 1}, receiver);
  ASSERT_TRUE(got);
  EXPECT_EQ(receiver, before) << "the current profile is only read";
  // From here to pin_failures the values are the receiver's own: 1.5 and not the sender's 1.25,
  // "/x" and not "/sender". The theme, account, PIN hash and providers after them come from the
  // sender.
  EXPECT_EQ(got->ui_zoom, 1.5f);
  EXPECT_EQ(got->rec_dir, "/x");
  EXPECT_EQ(got->audio_delay_ms, 120);
  EXPECT_FALSE(got->hw_decode);
  EXPECT_EQ(got->live_channel, 5);
  EXPECT_EQ(got->pin_failures, 1u);
  EXPECT_EQ(got->theme, "Daylight");
  EXPECT_EQ(got->account, sender.account);
  EXPECT_EQ(got->pin_hash, "hash");
  EXPECT_EQ(got->providers.at(0).account.password, "s3cret");
  // Handed out once.
  EXPECT_EQ(get(*code, PICKS6, receiver).error(), GetError{GetError::NotFound{}});
}

TEST_F(Relayed, StoreRequestBody) {
  relay.script = {{201, ""}};
  auto code = send(profile(), PICKS6);
  ASSERT_TRUE(code);
  ASSERT_EQ(relay.paths.size(), 1u);
  EXPECT_EQ(relay.paths[0], "PUT /handoff/" + *code);
  EXPECT_EQ(relay.content_types[0], "application/json");
  const std::string& body = relay.bodies[0];
  // Pins the exact body: compact JSON with its keys in this order, padded Base64 for the box and
  // 64 lower-case hex digits for the proof.
  EXPECT_TRUE(std::regex_match(body, std::regex(R"(\{"box":"[A-Za-z0-9+/]+=*","proof":"[0-9a-f]{64}","v":1\})")))
      << body;
  auto k = keys(PICKS6, *code);
  auto j = nlohmann::json::parse(body);
  // The proof is the second half of the derived bytes. The first half is the box key and is not
  // sent, so the relay can compare proofs without being able to open the box.
  EXPECT_EQ(j["proof"], hex(std::span(k).subspan(32)));
  EXPECT_EQ(open(j["box"].get<std::string>(), std::span<const uint8_t, 32>(k.data(), 32)), sealed_text(profile()));
}

TEST_F(Relayed, SendAnswers) {
  // 409 means that the code is taken, and send() tries again with a new one, giving up after the
  // fifth. 201 and 204 both count as stored. The other statuses end the call at once with their
  // own text.
  struct Case {
    std::vector<int> statuses;
    std::optional<std::string> error;  // nothing: the last request's code is the result
  } cases[] = {
      {{409, 409, 409, 409, 409}, std::string(NO_FREE_CODE)},
      {{409, 201}, std::nullopt},
      {{204}, std::nullopt},
      {{413}, std::string(TOO_BIG)},
      {{429}, std::string(TOO_MANY)},
      {{500}, "The hand-off server answered 500. Try again later."},
      {{400}, "The hand-off server answered 400. Try again later."},
  };
  for (const auto& c : cases) {
    relay.paths.clear();
    for (int st : c.statuses) relay.script.push_back({st, ""});
    auto r = send(profile(), PICKS6);
    // As many requests as listed answers: five for the row of 409s, two for 409 then 201, and one
    // for 413, 429, 500 or 400, which are not retried.
    EXPECT_EQ(relay.paths.size(), c.statuses.size());
    // The path contains the code, so a repeated code would make the set smaller than the list.
    std::set<std::string> distinct(relay.paths.begin(), relay.paths.end());
    EXPECT_EQ(distinct.size(), relay.paths.size()) << "each try under a new code";
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(relay.paths.back(), "PUT /handoff/" + *r);
    }
  }
}

TEST_F(Relayed, GetAnswers) {
  using E = GetError;
  // A 403 must carry a whole, non-negative "left" to count as wrong numbers; a negative,
  // fractional or missing value, or a body that is not JSON, gives the not-understood text. A 200
  // whose box cannot be read is Damaged. The largest "left" here is 2^64 - 1, and it too must come
  // out as UINT32_MAX.
  struct Case {
    int status;
    std::string body;
    GetError want;
  } cases[] = {
      {403, R"({"left":2})", {E::WrongNumbers{2}}},
      {403, R"({"left":0})", {E::WrongNumbers{0}}},
      // Counts past 32 bits saturate: never a wrapped, smaller number (10^14 would wrap to 276,447,231).
      {403, R"({"left":100000000000000})", {E::WrongNumbers{UINT32_MAX}}},
      {403, R"({"left":4294967296})", {E::WrongNumbers{UINT32_MAX}}},
      {403, R"({"left":18446744073709551615})", {E::WrongNumbers{UINT32_MAX}}},
      {403, R"({"left":4294967295})", {E::WrongNumbers{UINT32_MAX}}},
      {403, R"({"left":-1})", {E::Other{std::string(NOT_UNDERSTOOD)}}},
      {403, R"({"left":1.5})", {E::Other{std::string(NOT_UNDERSTOOD)}}},
      {403, R"({"tries":1})", {E::Other{std::string(NOT_UNDERSTOOD)}}},
      {403, "forbidden", {E::Other{std::string(NOT_UNDERSTOOD)}}},
      {404, "", {E::NotFound{}}},
      {429, "", {E::Other{std::string(TOO_MANY)}}},
      {500, "", {E::Other{"The hand-off server answered 500."}}},
      {200, "not json", {E::Damaged{}}},
      {200, R"({"nobox":1})", {E::Damaged{}}},
      {200, R"({"box":5})", {E::Damaged{}}},
      {200, R"({"box":")" + std::string(31, 'A') + R"(="})", {E::Damaged{}}},  // 23 bytes
      {200, R"({"box":"AAAA AAAA"})", {E::Damaged{}}},
  };
  for (const auto& c : cases) {
    relay.script = {{c.status, c.body}};
    auto r = get("00012345", PICKS6, store::Store::default_());
    ASSERT_FALSE(r) << c.status << " " << c.body;
    EXPECT_EQ(r.error(), c.want) << c.status << " " << c.body;
  }
  EXPECT_EQ(relay.paths.back(), "POST /handoff/00012345/open");
  auto k = keys(PICKS6, "00012345");
  // Opening sends the proof and nothing else; the code is in the path, and neither the picks nor
  // the box key leaves the device.
  EXPECT_EQ(relay.bodies.back(), R"({"proof":")" + hex(std::span(k).subspan(32)) + R"("})");
}

TEST_F(Relayed, DamagedBoxes) {
  const std::vector<uint8_t> other = {2, 5, 9, 33, 40, 72};
  relay.seal_as_setup_page("11111111", other, store::Store::default_().serialize());
  // The relay hands it out (its proof is not checked here), but it opens only under its numbers.
  relay.script = {{200, nlohmann::json{{"box", relay.boxes["11111111"].box}}.dump()}};
  EXPECT_EQ(get("11111111", PICKS6, store::Store::default_()).error(), GetError{GetError::Damaged{}});

  // These boxes decrypt properly, but their content is not a usable profile: an array, a bare
  // string, and an object whose theme is a number. Each must give Damaged and not an exception or
  // a half-filled profile.
  for (const std::string plain : {"[1,2]", "\"text\"", "{\"theme\": 5}"}) {
    relay.seal_as_setup_page("22222222", PICKS6, plain);
    EXPECT_EQ(get("22222222", PICKS6, store::Store::default_()).error(), GetError{GetError::Damaged{}}) << plain;
  }
  // What the set-up page sends: an account and little else.
  relay.seal_as_setup_page("00000042", PICKS6,
                           R"({"account":{"server":"http://p.example","username":"u","password":"p"}})");
  // Fields missing from the text are accepted, in contrast to a field of the wrong type above.
  auto got = get("00000042", PICKS6, store::Store::default_());
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->account);
  EXPECT_EQ(got->account->username, "u");
}

TEST_F(Relayed, WrongNumbersCountDownThenTheBoxIsGone) {
  relay.seal_as_setup_page("00000007", PICKS6, "{}");
  // Differs from the right picks in the last number alone, so a near miss costs a try like any
  // other.
  const std::vector<uint8_t> wrong = {1, 5, 9, 33, 40, 71};
  const auto cur = store::Store::default_();
  EXPECT_EQ(get("00000007", wrong, cur).error(), GetError{GetError::WrongNumbers{2}});
  EXPECT_EQ(get("00000007", wrong, cur).error(), GetError{GetError::WrongNumbers{1}});
  EXPECT_EQ(get("00000007", wrong, cur).error(), GetError{GetError::WrongNumbers{0}});
  // After the third wrong try even the right numbers find nothing, and the answer is the same as
  // for a code that never existed.
  EXPECT_EQ(get("00000007", PICKS6, cur).error(), GetError{GetError::NotFound{}});
}

TEST_F(Relayed, BaseEndingInSlashGivesTwoSlashes) {
  point_at(relay.base() + "/");
  // The answers are used in order: 201 for the store request, then 404 for the open request.
  relay.script = {{201, ""}, {404, ""}};
  auto code = send(profile(), PICKS6);
  ASSERT_TRUE(code);
  // The base is joined with "/" and the code without any trimming, so a slash at its end shows up
  // twice in the path.
  EXPECT_EQ(relay.paths[0], "PUT /handoff//" + *code);
  EXPECT_FALSE(get("00012345", PICKS6, store::Store::default_()));
  EXPECT_EQ(relay.paths[1], "POST /handoff//00012345/open");
}

TEST_F(Relayed, ClosedPortGivesTheOfflineTextAndOneStderrLineWithoutTheCode) {
  // Nothing listens on this port, so the connection is refused and no HTTP status ever arrives.
  point_at("http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/handoff");
  ::testing::internal::CaptureStderr();
  auto r = get("98765432", PICKS6, store::Store::default_());
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), GetError{GetError::Other{std::string(OFFLINE_TEXT)}});
  EXPECT_TRUE(err.starts_with("hand-off: ")) << err;
  // One line break means one line in the log. The next two checks keep the code and the relay's
  // address out of it, since logs may be passed on to others.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(err.find("98765432"), std::string::npos);
  EXPECT_EQ(err.find("127.0.0.1"), std::string::npos);

  ::testing::internal::CaptureStderr();
  auto s = send(profile(), PICKS6);
  err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), OFFLINE_TEXT);
  // Each failed request writes one line, so a single line also shows that send() made one attempt.
  // Its retries are for a taken code, not for a lost connection.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "no retry after a transport failure";
}

}  // namespace
}  // namespace tulvitv::handoff
