#pragma once
// The threads the program starts beside the UI thread. Every one of them is started here, so that
// the exit path (and a test program's end) can wait for all of them with one bounded wait: the
// process then runs its static destructors with no other thread of ours alive, or, when a thread
// does not end in time, it ends without running them (see `wait_threads`).
#include <chrono>
#include <cstddef>
#include <functional>

namespace tulvitv::platform {

// Starts `body` on a new thread owned by the process. Throws std::system_error, as std::thread
// does, when no thread can be had. The first start also arranges that a plain `exit` (the end of
// `main` in a test program) first asks every thread to stop and waits for them.
void start_thread(std::function<void()> body);

// Threads started by `start_thread` that have not finished yet.
size_t running_threads();

// Waits at most `max` until every thread started by `start_thread` has finished, and joins those
// that have. True when none is left running.
bool wait_threads(std::chrono::milliseconds max);

// Called by the exit path before it waits: each hook asks one kind of thread to end soon (stop
// transfers, close queues). Hooks run on the exiting thread, in the order they were added; add
// them at start-up only.
void on_stop(std::function<void()> hook);
// Runs the stop hooks (once; later calls do nothing).
void stop_threads();

// The whole exit wait: the stop hooks, then `wait_threads(max)`. When threads are still running
// afterwards, the process ends at once with `status` (output flushed, no static destructor run
// under a live thread); otherwise it returns and the caller returns from `main` as usual.
void end_threads_or_exit(int status, std::chrono::milliseconds max);

}  // namespace tulvitv::platform
