#pragma once
// Fonts and the text scale. All text is set in two embedded cuts of a condensed typeface, with
// the toolkit's own font and any system fonts found behind them for characters the cuts lack.
// Sizes written in the screens are design sizes; `sized` applies the user's text scale and the
// phone/sideways shrink. UI thread only: the layout values are plain globals.
//
// Dear ImGui draws a font well only at the pixel sizes its atlas was built with. A face (family at
// a whole pixel size) is baked the first time it is asked for: at once when no frame is open, or
// else by `prepare_fonts` between frames; until then the nearest baked face of the family stands
// in, scaled (ImGui's advances scale linearly, so measured widths are already exact).
#include <imgui.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::platform {
struct Env;
}

namespace tulvitv::app::look {

// The user's text scale, within 1.0..1.5 once set; 1.0 before start-up sets it.
inline float TEXT_SIZE = 1.0f;
// Layout flags, set every frame by the window fit.
inline bool PHONE = false;
inline bool SIDEWAYS = false;

// Clamps to 1.0..1.5 (a NaN counts as 1.0).
void set_text_size(float scale);
inline void set_phone(bool on) { PHONE = on; }
inline void set_sideways(bool on) { SIDEWAYS = on; }
inline bool phone() { return PHONE; }
inline bool sideways() { return SIDEWAYS; }

// The text scale start-up applies: `KESTO_TEXT_SIZE` when it reads as a decimal number, else the
// profile's value; clamped like `set_text_size`.
float startup_text_size(const platform::Env& env, float profile_text_size);

// The size to draw a design size at: (s − 1) × min(x, 20) + x rounded half away from zero, with
// s the text scale, shrunk to (s − 1) × 0.5 + 0.85 in the phone and sideways layouts.
float sized(float design);

// Named families. The two defaults are the toolkit's; "tv-cond" is the bold cut, "tv-semi" the
// semibold one.
enum class Family : uint8_t { Proportional, Monospace, Cond, Semi };
std::string_view family_name(Family f);

// A font identity: a size in points and a family.
struct Font {
  float size = 16;
  Family family = Family::Semi;
  bool operator==(const Font&) const = default;
};

// "tv-semi" at `sized(design)`; also called `semi` and `body`.
inline Font med(float design) { return Font{sized(design), Family::Semi}; }
inline Font semi(float design) { return med(design); }
inline Font body(float design) { return med(design); }
// "tv-cond" at `sized(design)`.
inline Font cond(float design) { return Font{sized(design), Family::Cond}; }
// "tv-cond" when bold, else "tv-semi", at exactly `size`: no text scale, no layout rule.
inline Font chrome(float size, bool bold) { return Font{size, bold ? Family::Cond : Family::Semi}; }

// The toolkit's named text styles, set by `apply_style` whenever the style is rebuilt.
struct TextStyles {
  Font small{13, Family::Semi};
  Font body{16, Family::Semi};
  Font button{17, Family::Semi};
  Font heading{28, Family::Cond};
};
inline TextStyles TEXT_STYLES;

// Font definitions in the shape start-up builds them: named font data and named families, each
// an ordered list of font data names (first match wins, character by character).
struct FontData {
  std::shared_ptr<const void> owned;  // what keeps `bytes` alive (a mapped file); null when embedded
  std::string_view bytes;             // the TrueType data (owned or embedded)
  bool toolkit_default = false;              // the toolkit's built-in font (no bytes)
};
struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  std::map<std::string, std::vector<std::string>, std::less<>> families;

  // The toolkit's own: its built-in font, alone in the proportional and monospace families.
  static FontDefinitions toolkit_default();
};

// The font data name of the toolkit's built-in font.
inline constexpr std::string_view TOOLKIT_FONT = "ProggyClean";

// System fonts that start-up puts behind the toolkit defaults when they can be read.
inline constexpr std::array<std::string_view, 18> FALLBACK_FONT_PATHS{
    "/system/fonts/Roboto-Regular.ttf",
    "/system/fonts/NotoSansSymbols-Regular-Subsetted.ttf",
    "/system/fonts/NotoSansSymbols-Regular-Subsetted2.ttf",
    "/System/Library/Fonts/Supplemental/Arial.ttf",
    "C:\\Windows\\Fonts\\arial.ttf",
    "/System/Library/Fonts/Supplemental/Arial Unicode.ttf",
    "/Library/Fonts/Arial Unicode.ttf",
    "/System/Library/Fonts/Apple Symbols.ttf",
    "/System/Library/Fonts/Supplemental/STIXTwoText.ttf",
    "/System/Library/Fonts/Supplemental/STIXGeneral.otf",
    "C:\\Windows\\Fonts\\seguisym.ttf",
    "C:\\Windows\\Fonts\\segoeui.ttf",
    "C:\\Windows\\Fonts\\arialuni.ttf",
    "C:\\Windows\\Fonts\\tahoma.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
    "/usr/share/fonts/noto/NotoSans-Regular.ttf",
};

// Start-up's fallback step: each readable file that holds a usable font becomes font data named
// by its path, appended to the proportional and monospace families. Others are skipped silently.
// The files are mapped, not read: the atlas touches only the tables and the few glyphs it takes
// from them.
void add_fallback_fonts(FontDefinitions& defs, std::span<const std::string_view> paths);

// Adds the embedded cuts "BarlowCondensed-Bold" and "BarlowCondensed-SemiBold", the families
// "tv-cond" and "tv-semi" (each cut followed by the proportional list as it stood) and puts the
// semibold cut in front of the proportional and monospace families.
void register_fonts(FontDefinitions& defs);

// Hands the definitions to the toolkit: the current ImGui context's atlas bakes its faces from
// them from now on. Forgets every face baked before.
void install_fonts(FontDefinitions defs);

// The installed definitions (toolkit defaults when none were installed).
const FontDefinitions& installed_fonts();

// The face that draws `f`: the exact one when baked, else the nearest baked face of the family
// (the exact one is then baked at once outside a frame, or by the next `prepare_fonts`).
ImFont* face(const Font& f);

// Between frames (before ImGui::NewFrame): bakes the faces asked for during the last frame and
// the body text style's face, and points the toolkit's default font at the body face. True when
// the atlas changed and its texture must be uploaded again. The atlas pixels are premultiplied.
bool prepare_fonts();

// Faces or characters asked for inside the current frame, which could not be baked there: the
// frame drew stand-ins for them (the nearest face of the family, scaled, or the mark), and the
// next `prepare_fonts` bakes them.
bool faces_pending();

// Every face carries U+FFFD, the mark drawn for a character no font has, under `kMarkSlot`: the
// toolkit looks glyphs up in a table as long as a face's highest character (six bytes an entry),
// and under its own code point the mark would make every face's table 65,534 entries long. The
// mark is the face's fallback, so any character without a glyph, U+FFFD among them, draws and
// measures as the mark. `place_marks` draws and adds the marks after every build of the atlas
// (a build starts the faces' glyphs and pixels over); a face whose family has no font with the
// mark is left as it is.
inline constexpr ImWchar kReplacementMark = 0xFFFD;
inline constexpr ImWchar kMarkSlot = 0x0001;  // a control character: never baked, never drawn
void place_marks(ImFontAtlas* atlas);

// Makes sure the characters of `text` are baked: faces hold Latin letters and punctuation from
// the start, and other characters from the first text that uses them (at once outside a frame,
// else by the next `prepare_fonts`). `text_extent` and `draw_text` call it; widgets that hand
// text straight to ImGui call it themselves.
void note_text(std::string_view text);

// Width and height of `text` laid out on one line in `f`. Measuring bakes nothing when the family
// already has a face: widths scale linearly with the size, so probing many sizes (as `fit_size`
// does) does not fill the atlas.
ImVec2 text_extent(std::string_view text, const Font& f);
// The length in bytes of the longest start of `text` (whole characters) that is at most `max_w`
// points wide on every line in `f`. It measures only that start and the character after it, so
// its cost follows what fits, not the length of `text`.
size_t fitting_prefix(std::string_view text, const Font& f, float max_w);

// Draws `text` with its top-left corner at `pos`.
void draw_text(ImDrawList* dl, const Font& f, ImVec2 pos, ImU32 col, std::string_view text);

// Pushes `f` as the current font of the toolkit (pair with ImGui::PopFont).
void push_font(const Font& f);

}  // namespace tulvitv::app::look
