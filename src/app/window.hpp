#pragma once
// The native runner: one SDL2 window with an OpenGL 3 context and Dear ImGui, driven by the
// application object's hooks until the window closes.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/cmdline.hpp"
#include "app/kit/pictures.hpp"
#include "app/shell.hpp"
#include "piccache/piccache.hpp"

struct ImGuiIO;

namespace tulvitv::app {

class App;

struct WindowOptions {
  std::string title = "TulviTV";
  WindowSize inner{1360, 820};
  WindowSize min_inner{960, 600};
  bool check = false;  // not activated when shown, geometry not remembered
  bool size_given = false;  // "--size": a remembered size is not restored
  // Where the toolkit keeps its own memory (window state) between runs; none keeps nothing.
  std::optional<std::filesystem::path> gui_state;
  // Called after every frame's update, before the frame is drawn; tests watch the loop through it.
  std::function<void(Gui&)> on_frame;
  // Called once, after the frame that took the user's first input (a key, a button, the wheel,
  // typed text or a pointer move past the one that comes with the window's appearing): work no
  // screen at rest needs (the player's library, tens of MiB mapped) begins only when someone is
  // there to use it. A frame that needs it sooner starts it itself.
  std::function<void()> after_first_input;
};

// Points the toolkit's key slots at the program's own key codes, as the window feeds them.
void map_keys(ImGuiIO& io);

// Applies one frame's events (already split so that no key changes twice) to ImGui 1.86, which
// reads key and button state once per frame. `held` are the modifiers the keyboard holds now.
void apply_to_imgui(const std::vector<Event>& events, Mods held);

// The texture bridge's GL side (the current context): premultiplied RGBA pixels become a texture
// with linear filtering, or none when GL gives no texture name; and its release.
std::optional<uint64_t> upload_texture(const piccache::Rgba& px);
void release_texture(uint64_t id);
// A coverage mask becomes a texture sampled as (a, a, a, a), of the same kind as the font atlas's
// (format, channels, sampling and, padded with zero coverage, whether each side is a power of
// two): the software renderer compiles a shader variant for each kind of texture that frames
// sample, and masks of the atlas's kind draw with the atlas's variant (Home's first frame would
// otherwise compile one more, about 20 ms). None when GL lacks channel swizzles (the atlas is RGBA
// then; the bridge uploads the mask as RGBA too) or gives no texture name.
std::optional<kit::Texture> upload_mask_texture(const kit::Mask& m);

// Bakes the faces asked for since the last frame and, when the atlas changed (or the toolkit's
// context is new), makes the font texture again; then the OpenGL backend's new frame. Call it
// before `ImGui::NewFrame`, with the backend initialised in the current context. The texture
// holds one byte a pixel (the glyphs' coverage, read as premultiplied white) where the GL has
// texture swizzles, else premultiplied RGBA.
void new_gl_frame();
// Deletes the font texture of the current context; before the backend shuts down.
void release_fonts_texture();

// Calls `creator` once (the toolkit's context exists, the window and its OpenGL context not yet:
// the application's start-up overlaps theirs), opens the window, runs
// frames until the window closes and returns the exit status: 0, the application's own status
// (a failed check), or 1 when the window cannot be opened (the reason goes to stderr).
int run_window(const WindowOptions& options, const std::function<App()>& creator);

}  // namespace tulvitv::app
