#pragma once
// An unbounded channel between threads: any number of senders, one receiving side that any number
// of threads may share. The channel closes for receivers when the last sender is gone (after the
// queued values are taken), and for senders when the receiving side is gone.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tulvitv::api {

namespace detail {
template <typename T>
struct ChannelState {
  std::mutex m;
  std::condition_variable cv;
  std::deque<T> q;
  size_t senders = 0;
  bool receiver_gone = false;
  // The same as `receiver_gone`, readable without the lock (a cancel flag for work in flight).
  std::atomic<bool> gone{false};
};
}  // namespace detail

template <typename T>
class Sender;
template <typename T>
class Receiver;

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel();

template <typename T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& o) : st_(o.st_) { attach(); }
  Sender(Sender&& o) noexcept : st_(std::move(o.st_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(st_, o.st_);
    return *this;
  }
  ~Sender() { detach(); }

  // False when nobody receives any more (the value is dropped) or the sender is empty.
  bool send(T v) const {
    if (!st_) return false;
    {
      std::lock_guard lk(st_->m);
      if (st_->receiver_gone) return false;
      st_->q.push_back(std::move(v));
    }
    st_->cv.notify_one();
    return true;
  }

  explicit operator bool() const { return st_ != nullptr; }

  // True once nobody receives any more (or the sender is empty): work whose only outcome is a
  // value for this channel need not start.
  bool closed() const { return !st_ || st_->gone.load(); }
  // Becomes true when the receiving side goes; lives as long as this sender's channel. Null for
  // an empty sender.
  const std::atomic<bool>* gone_flag() const { return st_ ? &st_->gone : nullptr; }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> st) : st_(std::move(st)) { attach(); }
  void attach() {
    if (!st_) return;
    std::lock_guard lk(st_->m);
    ++st_->senders;
  }
  void detach() {
    if (!st_) return;
    bool last;
    {
      std::lock_guard lk(st_->m);
      last = --st_->senders == 0;
    }
    // Wake every waiting receiver so that it sees the closed channel.
    if (last) st_->cv.notify_all();
    st_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> st_;
};

// The receiving side. Copies share one queue (each value goes to one of them); the side is gone
// when the last copy is dropped.
template <typename T>
class Receiver {
 public:
  Receiver() = default;

  // Waits for the next value; nothing once the channel is closed and empty.
  std::optional<T> recv() const {
    std::unique_lock lk(st()->m);
    st()->cv.wait(lk, [&] { return !st()->q.empty() || st()->senders == 0; });
    if (st()->q.empty()) return std::nullopt;
    T v = std::move(st()->q.front());
    st()->q.pop_front();
    return v;
  }

  // The next value when one is queued; never waits.
  std::optional<T> try_recv() const {
    std::lock_guard lk(st()->m);
    if (st()->q.empty()) return std::nullopt;
    T v = std::move(st()->q.front());
    st()->q.pop_front();
    return v;
  }

  explicit operator bool() const { return guard_ != nullptr; }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>();
  // Marks the receiving side gone when the last copy of the receiver is dropped.
  struct Guard {
    std::shared_ptr<detail::ChannelState<T>> st;
    ~Guard() {
      if (!st) return;
      std::deque<T> dropped;
      {
        std::lock_guard lk(st->m);
        st->receiver_gone = true;
        st->gone.store(true);
        dropped.swap(st->q);
      }
      // Values are destroyed outside the lock: their destructors may take other locks.
    }
  };
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> st) : guard_(std::make_shared<Guard>()) {
    guard_->st = std::move(st);
  }
  detail::ChannelState<T>* st() const { return guard_->st.get(); }

  std::shared_ptr<Guard> guard_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto st = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(st), Receiver<T>(st)};
}

}  // namespace tulvitv::api
