#pragma once
// Records of the provider interface that the rest of the program shares.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/shared_text.hpp"

namespace tulvitv::api {

// A provider login, as the user typed it. The password is a secret: never log or show it.
struct Account {
  std::string server;
  std::string username;
  std::string password;

  bool operator==(const Account&) const = default;

  // The server trimmed, without trailing "/" (see the free `base`).
  std::string base() const;
  // The provider interface address: "{base}/player_api.php?username=…&password=…", then
  // "&action=" and the action unchanged, then "&name=value" per pair with the value encoded.
  // Carries the password: never log it or put it in a message.
  std::string api(std::optional<std::string_view> action = std::nullopt,
                  const std::vector<std::pair<std::string, std::string>>& pairs = {}) const;
  std::string live_url(int64_t stream_id, std::string_view ext) const;
  // An empty extension becomes "mp4".
  std::string movie_url(int64_t stream_id, std::string_view ext) const;
  std::string episode_url(int64_t episode_id, std::string_view ext) const;
  // `start` goes in unchanged; the catch-up caller formats it.
  std::string timeshift_url(int64_t stream_id, std::string_view start, int64_t minutes) const;
  // The provider's XMLTV guide.
  std::string xmltv_url() const;
};

// Percent-encoding of every byte outside the RFC 3986 unreserved set, with upper-case hex digits.
std::string enc(std::string_view s);

// The server text with Unicode white space trimmed from both ends and every trailing "/" removed.
std::string base(const Account& a);

// The catalogue kind. Its names are the kind texts stored in favourites, resume points and
// hidden-category keys, compared byte for byte.
enum class Kind { Live, Movie, Series };

std::string_view kind_name(Kind k);
std::optional<Kind> kind_from_name(std::string_view s);

// The label of an item without a name: "Channel", "Movie" or "Series".
std::string_view kind_label(Kind k);

// One provider category.
struct Category {
  std::string id;
  std::string name;

  bool operator==(const Category&) const = default;
};

// One entry of a catalogue list. A catalogue holds hundreds of thousands, most of their texts
// short or empty (a live channel has no year, release date, genre or extension), so the texts are
// shared texts: 8 bytes each, a short one inline and a longer one in a block that copies share.
// A writer that changes a field assigns a new text.
struct Item {
  // Shown name; while tidied names are on it holds the tidied name.
  SharedText name;
  SharedText category_id;
  // The provider's own name while `name` holds a tidied one; empty otherwise.
  SharedText provider_name;

  int64_t id = 0;           // "stream_id"; for series "series_id"
  SharedText icon;          // "stream_icon"; for series "cover"
  SharedText ext;           // "container_extension"
  SharedText epg_id;        // "epg_channel_id": the channel's id in the XMLTV guide
  SharedText year;          // first four characters of the first non-empty year text
  SharedText released;      // first date text that begins with four digits, trimmed
  SharedText genre;
  int64_t num = 0;           // the provider's channel number
  double rating = 0.0;
  int64_t added = 0;         // seconds since 1970; for series "last_modified"
  int64_t archive_days = 0;  // catch-up depth in days, 0 = none
  bool adult = false;

  bool operator==(const Item&) const = default;
};
// Nine 8-byte texts, five 8-byte numbers and the flag, padded to 8: 120 bytes (336 with
// `std::string` texts).
static_assert(sizeof(Item) == 120, "a catalogue holds hundreds of thousands of items: keep them small");

// A time in whole seconds since 1970, UTC, held in 32 unsigned bits: 1970-01-01 00:00:00 up to
// 2106-02-07 06:28:15. It reads as int64_t and takes int64_t, so callers keep their arithmetic in
// 64 bits. A time outside the range is held as the nearer end, never wrapped; readers of outside
// data decide what such a time means (cut the record to the range, or drop it) before storing it.
class Secs32 {
 public:
  static constexpr int64_t kFirst = 0;
  static constexpr int64_t kLast = std::numeric_limits<uint32_t>::max();

  static constexpr bool holds(int64_t s) { return s >= kFirst && s <= kLast; }

  constexpr Secs32() = default;
  constexpr Secs32(int64_t s) : s_(static_cast<uint32_t>(std::clamp(s, kFirst, kLast))) {}
  constexpr operator int64_t() const { return s_; }

 private:
  uint32_t s_ = 0;
};

// One guide entry. Times are seconds since 1970, UTC. 24 bytes: a guide holds millions, their
// texts are shared blocks (equal texts of one guide read share one block) and their times fit in
// 32 bits each (the readers keep the part of a programme that lies within the range of `Secs32`).
struct Programme {
  SharedText title;
  SharedText description;
  Secs32 start;
  Secs32 stop;

  bool operator==(const Programme&) const = default;
};
static_assert(sizeof(Programme) == 24, "a guide holds millions of programmes: keep them small");

// One episode of a series.
struct Episode {
  int64_t id = 0;
  int64_t episode_num = 0;
  std::string title;
  std::string ext;
  std::string duration;  // as the provider writes it

  bool operator==(const Episode&) const = default;
};

// Details of one film or series.
struct Details {
  std::string plot;
  std::string cast;
  std::string director;
  std::string genre;
  std::string released;
  std::string duration;  // as the provider writes it
  std::string rating;
  std::string cover;
  std::string backdrop;
  std::string trailer;   // a video id as the provider gives it
  std::string ext;
  // Series only: (season number, episodes), by season number ascending.
  std::vector<std::pair<int64_t, std::vector<Episode>>> seasons;

  bool operator==(const Details&) const = default;
};

// The account state that the sign-in call returns.
struct UserInfo {
  std::string status;
  int64_t exp_date = 0;  // seconds since 1970, 0 = none
  int64_t max_connections = 0;
  int64_t active_cons = 0;
  bool is_trial = false;
  std::optional<int64_t> offset;  // server clock offset in seconds, a multiple of 900

  bool operator==(const UserInfo&) const = default;
};

// The two partner services: the partner guide service and the second partner service. Their
// brand words (the first label in capitals) named providers in the older naming scheme.
struct Partner {
  std::string_view domain;
  std::string_view brand;
};
inline constexpr Partner kPartners[] = {{"moxu.tv", "MOXU"}, {"vexo.tv", "VEXO"}};

// Whether the server's host belongs to one of the two partner services.
bool moxu_server(std::string_view server);
// Whether the account is served as a partner account: a partner server, or KESTO_GUIDE_BASE set.
bool moxu_account(const Account& a);

// The folder of on-disk caches: the folder of $KESTO_DATA when set, else "TulviTV" in the local
// application-data folder. Neither created nor checked.
std::optional<std::filesystem::path> cache_dir();

}  // namespace tulvitv::api
