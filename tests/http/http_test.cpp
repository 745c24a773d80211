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

using namespace tulvitv;

namespace {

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

std::string gzip(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, in.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A port on which nothing listens: bound, then closed again.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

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
    s.Get("/big", [](const httplib::Request&, httplib::Response& rs) {
      rs.set_content(std::string(50000, 'b'), "text/plain");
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

TEST_F(HttpClient, CapsBodyAndCountsInflatedBytes) {
  http::Request rq;
  rq.url = server.url("/big");
  rq.max_body = 1000;
  auto r = http::perform(rq);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.size(), 1000u);
  EXPECT_TRUE(r->truncated);

  rq.url = server.url("/gz");
  rq.max_body = 4096;
  r = http::perform(rq);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, std::string(4096, 'a'));
  EXPECT_TRUE(r->truncated);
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
