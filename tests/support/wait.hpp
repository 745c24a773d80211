#pragma once
// Waiting in a test for what another thread or process does. A wait ends as soon as what it waits
// for holds, so its limit costs nothing: the limit only stops a test that would hang, and lies
// far past what a loaded machine needs (a machine at a load of 40 draws a frame in seconds and
// starts a process in many). Free of the test framework: benchmarks share it.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace tulvitv::testing {

// The wait the caller's KESTO_CHECK_SLOW_MS adds to each frame of a check run (0 to 2000 ms; see
// scripts/slow-window-tests.sh): the runs' slowdown, passed on to every program a test starts.
inline int slow_frame_ms() {
  const char* v = std::getenv("KESTO_CHECK_SLOW_MS");
  int ms = 0;
  if (v) std::from_chars(v, v + std::strlen(v), ms);
  return std::clamp(ms, 0, 2000);
}

// What `frames` frames add to a run slowed by KESTO_CHECK_SLOW_MS; nothing when frames are not
// slowed.
inline std::chrono::milliseconds slowed_by(int frames) {
  return std::chrono::milliseconds(int64_t(frames) * slow_frame_ms());
}

// The longest a test waits for something that must come: ten minutes, and as many more as slowed
// frames stretch a run (an ordinary frame takes some 50 ms).
inline std::chrono::milliseconds patience() {
  return std::chrono::milliseconds(int64_t(600'000 * (1.0 + slow_frame_ms() / 50.0)));
}

// Polls `done` every few milliseconds for up to `limit`; true when it became true. Silent: for a
// caller that reports a wait's end itself, or checks that something never comes.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = patience()) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace tulvitv::testing
