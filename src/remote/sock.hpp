/*
 * Wraps the POSIX calls around sockets: a descriptor that closes itself, a blocking switch, and
 * conversion between text and socket addresses in both directions. Addresses travel as
 * sockaddr_storage, which has room for IPv4 and IPv6, and its family field decides which layout
 * the other helpers read. `parse` fills that field, and `len`, `port`, `host` and `text` treat
 * every family except AF_INET6 as IPv4.
 */
#pragma once
// Small socket helpers of the phone remote: an owned descriptor and numeric socket addresses.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

namespace tulvitv::remote::sock {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copying is off because two owners would each close the same number, which by then may belong
  // to another socket.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    // With -1 stored, the destructor skips the close, and the caller now has to do it.
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

inline bool set_blocking(int fd, bool blocking) {
  int fl = ::fcntl(fd, F_GETFL, 0);
  if (fl < 0) return false;
  // Changes the O_NONBLOCK bit alone; the other status flags are written back as read.
  fl = blocking ? (fl & ~O_NONBLOCK) : (fl | O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, fl) == 0;
}

inline socklen_t len(const sockaddr_storage& a) {
  return a.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// "a.b.c.d:port" or "[v6]:port", numeric only (no name lookups).
inline std::expected<sockaddr_storage, std::string> parse(std::string_view s) {
  sockaddr_storage out{};
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:8080"
  // splits into "[::1]" and "8080".
  size_t colon = s.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected("No port in the address " + std::string(s) + ".");
  std::string_view host = s.substr(0, colon), port_text = s.substr(colon + 1);
  unsigned port = 0;
  auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops at the first non-digit, so the end pointer is tested too: "80x" reads as 80
  // but is refused. Port 0 passes.
  if (ec != std::errc() || p != port_text.data() + port_text.size() || port > 65535 || port_text.empty())
    return std::unexpected("Bad port in the address " + std::string(s) + ".");
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&out);
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(static_cast<uint16_t>(port));
    std::string h(host.substr(1, host.size() - 2));
    if (::inet_pton(AF_INET6, h.c_str(), &a6->sin6_addr) != 1)
      return std::unexpected("Bad address " + std::string(s) + ".");
    return out;
  }
  auto* a4 = reinterpret_cast<sockaddr_in*>(&out);
  a4->sin_family = AF_INET;
  a4->sin_port = htons(static_cast<uint16_t>(port));
  std::string h(host);
  if (::inet_pton(AF_INET, h.c_str(), &a4->sin_addr) != 1) return std::unexpected("Bad address " + std::string(s) + ".");
  return out;
}

inline uint16_t port(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
}

// The numeric host alone ("10.1.2.3", "::1").
inline std::string host(const sockaddr_storage& a) {
  // Zero-filled, so a failed conversion gives an empty string.
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr, buf, sizeof buf);
  else
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a)->sin_addr, buf, sizeof buf);
  return buf;
}

inline std::string text(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET6) return "[" + host(a) + "]:" + std::to_string(port(a));
  return host(a) + ":" + std::to_string(port(a));
}

}  // namespace tulvitv::remote::sock
