// The phone side of the remote: one request to a TV, and the sweep of the local /24 for TVs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/env.hpp"
#include "remote/remote.hpp"
#include "remote/sock.hpp"

namespace tulvitv::remote {

namespace {

using ms = std::chrono::milliseconds;

constexpr size_t MAX_REPLY = 4096;

std::string err_text(int err) { return std::strerror(err); }

int left_ms(Clock::time_point until) {
  auto l = std::chrono::duration_cast<ms>(until - Clock::now()).count();
  return l < 0 ? 0 : static_cast<int>(std::min<long long>(l, INT32_MAX));
}

}  // namespace

std::expected<std::vector<std::string>, std::string> send(const std::string& address,
                                                          const std::vector<std::string>& fs, ms timeout) {
  auto sa = sock::parse(address);
  if (!sa) return std::unexpected(sa.error());
  int raw = ::socket(sa->ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (raw < 0) return std::unexpected(err_text(errno));
  sock::Fd fd(raw);

  // One deadline bounds the whole exchange: connecting within the time-out, then writing and
  // the whole reply within the reply allowance (4 s, or the time-out when longer). A host that
  // answers a byte at a time can keep no caller, and no scan, waiting past it.
  const auto connect_until = Clock::now() + timeout;
  const auto until = connect_until + std::max<ms>(ms(4000), timeout);
  if (::connect(raw, reinterpret_cast<const sockaddr*>(&*sa), sock::len(*sa)) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(err_text(errno));
    for (;;) {
      pollfd p{raw, POLLOUT, 0};
      int r = ::poll(&p, 1, left_ms(connect_until));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return std::unexpected(err_text(errno));
      if (r == 0) return std::unexpected("timed out");
      break;
    }
    int soerr = 0;
    socklen_t sl = sizeof soerr;
    ::getsockopt(raw, SOL_SOCKET, SO_ERROR, &soerr, &sl);
    if (soerr) return std::unexpected(err_text(soerr));
  }
  int one = 1;
  ::setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // Write the whole request: within the time-out, and before the deadline.
  std::vector<std::string> all{"TTV1"};
  all.insert(all.end(), fs.begin(), fs.end());
  const std::string line = message(all);
  const auto write_until = std::min(Clock::now() + timeout, until);
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::send(raw, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{raw, POLLOUT, 0};
      int r = ::poll(&p, 1, left_ms(write_until));
      if (r == 0) return std::unexpected("timed out");
      if (r < 0 && errno != EINTR) return std::unexpected(err_text(errno));
      continue;
    }
    return std::unexpected(err_text(errno));
  }

  // Read up to the first LF within 4,096 bytes, all of it before the deadline.
  std::string got;
  char buf[8192];
  while (got.size() < MAX_REPLY) {
    pollfd p{raw, POLLIN, 0};
    int r = ::poll(&p, 1, left_ms(until));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::unexpected(err_text(errno));
    if (r == 0) return std::unexpected("timed out");
    ssize_t n = ::recv(raw, buf, std::min(sizeof buf, MAX_REPLY - got.size()), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::unexpected(err_text(errno));
    if (n == 0) break;
    got.append(buf, static_cast<size_t>(n));
    if (auto lf = got.find('\n'); lf != std::string::npos) {
      got.resize(lf + 1);
      break;
    }
  }
  if (got.empty()) return std::unexpected("unexpected end of file");
  if (!platform::valid_utf8(got)) return std::unexpected("invalid data");
  return fields(got);
}

std::optional<std::string> own_address() {
  int raw = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (raw < 0) return std::nullopt;
  sock::Fd fd(raw);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (::bind(raw, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  sockaddr_in doc{};
  doc.sin_family = AF_INET;
  doc.sin_port = htons(9);
  ::inet_pton(AF_INET, "192.0.2.1", &doc.sin_addr);
  // Connecting a UDP socket only picks the route; no packet leaves.
  if (::connect(raw, reinterpret_cast<sockaddr*>(&doc), sizeof doc) != 0) return std::nullopt;
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (::getsockname(raw, reinterpret_cast<sockaddr*>(&local), &len) != 0) return std::nullopt;
  return sock::host(local);
}

namespace {

// "a.b.c" with three octets 0-255 each.
bool octets3(std::string_view s, unsigned out[3]) {
  int i = 0;
  for (;;) {
    size_t dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    if (i >= 3 || part.empty() || part.size() > 3) return false;
    unsigned v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 255) return false;
    out[i++] = v;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return i == 3;
}

}  // namespace

std::expected<std::vector<Found>, std::string> scan() {
  Sweep s;
  if (auto v = platform::env().get("KESTO_REMOTE_SWEEP")) {
    // The test setting: loopback only, so that no test run ever sweeps a real network.
    std::string_view t = *v;
    uint16_t port = PORT;
    if (auto colon = t.find(':'); colon != std::string_view::npos) {
      unsigned p = 0;
      for (char c : t.substr(colon + 1)) p = (c >= '0' && c <= '9' && p < 65536) ? p * 10 + (c - '0') : 65536;
      if (p == 0 || p > 65535) return std::unexpected(NO_NETWORK);
      port = static_cast<uint16_t>(p);
      t = t.substr(0, colon);
    }
    unsigned o[3];
    if (!octets3(t, o) || o[0] != 127) return std::unexpected(NO_NETWORK);
    s.net = std::string(t);
    s.port = port;
    // The own address is not looked at when the octets are given; it only must say "network".
    s.own_address = [] { return std::optional<std::string>("10.0.0.1"); };
  } else {
    s.own_address = own_address;
  }
  return scan(std::move(s));
}

std::expected<std::vector<Found>, std::string> scan(Sweep sw) {
  auto own = sw.own_address ? sw.own_address() : std::nullopt;
  in_addr a{};
  if (!own || ::inet_pton(AF_INET, own->c_str(), &a) != 1) return std::unexpected(NO_NETWORK);
  const uint32_t h = ntohl(a.s_addr);
  if (h == 0 || (h >> 24) == 127) return std::unexpected(NO_NETWORK);
  unsigned o[3] = {h >> 24, (h >> 16) & 255, (h >> 8) & 255};
  if (sw.net && !octets3(*sw.net, o)) return std::unexpected(NO_NETWORK);
  const std::string prefix = std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + ".";

  std::mutex m;
  std::vector<Found> found;
  std::vector<std::thread> threads;
  threads.reserve(254);
  for (int d = 1; d <= 254; ++d) {
    if (sw.may_start && !sw.may_start(d)) continue;
    std::string addr = prefix + std::to_string(d) + ":" + std::to_string(sw.port);
    try {
      threads.emplace_back([addr, &m, &found, timeout = sw.timeout] {
        auto r = send(addr, {"NAME"}, timeout);
        if (!r || r->size() != 2 || (*r)[0] != "OK") return;
        std::lock_guard lk(m);
        found.push_back({addr, (*r)[1]});
      });
    } catch (const std::system_error&) {
      // A host whose thread cannot start is a silent host.
    }
  }
  for (auto& t : threads) t.join();
  std::lock_guard lk(m);
  std::stable_sort(found.begin(), found.end(), [](const Found& x, const Found& y) { return x.name < y.name; });
  return found;
}

}  // namespace tulvitv::remote
