#pragma once
// The user's profile: one document holding every setting, the provider accounts and the user's
// lists. Owned by the application on the UI thread; every change is followed by `Store::save`.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "announce.hpp"
#include "api/types.hpp"
#include "platform/sys.hpp"
#include "text.hpp"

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

  // Identity: "{kind}:{id}", e.g. "Live:731", "Movie:-5".
  std::string key() const;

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

  // Fraction watched, 0 … 1; 0 when the length is unknown.
  float progress() const;
  // Nothing left to resume: past 95 % of a known length, or within its last 10 s.
  bool finished() const;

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

// How many times the calling thread flushed a file or folder to stable storage while writing the
// profile. The UI thread's count stays still: its saves go to the background writer.
uint64_t syncs_on_this_thread();

// A new random version-4 UUID in its 36-character form. Stops the program when the system's
// random source fails.
std::string uuid();

// Wall-clock milliseconds since 1970-01-01 UTC: the platform clock every module stamps with.
using platform::now_ms;

// Outcomes of a parental PIN attempt (`Store::try_pin`).
struct PinAccepted {
  bool operator==(const PinAccepted&) const = default;
};
struct PinWrong {
  uint32_t tries_left = 0;
  bool operator==(const PinWrong&) const = default;
};
struct PinLocked {
  uint64_t secs = 0;  // whole seconds until the lock-out ends, rounded up
  bool operator==(const PinLocked&) const = default;
};
using PinOutcome = std::variant<PinAccepted, PinWrong, PinLocked>;

// The location of the profile file ($KESTO_DATA, else TulviTV/data.json in the roaming folder);
// moves a profile over from the older "KestoPlus" folder when one is due.
std::filesystem::path path();

// Removes every copy of a damaged profile that loading set aside beside `profile`
// ("data.json.bad", "data.json.bad.2", … "data.json.bad.100"): they may hold passwords. Failures
// are ignored; other files stay.
void remove_set_aside(const std::filesystem::path& profile);

// Writes `bytes` to `p` (created or truncated, mode 0600) and flushes it to stable storage: the
// one synced write of every file that holds secrets. 0, or the errno of the step that failed.
int write_synced(const std::filesystem::path& p, std::string_view bytes);

// The program's own value of `KESTO_DATA`, which `path` reads. Without an override it is the
// environment's, captured at start-up. A demo started while the program runs points it into the
// demo folder and later puts the previous state back exactly; nothing ever calls setenv. The outer
// optional says whether an override is in force, the inner one whether the variable counts as set.
using DataVar = std::optional<std::optional<std::string>>;
DataVar data_override();
void set_data_override(DataVar v);

struct Loaded;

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
  // The same, with what the user is to be told about it: a damaged profile was copied aside, a
  // profile too large to read was moved aside unread; one that exists but cannot be read (a pipe,
  // a folder, a device, a link loop), a damaged one that could not be copied and a large one that
  // could not be moved are left untouched and never saved over during this run. Never blocks on
  // what the name leads to.
  static Loaded load_with_notice();
  // Writes the whole document through a temporary file of its own and a rename, as the profile's
  // one writer (see `claim`). Failures are silent and leave the previous file as it was, with no
  // temporary file behind. Waits on the disk: the UI thread saves through a `Saver`
  // (store/saver.hpp).
  void save() const;

  // --- Provider accounts. None of these saves; the caller saves right after. ---

  // Clean-up of a document just read or received: drops favourites carrying a video id, renames
  // providers of the older partner naming scheme once, and gives the current account a record.
  void adopt_account();
  // Makes `a` the current account, parking the previous provider's lists and taking out the
  // lists parked for `a` (a new record when `a` is a new login).
  void sign_in(api::Account a);
  // Hands the working set back to the current provider's record.
  void stash();
  // Parks the lists, blanks the stored password and leaves nobody signed in.
  void sign_out();
  // Exchanges the ten per-provider keys between the working set and `p`; moves, never copies.
  void swap_lists(Provider& p);
  // Removes the record at `pos`; removing the current provider discards its lists and signs out.
  void remove_provider(size_t pos);
  // Gives the record at `pos` the wanted name, made unique (blank: the server's default name).
  void rename_provider(size_t pos, std::string_view wanted);
  // Position of the first record with the same login as the current account.
  std::optional<size_t> current_provider() const;
  // A provider name that no record (but the one at `skip`) uses, compared ASCII-case-blind:
  // "B", then "B (user)", then for the server's own name with a port "B:port (user)", then
  // "B (user) 2", "B (user) 3", …
  std::string unique_name(std::string_view wanted, const api::Account& a,
                          std::optional<size_t> skip) const;

  // --- Favourites and hidden categories. ---

  // Adds `f` at the end (true) or removes the stored favourite of the same key (false).
  bool toggle_fav(Fav f);
  // Whether the list holds the favourite; always false in Kids mode (what screens show).
  bool is_fav(std::string_view kind, int64_t id) const;
  // Whether the list holds the favourite, whatever Kids mode says: for callers that decide
  // between adding and removing.
  bool has_fav(std::string_view kind, int64_t id) const;
  // Moves the favourite at `from` so that it stands at `to`; out-of-range positions do nothing.
  void move_fav(size_t from, size_t to);
  // "{kind}:{category id}", the member of `hidden`, `kids_on` and `kids_off`.
  static std::string hidden_key(api::Kind kind, std::string_view category_id);

  // --- Resume points. ---

  // Stores a resume point: newest first, one per key, at most 200, none below 30 s; a finished
  // film leaves the list.
  void save_resume(Resume r);
  // The first entry with this key.
  std::optional<Resume> resume_for(std::string_view key) const;

  // --- Recently watched channels and recent searches. ---

  // Puts the channel at the front (at most 10), keeping its stored watch stamps and adding one.
  void add_recent(Recent r);
  // Puts the trimmed query at the front (at most 8, case-blind unique); nothing in Kids mode.
  void add_search(std::string_view query);

  // --- Reminders and shuffle sets. ---

  // Adds a reminder unless its programme has started (`start` not after `now_secs`) or one for the
  // same channel and start exists; keeps the list ordered by start. True when added.
  bool add_reminder(Reminder r, int64_t now_secs);
  // Drops the reminders whose programme has ended by `now_secs`.
  void drop_ended_reminders(int64_t now_secs);
  // Puts the set at the front, replacing a set of the same series.
  void add_shuffle(Shuffle s);

  // --- Parental PIN. ---

  // Stores a fresh salt and the matching hash. Stops the program when the system's random
  // source fails.
  void set_pin(std::string_view pin);
  // Whether the entered PIN matches the stored one (the default PIN while none is set).
  bool pin_ok(std::string_view pin) const;
  // Milliseconds of the lock-out left at `now` (ms since 1970); 0 when none is running. A
  // lock-out never lasts longer than `pin_lock_ms`: more left than that means the clock was set
  // back since it began, and it counts as over, so that nobody is locked out for as long as the
  // clock is wrong. Every place that refuses a PIN asks this.
  int64_t pin_lock_left(int64_t now) const;
  // One attempt at the PIN prompt at time `now` (ms since 1970): counts wrong entries, locks for
  // 30 s after the fifth, and upgrades a legacy hash on a correct entry.
  PinOutcome try_pin(std::string_view pin, int64_t now);
};

struct Loaded {
  Store store;
  std::optional<std::string> notice;  // for the user, in the program's words
};

// A profile file larger than this is not read: no real profile comes near it (60,000 favourites
// take some 20 MiB), and reading one would cost its whole size in memory and the time to parse it.
inline constexpr uint64_t max_profile_bytes = uint64_t(256) << 20;

// --- The one writer of a profile. ---
//
// Every process that saves a profile holds an advisory lock on its lock file ("data.lock", the
// profile's name with its extension replaced by "lock") while it writes, so that two processes
// never write one profile at once. A process that claims the profile holds that lock for as long
// as the claim lives: every other process's saves of that profile are then refused.

std::filesystem::path lock_path(const std::filesystem::path& profile);
// The file a profile path stands for: absolute, with every link on the way resolved, a link at
// the profile's own name included (a save writes the file it leads to and keeps the link). Names
// that do not exist yet are kept as they are. The empty path stays empty.
std::filesystem::path real_profile(const std::filesystem::path& profile);

// Why a claim failed: `Held` when another process (or another claim in this one) holds the
// profile; `Unusable` when saves could reach the profile but its lock file `lock` is no file that
// can be locked (a link, a folder); `Failed` with the errno when the lock file could not be made
// where nothing can be written (a read-only folder): the saves then fail on their own.
struct ClaimFailure {
  enum Kind { Held, Unusable, Failed } kind = Failed;
  int err = 0;
  std::filesystem::path lock;  // `Unusable` and `Failed`: the lock file
};

// What a copy refused with `Unusable` says before it ends.
std::string unusable_lock_text(const std::filesystem::path& lock);

// This process's claim on one profile; released when dropped.
class Claim {
 public:
  Claim() = default;
  ~Claim();
  Claim(Claim&& o) noexcept;
  Claim& operator=(Claim&& o) noexcept;
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  // Keeps the lock until the process ends, past every static object: the program's last files
  // and sockets (the phone remote's port) go before the next copy can take the profile.
  void keep_until_exit() { kept_ = true; }

 private:
  friend std::expected<Claim, ClaimFailure> claim(const std::filesystem::path&, std::chrono::milliseconds);
  std::filesystem::path key_;  // absolute; empty for the empty path, which nothing writes
  bool kept_ = false;
};

// Claims `profile` (as `path` gives it) for this process, waiting up to `wait` while another
// holds it. The profile is known by its real path, so two names of one file are one profile. The
// claim holds the profile's lock file (making the profile's folder when it is missing, so that a
// fresh installation started twice meets there too) and the profile file itself when it exists
// (so that a hard link to it in another folder is the same profile); besides, as an extra, a
// stand-in lock in the program's private temporary folder. Removes the temporary files that killed
// writers left beside the profile.
std::expected<Claim, ClaimFailure> claim(const std::filesystem::path& profile,
                                         std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// --- Provider names and partner servers. ---

// The name proposed for an account: the lower-case host of its server without "www.", or
// "Provider" when nothing is left.
std::string default_name(const api::Account& a);
// The port the account's server address names ("8080" for "http://tv.example:8080/x"); empty
// when it names none.
std::string server_port(const api::Account& a);
// Same server (trimmed, trailing "/" removed, ASCII-case-blind) and same user name; passwords
// play no part.
bool same_login(const api::Account& a, const api::Account& b);
// The partner-server tests, which provider access shares.
using api::moxu_account;
using api::moxu_server;

// --- Parental PIN. ---

// Base64 of SHA-256 over the salt text, ":" and the PIN: always 44 characters.
std::string hash_pin(std::string_view pin, std::string_view salt);
// The PIN that works while none is set: KESTO_DEFAULT_PIN when set and not empty, else "4826".
std::string default_pin();
// Wrong attempts before the lock-out, and its length.
inline constexpr uint32_t pin_tries = 5;
inline constexpr int64_t pin_lock_ms = 30'000;

// --- Adult and kids name rules (pure; any thread). ---

bool is_adult_name(std::string_view name);
bool is_kids_name(std::string_view name);
// Unicode Alphabetic, or a number of category Nd, Nl or No: a letter or digit of a name's words.
bool is_alnum(char32_t cp);

// Full Unicode lower-casing (root locale); malformed UTF-8 reads as U+FFFD.
using text::lower_full;

}  // namespace tulvitv::store
