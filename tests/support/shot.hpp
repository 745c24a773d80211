#pragma once
// One check run of the program for a window test: the program replays a script, saves its picture
// into "artefacts" beside the test program and writes what that frame showed through
// KESTO_CHECK_WORDS — every text line ("text", and "stand-in" for one drawn from a face of
// another size, scaled), the screen ("screen"), the focused widget by the
// words inside it ("focus", "focus-at", "ring", and "focus-layer" while a dialog is open), the toast, the sign-in problem and the
// catalogues' state, and the display's own pointer ("display-pointer", "display-clicks"). Window tests read those words instead of trusting that a run which saved a
// picture did what the script asked.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/program.hpp"

namespace tulvitv::testing {

// The "where: words" lines of one run, in the order written.
struct Words {
  std::vector<std::pair<std::string, std::string>> lines;

  static Words read(const std::filesystem::path& file) {
    Words w;
    std::istringstream in(slurp(file));
    for (std::string l; std::getline(in, l);) {
      const auto colon = l.find(": ");
      if (colon == std::string::npos) continue;
      w.lines.emplace_back(l.substr(0, colon), l.substr(colon + 2));
    }
    return w;
  }
  // The first line of `where`; empty when there is none.
  std::string first(std::string_view where) const {
    for (const auto& [k, v] : lines)
      if (k == where) return v;
    return {};
  }
  bool has(std::string_view where) const {
    for (const auto& [k, v] : lines)
      if (k == where) return true;
    return false;
  }
  // True when some text line of the picture holds `words`.
  bool shows(std::string_view words) const {
    for (const auto& [k, v] : lines)
      if (k == "text" && v.find(words) != std::string::npos) return true;
    return false;
  }
  // True when some text line of the picture is exactly `text`.
  bool shows_line(std::string_view text) const {
    for (const auto& [k, v] : lines)
      if (k == "text" && v == text) return true;
    return false;
  }
  std::string screen() const { return first("screen"); }
  // The words inside the focused widget ("" when it has none or nothing is focused).
  std::string focus() const { return first("focus"); }
  bool focused() const { return has("focus"); }
  // The focused widget's rectangle: x, y, width, height in points.
  std::array<float, 4> focus_at() const {
    std::array<float, 4> r{-1, -1, 0, 0};
    std::sscanf(first("focus-at").c_str(), "%f,%f %fx%f", &r[0], &r[1], &r[2], &r[3]);
    return r;
  }
  // Every line, for a failure message.
  std::string dump() const {
    std::string s;
    for (const auto& [k, v] : lines) s += "  " + k + ": " + v + "\n";
    return s;
  }
};

// `words` as a script step's argument: the script is split at white space, and a step's
// underscores stand for spaces ("until:toast=" + step_words("Recording started")).
inline std::string step_words(std::string_view words) {
  std::string s(words);
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

struct Shot {
  Child run;
  std::optional<Picture> picture;
  Words words;
};

struct ShotOptions {
  std::string frames = "90";
  std::vector<std::string> extra;  // more environment, "NAME=value"
  bool own_data = true;
  std::filesystem::path runtime;  // XDG_RUNTIME_DIR; empty: the run's folder
  std::chrono::milliseconds limit = patience();  // the longest the run may take (a hung run's end)
};

// Runs the program with `args`, its picture at `artefacts()/name.png` after `o.frames` frames,
// and reads back the picture and the words. A run that fails or saves no picture fails the test.
inline Shot shot(const TempDir& dir, const std::string& name, std::vector<std::string> args,
                 ShotOptions o = {}) {
  const auto picture = artefacts() / (name + ".png");
  const auto words = dir / (std::filesystem::path(name).filename().string() + ".words");
  std::filesystem::create_directories(words.parent_path());
  std::filesystem::create_directories(picture.parent_path());
  std::filesystem::remove(words);
  std::filesystem::remove(picture);
  args.insert(args.end(), {"--frames", o.frames, "--screenshot", picture.string()});
  o.extra.push_back("KESTO_CHECK_WORDS=" + words.string());
  Shot s;
  s.run = run_program(dir, args, {.extra = std::move(o.extra), .own_data = o.own_data, .runtime = o.runtime}, o.limit);
  EXPECT_EQ(s.run.exit_code(), 0) << name << "\n" << s.run.err();
  s.picture = load_picture(picture);
  EXPECT_TRUE(s.picture) << name;
  s.words = Words::read(words);
  EXPECT_TRUE(s.words.has("screen")) << name << ": the run wrote no words";
  return s;
}

}  // namespace tulvitv::testing
