#include "http.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <charconv>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>

#include "api/bigmem.hpp"
#include "platform/threads.hpp"

namespace tulvitv::http {

static_assert(kTooLarge == CURLE_FILESIZE_EXCEEDED);

namespace {

std::atomic<bool> g_stop_all{false};
thread_local const std::atomic<bool>* t_cancel = nullptr;

std::mutex g_ca_mutex;
std::string g_ca_file;

// Tests' replacement of every request's pace (`set_pace`).
std::mutex g_pace_mutex;
std::optional<Request::Pace> g_pace;

Request::Pace pace_of(const Request& req) {
  std::lock_guard lk(g_pace_mutex);
  return g_pace.value_or(req.pace);
}

std::string ca_file() {
  std::lock_guard lk(g_ca_mutex);
  return g_ca_file;
}

// Bytes reserved for bodies in memory by all transfers (see kBodyBudget).
std::atomic<size_t> g_body_bytes{0};
std::atomic<size_t> g_budget{kBodyBudget};

bool reserve_body(size_t n) {
  const size_t budget = g_budget.load(std::memory_order_relaxed);
  size_t cur = g_body_bytes.load(std::memory_order_relaxed);
  do {
    if (cur > budget || n > budget - cur) return false;
  } while (!g_body_bytes.compare_exchange_weak(cur, cur + n, std::memory_order_relaxed));
  return true;
}

void release_body(size_t n) { g_body_bytes.fetch_sub(n, std::memory_order_relaxed); }

// Bytes the budget has left at this moment (others may take them meanwhile).
size_t budget_left() {
  const size_t budget = g_budget.load(std::memory_order_relaxed);
  const size_t cur = g_body_bytes.load(std::memory_order_relaxed);
  return cur < budget ? budget - cur : 0;
}

// Runs on the main thread before `main` (and before any thread of ours exists).
[[gnu::constructor]] void init_before_main() { global_init(); }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Easy handles kept between calls. A handle keeps its own live connection, so the number of idle
// handles is the number of idle connections. Name look-ups and TLS sessions are shared by all
// handles through one share handle.
class Pool {
 public:
  Pool() {
    global_init();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Pool::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Pool::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // The pool lives for the whole process: handles may still be in use by detached threads while
  // static objects are destroyed, so it is never torn down.
  ~Pool() = default;

  CURL* take() {
    {
      std::lock_guard lk(mu_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }

  void give(CURL* h) {
    std::unique_lock lk(mu_);
    if (idle_.size() < max_idle_) {
      idle_.push_back(h);
      return;
    }
    lk.unlock();
    curl_easy_cleanup(h);
  }

  void set_max(size_t n) {
    std::vector<CURL*> drop;
    {
      std::lock_guard lk(mu_);
      max_idle_ = n;
      while (idle_.size() > n) {
        drop.push_back(idle_.back());
        idle_.pop_back();
      }
    }
    for (CURL* h : drop) curl_easy_cleanup(h);
  }

  size_t max() {
    std::lock_guard lk(mu_);
    return max_idle_;
  }

  CURLSH* share() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Pool*>(self)->locks_[static_cast<size_t>(data) % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Pool*>(self)->locks_[static_cast<size_t>(data) % kLocks].unlock();
  }

  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  std::array<std::mutex, kLocks> locks_;
  CURLSH* share_ = nullptr;
  std::mutex mu_;
  std::vector<CURL*> idle_;
  size_t max_idle_ = 8;
};

Pool& pool() {
  static Pool* p = new Pool();  // never destroyed, see ~Pool
  return *p;
}

struct HandleGuard {
  CURL* h;
  ~HandleGuard() {
    if (h) pool().give(h);
  }
};

struct Url {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u{curl_url(), &curl_url_cleanup};
  bool ok = false;

  explicit Url(std::string_view s) {
    std::string str(s);
    ok = u && curl_url_set(u.get(), CURLUPART_URL, str.c_str(), 0) == CURLUE_OK;
  }

  std::string part(CURLUPart p, unsigned flags = 0) const {
    char* out = nullptr;
    if (!ok || curl_url_get(u.get(), p, &out, flags) != CURLUE_OK || !out) return {};
    std::string r(out);
    curl_free(out);
    return r;
  }
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What one transfer (one hop of a redirect chain) collects.
struct Transfer {
  const Request* req = nullptr;
  long status = 0;
  bool headers_done = false;  // the final header block of this hop has arrived
  std::vector<Header> headers;
  std::string location;
  bool following = false;     // this hop is a redirect we will follow: its body is thrown away
  std::string body;
  size_t body_bytes = 0;
  size_t reserved = 0;        // of the memory budget, for `body`'s capacity
  size_t announced = 0;       // Content-Length of a plain body within the cap, else 0
  bool too_large = false;     // the body passed `max_body` or the budget: the call fails
  bool error_body = false;    // an answer of 400 or more had a body, thrown away
  bool stopped = false;
  // Per-read silence: the time of the last byte seen, and whether the limit ended the transfer.
  std::chrono::steady_clock::time_point last_activity;
  curl_off_t last_down = 0, last_up = 0;
  bool silent_too_long = false;
  bool connected = false;  // the request is on its way (new or reused connection)
  // The answer's pace (see `Request::pace`): header bytes seen, and the current window's start
  // with the bytes moved (header bytes and curl's body count) when it began. The first window
  // begins with the answer's first header line.
  Request::Pace pace;
  size_t header_bytes = 0;
  size_t inflated = 0;  // body bytes curl handed over (after gzip inflation), any hop or status
  bool answer_started = false;
  std::chrono::steady_clock::time_point window_start;
  size_t window_base = 0;
  bool too_slow = false;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() { release_body(reserved); }

  // Makes room in `body` for `more` bytes within the memory budget; false when it cannot.
  //
  // The body's capacity never passes `max_body`. A body of announced length gets exactly that in
  // one allocation. Any other body grows through capacities of max_body / 2^k (at least 64 KiB),
  // so the last growth doubles from half the cap to the cap and a growth never holds more than one
  // and a half caps at once. Each growth copies into a string made with exactly the new capacity
  // (the standard string's own `reserve` may round up to twice the old capacity, past the cap),
  // and the budget counts the old and the new buffer while both exist.
  bool room_for(size_t more) {
    const size_t need = body.size() + more;
    if (need <= body.capacity()) return true;
    const size_t cap = req->max_body;
    size_t target = cap;
    if (announced >= need) {
      target = announced;
    } else {
      constexpr size_t kFirst = size_t{64} << 10;
      while (target / 2 + target % 2 >= std::max(need, kFirst)) target = target / 2 + target % 2;
    }
    target = std::max(target, need);
    auto grow_to = [&](size_t c) {
      if (!reserve_body(c)) return false;
      std::string fresh;
      try {
        fresh.reserve(c);
      } catch (const std::bad_alloc&) {
        release_body(c);
        return false;
      }
      api::prefer_huge_pages(fresh.data(), fresh.capacity());  // written once, end to end
      fresh.append(body);
      body.swap(fresh);
      std::string().swap(fresh);  // the old buffer goes before the budget is given back
      release_body(reserved);
      reserved = c;
      return true;
    };
    // When the budget cannot give the step, the largest buffer it can give still holding the
    // body; a body that no longer fits fails as too large (no creeping growth by single reads).
    return grow_to(target) || (target > need && grow_to(std::max(need, std::min(target, budget_left()))));
  }
};

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  t->header_bytes += line.size();
  if (!t->answer_started) {
    t->answer_started = true;
    t->window_start = std::chrono::steady_clock::now();
    t->window_base = 0;
  }
  if (line.starts_with("HTTP/")) {
    // A new status line: a new answer (after 100 Continue or a proxy's own answer).
    t->headers.clear();
    t->location.clear();
    t->headers_done = false;
    t->status = 0;
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      long v = 0;
      for (size_t i = sp + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        v = v * 10 + (line[i] - '0');
      t->status = v;
    }
    return line.size();
  }
  std::string_view trimmed = trim_ows(line);
  if (trimmed.empty()) {
    if (t->status >= 200) {
      t->headers_done = true;
      t->following = is_redirect(t->status) && !t->location.empty();
      if (!t->following && t->status < 400) {
        // A body announced longer than the cap is refused before any of it is read. A compressed
        // body's Content-Length counts the bytes on the wire, not the inflated body the cap
        // counts: it neither refuses nor sizes anything.
        bool encoded = false;
        if (t->req->accept_gzip)
          for (const auto& [k, v] : t->headers)
            if (iequals(k, "Content-Encoding") && !iequals(trim_ows(v), "identity") && !trim_ows(v).empty())
              encoded = true;
        for (const auto& [k, v] : t->headers) {
          if (encoded) break;
          if (!iequals(k, "Content-Length")) continue;
          unsigned long long n = 0;
          bool digits = !v.empty();
          for (char c : v) {
            if (c < '0' || c > '9' || n > (~0ULL - 9) / 10) { digits = false; break; }
            n = n * 10 + static_cast<unsigned>(c - '0');
          }
          if (digits && n > t->req->max_body) {
            t->too_large = true;
            return 0;  // ends the transfer before the body
          }
          if (digits) t->announced = static_cast<size_t>(n);
        }
      }
      // The caller sees the final status and headers before any body byte; it may decline the body.
      if (!t->following && t->req->on_status && !t->req->on_status(t->status, t->headers)) {
        t->stopped = true;
        return 0;  // ends the transfer; reported as success
      }
    }
    return line.size();
  }
  auto colon = trimmed.find(':');
  if (colon != std::string_view::npos) {
    std::string name(trim_ows(trimmed.substr(0, colon)));
    std::string value(trim_ows(trimmed.substr(colon + 1)));
    if (iequals(name, "Location")) t->location = value;
    t->headers.emplace_back(std::move(name), std::move(value));
  }
  return line.size();
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  t->inflated += len;
  if (t->following) return len;  // the body of a redirect is never read
  if (len == 0) return 0;
  if (t->status >= 400) {
    // An error answer's body is no sink's data: a sink never sees it. A caller that keeps the
    // whole answer (and checks the status) gets a short one, where services say why they refused.
    constexpr size_t kErrorBodyMax = 65'536;
    if (t->req->on_body || t->body.size() + len > kErrorBodyMax) {
      t->error_body = true;
      return 0;
    }
    t->body.append(data, len);
    return len;
  }
  size_t room = t->req->max_body - std::min(t->req->max_body, t->body_bytes);
  if (len > room) {
    t->too_large = true;
    return 0;
  }
  std::string_view piece(data, len);
  if (t->req->on_body) {
    t->body_bytes += len;
    if (!t->req->on_body(piece)) {
      t->stopped = true;
      return 0;  // ends the transfer; reported as success
    }
    return len;
  }
  if (!t->room_for(len)) {
    t->too_large = true;
    return 0;
  }
  t->body.append(piece);
  t->body_bytes += len;
  return len;
}

// Called by curl at least once a second while a transfer runs. It enforces the read time-out
// (silence between bytes rather than a limit on the whole call, which curl does not offer with
// sub-second precision), the answer's least pace and the caller's cancel flag.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (t->req->cancel && t->req->cancel->load(std::memory_order_relaxed)) return 1;
  if (t_cancel && t_cancel->load(std::memory_order_relaxed)) return 1;
  if (g_stop_all.load(std::memory_order_relaxed)) return 1;
  auto now = std::chrono::steady_clock::now();
  // Header lines count as movement too: curl's figures count body bytes only, and those as they
  // come off the wire; a compressed body counts by what it inflates to when that is more.
  dlnow = std::max(dlnow, static_cast<curl_off_t>(t->inflated)) + static_cast<curl_off_t>(t->header_bytes);
  if (t->answer_started && t->pace.min_bytes > 0 && now - t->window_start >= t->pace.window) {
    const size_t moved = static_cast<size_t>(std::max<curl_off_t>(dlnow, 0));
    if (moved - std::min(moved, t->window_base) < t->pace.min_bytes) {
      t->too_slow = true;
      return 1;
    }
    t->window_start = now;
    t->window_base = moved;
  }
  if (!t->connected || dlnow != t->last_down || ulnow != t->last_up) {
    // Still connecting (the connect time-out rules then), or bytes moved.
    t->last_down = dlnow;
    t->last_up = ulnow;
    t->last_activity = now;
    return 0;
  }
  if (now - t->last_activity > t->req->read_timeout) {
    t->silent_too_long = true;
    return 1;
  }
  return 0;
}

// Called once the connection is ready and the request is about to go, also on a reused
// connection: from here on silence counts against the read time-out.
int on_connected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->connected = true;
  t->last_activity = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

bool is_credential_header(std::string_view name) {
  return iequals(name, "Authorization") || iequals(name, "Cookie") ||
         iequals(name, "Proxy-Authorization");
}

Failure fail(int code, bool answered, long status, std::string detail = {}) {
  Failure f;
  f.code = code;
  f.answered = answered;
  f.status = status;
  f.detail = detail.empty() ? code_text(code) : std::move(detail);
  return f;
}

}  // namespace

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // First of all: the TLS library's set-up without its exit handler, which would otherwise free
    // per-thread records at exit while a worker's thread-exit cleanup frees them too.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_LOAD_SSL_STRINGS |
                         OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                     nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    platform::on_stop(&stop_all);
  });
}

void stop_all() { g_stop_all.store(true); }

CancelScope::CancelScope(const std::atomic<bool>* flag) : prev_(t_cancel) { t_cancel = flag; }
CancelScope::~CancelScope() { t_cancel = prev_; }

void set_body_budget(size_t bytes) { g_budget.store(bytes); }

void set_pace(std::optional<Request::Pace> pace) {
  std::lock_guard lk(g_pace_mutex);
  g_pace = pace;
}

void set_ca_file(std::string path) {
  std::lock_guard lk(g_ca_mutex);
  g_ca_file = std::move(path);
}

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

std::string code_text(int code) {
  pool();  // curl_easy_strerror needs no set-up, but keep global init first everywhere
  return curl_easy_strerror(static_cast<CURLcode>(code));
}

bool redirect_allowed(std::string_view from, std::string_view to) {
  Url f(from), t(to);
  if (!f.ok || !t.ok) return false;
  std::string fs = lower(f.part(CURLUPART_SCHEME)), ts = lower(t.part(CURLUPART_SCHEME));
  if (ts != "http" && ts != "https") return false;
  if (fs == "https" && ts == "http") return false;
  return true;
}

bool same_origin(std::string_view a, std::string_view b) {
  Url x(a), y(b);
  if (!x.ok || !y.ok) return false;
  return lower(x.part(CURLUPART_SCHEME)) == lower(y.part(CURLUPART_SCHEME)) &&
         lower(x.part(CURLUPART_HOST)) == lower(y.part(CURLUPART_HOST)) &&
         x.part(CURLUPART_PORT, CURLU_DEFAULT_PORT) == y.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

std::string redact(std::string_view url) {
  Url u(url);
  if (!u.ok) return "(address)";
  std::string out = u.part(CURLUPART_SCHEME) + "://" + u.part(CURLUPART_HOST);
  std::string port = u.part(CURLUPART_PORT);
  if (!port.empty()) out += ":" + port;
  std::string path = u.part(CURLUPART_PATH);
  // Stream addresses carry the user name and password in the path, so only its first segment,
  // and only when it is the last one or a known harmless name, would be safe; keep none of it.
  out += (path.empty() || path == "/") ? "/" : "/…";
  return out;
}

void set_idle_connections(size_t n) { pool().set_max(n); }
size_t idle_connections() { return pool().max(); }

std::expected<Response, Failure> perform(const Request& req) {
  Pool& p = pool();
  if (g_stop_all.load() || (req.cancel && req.cancel->load()) || (t_cancel && t_cancel->load()))
    return std::unexpected(fail(CURLE_ABORTED_BY_CALLBACK, false, 0));
  const std::string ca = ca_file();
  const Request::Pace pace = pace_of(req);
  HandleGuard guard{p.take()};
  CURL* h = guard.h;
  if (!h) return std::unexpected(fail(CURLE_OUT_OF_MEMORY, false, 0));

  std::string url = req.url;
  std::string method = req.method;
  const std::string origin = req.url;
  bool send_body = method == "POST" || method == "PUT";
  int redirects_left = std::max(0, req.max_redirects);

  for (;;) {
    curl_easy_reset(h);
    Transfer t;
    t.req = &req;
    t.pace = pace;

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SHARE, p.share());
    curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 2L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    long connect_ms = std::max<long>(1, static_cast<long>(req.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    if (req.accept_gzip) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // An empty proxy turns proxies off, the environment's included.
    if (req.no_proxy) curl_easy_setopt(h, CURLOPT_PROXY, "");
    if (!req.reuse_connection) {
      curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &on_connected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
    t.last_activity = std::chrono::steady_clock::now();
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const bool cross_origin = !same_origin(origin, url);
    curl_slist* list = nullptr;
    for (const auto& [k, v] : req.headers) {
      if (cross_origin && is_credential_header(k)) continue;
      std::string line = k + ": " + v;
      list = curl_slist_append(list, line.c_str());
    }
    if (send_body) {
      std::string ct = "Content-Type: " + req.content_type;
      list = curl_slist_append(list, ct.c_str());
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
      if (method == "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(list);

    if (rc == CURLE_ABORTED_BY_CALLBACK && (t.silent_too_long || t.too_slow)) rc = CURLE_OPERATION_TIMEDOUT;
    if (t.too_large)
      return std::unexpected(fail(CURLE_FILESIZE_EXCEEDED, true, t.status, "The answer is too large"));
    bool ours = rc == CURLE_WRITE_ERROR && (t.error_body || t.stopped);
    if (rc != CURLE_OK && !ours) {
      // Only curl's fixed text for the code goes on: its error buffer can hold parts of the address.
      Failure f = fail(rc, t.headers_done, t.status);
      f.connected = t.connected;
      f.too_slow = t.too_slow;
      return std::unexpected(std::move(f));
    }

    if (t.following) {
      char* next = nullptr;
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
      std::string to = next ? next : "";
      if (to.empty() || !redirect_allowed(url, to)) {
        Url tu(to);
        std::string scheme = lower(tu.part(CURLUPART_SCHEME));
        std::string why = (scheme == "http")
                              ? "Insecure request attempted with https_only set"
                              : "Redirect to an address that is not http or https";
        return std::unexpected(fail(CURLE_UNSUPPORTED_PROTOCOL, false, t.status, why));
      }
      if (redirects_left-- <= 0)
        return std::unexpected(fail(CURLE_TOO_MANY_REDIRECTS, false, t.status));
      if (method != "HEAD" && (t.status == 303 || ((t.status == 301 || t.status == 302) && method == "POST"))) {
        method = "GET";
        send_body = false;
      }
      url = std::move(to);
      continue;
    }

    Response r;
    r.status = t.status;
    r.body = std::move(t.body);
    r.headers = std::move(t.headers);
    r.url = url;
    r.body_bytes = t.body_bytes;
    r.stopped = t.stopped;
    return r;
  }
}

std::expected<Response, Failure> get(std::string url, std::vector<Header> headers) {
  Request r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  return perform(r);
}

std::expected<Response, Failure> post(std::string url, std::string body, std::string content_type,
                                      std::vector<Header> headers) {
  Request r;
  r.url = std::move(url);
  r.method = "POST";
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  r.headers = std::move(headers);
  return perform(r);
}

}  // namespace tulvitv::http
