#pragma once
// The program's frame log (KESTO_FRAME_LOG), read while the program may still be writing it.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/wait.hpp"

namespace tulvitv::testing {

// One line of the log: "<clock ms> <UI ms> <textures shown> <script frame> <pixels redrawn>
// <video pictures drawn>".
struct LoggedFrame {
  double at_ms = 0, ui_ms = 0;  // the frame's clock; the UI thread's CPU time for it
  size_t textures = 0;
  uint32_t script_frame = 0;
  int64_t redrawn = 0;  // pixels drawn anew; 0 when nothing was presented
  int64_t video = 0;    // pictures the built-in players drew in the frame
};

// Complete lines only: the last one may be half written.
inline std::vector<LoggedFrame> read_frame_log(const std::filesystem::path& p) {
  std::vector<LoggedFrame> out;
  std::istringstream in(slurp(p));
  for (std::string l; std::getline(in, l);) {
    if (in.eof()) break;  // no newline yet
    std::istringstream ls(l);
    LoggedFrame f;
    if (!(ls >> f.at_ms >> f.ui_ms >> f.textures >> f.script_frame >> f.redrawn)) continue;
    if (!(ls >> f.video)) f.video = 0;
    out.push_back(f);
  }
  return out;
}

// Follows a run's frame log until its script has reached `frame` (a step there may hold it).
// False, and the test fails saying why, when the run ended first (its status is then in `r`) or
// never got there.
inline bool wait_for_script_frame(Child& r, const std::filesystem::path& log, uint32_t frame) {
  bool ended = false;
  const bool reached = wait_until(
      [&] {
        for (const LoggedFrame& f : read_frame_log(log))
          if (f.script_frame >= frame) return true;
        ended = waitpid(r.pid, &r.status, WNOHANG) == r.pid;
        return ended;
      },
      "the run's script to reach frame " + std::to_string(frame));
  if (ended) ADD_FAILURE() << "the run ended before its script reached frame " << frame << "\n" << r.err();
  return reached && !ended;
}

}  // namespace tulvitv::testing
