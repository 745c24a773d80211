#pragma once
// Handing freed memory back to the system. A big intake (a catalogue of hundreds of thousands of
// channels, a guide of hundreds of megabytes) is parsed on worker threads, and each of them
// frees its answer text, parse trees and old records into its own malloc arena. glibc keeps
// such freed pages mapped, so the process would hold its load-time peak for the rest of the run.
#include <chrono>

namespace tulvitv::platform {

// Returns the free pages of every malloc arena to the system once `settle` has passed without a
// newer call (the workers and the freeing threads are done by then), on a thread of its own. A
// call while one is pending moves the moment on. Returns at once; any thread may call it.
void give_back_memory_after(std::chrono::milliseconds settle);

}  // namespace tulvitv::platform
