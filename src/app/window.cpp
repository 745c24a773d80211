// The native runner. The frame loop sleeps in SDL_WaitEvent until input, a repaint request from
// any thread (an SDL user event) or the earliest repaint the last frame scheduled; it never spins.
#include "app/window.hpp"

#define GL_GLEXT_PROTOTYPES
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_opengl3.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <thread>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <iostream>
#include <utility>

#include "app/look/fonts.hpp"
#include "app/kit/drawn_text.hpp"
#include "app/kit/focus.hpp"
#include "app/look/style.hpp"
#include "embedded/window_icon.hpp"
#include "mpv/api.hpp"
#include "mpv/warm.hpp"
#include "app/app.hpp"
#include "app/kit/controls.hpp"
#include "app/render/target.hpp"
#include "mpv/video.hpp"
#include "platform/env.hpp"
#include "platform/memory.hpp"
#include "platform/sys.hpp"

namespace tulvitv::app {

// window_x11.cpp: keeps a check window below the user's windows (X11 only).
void keep_below(SDL_Window* w);
// Whether the window can show a part of its back buffer without a swap (GLX_MESA_copy_sub_buffer
// on X11), and the copy of the rectangle x, y (from the bottom), width × height to the window.
bool can_copy_sub_buffer(SDL_Window* w);
void copy_sub_buffer(SDL_Window* w, int x, int y, int width, int height);

namespace {

std::atomic<uint32_t> repaint_event{0};
std::atomic<bool> repaint_pending{false};

Key key_of(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<Key>(static_cast<int>(Key::Num1) + (k - SDLK_KP_1));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_DOWN: return Key::ArrowDown;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_ESCAPE: case SDLK_AC_BACK: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_RETURN2: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_MINUS: case SDLK_KP_MINUS: return Key::Minus;
    case SDLK_PLUS: case SDLK_KP_PLUS: return Key::Plus;
    case SDLK_EQUALS: case SDLK_KP_EQUALS: return Key::Equals;
    case SDLK_SLASH: case SDLK_KP_DIVIDE: return Key::Slash;
    case SDLK_COMMA: return Key::Comma;
    case SDLK_PERIOD: return Key::Period;
    case SDLK_SEMICOLON: return Key::Semicolon;
    case SDLK_COLON: return Key::Colon;
    case SDLK_BACKSLASH: return Key::Backslash;
    case SDLK_QUESTION: return Key::Questionmark;
    case SDLK_LEFTBRACKET: return Key::OpenBracket;
    case SDLK_RIGHTBRACKET: return Key::CloseBracket;
    case SDLK_BACKQUOTE: return Key::Backtick;
    case SDLK_KP_0: return Key::Num0;
    default: return Key::None;
  }
}

Mods mods_of(uint16_t m) {
  Mods r;
  r.ctrl = (m & KMOD_CTRL) != 0;
  r.shift = (m & KMOD_SHIFT) != 0;
  r.alt = (m & KMOD_ALT) != 0;
  r.command = r.ctrl;  // the command modifier is Ctrl on this platform
  return r;
}

Button button_of(uint8_t b) {
  return b == SDL_BUTTON_RIGHT ? Button::Secondary : b == SDL_BUTTON_MIDDLE ? Button::Middle : Button::Primary;
}

void set_icon(SDL_Window* w) {
  auto png = embedded::window_icon();
  int iw = 0, ih = 0, n = 0;
  stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                      static_cast<int>(png.size()), &iw, &ih, &n, 4);
  if (!px) return;  // the window simply has no icon
  if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px, iw, ih, 32, iw * 4, SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(w, s);
    SDL_FreeSurface(s);
  }
  stbi_image_free(px);
}

const char* get_clipboard(void*) {
  static std::string held;
  char* t = SDL_GetClipboardText();
  held = t ? t : "";
  SDL_free(t);
  return held.c_str();
}
void set_clipboard(void*, const char* text) { SDL_SetClipboardText(text); }

void update_cursor() {
  static std::array<SDL_Cursor*, ImGuiMouseCursor_COUNT> cursors{};
  static const std::array<SDL_SystemCursor, ImGuiMouseCursor_COUNT> kinds{
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZEALL,
      SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENESW,
      SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO};
  ImGuiMouseCursor c = ImGui::GetMouseCursor();
  if (c == ImGuiMouseCursor_None) {
    SDL_ShowCursor(SDL_FALSE);
    return;
  }
  if (c < 0 || c >= ImGuiMouseCursor_COUNT) c = ImGuiMouseCursor_Arrow;
  if (!cursors[c]) cursors[c] = SDL_CreateSystemCursor(kinds[c]);
  if (cursors[c]) SDL_SetCursor(cursors[c]);
  SDL_ShowCursor(SDL_TRUE);
}

// The theme colours and the font atlas are premultiplied; ImGui's renderer blends straight alpha
// unless told otherwise. Runs first in every frame's draw data, from the background list.
void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// The window's position and size, kept with the toolkit's own memory (its ini file) as the
// section "[TulviTV][Window]".
struct Geometry {
  bool loaded = false;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_Window* window = nullptr;
};
Geometry geometry;

void* geometry_open(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
  return std::string_view(name) == "Window" ? &geometry : nullptr;
}
void geometry_line(ImGuiContext*, ImGuiSettingsHandler*, void*, const char* line) {
  int a = 0, b = 0;
  if (std::sscanf(line, "Pos=%d,%d", &a, &b) == 2) {
    geometry.x = a;
    geometry.y = b;
    geometry.loaded = true;
  } else if (std::sscanf(line, "Size=%d,%d", &a, &b) == 2 && a > 0 && b > 0) {
    geometry.w = a;
    geometry.h = b;
  }
}
void geometry_write(ImGuiContext*, ImGuiSettingsHandler* h, ImGuiTextBuffer* out) {
  if (!geometry.window) return;
  int x = 0, y = 0, w = 0, hh = 0;
  SDL_GetWindowPosition(geometry.window, &x, &y);
  SDL_GetWindowSize(geometry.window, &w, &hh);
  out->appendf("[%s][Window]\nPos=%d,%d\nSize=%d,%d\n\n", h->TypeName, x, y, w, hh);
}

double clock_secs() {
  static const uint64_t start = SDL_GetPerformanceCounter();
  return double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
}

}  // namespace

void request_repaint() {
  uint32_t type = repaint_event.load();
  if (type == 0) return;
  if (repaint_pending.exchange(true)) return;  // one wake-up is enough
  SDL_Event e{};
  e.type = type;
  if (SDL_PushEvent(&e) < 0) repaint_pending = false;
}

// Applies one frame's events to ImGui 1.86, which reads key and button state once per frame.
void apply_to_imgui(const std::vector<Event>& events, Mods held) {
  ImGuiIO& io = ImGui::GetIO();
  Mods extra;
  for (const Event& e : events) {
    if (auto* k = std::get_if<KeyEvent>(&e)) {
      if (k->key != Key::None) io.KeysDown[static_cast<int>(k->key)] = k->pressed;
      extra.shift |= k->pressed && k->mods.shift;
      // The command modifier is Ctrl on this platform: a select-all that carries it alone (the
      // on-screen keyboard's Clear) reaches the text field as Ctrl+A.
      extra.ctrl |= k->pressed && (k->mods.ctrl || k->mods.command);
      extra.alt |= k->pressed && k->mods.alt;
    } else if (auto* m = std::get_if<PointerMoved>(&e)) {
      io.MousePos = ImVec2(m->pos.x, m->pos.y);
    } else if (auto* b = std::get_if<PointerButton>(&e)) {
      io.MousePos = ImVec2(b->pos.x, b->pos.y);
      io.MouseDown[static_cast<int>(b->button)] = b->pressed;
    } else if (std::holds_alternative<PointerGone>(e)) {
      io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    } else if (auto* w = std::get_if<Wheel>(&e)) {
      io.MouseWheel += w->delta.y;
      io.MouseWheelH += w->delta.x;
    } else if (auto* t = std::get_if<Text>(&e)) {
      io.AddInputCharactersUTF8(t->text.c_str());
    }
  }
  const Mods& now = held;
  io.KeyCtrl = now.ctrl || extra.ctrl;
  io.KeyShift = now.shift || extra.shift;
  io.KeyAlt = now.alt || extra.alt;
  io.KeySuper = false;
}

void map_keys(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = int(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = int(Key::ArrowLeft);
  io.KeyMap[ImGuiKey_RightArrow] = int(Key::ArrowRight);
  io.KeyMap[ImGuiKey_UpArrow] = int(Key::ArrowUp);
  io.KeyMap[ImGuiKey_DownArrow] = int(Key::ArrowDown);
  io.KeyMap[ImGuiKey_PageUp] = int(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = int(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = int(Key::Home);
  io.KeyMap[ImGuiKey_End] = int(Key::End);
  io.KeyMap[ImGuiKey_Insert] = int(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = int(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = int(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = int(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = int(Key::Enter);
  io.KeyMap[ImGuiKey_KeyPadEnter] = int(Key::Enter);
  io.KeyMap[ImGuiKey_Escape] = int(Key::Escape);
  io.KeyMap[ImGuiKey_A] = int(Key::A);
  io.KeyMap[ImGuiKey_C] = int(Key::C);
  io.KeyMap[ImGuiKey_V] = int(Key::V);
  io.KeyMap[ImGuiKey_X] = int(Key::X);
  io.KeyMap[ImGuiKey_Y] = int(Key::Y);
  io.KeyMap[ImGuiKey_Z] = int(Key::Z);
}

namespace {

// A new texture name, bound for its pixels (tightly packed rows), sampled linearly and clamped at
// its edges; `last` is the binding that `end_upload` puts back. 0 when GL gives no name.
GLuint begin_upload(GLint& last) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (!tex) return 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return tex;
}

void end_upload(GLuint tex, GLint last) {
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
  render::texture_changed(tex);  // a name freed earlier may come back with other pixels
}

}  // namespace

std::optional<uint64_t> upload_texture(const piccache::Rgba& px) {
  GLint last = 0;
  const GLuint tex = begin_upload(last);
  if (!tex) return std::nullopt;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(px.w), static_cast<GLsizei>(px.h), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, px.pixels.data());
  end_upload(tex, last);
  return tex;
}

namespace {

// Whether a texture can be read with its channels rearranged (OpenGL 3.3, or the extension).
bool has_swizzle() {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  return major > 3 || (major == 3 && minor >= 3) || SDL_GL_ExtensionSupported("GL_ARB_texture_swizzle");
}

bool power_of_two(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The smallest side of at least `n` texels that is a power of two when `pot`, or is not.
uint32_t side_like(uint32_t n, bool pot) {
  if (pot) return std::bit_ceil(n);
  while (power_of_two(n)) ++n;
  return n;
}

}  // namespace

std::optional<kit::Texture> upload_mask_texture(const kit::Mask& m) {
  if (!m.w || !m.h || m.coverage.size() < static_cast<size_t>(m.w) * m.h || !has_swizzle()) return std::nullopt;
  const ImFontAtlas* atlas = ImGui::GetCurrentContext() ? ImGui::GetIO().Fonts : nullptr;
  // Before the first build the atlas's width is a power of two (it always is) and its height not.
  const bool pot_w = !atlas || !atlas->TexWidth || power_of_two(static_cast<uint32_t>(atlas->TexWidth));
  const bool pot_h = atlas && atlas->TexHeight && power_of_two(static_cast<uint32_t>(atlas->TexHeight));
  const uint32_t tw = side_like(m.w, pot_w), th = side_like(m.h, pot_h);
  // The mask's last column and row go once more into the padding beside them: linear sampling at
  // the mask's far edges then reads what a clamped texture of the mask's own size would.
  std::vector<uint8_t> px(static_cast<size_t>(tw) * th, 0);
  for (uint32_t y = 0; y < m.h; ++y) {
    uint8_t* row = px.data() + static_cast<size_t>(y) * tw;
    std::copy_n(m.coverage.data() + static_cast<size_t>(y) * m.w, m.w, row);
    if (tw > m.w) row[m.w] = row[m.w - 1];
  }
  if (th > m.h) std::copy_n(px.data() + static_cast<size_t>(m.h - 1) * tw, tw, px.data() + static_cast<size_t>(m.h) * tw);
  GLint last = 0;
  const GLuint tex = begin_upload(last);
  if (!tex) return std::nullopt;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, static_cast<GLsizei>(tw), static_cast<GLsizei>(th), 0, GL_RED,
               GL_UNSIGNED_BYTE, px.data());
  const GLint red[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, red);
  end_upload(tex, last);
  return kit::Texture{tex, m.w, m.h, static_cast<float>(m.w) / static_cast<float>(tw),
                      static_cast<float>(m.h) / static_cast<float>(th)};
}

void release_texture(uint64_t id) {
  GLuint tex = static_cast<GLuint>(id);
  glDeleteTextures(1, &tex);
}

namespace {

// Makes the font texture from the built atlas and hands it to the toolkit.
void upload_fonts_texture() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // Clamped like the masks (`upload_mask_texture`), which then share its shader variant; glyphs
  // never sample past the atlas's edges, so nothing drawn changes. Without a texture name the
  // toolkit keeps no texture, and the next frame tries again.
  GLint last = 0;
  const GLuint tex = begin_upload(last);
  if (!tex) return;
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  // Pixels cleared since the last build are made again, with the faces' replacement marks, as
  // after every build.
  if (!atlas->TexPixelsAlpha8 && !atlas->TexPixelsRGBA32) {
    atlas->Build();
    look::place_marks(atlas);
  }
  if (has_swizzle()) {
    // Coverage a is sampled as (a, a, a, a): white, premultiplied, at a quarter of the memory.
    atlas->GetTexDataAsAlpha8(&px, &w, &h);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, px);
    const GLint red[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, red);
  } else {
    atlas->GetTexDataAsRGBA32(&px, &w, &h);
    for (size_t i = 0, n = static_cast<size_t>(w) * h; px && i < n; ++i)
      px[i * 4 + 0] = px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  }
  end_upload(tex, last);
  atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)));
}

}  // namespace

void release_fonts_texture() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (GLuint tex = static_cast<GLuint>(reinterpret_cast<intptr_t>(atlas->TexID))) glDeleteTextures(1, &tex);
  atlas->SetTexID(nullptr);
}

void new_gl_frame() {
  ImGuiIO& io = ImGui::GetIO();
  const bool changed = look::prepare_fonts();
  if (changed || !io.Fonts->TexID) {
    if (io.Fonts->TexID) release_fonts_texture();
    // The backend makes its shaders and buffers on its first new frame, with a font texture of
    // four bytes a pixel from whatever atlas it sees: it sees a small stand-in, whose texture
    // goes at once, and never converts the program's own atlas.
    ImFontAtlas stand_in;
    ImFontAtlas* own = io.Fonts;
    io.Fonts = &stand_in;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts = own;
    upload_fonts_texture();
  }
  ImGui_ImplOpenGL3_NewFrame();
}

namespace {

// What the toolkit carries from one frame into the next beyond the picture, hashed: the focused,
// active and hovered widgets, pending navigation, open popups, and windows that are still
// appearing (hidden for their first frame, fitting their size) or scrolling to a target. A
// frame that changes any of it is followed by another (see `SETTLE_FRAMES`), so that a popup
// opened by a click is shown without waiting for the next input.
uint64_t toolkit_key() {
  const ImGuiContext& g = *GImGui;
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(g.NavId);
  mix(reinterpret_cast<uintptr_t>(g.NavWindow));
  mix(g.ActiveId);
  mix(g.HoveredId);
  mix(g.NavInitRequest);
  mix(g.NavMoveSubmitted);
  mix(g.NavNextActivateId);
  mix(static_cast<uint64_t>(g.OpenPopupStack.Size));
  for (const ImGuiPopupData& p : g.OpenPopupStack) mix(p.PopupId);
  for (const ImGuiWindow* w : g.Windows) {
    if (!w->Active) continue;
    mix(w->ID);
    mix(static_cast<uint64_t>(w->HiddenFramesCanSkipItems) << 8 | static_cast<uint8_t>(w->HiddenFramesCannotSkipItems));
    mix(static_cast<uint64_t>(static_cast<uint8_t>(w->AutoFitFramesX)) << 8 | static_cast<uint8_t>(w->AutoFitFramesY));
    mix(w->ScrollTarget.x != FLT_MAX || w->ScrollTarget.y != FLT_MAX);
  }
  return h;
}

// Seconds until the caret of the text field being edited turns on or off (the toolkit blinks it
// by its own clock: on for 0.8 s, off for 0.4 s, on again at each keystroke); none when no field
// is edited.
std::optional<double> caret_turns_in() {
  const ImGuiContext& g = *GImGui;
  if (!g.IO.ConfigInputTextCursorBlink || g.ActiveId == 0 || g.ActiveId != g.InputTextState.ID) return std::nullopt;
  const double a = g.InputTextState.CursorAnim;
  if (a < 0) return 0.8 - a + 0.01;
  const double phase = std::fmod(a, 1.2);
  return (phase <= 0.8 ? 0.8 - phase : 1.2 - phase) + 0.01;
}

// Frames drawn one after another only because the one before changed the picture or what the
// toolkit carries; past this many the window waits for input or a request, so that a picture
// that changes in every frame without asking for one cannot keep the processor busy.
constexpr int SETTLE_FRAMES = 16;
// A frame the program asked for this soon settles the picture as well (an animation's next step).
constexpr double SETTLE_SOON = 0.1;
// A check run fails when a frame that nothing asked for (no input, no request from the program
// or a worker within this many seconds) changes the picture: in an ordinary run the window would
// have gone on showing the old one.
constexpr double STALE_AFTER = 1.0;
// How long a change in such a frame may wait for the wake-up of the worker whose reply it drew.
constexpr double WAKE_GRACE = 0.5;
// The window counts as quiet when its next frame is at least this many seconds away.
constexpr double QUIET_AHEAD = 0.5;

}  // namespace

int run_window(const WindowOptions& o, const std::function<App()>& creator) {
  SDL_SetHint(SDL_HINT_APP_NAME, "TulviTV");
  if (o.check) SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "the window could not be opened: " << SDL_GetError() << "\n";
    return 1;
  }
  repaint_event = SDL_RegisterEvents(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  std::string ini = o.gui_state ? o.gui_state->string() : std::string();
  io.IniFilename = o.gui_state ? ini.c_str() : nullptr;
  io.IniSavingRate = 30.0f;  // the toolkit's memory is written every 30 s and at exit
  io.SetClipboardTextFn = set_clipboard;
  io.GetClipboardTextFn = get_clipboard;
  io.BackendPlatformName = "tulvitv_sdl2";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  // Arrow keys move keyboard focus (inside a window; the focus manager carries them across).
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  map_keys(io);

  // The application (its profile, the provider workers and the first requests to the provider)
  // comes before the window: opening an OpenGL context (the software renderer's above all) takes
  // a good part of the start, and the requests need none of it.
  std::optional<App> made(creator());
  // Closes what is open so far when the window cannot be had; the application saves as at exit.
  auto give_up = [&](SDL_Window* window) {
    std::cerr << "the window could not be opened: " << SDL_GetError() << "\n";
    made->on_exit();
    made.reset();
    ImGui::DestroyContext();
    repaint_event = 0;
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  };

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  // No stencil: nothing draws with one, and the software renderer keeps a buffer of it, a byte
  // or more for every pixel of the window, for as long as the window lives.
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_Window* window = SDL_CreateWindow(
      o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
      static_cast<int>(std::lround(o.inner.width)), static_cast<int>(std::lround(o.inner.height)),
      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return give_up(nullptr);
  SDL_SetWindowMinimumSize(window, static_cast<int>(std::lround(o.min_inner.width)),
                           static_cast<int>(std::lround(o.min_inner.height)));
  set_icon(window);
  if (o.check) keep_below(window);
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (!gl) return give_up(window);
  SDL_GL_MakeCurrent(window, gl);
  mpv::set_gl_lookup([](const char* name) { return SDL_GL_GetProcAddress(name); });
  SDL_GL_SetSwapInterval(1);

  ImGui_ImplOpenGL3_Init("#version 130");
  geometry = Geometry{};
  if (!o.check && o.gui_state) {
    geometry.window = window;
    ImGuiSettingsHandler h;
    h.TypeName = "TulviTV";
    h.TypeHash = ImHashStr("TulviTV");
    h.ReadOpenFn = geometry_open;
    h.ReadLineFn = geometry_line;
    h.WriteAllFn = geometry_write;
    ImGui::GetCurrentContext()->SettingsHandlers.push_back(h);
    // The toolkit reads its file lazily; read it now so that the window opens where it was.
    ImGui::LoadIniSettingsFromDisk(ini.c_str());
    if (geometry.loaded) {
      if (geometry.w > 0 && !o.size_given) SDL_SetWindowSize(window, geometry.w, geometry.h);
      SDL_SetWindowPosition(window, geometry.x, geometry.y);
    }
  }

  int status = 0;
  {
    App& app = *made;
    app.attach_gui();
    // Addresses open in the browser through the platform, never through a shell.
    app.vod.open_url = [](const std::string& url) { SDL_OpenURL(url.c_str()); };
    // Pictures become GL textures (premultiplied RGBA, linear filtering), masks textures of the
    // font atlas's kind; the App's destruction frees them while this context is still current.
    app.kit.textures.set_gpu(upload_texture, release_texture, upload_mask_texture);

    Gui gui;
    // The window's picture, kept between frames and redrawn only where a frame changes it.
    render::Target target;
    // Check runs with "KESTO_REDRAW_CHECK" compare every partly redrawn frame with a full redraw.
    const bool verify_redraw = o.check && platform::env().get("KESTO_REDRAW_CHECK").has_value();
    // Check runs with "KESTO_CHECK_SLOW_MS" wait that many milliseconds between each frame's
    // drawing and its showing, as a loaded machine's frames do.
    const std::chrono::milliseconds slow_frames = [&] {
      int ms = 0;
      if (auto v = platform::env().get("KESTO_CHECK_SLOW_MS"); o.check && v)
        std::from_chars(v->data(), v->data() + v->size(), ms);
      return std::chrono::milliseconds(std::clamp(ms, 0, 2000));
    }();
    bool exposed = false;  // the window's contents were lost or resized: present the next frame
    // The window is shown by copying changed parts of the back buffer, never by swapping it.
    const bool keep_back = can_copy_sub_buffer(window);
    // The first partly redrawn frame makes the renderer build the scissored paths' code, after
    // start-up's give-back: what that touched goes back once it is done.
    bool partial_seen = false;
    std::vector<Event> carry;     // events held back to keep one state change per frame
    std::vector<Event> injected;  // the screenshot, delivered with the next frame's input
    std::optional<double> next_at = 0.0;
    bool quit = false;
    double last = clock_secs();
    std::function<void()> after_first = o.after_first_input;
    bool pointer_seen = false;  // the first pointer move (the window appearing under it) passed
    // The frame economy: a frame runs for input, for any window event, for a request of the
    // program or a worker, and after a frame that changed the picture or what the toolkit carries
    // into the next (up to SETTLE_FRAMES in a row), so that every change gets drawn.
    uint64_t last_key = 0;     // toolkit_key and the focus upkeep's carried state after the last frame
    int settle_run = 0;        // frames in a row that ran only to settle the one before
    bool settle_asked = false; // the last frame asked for the next only to settle
    bool woke = false;         // an event of the system (input, window, repaint) came for this frame
    std::optional<double> own_next;  // when the program itself wants its next frame (not the harness)
    std::optional<double> stale_since;  // check runs: a change drawn in a frame nothing asked for
    uint32_t stale_frame = 0;
    std::string stale_where;  // the pixels that change, for the report
    int64_t last_second = 0;  // the wall clock's second when the last frame began
    bool was_own = true;      // the last frame was one the program would have drawn by itself
    double own_busy_at = 0;  // when the program last asked for a frame soon or drew a change

    // A check run's pointer is its script's: the display's own pointer crosses a window in the
    // background whenever another window opens or closes over it (on a display shared by many
    // runs), and its enter, leave and motion would move or take away the hover the script set.
    // "KESTO_CHECK_POINTER" (present) lets the display's pointer in, for runs driven by real
    // pointer events.
    const bool display_pointer = !o.check || platform::env().get("KESTO_CHECK_POINTER").has_value();
    auto collect = [&](const SDL_Event& e, std::vector<Event>& out) {
      woke = true;
      if (e.type == repaint_event.load()) {
        repaint_pending = false;
        return;
      }
      switch (e.type) {
        case SDL_QUIT: quit = true; break;
        case SDL_KEYDOWN: case SDL_KEYUP: {
          Key k = key_of(e.key.keysym.sym);
          if (k != Key::None)
            out.push_back(KeyEvent{k, e.type == SDL_KEYDOWN, e.key.repeat != 0, mods_of(e.key.keysym.mod)});
          break;
        }
        case SDL_TEXTINPUT: out.push_back(Text{e.text.text}); break;
        case SDL_MOUSEMOTION:
          app.check.display_pointer = {e.motion.x, e.motion.y};
          if (!display_pointer) break;
          out.push_back(PointerMoved{{e.motion.x / gui.zoom, e.motion.y / gui.zoom}});
          break;
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP:
          app.check.display_pointer = {e.button.x, e.button.y};
          app.check.display_clicks += e.type == SDL_MOUSEBUTTONUP;
          if (!display_pointer) break;
          out.push_back(PointerButton{{e.button.x / gui.zoom, e.button.y / gui.zoom},
                                      button_of(e.button.button), e.type == SDL_MOUSEBUTTONDOWN,
                                      mods_of(SDL_GetModState())});
          break;
        case SDL_MOUSEWHEEL:
          if (display_pointer) out.push_back(Wheel{{e.wheel.preciseX, e.wheel.preciseY}});
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            ImGui::MarkIniSettingsDirty();
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
              e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            exposed = true;
          if (e.window.event == SDL_WINDOWEVENT_LEAVE && display_pointer) out.push_back(PointerGone{});
          break;
        default: break;
      }
    };

    while (!quit) {
      woke = false;
      RawInput raw;
      raw.events = std::move(injected);
      injected.clear();
      SDL_Event e;
      // Sleep until something happens, unless a frame is due now.
      double now = clock_secs();
      bool due = (next_at && *next_at <= now) || !carry.empty() || !raw.events.empty();
      if (!due) {
        if (next_at) {
          int ms = static_cast<int>(std::ceil((*next_at - now) * 1000.0));
          if (SDL_WaitEventTimeout(&e, std::max(ms, 1))) collect(e, raw.events);
        } else if (SDL_WaitEvent(&e)) {
          collect(e, raw.events);
        }
      }
      while (SDL_PollEvent(&e)) collect(e, raw.events);
      if (quit) break;
      now = clock_secs();
      // Why the program itself would draw this frame (a check run draws every frame of its script).
      const bool own_cause = woke || !carry.empty() || exposed || (own_next && *own_next <= now + STALE_AFTER);
      const bool settle_frame = std::exchange(settle_asked, false) && !woke && !(own_next && *own_next <= now);
      if (stale_since) {
        if (woke) {
          stale_since.reset();  // the wake-up of the worker whose reply the frame drew
        } else if (now - *stale_since > WAKE_GRACE) {
          std::cerr << "check: frame " << stale_frame
                    << " changed the picture, and no input nor request asked for it: the window would have gone on"
                       " showing the old picture (" << stale_where << ")\n";
          app.check.screenshot_failed = true;
          stale_since.reset();
        }
      }

      int ww = 0, wh = 0, dw = 0, dh = 0;
      SDL_GetWindowSize(window, &ww, &wh);
      SDL_GL_GetDrawableSize(window, &dw, &dh);
      float zoom = gui.zoom;
      gui.events.clear();
      gui.zoom_keys = {};
      gui.close = false;
      gui.screenshot = false;
      gui.repaint_at.reset();
      gui.check_at.reset();
      gui.quiet_for = now - own_busy_at;
      gui.time = now;
      const int64_t start_second = platform::now_ms() / 1000;
      gui.screen = Rect{{0, 0}, {ww / zoom, wh / zoom}};
      gui.focused = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
      gui.full_screen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
      raw.screen_rect = gui.screen;
      raw.time = now;
      raw.focused = gui.focused;
      app.raw_input_hook(gui, raw);
      // Input as the frame takes it, the check run's script and the focus upkeep's keys included.
      const bool had_input = !raw.events.empty();
      // The user's input as the frame takes it (a check run's script included).
      bool acted = false;  // keys, buttons, the wheel or typing
      bool moved = false;  // the pointer, past its first move (the window appears under it)
      for (const Event& ev : raw.events) {
        if (std::holds_alternative<PointerMoved>(ev)) moved |= std::exchange(pointer_seen, true);
        else acted |= std::holds_alternative<KeyEvent>(ev) || std::holds_alternative<PointerButton>(ev) ||
                      std::holds_alternative<Wheel>(ev) || std::holds_alternative<Text>(ev);
      }
      const bool user_input = acted || moved;
      gui.focused = raw.focused;
      gui.zoom_keys = take_zoom_keys(raw.events);
      gui.events = raw.events;

      std::vector<Event> feed = std::move(carry);
      for (auto& ev : raw.events)
        if (!std::holds_alternative<Screenshot>(ev)) feed.push_back(ev);
      auto [apply_now, later] = split_frame(std::move(feed));
      carry = std::move(later);
      apply_to_imgui(apply_now, mods_of(SDL_GetModState()));

      io.DisplaySize = ImVec2(ww / zoom, wh / zoom);
      if (ww > 0 && wh > 0)
        io.DisplayFramebufferScale = ImVec2(float(dw) / ww * zoom, float(dh) / wh * zoom);
      io.DeltaTime = static_cast<float>(std::max(now - last, 1e-4));
      last = now;

      // Typed characters no face holds yet are noted now, so that they are baked with the faces
      // below and the frame that takes the typing draws them, not the replacement mark.
      for (const Event& ev : apply_now)
        if (auto* t = std::get_if<Text>(&ev)) look::note_text(t->text);
      // Faces asked for during the last frame are baked now, between frames.
      new_gl_frame();
      // The atlas's pixels live on in the texture; the toolkit's copies (one byte and four bytes a
      // pixel) go until faces are baked again.
      if (io.Fonts->TexPixelsAlpha8 || io.Fonts->TexPixelsRGBA32) io.Fonts->ClearTexData();
      ImGui::NewFrame();
      ImGui::GetBackgroundDrawList()->AddCallback(premultiplied_blend, nullptr);
      app.update(gui);
      if (o.on_frame) o.on_frame(gui);
      for (int again = 0; again < 3 && !acted && look::faces_pending(); ++again) {
        // The frame drew stand-ins for faces or characters first asked for in it (a face of
        // another size, scaled, or the mark): it is not shown. Once they are baked it is drawn
        // again at once. Not a frame the user acted in: the first pass took what the action
        // does, and the focus a second pass settles could differ from that of a frame drawn
        // after it. A pass can ask for more (answers that arrived meanwhile show new texts);
        // past the third, what it asks for waits for the next frame, as before.
        ImGui::EndFrame();
        new_gl_frame();
        if (io.Fonts->TexPixelsAlpha8 || io.Fonts->TexPixelsRGBA32) io.Fonts->ClearTexData();
        gui.events.clear();
        gui.zoom_keys = {};
        io.DeltaTime = 1e-4f;
        ImGui::NewFrame();
        ImGui::GetBackgroundDrawList()->AddCallback(premultiplied_blend, nullptr);
        app.update(gui, true);
      }
      if (gui.set_full_screen)
        SDL_SetWindowFullscreen(window, *std::exchange(gui.set_full_screen, std::nullopt)
                                            ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      ImGui::Render();
      // A loaded machine's frame: its drawing and its showing lie apart.
      if (slow_frames.count() > 0) std::this_thread::sleep_for(slow_frames);

      // Video frames drawn into the players' textures during the update change what shows them.
      for (unsigned t : mpv::take_drawn_textures()) render::texture_changed(t);
      const bool present = std::exchange(exposed, false) || (gui.screenshot && dw > 0 && dh > 0);
      const render::Drawn drawn =
          target.draw(*ImGui::GetDrawData(), look::clear_color(), dw, dh, present, keep_back, verify_redraw);
      if (drawn.differs) {
        const render::Box& d = *drawn.differs;
        std::cerr << "check: a partial redraw (" << drawn.redrawn << " pixels) differs from a full redraw in "
                  << d.x1 - d.x0 << "x" << d.y1 - d.y0 << " at " << d.x0 << "," << d.y0 << "\n";
        app.check.screenshot_failed = true;
      }
      app.note_frame(drawn.redrawn);
      if (!partial_seen && drawn.redrawn > 0 && drawn.redrawn < int64_t(dw) * dh) {
        partial_seen = true;
        platform::give_back_memory_after(std::chrono::seconds(2));
      }
      // What the frame shows, for the picture's words and for a script step waiting for words.
      if ((gui.screenshot || app.check.reads_words()) && dw > 0 && dh > 0) {
        app.check.check_texts = kit::drawn_texts(ImGui::GetDrawData());
        app.check.check_focus.reset();
        app.check.check_focus_in_modal.reset();
        if (auto id = focus::focused()) {
          if (auto r = focus::where(*id)) app.check.check_focus = Rect{{r->first.x, r->first.y}, {r->second.x, r->second.y}};
          if (focus::modal_open()) app.check.check_focus_in_modal = focus::above_modal(*id);
        }
      }
      if (gui.screenshot && dw > 0 && dh > 0) {
        auto px = std::make_shared<std::vector<uint8_t>>(size_t(dw) * size_t(dh) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, px->data());
        // OpenGL counts rows from the bottom; pictures count them from the top.
        const size_t row = size_t(dw) * 4;
        std::vector<uint8_t> tmp(row);
        for (int y = 0; y < dh / 2; ++y) {
          uint8_t* a = px->data() + size_t(y) * row;
          uint8_t* b = px->data() + size_t(dh - 1 - y) * row;
          std::copy(a, a + row, tmp.data());
          std::copy(b, b + row, a);
          std::copy(tmp.data(), tmp.data() + row, b);
        }
        injected.push_back(Screenshot{dw, dh, std::move(px)});
      }
      if (drawn.presented && keep_back) {
        // Only the changed parts go to the window; the back buffer, never swapped, keeps the rest.
        for (const render::Box& b : drawn.copied) copy_sub_buffer(window, b.x0, dh - b.y1, b.x1 - b.x0, b.y1 - b.y0);
      } else if (drawn.presented) {
        SDL_GL_SwapWindow(window);
      }
      update_cursor();
      if (user_input)
        if (auto first = std::exchange(after_first, nullptr)) first();

      // The economy's next frame. ImGui settles hover and release effects one frame after input.
      own_next = gui.repaint_at;
      if (had_input || !carry.empty()) own_next = now;
      if (auto caret = caret_turns_in()) own_next = std::min(own_next.value_or(now + *caret), now + *caret);
      const uint64_t key = toolkit_key() ^ (app.carried_key() * 31);
      const bool unsettled = drawn.drawing_changed || key != last_key;
      last_key = key;
      // Screens show times no finer than the second and ask for the frames their clock needs (the
      // minute's turn for the clock and the progress bars): a frame in which the second turned may
      // draw those anew without being a sign of a stale picture. The drawings read the clock at
      // any moment from the last frame's start to this one's end: a second that turned anywhere
      // in there counts, so that a turn between one frame's drawing and its end is not missed.
      const int64_t second = platform::now_ms() / 1000;
      const bool clock_turned = second != std::exchange(last_second, start_second);
      // Only the first frame after the program went quiet is judged: it is the picture the window
      // would keep. (Later frames of a check run may draw a worker's reply that reached the
      // program's state before its wake-up.)
      const bool just_quiet = std::exchange(was_own, own_cause || had_input);
      if (o.check && just_quiet && drawn.drawing_changed && !own_cause && !had_input && !clock_turned &&
          !stale_since && app.check.check_frame > 2) {
        stale_since = now;
        stale_frame = app.check.check_frame;
        render::Box where;
        for (const render::Box& b : drawn.copied) where = render::unite(where, b);
        stale_where = std::to_string(where.x1 - where.x0) + "x" + std::to_string(where.y1 - where.y0) + " at " +
                      std::to_string(where.x0) + "," + std::to_string(where.y0);
      }
      if (!settle_frame) settle_run = 0;
      if (unsettled && settle_run < SETTLE_FRAMES && !(own_next && *own_next <= now + SETTLE_SOON)) {
        own_next = now;
        settle_asked = true;
        ++settle_run;
      }
      if (drawn.drawing_changed || (own_next && *own_next <= now + 0.05)) own_busy_at = now;
      if (gui.close) break;
      next_at = own_next;
      if (gui.check_at) next_at = std::min(next_at.value_or(*gui.check_at), *gui.check_at);
      // The window is about to sleep: work that would stall a frame is done now, between frames.
      if (!next_at || *next_at > clock_secs() + QUIET_AHEAD) app.warm_player(dw, dh);
    }
    if (stale_since) {
      // The last frames' change may still wait for the wake-up of the worker that caused it.
      SDL_Event e;
      const double until = *stale_since + WAKE_GRACE;
      bool came = false;
      for (double t = clock_secs(); !came && t < until; t = clock_secs())
        came = SDL_WaitEventTimeout(&e, std::max(1, static_cast<int>((until - t) * 1000))) != 0;
      if (!came) {
        std::cerr << "check: frame " << stale_frame
                  << " changed the picture, and no input nor request asked for it: the window would have gone on"
                     " showing the old picture (" << stale_where << ")\n";
        app.check.screenshot_failed = true;
      }
    }
    app.on_exit();
    status = app.exit_status();
    made.reset();  // its textures go while the context is still current
    mpv::end_warm_up();
    mpv::drop_pool();
    target.release();
  }

  release_fonts_texture();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
  geometry.window = nullptr;
  repaint_event = 0;
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}

}  // namespace tulvitv::app
