// The HTTP client against local servers on 127.0.0.1.
#include "http.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include "support/net.hpp"

using namespace tulvitv;

namespace {
using tulvitv::testing::closed_port;
using tulvitv::testing::gzip;

// A cpp-httplib server on an ephemeral port of 127.0.0.1, running on its own thread.
class LocalServer {
 public:
  LocalServer() = default;
  ~LocalServer() { stop(); }
  httplib::Server& srv() { return srv_; }
  void start() {
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    srv_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
};

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.srv();
    s.Get("/echo", [](const httplib::Request& rq, httplib::Response& rs) {
      std::string out = "ua=" + rq.get_header_value("User-Agent") +
                        ";x=" + rq.get_header_value("X-Test") +
                        ";auth=" + rq.get_header_value("Authorization");
      rs.set_content(out, "text/plain");
    });
    s.Post("/echo", [](const httplib::Request& rq, httplib::Response& rs) {
      rs.set_content(rq.get_header_value("Content-Type") + "|" + rq.body, "text/plain");
    });
    s.Get("/gz", [](const httplib::Request&, httplib::Response& rs) {
      rs.set_header("Content-Encoding", "gzip");
      rs.set_content(gzip(std::string(100000, 'a') + "end"), "text/plain");
    });
    // Sent as it stands with its length (the server compresses text types for a client that
    // accepts gzip, and a compressed body's length says nothing about the body).
    s.Get("/big", [](const httplib::Request&, httplib::Response& rs) {
      rs.set_content(std::string(50000, 'b'), "application/octet-stream");
    });
    s.Get("/bomb", [](const httplib::Request&, httplib::Response& rs) {
      static const std::string bomb = gzip(std::string(size_t{64} << 20, '\0'), 9);
      rs.set_header("Content-Encoding", "gzip");
      rs.set_content(bomb, "text/plain");
    });
    s.Get("/chunked", [](const httplib::Request&, httplib::Response& rs) {
      rs.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 100000) {
          sink.done();
          return true;
        }
        std::string piece(500, 'c');
        return sink.write(piece.data(), piece.size());
      });
    });
    s.Get("/status/(\\d+)", [](const httplib::Request& rq, httplib::Response& rs) {
      rs.status = std::stoi(rq.matches[1]);
      rs.set_content("status", "text/plain");
    });
    s.Get("/stall", [](const httplib::Request&, httplib::Response& rs) {
      rs.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("first", 5);
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        sink.done();
        return true;
      });
    });
    // An answer that trickles: a byte every 250 ms, for as long as the client stays.
    s.Get("/trickle", [](const httplib::Request&, httplib::Response& rs) {
      rs.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return sink.write("t", 1);
      });
    });
    // A slow answer that keeps moving: 100 pieces of 200 bytes, one every 25 ms (of a type the
    // server sends as it is: a compressor would hold such bytes back until the end).
    s.Get("/moving", [](const httplib::Request&, httplib::Response& rs) {
      rs.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 20000) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return sink.write(std::string(200, 'm').data(), 200);
      });
    });
    // A server that thinks before it answers, then sends the whole answer at once.
    s.Get("/thinks", [](const httplib::Request&, httplib::Response& rs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      rs.set_content(std::string(1000, 'k'), "text/plain");
    });
    s.Get("/redir/(\\d+)", [this](const httplib::Request& rq, httplib::Response& rs) {
      int n = std::stoi(rq.matches[1]);
      if (n == 0) {
        rs.set_content("arrived auth=" + rq.get_header_value("Authorization"), "text/plain");
        return;
      }
      rs.status = 302;
      rs.set_header("Location", "/redir/" + std::to_string(n - 1));
      rs.set_content("moved", "text/plain");
    });
    s.Get("/to-other", [this](const httplib::Request&, httplib::Response& rs) {
      rs.status = 301;
      rs.set_header("Location", other.url("/echo"));
    });
    s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& rs) {
      rs.status = 302;
      rs.set_header("Location", "ftp://127.0.0.1/file");
    });
    s.Post("/post-303", [](const httplib::Request&, httplib::Response& rs) {
      rs.status = 303;
      rs.set_header("Location", "/method");
    });
    s.Get("/method", [](const httplib::Request&, httplib::Response& rs) {
      rs.set_content("GET", "text/plain");
    });
    server.start();
    other.srv().Get("/echo", [](const httplib::Request& rq, httplib::Response& rs) {
      rs.set_content("other auth=" + rq.get_header_value("Authorization") +
                         ";cookie=" + rq.get_header_value("Cookie") +
                         ";x=" + rq.get_header_value("X-Test"),
                     "text/plain");
    });
    other.start();
  }

  void TearDown() override {
    // Close the kept connections first: the server's threads wait on open keep-alive connections.
    size_t keep = http::idle_connections();
    http::set_idle_connections(0);
    http::set_idle_connections(keep);
    server.stop();
    other.stop();
  }

  LocalServer server;
  LocalServer other;
};

TEST_F(HttpClient, SendsUserAgentAndHeadersAndPosts) {
  auto r = http::get(server.url("/echo"), {{"X-Test", "yes"}});
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "ua=KestoPlus-Desktop/3.3.5;x=yes;auth=");
  EXPECT_EQ(r->header("content-type"), "text/plain");

  auto p = http::post(server.url("/echo"), "a=1&b=2", "application/x-www-form-urlencoded");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->body, "application/x-www-form-urlencoded|a=1&b=2");
}

TEST_F(HttpClient, StatusesAreAnswersNotFailures) {
  for (int code : {200, 401, 404, 500, 503}) {
    auto r = http::get(server.url("/status/" + std::to_string(code)));
    ASSERT_TRUE(r) << code << " curl " << r.error().code << " " << r.error().detail;
    EXPECT_EQ(r->status, code);
  }
}

TEST_F(HttpClient, InflatesGzipBodies) {
  auto r = http::get(server.url("/gz"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.size(), 100003u);
  EXPECT_TRUE(r->body.ends_with("aend"));
}

// A body over the cap is a failure for every caller, whether its length was announced (refused
// before the body), streamed, or inflated from a small gzip body (a bomb); a body at the cap is not.
TEST_F(HttpClient, BodyOverTheCapIsAFailure) {
  struct Case {
    const char* path;
    size_t cap;
    bool sink;
    bool ok;
  } cases[] = {
      {"/big", 1000, false, false},      // Content-Length over the cap
      {"/big", 1000, true, false},
      {"/big", 50000, false, true},      // exactly at the cap
      {"/gz", 4096, false, false},       // inflated size counts
      {"/gz", 4096, true, false},
      {"/bomb", 1 << 20, false, false},  // 64 MiB of zeros in about 64 KiB
      {"/chunked", 1000, false, false},  // no length announced
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.path) + " cap " + std::to_string(k.cap) + (k.sink ? " sink" : ""));
    http::Request rq;
    rq.url = server.url(k.path);
    rq.max_body = k.cap;
    size_t seen = 0;
    if (k.sink) rq.on_body = [&](std::string_view piece) {
      seen += piece.size();
      return true;
    };
    auto r = http::perform(rq);
    if (k.ok) {
      ASSERT_TRUE(r) << r.error().detail;
      EXPECT_EQ(r->body.size(), k.cap);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, http::kTooLarge);
    EXPECT_EQ(r.error().status, 200);
    EXPECT_LE(seen, k.cap);
  }
}

// An answer of 400 or more never reaches a sink: the status is known before the first body byte,
// and the caller gets the status with no body.
TEST_F(HttpClient, ErrorBodiesNeverReachTheSink) {
  for (int code : {404, 500}) {
    SCOPED_TRACE(code);
    http::Request rq;
    rq.url = server.url("/status/" + std::to_string(code));
    bool called = false;
    rq.on_body = [&](std::string_view) {
      called = true;
      return true;
    };
    auto r = http::perform(rq);
    ASSERT_TRUE(r) << r.error().detail;
    EXPECT_EQ(r->status, code);
    EXPECT_FALSE(called);
    EXPECT_EQ(r->body_bytes, 0u);
  }
}

// The memory budget of all bodies held at once: a body that would pass it fails, and what a
// transfer held is given back when it ends.
TEST_F(HttpClient, BodiesStayWithinTheMemoryBudget) {
  http::set_body_budget(40000);
  http::Request rq;
  rq.url = server.url("/big");  // 50000 bytes
  auto r = http::perform(rq);
  http::set_body_budget(http::kBodyBudget);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, http::kTooLarge);
  http::set_body_budget(60000);
  for (int i = 0; i < 3; ++i) {
    auto again = http::perform(rq);
    ASSERT_TRUE(again) << "the budget was given back";
    EXPECT_EQ(again->body.size(), 50000u);
  }
  http::set_body_budget(http::kBodyBudget);
}

// A cancel scope stops every transfer of its thread, and `stop_all` is not tested here: it
// cannot be undone within a process.
TEST_F(HttpClient, CancelScopeStopsTransfersOfItsThread) {
  std::atomic<bool> flag{false};
  std::expected<http::Response, http::Failure> r;
  auto t0 = std::chrono::steady_clock::now();
  std::thread th([&] {
    http::CancelScope scope(&flag);
    r = http::get(server.url("/stall"));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  flag = true;
  th.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2400));
  http::CancelScope scope(&flag);
  auto refused = http::get(server.url("/echo"));
  ASSERT_FALSE(refused) << "a new transfer under a set flag never starts";
}

TEST_F(HttpClient, StreamsBodyAndStopsOnRequest) {
  http::Request rq;
  rq.url = server.url("/gz");
  size_t seen = 0;
  int pieces = 0;
  rq.on_body = [&](std::string_view piece) {
    seen += piece.size();
    ++pieces;
    return true;
  };
  auto r = http::perform(rq);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->body.empty());
  EXPECT_EQ(seen, 100003u);
  EXPECT_EQ(r->body_bytes, 100003u);

  seen = 0;
  rq.on_body = [&](std::string_view piece) {
    seen += piece.size();
    return false;
  };
  r = http::perform(rq);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->stopped);
  EXPECT_GT(seen, 0u);
  EXPECT_LT(seen, 100003u);
}

TEST_F(HttpClient, ReadSilenceFailsAfterAnswerArrived) {
  ASSERT_TRUE(http::get(server.url("/echo")));  // the stalled call below reuses this connection
  http::Request rq;
  rq.url = server.url("/stall");
  rq.read_timeout = std::chrono::milliseconds(1000);
  auto r = http::perform(rq);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_TRUE(r.error().answered);
  EXPECT_EQ(r.error().status, 200);
}

TEST_F(HttpClient, AnAnswerBelowItsPaceEndsAndAMovingOneGoesOn) {
  // The floor asks 64 bytes a second; the read time-out alone would let each of these run.
  const http::Request::Pace pace{64, std::chrono::milliseconds(1000)};
  struct Case {
    const char* path;
    size_t body;  // bytes of a complete answer; 0: the call fails as too slow
  } cases[] = {
      {"/trickle", 0},     // 4 bytes a second, never silent for long
      {"/moving", 20000},  // 8 KB a second over several windows
      {"/thinks", 1000},   // the wait before the answer is the read time-out's, not the floor's
  };
  for (const auto& c : cases) {
    http::Request rq;
    rq.url = server.url(c.path);
    rq.read_timeout = std::chrono::milliseconds(10000);
    rq.pace = pace;
    auto r = http::perform(rq);
    if (c.body == 0) {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error().code, CURLE_OPERATION_TIMEDOUT) << c.path;
      EXPECT_TRUE(r.error().too_slow) << c.path;
      EXPECT_TRUE(r.error().answered) << c.path;
      EXPECT_EQ(r.error().status, 200) << c.path;
    } else {
      ASSERT_TRUE(r) << c.path << ": " << r.error().detail;
      EXPECT_EQ(r->body.size(), c.body) << c.path;
    }
  }
  // The tests' replacement applies to a request that keeps the default floor.
  http::set_pace(pace);
  auto r = http::get(server.url("/trickle"));
  http::set_pace(std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().too_slow);
}

TEST_F(HttpClient, ClosedPortAndBadAddressKeepCurlCode) {
  auto r = http::get("http://127.0.0.1:" + std::to_string(closed_port()) + "/x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(r.error().answered);

  r = http::get("not an address");
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().answered);

  r = http::get("gopher://127.0.0.1/x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, CURLE_UNSUPPORTED_PROTOCOL);
}

TEST_F(HttpClient, FollowsRedirectsUpToTheLimit) {
  auto r = http::get(server.url("/redir/5"), {{"Authorization", "Bearer t"}});
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(r->body, "arrived auth=Bearer t");  // same origin keeps the header
  EXPECT_EQ(r->url, server.url("/redir/0"));

  r = http::get(server.url("/redir/6"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, CURLE_TOO_MANY_REDIRECTS);
}

TEST_F(HttpClient, CredentialsNeverFollowToAnotherOrigin) {
  auto r = http::get(server.url("/to-other"),
                     {{"Authorization", "Bearer secret"}, {"Cookie", "s=1"}, {"X-Test", "kept"}});
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(r->body, "other auth=;cookie=;x=kept");
}

TEST_F(HttpClient, RefusesRedirectToOtherSchemes) {
  auto r = http::get(server.url("/to-ftp"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_FALSE(r.error().answered);
}

TEST_F(HttpClient, PostBecomesGetAfter303) {
  auto r = http::post(server.url("/post-303"), "x=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "GET");
}

TEST_F(HttpClient, CancelStopsTransfer) {
  std::atomic<bool> cancel{true};
  http::Request rq;
  rq.url = server.url("/stall");
  rq.cancel = &cancel;
  auto r = http::perform(rq);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, CURLE_ABORTED_BY_CALLBACK);
}

TEST_F(HttpClient, ConcurrentCallsShareThePool) {
  http::set_idle_connections(2);
  std::vector<std::thread> ts;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 10; ++k)
        if (auto r = http::get(server.url("/big")); r && r->body.size() == 50000) ++ok;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), 80);
  EXPECT_EQ(http::idle_connections(), 2u);
  http::set_idle_connections(8);
}

TEST(HttpRules, Redirects) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"http://a.test/x", "http://b.test/y", true},
      {"http://a.test/x", "https://a.test/y", true},
      {"https://a.test/x", "https://b.test/y", true},
      {"https://a.test/x", "http://a.test/y", false},
      {"HTTPS://a.test/x", "Http://a.test/y", false},
      {"http://a.test/x", "ftp://a.test/y", false},
      {"http://a.test/x", "file:///etc/passwd", false},
      {"http://a.test/x", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(http::redirect_allowed(c.from, c.to), c.allowed) << c.to;
}

TEST(HttpRules, OriginsAndRedaction) {
  EXPECT_TRUE(http::same_origin("http://A.test/x", "http://a.test:80/y"));
  EXPECT_FALSE(http::same_origin("http://a.test/x", "http://a.test:8080/x"));
  EXPECT_FALSE(http::same_origin("http://a.test/x", "https://a.test/x"));
  EXPECT_FALSE(http::same_origin("http://a.test/x", "http://b.test/x"));

  EXPECT_EQ(http::redact("http://h.test:8080/player_api.php?username=u&password=p"),
            "http://h.test:8080/…");
  EXPECT_EQ(http::redact("http://u:p@h.test/live/u/p/1.ts"), "http://h.test/…");
  EXPECT_EQ(http::redact("https://h.test"), "https://h.test/");
  EXPECT_EQ(http::redact("::"), "(address)");
}

}  // namespace
