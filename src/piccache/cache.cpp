// The table of pictures, the loader the toolkit asks, the six download workers and the
// process-wide switches of the picture cache.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "api/types.hpp"
#include "piccache/internal.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"

namespace tulvitv::piccache {

namespace {

namespace fs = std::filesystem;

std::atomic<bool> EASED{false};
std::atomic<uint32_t> COUNTS[4];

std::mutex install_lock;
std::atomic<Cache*> SHARED{nullptr};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The loader takes only these two schemes, exactly as written.
bool loadable(std::string_view a) { return starts_with(a, "http://") || starts_with(a, "https://"); }

// `note_fit` and `fetch_ahead` need only the four bytes "http" at the start.
bool http_like(std::string_view a) { return a.size() >= 4 && starts_with(a, "http"); }

// Workers 0–2 serve only screens; 3 and 4 also fetch ahead while no video plays; 5 always does.
bool may_fetch_ahead(int index) {
  if (index >= 5) return true;
  if (index >= 3) return !EASED.load();
  return false;
}

}  // namespace

void count(Count c) { COUNTS[int(c)].fetch_add(1, std::memory_order_relaxed); }

Counts counts() {
  return {COUNTS[0].load(), COUNTS[1].load(), COUNTS[2].load(), COUNTS[3].load()};
}

void log_line(const std::string& line) {
  // One write per line: lines of several workers never interleave.
  [[maybe_unused]] auto n = ::write(2, line.data(), line.size());
}

std::string failure_line(std::string_view text, std::string_view address) {
  return fmt::format("pictures: failed: {}: {}\n", text, redact(address));
}

std::string summary_line(float seconds, const Counts& c) {
  return fmt::format(
      "pictures: {:.2f} s after start: {} from the device, {} downloaded, {} failed, {} fetched "
      "ahead were already there\n",
      seconds, c.from_device, c.downloaded, c.failed, c.already_there);
}

bool logging() {
  static const bool on = platform::env().get("KESTO_PICTURE_LOG").has_value();
  return on;
}

std::string redact(std::string_view address) {
  std::string out(address);
  // Credentials in the authority: scheme://user:pass@host/...
  if (auto scheme = out.find("://"); scheme != std::string::npos) {
    size_t start = scheme + 3;
    size_t end = out.find_first_of("/?#", start);
    if (end == std::string::npos) end = out.size();
    size_t at = out.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end) out.erase(start, at + 1 - start);
  }
  // Credentials in the query: ...?username=ann&password=secret
  size_t q = out.find('?');
  if (q == std::string::npos) return out;
  size_t qend = out.find('#', q);
  if (qend == std::string::npos) qend = out.size();
  std::string query = out.substr(q + 1, qend - q - 1), rebuilt;
  size_t pos = 0;
  for (;;) {
    size_t amp = query.find('&', pos);
    std::string part = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = part.find('=');
    std::string name = part.substr(0, eq);
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (eq != std::string::npos && (lower == "username" || lower == "password")) part = name + "=";
    rebuilt += part;
    if (amp == std::string::npos) break;
    rebuilt += '&';
    pos = amp + 1;
  }
  return out.substr(0, q + 1) + rebuilt + out.substr(qend);
}

void note_fit(State& state, std::string_view address, Fit fit) {
  if (!http_like(address)) return;
  auto it = state.fits.find(std::string(address));
  if (it != state.fits.end()) {
    if (uint8_t(it->second) >= uint8_t(fit)) return;
    it->second = fit;
    return;
  }
  state.fits.emplace(std::string(address), fit);
}

// ---- The loader --------------------------------------------------------------------------------

Answer Pictures::load(std::string_view address) {
  if (!loadable(address)) return NotSupported{};
  {
    std::lock_guard lk(shared_->lock);
    auto& st = shared_->state;
    std::string key(address);
    if (auto it = st.entries.find(key); it != st.entries.end()) {
      return std::visit([](const auto& e) -> Answer { return e; }, it->second);
    }
    st.entries.emplace(key, Pending{});
    st.wanted.push_back(std::move(key));
  }
  shared_->wake.notify_all();
  return Pending{};
}

void Pictures::forget(std::string_view address) {
  std::lock_guard lk(shared_->lock);
  shared_->state.entries.erase(std::string(address));
}

void Pictures::forget_all() {
  std::lock_guard lk(shared_->lock);
  shared_->state.entries.clear();
  shared_->state.wanted.clear();
}

size_t Pictures::byte_size() const {
  std::lock_guard lk(shared_->lock);
  size_t total = 0;
  for (const auto& [_, e] : shared_->state.entries)
    if (auto* r = std::get_if<Ready>(&e); r && r->bytes) total += r->bytes->size();
  return total;
}

// ---- The workers -------------------------------------------------------------------------------

void work(std::shared_ptr<Shared> sh, int index) {
  auto& st = sh->state;
  std::unique_lock lk(sh->lock);
  for (;;) {
    std::string address;
    bool on_demand = false;
    for (;;) {
      if (sh->stopping) return;
      if (!st.wanted.empty()) {
        address = std::move(st.wanted.back());
        st.wanted.pop_back();
        on_demand = true;
      } else if (may_fetch_ahead(index) && !st.ahead.empty()) {
        address = std::move(st.ahead.front());
        st.ahead.pop_front();
        on_demand = false;
      } else {
        sh->wake.wait(lk);
        continue;
      }
      // Another worker has it: its result settles the entry for both requests.
      if (st.busy.contains(address)) continue;
      break;
    }
    st.busy.insert(address);
    Fit fit = Fit::Wide;
    if (auto f = st.fits.find(address); f != st.fits.end()) fit = f->second;
    lk.unlock();

    FetchResult got = fetch(sh->folder, address, fit, on_demand);
    if (!on_demand && std::holds_alternative<Bytes>(got.out) && EASED.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(250));

    lk.lock();
    st.busy.erase(address);
    bool settled = false;
    if (auto it = st.entries.find(address);
        it != st.entries.end() && std::holds_alternative<Pending>(it->second)) {
      settled = true;
      if (auto* b = std::get_if<Bytes>(&got.out)) it->second = Ready{*b};
      else if (auto* f = std::get_if<Failed>(&got.out)) it->second = *f;
      else st.wanted.push_back(address);  // on disk now: a worker reads it for the screen
    }
    if (got.refresh) st.ahead.push_front(address);
    if (st.wanted.empty() && st.ahead.empty() && st.busy.empty() && logging()) {
      float secs = std::chrono::duration<float>(std::chrono::steady_clock::now() - sh->start).count();
      log_line(summary_line(secs, counts()));
    }
    lk.unlock();
    if (settled && sh->repaint) sh->repaint();
    sh->wake.notify_all();
    lk.lock();
  }
}

// ---- The cache ---------------------------------------------------------------------------------

Cache::Cache(std::optional<fs::path> folder, std::function<void()> repaint, bool run_sweeper,
             bool process_owned)
    : shared_(std::make_shared<Shared>()) {
  if (folder) {
    std::error_code ec;
    fs::create_directories(*folder, ec);
  }
  shared_->folder = folder;
  shared_->start = std::chrono::steady_clock::now();
  shared_->repaint = std::move(repaint);
  auto start = [&](std::function<void()> body) {
    if (process_owned) platform::start_thread(std::move(body));
    else threads_.emplace_back(std::move(body));
  };
  for (int i = 0; i < 6; ++i) start([sh = shared_, i] { work(sh, i); });
  if (folder && run_sweeper) {
    std::error_code ec;
    if (fs::is_directory(*folder, ec)) start([f = *folder] { sweep(f); });
  }
}

void Cache::stop() {
  {
    std::lock_guard lk(shared_->lock);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
}

Cache::~Cache() {
  stop();
  for (auto& th : threads_)
    if (th.joinable()) th.join();
}

void Cache::mark(std::string_view address, Fit fit) {
  std::lock_guard lk(shared_->lock);
  note_fit(shared_->state, address, fit);
}

void Cache::fetch_ahead(std::span<const std::string> addresses, Fit fit) {
  if (!shared_->folder) return;
  {
    std::lock_guard lk(shared_->lock);
    auto& st = shared_->state;
    for (const auto& a : addresses) {
      note_fit(st, a, fit);
      if (http_like(a) && a.size() > 3 && st.queued.insert(a).second) st.ahead.push_back(a);
    }
  }
  shared_->wake.notify_all();
}

void Cache::clear() {
  {
    std::lock_guard lk(shared_->lock);
    shared_->state.ahead.clear();
    shared_->state.queued.clear();
  }
  if (!shared_->folder) return;
  std::error_code ec;
  fs::directory_iterator it(*shared_->folder, ec);
  if (ec) return;
  std::vector<fs::path> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    files.push_back(it->path());
  }
  for (const auto& f : files) {
    std::error_code rm;
    fs::remove(f, rm);
  }
}

void Cache::wake() { shared_->wake.notify_all(); }

Cache::Snapshot Cache::snapshot(std::string_view address) const {
  std::lock_guard lk(shared_->lock);
  const auto& st = shared_->state;
  Snapshot s{st.wanted.size(), st.ahead.size(), st.entries.size(), st.queued.size(), st.busy.size(), {}, {}};
  if (!address.empty()) {
    std::string key(address);
    if (auto f = st.fits.find(key); f != st.fits.end()) s.fit_of = f->second;
    if (auto e = st.entries.find(key); e != st.entries.end()) s.entry_of = e->second;
  }
  return s;
}

// ---- The process's cache ------------------------------------------------------------------------

std::optional<Pictures> install(std::function<void()> repaint) {
  std::lock_guard lk(install_lock);
  if (SHARED.load()) return std::nullopt;
  std::optional<fs::path> folder;
  if (auto dir = api::cache_dir()) folder = *dir / "pictures-v1";
  // Lives until the process ends; its workers stop when the exit path asks them to.
  auto* cache = new Cache(folder, std::move(repaint), true, /*process_owned=*/true);
  platform::on_stop([cache] { cache->stop(); });
  SHARED.store(cache);
  return cache->loader();
}

Cache* installed() { return SHARED.load(); }

void mark(std::string_view address, Fit fit) {
  if (auto* c = installed()) c->mark(address, fit);
}

void fetch_ahead(std::span<const std::string> addresses, Fit fit) {
  if (auto* c = installed()) c->fetch_ahead(addresses, fit);
}

void clear() {
  if (auto* c = installed()) c->clear();
}

void video_playing(bool playing) {
  bool was = EASED.exchange(playing);
  if (!playing && was)
    if (auto* c = installed()) c->wake();
}

bool eased() { return EASED.load(); }

}  // namespace tulvitv::piccache
