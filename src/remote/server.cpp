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
#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <system_error>
#include <thread>

#include "platform/env.hpp"
#include "platform/threads.hpp"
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

std::function<void()> ReplyReceiver::ender() const {
  return [st = st_] {
    if (!st) return;
    {
      std::lock_guard lk(st->m);
      st->sender_gone = true;
    }
    st->cv.notify_all();
  };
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

namespace {

// `base` doubled `times - 1` times, at most `most`.
std::chrono::seconds doubled(std::chrono::seconds base, int times, std::chrono::seconds most) {
  const int shift = std::clamp(times - 1, 0, 30);
  return std::min(base * (int64_t(1) << shift), most);
}

// The smallest count whose doubled wait is the longest one.
int count_at_most(std::chrono::seconds base, std::chrono::seconds most) {
  int n = 1;
  while (doubled(base, n, most) < most) ++n;
  return n;
}

bool running(const std::optional<Clock::time_point>& until, Clock::time_point now) { return until && now < *until; }

// Counts stop growing here: the waits stopped doubling long before.
constexpr int COUNT_CAP = 64;

// A code ended unused at `at` (cancelled, or ran out after another that ran out): no new code for
// a while, longer each time.
void hold_from(Shared& sh, Clock::time_point at) {
  sh.holds = std::min(sh.holds + 1, COUNT_CAP);
  const auto until = at + doubled(HOLD, sh.holds, HOLD_MAX);
  if (!sh.held_until || *sh.held_until < until) sh.held_until = until;
  sh.guard_changed = true;
}

}  // namespace

Snapshot Shared::changed() {
  ++version;
  saved.guard = guard();
  guard_changed = false;
  return Snapshot{saved, version, file};
}

Guard Shared::guard() {
  Guard g;
  g.lockouts = lockouts;
  g.misses = misses;
  g.holds = holds;
  g.runouts = runouts;
  g.at = wall();
  const auto t = now();
  auto on_wall = [&](const std::optional<Clock::time_point>& until) -> std::optional<int64_t> {
    if (!running(until, t)) return std::nullopt;
    return g.at + std::chrono::ceil<std::chrono::milliseconds>(*until - t).count();
  };
  g.locked_until = on_wall(locked_until);
  g.held_until = on_wall(held_until);
  return g;
}

void Shared::restore(const Guard& g) {
  const auto t = now();
  if (g.lost) {
    lockouts = count_at_most(LOCKOUT, LOCKOUT_MAX);
    holds = count_at_most(HOLD, HOLD_MAX);
    misses = MISSES - 1;
    runouts = 1;
    locked_until = t + LOCKOUT_MAX;
    held_until = t + HOLD_MAX;
    guard_changed = true;  // the file gets a readable record at the next write
    return;
  }
  lockouts = std::clamp(g.lockouts, 0, COUNT_CAP);
  misses = std::clamp(g.misses, 0, MISSES - 1);
  holds = std::clamp(g.holds, 0, COUNT_CAP);
  runouts = std::clamp(g.runouts, 0, COUNT_CAP);
  // Time passed since the record was written, by the wall clock; a clock now before the record
  // was set back, and nothing has passed.
  const int64_t from = std::max(wall(), g.at);
  auto steady = [&](const std::optional<int64_t>& until, std::chrono::seconds most) -> std::optional<Clock::time_point> {
    if (!until || *until <= from) return std::nullopt;
    const auto left = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(*until - from), most);
    return t + left;
  };
  locked_until = steady(g.locked_until, doubled(LOCKOUT, std::max(lockouts, 1), LOCKOUT_MAX));
  held_until = steady(g.held_until, doubled(HOLD, std::max(holds, 1), HOLD_MAX));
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
    // The first code to run out is a slow user's: the next comes at once. Later ones are not.
    if (runouts > 0) hold_from(*this, pending->expires);
    runouts = std::min(runouts + 1, COUNT_CAP);
    guard_changed = true;
    pending.reset();
    return std::nullopt;
  }
  return pending;
}

bool Shared::cancel(uint64_t serial) {
  if (!code() || pending->serial != serial) return false;
  hold_from(*this, now());
  pending.reset();
  return true;
}

void Shared::lift() {
  pending.reset();
  locked_until.reset();
  held_until.reset();
  misses = 0;
  runouts = 0;
  guard_changed = true;
}

std::optional<Shared::Hold> Shared::hold() {
  (void)code();  // a code that ran out may start a hold
  const auto t = now();
  if (running(locked_until, t)) return Hold{true, *locked_until};
  if (running(held_until, t)) return Hold{false, *held_until};
  return std::nullopt;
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

// A connection's place in the listener's table: reading its line, holding a whole line, or closed
// by the listener to make room.
enum : int { READING = 0, LINED = 1, EVICTED = 2 };

// One line ending in LF within 512 bytes and `LINE_LIMIT` in all; nothing otherwise, and nothing
// when the listener took the connection's place before the line was whole.
std::optional<std::string> read_request(int fd, std::atomic<int>* state) {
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
      int reading = READING;
      if (state && !state->compare_exchange_strong(reading, LINED)) return std::nullopt;
      if (!platform::valid_utf8(got)) return std::nullopt;
      return got;
    }
  }
  return std::nullopt;
}

// What deciding a request leaves to do once the lock is released.
struct Decided {
  // NOW or PLAY with a paired key: the Ask to hand over.
  std::optional<std::variant<Ask::Now, int64_t>> ask;
  // A PAIR that changed the record: the snapshot to write, and what to take back when that fails.
  std::optional<Snapshot> save;
  std::string phone, key;
  std::vector<std::pair<size_t, Pair>> replaced;  // the entries the new one replaced, at their places
  // The screen shows something new (a code, or a code gone).
  bool wake = false;
};

// HELLO from `peer` under the name `phone`, with `m` held.
std::optional<std::string> hello(Shared& sh, const std::string& phone, const std::string& peer, Decided& out) {
  const auto p = sh.code();
  if (p && p->peer == peer && p->phone == phone) return message({"OK", sh.saved.tv_name()});
  const auto now = sh.now();
  // Switched off, the TV makes no code: a connection taken in the instant before the listener
  // stopped must not put a dialog over a switch the user just turned off.
  if (!sh.saved.on) return message({"ERR", "later"});
  if (running(sh.locked_until, now)) return message({"ERR", "wait"});
  if (running(sh.held_until, now)) return message({"ERR", "later"});
  // Another phone's code may be being typed: it stays until it is used, cancelled or runs out.
  if (p) return message({"ERR", "pending"});
  std::string code;
  if (sh.fixed_code) {
    code = *sh.fixed_code;
  } else if (auto c = new_code(sh.random)) {
    code = std::move(*c);
  } else {
    sh.damaged = true;
    return std::nullopt;
  }
  sh.pending = Pending{std::move(code), phone, now + CODE_LIFE, peer, ++sh.codes_made};
  out.wake = true;
  return message({"OK", sh.saved.tv_name()});
}

// PAIR from `peer` with `code` under the name `phone`, with `m` held.
std::optional<std::string> pair(Shared& sh, const std::string& code, const std::string& phone, const std::string& peer,
                                Decided& out) {
  const auto p = sh.code();
  // The code shown is for the address that asked for it; any other finds no code of its own, and
  // learns nothing of it.
  if (!p || p->peer != peer) return message({"ERR", "nocode"});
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
    sh.runouts = 0;
    sh.guard_changed = true;
    auto& phones = sh.saved.phones;
    for (size_t i = 0; i < phones.size(); ++i)
      if (phones[i].name == phone) out.replaced.emplace_back(i, phones[i]);
    std::erase_if(phones, [&](const Pair& e) { return e.name == phone; });
    phones.insert(phones.begin(), Pair{phone, *key, ""});
    out.save = sh.changed();
    out.phone = phone;
    out.key = *key;
    out.wake = true;
    return message({"OK", *key, sh.saved.tv_name()});
  }
  // Misses count over every code and name, so that new codes buy no new tries, and per code, so
  // that a stranger's misses on its own codes do not end a phone's after one typo.
  const int own = ++sh.pending->misses;
  sh.guard_changed = true;
  if (++sh.misses >= MISSES) {
    sh.misses = 0;
    sh.lockouts = std::min(sh.lockouts + 1, COUNT_CAP);
    sh.locked_until = sh.now() + doubled(LOCKOUT, sh.lockouts, LOCKOUT_MAX);
    sh.lockout_news = true;
    out.wake = true;
  }
  // A code ends at its own last try, and while a lock-out runs at the one before.
  if (own >= MISSES || (own >= MISSES - 1 && running(sh.locked_until, sh.now()))) {
    sh.pending.reset();
    out.wake = true;
  }
  return message({"ERR", "code"});
}

// Decides the reply to one request from `peer`. Nothing: no reply at all (the random source
// failed).
std::optional<std::string> decide(Shared& sh, const std::vector<std::string>& f, const std::string& peer,
                                  Decided& out) {
  std::lock_guard lk(sh.m);
  if (sh.damaged) return message({"ERR", "busy"});
  const size_t n = f.size();
  if (n < 2 || f[0] != "TTV1") return message({"ERR", "what"});
  const std::string& word = f[1];
  if (word == "NOW" || word == "PLAY") {
    const size_t want = word == "NOW" ? 3 : 4;
    if (n != want || !paired(sh.saved, f[2])) return message({"ERR", "unpaired"});
    if (word == "NOW") {
      out.ask.emplace(Ask::Now{});
    } else {
      auto id = parse_id(f[3]);
      if (!id) return message({"ERR", "nochannel"});
      out.ask.emplace(*id);
    }
    return std::string();
  }
  if (word == "NAME" && n == 2) return message({"OK", sh.saved.tv_name()});
  if (word == "HELLO" && n == 3) return hello(sh, f[2], peer, out);
  if (word == "PAIR" && n == 4) return pair(sh, f[2], f[3], peer, out);
  return message({"ERR", "what"});
}

// `decide`, then the snapshot to write when the counts changed and no pairing already took one.
std::optional<std::string> decide_all(Shared& sh, const std::vector<std::string>& f, const std::string& peer,
                                      Decided& out) {
  auto reply = decide(sh, f, peer, out);
  std::lock_guard lk(sh.m);
  if (sh.guard_changed && !out.save) out.save = sh.changed();
  return reply;
}

// Call with `m` held after the save of a pairing failed: the new entry goes and the entries it
// replaced come back, unless the record changed that phone meanwhile. When another change was
// made since the failed snapshot (and may have reached the disk with the new entry), the snapshot
// of the mended record to write.
std::optional<Snapshot> take_back(Shared& sh, const Decided& d) {
  if (d.key.empty()) return std::nullopt;  // only the counts were written
  auto& phones = sh.saved.phones;
  auto it = std::find_if(phones.begin(), phones.end(), [&](const Pair& e) { return e.key == d.key; });
  if (it == phones.end()) return std::nullopt;
  phones.erase(it);
  if (std::none_of(phones.begin(), phones.end(), [&](const Pair& e) { return e.name == d.phone; }))
    for (const auto& [at, pair] : d.replaced) phones.insert(phones.begin() + std::min(at, phones.size()), pair);
  if (sh.version == d.save->version) return std::nullopt;  // the disk still holds the record before
  return sh.changed();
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

// The numeric address of the socket's peer, without the port; empty when it has none.
std::string peer_of(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  if (a.ss_family != AF_INET && a.ss_family != AF_INET6) return {};
  return sock::host(a);
}

// Whether a whole line already waits in the socket's receive buffer.
bool line_waiting(int fd) {
  char buf[MAX_LINE];
  ssize_t n = ::recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 && std::memchr(buf, '\n', static_cast<size_t>(n)) != nullptr;
}

// A connection's hold on its wait for the UI: the listener, stopping, ends the wait at once.
struct WaitSlot {
  std::mutex m;
  bool stopping = false;
  std::function<void()> end;  // set while a wait runs
  void stop() {
    std::lock_guard lk(m);
    stopping = true;
    if (end) end();
  }
};

// The UI's answer within `limit`; nothing at once when the listener is stopping.
std::optional<std::string> wait_for_ui(ReplyReceiver& rx, Clock::duration limit, WaitSlot* slot) {
  if (slot) {
    std::lock_guard lk(slot->m);
    if (slot->stopping) return std::nullopt;
    slot->end = rx.ender();
  }
  auto got = rx.wait(limit);
  if (slot) {
    std::lock_guard lk(slot->m);
    slot->end = nullptr;
  }
  return got;
}

// The reply to one whole request line (see `respond`).
std::optional<std::string> respond_to(const std::shared_ptr<Shared>& shared, std::string_view line,
                                      const std::string& peer, const AskFn& ask, WaitSlot* slot) {
  Decided d;
  auto reply = decide_all(*shared, fields(line), peer, d);
  if (d.save) {
    // The phone hears "OK" only once its pairing is on disk: a pairing that would be gone after a
    // restart is taken back, and the phone is told "busy". Counts that cannot be written leave
    // the reply as it is (the page says the save failed).
    const bool saved = shared->write(*d.save).has_value();
    std::optional<Snapshot> mend;
    if (!d.key.empty()) {
      std::lock_guard lk(shared->m);
      if (saved) {
        shared->just_paired = d.phone;
      } else {
        mend = take_back(*shared, d);
        if (reply) reply = message({"ERR", "busy"});
      }
    }
    if (mend) (void)shared->write(*mend);
  }
  if (d.wake) {
    std::function<void()> wake;
    {
      std::lock_guard lk(shared->m);
      wake = shared->wake;
    }
    if (wake) wake();
  }
  if (!reply) return reply;
  if (d.ask) {
    auto [tx, rx] = reply_channel();
    Ask a;
    if (std::holds_alternative<Ask::Now>(*d.ask)) a.what = Ask::Now{std::move(tx)};
    else a.what = Ask::Play{std::get<int64_t>(*d.ask), std::move(tx)};
    Clock::duration limit;
    {
      std::lock_guard lk(shared->m);
      limit = shared->ask_limit;
    }
    if (ask) ask(std::move(a));
    else a = Ask{};  // nobody to ask: the sender goes at once
    auto got = wait_for_ui(rx, limit, slot);
    *reply = got ? *got : message({"ERR", "busy"});
  }
  return reply;
}

// `serve` without closing `fd`.
void serve_open(int fd, const std::shared_ptr<Shared>& shared, const AskFn& ask, const std::string& peer,
                std::atomic<int>* state, WaitSlot* slot) {
  sock::set_blocking(fd, false);  // reads and writes wait through poll, bounded in time
  auto line = read_request(fd, state);
  if (!line) return;
  auto reply = respond_to(shared, *line, peer, ask, slot);
  if (!reply) return;
  write_all(fd, *reply);
  // Closing with unread bytes (anything after the first LF) would reset the connection and could
  // cost the peer the reply: end the sending side, then drop what already arrived.
  ::shutdown(fd, SHUT_WR);
  char sink[1024];
  for (int i = 0; i < 8 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
  }
}

}  // namespace

std::optional<std::string> respond(const std::shared_ptr<Shared>& shared, std::string_view line,
                                   const std::string& peer, const AskFn& ask) {
  return respond_to(shared, line, peer, ask, nullptr);
}

void serve(int fd, const std::shared_ptr<Shared>& shared, const AskFn& ask) {
  sock::Fd guard(fd);
  serve_open(fd, shared, ask, peer_of(fd), nullptr, nullptr);
}

// ---- listen -----------------------------------------------------------------------------------

namespace {

// A connection being served: reading its line, holding a whole line, or closed by the listener to
// make room. It stays listed until its thread ends (so that its descriptor is never closed while
// the listener may touch it), but once closed to make room it no longer counts, in all or for its
// peer.
struct Conn {
  int fd = -1;
  std::string peer;
  std::atomic<int> state{READING};
  WaitSlot slot;
};

}  // namespace

namespace detail {

// One listener's state, shared by the `Listener`, its accept loop and its connections' threads.
struct ListenCore {
  std::atomic<bool> stop{false};
  // A byte written here ends the accept loop's poll at once.
  int wake_r = -1, wake_w = -1;
  std::atomic<int> active{0}, peak{0};

  std::mutex m;
  std::condition_variable cv;
  std::list<std::shared_ptr<Conn>> conns;
  std::map<std::string, int> per_peer;
  int counted = 0;
  int threads = 0;  // this listener's threads still running; `cv` tells when one ends

  ~ListenCore() {
    if (wake_r >= 0) ::close(wake_r);
    if (wake_w >= 0) ::close(wake_w);
  }
  void uncount(const Conn& c) {
    --counted;
    if (auto it = per_peer.find(c.peer); it != per_peer.end() && --it->second <= 0) per_peer.erase(it);
  }
  // Closes the oldest connection still waiting for its line (and with no whole line buffered);
  // false when there is none. Call with `m` held.
  bool make_room() {
    for (auto& c : conns) {
      if (c->state.load() != READING || line_waiting(c->fd)) continue;
      int reading = READING;
      if (!c->state.compare_exchange_strong(reading, EVICTED)) continue;
      ::shutdown(c->fd, SHUT_RDWR);  // its thread wakes, finds no line and ends
      uncount(*c);
      return true;
    }
    return false;
  }
  // Stops accepting and wakes every connection: its socket is shut down (reads and writes end)
  // and a wait for the UI ends. Waits for nothing.
  void halt() {
    stop = true;
    const char b = 1;
    (void)!::write(wake_w, &b, 1);
    std::lock_guard lk(m);
    for (auto& c : conns) {
      c->slot.stop();
      ::shutdown(c->fd, SHUT_RDWR);
    }
  }
  // Waits at most `max` for every thread of this listener to end.
  bool wait_threads(std::chrono::milliseconds max) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, max, [&] { return threads == 0; });
  }
  void thread_ended() {
    std::lock_guard lk(m);
    --threads;
    cv.notify_all();
  }
};

}  // namespace detail

namespace {

// Every listener running, for the program's exit to stop them all. Never destroyed: the exit
// path reaches it after static destructors may have begun.
struct Running {
  std::mutex m;
  std::vector<std::weak_ptr<detail::ListenCore>> cores;
};
Running& running_listeners() {
  static Running* r = new Running();
  return *r;
}

void enrol(const std::shared_ptr<detail::ListenCore>& core) {
  static std::once_flag hooked;
  std::call_once(hooked, [] {
    platform::on_stop([] {
      std::vector<std::shared_ptr<detail::ListenCore>> all;
      {
        Running& r = running_listeners();
        std::lock_guard lk(r.m);
        for (auto& w : r.cores)
          if (auto c = w.lock()) all.push_back(std::move(c));
      }
      for (auto& c : all) c->halt();
    });
  });
  Running& r = running_listeners();
  std::lock_guard lk(r.m);
  std::erase_if(r.cores, [](const auto& w) { return w.expired(); });
  r.cores.push_back(core);
}

void accept_loop(int fd, const std::shared_ptr<detail::ListenCore>& core, const std::shared_ptr<Shared>& shared,
                 const AskFn& ask) {
  sock::Fd owned(fd);
  while (!core->stop.load()) {
    // Waiting in poll lets a connection in at once, and a stop ends the wait at once.
    pollfd p[2] = {{fd, POLLIN, 0}, {core->wake_r, POLLIN, 0}};
    if (::poll(p, 2, 1000) <= 0 || core->stop.load()) continue;
    if (!(p[0].revents & POLLIN)) {
      if (p[0].revents & (POLLERR | POLLNVAL)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    sockaddr_storage from{};
    socklen_t from_len = sizeof from;
    int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&from), &from_len, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    auto conn = std::make_shared<Conn>();
    conn->fd = c;
    conn->peer = sock::host(from);
    {
      std::lock_guard lk(core->m);
      // Checked under the lock that `halt` takes: a connection is either closed here or listed
      // before `halt` wakes the listed ones.
      auto mine = core->per_peer.find(conn->peer);
      if (core->stop.load() || (mine != core->per_peer.end() && mine->second >= MAX_PER_PEER) ||
          (core->counted >= MAX_CONNECTIONS && !core->make_room())) {
        ::close(c);
        continue;
      }
      core->conns.push_back(conn);
      ++core->counted;
      ++core->per_peer[conn->peer];
      ++core->threads;
      core->active.store(core->counted);
      if (core->counted > core->peak.load()) core->peak.store(core->counted);
    }
    auto leave = [core, conn] {
      {
        std::lock_guard lk(core->m);
        if (conn->state.load() != EVICTED) core->uncount(*conn);
        core->conns.remove(conn);
        core->active.store(core->counted);
      }
      ::close(conn->fd);
    };
    try {
      platform::start_thread([conn, shared, ask, leave, core] {
        serve_open(conn->fd, shared, ask, conn->peer, &conn->state, &conn->slot);
        leave();
        core->thread_ended();
      });
    } catch (const std::system_error&) {
      leave();
      core->thread_ended();
    }
  }
}

}  // namespace

Listener& Listener::operator=(Listener&& o) noexcept {
  if (this != &o) {
    Listener gone(std::move(*this));
    core_ = std::move(o.core_);
    local_ = std::move(o.local_);
    port_ = o.port_;
  }
  return *this;
}

Listener::~Listener() {
  if (!core_) return;
  core_->halt();
  (void)core_->wait_threads(STOP_WAIT);
}

int Listener::active() const { return core_ ? core_->active.load() : 0; }
int Listener::peak() const { return core_ ? core_->peak.load() : 0; }
int Listener::threads() const {
  if (!core_) return 0;
  std::lock_guard lk(core_->m);
  return core_->threads;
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

  auto core = std::make_shared<detail::ListenCore>();
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  core->wake_r = wake[0];
  core->wake_w = wake[1];

  Listener l;
  l.core_ = core;
  l.local_ = sock::text(bound);
  l.port_ = sock::port(bound);
  core->threads = 1;
  try {
    platform::start_thread([fd = lfd.get(), core, shared = std::move(shared), ask = std::move(ask)] {
      accept_loop(fd, core, shared, ask);
      core->thread_ended();
    });
  } catch (const std::system_error& e) {
    core->threads = 0;
    l.core_.reset();
    return std::unexpected(std::string("Could not start the listener: ") + e.what());
  }
  (void)lfd.release();  // the accept loop owns it now
  enrol(core);
  return l;
}

}  // namespace tulvitv::remote
