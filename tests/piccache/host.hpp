#pragma once
// A local picture host for the picture-cache tests and benchmarks.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "piccache/piccache.hpp"
#include "piccache/pictures.hpp"
#include "support/local_server.hpp"
#include "support/wait.hpp"

namespace tulvitv::testing {

namespace pc = tulvitv::piccache;

// A picture host: every path answers as its handler says and every request is counted.
class Host {
 public:
  Host() {
    auto& s = server_.http();
    // Counted before the answer goes out, so a count read after a fetch is complete.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lk(lock_);
      ++hits_[req.path];
      agents_.push_back(req.get_header_value("User-Agent"));
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get("/big.png", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(png(1000, 1000), "image/png");
    });
    s.Get("/small.png", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(png(100, 50), "image/png");
    });
    // Many distinct pictures for the benchmarks and queue tests.
    s.Get(R"(/pic/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& r) {
      r.set_content(variant(std::stoi(req.matches[1]) % 64), "image/png");
    });
    // Held until `release` (or the host goes), to catch a fetch in the middle.
    s.Get("/held.png", [this](const httplib::Request&, httplib::Response& r) {
      tulvitv::testing::eventually([this] { return released_.load(); });
      r.set_content(png(50, 50), "image/png");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& r) {
      r.status = std::stoi(req.matches[1]);
    });
    // An error status whose body is a real picture.
    s.Get(R"(/status-picture/(\d+))", [](const httplib::Request& req, httplib::Response& r) {
      r.status = std::stoi(req.matches[1]);
      r.set_content(png(40, 40), "image/png");
    });
    // A picture whose length is announced twice over; the connection drops after the half.
    s.Get("/cut.png", [](const httplib::Request&, httplib::Response& r) {
      const std::string body = png(200, 200);
      r.set_content_provider(body.size() * 2, "image/png", [body](size_t, size_t, httplib::DataSink& sink) {
        sink.write(body.data(), body.size());
        return false;
      });
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& r) { r.set_content("", "image/png"); });
    s.Get("/html", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("<html>no</html>", "text/html");
    });
    // Bodies at the limit and one byte over, both with a picture's signature.
    s.Get("/exact", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(padded(pc::max_body), "image/png");
    });
    s.Get("/over", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(padded(pc::max_body + 1), "image/png");
    });
    s.Get("/bomb", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(jpeg_claiming(30'000, 20'000), "image/jpeg");
    });
    s.Get("/redirect", [this](const httplib::Request&, httplib::Response& r) {
      r.set_redirect(server_.url("/small.png"));
    });
    server_.start();
  }

  static std::string padded(size_t n) {
    std::string b = "\x89PNG\r\n\x1a\n";
    b.resize(n, '\0');
    return b;
  }

  ~Host() { release(); }

  // Encodes every picture of /pic/ now, so that the host answers at full speed afterwards.
  void warm() {
    for (int i = 0; i < 64; ++i) variant(i);
  }

  // One of 64 pictures of different widths, each encoded once.
  std::string variant(int i) {
    std::lock_guard lk(lock_);
    auto& p = variants_[i];
    if (p.empty()) p = png(400 + i, 240);
    return p;
  }
  void release() { released_ = true; }

  std::string url(const std::string& path) const { return server_.url(path); }
  int hits(const std::string& path) {
    std::lock_guard lk(lock_);
    return hits_[path];
  }
  std::vector<std::string> agents() {
    std::lock_guard lk(lock_);
    return agents_;
  }
  LocalServer& server() { return server_; }

 private:
  LocalServer server_;
  std::mutex lock_;
  std::map<std::string, int> hits_;
  std::vector<std::string> agents_;
  std::atomic<bool> released_{false};
  std::map<int, std::string> variants_;
};

}  // namespace tulvitv::testing
