// A real run of the program, signed in to a provider on 127.0.0.1, started the way every window
// test starts it: no name outside the machine is ever looked up (the maker's services are set to
// nothing by the launcher). Every name look-up is logged by a preloaded library.
#include <fstream>
#include <sstream>

#include "fake_provider.hpp"
#include "support/program.hpp"

namespace tulvitv {
namespace {

TEST(OutsideNames, ARunWithAnUnsetEnvironmentResolvesNoOutsideName) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  fake::Config c;
  c.channels = 60;
  fake::Server srv(c);
  ASSERT_GT(srv.start(), 0);
  testing::TempDir dir;
  std::ofstream(dir / "data.json") << R"({"account":{"server":")" << srv.base()
                                   << R"(","username":"user","password":"pass"}})";
  const auto log = dir / "names.log";
  // The launcher passes none of the caller's KESTO_ settings on: the run sees an unset
  // environment apart from its folders.
  auto r = testing::run_program(
      dir, {"--screen", "live", "--frames", "180", "--screenshot", (dir / "shot.png").string()},
      {.extra = {"LD_PRELOAD=" TULVITV_RESOLVE_LOG_LIB, "TULVITV_RESOLVE_LOG=" + log.string()}});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  std::ifstream in(log);
  std::string name;
  std::vector<std::string> outside;
  while (std::getline(in, name))
    if (name != "127.0.0.1" && name != "localhost" && name != "::1" && name != "(null)") outside.push_back(name);
  std::ostringstream all;
  for (const auto& n : outside) all << n << " ";
  EXPECT_TRUE(outside.empty()) << "looked up: " << all.str();
  EXPECT_GT(srv.api_calls(), 0) << "the run reached the provider";
}

}  // namespace
}  // namespace tulvitv
