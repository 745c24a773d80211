// The program run with "--help" or with an argument it does not know: it says so and ends before
// anything of the user's is touched — no profile, no folder, no file, not even the clean-up of an
// update's leftovers beside the program file. Needs no display: neither run opens a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp.hpp"

namespace fs = std::filesystem;
using tulvitv::testing::Child;
using tulvitv::testing::run_program;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;

namespace {

// The names of everything under `dir`, folders included.
std::set<std::string> names_under(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

}  // namespace

TEST(CommandLineRun, HelpAndUnknownArgumentsTouchNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // words standard output holds ("" for none at all)
    std::string err;  // words standard error holds ("" for none at all)
  } cases[] = {
      {"help", {"--help"}, 0, "--screenshot PATH [--script STEPS] [--frames N]", ""},
      {"help beside other options", {"--demo", "--screen", "live", "--help"}, 0, "--screen KEYWORD", ""},
      {"unknown option", {"--bogus"}, 2, "", "unknown option \"--bogus\""},
      {"a known option's other case", {"--Demo"}, 2, "", "\"--Demo\""},
      {"unknown after known ones", {"--demo", "--size", "800x600", "-x"}, 2, "", "\"-x\""},
      {"a stray word", {"--screen", "live", "live"}, 2, "", "\"live\""},
      // An option's value is the next argument whatever it is, so this one is no stray word; the
      // "--help" among the arguments still ends the run before anything else.
      {"a value that looks like an option", {"--screen", "--bogus", "--help"}, 0, "Usage:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // `home` is every folder the program may use (its profile on the user's own folders, with no
    // KESTO_DATA); `install` holds the program file with an update's leftovers beside it, which
    // an ordinary start removes; the run's output goes to `outputs`.
    TempDir home, install, outputs;
    const fs::path exe = install / "tulvitv";
    std::error_code linked;
    fs::create_hard_link(tulvitv::testing::program(), exe, linked);
    if (linked) fs::copy_file(tulvitv::testing::program(), exe);
    spit(install / "tulvitv.old", "the program an update replaced");
    const auto install_before = names_under(install.path());

    Child r = run_program(home, c.args,
                          {.own_data = false, .err_file = outputs / "err", .out_file = outputs / "out", .binary = exe});
    EXPECT_EQ(r.exit_code(), c.exit_code) << r.err();
    const std::string out = slurp(outputs / "out"), err = r.err();
    if (c.out.empty()) EXPECT_EQ(out, "");
    else EXPECT_NE(out.find(c.out), std::string::npos) << out;
    if (c.err.empty()) EXPECT_EQ(err, "");
    else EXPECT_NE(err.find(c.err), std::string::npos) << err;
    EXPECT_EQ(names_under(home.path()), std::set<std::string>{}) << "the run made files or folders";
    EXPECT_EQ(names_under(install.path()), install_before) << "the run touched the program's folder";
  }
}
