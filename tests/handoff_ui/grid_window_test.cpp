// The Move Settings widgets in a real window (under Xvfb): the number layer at a wide and a phone
// size, focus on entry, the refusal of a seventh pick, Down onto Continue, Escape, and the QR code
// of a set-up link. Pictures go to build/artefacts/.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "app/look/fonts.hpp"
#include "app/handoff_ui/widgets.hpp"
#include "app/input.hpp"
#include "app/look/style.hpp"
#include "app/look/theme.hpp"
#include "app/window.hpp"
#include "handoff/handoff.hpp"
#include "platform/env.hpp"
#include "kit/fixture.hpp"
#include "support/gl_window.hpp"

namespace app = tulvitv::app;
namespace look = tulvitv::app::look;
namespace hui = tulvitv::app::handoff_ui;
using app::Event;
using app::Key;
using tulvitv::testing::press;

namespace {

ImGuiID nav_id() { return ImGui::GetCurrentContext()->NavId; }

// The page behind the layer: a plain full-window background.
void page() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted("Move Settings");
  ImGui::End();
}

bool have_display() { return tulvitv::platform::env().get("DISPLAY").has_value(); }

TEST(HandoffGridWindow, WideLayerFocusRefusalDownAndEscape) {
  if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  tulvitv::testing::GlWindow win(1360, 820, "hand-off", tulvitv::testing::GlWindow::Input::KeysOnly);
  ASSERT_TRUE(win.open());
  hui::Picks picks;
  for (int n : {1, 5, 9, 33, 40, 72}) picks.toggle(n);
  int result = -1;
  bool entered = true;
  auto layer = [&] {
    page();
    result = hui::grid_layer(1.0f, picks, entered, "Pick the six numbers shown on the other device.",
                             std::optional<std::string_view>("Numbers you pick here must match."));
    entered = false;
  };
  const ImGuiID area = hui::layer_area();
  win.frame({}, layer);
  win.frame({}, layer);
  EXPECT_EQ(result, hui::OPEN);
  EXPECT_EQ(nav_id(), hui::cell_id(area, 1)) << "number 1 has the focus on entry";

  // Left on number 1 stays; Right moves to 2; OK on 2 with six picked is refused.
  win.frame({press(Key::ArrowLeft)}, layer);
  win.frame({}, layer);
  EXPECT_EQ(nav_id(), hui::cell_id(area, 1));
  win.frame({press(Key::ArrowRight)}, layer);
  win.frame({}, layer);
  EXPECT_EQ(nav_id(), hui::cell_id(area, 2));
  win.frame({press(Key::Enter)}, layer);
  std::vector<unsigned char> pic;
  win.frame({}, layer, &pic);
  EXPECT_TRUE(hui::refused(area));
  EXPECT_EQ(picks.list(), (std::vector<uint8_t>{1, 5, 9, 33, 40, 72}));
  ASSERT_FALSE(win.save(pic, "handoff-grid-1360x820.png").empty());
  // The dimmed page is covered: the layer fills the window with the background colour.
  const auto* corner = win.px(pic, 2, 2);
  EXPECT_LT(std::abs(corner[0] - look::bg().r) + std::abs(corner[1] - look::bg().g) + std::abs(corner[2] - look::bg().b), 12);

  // Down to the bottom row (18 columns × 4 rows here), then Down once more.
  for (int i = 0; i < 3; ++i) {
    win.frame({press(Key::ArrowDown)}, layer);
    win.frame({}, layer);
  }
  EXPECT_EQ(nav_id(), hui::cell_id(area, 2 + 54));
  picks.toggle(72);  // five picked: Down from the bottom row goes nowhere
  win.frame({press(Key::ArrowDown)}, layer);
  win.frame({}, layer);
  EXPECT_EQ(nav_id(), hui::cell_id(area, 56));
  picks.toggle(72);
  win.frame({press(Key::ArrowDown)}, layer);
  win.frame({}, layer);
  EXPECT_EQ(nav_id(), hui::continue_id(area)) << "with six picked, Down leaves the grid onto Continue";
  // OK on Continue confirms.
  win.frame({press(Key::Enter)}, layer);
  EXPECT_EQ(result, hui::CONFIRMED);

  // Opened again: Escape closes it with 0.
  entered = true;
  win.frame({}, layer);
  win.frame({}, layer);
  EXPECT_EQ(result, hui::OPEN);
  win.frame({press(Key::Escape)}, layer);
  EXPECT_EQ(result, hui::CLOSED);
}

TEST(HandoffGridWindow, PhoneSizeLayer) {
  if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  tulvitv::testing::GlWindow win(360, 640, "hand-off", tulvitv::testing::GlWindow::Input::KeysOnly);
  ASSERT_TRUE(win.open());
  look::set_phone(true);
  hui::Picks picks;
  for (int n : {2, 7, 18, 30, 51, 64}) picks.toggle(n);
  bool entered = true;
  int result = -1;
  auto layer = [&] {
    page();
    result = hui::grid_layer(1.0f, picks, entered, "Pick six numbers.", std::nullopt);
    entered = false;
  };
  std::vector<unsigned char> pic;
  win.frame({}, layer);
  win.frame({}, layer, &pic);
  look::set_phone(false);
  EXPECT_EQ(result, hui::OPEN);
  ASSERT_FALSE(win.save(pic, "handoff-grid-360x640.png").empty());
  // Accent fills for the six picked cells: some gold pixels in the picture.
  size_t gold = 0;
  for (size_t i = 0; i + 3 < pic.size(); i += 4)
    if (std::abs(pic[i] - look::gold().r) < 16 && std::abs(pic[i + 1] - look::gold().g) < 16 &&
        std::abs(pic[i + 2] - look::gold().b) < 16)
      ++gold;
  EXPECT_GT(gold, 6u * 100);
}

TEST(HandoffGridWindow, QrOfTheSetUpLinkIsBlackOnWhite) {
  if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  tulvitv::testing::GlWindow win(400, 400, "hand-off", tulvitv::testing::GlWindow::Input::KeysOnly);
  ASSERT_TRUE(win.open());
  const std::vector<uint8_t> picks = {1, 5, 9, 33, 40, 72};
  const std::string link = tulvitv::handoff::setup_link("00012345", picks);
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("qr", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorScreenPos(ImVec2(50, 50));
    hui::qr(link, 300);
    ImGui::End();
  };
  std::vector<unsigned char> pic;
  win.frame({}, draw);
  win.frame({}, draw, &pic);
  ASSERT_FALSE(win.save(pic, "handoff-qr.png").empty());
  auto q = hui::qr_modules(link);
  ASSERT_TRUE(q);
  const int mod = 300 / (q->size + 8);
  const int x0 = 50 + (300 - mod * q->size) / 2, y0 = 50 + (300 - mod * q->size) / 2;
  // Every module's centre pixel is pure black or pure white as the code says, and the quiet zone
  // is white.
  int wrong = 0;
  for (int y = 0; y < q->size; ++y)
    for (int x = 0; x < q->size; ++x) {
      const auto* p = win.px(pic, x0 + x * mod + mod / 2, y0 + y * mod + mod / 2);
      const int want = q->dark[static_cast<size_t>(y * q->size + x)] ? 0 : 255;
      if (p[0] != want || p[1] != want || p[2] != want) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  const auto* quiet = win.px(pic, x0 - 2 * mod, y0 + 10);
  EXPECT_EQ(quiet[0] + quiet[1] + quiet[2], 3 * 255);
}

TEST(HandoffQr, TooLongTextHasNoCode) {
  EXPECT_FALSE(hui::qr_modules(std::string(3000, 'x')));
  auto q = hui::qr_modules("https://tulvitv.tv/setup#c=00012345&n=1,5,9,33,40,72");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->dark.size(), static_cast<size_t>(q->size * q->size));
}

}  // namespace
