#pragma once
// Records of the provider interface that the rest of the program shares.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tulvitv::api {

// A provider login, as the user typed it. The password is a secret: never log or show it.
struct Account {
  std::string server;
  std::string username;
  std::string password;

  bool operator==(const Account&) const = default;
};

// The server text with Unicode white space trimmed from both ends and every trailing "/" removed.
std::string base(const Account& a);

// The catalogue kind. Its names are the kind texts stored in favourites, resume points and
// hidden-category keys, compared byte for byte.
enum class Kind { Live, Movie, Series };

std::string_view kind_name(Kind k);
std::optional<Kind> kind_from_name(std::string_view s);

// One entry of a catalogue list.
struct Item {
  // Shown name; while tidied names are on it holds the tidied name.
  std::string name;
  std::string category_id;
  // The provider's own name while `name` holds a tidied one; empty otherwise.
  std::string provider_name;

  bool operator==(const Item&) const = default;
};

// The folder of on-disk caches: the folder of $KESTO_DATA when set, else "TulviTV" in the local
// application-data folder. Neither created nor checked.
std::optional<std::filesystem::path> cache_dir();

}  // namespace tulvitv::api
