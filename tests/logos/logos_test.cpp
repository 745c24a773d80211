/*
 * Checks how channel names become logo addresses: which names are sent to the matching service,
 * which replies are believed and what the answer file keeps. Most tests build an `Icons` against a
 * local server that records requests. The channel list must be given first; then `for_channel` on
 * an unanswered name returns nothing and queues it, `settle` waits for the requests to finish, and
 * a second `for_channel` reads the stored answer. The state is shared with that background work,
 * so tests that look inside take its lock. The rest cover the channel table, the groups left alone
 * and the process-wide matcher.
 */
#include <gtest/gtest.h>

#include <map>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>

#include "logos.hpp"
#include "support/local_server.hpp"
#include "support/temp.hpp"

namespace logos = tulvitv::logos;
namespace fs = std::filesystem;
using nlohmann::json;
using namespace tulvitv::testing;

namespace {

// Whole seconds, the unit of the "at" times in the answer file.
int64_t now_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The logo-matching service: answers each name through `answer`, records every request.
class Service {
 public:
  // One request as it arrived; `body` is a discarded value if the text was not JSON.
  struct Seen {
    json body;
    std::string content_type, agent;
  };
  // The reply for a request body; by default a logo per name and the set tag "s1".
  std::function<std::pair<int, std::string>(const json&)> reply = [](const json& body) {
    json icons = json::array();
    for (const auto& c : body["channels"]) icons.push_back("https://logo/" + c["name"].get<std::string>());
    return std::pair{200, json{{"icons", icons}, {"set", "s1"}}.dump()};
  };

  // The handler is registered before the server starts, so the first request already finds it.
  Service() {
    server_.http().Post("/match", [this](const httplib::Request& req, httplib::Response& res) {
      // The `false` turns exceptions off, so a malformed body does not throw inside the server's
      // handler.
      json body = json::parse(req.body, nullptr, false);
      std::pair<int, std::string> out;
      {
        // Requests arrive on the server's threads while the test reads from its own. `reply` is
        // also called under this lock, so `set_reply` cannot swap it in mid-call, but a reply must
        // not call `seen()` or `bodies()`: the mutex is not recursive and would deadlock.
        std::lock_guard lk(lock_);
        seen_.push_back({body, req.get_header_value("Content-Type"), req.get_header_value("User-Agent")});
        bodies_.push_back(req.body);
        out = reply(body);
      }
      res.status = out.first;
      res.set_content(out.second, "application/json");
    });
    server_.start();
  }

  std::string url() const { return server_.url("/match"); }
  // Returns a copy, so the caller can go on reading while further requests are recorded.
  std::vector<Seen> seen() {
    std::lock_guard lk(lock_);
    return seen_;
  }
  std::vector<std::string> bodies() {
    std::lock_guard lk(lock_);
    return bodies_;
  }
  void set_reply(std::function<std::pair<int, std::string>(const json&)> r) {
    std::lock_guard lk(lock_);
    reply = std::move(r);
  }

 private:
  LocalServer server_;
  std::mutex lock_;
  std::vector<Seen> seen_;
  std::vector<std::string> bodies_;
};

// Gives each test its own folder, answer file and service. Two matchers built in one test share
// the file, so the second reads what the first wrote.
class Matching : public ::testing::Test {
 protected:
  TempDir dir;
  // Initialised from `dir`, which must therefore stay declared before it.
  fs::path file = dir / "icon-matches-v1.json";
  Service service;
  // Atomic because the callback can run on the thread that handles a reply while the test reads
  // the count.
  std::atomic<int> repaints{0};

  logos::Icons matcher(std::optional<std::string> url) {
    return logos::Icons::build(std::move(url), file, [this] { ++repaints; }, now_s());
  }
  logos::Icons matcher() { return matcher(service.url()); }

  // A failed ASSERT here returns from this function only; the test that called it goes on.
  static void settle(const logos::Icons& m) {
    ASSERT_TRUE(eventually([&] { return !m.busy(); }));
  }
  static logos::Pairs news(int n, const std::string& group = "News") {
    logos::Pairs p;
    for (int i = 0; i < n; ++i) p.emplace_back("Channel " + std::to_string(i), group);
    return p;
  }
};

TEST_F(Matching, UnansweredNamesGoOutInBatchesOfFifty) {
  auto m = matcher();
  m.channels(news(120));
  // Three frames make 360 calls for 120 names. A name already waiting must not be queued again, or
  // more than the three requests of 50, 50 and 20 would go out.
  for (int frame = 0; frame < 3; ++frame)
    for (int i = 0; i < 120; ++i) EXPECT_FALSE(m.for_channel("Channel " + std::to_string(i)));
  settle(m);

  auto seen = service.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].body["channels"].size(), 50u);
  EXPECT_EQ(seen[1].body["channels"].size(), 50u);
  EXPECT_EQ(seen[2].body["channels"].size(), 20u);
  EXPECT_EQ(seen[0].content_type, "application/json");
  EXPECT_EQ(seen[0].agent, "KestoPlus-Desktop/3.3.5");
  // Oldest first, keys in byte order, compact.
  EXPECT_TRUE(service.bodies()[0].starts_with(
      R"({"channels":[{"category":"News","name":"Channel 0"},{"category":"News","name":"Channel 1"},)"));
  // Index 19 of the third batch is name 50 + 50 + 19 = 119, so nothing was skipped or reordered.
  EXPECT_EQ(seen[2].body["channels"][19]["name"], "Channel 119");

  EXPECT_EQ(m.for_channel("Channel 7"), "https://logo/Channel 7");
  // At least one repaint for each of the three batches.
  EXPECT_GE(repaints.load(), 3);
  // Answered names are never asked again.
  m.for_channel("Channel 7");
  settle(m);
  EXPECT_EQ(service.seen().size(), 3u);
}

TEST_F(Matching, AnswerFileRoundTrips) {
  auto m = matcher();
  m.channels({{"B", ""}, {"A", "Sport"}, {"Ä", "Film"}});
  // Set before the first `for_channel`, so no request can get the default reply. The null for "A"
  // is a real answer, "no logo", and is stored like an address.
  service.set_reply([](const json& body) {
    json icons = json::array();
    for (const auto& c : body["channels"])
      icons.push_back(c["name"] == "A" ? json(nullptr) : json("http://l/" + c["name"].get<std::string>()));
    return std::pair{200, json{{"icons", icons}, {"set", "tag-1"}}.dump()};
  });
  // Asked in the order B, A, Ä; the file must still list A first.
  m.for_channel("B");
  m.for_channel("A");
  m.for_channel("Ä");
  settle(m);

  std::string text = slurp(file);
  // The temporary file must be gone once the answers are saved.
  EXPECT_FALSE(fs::exists(dir / "icon-matches-v1.tmp"));
  json doc = json::parse(text);
  // Compact, keys in byte order at every level: "icons" before "set", "at" before "u".
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.rfind(R"({"icons":{"A":{"at":)", 0), 0u);
  EXPECT_NE(text.find(R"(,"u":null},"B":{"at":)"), std::string::npos);
  EXPECT_NE(text.find(R"("Ä":{"at":)"), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"(}},"set":"tag-1"})")) << text;
  // The answer was stamped a little earlier than this clock reading, hence the five seconds of
  // play.
  EXPECT_NEAR(doc["icons"]["B"]["at"].get<int64_t>(), now_s(), 5);

  // A new run reads it back: no requests, the same answers.
  auto again = logos::Icons::build(std::nullopt, file, nullptr, now_s());
  {
    std::lock_guard lk(again.state->lock);
    EXPECT_EQ(again.state->state.set, "tag-1");
    EXPECT_EQ(again.state->state.answers, m.state->state.answers);
    // Writing the loaded state again gives the same bytes, so loading loses nothing.
    EXPECT_EQ(logos::answer_file_text(again.state->state), text);
  }
  EXPECT_EQ(again.for_channel("B"), "http://l/B");
  EXPECT_EQ(again.for_channel("A"), std::nullopt);
}

TEST_F(Matching, LoadDropsExpiredAndMalformedEntries) {
  // A fixed time, handed to `build` below, makes the ages exact to the second.
  int64_t now = 1'800'000'000;
  // An address lasts 30 days (2,592,000 s) and a "no logo" answer 3 days (259,200 s). The limit
  // itself is already too old: an age of 2,592,000 is dropped and 2,591,999 kept. Times in the
  // future, fractional times and 2^63, which does not fit a signed 64-bit number, are dropped as
  // well.
  json doc = {{"set", "s9"},
              {"icons",
               {{"logo-30d", {{"at", now - 2'592'000}, {"u", "http://x/1"}}},
                {"logo-30d-less-1s", {{"at", now - 2'591'999}, {"u", "http://x/2"}}},
                {"none-3d", {{"at", now - 259'200}, {"u", nullptr}}},
                {"none-3d-less-1s", {{"at", now - 259'199}, {"u", nullptr}}},
                {"future", {{"at", now + 10}, {"u", "http://x/3"}}},
                {"not-an-object", 5},
                {"fractional-at", {{"at", double(now) - 0.5}, {"u", "http://x/4"}}},
                {"huge-at", {{"at", uint64_t(1) << 63}, {"u", "http://x/5"}}},
                {"u-not-text", {{"at", now}, {"u", 7}}}}}};
  spit(file, doc.dump());
  auto m = logos::Icons::build(std::nullopt, file, nullptr, now);
  std::lock_guard lk(m.state->lock);
  const auto& a = m.state->state.answers;
  EXPECT_EQ(m.state->state.set, "s9");
  std::vector<std::string> kept;
  for (const auto& [k, _] : a) kept.push_back(k);
  EXPECT_EQ(kept, (std::vector<std::string>{"logo-30d-less-1s", "none-3d-less-1s", "u-not-text"}));
  EXPECT_EQ(a.at("u-not-text").url, std::nullopt);  // anything but text means no logo
}

TEST_F(Matching, UnreadableFilesGiveAnEmptyStore) {
  // The fourth text is valid JSON with the wrong types inside: a list for the icons and a number
  // for the tag. Both must read as empty without spoiling the load.
  for (std::string text : {"", "not json", "[1,2]", R"({"icons":[],"set":5})", "\"x\""}) {
    spit(file, text);
    auto m = logos::Icons::build(std::nullopt, file, nullptr, now_s());
    std::lock_guard lk(m.state->lock);
    EXPECT_TRUE(m.state->state.answers.empty()) << text;
    EXPECT_EQ(m.state->state.set, "") << text;
  }
}

TEST_F(Matching, AFailedBatchIsNotAskedAgainInTheRun) {
  struct Case {
    std::string name;
    int status;
    std::string body;
  } cases[] = {
      {"server error", 500, R"({"icons":["http://a"]})"},
      {"not json", 200, "<html>"},
      {"no list", 200, R"({"set":"s"})"},
      {"list too long", 200, R"({"icons":["http://a","http://b"]})"},
      {"list too short", 200, R"({"icons":[]})"},
  };
  // The 500 reply carries a well-formed list, so the status alone must sink it. One name was
  // asked, so a list of two or of none cannot be matched to it and is refused whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by an earlier case would spoil the check at the end that a failed batch writes
    // none.
    fs::remove(file);
    Service svc;
    svc.set_reply([&](const json&) { return std::pair{c.status, c.body}; });
    auto m = logos::Icons::build(svc.url(), file, nullptr, now_s());
    m.channels({{"One", "News"}});
    EXPECT_FALSE(m.for_channel("One"));
    settle(m);
    // Still without an answer, the name would go out again here if the failure were not
    // remembered.
    EXPECT_FALSE(m.for_channel("One"));
    settle(m);
    EXPECT_EQ(svc.seen().size(), 1u);
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(Matching, ReplyElementsOtherThanNullOrAddressStoreNothing) {
  auto m = matcher();
  logos::Pairs ch;
  for (std::string n : {"null", "bool", "number", "list", "object", "ftp", "bare", "http", "https"})
    ch.emplace_back(n, "");
  m.channels(ch);
  // Chooses each element by the name asked, so the test does not depend on the order within the
  // batch.
  service.set_reply([](const json& body) {
    std::map<std::string, json> by_name = {
        {"null", nullptr},       {"bool", true},          {"number", 3},
        {"list", json::array()}, {"object", json::object()}, {"ftp", "ftp://x/l.png"},
        {"bare", "logo.png"},    {"http", "http://x/l.png"}, {"https", "https://x/l.png"}};
    json icons = json::array();
    for (const auto& c : body["channels"]) icons.push_back(by_name[c["name"].get<std::string>()]);
    return std::pair{200, json{{"icons", icons}}.dump()};
  });
  for (const auto& [n, _] : ch) m.for_channel(n);
  settle(m);
  std::lock_guard lk(m.state->lock);
  std::vector<std::string> stored;
  for (const auto& [k, _] : m.state->state.answers) stored.push_back(k);
  // Six of the nine elements are unusable and store nothing, yet they do not fail the batch: the
  // two addresses and the null are kept.
  EXPECT_EQ(stored, (std::vector<std::string>{"http", "https", "null"}));
  EXPECT_EQ(m.state->state.answers.at("null").url, std::nullopt);
  EXPECT_EQ(m.state->state.set, "");  // a missing tag changes nothing
}

TEST_F(Matching, ANewSetDropsEveryEarlierAnswer) {
  json doc = {{"set", "old"}, {"icons", {{"Kept", {{"at", now_s() - 10}, {"u", "http://old/k"}}}}}};
  spit(file, doc.dump());
  auto m = matcher();
  m.channels({{"Kept", "News"}, {"Fresh", "News"}});
  // The old set's answer is served until a reply arrives with another tag.
  EXPECT_EQ(m.for_channel("Kept"), "http://old/k");
  m.for_channel("Fresh");
  settle(m);
  EXPECT_EQ(m.for_channel("Fresh"), "https://logo/Fresh");
  // "Kept" came from the old set: gone, and free to be asked again.
  EXPECT_FALSE(m.for_channel("Kept"));
  // This second reply carries "s1" again, the tag now stored, so "Fresh" survives it and the file
  // ends with two entries.
  settle(m);
  EXPECT_EQ(m.for_channel("Kept"), "https://logo/Kept");
  json saved = json::parse(slurp(file));
  EXPECT_EQ(saved["set"], "s1");
  EXPECT_EQ(saved["icons"].size(), 2u);

  // The same tag again, or none at all, keeps everything.
  service.set_reply([](const json&) { return std::pair{200, std::string(R"({"icons":[null],"set":""})")}; });
  // Adds "Third" to the known names; without that it would never be asked.
  m.channels({{"Kept", "News"}, {"Fresh", "News"}, {"Third", "News"}});
  m.for_channel("Third");
  settle(m);
  EXPECT_EQ(m.for_channel("Kept"), "https://logo/Kept");
  // "Third" was answered with null and still counts as the third entry.
  EXPECT_EQ(json::parse(slurp(file))["icons"].size(), 3u);
}

TEST_F(Matching, ShownNamesAreAskedAndStoredUnderTheProvidersName) {
  auto m = matcher();
  m.channels({{"US: CNN HD", "News"}});
  // Each pair is the shown name, then the provider's. A pair that names itself says nothing and is
  // not stored.
  m.shown_as({{"CNN", "US: CNN HD"}, {"Same", "Same"}});
  EXPECT_FALSE(m.for_channel("CNN"));
  settle(m);
  ASSERT_EQ(service.seen().size(), 1u);
  EXPECT_EQ(service.seen()[0].body["channels"][0]["name"], "US: CNN HD");
  // Both names lead to one stored answer, fetched by the single request above.
  EXPECT_EQ(m.for_channel("CNN"), "https://logo/US: CNN HD");
  EXPECT_EQ(m.for_channel("US: CNN HD"), "https://logo/US: CNN HD");
  std::lock_guard lk(m.state->lock);
  EXPECT_FALSE(m.state->state.aliases.contains("Same"));
}

TEST_F(Matching, LeftAloneGroupsAndUnknownNamesAreNeverAsked) {
  auto m = matcher();
  m.channels({{"Open", ""}, {"Night", "ADULT only"}, {"Loop", "Movies 24/7"}, {"Loop2", "Kino 247"},
              {"X", "XxX"}});
  // Only "Open" may go out. Its group is empty, which does not bar it; the next four have groups
  // that are left alone, and the last name is in no list.
  for (std::string n : {"Open", "Night", "Loop", "Loop2", "X", "Not in any list"}) m.for_channel(n);
  settle(m);
  ASSERT_EQ(service.seen().size(), 1u);
  ASSERT_EQ(service.seen()[0].body["channels"].size(), 1u);
  EXPECT_EQ(service.seen()[0].body["channels"][0]["name"], "Open");
}

// The tables made aside (a worker makes them from a big catalogue) are those the pairs make, and
// putting them in hands the old ones back.
TEST_F(Matching, TablesMadeAsideEqualThoseOfThePairs) {
  // Runs of one group, a left-alone group between two runs of another, a name twice (the later
  // pair wins), and an alias that names itself.
  const logos::Pairs chans{{"A", "News"},  {"B", "News"},         {"C", "ADULT only"}, {"D", "ADULT only"},
                           {"E", "News"},  {"A", "Sport"},        {"F", ""},           {"G", "Movies 24/7"},
                           {"H", "Kino 247"}, {"Ä", "Nachrichten"}};
  const logos::Pairs aliases{{"Shown", "US: SHOWN"}, {"Same", "Same"}, {"Shown", "US: SHOWN HD"}};
  // No address is given, so neither matcher can send anything while the tables are compared.
  auto by_pairs = matcher(std::nullopt);
  by_pairs.channels(chans);
  by_pairs.shown_as(aliases);
  auto aside = matcher(std::nullopt);
  // Gives the matcher a table to lose, so that `set_maps` has something to hand back.
  aside.channels({{"Old", "News"}});
  logos::ChannelMaps old = aside.set_maps(logos::channel_maps(chans, aliases));
  EXPECT_EQ(old.channels, logos::ChannelTable(logos::Pairs{{"Old", "News"}}));
  EXPECT_TRUE(old.aliases.empty());
  std::lock_guard a(by_pairs.state->lock), b(aside.state->lock);
  EXPECT_EQ(aside.state->state.channels, by_pairs.state->state.channels);
  EXPECT_EQ(aside.state->state.aliases, by_pairs.state->state.aliases);
  // The ten pairs hold nine names; C, D, G and H belong to groups left alone, which leaves five.
  EXPECT_EQ(aside.state->state.channels.size(), 5u);  // A (Sport), B, E, F, Ä
  EXPECT_EQ(aside.state->state.channels.group("A"), "Sport");
  EXPECT_EQ(aside.state->state.aliases, (logos::NameMap{{"Shown", "US: SHOWN HD"}}));
}

// The compact table answers as the map of the same pairs would, for every name it was made from
// and for names next to them in byte order.
TEST(ChannelTable, AnswersAsTheMapOfItsPairs) {
  logos::Pairs pairs;
  // Numbers start over at 1700, so later pairs repeat earlier names: "Ch 2" comes with Group 2 at
  // i = 2 and with Group 12 at i = 1702.
  for (int i = 0; i < 3000; ++i) {
    // Names that are prefixes of one another, empty, long, and repeated with another group.
    std::string name = i % 500 == 0 ? std::string() : "Ch " + std::to_string(i % 1700);
    if (i % 7 == 0) name += std::string(40, 'x');
    pairs.emplace_back(name, "Group " + std::to_string(i % 13));
  }
  pairs.emplace_back("\xC3\x84rger TV", "");  // a group without a name
  std::map<std::string, std::string> want;
  // Assignment overwrites, so the last pair of a name decides its group, as it must in the table.
  for (const auto& [name, group] : pairs) want[name] = group;
  const logos::ChannelTable table(pairs);
  ASSERT_EQ(table.size(), want.size());
  for (const auto& [name, group] : want) {
    ASSERT_TRUE(table.contains(name)) << name;
    EXPECT_EQ(table.group(name), group) << name;
    // Neighbours in byte order that were never added.
    EXPECT_FALSE(table.contains(name + '\0')) << name;
    // Swaps the last byte for 0x7F, which no name contains: "Ch 12" becomes "Ch 1" and that byte.
    // An empty name has no last byte to swap.
    if (!name.empty()) { EXPECT_FALSE(table.contains(name.substr(0, name.size() - 1) + '\x7f')) << name; }
  }
  // The remainder of 1700 goes no higher than 1699.
  EXPECT_FALSE(table.contains("Ch 1700"));
  EXPECT_FALSE(logos::ChannelTable().contains(""));
  EXPECT_EQ(logos::ChannelTable().group("x"), std::nullopt);
  // Held compactly: well under the map's 80 bytes and more per channel.
  EXPECT_LT(table.bytes(), want.size() * (12 + 60));
  // A filter leaves out whole groups.
  const logos::ChannelTable some(pairs, [](std::string_view g) { return g != "Group 3"; });
  // The filter works on pairs before the last one wins, so a name can fall back to an earlier
  // group. "Ch 6" has Group 6 at i = 6 and Group 3 at i = 1706: the full table says Group 3, the
  // filtered one Group 6.
  std::map<std::string, std::string> want_some;
  for (const auto& [name, group] : pairs)
    if (group != "Group 3") want_some[name] = group;
  EXPECT_EQ(some.size(), want_some.size());
  for (const auto& [name, group] : want_some) EXPECT_EQ(some.group(name), group) << name;
}

TEST_F(Matching, WithoutAnEndpointOnlyTheFileAnswers) {
  spit(file, json{{"set", "s"}, {"icons", {{"Known", {{"at", now_s()}, {"u", "http://k"}}}}}}.dump());
  auto m = matcher(std::nullopt);
  m.channels({{"Known", ""}, {"Other", ""}});
  EXPECT_EQ(m.for_channel("Known"), "http://k");
  EXPECT_FALSE(m.for_channel("Other"));
  // Without an address nothing is queued, so the matcher is idle right after an unanswered name.
  EXPECT_FALSE(m.busy());
  std::lock_guard lk(m.state->lock);
  EXPECT_TRUE(m.state->state.queue.empty());
}

TEST(LeftAlone, MatchesAfterUnicodeLowerCasing) {
  struct Case {
    std::string group;
    bool want;
  } cases[] = {
      {"News", false}, {"", false},         {"24/7 Movies", true}, {"Kids 247", true},
      {"ADULT", true}, {"Xxx Zone", true},  {"24 / 7", false},     {"ADULTİ", true},
      {"XX", false},   {"Ａdult", false},
  };
  // The marks may stand anywhere in the group and in either case, but must be unbroken: "24 / 7"
  // and "XX" do not match. Lower-casing does not turn the full-width Ａ into a plain a, so that
  // group is not left alone.
  for (const auto& c : cases) EXPECT_EQ(logos::left_alone(c.group), c.want) << c.group;
}

TEST(Installed, InertBeforeInstallThenOnce) {
  // The matcher belongs to the process and stays once installed, so when the tests are repeated in
  // one process the checks before installing can no longer hold.
  if (logos::installed()) GTEST_SKIP() << "the process's matcher was installed by an earlier run";
  EXPECT_FALSE(logos::for_channel("Any"));
  // With no matcher installed these calls must simply do nothing.
  logos::channels({{"Any", ""}});
  logos::shown_as({{"A", "B"}});
  EXPECT_EQ(logos::mode(), 1);
  // The mode can be set and read back before any matcher exists.
  logos::set_mode(2);
  EXPECT_EQ(logos::mode(), 2);

  TempDir dir;
  EnvGuard env(tulvitv::platform::Env{}
                   .set("KESTO_DATA", (dir / "data.json").string())
                   .set("KESTO_ICONS_URL", "http://127.0.0.1:1/match"));
  logos::install(nullptr, false);
  ASSERT_TRUE(logos::installed());
  EXPECT_EQ(logos::installed()->url, "http://127.0.0.1:1/match");  // set even in demo mode
  // The answer file goes into the folder of the data file named in the environment.
  EXPECT_EQ(logos::installed()->file, dir / "icon-matches-v1.json");
  const auto* first = logos::installed();
  // The second call has another argument and still leaves the first matcher in place, so pointers
  // to it stay valid.
  logos::install(nullptr, true);
  EXPECT_EQ(logos::installed(), first);
}

}  // namespace
