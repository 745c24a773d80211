#pragma once
// The user's profile: one document holding every setting, the provider accounts and the user's
// lists. Owned by the application on the UI thread; every change is followed by `Store::save`.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "announce.hpp"
#include "api/types.hpp"

namespace tulvitv::store {

// A favourite channel, series or watch-later film. `kind` is "Live", "Movie" or "Series".
struct Fav {
  std::string kind;
  int64_t id = 0;
  std::string name;
  std::string image;
  std::string ext;
  int64_t num = 0;
  int64_t archive_days = 0;
  std::string vod_id;  // always written empty; a favourite holding one is dropped on load

  bool operator==(const Fav&) const = default;
};

// Where playback of a film or episode stopped. Times in milliseconds.
struct Resume {
  std::string key;  // "movie_{id}" or "ep_{series}_{episode}"
  std::string kind;
  int64_t id = 0;
  std::string name;
  std::string image;
  std::string ext;
  int64_t position_ms = 0;
  int64_t duration_ms = 0;
  int64_t updated = 0;  // ms since 1970; the list's sort key
  int64_t episode_id = 0;
  int64_t season = 0;
  int64_t episode_num = 0;
  std::string episode_title;

  bool operator==(const Resume&) const = default;
};

// A recently watched live channel.
struct Recent {
  int64_t stream_id = 0;
  std::string name;
  std::string icon;
  int64_t num = 0;
  int64_t archive_days = 0;
  int64_t updated = 0;         // ms since 1970
  std::vector<int64_t> seen;   // watch stamps, seconds since 1970, oldest first, at most 30

  bool operator==(const Recent&) const = default;
};

// A programme reminder; times in seconds since 1970.
struct Reminder {
  int64_t stream_id = 0;
  std::string channel;
  std::string title;
  int64_t start = 0;
  int64_t end = 0;

  bool operator==(const Reminder&) const = default;
};

// A series in the saved shuffle set.
struct Shuffle {
  int64_t id = 0;
  std::string name;
  std::string image;

  bool operator==(const Shuffle&) const = default;
};

// A saved provider account with the lists parked while another provider is current.
struct Provider {
  std::string name;
  api::Account account;
  std::vector<Fav> favorites;
  std::vector<Recent> recent;
  std::vector<Resume> resumes;
  std::set<std::string> hidden;
  std::vector<Reminder> reminders;
  std::vector<int64_t> multiscreen;
  std::vector<Shuffle> shuffles;
  std::string live_group;
  std::optional<int64_t> live_channel;
  std::string live_view;

  bool operator==(const Provider&) const = default;
};

// "standard": the buffer mode of a document that lacks the key.
std::string standard_buffer();

// A new random version-4 UUID in its 36-character form. Stops the program when the system's
// random source fails.
std::string uuid();

// Wall-clock milliseconds since 1970-01-01 UTC (sub-second part truncated).
int64_t now_ms();

// The location of the profile file ($KESTO_DATA, else TulviTV/data.json in the roaming folder);
// moves a profile over from the older "KestoPlus" folder when one is due.
std::filesystem::path path();

struct Store {
  std::optional<api::Account> account;
  std::vector<Provider> providers;
  std::string theme = "OLED";
  std::string player = "auto";
  std::string live_format = "ts";
  std::string buffer_mode = standard_buffer();
  bool hw_decode = true;
  bool show_scores = true;
  bool show_numbers = true;
  bool tulvi_names = true;
  bool tulvi_logos = false;
  float text_size = 1.3f;
  std::vector<Fav> favorites;
  std::vector<Recent> recent;
  std::vector<Resume> resumes;
  std::set<std::string> hidden;
  std::vector<Reminder> reminders;
  std::optional<std::string> pin_hash;
  std::optional<std::string> pin_salt;
  std::vector<int64_t> multiscreen;
  std::vector<Shuffle> shuffles;
  uint32_t pin_failures = 0;
  int64_t pin_until = 0;
  std::set<std::string> followed_teams;
  std::set<std::string> announce_read;
  std::vector<announce::Announcement> announce_cache;
  bool appearance_v2 = true;
  bool tour_seen = false;
  bool favorites_offered = false;
  bool old_names_done = true;
  float ui_zoom = 1.0f;
  int64_t volume = 100;
  std::string picture = "fit";
  float speed = 1.0f;
  uint32_t skip_secs = 10;
  uint32_t rewind_mins = 30;
  std::string live_group;
  std::optional<int64_t> live_channel;
  std::string live_view;
  uint32_t rec_early_mins = 0;
  uint32_t rec_late_mins = 0;
  std::string rec_dir;
  bool passthrough = false;
  int64_t audio_delay_ms = 0;
  std::string audio_lang;
  std::string sub_lang;
  bool start_last_channel = false;
  int64_t first_use = 0;
  bool last_channel_asked = false;
  std::vector<std::string> searches;
  bool kids = false;
  std::set<std::string> kids_on;
  std::set<std::string> kids_off;

  bool operator==(const Store&) const = default;

  // The fresh document (`Store::default`; `default` is a C++ keyword).
  static Store default_();

  // Reads a whole document, all or nothing. The failure text is for logs and tests only.
  static std::expected<Store, std::string> deserialize(std::string_view bytes);
  // The compact form that the settings hand-off sends.
  std::string serialize() const;
  // The pretty form that the profile file holds.
  std::string pretty() const;

  // The profile as stored, or the defaults. Never fails.
  static Store load();
  // Writes the whole document through a temporary file and a rename. Failures are silent and
  // leave the previous file as it was.
  void save() const;

  // Clean-up of a document just read or received.
  void adopt_account();
};

}  // namespace tulvitv::store
