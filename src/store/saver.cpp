// The background profile writer (see store/saver.hpp).
#include "store/saver.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "store/store.hpp"

namespace tulvitv::store {
namespace fs = std::filesystem;

struct Saver::Impl {
  struct Job {
    fs::path path;
    std::string bytes;
    uint64_t ticket = 0;  // order among every profile snapshot of the process
    uint64_t seq = 0;     // order among this writer's snapshots
  };

  std::mutex m;
  std::condition_variable wake;  // the writer: a job or the stop arrived
  std::condition_variable done;  // `flush`: a job finished
  std::deque<Job> waiting;       // at most one job per path in a row: a newer one replaces the last
  uint64_t handed = 0;           // seq of the newest job handed in
  uint64_t finished = 0;         // every job up to this seq is on disk, failed, or was replaced
  bool stop = false;
  std::optional<std::expected<void, std::string>> result;  // newest outcome not yet taken
  std::thread thread;

  ~Impl() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(m);
      stop = true;
    }
    wake.notify_one();
    thread.join();  // the writer drains `waiting` before it ends
  }

  void run() {
    std::unique_lock lock(m);
    for (;;) {
      wake.wait(lock, [&] { return stop || !waiting.empty(); });
      if (waiting.empty()) return;  // stopped, and nothing left to write
      Job job = std::move(waiting.front());
      waiting.pop_front();
      lock.unlock();
      auto r = detail::write_profile(job.path, job.bytes, job.ticket);
      lock.lock();
      finished = job.seq;
      result = std::move(r);
      done.notify_all();
    }
  }
};

Saver::Saver() = default;
Saver::~Saver() = default;
Saver::Saver(Saver&&) noexcept = default;
Saver& Saver::operator=(Saver&&) noexcept = default;

void Saver::save(const Store& s) {
  fs::path p = path();
  if (p.empty()) return;  // no profile location (a demo without a private folder): nothing to save
  submit(std::move(p), s.pretty());
}

void Saver::submit(fs::path p, std::string bytes) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  Impl& i = *impl_;
  {
    std::lock_guard lock(i.m);
    const uint64_t seq = ++i.handed;
    const uint64_t ticket = detail::next_ticket();
    if (!i.waiting.empty() && i.waiting.back().path == p) {
      // Latest wins: the waiting snapshot of the same file is never written.
      Impl::Job& last = i.waiting.back();
      last.bytes = std::move(bytes);
      last.ticket = ticket;
      last.seq = seq;
    } else {
      i.waiting.push_back(Impl::Job{std::move(p), std::move(bytes), ticket, seq});
    }
    if (!i.thread.joinable()) i.thread = std::thread([&i] { i.run(); });
  }
  i.wake.notify_one();
}

void Saver::flush() {
  if (!impl_) return;
  Impl& i = *impl_;
  std::unique_lock lock(i.m);
  i.done.wait(lock, [&] { return i.finished == i.handed; });
}

std::optional<std::expected<void, std::string>> Saver::take_result() {
  if (!impl_) return std::nullopt;
  std::lock_guard lock(impl_->m);
  return std::exchange(impl_->result, std::nullopt);
}

}  // namespace tulvitv::store
