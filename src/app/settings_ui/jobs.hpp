#pragma once
// Background answers the Settings pages wait for without blocking a frame: the folder chooser's
// one-shot answer and the built-in player's availability, each asked on a thread of its own.
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tulvitv::app::settings_ui {

// A one-shot channel carrying one answer of type T. The thread that owns the sending side either
// sends, or is gone without sending; the UI thread only ever looks without waiting.
template <class T>
class OneShot {
 public:
  struct Shared {
    std::mutex m;
    bool closed = false;  // sent, or the sender is gone
    std::optional<T> value;
  };
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) = delete;
    Sender(const Sender&) = delete;
    ~Sender() { close(std::nullopt); }
    void send(T v) { close(std::move(v)); }

   private:
    void close(std::optional<T> v) {
      if (!s_) return;
      std::lock_guard lk(s_->m);
      if (!s_->closed) {
        s_->closed = true;
        s_->value = std::move(v);
      }
    }
    std::shared_ptr<Shared> s_;
  };
  // What a look finds.
  enum class Look { Waiting, Got, Gone };

  OneShot() : s_(std::make_shared<Shared>()) {}
  Sender sender() const { return Sender(s_); }
  // Without waiting: still waiting, an answer (moved into `out`), or the sender went away silent.
  Look try_recv(std::optional<T>& out) {
    std::lock_guard lk(s_->m);
    if (!s_->closed) return Look::Waiting;
    if (!s_->value) return Look::Gone;
    out = std::move(s_->value);
    s_->value.reset();
    return Look::Got;
  }

 private:
  std::shared_ptr<Shared> s_;
};

// The folder chooser's answer: the chosen folder, nothing when it was cancelled, or the message
// for the user when the chooser could not run (`localrec::PickAnswer`).
using FolderAnswer = std::expected<std::optional<std::string>, std::string>;
using FolderPick = OneShot<FolderAnswer>;
// Starts one detached thread that runs `pick`, sends its answer and calls `repaint`. Nothing
// when no thread can be started (then nothing was started at all).
std::optional<FolderPick> start_pick(std::function<FolderAnswer()> pick, std::function<void()> repaint);

// The built-in player's availability, asked once on a thread of its own.
using PlayerAnswer = std::expected<void, std::string>;
struct PlayerAsk {
  std::optional<OneShot<PlayerAnswer>> pending;
  std::optional<PlayerAnswer> answer;  // kept once it arrived
  // The answer so far; the first call starts the thread (the answer stays unknown when it
  // cannot start, and the next call tries again).
  const std::optional<PlayerAnswer>& get(const std::function<PlayerAnswer()>& ask, const std::function<void()>& repaint);
};

}  // namespace tulvitv::app::settings_ui
