// The Search screen in a real window (under xvfb-run), as a new user types: the empty box of the
// demo, a misspelt word, one exact result, a live game, and the remote's Enter. The pictures stay
// in "artefacts/search" beside the test program.
#include <gtest/gtest.h>

#include "support/program.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::TempDir;

namespace {

class SearchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  static std::filesystem::path picture(const std::string& name) {
    auto d = artefacts() / "search";
    std::filesystem::create_directories(d);
    return d / (name + ".png");
  }
  void shot(const std::string& name, std::vector<std::string> args, std::vector<std::string> extra = {}) {
    args.insert(args.end(), {"--frames", "60", "--screenshot", picture(name).string()});
    Child r = tulvitv::testing::run_program(dir, args, {.extra = std::move(extra)}, std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    EXPECT_TRUE(tulvitv::testing::load_picture(picture(name))) << name;
  }
  TempDir dir;
};

}  // namespace

TEST_F(SearchWindow, TypingAsANewUser) {
  shot("empty", {"--demo", "--screen", "search"});
  shot("empty-phone", {"--demo", "--screen", "search", "--size", "390x800"});
  shot("fuzzy", {"--demo", "--screen", "search", "--script", "5:type:ofice"});
  shot("office", {"--demo", "--screen", "search", "--script", "5:type:office"});
  shot("arsenal", {"--demo", "--screen", "search", "--size", "1920x1080", "--script", "5:type:arsenal"});
  shot("tv-enter", {"--demo", "--screen", "search", "--size", "1280x720", "--script", "5:type:office 20:key:Return"},
       {"KESTO_TV=1"});
}
