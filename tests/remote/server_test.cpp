// The TV side: line format, the request table, pairing on a fake clock, the hand-over to the UI,
// the listener's stop and cap, and random lines through `serve`.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <regex>

#include "api/channel.hpp"
#include "remote/remote.hpp"
#include "remote_support.hpp"
#include "support/local_server.hpp"
#include "support/temp.hpp"

namespace tulvitv::remote {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::exchange;

const std::string KEY = "00112233445566778899aabbccddeeff";

TEST(RemoteLine, MessageAndFields) {
  EXPECT_EQ(message({"TTV1", "HELLO", "my\tph\rone\n"}), "TTV1\tHELLO\tmy ph one \n");
  EXPECT_EQ(message({}), "\n");
  struct Case {
    std::string line;
    std::vector<std::string> want;
  } cases[] = {
      {"OK\tTV\n", {"OK", "TV"}},
      {"OK\tTV\r\n\r\n", {"OK", "TV"}},
      {"", {""}},
      {"\t\n", {"", ""}},
      {" a \t b ", {" a ", " b "}},
  };
  for (const auto& c : cases) EXPECT_EQ(fields(c.line), c.want) << c.line;
}

TEST(RemoteCodes, FromTheRandomSource) {
  // Two bytes 0xFF 0xFF are 65535, which is 5535 modulo 10,000; 0x00 0x07 gives "0007".
  auto from = [](std::vector<unsigned char> bytes) {
    return [bytes](std::span<unsigned char> out) {
      for (size_t i = 0; i < out.size(); ++i) out[i] = bytes[i % bytes.size()];
      return true;
    };
  };
  EXPECT_EQ(new_code(from({0xff, 0xff})), "5535");
  EXPECT_EQ(new_code(from({0x00, 0x07})), "0007");
  EXPECT_EQ(new_key(from({0xab, 0x01})), "ab01ab01ab01ab01ab01ab01ab01ab01");
  auto failing = [](std::span<unsigned char>) { return false; };
  EXPECT_FALSE(new_code(failing));
  EXPECT_FALSE(new_key(failing));
  auto k = new_key();
  ASSERT_TRUE(k);
  EXPECT_TRUE(std::regex_match(*k, std::regex("[0-9a-f]{32}")));
  EXPECT_NE(new_key(), k);
}

// A running listener on 127.0.0.1 with a fake clock, fixed code "1234", a pairing file in a temp
// folder and an ask that hands NOWs and PLAYs to `asks`.
struct Server : ::testing::Test {
  testing::TempDir dir;
  testing::FakeClock clock;
  std::shared_ptr<Shared> sh = std::make_shared<Shared>();
  std::pair<api::Sender<Ask>, api::Receiver<Ask>> ch = api::channel<Ask>();
  Listener l;

  void SetUp() override {
    sh->now = clock.fn();
    sh->wall = clock.wall_fn();
    sh->file = dir / "data-remote.json";
    sh->saved.on = true;
    sh->saved.name = "  Den TV ";
    sh->saved.phones = {{"old phone", KEY, ""}};
    sh->fixed_code = "1234";
    auto r = listen("127.0.0.1:0", sh, [tx = ch.first](Ask a) { tx.send(std::move(a)); });
    ASSERT_TRUE(r) << r.error();
    l = std::move(*r);
  }
  std::string ask(const std::vector<std::string>& fs) {
    auto r = send(l.local(), fs, 2000ms);
    return r ? message(*r) : "<" + r.error() + ">";
  }
};

TEST_F(Server, RequestTable) {
  struct Case {
    std::string in;
    std::string out;  // "" : closed without a byte
    bool close_write = true;
  } cases[] = {
      {"TTV1\tNAME\r\n", "OK\tDen TV\n"},
      {"TTV1\tNAME\n", "OK\tDen TV\n"},
      {"TTV1\tNAME\nTTV1\tNAME\n", "OK\tDen TV\n"},  // one request per connection
      {"TTV1\tNAME", ""},
      {std::string(600, 'a'), ""},
      {std::string(511, 'a') + "\n", "ERR\twhat\n"},
      {"TTV1\tNA\xffME\n", ""},
      {"ttv1\tNAME\n", "ERR\twhat\n"},
      {"TTV1\tNAME\tx\n", "ERR\twhat\n"},
      {"TTV1\tHELLO\n", "ERR\twhat\n"},
      {"TTV1\tPAIR\t1234\n", "ERR\twhat\n"},
      {"TTV1\tWHAT\n", "ERR\twhat\n"},
      {"\n", "ERR\twhat\n"},
      {"TTV1\n", "ERR\twhat\n"},
      {"TTV1\tNOW\n", "ERR\tunpaired\n"},
      {"TTV1\tNOW\t\n", "ERR\tunpaired\n"},
      {"TTV1\tNOW\t" + KEY + "\tx\n", "ERR\tunpaired\n"},
      {"TTV1\tPLAY\t" + KEY + "\n", "ERR\tunpaired\n"},
      {"TTV1\tPLAY\t" + KEY + "\tabc\n", "ERR\tnochannel\n"},
      {"TTV1\tPLAY\t" + KEY + "\t99999999999999999999\n", "ERR\tnochannel\n"},
      {"TTV1\tPLAY\t" + KEY + "\t+-5\n", "ERR\tnochannel\n"},
      {"TTV1\tPLAY\t" + KEY + "\t 5\n", "ERR\tnochannel\n"},
      {"TTV1\tPLAY\t" + KEY.substr(1) + "0\t5\n", "ERR\tunpaired\n"},
      {"TTV1\tPLAY\tnot-a-key\tabc\n", "ERR\tunpaired\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(exchange(l.port(), c.in, c.close_write), c.out) << c.in.substr(0, 60);
  EXPECT_FALSE(ch.second.try_recv()) << "nothing reached the UI";
}

TEST_F(Server, ClientWithoutAWholeLineIsDroppedWithinTheLineLimit) {
  int fd = testing::connect_to(l.port());
  ASSERT_GE(fd, 0);
  ::send(fd, "TTV1\tNA", 7, MSG_NOSIGNAL);  // and then nothing
  auto t0 = Clock::now();
  EXPECT_EQ(testing::read_all(fd), "");
  EXPECT_GE(Clock::now() - t0, LINE_LIMIT - 100ms);
  EXPECT_LT(Clock::now() - t0, LINE_LIMIT + 1500ms);
  ::close(fd);
}

// A stranger holding many idle sockets (more than the whole cap) cannot shut out a paired phone
// on another address: every one of its requests is answered.
TEST_F(Server, APairedPhoneIsServedWhileAStrangerHoldsSockets) {
  std::vector<int> held;
  for (int i = 0; i < 40; ++i)
    if (int fd = testing::connect_to(l.port(), "127.0.0.1", "127.0.0.9"); fd >= 0) held.push_back(fd);
  ASSERT_EQ(held.size(), 40u);
  std::atomic<bool> done{false};
  std::thread ui([&] {
    while (!done) {
      if (auto a = ch.second.try_recv()) {
        if (auto* n = std::get_if<Ask::Now>(&a->what)) n->reply.send("OK\tNews 24\tLate\n");
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
  });
  // The phone asks one request after another, as the phone does: more of them than the whole cap,
  // so connections served must be given back. (Asked all at once, its own requests would pass the
  // cap of connections one peer may hold, which closes the rest unanswered by design.)
  int answered = 0;
  for (int i = 0; i < 35; ++i) {
    if (exchange(l.port(), "TTV1\tNOW\t" + KEY + "\n", true, "127.0.0.2") == "OK\tNews 24\tLate\n") ++answered;
    std::this_thread::sleep_for(2ms);
  }
  done = true;
  ui.join();
  EXPECT_EQ(answered, 35);
  // Of the stranger's sockets, only a few were ever taken on: the rest were closed at once.
  int closed_at_once = 0;
  for (int fd : held) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) ++closed_at_once;
    ::close(fd);
  }
  EXPECT_GE(closed_at_once, 40 - MAX_PER_PEER);
}

// Hosts on eight addresses each holding its four idle sockets, opening a new one as soon as one
// is closed, fill every place; a paired phone still gets in, as the oldest idle socket makes room.
TEST_F(Server, APairedPhoneGetsInWhileEightHostsHoldEveryPlace) {
  std::atomic<bool> done{false};
  std::vector<std::thread> strangers;
  for (int h = 0; h < 8; ++h)
    strangers.emplace_back([&, from = "127.0.0." + std::to_string(2 + h)] {
      std::vector<int> held;
      while (!done) {
        // Closed by the server (or refused): replaced.
        std::erase_if(held, [](int fd) {
          pollfd p{fd, POLLIN, 0};
          if (::poll(&p, 1, 0) == 0) return false;
          ::close(fd);
          return true;
        });
        while (held.size() < static_cast<size_t>(MAX_PER_PEER))
          if (int fd = testing::connect_to(l.port(), "127.0.0.1", from.c_str()); fd >= 0) held.push_back(fd);
          else break;
        std::this_thread::sleep_for(5ms);
      }
      for (int fd : held) ::close(fd);
    });
  std::thread ui([&] {
    while (!done) {
      if (auto a = ch.second.try_recv()) {
        if (auto* n = std::get_if<Ask::Now>(&a->what)) n->reply.send("OK\tNews 24\tLate\n");
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
  });
  // Every place taken before the phone asks.
  ASSERT_TRUE(testing::eventually([&] { return l.active() == MAX_CONNECTIONS; }));
  int answered = 0;
  for (int i = 0; i < 35; ++i) {
    if (exchange(l.port(), "TTV1\tNOW\t" + KEY + "\n") == "OK\tNews 24\tLate\n") ++answered;
    std::this_thread::sleep_for(20ms);
  }
  done = true;
  for (auto& t : strangers) t.join();
  ui.join();
  EXPECT_GE(answered, 34);
  std::printf("paired phone answered %d of 35 under 8 x %d idle sockets\n", answered, MAX_PER_PEER);
  EXPECT_LE(l.peak(), MAX_CONNECTIONS);
}

TEST_F(Server, NowAndPlayReachTheUiAndItsLineComesBackByteForByte) {
  std::atomic<bool> done{false};
  std::vector<int64_t> ids;
  std::thread ui([&] {
    while (!done) {
      auto a = ch.second.try_recv();
      if (!a) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      if (auto* n = std::get_if<Ask::Now>(&a->what)) n->reply.send("OK\tNews 24\tThe \xc3\xa9vening\n");
      if (auto* p = std::get_if<Ask::Play>(&a->what)) {
        ids.push_back(p->id);
        p->reply.send(message({"ERR", p->id < 0 ? "locked" : "nochannel"}));
      }
    }
  });
  EXPECT_EQ(exchange(l.port(), "TTV1\tNOW\t" + KEY + "\n"), "OK\tNews 24\tThe \xc3\xa9vening\n");
  EXPECT_EQ(exchange(l.port(), "TTV1\tPLAY\t" + KEY + "\t+42\n"), "ERR\tnochannel\n");
  EXPECT_EQ(exchange(l.port(), "TTV1\tPLAY\t" + KEY + "\t-9223372036854775808\n"), "ERR\tlocked\n");
  done = true;
  ui.join();
  EXPECT_EQ(ids, (std::vector<int64_t>{42, INT64_MIN}));
}

TEST_F(Server, SilentUiGivesBusyAfterThreeSecondsAndADroppedReplyAtOnce) {
  auto t0 = Clock::now();
  EXPECT_EQ(exchange(l.port(), "TTV1\tNOW\t" + KEY + "\n"), "ERR\tbusy\n");
  auto took = Clock::now() - t0;
  EXPECT_GT(took, 2700ms);
  EXPECT_LT(took, 3300ms);
  ASSERT_TRUE(ch.second.try_recv());  // the late Ask; answering it now changes nothing

  // A UI that drops the reply sender without answering: "busy" without the wait.
  std::thread ui([&] {
    while (!ch.second.try_recv()) std::this_thread::sleep_for(1ms);
  });
  t0 = Clock::now();
  EXPECT_EQ(exchange(l.port(), "TTV1\tNOW\t" + KEY + "\n"), "ERR\tbusy\n");
  EXPECT_LT(Clock::now() - t0, 2s);
  ui.join();
}

TEST_F(Server, FailingRandomSourceLeavesNoReplyThenBusyForEverything) {
  sh->fixed_code.reset();
  sh->random = [](std::span<unsigned char>) { return false; };
  EXPECT_EQ(exchange(l.port(), "TTV1\tHELLO\tphone\n"), "");
  for (auto in : {"TTV1\tNAME\n", "TTV1\tHELLO\tphone\n", "ttv1\tx\n"})
    EXPECT_EQ(exchange(l.port(), in), "ERR\tbusy\n") << in;
  std::lock_guard lk(sh->m);
  EXPECT_TRUE(sh->damaged);
  EXPECT_EQ(sh->saved.tv_name(), "Den TV");  // the UI side goes on reading it
}

// A valid code may be being typed on its phone: no other HELLO replaces it, and the phone's own
// HELLO neither replaces nor extends it.
TEST_F(Server, AValidCodeStaysWhoeverSaysHello) {
  EXPECT_EQ(ask({"HELLO", "A"}), "OK\tDen TV\n");
  Clock::time_point first;
  {
    std::lock_guard lk(sh->m);
    ASSERT_TRUE(sh->pending);
    first = sh->pending->expires;
    EXPECT_EQ(first, clock.now() + 120s);
  }
  clock.advance(30'000);
  EXPECT_EQ(ask({"HELLO", "A"}), "OK\tDen TV\n");
  EXPECT_EQ(exchange(l.port(), "TTV1\tHELLO\tB\n", true, "127.0.0.3"), "ERR\tpending\n");
  {
    std::lock_guard lk(sh->m);
    EXPECT_EQ(sh->pending->phone, "A");
    EXPECT_EQ(sh->pending->expires, first) << "a second HELLO does not extend the code";
  }
  // The right code under another name is a miss.
  EXPECT_EQ(ask({"PAIR", "1234", "B"}), "ERR\tcode\n");
  // The expiry instant itself is still valid; a millisecond later the code is gone and B may ask.
  clock.advance(90'000);
  {
    std::lock_guard lk(sh->m);
    EXPECT_TRUE(sh->code());
  }
  clock.advance(1);
  EXPECT_EQ(ask({"PAIR", "1234", "A"}), "ERR\tnocode\n");
  EXPECT_EQ(exchange(l.port(), "TTV1\tHELLO\tB\n", true, "127.0.0.3"), "OK\tDen TV\n");
  std::lock_guard lk(sh->m);
  EXPECT_EQ(sh->pending->phone, "B");
}

// Wrong codes lock the whole TV out, longer each time, whatever address or name asks next; one
// wrong code locks nobody out. Before: a phone never seen before (any new address) skipped the
// lock-out and got a code and three guesses at once.
TEST_F(Server, WrongCodesLockEveryPhoneOutLongerEachTime) {
  auto hello = [&](const char* from, const std::string& name) {
    return exchange(l.port(), "TTV1\tHELLO\t" + name + "\n", true, from);
  };
  auto pair = [&](const char* from, const std::string& code, const std::string& name) {
    return exchange(l.port(), "TTV1\tPAIR\t" + code + "\t" + name + "\n", true, from);
  };
  ASSERT_EQ(ask({"HELLO", "A"}), "OK\tDen TV\n");
  for (auto wrong : {"1235", "", "12345"}) EXPECT_EQ(ask({"PAIR", wrong, "A"}), "ERR\tcode\n") << wrong;
  EXPECT_EQ(ask({"PAIR", "1234", "A"}), "ERR\tnocode\n");
  EXPECT_EQ(ask({"HELLO", "A"}), "ERR\twait\n");
  EXPECT_EQ(hello("127.0.0.4", "Pocket"), "ERR\twait\n") << "a new address waits too";
  clock.advance(59'999);
  EXPECT_EQ(hello("127.0.0.5", "guest"), "ERR\twait\n");
  clock.advance(1);
  // Only the address that asked for the code can weigh a guess against it.
  ASSERT_EQ(hello("127.0.0.4", "Pocket"), "OK\tDen TV\n");
  EXPECT_EQ(ask({"PAIR", "1234", "Pocket"}), "ERR\tnocode\n");
  for (auto wrong : {"0000", "0001", "0002"}) EXPECT_EQ(pair("127.0.0.4", wrong, "Pocket"), "ERR\tcode\n") << wrong;
  // The second lock-out is twice as long, for everyone.
  clock.advance(119'999);
  EXPECT_EQ(ask({"HELLO", "A"}), "ERR\twait\n");
  EXPECT_EQ(hello("127.0.0.6", "Tablet"), "ERR\twait\n");
  clock.advance(1);
  // A phone that types one wrong code tries again and pairs.
  ASSERT_EQ(hello("127.0.0.6", "Tablet"), "OK\tDen TV\n");
  EXPECT_EQ(pair("127.0.0.6", "4321", "Tablet"), "ERR\tcode\n");
  EXPECT_EQ(pair("127.0.0.6", "1234", "Tablet").substr(0, 3), "OK\t");
}

// Wrong codes count over codes, names and addresses until a phone pairs: a stranger buys no new
// tries with any of them. The code the third wrong one is made on stays for its phone while it
// has had only one, but a second during the lock-out ends it and counts toward the next. Before:
// each new address came with three tries of its own.
TEST_F(Server, NewCodesNamesAndAddressesBuyNoNewTries) {
  auto hello = [&](const char* from, const std::string& name) {
    return exchange(l.port(), "TTV1\tHELLO\t" + name + "\n", true, from);
  };
  auto pair = [&](const char* from, const std::string& code, const std::string& name) {
    return exchange(l.port(), "TTV1\tPAIR\t" + code + "\t" + name + "\n", true, from);
  };
  ASSERT_EQ(hello("127.0.1.1", "A"), "OK\tDen TV\n");
  EXPECT_EQ(pair("127.0.1.1", "0000", "A"), "ERR\tcode\n");
  EXPECT_EQ(pair("127.0.1.1", "0001", "A"), "ERR\tcode\n");
  clock.advance(121'000);  // A's code ran out; B, elsewhere, gets a new one, but not a new count
  ASSERT_EQ(hello("127.0.1.2", "B"), "OK\tDen TV\n");
  EXPECT_EQ(pair("127.0.1.2", "0002", "B"), "ERR\tcode\n");
  EXPECT_EQ(hello("127.0.1.3", "C"), "ERR\twait\n");
  EXPECT_EQ(pair("127.0.1.2", "0003", "B"), "ERR\tcode\n");
  EXPECT_EQ(pair("127.0.1.2", "1234", "B"), "ERR\tnocode\n");
  // After the lock-out the count goes on from B's miss during it: one more does not lock.
  clock.advance(60'000);
  ASSERT_EQ(ask({"HELLO", "C"}), "OK\tDen TV\n");
  EXPECT_EQ(ask({"PAIR", "0004", "C"}), "ERR\tcode\n");
  EXPECT_EQ(ask({"PAIR", "1234", "C"}).substr(0, 3), "OK\t");
  // And a pairing resets it too.
  ASSERT_EQ(ask({"HELLO", "D"}), "OK\tDen TV\n");
  EXPECT_EQ(ask({"PAIR", "0005", "D"}), "ERR\tcode\n");
  EXPECT_EQ(ask({"PAIR", "0006", "D"}), "ERR\tcode\n");
  EXPECT_EQ(ask({"PAIR", "1234", "D"}).substr(0, 3), "OK\t");
}

// Codes cancelled on the TV, or left to run out twice in a row, hold new codes off for every
// address, longer each time; a code that ran out after a used one does not. A Cancel ends only
// the code it names. Switching Phone Remote off and on ends the holds and the code on screen, and
// the next hold is as long as it would have been. Only a HELLO that made a code asks for a frame.
// Before: a phone never seen before skipped every hold, so each new address a stranger used
// brought its code back at once.
TEST_F(Server, CancelledAndUnusedCodesHoldEveryoneOffUntilTheUserSwitches) {
  std::atomic<int> wakes{0};
  {
    std::lock_guard lk(sh->m);
    sh->wake = [&] { ++wakes; };
  }
  auto hello = [&](const char* from, const std::string& name) {
    return exchange(l.port(), "TTV1\tHELLO\t" + name + "\n", true, from);
  };
  auto showing = [&] {
    std::lock_guard lk(sh->m);
    auto p = sh->code();
    return p ? std::pair(p->phone, p->serial) : std::pair(std::string(), uint64_t(0));
  };
  auto cancel = [&](uint64_t serial) {
    std::lock_guard lk(sh->m);
    return sh->cancel(serial);
  };
  auto held = [&]() -> std::string {
    std::lock_guard lk(sh->m);
    auto h = sh->hold();
    return !h ? "" : h->wrong_codes ? "wait" : "later";
  };
  EXPECT_EQ(hello("127.0.1.1", "s0"), "OK\tDen TV\n");
  const uint64_t first = showing().second;
  EXPECT_EQ(wakes.load(), 1) << "the new code asked for a frame";
  EXPECT_EQ(hello("127.0.1.1", "s1"), "ERR\tpending\n");
  EXPECT_EQ(hello("127.0.0.4", "Pocket"), "ERR\tpending\n") << "a code on screen stays whoever asks";
  // A slow phone: its code runs out, the next comes at once; the one after that runs out too.
  clock.advance(120'001);
  EXPECT_EQ(hello("127.0.0.4", "Pocket"), "OK\tDen TV\n");
  const uint64_t phones = showing().second;
  EXPECT_NE(phones, first);
  EXPECT_FALSE(cancel(first)) << "a Cancel of a code gone ends no other";
  EXPECT_EQ(showing().first, "Pocket");
  clock.advance(120'001);
  EXPECT_EQ(held(), "later");
  EXPECT_EQ(hello("127.0.1.2", "s2"), "ERR\tlater\n");
  clock.advance(59'999 - 1);  // the hold runs from the instant the code ran out
  EXPECT_EQ(hello("127.0.0.5", "Tablet"), "ERR\tlater\n");
  clock.advance(1);
  ASSERT_EQ(hello("127.0.1.3", "s3"), "OK\tDen TV\n");
  EXPECT_TRUE(cancel(showing().second));
  // The second hold is twice as long, for every address.
  clock.advance(119'999);
  EXPECT_EQ(hello("127.0.1.4", "s4"), "ERR\tlater\n");
  EXPECT_EQ(hello("127.0.0.4", "Pocket"), "ERR\tlater\n");
  clock.advance(1);
  ASSERT_EQ(hello("127.0.1.5", "s5"), "OK\tDen TV\n");
  EXPECT_EQ(wakes.load(), 4);
  // The user switches Phone Remote off and on: the stranger's code goes, the phone pairs at once.
  {
    std::lock_guard lk(sh->m);
    sh->lift();
  }
  EXPECT_EQ(showing().first, "");
  EXPECT_EQ(held(), "");
  ASSERT_EQ(hello("127.0.0.4", "Pocket"), "OK\tDen TV\n");
  EXPECT_EQ(exchange(l.port(), "TTV1\tPAIR\t1234\tPocket\n", true, "127.0.0.4").substr(0, 3), "OK\t");
  // The next hold is as long as the counts say: the third, four minutes.
  ASSERT_EQ(hello("127.0.1.6", "s6"), "OK\tDen TV\n");
  EXPECT_TRUE(cancel(showing().second));
  clock.advance(239'999);
  EXPECT_EQ(hello("127.0.1.7", "s7"), "ERR\tlater\n");
  clock.advance(1);
  EXPECT_EQ(hello("127.0.1.7", "s7"), "OK\tDen TV\n");
}

TEST_F(Server, PairingIssuesAKeySavesThePhoneFirstAndReplacesARepairedName) {
  ASSERT_EQ(ask({"HELLO", "my\tphone"}), "OK\tDen TV\n");
  auto r = send(l.local(), {"PAIR", "1234", "my\tphone"}, 2000ms);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0], "OK");
  EXPECT_TRUE(std::regex_match((*r)[1], std::regex("[0-9a-f]{32}")));
  EXPECT_EQ((*r)[2], "Den TV");
  const std::string key1 = (*r)[1];

  auto on_disk = Saved::load_from(sh->file);
  ASSERT_EQ(on_disk.phones.size(), 2u);
  EXPECT_EQ(on_disk.phones[0], (Pair{"my phone", key1, ""}));
  EXPECT_EQ(on_disk.phones[1].name, "old phone");
  {
    std::lock_guard lk(sh->m);
    EXPECT_EQ(sh->just_paired, "my phone");
    EXPECT_FALSE(sh->pending);
  }
  // The new key works; the code is spent.
  EXPECT_EQ(ask({"PAIR", "1234", "my phone"}), "ERR\tnocode\n");

  // Pairing "old phone" again replaces its entry and key and puts it first.
  ASSERT_EQ(ask({"HELLO", "old phone"}), "OK\tDen TV\n");
  auto again = send(l.local(), {"PAIR", "1234", "old phone"}, 2000ms);
  ASSERT_TRUE(again && again->size() == 3);
  on_disk = Saved::load_from(sh->file);
  ASSERT_EQ(on_disk.phones.size(), 2u);
  EXPECT_EQ(on_disk.phones[0], (Pair{"old phone", (*again)[1], ""}));
  EXPECT_EQ(on_disk.phones[1].name, "my phone");
  EXPECT_EQ(exchange(l.port(), "TTV1\tPLAY\t" + KEY + "\t5\n"), "ERR\tunpaired\n") << "the old key is gone";
}

TEST(RemoteListener, DroppedListenerRefusesWithin250ms) {
  auto sh = std::make_shared<Shared>();
  auto r = listen("127.0.0.1:0", sh, {});
  ASSERT_TRUE(r) << r.error();
  const uint16_t port = r->port();
  EXPECT_EQ(exchange(port, "TTV1\tNAME\n").substr(0, 3), "OK\t");
  { Listener gone = std::move(*r); }
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(testing::connect_to(port), -1);

  EXPECT_FALSE(listen("127.0.0.1:99999", sh, {}));
  EXPECT_FALSE(listen("nowhere:1", sh, {}));
  auto v6 = listen("[::1]:0", sh, {});
  if (v6) {
    EXPECT_TRUE(v6->local().starts_with("[::1]:"));
  }
}

// 200 connections from 50 peers (four each, the most one peer may have): the UI holds every NOW
// it receives until all connections have been decided, so the count does not depend on how fast
// connections arrive. Exactly the cap is served; the rest are closed unanswered.
TEST(RemoteListener, TwoHundredConnectionsNeverExceedTheCap) {
  auto sh = std::make_shared<Shared>();
  sh->saved.phones = {{"p", KEY, ""}};
  sh->ask_limit = 60s;
  auto held = std::make_shared<std::pair<std::mutex, std::vector<Ask>>>();
  auto r = listen("127.0.0.1:0", sh, [held](Ask a) {
    std::lock_guard lk(held->first);
    held->second.push_back(std::move(a));
  });
  ASSERT_TRUE(r) << r.error();
  auto held_now = [&] {
    std::lock_guard lk(held->first);
    return held->second.size();
  };
  std::atomic<int> answered{0}, closed{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 200; ++i)
    ts.emplace_back([&, i] {
      const std::string from = "127.0.1." + std::to_string(1 + i / MAX_PER_PEER);
      auto got = exchange(r->port(), "TTV1\tNOW\t" + KEY + "\n", true, from.c_str());
      (got == "OK\tx\n" ? answered : closed)++;
    });
  ASSERT_TRUE(testing::eventually([&] { return closed.load() + static_cast<int>(held_now()) == 200; }))
      << closed.load() << " closed, " << held_now() << " held";
  EXPECT_EQ(held_now(), static_cast<size_t>(MAX_CONNECTIONS));
  EXPECT_EQ(r->peak(), MAX_CONNECTIONS);
  {
    std::lock_guard lk(held->first);
    for (Ask& a : held->second) std::get<Ask::Now>(a.what).reply.send("OK\tx\n");
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(answered.load(), MAX_CONNECTIONS);
  EXPECT_EQ(closed.load(), 200 - MAX_CONNECTIONS) << "connections beyond the cap are closed unanswered";
  EXPECT_TRUE(testing::eventually([&] { return r->active() == 0; }));
}

// A NOW or PLAY the phone was told is "busy" (the UI was too slow) is over: the UI can no longer
// take it on, so a late PLAY never starts anything. One taken on in time is answered even when
// the answer comes after the limit.
TEST_F(Server, AnAnsweredRequestNeverActsLater) {
  {
    std::lock_guard lk(sh->m);
    sh->ask_limit = 200ms;
  }
  EXPECT_EQ(exchange(l.port(), "TTV1\tPLAY\t" + KEY + "\t7\n"), "ERR\tbusy\n");
  auto late = ch.second.try_recv();
  ASSERT_TRUE(late);
  EXPECT_FALSE(std::get<Ask::Play>(late->what).reply.claim()) << "the phone already heard \"busy\"";

  std::thread ui([&] {
    std::optional<Ask> a;
    while (!(a = ch.second.try_recv())) std::this_thread::sleep_for(1ms);
    auto& p = std::get<Ask::Play>(a->what);
    EXPECT_TRUE(p.reply.claim());
    std::this_thread::sleep_for(400ms);  // past the limit, but taken on in time
    p.reply.send("OK\tChannel 7\t\n");
  });
  EXPECT_EQ(exchange(l.port(), "TTV1\tPLAY\t" + KEY + "\t7\n"), "OK\tChannel 7\t\n");
  ui.join();
}

// Dropping a listener wakes its connections and waits for their threads: a NOW waiting for a UI
// that never answers and a connection that sent half a line are both over, their sockets closed,
// by the time the drop returns. Before: the threads were detached, and the NOW went on waiting for
// the UI (here ten minutes), so threads of the server could still run while the program exited.
TEST_F(Server, DroppingTheListenerEndsItsConnectionsFirst) {
  {
    std::lock_guard lk(sh->m);
    sh->ask_limit = std::chrono::minutes(10);
  }
  const int now_fd = testing::connect_to(l.port());
  const int half_fd = testing::connect_to(l.port(), "127.0.0.1", "127.0.0.3");
  ASSERT_GE(now_fd, 0);
  ASSERT_GE(half_fd, 0);
  const std::string now_line = "TTV1\tNOW\t" + KEY + "\n";
  ::send(now_fd, now_line.data(), now_line.size(), MSG_NOSIGNAL);
  ::send(half_fd, "TTV1\tNA", 7, MSG_NOSIGNAL);
  std::optional<Ask> held;  // kept unanswered: its sender is alive
  ASSERT_TRUE(testing::eventually([&] { return (held = ch.second.try_recv()).has_value(); }));
  ASSERT_TRUE(testing::eventually([&] { return l.threads() == 3; })) << l.threads();
  { Listener gone = std::move(l); }
  for (int fd : {now_fd, half_fd}) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1) << "the server still holds the connection";
    char buf[64];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    EXPECT_GE(n, 0);
    if (n > 0) {
      EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "ERR\tbusy\n");
    }
    ::close(fd);
  }
  EXPECT_FALSE(std::visit([](auto& w) { return w.reply.claim(); }, held->what)) << "the ended NOW can still act";
}

// A PAIR whose save is stuck on the disk (here: the one-writer-at-a-time lock of the file is held)
// holds no lock the UI takes each frame; the phone hears "OK" once the pairing is on disk.
TEST_F(Server, APairingSaveNeverHoldsTheLock) {
  ASSERT_EQ(ask({"HELLO", "A"}), "OK\tDen TV\n");
  std::string reply;
  std::thread phone;
  {
    std::lock_guard disk(sh->file_m);
    phone = std::thread([&] { reply = exchange(l.port(), "TTV1\tPAIR\t1234\tA\n"); });
    // The connection thread is now waiting to write; the record's lock stays free.
    ASSERT_TRUE(testing::eventually([&] {
      std::lock_guard lk(sh->m);
      return sh->saved.phones.size() == 2;
    }));
    for (int i = 0; i < 20; ++i) {
      std::unique_lock lk(sh->m, std::try_to_lock);
      EXPECT_TRUE(lk.owns_lock()) << "the lock is held while the file is written";
      std::this_thread::sleep_for(10ms);
    }
  }
  phone.join();
  EXPECT_TRUE(reply.starts_with("OK\t")) << reply;
  EXPECT_EQ(Saved::load_from(sh->file).phones.size(), 2u);
}

// A pairing that cannot be saved (the folder cannot be made) is not answered "OK": the phone
// would think itself paired until the TV restarts. The record is as before, the phone it would
// have replaced keeps its key, and no pairing is announced.
TEST_F(Server, APairingThatCannotBeSavedIsTakenBack) {
  {
    std::ofstream(dir / "full") << "x";
    std::lock_guard lk(sh->m);
    sh->file = dir / "full" / "data-remote.json";
  }
  for (const std::string phone : {"new phone", "old phone"}) {
    SCOPED_TRACE(phone);
    ASSERT_EQ(ask({"HELLO", phone}), "OK\tDen TV\n");
    EXPECT_EQ(ask({"PAIR", "1234", phone}), "ERR\tbusy\n");
    std::lock_guard lk(sh->m);
    EXPECT_EQ(sh->saved.phones, (std::vector<Pair>{{"old phone", KEY, ""}}));
    EXPECT_FALSE(sh->just_paired);
    EXPECT_FALSE(sh->pending);
    EXPECT_TRUE(sh->save_error);
  }
}

// Random and cut lines straight through `serve` over a socket pair: every run ends, and every
// answer is empty or one well-formed reply line.
TEST(RemoteServe, RandomAndCutLinesNeverCrashOrHang) {
  auto sh = std::make_shared<Shared>();
  testing::TempDir dir;
  sh->file = dir / "r-remote.json";
  sh->saved.phones = {{"p", KEY, ""}};
  AskFn ask = [](Ask a) {
    if (auto* n = std::get_if<Ask::Now>(&a.what)) n->reply.send("OK\tx\ty\n");
    // PLAY: the reply sender is dropped unanswered.
  };
  const std::vector<std::string> words = {"TTV1", "NAME", "HELLO", "PAIR", "NOW", "PLAY", KEY, "1234", "-1",
                                          "",     "\xff", "\r",    "ttv1", "\xc3\xa9", "99999999999999999999"};
  std::mt19937 rng(20261214);
  const std::regex reply("(OK(\t[^\t\n]*)*|ERR\t[a-z]+)\n");
  for (int i = 0; i < 2000; ++i) {
    std::string line;
    if (rng() % 4 == 0) {
      size_t n = rng() % 700;
      for (size_t k = 0; k < n; ++k) line += static_cast<char>(rng() % 256);
    } else {
      size_t n = rng() % 6;
      for (size_t k = 0; k < n; ++k) line += (k ? "\t" : "") + words[rng() % words.size()];
      if (rng() % 5) line += '\n';
      if (rng() % 7 == 0) line.resize(rng() % (line.size() + 1));
    }
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ::send(sv[0], line.data(), line.size(), MSG_NOSIGNAL);
    ::shutdown(sv[0], SHUT_WR);
    serve(sv[1], sh, ask);
    std::string got = testing::read_all(sv[0]);
    ::close(sv[0]);
    EXPECT_TRUE(got.empty() || std::regex_match(got, reply)) << i << ": " << got;
  }
}

}  // namespace
}  // namespace tulvitv::remote
