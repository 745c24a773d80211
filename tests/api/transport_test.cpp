// Provider calls against the fake provider on 127.0.0.1.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "api/readers.hpp"
#include "api/requests.hpp"
#include "api/transport.hpp"
#include "fake_provider.hpp"
#include "text.hpp"
#include "support/net.hpp"

using namespace tulvitv;
using namespace std::chrono;

namespace {
using tulvitv::testing::closed_port;

// A provider for one test; kept connections are closed before it stops.
struct Provider {
  // The server starts here because account() builds its address from server.base(), which has to
  // name a running server.
  explicit Provider(fake::Config c = {}) : server(std::move(c)) { server.start(); }
  // A destructor's body runs before its members are destroyed, so the connections go while the
  // server still stands. Setting the limit to 0 drops the idle ones; the old limit is read first
  // and put back, since it is shared by the tests that follow.
  ~Provider() {
    size_t keep = http::idle_connections();
    http::set_idle_connections(0);
    http::set_idle_connections(keep);
  }
  // The slash added to the address makes each call depend on Account trimming it. A password other
  // than the default is refused with a 401, which the wrong password test uses.
  api::Account account(std::string pass = "pass") const { return {server.base() + "/", "user", pass}; }
  fake::Server server;
};

}  // namespace

TEST(Transport, AnswersAreReadIntoRecords) {
  fake::Config c;
  c.channels = 26;
  c.categories = 4;
  Provider p(c);
  auto a = p.account();

  auto signin = api::get(a.api());
  // ASSERT rather than EXPECT, here and below: the next line dereferences the result, which holds
  // no value after a failure.
  ASSERT_TRUE(signin) << signin.error();
  EXPECT_EQ(api::s((*signin)["user_info"], "status"), "Active");

  auto live = api::get(a.api("get_live_streams"));
  ASSERT_TRUE(live);
  auto items = api::parse_items(*live, api::Kind::Live);
  ASSERT_EQ(items.size(), 26u);
  // Ids count from 1 while the list counts from 0, so index 6 holds id 7 and index 10 holds
  // channel 11.
  EXPECT_EQ(items[6].id, 7);                   // sent as a string
  EXPECT_EQ(items[10].provider_name, "Channel 11 HD");  // decoration removed
  EXPECT_EQ(items[12].provider_name, "Channel 13");     // empty name
  EXPECT_EQ(items[2].archive_days, 7);
  // The same list is fetched again as plain text and read by the other parser. Both ways must give
  // equal records, so a change to one parser's rules has to be made in the other too.
  auto text = api::get_text(a.api("get_live_streams"));
  ASSERT_TRUE(text);
  EXPECT_EQ(api::parse_items_text(*text, api::Kind::Live), items);

  auto cats = api::get(a.api("get_vod_categories"));
  ASSERT_TRUE(cats);
  EXPECT_EQ(api::parse_categories(*cats).size(), 4u);

  auto odd = api::get(a.api("get_series_info", {{"series_id", "5001"}}));
  ASSERT_TRUE(odd);
  auto d = api::parse_details(*odd, api::Kind::Series);
  ASSERT_EQ(d.seasons.size(), 3u);
  // The third entry is season 10: the number comes from the provider's data and is not the
  // position in the list.
  EXPECT_EQ(d.seasons[2].first, 10);
  EXPECT_EQ(d.cast, "D. Actor");

  auto epg = api::get(a.api("get_short_epg", {{"stream_id", "3"}, {"limit", "4"}}));
  ASSERT_TRUE(epg);
  auto progs = api::parse_epg(*epg);
  ASSERT_EQ(progs.size(), 4u);
  EXPECT_EQ(progs[0].title, "Programme 0 on channel 3");
}

// The expected text depends on the status and on whether the address carries an action. An address
// without one is the sign-in call, where 404 reads as a failed sign-in; with an action the same
// 404 is a server error. 401 and 403 are worded as denied access, and the other statuses here
// share the server error text.
TEST(Transport, StatusTexts) {
  struct Case {
    int status;
    bool action;
    std::string text;
  } cases[] = {
      {401, true, "Access denied by server (HTTP 401)"},
      {403, false, "Access denied by server (HTTP 403)"},
      {404, true, "Server error (HTTP 404)"},
      {404, false, std::string(api::kSignInFailed)},
      {500, true, "Server error (HTTP 500)"},
      {503, false, "Server error (HTTP 503)"},
      {429, true, "Server error (HTTP 429)"},
  };
  for (const auto& c : cases) {
    // Each row gets a provider of its own, because the status is fixed when the server is built
    // and the call count has to start from zero.
    fake::Config cfg;
    cfg.status = c.status;
    Provider p(cfg);
    auto a = p.account();
    auto r = api::get(c.action ? a.api("get_live_streams") : a.api());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.text) << c.status;
    EXPECT_EQ(p.server.api_calls(), 1) << "statuses are not retried";
  }
}

// The transfer itself succeeds here, so the failure can only come from reading the body as JSON.
// That counts as a final answer: the provider sees one call, unlike a refused connection, which is
// tried again.
TEST(Transport, HtmlWithStatus200IsInvalidDataWithoutRetry) {
  fake::Config cfg;
  cfg.html = true;
  Provider p(cfg);
  auto r = api::get(p.account().api("get_live_streams"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), api::kInvalidData);
  EXPECT_EQ(p.server.api_calls(), 1);
}

TEST(Transport, WrongPasswordIsNeverInTheText) {
  Provider p;
  auto r = api::get(p.account("s3cr3t-pw").api("get_live_streams"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Access denied by server (HTTP 401)");
  // The password is part of the address, so an error text that quoted the address would reveal it.
  // The .invalid domain is reserved and does not resolve, which makes this call fail before any
  // server is reached.
  auto dns = api::get("http://no-such-host.invalid/player_api.php?username=u&password=s3cr3t-pw");
  ASSERT_FALSE(dns);
  // Searching for only the start of the password also catches a text that shows it cut short.
  EXPECT_EQ(dns.error().find("s3cr3t"), std::string::npos);
}

// A refused connection on loopback fails almost at once, so nearly all the time measured is the
// pause before the second attempt. The lower bound of 800 ms shows that the pause took place; the
// upper one leaves room for a busy machine.
TEST(Transport, ClosedPortIsRetriedOnceAfterAPause) {
  std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/player_api.php?username=u&password=p";
  auto began = steady_clock::now();
  auto r = api::get(url);
  auto took = steady_clock::now() - began;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Could not reach the server (Connection Failed). Check your connection and try again.");
  EXPECT_GE(took, milliseconds(800));
  EXPECT_LT(took, milliseconds(5000));
}

TEST(Transport, UnresolvableNameIsNotRetried) {
  auto began = steady_clock::now();
  // get_once makes a single attempt and reports beside the result whether another is worthwhile,
  // so the decision can be checked directly rather than only through timing.
  auto once = api::get_once("http://no-such-host.invalid/player_api.php");
  ASSERT_FALSE(once.result);
  EXPECT_EQ(once.result.error(), "Could not reach the server (Dns Failed). Check your connection and try again.");
  EXPECT_FALSE(once.retry);
  auto r = api::get("http://no-such-host.invalid/player_api.php");
  ASSERT_FALSE(r);
  // The clock has run since before get_once, so the bound covers both calls together.
  EXPECT_LT(steady_clock::now() - began, milliseconds(800 * 2));
}

TEST(Transport, FailureWordsAndLostConnection) {
  struct Case {
    int code;
    const char* word;
  } cases[] = {
      {CURLE_URL_MALFORMAT, "Bad URL"},
      {CURLE_UNSUPPORTED_PROTOCOL, "Unknown Scheme"},
      {CURLE_COULDNT_RESOLVE_HOST, "Dns Failed"},
      {CURLE_COULDNT_CONNECT, "Connection Failed"},
      {CURLE_OPERATION_TIMEDOUT, "Connection Failed"},
      {CURLE_TOO_MANY_REDIRECTS, "Too Many Redirects"},
      {CURLE_WEIRD_SERVER_REPLY, "Bad Status"},
      {CURLE_PROXY, "Proxy failed to connect"},
      {CURLE_SSL_CONNECT_ERROR, "Network Error"},
      {CURLE_PEER_FAILED_VERIFICATION, "Network Error"},
  };
  // Only the code is set, so the word must follow from it alone. Several codes share one: a
  // refused connection and a timeout are both Connection Failed, and both TLS failures are Network
  // Error.
  for (const auto& c : cases) {
    http::Failure f;
    f.code = c.code;
    EXPECT_EQ(api::failure_word(f), c.word) << c.code;
  }
  // The same code gives Unknown Scheme in the table above. With this detail present the detail
  // itself is the answer, so the code alone does not settle the word.
  http::Failure insecure;
  insecure.code = CURLE_UNSUPPORTED_PROTOCOL;
  insecure.detail = "Insecure request attempted with https_only set";
  EXPECT_EQ(api::failure_word(insecure), insecure.detail);

  // A body that stops arriving: the answer began, so the text speaks of a lost connection, and
  // the call is worth a retry.
  httplib::Server srv;
  srv.Get("/player_api.php", [](const httplib::Request&, httplib::Response& rs) {
    // The library calls this provider repeatedly with the number of bytes sent so far. The first
    // call, at offset 0, sends three bytes of an array; the next comes with offset 3 and returns
    // false, so the closing chunk is never sent and the client sees a broken transfer.
    rs.set_chunked_content_provider("application/json", [](size_t off, httplib::DataSink& sink) {
      if (off == 0) {
        sink.write("[1,", 3);
        return true;
      }
      return false;  // drops the connection mid-body
    });
  });
  // Binding comes first so that the port is known before the thread starts; listening blocks,
  // hence the thread. The loop after it waits until the server runs, so neither the request nor
  // stop() can come too early.
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(milliseconds(1));
  auto once = api::get_once("http://127.0.0.1:" + std::to_string(port) + "/player_api.php?action=x");
  // The server is stopped and joined before any ASSERT: a failing one returns from the test at
  // once, and destroying a thread that is still joinable ends the whole program.
  srv.stop();
  t.join();
  ASSERT_FALSE(once.result);
  // Only the start and end of the text are checked; the failure word between the brackets is left
  // open.
  EXPECT_TRUE(once.result.error().starts_with("The connection to the server was lost ("))
      << once.result.error();
  EXPECT_TRUE(once.result.error().ends_with("). Check your connection and try again."));
  EXPECT_TRUE(once.retry);
}

TEST(Transport, SlowAnswerWithinTheReadTimeIsRead) {
  fake::Config cfg;
  cfg.slow_ms = 1200;
  Provider p(cfg);
  auto r = api::get(p.account().api("get_live_categories"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_array());
}

TEST(Transport, QuickJson) {
  // The time is joined with an ampersand when the address already has a query and with a question
  // mark when it has none, so the existing parameters stay intact.
  EXPECT_EQ(api::bust("http://h/x?a=1", 1234), "http://h/x?a=1&t=1234");
  EXPECT_EQ(api::bust("http://h/x", 1234), "http://h/x?t=1234");

  httplib::Server srv;
  // The handler fills these on a server thread. They are read only after t.join(), which orders
  // the writes before the reads without a lock.
  std::string seen_cache, seen_t;
  srv.Get("/s.json", [&](const httplib::Request& rq, httplib::Response& rs) {
    seen_cache = rq.get_header_value("Cache-Control");
    seen_t = rq.get_param_value("t");
    rs.set_content(R"({"ok":true})", "application/json");
  });
  // This body is cut-off JSON under status 200, while the next handler sends a plain 404. With the
  // closed port, that makes three kinds of failure, each of which must give an empty result.
  srv.Get("/bad.json", [](const httplib::Request&, httplib::Response& rs) { rs.set_content("{", "application/json"); });
  srv.Get("/gone.json", [](const httplib::Request&, httplib::Response& rs) { rs.status = 404; });
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(milliseconds(1));
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  auto ok = api::quick_json(base + "/s.json", 1 << 20);
  auto bad = api::quick_json(base + "/bad.json", 1 << 20);
  auto gone = api::quick_json(base + "/gone.json?x=1", 1 << 20);
  auto closed = api::quick_json("http://127.0.0.1:" + std::to_string(closed_port()) + "/s.json", 1 << 20);
  // This server is not inside a Provider, so its kept connections are dropped by hand, in the
  // order the destructor of Provider uses: close the idle ones, restore the limit, then stop.
  size_t keep = http::idle_connections();
  http::set_idle_connections(0);
  http::set_idle_connections(keep);
  srv.stop();
  t.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["ok"], true);
  EXPECT_EQ(seen_cache, "no-cache");
  EXPECT_FALSE(seen_t.empty());
  EXPECT_FALSE(bad);
  EXPECT_FALSE(gone);
  EXPECT_FALSE(closed);
}

// A valid body is handed on as it came; anything else is replaced byte by byte as the program's
// own UTF-8 reading does, on the edges of the encoding where checkers tend to differ.
TEST(Transport, ReadBodyReplacesInvalidUtf8) {
  http::Response r;
  // The byte FF can never occur in UTF-8. It becomes one U+FFFD, whose three bytes are EF BF BD,
  // and the text on both sides stays.
  r.body = "ok \xFF end";
  EXPECT_EQ(api::read_body(std::move(r)), "ok \xEF\xBF\xBD end");
  const std::string cases[] = {
      "",
      "plain",
      "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",  // each length's ends
      "\xC0\x80",          // overlong NUL
      "\xC1\xBF",          // overlong
      "\xE0\x9F\xBF",      // overlong three bytes
      "\xF0\x8F\xBF\xBF",  // overlong four bytes
      "\xED\xA0\x80",      // a surrogate
      "\xED\x9F\xBF",      // just below the surrogates
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE", "\xFF",
      "\x80", "a\xBF" "b",  // lone continuation bytes
      "\xE2\x82",           // cut short
      "\xE2\x82,\x82",      // cut by an ASCII byte
      std::string(70, 'x') + "\xE2\x82\xAC" + std::string(70, 'y') + "\xE2",  // past a vector's width
      std::string("nul\0inside", 11),
  };
  for (const std::string& c : cases) {
    http::Response rc;
    rc.body = c;
    // The expected text comes from text::valid_or_replaced rather than from the table, so the two
    // readers are held to each other: changing how one replaces bytes fails here. The body is
    // moved in, which is why each row fills a fresh Response and compares against c.
    EXPECT_EQ(api::read_body(std::move(rc)), text::valid_or_replaced(c)) << ::testing::PrintToString(c);
  }
}

// The sign-in answer is about a kilobyte: a huge one is refused after its own few MiB, not read
// toward the 512 MiB cap of catalogues, whether it comes plain (announced or streamed without a
// length) or as a small gzip body that inflates to 64 MiB. An answer within the cap still signs in.
TEST(Transport, SignInAnswerHasASmallCapOfItsOwn) {
  const std::string ok = R"({"user_info":{"auth":1,"status":"Active"},"server_info":{}})";
  // Deflate shrinks a run of equal bytes about a thousandfold, so these 64 MiB travel as some tens
  // of KiB. A limit on the bytes received would let them through; only counting the inflated bytes
  // refuses them.
  const std::string bomb = tulvitv::testing::gzip(std::string(size_t{64} << 20, ' '), 9);
  // Atomic because the server thread adds to it while the test reads it, before the server is
  // stopped.
  std::atomic<size_t> streamed{0};
  httplib::Server s;
  s.Get("/announced/player_api.php", [](const httplib::Request&, httplib::Response& rs) {
    // One byte over the cap, against the padded answer below, which is exactly at it: together
    // they fix the limit as inclusive.
    rs.set_content(std::string(api::kMaxSignInBody + 1, ' '), "application/json");
  });
  s.Get("/streamed/player_api.php", [&](const httplib::Request&, httplib::Response& rs) {
    // A chunked answer carries no length, so the client can only refuse it by counting as it
    // reads.
    rs.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      static const std::string piece(1 << 16, ' ');
      // Stops by itself at 256 MiB, should the client keep reading.
      if (streamed.fetch_add(piece.size()) > (size_t{256} << 20)) return false;
      // The result of the write is passed on, so the provider ends once the client has closed the
      // connection.
      return sink.write(piece.data(), piece.size());
    });
  });
  s.Get("/bomb/player_api.php", [&](const httplib::Request&, httplib::Response& rs) {
    rs.set_header("Content-Encoding", "gzip");
    rs.set_content(bomb, "application/json");
  });
  s.Get("/padded/player_api.php", [&](const httplib::Request&, httplib::Response& rs) {
    // Blanks after a JSON value are allowed, so the padding brings the answer to the full cap
    // without changing its meaning.
    rs.set_content(ok + std::string(api::kMaxSignInBody - ok.size(), ' '), "application/json");
  });
  const int port = s.bind_to_any_port("127.0.0.1");
  std::thread th([&] { s.listen_after_bind(); });
  while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // Each prefix is part of the account's address. Its last slash is trimmed before the file name
  // is added, so /bomb/ asks for /bomb/player_api.php.
  for (const char* path : {"/announced/", "/streamed/", "/bomb/"}) {
    SCOPED_TRACE(path);
    auto r = api::login({api::Account{base + path, "user", "pass"}});
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), api::kAnswerTooLarge);
  }
  // What the server wrote includes the socket buffers, which autotune up to tens of MiB on
  // loopback; an answer read toward the catalogue cap would reach the server's own 256 MiB stop.
  EXPECT_LT(streamed.load(), size_t{128} << 20) << "the streamed answer was read far past the sign-in cap";
  auto padded = api::login({api::Account{base + "/padded/", "user", "pass"}});
  EXPECT_TRUE(padded.result) << padded.result.error();
  s.stop();
  th.join();
}
