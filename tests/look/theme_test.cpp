/*
 * Checks the theme table, the visuals derived from it, the ImGui style they become, and theme
 * switching through the app and its saved profile. set_variant turns a key into a row index kept
 * in CURRENT, which the colour functions and palette() follow; themed_visuals builds visuals from
 * that palette and apply_style writes them into the live ImGui context. CURRENT outlives a test,
 * so the tests without a fixture leave it at 0, while KitTest resets it and also supplies the
 * context and fonts that apply_style's tests need.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "app/look/style.hpp"
#include "app/look/theme.hpp"
#include "kit_fixture.hpp"
#include "store/store.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

namespace look = tulvitv::app::look;
using look::Color;

namespace {

// Gives the table's notation, six upper-case digits: {255, 184, 28} becomes "FFB81C". Alpha is
// dropped, so opacity has to be checked separately.
std::string hex(Color c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

// The row order matters as well as the values: CURRENT is an index into this table, and tests
// below count on OLED at 0, NAVY at 1, BLUE at 2 and SLATE at 5.
TEST(Themes, TableHoldsTheSixThemesInOrderOpaque) {
  struct Row {
    const char *key, *label, *bg, *panel, *panel2, *text, *dim, *faint, *gold;
  };
  const Row rows[] = {
      {"OLED", "OLED Black", "000000", "111214", "1D1F23", "F3F5FA", "A9ADB5", "A0A4AC", "FFB81C"},
      {"NAVY", "Broadcast Navy", "0A1530", "13234A", "1A2D5C", "F3F5FA", "A9B4CF", "9DA9C8",
       "FFB81C"},
      {"BLUE", "TulviTV Blue", "070F4A", "0D1C6B", "1B3196", "FFFFFF", "C5CDF0", "9EA8DC",
       "7CC8FF"},
      {"MODERN", "Modern", "061326", "10243D", "183657", "FFFFFF", "9AAEC7", "9AA8BA", "FF9600"},
      {"CHARCOAL", "Charcoal", "121314", "202124", "2D2F33", "E8EAED", "A9ABB0", "A1A4A8",
       "FF9600"},
      {"SLATE", "Slate", "161D28", "0B303C", "14404F", "FFFFFF", "9CB0C8", "A3AFC0", "3DD6C8"},
  };
  ASSERT_EQ(look::THEMES.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(rows[i].key);
    look::set_variant(rows[i].key);
    EXPECT_EQ(look::CURRENT, i);
    EXPECT_EQ(look::theme().label, rows[i].label);
    EXPECT_FALSE(look::theme().description.empty());
    EXPECT_EQ(hex(look::bg()), rows[i].bg);
    EXPECT_EQ(hex(look::panel()), rows[i].panel);
    EXPECT_EQ(hex(look::panel2()), rows[i].panel2);
    EXPECT_EQ(hex(look::text()), rows[i].text);
    EXPECT_EQ(hex(look::dim()), rows[i].dim);
    EXPECT_EQ(hex(look::faint()), rows[i].faint);
    EXPECT_EQ(hex(look::gold()), rows[i].gold);
    // hex() cannot show alpha, so a translucent theme colour would pass the comparisons above
    // unnoticed.
    for (Color c : {look::bg(), look::panel(), look::panel2(), look::text(), look::dim(),
                    look::faint(), look::gold()})
      EXPECT_EQ(c.a, 255);
    // The outline colour is the same in every theme.
    EXPECT_EQ(look::rule(), (Color{105, 105, 105, 36}));
  }
  // No fixture resets the global here, so the last row would otherwise stay selected for whichever
  // test runs next.
  look::CURRENT = 0;
}

// Keys match exactly: a difference in case, a stray space or a newline makes a key unknown.
TEST(Themes, UnknownKeysSelectTheFirstRow) {
  for (const char* key : {"", "oled", "Blue", "NEON", "OLED ", " NAVY", "SLATE\n"}) {
    // Starting from row 3 shows that an unknown key really moves the selection to 0 instead of
    // leaving it alone.
    look::CURRENT = 3;
    look::set_variant(key);
    EXPECT_EQ(look::CURRENT, 0) << '"' << key << '"';
  }
}

TEST(Themes, PaletteOrderRepeatsTextAndLeavesFaintOut) {
  // In this theme the six distinct colours of the palette all differ, and dim (9AAEC7) differs
  // from faint (9AA8BA), so a swapped entry or faint in place of dim would be caught.
  look::set_variant("MODERN");
  const look::Palette p = look::palette();
  const Color want[7] = {look::bg(), look::panel(), look::panel2(), look::gold(),
                         look::text(), look::text(), look::dim()};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(p[i], want[i]) << i;
  look::CURRENT = 0;
}

TEST(Themes, NavyDiffersFromOledOnlyInBackgroundsAndSecondaryText) {
  const auto& a = look::THEMES[0];
  const auto& b = look::THEMES[1];
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.gold, b.gold);
  EXPECT_NE(a.bg, b.bg);
  EXPECT_NE(a.panel, b.panel);
  EXPECT_NE(a.panel2, b.panel2);
  EXPECT_NE(a.dim, b.dim);
  EXPECT_NE(a.faint, b.faint);
}

TEST(Style, ThemedVisualsTakeThePaletteAndTheFixedOutline) {
  for (const auto& t : look::THEMES) {
    SCOPED_TRACE(std::string(t.key));
    look::set_variant(t.key);
    const look::Palette p = look::palette();
    const look::Visuals v = look::themed_visuals(p);
    // The baseline for fields the theme leaves alone; comparing with it avoids repeating the
    // toolkit's values here.
    const look::Visuals dark = look::dark_visuals();
    EXPECT_EQ(v.override_text, p.text);
    EXPECT_EQ(v.hyperlink, p.text);
    EXPECT_EQ(v.selection_fill, p.panel2);
    EXPECT_EQ(v.selection_stroke, (look::Stroke{1, p.text}));
    EXPECT_EQ(v.faint_bg, p.panel2);
    EXPECT_EQ(v.extreme_bg, p.bg);
    EXPECT_EQ(v.window_fill, p.panel);
    EXPECT_EQ(v.window_stroke, (look::Stroke{1, look::rule()}));
    EXPECT_EQ(v.window_rounding, 6);
    EXPECT_EQ(v.panel_fill, p.bg);
    // Non-interactive: fill, foreground and radius change; the rest stays dark.
    EXPECT_EQ(v.noninteractive.bg_fill, p.panel);
    EXPECT_EQ(v.noninteractive.fg_stroke, (look::Stroke{1, p.dim}));
    EXPECT_EQ(v.noninteractive.bg_stroke, dark.noninteractive.bg_stroke);
    EXPECT_EQ(v.noninteractive.weak_bg_fill, dark.noninteractive.weak_bg_fill);
    // At rest a widget is outlined with the faint rule; hovering or pressing changes the outline
    // to the text colour while the fill stays panel2.
    EXPECT_EQ(v.inactive, (look::WidgetLook{p.panel2, p.panel2, {1, look::rule()}, {1, p.text}, 4}));
    // Hovered is the one of these three states whose foreground stroke comes from the dark
    // visuals, not from the palette.
    EXPECT_EQ(v.hovered,
              (look::WidgetLook{p.panel2, p.panel2, {1, p.text}, dark.hovered.fg_stroke, 4}));
    EXPECT_EQ(v.active, (look::WidgetLook{p.panel2, p.panel2, {1, p.text}, {1, p.text}, 4}));
    EXPECT_EQ(v.open, dark.open);
    EXPECT_EQ(v.menu_rounding, dark.menu_rounding);
  }
  look::CURRENT = 0;
}

// Each component is a byte divided by 255, so alpha 180 becomes about 0.706.
TEST(Style, ClearColourIsTheSameTranslucentNearBlack) {
  const auto c = look::clear_color();
  EXPECT_FLOAT_EQ(c[0], 8 / 255.0f);
  EXPECT_FLOAT_EQ(c[1], 8 / 255.0f);
  EXPECT_FLOAT_EQ(c[2], 8 / 255.0f);
  EXPECT_FLOAT_EQ(c[3], 180 / 255.0f);
}

using StyleInContext = tulvitv::testing::KitTest;

TEST_F(StyleInContext, AppliedStyleHasSpacingTextStylesAndThemeColours) {
  struct Case {
    float scale;
    bool phone;
    float small, body, button, heading;
  };
  // Sizes are whole numbers: 13 × 1.3 = 16.9 gives 17 and 16 × 1.3 = 20.8 gives 21. Headings do
  // not scale in proportion (28 × 1.3 = 36.4, but 34 is expected), and neither does the phone row,
  // whose body text is 18 at a scale of 1.5.
  for (const Case& c : {Case{1.0f, false, 13, 16, 17, 28}, Case{1.5f, true, 14, 18, 19, 30},
                        Case{1.3f, false, 17, 21, 22, 34}}) {
    // Scale and phone mode are globals, set before apply_style so that the style is built for this
    // row; the third row also has to switch phone mode off again.
    look::TEXT_SIZE = c.scale;
    look::PHONE = c.phone;
    look::set_variant("SLATE");
    look::apply_style(look::themed_visuals(look::palette()));
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(s.ItemSpacing.x, 10);
    EXPECT_EQ(s.ItemSpacing.y, 8);
    EXPECT_EQ(s.FramePadding.x, 14);
    EXPECT_EQ(s.FramePadding.y, 8);
    EXPECT_EQ(s.WindowRounding, 6);
    EXPECT_EQ(s.FrameRounding, 4);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Text]), look::text().u32());
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_WindowBg]), look::panel().u32());
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Border]), look::rule().u32());
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Button]), look::panel2().u32());
    // ImGui's own translucent colours are premultiplied like ours (the renderer blends so).
    ImGuiStyle stock;
    // Fills a separate style, leaving the context's own untouched, to obtain the stock colour
    // before its multiplication by alpha.
    ImGui::StyleColorsDark(&stock);
    const ImVec4 dim = stock.Colors[ImGuiCol_ModalWindowDimBg];
    EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_ModalWindowDimBg].x, dim.x * dim.w);
    EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_ModalWindowDimBg].w, dim.w);
    const look::TextStyles& t = look::TEXT_STYLES;
    EXPECT_EQ(t.small, (look::Font{c.small, look::Family::Semi}));
    EXPECT_EQ(t.body, (look::Font{c.body, look::Family::Semi}));
    EXPECT_EQ(t.button, (look::Font{c.button, look::Family::Semi}));
    EXPECT_EQ(t.heading, (look::Font{c.heading, look::Family::Cond}));
    // Run after the style is applied, so the default font checked next has this row's body size
    // and not the previous one's.
    look::prepare_fonts();
    ASSERT_NE(ImGui::GetIO().FontDefault, nullptr);
    EXPECT_EQ(ImGui::GetIO().FontDefault->FontSize, c.body);
  }
}

TEST_F(StyleInContext, ThemesChangeColoursOnly) {
  look::set_variant("OLED");
  look::apply_style(look::themed_visuals(look::palette()));
  // A copy, because GetStyle returns a reference to the context's single style, which the second
  // apply_style overwrites.
  const ImGuiStyle a = ImGui::GetStyle();
  look::set_variant("CHARCOAL");
  look::apply_style(look::themed_visuals(look::palette()));
  const ImGuiStyle b = ImGui::GetStyle();
  EXPECT_EQ(a.ItemSpacing.x, b.ItemSpacing.x);
  EXPECT_EQ(a.WindowRounding, b.WindowRounding);
  EXPECT_EQ(a.FramePadding.y, b.FramePadding.y);
  EXPECT_NE(ImGui::ColorConvertFloat4ToU32(a.Colors[ImGuiCol_WindowBg]),
            ImGui::ColorConvertFloat4ToU32(b.Colors[ImGuiCol_WindowBg]));
}

TEST_F(StyleInContext, SetThemeStoresTheKeySavesAndSwitches) {
  tulvitv::testing::TempDir dir;
  const auto file = dir / "data.json";
  // Points the profile at the temporary folder before the app is created. Locals are destroyed in
  // reverse order, so the app goes first, then the environment override, then the folder.
  tulvitv::testing::EnvGuard env(tulvitv::platform::Env{}.set("KESTO_DATA", file.string()));
  tulvitv::app::App app = tulvitv::app::App::create({});

  app.set_theme("BLUE");
  EXPECT_EQ(app.store.theme, "BLUE");
  EXPECT_EQ(look::CURRENT, 2);
  EXPECT_EQ(app.look.palette, look::palette());
  // Flushed first so that a pending save is on disk before a fresh Store reads the file back.
  app.flush_saves();
  EXPECT_EQ(tulvitv::store::Store::load().theme, "BLUE");

  // A key that names no theme is stored as given and shows the first theme.
  app.set_theme("oled");
  // The selection was 2 before this call, so 0 comes from the fallback, while the stored key keeps
  // its lower case.
  EXPECT_EQ(look::CURRENT, 0);
  app.flush_saves();
  EXPECT_EQ(tulvitv::store::Store::load().theme, "oled");
}

TEST_F(StyleInContext, SetThemeStillSwitchesWhenTheProfileCannotBeSaved) {
  tulvitv::testing::TempDir dir;
  // The profile's folder is a file, so the save fails.
  tulvitv::testing::spit(dir / "blocker", "x");
  const auto file = dir / "blocker" / "data.json";
  tulvitv::testing::EnvGuard env(tulvitv::platform::Env{}.set("KESTO_DATA", file.string()));
  tulvitv::app::App app = tulvitv::app::App::create({});
  app.set_theme("SLATE");
  app.flush_saves();
  // Neither the visible theme (SLATE is row 5) nor the key held in memory depends on the save
  // succeeding.
  EXPECT_EQ(look::CURRENT, 5);
  EXPECT_EQ(app.store.theme, "SLATE");
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
