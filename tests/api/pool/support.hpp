#pragma once
// Shared pieces of the worker-pool tests: a private cache folder with its environment, and a small
// scripted HTTP server on 127.0.0.1 whose routes each test writes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <fake_provider.hpp>

#include "api/partner.hpp"
#include "api/pool.hpp"
#include "support/temp.hpp"
#include "support/wait.hpp"

namespace tulvitv::pooltest {

// KESTO_DATA points into a fresh folder, so every cache file of the test lives there; the
// process-wide markers and the token slot start empty.
class CacheTest : public ::testing::Test {
 protected:
  explicit CacheTest(platform::Env extra = {}) : guard_(with_data(std::move(extra), dir_)) {
    api::reset_markers();
    api::reset_service_token();
  }

  std::filesystem::path cache() const { return dir_.path(); }

 private:
  static platform::Env with_data(platform::Env e, const testing::TempDir& d) {
    e.set("KESTO_DATA", (d.path() / "data.json").string());
    e.unset("KESTO_GUIDE_BASE");
    e.unset("KESTO_LISTS_BASE");
    return e;
  }

  testing::TempDir dir_;
  testing::EnvGuard guard_;
};

// A local server; routes are added before `start`. Many worker threads so that the server never
// limits how many calls run at once.
class Scripted {
 public:
  Scripted() {
    srv.new_task_queue = [] { return new httplib::ThreadPool(40); };
    // Connections stay open for many calls (as real servers keep them), but a stop does not wait
    // long for idle ones.
    srv.set_keep_alive_max_count(100000);
    srv.set_keep_alive_timeout(1);
    // The library listens with a backlog of 5, so a burst of a dozen connections loses some
    // and they come back only after a second: keep the socket to raise the backlog after bind.
    srv.set_socket_options([this](int sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      fd_ = sock;
    });
  }
  ~Scripted() { stop(); }

  void start() {
    port = srv.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    if (fd_ >= 0) ::listen(fd_, 128);
    thread_ = std::thread([this] { srv.listen_after_bind(); });
    while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    if (srv.is_running()) srv.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  httplib::Server srv;
  int port = -1;

 private:
  std::thread thread_;
  int fd_ = -1;
};

// The synthetic provider's answers served by a `Scripted` server (which keeps its connections
// and takes bursts of them): for runs with many calls.
struct QuickProvider {
  explicit QuickProvider(fake::Config c) : cfg(std::move(c)) {
    s.srv.Get("/player_api.php", [this](const httplib::Request& rq, httplib::Response& rs) {
      auto id = [&](const char* k) { return std::atoll(rq.get_param_value(k).c_str()); };
      const std::string body = fake::answer(cfg, s.port, rq.get_param_value("action"), id);
      rs.set_content(body, "application/json");
    });
    s.srv.Get("/xmltv.php", [this](const httplib::Request&, httplib::Response& rs) {
      std::string body;
      fake::xmltv(cfg, [&](std::string_view piece) { body += piece; });
      rs.set_content(body, "application/xml");
    });
    s.start();
  }
  api::Account account() const { return {s.base(), cfg.username, cfg.password}; }

  fake::Config cfg;
  Scripted s;
};

// Waits for the next reply (at most `timeout`: by default only a hang ends the wait); nothing when
// none came.
inline std::optional<api::Resp> next(const api::Receiver<api::Resp>& rx,
                                     std::chrono::milliseconds timeout = testing::patience()) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (auto r = rx.try_recv()) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

}  // namespace tulvitv::pooltest
