#pragma once
// Helpers of the phone-remote tests: raw loopback exchanges, a fake clock and tiny line servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "remote/remote.hpp"

namespace tulvitv::testing {

// Connects to 127.0.0.1:port (or another loopback host), from the loopback address `from` when
// given (so that one test can be several peers); -1 on failure.
inline int connect_to(uint16_t port, const char* host = "127.0.0.1", const char* from = nullptr) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (from) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &s.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, host, &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the peer sends until it closes (or 10 s pass).
inline std::string read_all(int fd) {
  std::string out;
  char buf[1024];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Sends `bytes` as they stand, then (when `close_write`) ends the sending side, and returns the
// whole answer; "" when the server closed without a byte.
inline std::string exchange(uint16_t port, const std::string& bytes, bool close_write = true,
                            const char* from = nullptr) {
  int fd = connect_to(port, "127.0.0.1", from);
  if (fd < 0) return "<refused>";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (close_write) ::shutdown(fd, SHUT_WR);
  std::string got = read_all(fd);
  ::close(fd);
  return got;
}

// A steady clock that only moves when told, and a wall clock (milliseconds since 1970) that moves
// with it and can also be set, as a user or a time server sets a computer's clock.
struct FakeClock {
  std::shared_ptr<std::atomic<int64_t>> ms = std::make_shared<std::atomic<int64_t>>(0);
  std::shared_ptr<std::atomic<int64_t>> wall_ms = std::make_shared<std::atomic<int64_t>>(1'800'000'000'000);
  remote::Clock::time_point base = remote::Clock::now();
  std::function<remote::Clock::time_point()> fn() const {
    return [ms = ms, base = base] { return base + std::chrono::milliseconds(ms->load()); };
  }
  std::function<int64_t()> wall_fn() const {
    return [w = wall_ms] { return w->load(); };
  }
  void advance(int64_t d) {
    *ms += d;
    *wall_ms += d;
  }
  // The wall clock alone is set forward (or back, for a negative `d`).
  void set_wall(int64_t d) { *wall_ms += d; }
  remote::Clock::time_point now() const { return base + std::chrono::milliseconds(ms->load()); }
};

// A host on a loopback address that answers every connection with `reply` after `delay`, after
// reading one line. Binds host:port (port 0: any) and serves until dropped. With a `gap`, the reply
// goes out one byte every `gap` (a host that trickles), and the answers the client hung up on
// before their last byte are counted.
class LineHost {
 public:
  LineHost(const char* host, uint16_t port, std::string reply, std::chrono::milliseconds delay = {},
           std::chrono::milliseconds gap = {})
      : reply_(std::move(reply)), delay_(delay), gap_(gap) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host, &a.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
          if (stop_) return;
          continue;
        }
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        char buf[512];
        std::string got;
        while (got.find('\n') == std::string::npos) {
          ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          got.append(buf, static_cast<size_t>(n));
        }
        std::this_thread::sleep_for(delay_);
        if (gap_.count() == 0) {
          ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        } else {
          size_t sent = 0;
          while (!stop_ && sent < reply_.size()) {
            std::this_thread::sleep_for(gap_);
            // The client's hang-up shows as the end of its side (or as a failed send).
            pollfd h{c, POLLIN, 0};
            if (::poll(&h, 1, 0) == 1 && ::recv(c, buf, sizeof buf, MSG_DONTWAIT) == 0) break;
            if (::send(c, reply_.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
            ++sent;
          }
          if (sent < reply_.size() && !stop_) ++hung_up_;
        }
        ::close(c);
      }
    });
  }
  ~LineHost() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }
  // With a `gap`: the answers the client hung up on before their last byte.
  int hung_up() const { return hung_up_; }

 private:
  std::string reply_;
  std::chrono::milliseconds delay_, gap_;
  std::atomic<int> hung_up_{0};
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tulvitv::testing
