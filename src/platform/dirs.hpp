#pragma once
// The folders the program keeps its files in, in their Linux forms.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tulvitv::platform {

// Settings that follow the user between machines: $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::filesystem::path> roaming_dir();
// Caches that may be thrown away: $XDG_CACHE_HOME, else ~/.cache.
std::optional<std::filesystem::path> local_dir();
// The user's home folder: $HOME when it is an absolute path.
std::optional<std::filesystem::path> home_dir();
// The user's Videos folder: what `xdg-user-dir VIDEOS` answers when it answers an absolute path
// other than the home folder itself (its answer when no Videos folder is configured), else
// ~/Videos; nothing without a home folder.
std::optional<std::filesystem::path> videos_dir();

// The program's private temporary folder: $XDG_RUNTIME_DIR/tulvitv, else $TMPDIR (or /tmp) +
// /tulvitv-<uid>. Created with mode 0700; refused when the name is a link, not a folder, or
// belongs to another user, or when its mode lets others in.
std::expected<std::filesystem::path, std::string> temp_dir();

}  // namespace tulvitv::platform
