#pragma once
// Handing freed memory back to the system. A big intake (a catalogue of hundreds of thousands of
// channels, a guide of hundreds of megabytes) is parsed on worker threads, and each of them
// frees its answer text, parse trees and old records into its own malloc arena. glibc keeps
// such freed pages mapped, so the process would hold its load-time peak for the rest of the run.
#include <chrono>
#include <cstddef>
#include <string_view>

namespace tulvitv::platform {

// Returns the free pages of every malloc arena, and the code of the software GL renderer's shader
// compiler (touched while it starts, idle at rest; see `release_idle_code`), to the system once
// `settle` has passed without a newer call (the workers and the freeing threads are done by
// then), on a thread of its own. A call while one is pending moves the moment on. Returns at
// once; any thread may call it.
void give_back_memory_after(std::chrono::milliseconds settle);

// Drops from the process's resident set the code pages of the loaded libraries whose file name
// starts with `library`: they stay in the system's file cache and come back on their own when the
// code runs again. Only clean, executable, private mappings of a file are touched, so nothing is
// lost. Gives the size of the ranges so advised, in bytes (0 when none is loaded).
size_t release_idle_code(std::string_view library);

}  // namespace tulvitv::platform
