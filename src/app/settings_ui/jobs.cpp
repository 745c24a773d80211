// Threads of the Settings pages' background answers.
#include "app/settings_ui/jobs.hpp"

#include "app/kit/job.hpp"

namespace tulvitv::app::settings_ui {

using kit::detach;

// The sender can only be moved, so a shared_ptr holds it and the closure stays copyable. The
// receiving end goes back to the caller only when the thread started.
std::optional<FolderPick> start_pick(std::function<FolderAnswer()> pick, std::function<void()> repaint) {
  FolderPick ch;
  auto tx = std::make_shared<FolderPick::Sender>(ch.sender());
  const bool started = detach([tx, pick = std::move(pick), repaint = std::move(repaint)]() mutable {
    FolderAnswer got = std::nullopt;
    try {
      got = pick();
    } catch (...) {
      // A chooser that failed counts as cancelled.
    }
    tx->send(std::move(got));
    // The send has already closed the channel here, so the frame asked for next finds the answer
    // waiting.
    tx.reset();
    if (repaint) repaint();
  });
  if (!started) return std::nullopt;
  return ch;
}

const std::optional<PlayerAnswer>& PlayerAsk::get(const std::function<PlayerAnswer()>& ask,
                                                  const std::function<void()>& repaint) {
  // Once an answer is kept, neither `ask` nor a thread runs again.
  if (answer) return answer;
  if (pending) {
    std::optional<PlayerAnswer> got;
    switch (pending->try_recv(got)) {
      case OneShot<PlayerAnswer>::Look::Waiting: return answer;
      case OneShot<PlayerAnswer>::Look::Got: answer = std::move(got); break;
      // A sender gone silent leaves `answer` empty; with `pending` dropped, the next call starts a
      // fresh thread.
      case OneShot<PlayerAnswer>::Look::Gone: break;
    }
    pending.reset();
    return answer;
  }
  OneShot<PlayerAnswer> ch;
  auto tx = std::make_shared<OneShot<PlayerAnswer>::Sender>(ch.sender());
  if (detach([tx, ask, repaint]() mutable {
        tx->send(ask());
        tx.reset();
        if (repaint) repaint();
      }))
    pending = std::move(ch);
  return answer;
}

}  // namespace tulvitv::app::settings_ui
