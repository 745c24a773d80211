#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/look/fonts.hpp"
#include "embedded/font_bold.hpp"
#include "embedded/font_semibold.hpp"
#include "kit_fixture.hpp"
#include "platform/env.hpp"
#include "support/temp.hpp"

namespace look = tulvitv::app::look;
using look::Family;
using look::Font;

namespace {

struct Layout {
  float scale;
  bool phone, sideways;
};

class Sized : public ::testing::Test {
 protected:
  void TearDown() override {
    look::TEXT_SIZE = 1.0f;
    look::PHONE = look::SIDEWAYS = false;
  }
  static void use(Layout l) {
    look::TEXT_SIZE = l.scale;
    look::PHONE = l.phone;
    look::SIDEWAYS = l.sideways;
  }
};

TEST_F(Sized, ScalesByTheExcessCappedAtTwentyPoints) {
  struct Case {
    Layout layout;
    float design, want;
  };
  const Case cases[] = {
      {{1.0f, false, false}, 13, 13}, {{1.0f, false, false}, 28, 28},
      {{1.3f, false, false}, 13, 17}, {{1.3f, false, false}, 16, 21},
      {{1.3f, false, false}, 17, 22}, {{1.3f, false, false}, 28, 34},
      {{1.5f, false, false}, 16, 24}, {{1.5f, false, false}, 32, 42},
      {{1.0f, true, false}, 16, 14},  {{1.0f, false, true}, 16, 14},
      {{1.3f, true, false}, 16, 16},  {{1.3f, false, true}, 28, 28},
      {{1.5f, true, false}, 16, 18},  {{1.5f, true, true}, 28, 30},
      {{1.15f, false, false}, 20, 23}, {{1.15f, false, false}, 100, 103},
  };
  for (const Case& c : cases) {
    use(c.layout);
    EXPECT_EQ(look::sized(c.design), c.want)
        << "scale " << c.layout.scale << " phone " << c.layout.phone << " sideways "
        << c.layout.sideways << " size " << c.design;
  }
}

TEST_F(Sized, SizesTwentyAndAboveGrowByTheSameAmount) {
  for (float s : {1.0f, 1.15f, 1.3f, 1.5f}) {
    use({s, false, false});
    EXPECT_EQ(look::sized(20) - 20, look::sized(100) - 100) << s;
    EXPECT_EQ(look::sized(20) - 20, look::sized(55) - 55) << s;
  }
}

TEST_F(Sized, FontConstructorsUseTheRuleExceptChrome) {
  use({1.5f, false, false});
  EXPECT_EQ(look::med(16), (Font{24, Family::Semi}));
  EXPECT_EQ(look::semi(16), look::med(16));
  EXPECT_EQ(look::body(16), look::med(16));
  EXPECT_EQ(look::cond(32), (Font{42, Family::Cond}));
  use({1.5f, true, true});
  EXPECT_EQ(look::chrome(20, true), (Font{20, Family::Cond}));
  EXPECT_EQ(look::chrome(13.5f, false), (Font{13.5f, Family::Semi}));
}

TEST(TextSize, SetterClampsToTheRange) {
  struct Case {
    float in, want;
  };
  for (Case c : {Case{0.7f, 1.0f}, Case{2.0f, 1.5f}, Case{1.15f, 1.15f}, Case{1.0f, 1.0f},
                 Case{1.5f, 1.5f}, Case{-3.0f, 1.0f}, Case{NAN, 1.0f}, Case{INFINITY, 1.5f}}) {
    look::set_text_size(c.in);
    EXPECT_EQ(look::TEXT_SIZE, c.want) << c.in;
  }
  look::TEXT_SIZE = 1.0f;
}

TEST(TextSize, StartUpPrefersANumericEnvironmentValue) {
  struct Case {
    const char* env;  // nullptr: unset
    float profile, want;
  };
  const Case cases[] = {
      {nullptr, 1.3f, 1.3f}, {"1.15", 1.3f, 1.15f}, {"+1.2", 1.3f, 1.2f}, {"9", 1.3f, 1.5f},
      {"0.5", 1.3f, 1.0f},   {"", 1.3f, 1.3f},      {"big", 1.15f, 1.15f}, {"1.2 ", 1.3f, 1.3f},
      {"nan", 1.3f, 1.3f},   {"1,2", 1.3f, 1.3f},   {"+-1", 1.15f, 1.15f}, {"-2", 1.3f, 1.0f},   {nullptr, 7.0f, 1.5f}, {"1e0", 1.3f, 1.0f},
  };
  for (const Case& c : cases) {
    tulvitv::platform::Env env;
    if (c.env) env.set("KESTO_TEXT_SIZE", c.env);
    EXPECT_FLOAT_EQ(look::startup_text_size(env, c.profile), c.want)
        << (c.env ? c.env : "(unset)");
  }
}

TEST(FontDefinitions, RegisterPutsTheCutsInFrontOfDefaultsAndFallbacks) {
  auto defs = look::FontDefinitions::toolkit_default();
  defs.families["proportional"].push_back("fallback-a");
  defs.families["monospace"].push_back("fallback-a");
  look::register_fonts(defs);

  using L = std::vector<std::string>;
  const std::string tk(look::TOOLKIT_FONT);
  EXPECT_EQ(defs.families["tv-cond"], (L{"BarlowCondensed-Bold", tk, "fallback-a"}));
  EXPECT_EQ(defs.families["tv-semi"], (L{"BarlowCondensed-SemiBold", tk, "fallback-a"}));
  EXPECT_EQ(defs.families["proportional"], (L{"BarlowCondensed-SemiBold", tk, "fallback-a"}));
  EXPECT_EQ(defs.families["monospace"], (L{"BarlowCondensed-SemiBold", tk, "fallback-a"}));
  EXPECT_EQ(defs.font_data["BarlowCondensed-Bold"].bytes.data(),
            tulvitv::embedded::font_bold().data());
  EXPECT_EQ(defs.font_data["BarlowCondensed-SemiBold"].bytes.data(),
            tulvitv::embedded::font_semibold().data());

  // Absent families count as empty lists.
  look::FontDefinitions bare;
  look::register_fonts(bare);
  EXPECT_EQ(bare.families["tv-cond"], (L{"BarlowCondensed-Bold"}));
  EXPECT_EQ(bare.families["monospace"], (L{"BarlowCondensed-SemiBold"}));
}

TEST(FontDefinitions, FallbacksSkipMissingAndBrokenFiles) {
  tulvitv::testing::TempDir dir;
  const std::string good = (dir / "good.ttf").string();
  const std::string broken = (dir / "broken.ttf").string();
  const std::string missing = (dir / "missing.ttf").string();
  tulvitv::testing::spit(good, std::string(tulvitv::embedded::font_bold()));
  tulvitv::testing::spit(broken, "this is not a font file at all, only text");
  // A font cut short keeps a readable header; its tables end past the file.
  const std::string cut = (dir / "cut.ttf").string();
  const std::string empty = (dir / "empty.ttf").string();
  tulvitv::testing::spit(cut, std::string(tulvitv::embedded::font_bold().substr(0, 4096)));
  tulvitv::testing::spit(empty, "");
  const std::vector<std::string_view> paths{missing, broken, cut, empty, good, dir.path().string()};

  auto defs = look::FontDefinitions::toolkit_default();
  look::add_fallback_fonts(defs, paths);
  using L = std::vector<std::string>;
  const std::string tk(look::TOOLKIT_FONT);
  EXPECT_EQ(defs.families["proportional"], (L{tk, good}));
  EXPECT_EQ(defs.families["monospace"], (L{tk, good}));
  EXPECT_EQ(defs.font_data.count(broken), 0u);
  EXPECT_EQ(defs.font_data.count(cut), 0u);
  EXPECT_EQ(defs.font_data.count(empty), 0u);
  // The file's own bytes, kept alive by the definitions after the caller's paths are gone.
  EXPECT_EQ(defs.font_data[good].bytes, tulvitv::embedded::font_bold());
  EXPECT_NE(defs.font_data[good].owned, nullptr);
}

// The Linux entries close the table, the layouts of the distributions in turn: Debian's, then
// those that keep fonts flat under TTF/ or noto/. No path is listed twice.
TEST(FontDefinitions, FallbackTableEndsWithEveryLinuxLayout) {
  const auto& t = look::FALLBACK_FONT_PATHS;
  const std::vector<std::string_view> tail(t.end() - 4, t.end());
  EXPECT_EQ(tail, (std::vector<std::string_view>{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                                 "/usr/share/fonts/TTF/DejaVuSans.ttf",
                                                 "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
                                                 "/usr/share/fonts/noto/NotoSans-Regular.ttf"}));
  EXPECT_EQ(std::set<std::string_view>(t.begin(), t.end()).size(), t.size());
}

using Faces = tulvitv::testing::KitTest;

// Installs the program's fonts with DejaVu Sans as the family fallback, as on a Linux desktop;
// false when this machine has no DejaVu Sans.
bool install_with_dejavu() {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  auto defs = look::FontDefinitions::toolkit_default();
  const std::vector<std::string_view> paths{dejavu};
  look::add_fallback_fonts(defs, paths);
  if (defs.font_data.count(dejavu) == 0) return false;
  look::register_fonts(defs);
  look::install_fonts(defs);
  return true;
}

TEST_F(Faces, FacesAreBakedAtTheirOwnSizeAndMeasureTheRealCuts) {
  const Font semi{21, Family::Semi};
  const Font bold{21, Family::Cond};
  ImFont* f = look::face(semi);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FontSize, 21);
  EXPECT_EQ(look::face(semi), f);  // baked once
  EXPECT_NE(look::face(bold), f);
  EXPECT_EQ(look::face(Font{21.4f, Family::Semi}), f);  // same whole pixel size

  // The condensed cut is far narrower than the toolkit's fixed-width font (7 px per character
  // at 13 px), and the bold cut is wider than the semibold one.
  const std::string sample = "Broadcast Navy 0123456789";
  const float w_semi = look::text_extent(sample, semi).x;
  const float w_bold = look::text_extent(sample, bold).x;
  EXPECT_GT(w_semi, 100);
  EXPECT_LT(w_semi, 7.0f * 21 / 13 * sample.size() * 0.8f);
  EXPECT_GT(w_bold, w_semi);
  // Widths scale linearly with the size (measuring relies on it): the face baked at 42 measures
  // twice the face baked at 21.
  ImFont* f42 = look::face(Font{42, Family::Semi});
  ASSERT_EQ(f42->FontSize, 42);
  const float w42 = f42->CalcTextSizeA(42, FLT_MAX, 0, sample.c_str()).x;
  EXPECT_NEAR(w42, 2 * w_semi, 0.05f);
}

TEST_F(Faces, InsideAFrameANewSizeWaitsForTheNextFrame) {
  begin_frame();
  const Font want{37, Family::Cond};
  ImFont* stand_in = look::face(want);
  ASSERT_NE(stand_in, nullptr);
  EXPECT_NE(stand_in->FontSize, 37);  // not baked while the atlas is in use
  // Measuring already gives the real width: the stand-in is scaled.
  const float w_now = look::text_extent("Sports tonight", want).x;
  end_frame();
  EXPECT_TRUE(look::prepare_fonts());  // baked between frames: the texture must be sent again
  EXPECT_FALSE(look::prepare_fonts());
  ImFont* exact = look::face(want);
  EXPECT_EQ(exact->FontSize, 37);
  EXPECT_NEAR(look::text_extent("Sports tonight", want).x, w_now, 0.5f);
}

TEST_F(Faces, EveryFaceReadsTheOneCopyOfItsFont) {
  for (const Font& f : {Font{20, Family::Semi}, Font{31, Family::Semi}, Font{20, Family::Cond}, Font{44, Family::Cond}})
    ASSERT_NE(look::face(f), nullptr);
  const auto& defs = look::installed_fonts();
  std::set<const void*> files;
  for (const auto& [name, data] : defs.font_data)
    if (!data.toolkit_default) files.insert(data.bytes.data());
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  int shared = 0;
  for (const ImFontConfig& cfg : atlas->ConfigData) {
    if (!files.contains(cfg.FontData)) continue;
    ++shared;
    EXPECT_FALSE(cfg.FontDataOwnedByAtlas) << cfg.Name;  // the atlas must never free them
  }
  // Each face of the two cuts reads the definitions' bytes instead of a copy of its own.
  EXPECT_GE(shared, 4);

  // Clearing the atlas leaves the definitions' bytes whole.
  look::install_fonts(look::installed_fonts());
  EXPECT_NE(look::face(Font{20, Family::Semi}), nullptr);
  EXPECT_GT(look::text_extent("Channel", Font{20, Family::Semi}).x, 20);
}

TEST_F(Faces, TheReplacementMarkLeavesTheLookupShortAndStillStandsForUnknownCharacters) {
  // The cuts lack U+FFFD; the system fallbacks the program installs have it.
  if (!install_with_dejavu()) GTEST_SKIP() << "no DejaVu Sans on this machine";

  const Font small{20, Family::Semi};
  ImFont* f = look::face(small);
  ASSERT_NE(f, nullptr);
  const ImFontGlyph* mark = f->FindGlyph(look::kReplacementMark);
  ASSERT_NE(mark, nullptr);
  ASSERT_EQ(mark->Codepoint, look::kMarkSlot);
  // The table ends at the highest character baked from the start (U+2713), not at U+FFFD.
  EXPECT_LT(f->IndexLookup.Size, 0x3000);
  EXPECT_EQ(f->FallbackGlyph, mark);
  EXPECT_NE(mark, f->FindGlyphNoFallback('?'));
  EXPECT_TRUE(mark->Visible);

  // U+FFFD itself and a character no font has both measure as the mark. Baking a second face
  // rebuilds the atlas: the first face is compacted again.
  ASSERT_NE(look::face(Font{33, Family::Cond}), nullptr);
  f = look::face(small);
  EXPECT_LT(f->IndexLookup.Size, 0x3000);
  const float w = f->FindGlyph(look::kReplacementMark)->AdvanceX;
  EXPECT_GT(w, 0);
  EXPECT_FLOAT_EQ(look::text_extent("\xEF\xBF\xBD", small).x, w);        // U+FFFD
  EXPECT_FLOAT_EQ(look::text_extent("\xF0\x9D\x84\x9E", small).x, w);   // U+1D11E, in no font here
  EXPECT_FLOAT_EQ(look::text_extent("A\xEF\xBF\xBD", small).x, look::text_extent("A", small).x + w);
}

// The mark is drawn and placed as the toolkit's own builder would: a reference atlas that bakes
// U+FFFD the usual way gives the same box, advance and coverage, also once a rebuild has moved it.
TEST_F(Faces, TheReplacementMarkIsTheGlyphTheBuilderWouldHaveBaked) {
  if (!install_with_dejavu()) GTEST_SKIP() << "no DejaVu Sans on this machine";
  const auto& data = look::installed_fonts().font_data;
  const std::string_view semibold = data.at("BarlowCondensed-SemiBold").bytes;
  const std::string_view dejavu = data.at("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").bytes;

  for (int px : {20, 47}) {
    SCOPED_TRACE(px);
    ImFontAtlas ref;
    static const ImWchar latin[] = {0x20, 0x7E, 0};
    static const ImWchar mark_only[] = {0xFFFD, 0xFFFD, 0};
    ImFontConfig cfg;
    cfg.OversampleH = cfg.OversampleV = 1;
    cfg.PixelSnapH = false;
    cfg.FontDataOwnedByAtlas = false;
    ImFont* rf = ref.AddFontFromMemoryTTF(const_cast<char*>(semibold.data()), int(semibold.size()), float(px), &cfg, latin);
    cfg.MergeMode = true;
    ref.AddFontFromMemoryTTF(const_cast<char*>(dejavu.data()), int(dejavu.size()), float(px), &cfg, mark_only);
    unsigned char* ref_px = nullptr;
    int ref_w = 0, ref_h = 0;
    ref.GetTexDataAsAlpha8(&ref_px, &ref_w, &ref_h);
    const ImFontGlyph* want = rf->FindGlyphNoFallback(0xFFFD);
    ASSERT_NE(want, nullptr);

    for (int round = 0; round < 2; ++round) {
      // The second round bakes another face first: the atlas is built again and the mark moves.
      if (round == 1) { ASSERT_NE(look::face(Font{float(px + 9), Family::Cond}), nullptr); }
      ImFont* f = look::face(Font{float(px), Family::Semi});
      const ImFontGlyph* got = f->FindGlyphNoFallback(look::kMarkSlot);
      ASSERT_NE(got, nullptr);
      EXPECT_FLOAT_EQ(got->X0, want->X0);
      EXPECT_FLOAT_EQ(got->Y0, want->Y0);
      EXPECT_FLOAT_EQ(got->X1, want->X1);
      EXPECT_FLOAT_EQ(got->Y1, want->Y1);
      EXPECT_FLOAT_EQ(got->AdvanceX, want->AdvanceX);
      ImFontAtlas* atlas = ImGui::GetIO().Fonts;
      ASSERT_NE(atlas->TexPixelsAlpha8, nullptr);
      const int w = int(std::lround(want->X1 - want->X0)), h = int(std::lround(want->Y1 - want->Y0));
      const int gx = int(std::lround(got->U0 * atlas->TexWidth)), gy = int(std::lround(got->V0 * atlas->TexHeight));
      const int rx = int(std::lround(want->U0 * ref_w)), ry = int(std::lround(want->V0 * ref_h));
      EXPECT_EQ(int(std::lround(got->U1 * atlas->TexWidth)) - gx, w);
      EXPECT_EQ(int(std::lround(got->V1 * atlas->TexHeight)) - gy, h);
      int differ = 0, inked = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const unsigned char a = atlas->TexPixelsAlpha8[(gy + y) * atlas->TexWidth + gx + x];
          differ += a != ref_px[(ry + y) * ref_w + rx + x];
          inked += a > 0;
        }
      EXPECT_EQ(differ, 0);
      EXPECT_GT(inked, w * h / 4);
    }
  }
}

TEST_F(Faces, LatinBeyondWesternEuropeIsBakedWhenATextHoldsIt) {
  // Start-up bakes ASCII, Latin-1 and the common punctuation into every face; the rest of Latin
  // (Polish, Czech, Turkish names) comes with the first text that holds it.
  const Font f{22, Family::Semi};
  ImFont* face = look::face(f);
  ASSERT_NE(face, nullptr);
  for (ImWchar c : {ImWchar('A'), ImWchar(0x00E9), ImWchar(0x00D7), ImWchar(0x2014), ImWchar(0x201E), ImWchar(0x2026)})
    EXPECT_NE(face->FindGlyphNoFallback(c), nullptr) << std::hex << c;
  EXPECT_EQ(face->FindGlyphNoFallback(0x0141), nullptr);  // Ł
  const std::string city = "\xC5\x81\xC3\xB3\x64\xC5\xBA";  // Łódź
  const float w = look::text_extent(city, f).x;
  face = look::face(f);
  EXPECT_NE(face->FindGlyphNoFallback(0x0141), nullptr);
  EXPECT_NE(face->FindGlyphNoFallback(0x017A), nullptr);  // ź
  EXPECT_FLOAT_EQ(face->CalcTextSizeA(22, FLT_MAX, 0, city.c_str()).x, w);
}

// Characters baked on demand belong to the context's atlas: the next context (a new window, the
// next test of the same process) starts from the base characters and what was noted while no
// context was there.
TEST_F(Faces, CharactersNotedForAContextGoWithIt) {
  const Font f{22, Family::Semi};
  look::text_extent("\xC5\x81\xC3\xB3\x64\xC5\xBA", f);  // Łódź
  ASSERT_NE(look::face(f)->FindGlyphNoFallback(0x0141), nullptr);
  TearDown();
  look::text_extent("\xC4\x9F", f);  // ğ, measured with no context
  SetUp();
  ImFont* face = look::face(f);
  EXPECT_EQ(face->FindGlyphNoFallback(0x0141), nullptr) << "Ł came along from the last context";
  EXPECT_NE(face->FindGlyphNoFallback(0x011F), nullptr) << "ğ, noted between the contexts, is in the first build";
}

TEST_F(Faces, CharactersTheCutsLackComeFromTheFamilyFallbacks) {
  if (!install_with_dejavu()) GTEST_SKIP() << "no DejaVu Sans on this machine";

  // "Новости" (news): Cyrillic, which the condensed cuts lack. Measured outside a frame, its
  // characters are baked at once from the fallback.
  const std::string news = "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8";
  const Font f{20, Family::Semi};
  const float w = look::text_extent(news, f).x;
  ImFont* face = look::face(f);
  EXPECT_NE(face->FindGlyphNoFallback(0x041D), nullptr);
  EXPECT_GT(w, 7 * 5.0f);
  // Latin letters still come from the condensed cut: the same width as without the fallback.
  const float latin = look::text_extent("Channel", f).x;

  // Inside a frame a new character waits for the next frame; the width is right from then on.
  const std::string greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";  // Ελλάδα
  begin_frame();
  const float before = look::text_extent(greek, f).x;
  end_frame();
  EXPECT_TRUE(look::prepare_fonts());
  const float after = look::text_extent(greek, f).x;
  EXPECT_NE(look::face(f)->FindGlyphNoFallback(0x0395), nullptr);
  EXPECT_NE(before, after);  // the stand-in drew '?' marks

  auto plain = look::FontDefinitions::toolkit_default();
  look::register_fonts(plain);
  look::install_fonts(plain);
  EXPECT_FLOAT_EQ(look::text_extent("Channel", f).x, latin);
  // With no fallback at all, the Cyrillic letters have no glyph and text still measures.
  look::text_extent(news, f);
  EXPECT_EQ(look::face(f)->FindGlyphNoFallback(0x041D), nullptr);
  EXPECT_NE(look::face(f)->FindGlyphNoFallback(0x2026), nullptr);  // the ellipsis is in the cut
}

}  // namespace
