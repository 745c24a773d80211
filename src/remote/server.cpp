// The TV side of the phone remote: line format, codes and keys, the one-shot reply, `serve` and
// the accept loop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

#include "platform/env.hpp"
#include "remote/remote.hpp"
#include "remote/sock.hpp"

namespace tulvitv::remote {

// ---- Line format ------------------------------------------------------------------------------

std::string message(const std::vector<std::string>& fs) {
  std::string out;
  for (size_t i = 0; i < fs.size(); ++i) {
    if (i) out += '\t';
    for (char c : fs[i]) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  out += '\n';
  return out;
}

std::vector<std::string> fields(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::vector<std::string> out;
  for (;;) {
    size_t tab = line.find('\t');
    out.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return out;
}

// ---- Codes and keys -----------------------------------------------------------------------------

bool system_random(std::span<unsigned char> out) {
  if (sodium_init() < 0) return false;
  randombytes_buf(out.data(), out.size());
  return true;
}

std::optional<std::string> new_code(const Random& random) {
  unsigned char b[2];
  if (!random(b)) return std::nullopt;
  unsigned v = (static_cast<unsigned>(b[0]) << 8 | b[1]) % 10000;
  char out[5];
  std::snprintf(out, sizeof out, "%04u", v);
  return std::string(out, 4);
}

std::optional<std::string> new_key(const Random& random) {
  unsigned char b[16];
  if (!random(b)) return std::nullopt;
  static constexpr char hexd[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out += hexd[c >> 4];
    out += hexd[c & 15];
  }
  sodium_memzero(b, sizeof b);
  return out;
}

// ---- One-shot reply ---------------------------------------------------------------------------------

namespace detail {
struct ReplyState {
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::string> line;
  bool sender_gone = false;
  bool claimed = false;   // the answerer took the request on: the receiver waits for its line
  bool gave_up = false;   // the receiver stopped waiting: the request must not act
};
}  // namespace detail

std::pair<ReplySender, ReplyReceiver> reply_channel() {
  auto st = std::make_shared<detail::ReplyState>();
  ReplySender s;
  ReplyReceiver r;
  s.st_ = st;
  r.st_ = st;
  return {std::move(s), std::move(r)};
}

ReplySender& ReplySender::operator=(ReplySender&& o) noexcept {
  if (this != &o) {
    ReplySender gone(std::move(*this));
    st_ = std::move(o.st_);
  }
  return *this;
}

ReplySender::~ReplySender() {
  if (!st_) return;
  {
    std::lock_guard lk(st_->m);
    st_->sender_gone = true;
  }
  st_->cv.notify_all();
}

bool ReplySender::claim() {
  if (!st_) return false;
  std::lock_guard lk(st_->m);
  if (st_->gave_up || st_->sender_gone) return false;
  st_->claimed = true;
  return true;
}

void ReplySender::send(std::string line) {
  if (!st_) return;
  {
    std::lock_guard lk(st_->m);
    if (st_->line || st_->sender_gone) return;
    st_->line = std::move(line);
    st_->sender_gone = true;  // one shot
  }
  st_->cv.notify_all();
}

ReplyReceiver::~ReplyReceiver() {
  if (!st_) return;
  std::lock_guard lk(st_->m);
  st_->gave_up = true;
}

std::optional<std::string> ReplyReceiver::wait(std::chrono::steady_clock::duration limit) {
  if (!st_) return std::nullopt;
  std::unique_lock lk(st_->m);
  auto answered = [&] { return st_->line.has_value() || st_->sender_gone; };
  if (!st_->cv.wait_for(lk, limit, answered)) {
    // Claimed in time: the answer is being made and comes (or the sender goes) shortly.
    if (st_->claimed) st_->cv.wait(lk, answered);
    else st_->gave_up = true;
  }
  return st_->line;
}

// ---- Shared state -------------------------------------------------------------------------------

Snapshot Shared::changed() {
  ++version;
  return Snapshot{saved, version, file};
}

std::expected<void, std::string> Shared::write(const Snapshot& snap) {
  std::expected<void, std::string> r;
  {
    std::lock_guard lk(file_m);
    if (snap.version <= written) return {};  // a newer record is already on disk
    r = snap.file.empty() ? snap.saved.save() : snap.saved.save_to(snap.file);
    if (r) written = snap.version;
  }
  std::lock_guard lk(m);
  if (r) save_error.reset();
  else save_error = r.error();
  return r;
}

std::optional<Pending> Shared::code() {
  if (!pending) return std::nullopt;
  if (now() > pending->expires) {
    pending.reset();
    return std::nullopt;
  }
  return pending;
}

// ---- serve ------------------------------------------------------------------------------------------

namespace {

using namespace std::chrono_literals;

constexpr size_t MAX_LINE = 512;
// Writing the reply.
constexpr auto IO_LIMIT = 3s;

bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

// A key is paired when it is not empty and equals a paired phone's key; every entry is compared so
// that the time taken says nothing about which one matched.
bool paired(const Saved& s, std::string_view key) {
  if (key.empty()) return false;
  bool hit = false;
  for (const auto& p : s.phones) hit |= same(p.key, key);
  return hit;
}

// A decimal signed 64-bit integer: an optional "+" or "-", digits, nothing else; overflow fails.
std::optional<int64_t> parse_id(std::string_view s) {
  const bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || s.front() == '+' || (plus && s.front() == '-')) return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// One line ending in LF within 512 bytes and `LINE_LIMIT` in all; nothing otherwise.
std::optional<std::string> read_request(int fd) {
  const auto until = Clock::now() + LINE_LIMIT;
  std::string got;
  char buf[MAX_LINE];
  while (got.size() < MAX_LINE) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    // Never read past the 512th byte, and never past the first LF.
    ssize_t n = ::recv(fd, buf, MAX_LINE - got.size(), MSG_PEEK);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    auto lf = std::memchr(buf, '\n', static_cast<size_t>(n));
    size_t take = lf ? static_cast<size_t>(static_cast<char*>(lf) - buf) + 1 : static_cast<size_t>(n);
    ssize_t m = ::recv(fd, buf, take, 0);
    if (m <= 0) return std::nullopt;
    got.append(buf, static_cast<size_t>(m));
    if (got.back() == '\n') {
      if (!platform::valid_utf8(got)) return std::nullopt;
      return got;
    }
  }
  return std::nullopt;
}

// Decides the reply to one request. Nothing: no reply at all (the random source failed). For NOW
// and PLAY with a paired key, `ask_out` receives the Ask to hand over once the lock is released.
// A PAIR that changed the record leaves in `save_out` the snapshot to write once the lock is gone.
std::optional<std::string> decide(Shared& sh, const std::vector<std::string>& f,
                                  std::optional<std::variant<Ask::Now, int64_t>>& ask_out,
                                  std::optional<Snapshot>& save_out) {
  std::lock_guard lk(sh.m);
  if (sh.damaged) return message({"ERR", "busy"});
  const size_t n = f.size();
  if (n < 2 || f[0] != "TTV1") return message({"ERR", "what"});
  const std::string& word = f[1];
  if (word == "NOW" || word == "PLAY") {
    const size_t want = word == "NOW" ? 3 : 4;
    if (n != want || !paired(sh.saved, f[2])) return message({"ERR", "unpaired"});
    if (word == "NOW") {
      ask_out.emplace(Ask::Now{});
    } else {
      auto id = parse_id(f[3]);
      if (!id) return message({"ERR", "nochannel"});
      ask_out.emplace(*id);
    }
    return std::string();
  }
  if (word == "NAME" && n == 2) return message({"OK", sh.saved.tv_name()});
  if (word == "HELLO" && n == 3) {
    const std::string& phone = f[2];
    auto p = sh.code();
    if (p && p->phone == phone) return message({"OK", sh.saved.tv_name()});
    const auto now = sh.now();
    if (sh.locked_until && now < *sh.locked_until) return message({"ERR", "wait"});
    std::string code;
    if (sh.fixed_code) {
      code = *sh.fixed_code;
    } else if (auto c = new_code(sh.random)) {
      code = std::move(*c);
    } else {
      sh.damaged = true;
      return std::nullopt;
    }
    sh.pending = Pending{std::move(code), phone, now + std::chrono::seconds(120)};
    return message({"OK", sh.saved.tv_name()});
  }
  if (word == "PAIR" && n == 4) {
    const std::string& code = f[2];
    const std::string& phone = f[3];
    auto p = sh.code();
    if (!p) return message({"ERR", "nocode"});
    // Both compared in full whatever the first says.
    const bool code_ok = same(p->code, code);
    const bool phone_ok = p->phone == phone;
    if (code_ok && phone_ok) {
      auto key = new_key(sh.random);
      if (!key) {
        sh.damaged = true;
        return std::nullopt;
      }
      sh.pending.reset();
      sh.misses = 0;
      std::erase_if(sh.saved.phones, [&](const Pair& e) { return e.name == phone; });
      sh.saved.phones.insert(sh.saved.phones.begin(), Pair{phone, *key, ""});
      save_out = sh.changed();
      sh.just_paired = phone;
      return message({"OK", *key, sh.saved.tv_name()});
    }
    if (++sh.misses > 2) {
      sh.pending.reset();
      sh.misses = 0;
      sh.locked_until = sh.now() + std::chrono::seconds(60);
    }
    return message({"ERR", "code"});
  }
  return message({"ERR", "what"});
}

void write_all(int fd, std::string_view s) {
  const auto until = Clock::now() + IO_LIMIT;
  while (!s.empty()) {
    ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return;
      continue;
    }
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void serve(int fd, const std::shared_ptr<Shared>& shared, const AskFn& ask) {
  sock::Fd guard(fd);
  sock::set_blocking(fd, false);  // reads and writes wait through poll, bounded in time
  auto line = read_request(fd);
  if (!line) return;
  std::optional<std::variant<Ask::Now, int64_t>> handover;
  std::optional<Snapshot> save;
  auto reply = decide(*shared, fields(*line), handover, save);
  // The new pairing reaches the disk before the phone hears of it; a failure is kept for the page.
  if (save) (void)shared->write(*save);
  if (!reply) return;
  if (handover) {
    auto [tx, rx] = reply_channel();
    Ask a;
    if (std::holds_alternative<Ask::Now>(*handover)) a.what = Ask::Now{std::move(tx)};
    else a.what = Ask::Play{std::get<int64_t>(*handover), std::move(tx)};
    Clock::duration limit;
    {
      std::lock_guard lk(shared->m);
      limit = shared->ask_limit;
    }
    if (ask) ask(std::move(a));
    else a = Ask{};  // nobody to ask: the sender goes at once
    auto got = rx.wait(limit);
    *reply = got ? *got : message({"ERR", "busy"});
  }
  write_all(fd, *reply);
  // Closing with unread bytes (anything after the first LF) would reset the connection and could
  // cost the peer the reply: end the sending side, then drop what already arrived.
  ::shutdown(fd, SHUT_WR);
  char sink[1024];
  for (int i = 0; i < 8 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
  }
}

// ---- listen -----------------------------------------------------------------------------------

Listener& Listener::operator=(Listener&& o) noexcept {
  if (this != &o) {
    Listener gone(std::move(*this));
    stop_ = std::move(o.stop_);
    active_ = std::move(o.active_);
    peak_ = std::move(o.peak_);
    local_ = std::move(o.local_);
    port_ = o.port_;
  }
  return *this;
}

Listener::~Listener() {
  if (stop_) stop_->store(true);
}

std::expected<Listener, std::string> listen(const std::string& address, std::shared_ptr<Shared> shared, AskFn ask) {
  auto sa = sock::parse(address);
  if (!sa) return std::unexpected(sa.error());
  int fd = ::socket(sa->ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  sock::Fd lfd(fd);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*sa), sock::len(*sa)) != 0 || ::listen(fd, 128) != 0)
    return std::unexpected("Could not listen on " + address + ": " + std::strerror(errno));
  sockaddr_storage bound{};
  socklen_t blen = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen) != 0)
    return std::unexpected(std::string("getsockname: ") + std::strerror(errno));
  if (!sock::set_blocking(fd, false)) return std::unexpected(std::string("fcntl: ") + std::strerror(errno));

  Listener l;
  l.stop_ = std::make_shared<std::atomic<bool>>(false);
  l.active_ = std::make_shared<std::atomic<int>>(0);
  l.peak_ = std::make_shared<std::atomic<int>>(0);
  l.local_ = sock::text(bound);
  l.port_ = sock::port(bound);

  // Connections being served per peer address (the address without the port).
  struct Peers {
    std::mutex m;
    std::map<std::string, int> n;
  };
  auto peers = std::make_shared<Peers>();
  auto loop = [fd = lfd.release(), stop = l.stop_, active = l.active_, peak = l.peak_, shared = std::move(shared),
               ask = std::move(ask), peers] {
    sock::Fd owned(fd);
    while (!stop->load()) {
      // Waiting in poll rather than sleeping lets a connection in at once; either way the stop
      // flag is looked at every 100 ms.
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      sockaddr_storage from{};
      socklen_t from_len = sizeof from;
      int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&from), &from_len, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      if (stop->load()) {
        ::close(c);
        break;
      }
      const std::string peer = sock::host(from);
      {
        std::lock_guard lk(peers->m);
        int& mine = peers->n[peer];
        if (mine >= MAX_PER_PEER) {
          ::close(c);
          continue;
        }
        ++mine;
      }
      auto leave = [peers, peer, active] {
        active->fetch_sub(1);
        std::lock_guard lk(peers->m);
        if (auto it = peers->n.find(peer); it != peers->n.end() && --it->second <= 0) peers->n.erase(it);
      };
      int now = active->fetch_add(1) + 1;
      if (now > MAX_CONNECTIONS) {
        leave();
        ::close(c);
        continue;
      }
      for (int seen = peak->load(); now > seen && !peak->compare_exchange_weak(seen, now);) {
      }
      try {
        std::thread([c, shared, ask, leave] {
          serve(c, shared, ask);
          leave();
        }).detach();
      } catch (const std::system_error&) {
        leave();
        ::close(c);
      }
    }
  };
  try {
    std::thread(std::move(loop)).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("Could not start the listener: ") + e.what());
  }
  return l;
}

}  // namespace tulvitv::remote
