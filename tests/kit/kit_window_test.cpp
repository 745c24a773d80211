// Draws the widget kit in a real window (under Xvfb in CI): buttons in each state, a chip strip,
// category rows, tags, a right-click menu, then a list sheet over the on-screen keyboard, driven
// by scripted keys the way the shell delivers them. Keeps the pictures as
// build/artefacts/widgets-kit.png and build/artefacts/widgets-sheet.png and checks where focus
// ends.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/menu/menu.hpp"
#include "app/osk/osk.hpp"
#include "app/vod/vod.hpp"
#include "app/kit/sheet.hpp"
#include "app/look/style.hpp"
#include "app/look/theme.hpp"
#include "app/kit/rail.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/pictures.hpp"
#include "app/window.hpp"
#include "platform/env.hpp"
#include "kit/fixture.hpp"
#include "support/gl_window.hpp"

namespace app = tulvitv::app;
namespace look = tulvitv::app::look;
namespace kit = tulvitv::app::kit;
namespace menu = tulvitv::app::menu;
namespace osk = tulvitv::app::osk;
namespace vod = tulvitv::app::vod;
using app::Event;
using app::Key;
using tulvitv::testing::press;
using tulvitv::testing::release;

namespace {

constexpr int W = 1100, H = 760;

// How many pixels of the rectangle are close to a colour.
size_t count_colour(const std::vector<unsigned char>& pic, ImVec2 min, ImVec2 max, look::Color c) {
  size_t n = 0;
  for (int y = std::max(0, int(min.y)); y < std::min(H, int(max.y)); ++y)
    for (int x = std::max(0, int(min.x)); x < std::min(W, int(max.x)); ++x) {
      const unsigned char* p = &pic[(static_cast<size_t>(y) * W + x) * 4];
      if (std::abs(p[0] - c.r) < 24 && std::abs(p[1] - c.g) < 24 && std::abs(p[2] - c.b) < 24) ++n;
    }
  return n;
}

// The screen of the test: the kit's widgets, each remembered for the checks.
struct Screen {
  std::vector<std::string> chips{"Season 1", "Season 2", "Season 3", "Specials"};
  std::vector<std::string> menu_labels{"Watch", "Add to Favorites", std::string(menu::LOCK) + "Adult", "Hide"};
  std::vector<std::string> options{"Auto", "1080p", "720p", "480p"};
  kit::Response primary, plain, focused_plain, icon_only, star, channel;
  std::optional<size_t> chip, pick, dropdown_pick;
  std::vector<std::pair<size_t, int>> picks;  // (index, frame)
  int channel_clicks = 0;
  std::optional<std::string> caption;
  std::map<ImGuiID, std::string> rail_labels;  // the jump rail's accessible labels
  osk::Osk keyboard;

  void draw() {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, look::bg().vec4());
    ImGui::Begin("kit", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleColor();
    ImGui::SetCursorPos(ImVec2(24, 24));
    primary = kit::button("Watch now", uint8_t(look::Icon::Play), true, 0);
    ImGui::SameLine();
    plain = kit::button("Close", look::NO_ICON, false, 100);
    ImGui::SameLine();
    focused_plain = kit::button("Details", look::NO_ICON, false, 0);
    ImGui::SameLine();
    icon_only = kit::button("", uint8_t(look::Icon::Search), false, 0);
    ImGui::SameLine();
    star = kit::button("Favorite", uint8_t(look::Icon::StarFilled), false, 0);
    ImGui::SameLine();
    kit::icon_button(uint8_t(look::Icon::Record), "Record", caption);
    ImGui::SameLine();
    kit::button_k("Big", uint8_t(look::Icon::Replay), false, 0, 1.5f);
    ImGui::SetCursorPosX(24);
    channel = kit::button("Channel 7 (hold OK for its menu)", look::NO_ICON, false, 0);
    pick = menu::menu(channel, "Channel 7", menu_labels);
    if (pick) picks.push_back({*pick, ImGui::GetFrameCount()});
    if (channel.clicked) ++channel_clicks;
    ImGui::SetCursorPosX(24);
    ImGui::BeginGroup();
    chip = vod::chip_strip("seasons", chips, size_t(1));
    ImGui::PushItemWidth(300);
    ImGui::BeginChild("rows", ImVec2(320, 140));
    kit::category_row("\xE2\x98\x85 Favorites", true, false);
    kit::category_row("\xE2\x96\xB6 Sports", false, false);
    kit::category_row("Adult", false, true);
    ImGui::EndChild();
    ImGui::BeginChild("dd", ImVec2(320, 50));
    dropdown_pick = menu::dropdown("Quality", options, size_t(1));
    ImGui::EndChild();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    kit::progress_bar(dl, ImVec2(380, 200), ImVec2(700, 206), 0.4f);
    kit::bug(dl, ImVec2(380, 220), "LIVE", look::gold(), look::bg());
    kit::kids_mark(dl, 460, 231);
    std::vector<app::RailEntry> rail;
    for (char c = 'A'; c <= 'Z'; ++c) rail.push_back({std::string(1, c), c % 3 ? std::optional<size_t>(c - 'A') : std::nullopt});
    app::jump_rail("letters", ImVec2(W - 40, 24), ImVec2(W - 16, 24 + 26 * 13), rail, primary.id, rail_labels);
    ImGui::End();
    // The shell's overlays after the screens.
    osk::ui(keyboard);
    menu::sheet();
  }
};

TEST(KitWindow, DrawsTheKitAndScriptedKeysMoveFocusThroughIt) {
  if (!tulvitv::platform::env().get("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  tulvitv::testing::GlWindow win(W, H, "widget kit", tulvitv::testing::GlWindow::Input::KeysOnly);
  ASSERT_TRUE(win.open()) << SDL_GetError();
  Screen s;
  auto draw = [&] { s.draw(); };
  ImGuiWindow* kit_window = nullptr;
  // Frames for the fonts, then focus on "Details".
  for (int i = 0; i < 3; ++i) win.frame({}, draw);
  kit_window = ImGui::FindWindowByName("kit");
  ASSERT_NE(kit_window, nullptr);
  app::kit::give_focus(s.focused_plain.id, kit_window);
  std::vector<unsigned char> kit_picture;
  win.frame({}, draw);
  win.frame({}, draw, &kit_picture);
  ASSERT_FALSE(win.save(kit_picture, "widgets-kit.png").empty());
  EXPECT_TRUE(s.focused_plain.focused);
  // The primary button is filled with the text colour; the focused plain one has a text-colour
  // outline; the star is yellow whatever the theme.
  EXPECT_GT(count_colour(kit_picture, s.primary.min, s.primary.max, look::text()), 200u);
  EXPECT_GT(count_colour(kit_picture, s.focused_plain.min, s.focused_plain.max, look::text()), 100u);
  EXPECT_GT(count_colour(kit_picture, s.star.min, s.star.max, kit::STAR_YELLOW), 20u);
  EXPECT_FLOAT_EQ(s.icon_only.size().x, 56);
  // The rail's entries that jump somewhere are named for assistive technology; the others
  // ("B": every third letter has no target) are plain text.
  std::vector<std::string> jumps;
  for (const auto& [id, l] : s.rail_labels) jumps.push_back(l);
  EXPECT_EQ(std::count(jumps.begin(), jumps.end(), "Jump to A"), 1);
  EXPECT_EQ(std::count(jumps.begin(), jumps.end(), "Jump to B"), 0);
  EXPECT_EQ(jumps.size(), 17u);

  // A scripted run as the TV shell delivers it: Left moves focus to "Close"; OK held for half a
  // second on the channel line opens its sheet; Down twice and OK pick the locked third entry.
  std::optional<double> ok_since;
  bool fired = false, ok_click = false;
  double now = 10.0;
  std::vector<Event> later;  // events the input split carries to the next frame
  auto tv_frame = [&](std::vector<Event> ev, std::vector<unsigned char>* keep = nullptr) {
    now += 1.0 / 60;
    ev.insert(ev.begin(), later.begin(), later.end());
    auto h = menu::hold_input(ok_since, fired, ok_click, ev, now);
    if (h.held) menu::set_held();
    osk::input(s.keyboard, ev);
    auto [apply_now, rest] = app::split_frame(std::move(ev));
    later = std::move(rest);
    win.frame(apply_now, draw, keep);
    if (menu::unused_hold()) ok_click = true;
  };
  tv_frame({press(Key::ArrowLeft)});
  tv_frame({release(Key::ArrowLeft)});
  tv_frame({});
  EXPECT_EQ(GImGui->NavId, s.plain.id);
  app::kit::give_focus(s.channel.id, kit_window);
  tv_frame({});
  tv_frame({press(Key::Enter)});
  for (int i = 0; i < 29 && !menu::open(); ++i) tv_frame({});
  EXPECT_FALSE(menu::open());  // 0.483 s
  for (int i = 0; i < 3 && !menu::open(); ++i) tv_frame({});
  ASSERT_TRUE(menu::open());
  EXPECT_EQ(menu::current()->owner, s.channel.id);
  tv_frame({release(Key::Enter)});  // the release after a hold gives nothing
  EXPECT_TRUE(menu::open());
  tv_frame({press(Key::ArrowDown)});
  tv_frame({release(Key::ArrowDown)});
  tv_frame({press(Key::ArrowDown)});
  // The keyboard too, on the letters layout with "g" highlighted.
  s.keyboard.shown = true;
  std::vector<unsigned char> sheet_picture;
  tv_frame({release(Key::ArrowDown)}, &sheet_picture);
  ASSERT_FALSE(win.save(sheet_picture, "widgets-sheet.png").empty());
  // The darkened backdrop, the panel of the keyboard along the bottom edge.
  EXPECT_GT(count_colour(sheet_picture, ImVec2(0, H - 272 + 2), ImVec2(W, H), look::panel()), 10000u);
  s.keyboard.shown = false;
  tv_frame({press(Key::Enter)});
  tv_frame({release(Key::Enter)});  // OK arrives at the release: the pick is made
  EXPECT_FALSE(menu::open());
  const int picked_in = ImGui::GetFrameCount();
  EXPECT_TRUE(s.picks.empty());
  tv_frame({});
  ASSERT_EQ(s.picks.size(), 1u);
  EXPECT_EQ(s.picks[0], std::make_pair(size_t(2), picked_in + 1));  // the locked entry, next frame
  tv_frame({});
  EXPECT_EQ(GImGui->NavId, s.channel.id);  // focus is back on the owner

  // A short OK on the same line clicks it on release.
  s.channel_clicks = 0;
  tv_frame({press(Key::Enter)});
  tv_frame({});
  EXPECT_EQ(s.channel_clicks, 0);
  tv_frame({release(Key::Enter)});
  tv_frame({});
  EXPECT_EQ(s.channel_clicks, 1);
  EXPECT_FALSE(menu::open());
}

}  // namespace

// White text on black through the window's font texture: the glyphs' soft edges come out as
// greys (coverage taken as premultiplied white), neither as hard white (coverage read as straight
// alpha) nor tinted, and the texture keeps its coverage after a new size is baked.
TEST(KitWindow, TextEdgesAreGreyCoverageOfPremultipliedWhite) {
  if (!tulvitv::platform::env().get("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  tulvitv::testing::GlWindow win(320, 120, "font texture", tulvitv::testing::GlWindow::Input::KeysOnly);
  ASSERT_TRUE(win.open()) << SDL_GetError();
  for (const float size : {30.0f, 47.0f}) {
    const look::Font f{size, look::Family::Cond};
    auto draw = [&] {
      ImDrawList* dl = ImGui::GetForegroundDrawList();
      dl->AddRectFilled(ImVec2(0, 0), ImVec2(320, 120), IM_COL32(0, 0, 0, 255));
      look::draw_text(dl, f, ImVec2(10, 20), IM_COL32_WHITE, "Broadcast Navy 0123");
    };
    std::vector<unsigned char> pic;
    for (int i = 0; i < 2; ++i) win.frame({}, draw);  // the size is baked between frames
    win.frame({}, draw, &pic);
    size_t grey = 0, white = 0;
    for (int y = 0; y < win.h(); ++y)
      for (int x = 0; x < win.w(); ++x) {
        const unsigned char* p = win.px(pic, x, y);
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "tinted pixel at " << x << "," << y << " for " << size;
        if (p[0] == 255) ++white;
        else if (p[0] > 0) ++grey;
      }
    EXPECT_GT(white, 200u) << size;
    EXPECT_GT(grey, 100u) << size;
  }
}


// A coverage mask, uploaded as a texture of the font atlas's kind (one channel, padded to the
// atlas's powers of two), draws exactly what the same mask as premultiplied white RGBA draws:
// magnified (so that every texel's neighbours, the padding side included, are sampled), tinted
// white and black, over a coloured ground.
TEST(KitWindow, MasksDrawAsTheirWhitePicturesWould) {
  if (!tulvitv::platform::env().get("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  tulvitv::testing::GlWindow win(W, H, "masks", tulvitv::testing::GlWindow::Input::KeysOnly);
  ASSERT_TRUE(win.open());
  win.frame({}, [] { look::text_extent("Masks", look::chrome(16, false)); });  // builds the atlas
  app::kit::Mask mask;
  mask.w = 37;  // neither side a power of two, nor the atlas's
  mask.h = 23;
  for (uint32_t y = 0; y < mask.h; ++y)
    for (uint32_t x = 0; x < mask.w; ++x) mask.coverage.push_back(static_cast<uint8_t>((x * 53 + y * 97 + x * y) % 256));
  const auto masked = app::upload_mask_texture(mask);
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->w, 37u);
  EXPECT_LT(masked->u1, 1.0f);  // padded: the atlas is a power of two wide
  tulvitv::piccache::Rgba white;
  white.w = mask.w;
  white.h = mask.h;
  for (uint8_t a : mask.coverage) white.pixels.insert(white.pixels.end(), {255, 255, 255, a});
  app::kit::premultiply(white);
  const auto pictured = app::upload_texture(white);
  ASSERT_TRUE(pictured);

  std::vector<unsigned char> pic;
  const float S = 4.5f;  // magnification
  auto at = [&](int col, int row) { return ImVec2(40 + col * 220.0f, 40 + row * 160.0f); };
  win.frame({}, [&] {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), IM_COL32(40, 90, 160, 255));
    const ImU32 tints[2] = {IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 200)};
    for (int row = 0; row < 2; ++row) {
      const ImVec2 a = at(0, row), b = at(1, row);
      const ImVec2 size(mask.w * S, mask.h * S);
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(masked->id)), a,
                   ImVec2(a.x + size.x, a.y + size.y), ImVec2(0, 0), ImVec2(masked->u1, masked->v1), tints[row]);
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(*pictured)), b,
                   ImVec2(b.x + size.x, b.y + size.y), ImVec2(0, 0), ImVec2(1, 1), tints[row]);
    }
  }, &pic);
  win.save(pic, "masks.png");
  for (int row = 0; row < 2; ++row) {
    size_t lit = 0, differ = 0;
    for (int y = -2; y < int(mask.h * S) + 2; ++y)
      for (int x = -2; x < int(mask.w * S) + 2; ++x) {
        const unsigned char* p = win.px(pic, int(at(0, row).x) + x, int(at(0, row).y) + y);
        const unsigned char* q = win.px(pic, int(at(1, row).x) + x, int(at(1, row).y) + y);
        differ += !std::equal(p, p + 3, q);
        lit += p[0] != 40 || p[1] != 90 || p[2] != 160;
      }
    EXPECT_EQ(differ, 0u) << "row " << row;
    EXPECT_GT(lit, size_t(mask.w * mask.h * S * S / 2)) << "row " << row;
  }
  app::release_texture(masked->id);
  app::release_texture(*pictured);
}
