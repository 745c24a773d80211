#pragma once
// Shared pieces of the worker-pool tests: a private cache folder with its environment, and a small
// scripted HTTP server on 127.0.0.1 whose routes each test writes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "api/partner.hpp"
#include "api/pool.hpp"
#include "support/temp.hpp"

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
  }
  ~Scripted() { stop(); }

  void start() {
    port = srv.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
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
};

// Waits for the next reply (at most `timeout`); nothing when none came.
inline std::optional<api::Resp> next(const api::Receiver<api::Resp>& rx,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (auto r = rx.try_recv()) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

}  // namespace tulvitv::pooltest
