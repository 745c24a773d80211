// The What's New changelog: reading rules, failures and the loader's one fetch, against a local
// server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "apppages/apppages.hpp"
#include "platform/env.hpp"
#include "support/local_server.hpp"
#include "support/net.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using namespace tulvitv::apppages;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::LocalServer;

namespace {

// Serves `body` with `status` at /c.json and counts the requests.
struct ChangelogHost {
  // Guards `body` and `status`: the handler reads them on the server's thread while the test
  // changes them through serve(). `hits` is atomic and needs no lock.
  std::mutex m;
  std::string body = "{}";
  int status = 200;
  std::atomic<int> hits{0};
  LocalServer srv;  // last: it stops before what its handlers use goes

  ChangelogHost() {
    // Registered before start(), so the route exists before the first request. The count goes up
    // whatever the status, so failed fetches are counted too.
    srv.http().Get("/c.json", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      std::lock_guard lk(m);
      res.status = status;
      res.set_content(body, "application/json");
    });
    srv.start();
  }
  // Changes body and status under one lock, so a reply never pairs the new body with the old
  // status.
  void serve(std::string b, int st = 200) {
    std::lock_guard lk(m);
    body = std::move(b);
    status = st;
  }
  EnvGuard env() const { return EnvGuard(platform::Env().set("KESTO_CHANGELOG_URL", srv.url("/c.json"))); }
};

// Gives an empty string on success, because calling error() on an expected that holds a value is
// undefined. A fetch that wrongly succeeds then simply fails the comparison with the wanted
// message.
std::string err(const std::expected<std::vector<ChangeRelease>, std::string>& e) {
  return e ? std::string() : e.error();
}

}  // namespace

TEST(Changelog, ReadingRulesAndFailures) {
  ChangelogHost host;
  auto g = host.env();
  using V = std::vector<std::pair<std::string, std::string>>;

  // An item without "text" is skipped and its release kept; "null" dates read as empty; numbers
  // count as their text; a release without "release" or without any usable pair is skipped.
  host.serve(R"({"releases":[
      {"release":"March 2026","dates":"null","lead":" Faster guide ","versions":[
          {"version":"3.3.6","text":"Guide opens faster"},{"version":"3.3.5"},{"version":34,"text":"x"}]},
      {"dates":"May","versions":[{"version":"1","text":"a"}]},
      {"release":"Empty","versions":[{"text":"no version"}]},
      {"release":"Not a list","versions":{"version":"1","text":"a"}},
      "junk",
      {"release":"Old","dates":"Jan 1 – Jan 9","versions":[{"version":"3.0.0","text":"First"}]}]})");
  auto r = fetch_changelog();
  ASSERT_TRUE(r) << err(r);
  // Six entries go in and two come out, in their original order. This is an ASSERT because the
  // next lines index both.
  ASSERT_EQ(r->size(), 2u);
  // The lead loses its outer spaces, the number 34 becomes the text "34", and 3.3.5, which has no
  // text, leaves no pair behind.
  EXPECT_EQ((*r)[0], (ChangeRelease{"March 2026", "", "Faster guide", V{{"3.3.6", "Guide opens faster"}, {"34", "x"}}}));
  EXPECT_EQ((*r)[1], (ChangeRelease{"Old", "Jan 1 – Jan 9", "", V{{"3.0.0", "First"}}}));

  // With status 200, everything that yields no usable release gives the same message: an empty
  // list, an object in place of the list, a bare array, or no JSON at all. Any other status listed
  // here is reported by its number, with no word about the body.
  struct {
    const char* body;
    int status;
    const char* want;
  } fails[] = {
      {R"({"releases":[{"versions":[{"version":"1","text":"a"}]},{"release":"r","versions":[]}]})", 200, "Bad changelog"},
      {R"({"releases":[]})", 200, "Bad changelog"},
      {R"({"releases":{"release":"r"}})", 200, "Bad changelog"},
      {R"([{"release":"r","versions":[{"version":"1","text":"a"}]}])", 200, "Bad changelog"},
      {"<html>not json</html>", 200, "Bad changelog"},
      {"{}", 500, "HTTP 500"},
      {"{}", 404, "HTTP 404"},
  };
  for (const auto& f : fails) {
    host.serve(f.body, f.status);
    EXPECT_EQ(err(fetch_changelog()), f.want) << f.body;
  }
  // Transport failures pass through unchanged.
  {
    // Overrides the host's address for this block only; nothing listens on the port.
    EnvGuard closed(platform::Env().set("KESTO_CHANGELOG_URL",
                                        "http://127.0.0.1:" + std::to_string(tulvitv::testing::closed_port()) + "/c.json"));
    EXPECT_EQ(err(fetch_changelog()), "Connection Failed");
  }
  // Without the variable, the maker's file host (only asked for its address here).
  const platform::Env kept = platform::env();
  // Swaps the whole environment by hand, so it must be put back by hand. The check in between is
  // an EXPECT, which lets the test run on to the restoring line; an ASSERT would return before it.
  platform::set_env(platform::Env());
  EXPECT_EQ(changelog_url(), "https://files.moxu.tv/changelog.json");
  platform::set_env(kept);
}

TEST(Changelog, AnAddressWithAQueryStillGetsTheTimeAppended) {
  // The test server refuses a target with two "?", so a bare socket answers.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind() picks a free one. getsockname() then writes the chosen
  // port back into `a` for the address used below.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::listen(fd, 1);
  // Must hold the buffer's size on entry; getsockname() overwrites it.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // Written by the peer thread and read by the test only after join(), so it needs no lock.
  std::string head;
  // The reply needs its own thread because fetch_changelog() blocks until it has an answer. The
  // socket already listens, so a connection made before accept() waits in the queue.
  std::thread peer([&] {
    int c = ::accept(fd, nullptr, nullptr);
    char buf[4096];
    // TCP may deliver the request head in several pieces, so this reads until the blank line that
    // ends it, or until the client closes or an error comes.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, size_t(n));
    }
    const std::string body = R"({"releases":[{"release":"r","versions":[{"version":"1","text":"a"}]}]})";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
    ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(c);
  });
  EnvGuard g(platform::Env().set("KESTO_CHANGELOG_URL",
                                 "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/c.json?a=1"));
  auto r = fetch_changelog();
  // Joined before the ASSERT below, which may return early: destroying a thread that is still
  // joinable ends the whole program.
  peer.join();
  ::close(fd);
  ASSERT_TRUE(r) << err(r);
  // The time is appended with a second "?" and not "&", so "/c.json?a=1" is requested as
  // "/c.json?a=1?t=" and thirteen digits.
  EXPECT_TRUE(std::regex_search(head, std::regex(R"(^GET /c\.json\?a=1\?t=\d{13} HTTP/1\.1\r\n)"))) << head;
}

TEST(Changelog, TheLoaderFetchesOnceUntilARetry) {
  ChangelogHost host;
  auto g = host.env();
  host.serve("{}", 500);
  WhatsNew w;
  // Atomic because the repaint callback may run on a thread other than the test's.
  std::atomic<int> repaints{0};
  auto repaint = [&] { ++repaints; };
  EXPECT_FALSE(w.get(repaint));  // loading
  // The outcome must be stored before repaint is called: the get() that follows the first repaint
  // already expects it.
  ASSERT_TRUE(tulvitv::testing::eventually([&] { return repaints.load() == 1; }));
  auto failed = w.get(repaint);
  ASSERT_TRUE(failed);
  EXPECT_EQ(std::get<std::string>(*failed), "HTTP 500");
  // Later calls show the same outcome without asking again, even once the server has one.
  host.serve(R"({"releases":[{"release":"r","versions":[{"version":"3.3.6","text":"a"}]}]})");
  for (int i = 0; i < 5; ++i) w.get(repaint);
  // Gives a mistaken second request time to reach the server before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(host.hits.load(), 1);
  EXPECT_TRUE(std::holds_alternative<std::string>(*w.get(repaint)));

  w.retry();
  // retry() only leaves the result empty here; the get() after it supplies the repaint callback
  // for the second fetch.
  EXPECT_FALSE(w.result->get());
  w.get(repaint);
  ASSERT_TRUE(tulvitv::testing::eventually([&] { return repaints.load() == 2; }));
  auto list = w.get(repaint);
  ASSERT_TRUE(list);
  ASSERT_TRUE(std::holds_alternative<std::vector<ChangeRelease>>(*list));
  EXPECT_EQ(std::get<std::vector<ChangeRelease>>(*list)[0].versions[0].first, "3.3.6");
  // One request for the failure and one for the retry.
  EXPECT_EQ(host.hits.load(), 2);
}

TEST(Layout, SwitchesArePresenceOnly) {
  {
    // An empty value and "0" both switch the layout on, since only the presence of the variable
    // counts.
    EnvGuard g(platform::Env().set("KESTO_TV", "").set("KESTO_PHONE", "0"));
    EXPECT_TRUE(tv());
    EXPECT_TRUE(phone());
  }
  // The braces matter: with parentheses this line would declare a function named g, and no guard
  // would exist.
  EnvGuard g{platform::Env()};
  EXPECT_FALSE(tv());
  EXPECT_FALSE(phone());
}
