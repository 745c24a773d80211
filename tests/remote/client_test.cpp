// The phone side: one request, and the sweep through its seam over 127.0.0.x only.
#include <gtest/gtest.h>

#include <set>

#include "remote/remote.hpp"
#include "remote_support.hpp"
#include "support/local_server.hpp"
#include "support/net.hpp"
#include "support/temp.hpp"

namespace tulvitv::remote {
namespace {

using namespace std::chrono_literals;
using testing::LineHost;

std::string addr(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace

// A found TV in a failure's words.
void PrintTo(const Found& f, std::ostream* os) { *os << f.addr << " " << f.name; }

namespace {

TEST(RemoteSend, ReadTimeOutIsNeverBelowFourSeconds) {
  LineHost late("127.0.0.1", 0, "OK\tslow\n", 3000ms);
  ASSERT_TRUE(late.ok());
  auto r = send(addr(late.port()), {"NAME"}, 2000ms);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (std::vector<std::string>{"OK", "slow"}));
}

// A host answering a byte every 250 ms takes 10 s over its line; one exchange with a 0.8 s
// time-out gives up on it by its deadline (0.8 s + 4 s) instead of waiting up to 4 s per byte.
TEST(RemoteSend, TheDeadlineBoundsAReplyThatTrickles) {
  LineHost slow("127.0.0.1", 0, "OK\t" + std::string(37, 's') + "\n", 0ms, 250ms);
  ASSERT_TRUE(slow.ok());
  auto r = send(addr(slow.port()), {"NAME"}, 800ms);
  ASSERT_FALSE(r) << "the whole trickled line was waited for";
  EXPECT_EQ(r.error(), "timed out");
  EXPECT_TRUE(testing::eventually([&] { return slow.hung_up() == 1; }));
}

TEST(RemoteSend, Replies) {
  struct Case {
    std::string reply;
    std::optional<std::vector<std::string>> want;
  } cases[] = {
      {"OK\tNews\tTitle\r\n", std::vector<std::string>{"OK", "News", "Title"}},
      {"OK\tcut off", std::vector<std::string>{"OK", "cut off"}},
      {"ERR\twhat\nmore after the line", std::vector<std::string>{"ERR", "what"}},
      {std::string(5000, 'x'), std::vector<std::string>{std::string(4096, 'x')}},
      {"OK\t\xff\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    LineHost h("127.0.0.1", 0, c.reply);
    ASSERT_TRUE(h.ok());
    auto r = send(addr(h.port()), {"NAME"}, 2000ms);
    if (c.want) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.want);
    } else {
      EXPECT_FALSE(r) << c.reply;
    }
  }
  EXPECT_FALSE(send(addr(testing::closed_port()), {"NAME"}, 2000ms));
  EXPECT_FALSE(send("not an address", {"NAME"}, 2000ms));
}

TEST(RemoteSend, TalksToTheServer) {
  auto sh = std::make_shared<Shared>();
  sh->saved.name = "Den TV";
  auto l = listen("127.0.0.1:0", sh, {});
  ASSERT_TRUE(l);
  auto r = send(l->local(), {"NAME"}, 800ms);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::string>{"OK", "Den TV"}));
}

// Four hosts on 127.0.0.2 to .5 sharing one port, as TVs on one /24 would. The port is also
// bound (not listening) on 127.0.0.1, so that no other test's server can take it there mid-sweep.
struct Sweeping : ::testing::Test {
  std::vector<std::unique_ptr<LineHost>> hosts;
  uint16_t port = 0;
  int blocker = -1;

  void TearDown() override {
    if (blocker >= 0) ::close(blocker);
  }
  bool block(uint16_t p) {
    if (blocker >= 0) ::close(blocker);
    blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(p);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }

  void SetUp() override {
    const std::pair<const char*, const char*> answers[] = {
        {"127.0.0.2", "OK\talpha\n"}, {"127.0.0.3", "OK\tZed\n"}, {"127.0.0.4", "OK\ta\tb\n"}, {"127.0.0.5", "ERR\twhat\n"}};
    for (int attempt = 0; attempt < 20 && hosts.size() != 4; ++attempt) {
      hosts.clear();
      port = 0;
      for (auto [host, reply] : answers) {
        auto h = std::make_unique<LineHost>(host, port, reply);
        if (!h->ok()) break;
        port = h->port();
        hosts.push_back(std::move(h));
      }
      if (hosts.size() == 4 && !block(port)) hosts.clear();
    }
    ASSERT_EQ(hosts.size(), 4u);
  }

  Sweep sweep(std::atomic<int>* started = nullptr) {
    Sweep s;
    // Any address that counts as "on a network"; the octets swept are loopback's.
    s.own_address = [] { return std::optional<std::string>("10.1.2.3"); };
    s.net = "127.0.0";
    s.port = port;
    if (started) s.may_start = [started](int) { return ++*started, true; };
    return s;
  }
};

TEST_F(Sweeping, ListsTheTvsAnsweringOneNameSortedByBytes) {
  std::atomic<int> started{0};
  auto r = scan(sweep(&started));
  ASSERT_TRUE(r) << r.error();
  const std::string p = ":" + std::to_string(port);
  EXPECT_EQ(*r, (std::vector<Found>{{"127.0.0.3" + p, "Zed"}, {"127.0.0.2" + p, "alpha"}}));
  EXPECT_EQ(started.load(), 254);
}

// A host that answers NAME a byte at a time holds the sweep no longer than its deadline and
// hides none of the TVs that answered at once; it is not listed, however its line would end.
TEST_F(Sweeping, AHostThatTricklesHidesNoTv) {
  LineHost slow("127.0.0.6", port, "OK\tSlowpoke" + std::string(28, '.') + "\n", 0ms, 250ms);
  ASSERT_TRUE(slow.ok());
  auto r = scan(sweep());
  ASSERT_TRUE(r) << r.error();
  const std::string p = ":" + std::to_string(port);
  EXPECT_EQ(*r, (std::vector<Found>{{"127.0.0.3" + p, "Zed"}, {"127.0.0.2" + p, "alpha"}}));
  EXPECT_TRUE(testing::eventually([&] { return slow.hung_up() == 1; })) << "the sweep waited for the whole line";
}

TEST_F(Sweeping, AHostWhoseThreadCannotStartIsSilent) {
  Sweep s = sweep();
  s.may_start = [](int d) { return d != 3; };
  auto r = scan(s);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].name, "alpha");
}

TEST_F(Sweeping, TheTestSettingPointsTheDefaultScanAtLoopback) {
  platform::Env e;
  e.set("KESTO_REMOTE_SWEEP", "127.0.0:" + std::to_string(port));
  testing::EnvGuard g(e);
  auto r = scan();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->size(), 2u);
}

TEST(RemoteScan, NoNetworkStartsNoThread) {
  for (std::optional<std::string> own : {std::optional<std::string>("127.0.0.1"), std::optional<std::string>("127.9.9.9"),
                                         std::optional<std::string>("0.0.0.0"), std::optional<std::string>("::1"),
                                         std::optional<std::string>("fe80::1"), std::optional<std::string>()}) {
    std::atomic<int> started{0};
    Sweep s;
    s.own_address = [own] { return own; };
    s.net = "127.0.0";
    s.port = static_cast<uint16_t>(testing::closed_port());
    s.may_start = [&](int) { return ++started, true; };
    auto r = scan(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), NO_NETWORK);
    EXPECT_EQ(started.load(), 0) << own.value_or("none");
  }
  // The test setting refuses anything but loopback.
  for (auto v : {"10.0.0", "192.168.1", "127.0", "127.0.0:0", "127.0.0:x"}) {
    platform::Env e;
    e.set("KESTO_REMOTE_SWEEP", v);
    testing::EnvGuard g(e);
    auto r = scan();
    ASSERT_FALSE(r) << v;
    EXPECT_EQ(r.error(), NO_NETWORK);
  }
}

}  // namespace
}  // namespace tulvitv::remote
