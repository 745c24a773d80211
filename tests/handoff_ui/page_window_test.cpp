// The Move Settings page in the program itself (under xvfb-run): a signed-out television opens the
// phone set-up with OK, and the QR code in the picture reads back (zbarimg) as the set-up link
// with an eight-digit code and six numbers. Pictures go to build/artefacts/ ("handoff-*.png").
#include <cstdio>
#include <regex>

#include "support/program.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::TempDir;

namespace {

std::string read_qr(const std::filesystem::path& picture) {
  std::string out;
  const std::string cmd = "zbarimg -q --raw '" + picture.string() + "' 2>/dev/null";
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    pclose(f);
  }
  return out;
}

}  // namespace

TEST(HandoffWindow, PhoneSetUpShowsAReadableLink) {
  if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg missing (zbar-tools)";
  TempDir dir;
  const auto out = artefacts() / "handoff-phone.png";
  Child r = tulvitv::testing::run_program(
      dir, {"--screen", "login", "--size", "1280x720", "--script", "20:key:Return", "--frames", "50", "--screenshot",
            out.string()},
      {.extra = {"KESTO_TV=1"}});
  ASSERT_EQ(r.exit_code(), 0) << r.err();
  const std::string link = read_qr(out);
  EXPECT_TRUE(std::regex_search(link, std::regex(R"(/setup#c=\d{8}&n=\d+(,\d+){5})"))) << link;
}
