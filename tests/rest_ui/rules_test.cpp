// The sign-in screen's plain rules: the provider's verdict in the user's words, the form's
// completeness and the placements of the layouts and floating layers.
#include <gtest/gtest.h>

#include "app/rest_ui/rest_ui.hpp"

namespace tulvitv {
namespace {

using app::rest_ui::login_problem;
using app::rest_ui::Problem;

const std::string WRONG_LOGIN =
    "The server didn't accept this username and password. Check both, including capital letters.";
const std::string EXPIRED = "The server says this account has expired. Ask your TV provider to renew it.";
const std::string TURNED_OFF = "The server says this account is turned off. Ask your TV provider about it.";
const std::string NO_SERVER = "No server was found at this address. Check the server address.";
const std::string NO_ANSWER =
    "The server at this address didn't answer. Check the server address, including any port number (such as "
    ":8080), and this device's internet connection.";
const std::string NOT_TV = "This address answered, but not as a TV service. Check the server address.";

TEST(LoginProblem, EveryPatternWithItsOutlinedFields) {
  struct Case {
    std::string error;
    Problem want;
  } cases[] = {
      {"Invalid username or password", {WRONG_LOGIN, {1, 2}}},
      {"Invalid username or password (401)", {WRONG_LOGIN, {1, 2}}},
      {"Please Check your username and password", {WRONG_LOGIN, {1, 2}}},
      {"Access denied", {WRONG_LOGIN, {1, 2}}},
      {"This account has expired", {EXPIRED, {}}},
      {"This account is banned", {TURNED_OFF, {}}},
      {"This account is disabled", {TURNED_OFF, {}}},
      {"Could not reach the server (Dns Failed). Check your connection and try again.", {NO_SERVER, {0}}},
      {"Could not reach the server (Bad URL)", {NO_SERVER, {0}}},
      {"x (Unknown Scheme)", {NO_SERVER, {0}}},
      {"Could not reach the server (Connect Failed). Check your connection and try again.", {NO_ANSWER, {0}}},
      {"Unexpected response. Check the server URL.", {NOT_TV, {0}}},
      {"Server did not return valid data. Check the server URL.", {NOT_TV, {0}}},
      // Earlier rows win: the expiry over the unreachable server, the login over the expiry.
      {"Could not reach the server, and it has expired", {EXPIRED, {}}},
      {"has expired; Access denied", {WRONG_LOGIN, {1, 2}}},
      // Case matters; unknown texts stay as they are.
      {"access denied", {"access denied", {}}},
      {"HAS EXPIRED", {"HAS EXPIRED", {}}},
      {"Enter the server address, username and password.", {"Enter the server address, username and password.", {}}},
      {"", {"", {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(login_problem(c.error), c.want) << c.error;
}

TEST(LoginForm, Completeness) {
  using app::rest_ui::login_complete;
  EXPECT_TRUE(login_complete("h", "u", "p"));
  EXPECT_TRUE(login_complete("h", "u", "   "));  // the password is never trimmed
  EXPECT_FALSE(login_complete("h", "u", ""));
  EXPECT_FALSE(login_complete(" \t", "u", "p"));
  EXPECT_FALSE(login_complete("h", "\u00a0 ", "p"));
}

TEST(Placement, LayersAndColumnsFollowTheWindow) {
  using namespace app::rest_ui;
  struct Case {
    float w, h;  // window pixels
    bool narrow;
  } cases[] = {
      {1360, 820, false}, {800, 1000, true}, {899, 900, true},
      {900, 1000, false},  // not narrower than 900
      {800, 800, false},   // not taller than wide
      {960, 600, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(narrow_portrait(c.w, c.h), c.narrow) << c.w << "x" << c.h;
    EXPECT_EQ(two_columns(true, c.narrow), !c.narrow);
    EXPECT_FALSE(two_columns(false, c.narrow));
  }
  // An 800 × 1000 window that the fit shows at 0.83 pixels per point (960 × 1200 points) is narrow.
  EXPECT_TRUE(narrow_window(960, 1200, 800.0f / 960));
  EXPECT_FALSE(narrow_window(960, 1200, 1));
  EXPECT_EQ(toast_offset(false).y, -28);
  EXPECT_EQ(toast_offset(true).y, -84);
  EXPECT_EQ(demo_bar_offset(false).y, -16);
  EXPECT_EQ(demo_bar_offset(true).y, -84);
  EXPECT_EQ(demo_bar_offset(true).x, -16);
  // The toast's bottom edge sits 84 above the bottom of a narrow window, centred.
  ImVec2 t = toast_pos(800, 1000, true, ImVec2(200, 40));
  EXPECT_EQ(t.x, 300);
  EXPECT_EQ(t.y + 40, 1000 - 84);
  ImVec2 b = demo_bar_pos(800, 1000, true, ImVec2(250, 56));
  EXPECT_EQ(b.x + 250, 800 - 16);
  EXPECT_EQ(b.y + 56, 1000 - 84);
  EXPECT_EQ(toast_pos(1360, 820, false, ImVec2(200, 40)).y + 40, 820 - 28);
  EXPECT_EQ(right_column(1360), 700);
  EXPECT_EQ(right_column(800), 420);
  EXPECT_EQ(right_column(1000), 590);
  EXPECT_EQ(round32(1.0f / 3), 11.0f / 32);
}

}  // namespace
}  // namespace tulvitv
