#pragma once
// A cpp-httplib server on 127.0.0.1 with an ephemeral port, for tests that need a remote host.
// Handlers are registered before `start`; the server stops when the object goes.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "http.hpp"
#include "support/wait.hpp"

namespace tulvitv::testing {

class LocalServer {
 public:
  httplib::Server& http() { return server_; }

  // Binds, starts listening on its own thread and waits until the server accepts.
  void start() {
    // Without it small answers wait for the peer's delayed acknowledgement (tens of ms each).
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    eventually([this] { return server_.is_running(); });
  }

  ~LocalServer() {
    // The program's client keeps connections alive, and the server would wait for each of them
    // to go quiet before it stops: drop them first.
    size_t idle = http::idle_connections();
    http::set_idle_connections(0);
    http::set_idle_connections(idle);
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace tulvitv::testing
