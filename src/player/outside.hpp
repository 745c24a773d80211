#pragma once
// Outside players: finding VLC, mpv, ffplay or IINA on the computer, starting one as a child
// process with the address, title and start position, and following its position on a watcher
// thread so that the resume saver works as it does for the built-in player.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/spawn.hpp"
#include "player.hpp"

namespace tulvitv::player {

// The values of the `player` setting offered on this system and the names shown for them: the
// players that exist for Linux ("iina", a macOS player a profile may still name, is understood
// but never offered).
struct Key {
  std::string_view key;
  std::string_view label;
};
inline constexpr std::array<Key, 5> KEYS{{
    {"auto", "Automatic (In This App, Else VLC or mpv)"},
    {"app", "In This App"},
    {"vlc", "VLC"},
    {"mpv", "mpv"},
    {"ffplay", "ffplay"},
}};
std::optional<std::string_view> label_for(std::string_view key);

inline constexpr std::string_view NO_PLAYER =
    "No video player found. Install VLC or mpv, or pick another player in Settings.";
inline constexpr std::string_view COULD_NOT_START = "Could not start the player: {}";

// The file names to look for: on Windows "{}.exe" then the name; elsewhere the name alone.
std::vector<std::string> bin_names(std::string_view name, bool windows);

// Where programs and application bundles are looked for: the `PATH` and `HOME` values read at
// start-up, and the fixed folders searched after `PATH`.
struct Search {
  std::string path;
  std::string home;
  std::vector<std::filesystem::path> fixed{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"};
  // From the program's settings value of the environment.
  static Search from_env();
};

// The first existing file named by `bin_names(name, false)` in `PATH`'s entries (split at ":";
// empty and relative entries are skipped, so nothing in the working folder ever runs), then in
// the fixed folders.
std::optional<std::filesystem::path> on_path(std::string_view name, const Search& s);
// "{folder}/{name}.app" in "/Applications", then in "{HOME}/Applications", when it exists.
std::optional<std::string> mac_app(std::string_view name, const Search& s, std::string_view root = "/Applications");

// An IPC socket path handed to mpv or IINA: "kesto-{pid}-{ns since 1970}.sock" in the private
// temporary folder. Dropping it deletes the file.
class MpvSocket {
 public:
  // Nothing when the private temporary folder cannot be had (the player then starts unfollowed).
  static std::optional<MpvSocket> create();
  explicit MpvSocket(std::filesystem::path p) : path_(std::move(p)) {}
  MpvSocket(MpvSocket&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  MpvSocket& operator=(MpvSocket&& o) noexcept;
  MpvSocket(const MpvSocket&) = delete;
  MpvSocket& operator=(const MpvSocket&) = delete;
  ~MpvSocket();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// How a started player is asked for its position.
struct Vlc {
  uint16_t port = 0;
  std::string password;
};
struct Mpv {
  MpvSocket socket;
};
struct Control {
  std::variant<Vlc, Mpv> v;
  // (position, length) in ms, or nothing. VLC: its HTTP status answer (2 s); mpv: "time-pos"
  // and "duration" over its JSON IPC socket (2 s).
  std::optional<std::pair<int64_t, int64_t>> read() const;
};

// One candidate's command line, without the following arguments.
enum class Which { Vlc, Mpv, Ffplay, IinaCli, IinaOpen };
struct Command {
  Which which{};
  std::string program;
  std::vector<std::string> args;
};
// The command of the player `key` ("vlc", "mpv", "ffplay", "iina"), or nothing when its program
// is not found or the key names no outside player.
std::optional<Command> command_for(std::string_view key, const std::string& address, const std::string& title,
                                   uint64_t start, const Buffer& b, const Search& s);

// What `play` needs of the system; the defaults are the real ones.
struct Launch {
  Search search = Search::from_env();
  std::function<std::expected<void, std::string>()> available;  // empty: `mpv::available`
  std::function<std::expected<platform::Child, std::string>(const std::string&, const std::vector<std::string>&)>
      spawn;  // empty: `platform::spawn`
};

// A started player: its label and, when a watcher follows it, the shared progress.
struct Launched {
  std::string label;
  std::shared_ptr<Progress> progress;
};
// Starts the player of `key` ("auto" tries "vlc", "mpv", "ffplay"). Returns as soon as
// the child has started.
std::expected<Launched, std::string> play(std::string_view key, const std::string& address, const std::string& title,
                                          uint64_t start, bool follow, const Buffer& b, const Launch& l = {});

// The watcher's clock: seconds since any fixed instant, and the 2 s pause between passes.
struct WatchClock {
  std::function<double()> now;
  std::function<void(double secs)> sleep;
  std::function<bool()> stopped;  // the program is ending: stop after this pause
};
// The watcher's passes on the calling thread until it stops; then `done` is set. `exited`:
// whether the child has exited (empty without a child).
void watch_loop(const std::function<bool()>& exited, const Control& c, Progress& p, const WatchClock& clk);
// Starts the watcher thread over the child and the control; the progress it fills.
std::shared_ptr<Progress> watch(std::optional<platform::Child> child, Control c);

}  // namespace tulvitv::player
