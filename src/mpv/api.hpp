#pragma once
// Finding and loading libmpv at run time. The program never links libmpv: the built-in player
// works only when a usable copy is found, and the reason why not is one plain text.
#include <mpv/client.h>
#include <mpv/render.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys.hpp"

namespace tulvitv::mpv {

// The loaded library and the sixteen functions the program calls, in slot order. The library
// stays loaded until the process ends.
struct Api {
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_set_option_string) set_option_string = nullptr;
  decltype(&::mpv_set_property_string) set_property_string = nullptr;
  decltype(&::mpv_get_property) get_property = nullptr;
  decltype(&::mpv_get_property_string) get_property_string = nullptr;
  decltype(&::mpv_free) free = nullptr;
  decltype(&::mpv_command) command = nullptr;
  decltype(&::mpv_wait_event) wait_event = nullptr;
  decltype(&::mpv_error_string) error_string = nullptr;
  decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&::mpv_render_context_create) render_context_create = nullptr;
  decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
  decltype(&::mpv_render_context_update) render_context_update = nullptr;
  decltype(&::mpv_render_context_render) render_context_render = nullptr;
  decltype(&::mpv_render_context_free) render_context_free = nullptr;
  void* library = nullptr;  // the dlopen handle, for identification only

  // Resolves the sixteen names in slot order. The first missing name fails the library, which
  // is then closed; the text names the missing function.
  static std::expected<Api, std::string> load(platform::Library lib);
};

// The text shown when the built-in player's library cannot be had and a packed copy exists:
// every installed copy failed and writing the packed one out failed too.
inline constexpr std::string_view LOAD_FAILED =
    "The built-in player could not write its files to this computer (is the disk full?). Free "
    "some space and open TulviTV again, or pick another player in Settings.";
// The text shown when no installed copy loads and the build carries none to write out (this
// build): the library is simply missing, and the system's package manager has it.
inline constexpr std::string_view LIBRARY_MISSING =
    "The built-in player needs the mpv library, which isn't installed on this computer. Install "
    "the libmpv2 package (sudo apt install libmpv2) and open TulviTV again, or pick another "
    "player in Settings.";

// The library's file name on this system, as searched and as unpacked.
inline constexpr std::string_view LIB_NAME = "libmpv.so.2";

// The ordered places to try: $KESTO_LIBMPV when it is an absolute path; "libmpv.so.2" and
// "libmpv.so" beside the program; the bare names "libmpv.so.2" and "libmpv.so".
std::vector<std::string> candidates();

// The search over `cands`: absolute paths first (a missing file is skipped without a load
// attempt), then the packed copy from `inside` (asked at most once, only when every absolute path
// failed), then the other entries. A library lacking a function is closed and the search goes on.
// When all fail: LOAD_FAILED when the build carries a packed copy, else LIBRARY_MISSING.
std::expected<Api, std::string> search(const std::vector<std::string>& cands,
                                       const std::function<std::optional<std::filesystem::path>()>& inside);

// The process-wide result: filled by the first call from any thread (others wait), then fixed.
std::expected<const Api*, std::string> api();
// Success, or a copy of the failure text.
std::expected<void, std::string> available();
// Starts the search of `api()` on a thread of its own (once; later calls only add their `done`),
// so that no frame waits for libmpv and its dependencies to load and relocate (about half a
// second). Each `done` runs once: on that thread when the result is fixed, or at once when it
// already is.
void load_ahead(std::function<void()> done = {});
// `available()` without waiting: nothing while the search is still under way (it is started
// here if nobody started it).
std::optional<std::expected<void, std::string>> available_now();
// Whether the search has ended with a library. Never starts it.
bool loaded_now();

// A library carried inside the program: one gzip member and its build identifier (the first 16
// hexadecimal digits of the unpacked file's SHA-256, fixed at build time).
struct Packed {
  std::string_view gz;
  std::string build_id;
};

// The library this build carries, if any. A Linux libmpv cannot be carried without its many
// dependencies, so this build carries none and the packed step of the search is skipped.
std::optional<Packed> packed();

// Writes the packed copy out as <root>/mpv-<id>/libmpv.so.2 when it is not there yet (through a
// "<name>.<pid>.part" file and a rename), removes other entries of that folder when it writes, and
// removes the folders of other builds ("mpv-*") in <root>. Nothing when it cannot be had.
std::optional<std::filesystem::path> unpack(const std::filesystem::path& root, const Packed& p);

// `unpack` of this build's packed copy into TulviTV in the local application-data folder.
std::optional<std::filesystem::path> inside();

// libmpv's OpenGL address lookup: the address of a GL function of the current context, or null.
// Never throws across the C boundary.
extern "C" void* gl_proc(void* ctx, const char* name);
// The window system's own lookup (GLX or EGL), which the window installs once its GL library is
// loaded; until then, and when it answers null, libGL's exports serve.
using GlLookup = void* (*)(const char* name);
void set_gl_lookup(GlLookup lookup);

// Bytes free to the user on the disk holding `path`; nothing when the query fails.
std::optional<uint64_t> free_bytes(const std::filesystem::path& path);

}  // namespace tulvitv::mpv
