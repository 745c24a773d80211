#pragma once
// Background jobs of the UI: one process thread a job (platform/threads.hpp: the exit path waits
// for it), its result handed to the UI thread through a slot the UI polls each frame (the UI
// thread never waits on a job).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tulvitv::app::kit {

// A job's slot: empty while the job runs, holding its result once stored, empty again after `take`.
// Shared by reference counting; a slot nobody holds any more drops a late result with its last
// reference.
template <class T>
struct JobSlot {
  std::mutex m;
  std::optional<T> result;
};
template <class T>
using Job = std::shared_ptr<JobSlot<T>>;

// Runs `body` on a process thread of its own; false when the system refused one.
bool detach(std::function<void()> body);

// Lets go of `value` on a thread of its own (or here, when none can be started): for
// big structures whose freeing would hold up a frame.
template <class T>
void free_aside(T value) {
  auto box = std::make_shared<T>(std::move(value));
  // When no thread starts, the body is dropped here and takes the value with it.
  detach([box = std::move(box)]() mutable { box.reset(); });
}

// Starts one thread running `job`; it stores the result and calls `repaint`. The slot
// comes back at once. When no thread can be started, the slot holds `refused()` at once (so a
// waiting step always ends).
template <class T>
Job<T> spawn(std::function<T()> job, std::function<void()> repaint, std::function<T()> refused) {
  auto slot = std::make_shared<JobSlot<T>>();
  const bool ok = detach([slot, job = std::move(job), repaint]() {
    T r = job();
    {
      std::lock_guard lk(slot->m);
      slot->result = std::move(r);
    }
    if (repaint) repaint();
  });
  if (!ok) {
    std::lock_guard lk(slot->m);
    slot->result = refused();
  }
  return slot;
}

// Moves the result out without waiting; nothing while the job runs (or without a slot).
template <class T>
std::optional<T> take(const Job<T>& slot) {
  if (!slot) return std::nullopt;
  std::lock_guard lk(slot->m);
  return std::exchange(slot->result, std::nullopt);
}

}  // namespace tulvitv::app::kit
