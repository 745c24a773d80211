// Self-update: the value readers, the manifest against a local server, the download address rule
// and the in-place replacement on a temporary copy.
#include "apppages/apppages.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <httplib.h>
#include <sodium.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/env.hpp"
#include "support/local_server.hpp"
#include "support/net.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using namespace tulvitv::apppages;
using nlohmann::json;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::LocalServer;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;
namespace fs = std::filesystem;
namespace tt = tulvitv::testing;

namespace {

// Hashes in one call and writes each byte as two digits, high half first, so 0xAB becomes "ab".
// The result is 64 lower-case characters, the form in which read_manifest is expected to give its
// checksums.
std::string sha256_hex(std::string_view bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The cast to unsigned char matters: std::toupper is undefined for negative values other than EOF,
// which a plain char may hold.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A manifest host: serves `body` with `status` at /m, and keeps the last request's target and
// headers.
struct ManifestHost {
  // Guards the fields below it. The handler runs on the server's side while the test thread
  // changes the answer or reads what was recorded.
  std::mutex m;
  std::string body = "{}";
  int status = 200;
  std::string content_type = "application/json";
  std::string target, cache_control, agent;
  LocalServer srv;  // last: it stops before what its handlers use goes

  ManifestHost() {
    srv.http().Get("/m", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lk(m);
      // The target is the raw path with its query, so the tests can check exactly how the address
      // was extended.
      target = req.target;
      cache_control = req.get_header_value("Cache-Control");
      agent = req.get_header_value("User-Agent");
      res.status = status;
      res.set_content(body, content_type);
    });
    srv.start();
  }
  // Sets the answer for the requests that follow. The status returns to 200 unless one is given,
  // so an earlier 404 or 500 does not carry over.
  void serve(std::string b, int st = 200) {
    std::lock_guard lk(m);
    body = std::move(b);
    status = st;
  }
  // Points KESTO_UPDATE_URL at the given address. The guard must be kept in a named local for as
  // long as checks should use that address; a discarded temporary would end at once.
  EnvGuard env(const std::string& url) const {
    return EnvGuard(platform::Env().set("KESTO_UPDATE_URL", url));
  }
};

// Gives the failure text, or an empty string on success, so comparing it with an expected message
// also fails when the call unexpectedly succeeds.
template <class T>
std::string err(const std::expected<T, std::string>& e) {
  return e ? std::string() : e.error();
}

// Runs one manual check to its end and returns the resulting state. The check finishes in the
// background, so the state is polled until it is no longer Checking.
Check::State check_once(const UpdatesPanel& p) {
  // Atomic because the callback may run on another thread than the one that polls the counter.
  std::atomic<int> repaints{0};
  p.check_now([&] { ++repaints; });
  Check::State s;
  EXPECT_TRUE(tt::eventually([&] {
    s = p.check->get();
    return !std::holds_alternative<Check::Checking>(s);
  }));
  // The state alone is not enough: the callback must also have run at least once, or the window
  // would not be told to draw the result.
  EXPECT_TRUE(tt::eventually([&] { return repaints.load() > 0; }));
  return s;
}

}  // namespace

// ---- readers ----------------------------------------------------------------------------------

TEST(Readers, VersionNumber) {
  struct {
    const char* text;
    int64_t want;
  } cases[] = {{"3.3.5", 30305}, {"3.10", 310}, {"1.2.3.4", 10203}, {"", 0},
               {" 3 . 3 . 6", 30306}, {"3.x.5", 30005}, {"+3.-1.0", 29900}};
  for (auto& c : cases) EXPECT_EQ(version_number(c.text), c.want) << c.text;
  // The version's text and number are separate constants, and this keeps them in step. A new
  // version must change both, as well as the user agent written out here and in the request test
  // below.
  EXPECT_EQ(version_number(version::kText), version::kNumber);
  EXPECT_EQ(http::kUserAgent, "KestoPlus-Desktop/3.3.5");
}

TEST(Readers, TextAndNum) {
  // One object holds every odd shape both readers may meet. Note that "fl" is a JSON number while
  // "fs" is the same number as a string, and that "t" and "f" are real booleans.
  json o = json::parse(R"({"s":" x ","n":"null","e":"","t":true,"f":false,"i":5,"fl":30306.7,
    "nul":null,"a":[1],"o":{},"plus":"+7","fs":"30306.7","big":"1e400","neg":"-1e400",
    "x":"x","huge":"99999999999999999999","nan":"nan","pm":"+-5","sp":" 12 "})");
  // Strings are trimmed, and booleans and numbers become their text. Empty strings, the word
  // "null", JSON null, arrays, objects and missing keys all count as absent.
  struct {
    const char* key;
    std::optional<std::string> text;
  } texts[] = {{"s", "x"},     {"n", std::nullopt},   {"e", std::nullopt},   {"t", "true"},
               {"f", "false"}, {"i", "5"},            {"fl", "30306.7"},     {"nul", std::nullopt},
               {"a", std::nullopt}, {"o", std::nullopt}, {"missing", std::nullopt}};
  for (auto& c : texts) EXPECT_EQ(text(o, c.key), c.text) << c.key;
  // A document that is not an object has no keys, so the reader answers "absent" instead of
  // throwing.
  EXPECT_EQ(text(json::array(), "s"), std::nullopt);

  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Numbers may be JSON numbers or strings. Fractions are cut off (30306.7 gives 30306), and
  // values out of range stop at the int64_t limits: "1e400" and a twenty-digit number both give
  // the maximum. "nan" reads as 0, while a double sign, a word or a boolean counts as absent.
  struct {
    const char* key;
    std::optional<int64_t> num;
  } nums[] = {{"plus", 7},  {"fs", 30306},        {"fl", 30306},          {"big", kMax},
              {"neg", std::numeric_limits<int64_t>::min()}, {"x", std::nullopt}, {"huge", kMax},
              {"nan", 0},   {"pm", std::nullopt}, {"sp", 12},             {"t", std::nullopt},
              {"i", 5},     {"missing", std::nullopt}};
  for (auto& c : nums) EXPECT_EQ(num(o, c.key), c.num) << c.key;
}

TEST(Readers, DownloadAddress) {
  // The match is exact and case-sensitive: a lower-case https scheme, a listed host, then the end,
  // a path, a query or port 443. User info, another port, an empty port, a trailing dot on the
  // host, or a listed name appearing only in the path or as the front of a longer host are
  // refused.
  struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://files.moxu.tv/x", true},
      {"https://files.moxu.tv:443/x", true},
      {"https://files.moxu.tv", true},
      {"https://files.moxu.tv?x=1", true},
      {"https://files.moxu.tv:8443/x", false},
      {"https://u@files.moxu.tv/x", false},
      {"http://files.moxu.tv/x", false},
      {"https://files.moxu.tv./x", false},
      {"https://FILES.moxu.tv/x", false},
      {"HTTPS://files.moxu.tv/x", false},
      {"https://evil.tv/files.moxu.tv", false},
      {"https://files.moxu.tv.evil.tv/x", false},
      {"https://files.moxu.tv:/x", false},
  };
  for (auto& c : cases) EXPECT_EQ(accepted_download(c.url), c.ok) << c.url;
  // Goes over the list itself, so a host added there is covered without a new row above.
  for (auto h : kDownloadHosts) EXPECT_TRUE(accepted_download("https://" + std::string(h) + "/p"));
}

// ---- the manifest -----------------------------------------------------------------------------

TEST(Manifest, ChecksAgainstALocalServer) {
  ManifestHost host;
  // The guard has to outlive the loop below, as each check reads the address from the environment.
  auto g = host.env(host.srv.url("/m"));
  // The part that makes a release installable here: address and checksum. Rows that leave out
  // either one expect "up", even though their version is newer.
  const std::string offer = R"("exeUrl":"https://files.moxu.tv/a","exeSha256":"AB")";
  // The running version is 30305, so an equal versionCode is "up" even when marked mandatory, and
  // 30306 is newer. A release is required if mandatory is true or the trimmed text "true" ("True"
  // and "yes" do not count), or if minSupportedVersionCode is above 30305. The last row is
  // well-formed JSON of over 11 MiB without an offer; it would read as "up" if its size were
  // accepted.
  struct Case {
    std::string body;
    int status;
    // "found", "found-required", "up", or the failure text.
    std::string want;
  } cases[] = {
      {R"({"versionCode":30305,"mandatory":true,)" + offer + "}", 200, "up"},
      {R"({"versionCode":"30306",)" + offer + "}", 200, "found"},
      {R"({"versionCode":30306.7,)" + offer + "}", 200, "found"},
      {R"({"versionCode":30306,"exeUrl":"https://files.moxu.tv/a"})", 200, "up"},
      {R"({"versionCode":30306,"exeSha256":"ab"})", 200, "up"},
      {R"({"versionCode":30306,"mandatory":"yes",)" + offer + "}", 200, "found"},
      {R"({"versionCode":30306,"mandatory":"True",)" + offer + "}", 200, "found"},
      {R"({"versionCode":30306,"mandatory":true,)" + offer + "}", 200, "found-required"},
      {R"({"versionCode":30306,"mandatory":" true ",)" + offer + "}", 200, "found-required"},
      {R"({"versionCode":30306,"minSupportedVersionCode":30305,)" + offer + "}", 200, "found"},
      {R"({"versionCode":30306,"minSupportedVersionCode":30306,)" + offer + "}", 200, "found-required"},
      {R"({"versionCode":30306,"packageName":"com.tulvitv ",)" + offer + "}", 200, "found"},
      {R"({"versionCode":30306,"packageName":"com.moxu.kestoplus",)" + offer + "}", 200, "found"},
      {R"({"versionCode":30306,"packageName":"com.tulvitv.x",)" + offer + "}", 200,
       "Couldn't check for updates: Manifest is for com.tulvitv.x"},
      {R"({"versionName":"9"})", 200, "Couldn't check for updates: Manifest has no versionCode"},
      {R"({"versionCode":"soon"})", 200, "Couldn't check for updates: Manifest has no versionCode"},
      {"{}", 404, "Couldn't check for updates: HTTP 404"},
      {"<html>hi</html>", 200, "Couldn't check for updates: Bad manifest"},
      {"[1,2]", 200, "Couldn't check for updates: Bad manifest"},
      {"{\"versionCode\":\"\xff\"}", 200, "Couldn't check for updates: Bad manifest"},
      {"{\"versionCode\":30306,\"pad\":\"" + std::string(11 << 20, 'x') + "\"}", 200,
       "Couldn't check for updates: Bad manifest"},
  };
  // One panel serves every row, so each check also starts from whatever state the previous one
  // left: found, up to date or failed.
  UpdatesPanel p;
  for (const auto& c : cases) {
    host.serve(c.body, c.status);
    Check::State s = check_once(p);
    std::string got;
    // Turns the state into the table's words; a failure is compared by its full message.
    if (auto* f = std::get_if<Check::Found>(&s)) got = f->release.required ? "found-required" : "found";
    else if (std::holds_alternative<Check::UpToDate>(s)) got = "up";
    else if (auto* e = std::get_if<Check::Failed>(&s)) got = e->message;
    else got = "other state";
    // Only the start of the body is printed, as the last one runs to more than eleven million
    // characters.
    EXPECT_EQ(got, c.want) << c.body.substr(0, 120);
  }
}

TEST(Manifest, ReadsEveryKey) {
  // Mixes the forms the readers must level out: padded text, upper-case checksums, a size given as
  // a string, a fractional size and a key nobody reads.
  json doc = json::parse(R"({"versionCode":30400,"versionName":" 3.4.0 ","apkUrl":"https://a/p.apk",
    "sizeBytes":"12","sha256":"ABCD","releaseNotes":"Notes\nmore","exeUrl":"https://files.moxu.tv/n",
    "exeSize":2.9,"exeSha256":"EF01","ignored":1})");
  auto r = read_manifest(doc);
  ASSERT_TRUE(r);
  // Compared as a whole value, so a key landing in the wrong field shows up too. Texts are
  // trimmed, checksums are lower-cased, "12" becomes 12 and 2.9 is cut to 2.
  Release want;
  want.version_name = "3.4.0";
  want.apk_url = "https://a/p.apk";
  want.sha256 = "abcd";
  want.release_notes = "Notes\nmore";
  want.exe_url = "https://files.moxu.tv/n";
  want.exe_sha256 = "ef01";
  want.version_code = 30400;
  want.size_bytes = 12;
  want.exe_size = 2;
  EXPECT_EQ(*r, want);
  // versionCode is the only key a manifest must have. A missing name reads as "?" and a missing
  // size as -1, which is also how replace_exe is told that no size is known.
  auto bare = read_manifest(json::parse(R"({"versionCode":1})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->version_name, "?");
  EXPECT_EQ(bare->size_bytes, -1);
  EXPECT_EQ(bare->exe_size, -1);
}

TEST(Manifest, RequestShapeAndTransportFailures) {
  ManifestHost host;
  host.serve(R"({"versionCode":1})");
  {
    // The address already has a query, so the time parameter is joined with "&"; the next block
    // has none and expects "?". regex_match covers the whole target, so exactly 13 digits must
    // follow and nothing after them.
    auto g = host.env(host.srv.url("/m?a=1"));
    ASSERT_TRUE(fetch_latest());
    // The lock lasts only to the end of this block. It must be gone before the next request, since
    // the handler takes the same mutex and would otherwise wait for ever.
    std::lock_guard lk(host.m);
    EXPECT_TRUE(std::regex_match(host.target, std::regex(R"(/m\?a=1&t=\d{13})"))) << host.target;
    EXPECT_EQ(host.cache_control, "no-cache");
    EXPECT_EQ(host.agent, "KestoPlus-Desktop/3.3.5");
  }
  {
    auto g = host.env(host.srv.url("/m"));
    ASSERT_TRUE(fetch_latest());
    std::lock_guard lk(host.m);
    EXPECT_TRUE(std::regex_match(host.target, std::regex(R"(/m\?t=\d{13})"))) << host.target;
  }
  // get_json always appends "?": a feed address with a query of its own gets a second one. (The
  // test server refuses such a target, so a bare socket answers this one.)
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one. getsockname then writes it back
    // into the same structure, from which the address for get_json is built.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::string head;
    // Answers a single connection. It reads up to the blank line that ends the request's headers,
    // because one recv may bring only part of them, and stops early if the client goes away.
    std::thread peer([&] {
      int c = ::accept(fd, nullptr, nullptr);
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, size_t(n));
      }
      // The length of 7 is that of the body [1,"x"]; changing the body means changing the number.
      const char* reply = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n[1,\"x\"]";
      ::send(c, reply, std::strlen(reply), MSG_NOSIGNAL);
      ::close(c);
    });
    auto v = get_json("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/f.json?a=1");
    // Joined before head is read, since the thread writes to it, and before the listening socket
    // is closed.
    peer.join();
    ::close(fd);
    ASSERT_TRUE(v) << err(v);
    EXPECT_EQ(*v, json::parse(R"([1,"x"])"));
    EXPECT_TRUE(std::regex_search(head, std::regex(R"(^GET /f\.json\?a=1\?t=\d{13} HTTP/1\.1\r\n)"))) << head;
    EXPECT_NE(head.find("Cache-Control: no-cache\r\n"), std::string::npos) << head;
  }
  host.serve("nope");
  // get_json reports a body it cannot parse in its own words; the check above shows "Bad manifest"
  // to the user for the same fault.
  EXPECT_EQ(err(get_json(host.srv.url("/m"))), "Bad JSON");
  host.serve("{}", 500);
  // The status is judged before the body: "{}" is valid JSON, yet the 500 decides.
  EXPECT_EQ(err(get_json(host.srv.url("/m"))), "HTTP 500");
  host.serve("\"just text\"");
  // Any JSON value is accepted at this level, even a bare string; the demand for an object comes
  // later, in the manifest check. On failure value_or gives JSON null, so the comparison fails
  // instead of throwing.
  EXPECT_EQ(get_json(host.srv.url("/m")).value_or(json()), "just text");

  // One row for each way to fail before any answer arrives. Names under .invalid are reserved
  // never to resolve, so the DNS row does not depend on the network.
  struct {
    std::string url;
    std::string want;
  } fails[] = {
      {"http://127.0.0.1:" + std::to_string(tt::closed_port()) + "/m", "Connection Failed"},
      {"", "Bad URL"},
      {"ftp://127.0.0.1/m", "Unknown Scheme"},
      {"http://no-such-host.invalid/m", "Dns Failed"},
  };
  for (const auto& f : fails) {
    // A fresh guard for each row, gone before the next one sets its own address.
    auto g = host.env(f.url);
    EXPECT_EQ(err(fetch_latest()), f.want) << f.url;
  }
}

TEST(Manifest, ProxiesInTheEnvironmentAreIgnored) {
  ManifestHost host;
  host.serve(R"({"versionCode":1})");
  auto g = host.env(host.srv.url("/m"));
  // Nothing listens at this port, so a request sent through any of these proxies would fail
  // instead of reaching the host.
  const std::string dead = "http://127.0.0.1:" + std::to_string(tt::closed_port());
  // Called on the spot, so the request is made while the variables are set and they are released
  // as soon as it returns, before anything is checked.
  auto r = [&] {
    // A deque builds its elements in place and does not move them as it grows, so the guard type
    // need not be movable.
    std::deque<tt::ProcessVar> proxies;  // every proxy names the closed port, with no exceptions
    for (const char* n : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      proxies.emplace_back(n, dead);
    // These are cleared because an exception for the loopback address would let the request
    // through even if proxies were obeyed.
    for (const char* n : {"no_proxy", "NO_PROXY"}) proxies.emplace_back(n, std::nullopt);
    return fetch_latest();
  }();
  EXPECT_TRUE(r) << err(r);
}

// ---- the automatic rule ----------------------------------------------------------------------

TEST(Updates, AutomaticCheckEveryFourHours) {
  ManifestHost host;
  host.serve(R"({"versionCode":1})");
  auto g = host.env(host.srv.url("/m"));
  UpdatesPanel p;
  // A fixed time in milliseconds. The clock is passed in, so four hours go by without waiting.
  const int64_t t0 = 1'800'000'000'000;
  // An empty result means that a check was started; a number is how many milliseconds to wait
  // before asking again.
  EXPECT_EQ(p.auto_check(t0, {}), std::nullopt);  // the first permitted frame checks at once
  // Four hours: 4 * 3600 * 1000 = 14,400,000 ms, counted from the moment the check began.
  EXPECT_EQ(p.next_auto_ms, t0 + 14'400'000);
  ASSERT_TRUE(tt::eventually([&] { return std::holds_alternative<Check::UpToDate>(p.check->get()); }));
  EXPECT_EQ(p.auto_check(t0 + 1, {}), 14'399'999);
  // Only 500 ms remain here, but the answer is raised to the least wait of one second.
  EXPECT_EQ(p.auto_check(t0 + 14'399'500, {}), 1000);
  // A due check waits while one runs, or while a release is offered.
  p.check->set(Check::Found{});
  // The four hours are over, yet the offered release holds the check back, so the panel is told to
  // ask again in a second.
  EXPECT_EQ(p.auto_check(t0 + 14'400'000, {}), 1000);
  // A clock set far back never asks for more than four hours' wait.
  p.check->set(Check::Failed{"x"});
  // Taken literally, the wait would be 114,400,000 ms, so the cap of four hours applies.
  EXPECT_EQ(p.auto_check(t0 - 100'000'000, {}), 14'400'000);
  EXPECT_EQ(p.auto_check(t0 + 14'400'000, {}), std::nullopt);
  // The next time is counted from this check: t0 + 14,400,000 + 14,400,000.
  EXPECT_EQ(p.next_auto_ms, t0 + 28'800'000);
  // Gives the check just started a chance to end before the host and the address guard go. Its
  // outcome does not matter here.
  tt::eventually([&] { return !std::holds_alternative<Check::Checking>(p.check->get()); });
}

// ---- in-place replacement ---------------------------------------------------------------------

namespace {

// A download host: /exe serves `payload`; /cut promises more than it sends, then drops the line.
struct DownloadHost {
  // The handlers read this without a lock, so it must not change once the server is running.
  std::string payload;
  // Counts the pieces handed to the endless answer, which lets a test tell how soon the client
  // stopped reading.
  std::atomic<int> endless_pieces{0};
  std::atomic<bool> release{false};
  LocalServer srv;
  explicit DownloadHost(std::string p) : payload(std::move(p)) {
    // No handler exists for any other path, so "/missing" gets the server's own 404.
    srv.http().Get("/exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload, "application/octet-stream");
    });
    // Without a length, for ever (the server gives up after 256 MiB).
    srv.http().Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t off, httplib::DataSink& sink) {
        // off is the number of bytes sent so far, and returning false breaks the answer off.
        if (off >= (size_t{256} << 20)) return false;
        ++endless_pieces;
        return sink.write(payload.data(), payload.size());
      });
    });
    // Half the file, then the rest once `release` is set (or after 20 s).
    srv.http().Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(payload.size(), "application/octet-stream",
                               [this](size_t off, size_t, httplib::DataSink& sink) {
                                 // The provider is called again with a growing offset: the first
                                 // call sends half, the second starts at that half and waits. The
                                 // time limit keeps the server thread from hanging if a test ends
                                 // without setting release.
                                 const size_t half = payload.size() / 2;
                                 if (off == 0) return sink.write(payload.data(), half);
                                 tt::eventually([this] { return release.load(); }, std::chrono::seconds(20));
                                 return sink.write(payload.data() + off, payload.size() - off);
                               });
    });
    // Its length, then a byte every 250 ms for as long as the client stays.
    srv.http().Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(payload.size(), "application/octet-stream",
                               [this](size_t off, size_t, httplib::DataSink& sink) {
                                 // Four bytes a second: a 200,000-byte payload would need about
                                 // 50,000 seconds, so only the client can end this in reasonable
                                 // time.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(250));
                                 return sink.write(payload.data() + off, 1);
                               });
    });
    srv.http().Get("/cut", [this](const httplib::Request&, httplib::Response& res) {
      // Announces twice the payload, sends it once, then fails on the second call. The client
      // holds every byte of the real file, and must still treat the download as broken.
      res.set_content_provider(payload.size() * 2, "application/octet-stream",
                               [this](size_t off, size_t, httplib::DataSink& sink) {
                                 if (off > 0) return false;
                                 sink.write(payload.data(), payload.size());
                                 return true;
                               });
    });
    // Started only once every handler is in place.
    srv.start();
  }
};

// A stand-in program file with known bytes and mode 0755.
fs::path make_exe(const fs::path& dir, const std::string& bytes = "old program") {
  fs::path exe = dir / "tulvitv";
  spit(exe, bytes);
  ::chmod(exe.c_str(), 0755);
  return exe;
}

}  // namespace

TEST(Replace, SwapsOnAMatchingChecksum) {
  std::string payload(300'000, '\0');
  // i * 31 alone repeats every 256 bytes; adding i >> 9 shifts the pattern every 512, so a lost,
  // repeated or misplaced block changes the content. Zero bytes occur too, which catches any
  // handling as C text.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31 + (i >> 9));
  DownloadHost host(payload);
  TempDir dir;
  fs::path exe = make_exe(dir.path());
  std::vector<uint64_t> seen;
  // The checksum is passed in upper case to show that the comparison ignores case.
  auto r = replace_exe(host.srv.url("/exe"), upper(sha256_hex(payload)), exe,
                       [&](uint64_t total) { seen.push_back(total); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(slurp(exe), payload);
  EXPECT_EQ(slurp(beside(exe, "old")), "old program");
  EXPECT_FALSE(fs::exists(beside(exe, "new")));
  EXPECT_FALSE(fs::exists(beside(exe, "lock"))) << "the update lock's file stayed beside the program";
  EXPECT_EQ(::access(exe.c_str(), X_OK), 0);
  struct stat st {};
  ::stat(exe.c_str(), &st);
  // The new file takes over the old one's mode exactly; the mask keeps the special bits in the
  // comparison along with the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_FALSE(seen.empty());
  // Progress is a running total, not the size of each piece: it rises strictly, by at most 64 KiB
  // a step, and ends at the full size.
  EXPECT_EQ(seen.back(), payload.size());
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_LE(seen[i] - seen[i - 1], 65536u);
  }

  // An old sibling from an earlier update is replaced; the leftovers go at the next start.
  spit(beside(exe, "new"), "stale");
  clean_after_update(exe);
  EXPECT_FALSE(fs::exists(beside(exe, "old")));
  EXPECT_FALSE(fs::exists(beside(exe, "new")));
  EXPECT_FALSE(fs::exists(beside(exe, "lock"))) << "the clean-up left its lock's file";
  EXPECT_EQ(slurp(exe), payload);
  clean_after_update(exe);  // nothing to remove: no harm
  // The suffix is added after the whole name, extension included, rather than replacing the
  // extension.
  EXPECT_EQ(beside("/a/X.exe", "new"), fs::path("/a/X.exe.new"));
}

// The update files belong to the program file: a copy that starts meanwhile (on another profile,
// so its claim does not stop it) leaves the download and its swap whole, and a second Install is
// refused rather than writing over it. Once no copy updates, the leftovers go.
TEST(Replace, AnUpdateUnderWayIsLeftToItsCopy) {
  std::string payload(400'000, 'u');
  DownloadHost host(payload);
  TempDir dir;
  fs::path exe = make_exe(dir.path());
  std::expected<void, std::string> r;
  // The thread writes r, so it may be read only after the join.
  std::thread install([&] { r = replace_exe(host.srv.url("/held"), sha256_hex(payload), exe, {}); });
  const bool halfway = tt::eventually([&] {
    std::error_code ec;
    // The error test is essential: while the file does not exist, file_size returns the largest
    // possible value, which would pass the comparison.
    return fs::file_size(beside(exe, "new"), ec) >= payload.size() / 2 && !ec;
  });
  // The half-way result is asserted only after the join below, because leaving the test while the
  // thread is still joinable would end the whole process.
  if (halfway) {
    clean_after_update(exe);
    EXPECT_TRUE(fs::exists(beside(exe, "new"))) << "another copy's start removed the download";
    // Uses the path that answers at once, so the refusal can come only from the update under way,
    // not from a stalled download.
    auto second = replace_exe(host.srv.url("/exe"), sha256_hex(payload), exe, {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "couldn't write beside the app (another copy of TulviTV is updating it)");
    EXPECT_TRUE(fs::exists(beside(exe, "new")));
  }
  host.release = true;
  install.join();
  ASSERT_TRUE(halfway);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(slurp(exe), payload);
  EXPECT_EQ(slurp(beside(exe, "old")), "old program");
  // The same call that left everything alone during the update now removes the leftovers.
  clean_after_update(exe);
  EXPECT_FALSE(fs::exists(beside(exe, "old")));
  EXPECT_FALSE(fs::exists(beside(exe, "new")));
  EXPECT_FALSE(fs::exists(beside(exe, "lock")));
}

TEST(Replace, FailuresLeaveTheProgramUntouched) {
  const std::string payload(200'000, 'p');
  DownloadHost host(payload);
  TempDir dir;
  const std::string good = sha256_hex(payload);
  // A folder nobody may write to: a read-only one, or for root (who may write anywhere) one
  // under /proc.
  fs::path ro = dir / "ro";
  fs::create_directories(ro);
  // The file is made before the folder is closed by the chmod below; afterwards it could not be
  // created.
  fs::path ro_exe = ::geteuid() == 0 ? fs::path("/proc/self/tulvitv") : make_exe(ro);
  ::chmod(ro.c_str(), 0555);

  // An empty path means a port where nobody listens. Messages are compared by their start, as the
  // part in brackets may carry details from the system or the HTTP library.
  struct Case {
    std::string name, path;
    std::string sha;
    std::string want_prefix;
    bool read_only = false;
    bool old_is_folder = false;
    // -1 means that no size was announced, so only the checksum judges the length. The payload has
    // 200,000 bytes; the rows with 199,999 and 200,001 are off by one on either side.
    int64_t size = -1;  // the manifest's size
    bool cancelled = false;  // Cancel was pressed
  } cases[] = {
      {"wrong checksum", "/exe", std::string(64, '0'), "the download didn't match its checksum"},
      {"cut midway", "/cut", good, "the download stopped ("},
      {"refused", "/missing", good, "the download failed (" + host.srv.url("/missing") + ": status code 404)"},
      {"no server", "", good, "the download failed ("},
      {"read-only folder", "/exe", good, "couldn't write beside the app (", true},
      // The program cannot be moved aside: a folder stands where the old sibling goes.
      {"rename refused", "/exe", good, "couldn't replace the app (", false, true},
      // The manifest's size: a longer or shorter answer stops at once (by its length, or at the
      // announced byte when it gives none); a size past the maximum is refused unasked.
      {"longer than announced", "/exe", good, "the download didn't match its size", false, false, 199'999},
      {"shorter than announced", "/exe", good, "the download didn't match its size", false, false, 200'001},
      {"endless past announced", "/endless", good, "the download didn't match its size", false, false, 1'000'000},
      {"announced too large", "/exe", good, "the download is too large (over 512 MB)", false, false,
       static_cast<int64_t>(kMaxProgramBytes) + 1},
      // A byte at a time ends below the floor (a small one here), not after the whole file.
      {"a byte at a time", "/trickle", good, "the download stopped (Timeout was reached)"},
      {"cancelled", "/trickle", good, std::string(kCancelled), false, false, -1, true},
  };
  // The pace is a process-wide setting, so the destructor puts the default back even when an
  // ASSERT leaves the test early. The four bytes a second from "/trickle" fall short of the pace
  // set here.
  struct PaceGuard {
    PaceGuard() { http::set_pace(http::Request::Pace{64, std::chrono::milliseconds(1000)}); }
    ~PaceGuard() { http::set_pace(std::nullopt); }
  } pace;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for each row, so every failure starts from the same old program.
    fs::path exe = c.read_only ? ro_exe : make_exe(dir.path());
    // The file inside keeps the folder from being empty, so neither a plain remove nor a rename
    // over it can clear the way.
    if (c.old_is_folder) spit(beside(exe, "old") / "keep", "x");
    std::string url = c.path.empty() ? "http://127.0.0.1:" + std::to_string(tt::closed_port()) + "/exe"
                                     : host.srv.url(c.path);
    std::atomic<bool> cancel{false};
    // Pressed once the download has brought its first byte.
    auto r = replace_exe(url, c.sha, exe, [&](uint64_t) { cancel = c.cancelled; }, c.size, &cancel);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.want_prefix)) << r.error();
    EXPECT_FALSE(fs::exists(beside(exe, "new")));
    EXPECT_FALSE(fs::exists(beside(exe, "lock")));
    // For root the program's path lies under /proc and no file was ever made there, so there is
    // nothing to compare.
    if (!c.read_only || ::geteuid() != 0) {
      EXPECT_EQ(slurp(exe), "old program");
    }
    // Cleared so that the rows after this one do not meet the same obstacle.
    if (c.old_is_folder) fs::remove_all(beside(exe, "old"));
  }
  ::chmod(ro.c_str(), 0755);
  // The announced 1,000,000 bytes are five pieces of 200,000. The margin up to 30 leaves room for
  // what the socket buffers take in after the client stops, still far from the 256 MiB the server
  // would send.
  EXPECT_LT(host.endless_pieces.load(), 30) << "the endless download read far past its announced size";
}

// The swap never leaves the program's path empty: watched through inotify, the program's name is
// never moved away or deleted, the new file arrives there in one rename, and the old program (the
// very file, same inode) stays beside it.
TEST(Replace, TheProgramPathIsNeverEmpty) {
  const std::string payload(100'000, 'n');
  DownloadHost host(payload);
  TempDir dir;
  fs::path exe = make_exe(dir.path());
  // Keeps the inode of the original, to tell the same file from a copy with equal bytes at the
  // end.
  struct stat before {};
  ASSERT_EQ(::stat(exe.c_str(), &before), 0);
  // Non-blocking, so the read loop below ends once the queue is empty instead of waiting for more
  // events.
  int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(in, 0);
  // The folder is watched, not the file, because moves and deletions of a name are reported with
  // that name by its folder. The watch begins after make_exe, so the file's own creation is not
  // among the events.
  ASSERT_GE(::inotify_add_watch(in, dir.path().c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_CREATE), 0);
  auto r = replace_exe(host.srv.url("/exe"), sha256_hex(payload), exe, {}, static_cast<int64_t>(payload.size()));
  ASSERT_TRUE(r) << r.error();
  std::vector<std::pair<uint32_t, std::string>> events;
  // Aligned because the bytes are read in place as inotify_event records.
  alignas(inotify_event) char buf[8192];
  for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;)
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      events.emplace_back(e->mask, e->len ? std::string(e->name) : std::string());
      // Records vary in length: a fixed head, then len bytes of name with zero padding. One read
      // can return several, so each step skips both parts.
      p += sizeof(inotify_event) + e->len;
    }
  ::close(in);
  const std::string name = exe.filename().string();
  bool arrived = false;
  for (const auto& [mask, who] : events) {
    // Events for the siblings are expected and passed over; only the program's own name is judged.
    if (who != name) continue;
    EXPECT_FALSE(mask & (IN_MOVED_FROM | IN_DELETE)) << "the program's name was emptied (mask " << mask << ")";
    arrived |= (mask & IN_MOVED_TO) != 0;
  }
  EXPECT_TRUE(arrived) << "the new file did not arrive in one rename";
  EXPECT_EQ(slurp(exe), payload);
  struct stat kept {};
  ASSERT_EQ(::stat(beside(exe, "old").c_str(), &kept), 0);
  // An equal inode rules out a copy. Since the name was not moved away either, the old file must
  // have gained its second name while still in place.
  EXPECT_EQ(kept.st_ino, before.st_ino) << "the old program itself stays beside";
  EXPECT_EQ(slurp(beside(exe, "old")), "old program");
}

// The job's thread starts the new version itself, whether or not the window is still up (it may
// have been dismissed with "Later"), and a start that fails ends the job with its own message.
TEST(Replace, InstallJobStartsTheNewVersion) {
  // A shell script that leaves a mark when it runs: $0 is its own path, so it creates the file
  // that beside(exe, "ran") names.
  const std::string payload = "#!/bin/sh\ntouch \"$0.ran\"\n";
  DownloadHost host(payload);
  TempDir dir;
  fs::path exe = make_exe(dir.path());
  Slot<WinJob::State> job;
  std::atomic<int> repaints{0};
  // Called directly on the test's thread, so the slot already holds the final state on return. The
  // same slot is used again by the later runs, each leaving its own outcome.
  run_install(job, [&] { ++repaints; }, host.srv.url("/exe"), sha256_hex(payload), exe);
  auto s = job.get();
  ASSERT_TRUE(std::holds_alternative<WinJob::Done>(s));
  EXPECT_EQ(std::get<WinJob::Done>(s).exe, exe);
  EXPECT_GE(repaints.load(), 2);  // progress, then the end
  EXPECT_EQ(slurp(exe), payload);
  // The started program is a process of its own and may still be running when the job is done, so
  // its mark is waited for.
  EXPECT_TRUE(tt::eventually([&] { return fs::exists(beside(exe, "ran")); }));

  // The swapped-in file keeps the old one's bits: without any execute bit it cannot start (not
  // even for root), and the job says so.
  TempDir other;
  fs::path plain = make_exe(other.path());
  ::chmod(plain.c_str(), 0644);
  // An empty repaint callback is accepted.
  run_install(job, {}, host.srv.url("/exe"), sha256_hex(payload), plain);
  s = job.get();
  ASSERT_TRUE(std::holds_alternative<WinJob::Failed>(s));
  EXPECT_EQ(std::get<WinJob::Failed>(s).message, "couldn't start the new version (Permission denied)");
  // The swap comes before the start, so a failed start still leaves the new version in place.
  EXPECT_EQ(slurp(plain), payload);
  EXPECT_FALSE(fs::exists(beside(plain, "ran")));

  // Errors from the replacement step reach the job's state word for word, without a prefix.
  run_install(job, {}, host.srv.url("/exe"), std::string(64, 'f'), exe);
  s = job.get();
  ASSERT_TRUE(std::holds_alternative<WinJob::Failed>(s));
  EXPECT_EQ(std::get<WinJob::Failed>(s).message, "the download didn't match its checksum");
  // The program's path is passed as an expected value; when it could not be found, that error
  // becomes the job's message.
  run_install(job, {}, host.srv.url("/exe"), "", std::unexpected("No such file or directory"));
  EXPECT_EQ(std::get<WinJob::Failed>(job.get()).message, "No such file or directory");
}
