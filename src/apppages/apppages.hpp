#pragma once
// Self-update and the maker's small JSON documents: the lenient value readers, the no-cache JSON
// fetch the announcements feed and the changelog share, the update manifest, and the in-place
// replacement of the program file. No toolkit here: the update window draws these states.
//
// Threads: every network and file job runs on a detached thread of its own and hands its result
// back through a mutex-guarded slot, then calls the repaint callback it was given.
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "http.hpp"
#include "version.hpp"

namespace tulvitv::app {
struct Gui;
}

namespace tulvitv::apppages {

// Asks the GUI for a frame; safe from any thread.
using Repaint = std::function<void()>;

// The only hosts a program download may come from (the file host and the maker's and the partner
// guide service's other deployments). Compared exactly: case and a trailing dot matter.
inline constexpr std::string_view kDownloadHosts[] = {
    "files.moxu.tv", "dl.moxu.tv", "cdn.moxu.tv", "files.moxu.app", "guide.moxu.tv", "cdn.guide.moxu.tv",
};

// Bodies read whole (manifest, changelog, feed) are at most this long; a longer one is unreadable.
inline constexpr size_t kMaxDocument = size_t{10} << 20;

// ---- value readers ----------------------------------------------------------------------------

// `obj[key]` as trimmed text: strings trimmed (empty counts as absent), booleans "true"/"false",
// numbers in decimal; null, arrays, objects, a missing key, a non-object and the text "null" are
// absent.
std::optional<std::string> text(const nlohmann::json& obj, std::string_view key);
// `text` of the key as a whole number: a decimal integer with optional sign, else (also on
// overflow) a floating-point number truncated toward zero and saturated, NaN 0; else absent.
std::optional<int64_t> num(const nlohmann::json& obj, std::string_view key);
// Up to three dot-separated parts folded as total × 100 + part; a part that does not read is 0.
int64_t version_number(std::string_view v);

constexpr int64_t version_number_ce(std::string_view v) {
  int64_t total = 0;
  for (int part = 0; part < 3 && !v.empty(); ++part) {
    auto dot = v.find('.');
    std::string_view p = v.substr(0, dot);
    int64_t n = 0;
    for (char c : p) n = n * 10 + (c - '0');
    total = total * 100 + n;
    v = dot == std::string_view::npos ? std::string_view{} : v.substr(dot + 1);
  }
  return total;
}
static_assert(version_number_ce(version::kText) == version::kNumber,
              "the version text and number must agree");

// ---- requests ---------------------------------------------------------------------------------

// The request every fetch here sends: GET, 15 s to connect, 30 s per read, 5 redirects, no proxy,
// at most `kMaxDocument` body bytes.
http::Request request(std::string url);
// The short text of a transport failure's kind ("Bad URL" … "Network Error").
std::string kind_text(const http::Failure& f);
// A finished answer's body as JSON: nothing when it was cut at the cap, is not UTF-8 or not JSON.
std::optional<nlohmann::json> body(const http::Response& r);
// GET `url` + "?t=<ms>" without caches: the value (any JSON type), or the kind text, "HTTP {}" or
// "Bad JSON".
std::expected<nlohmann::json, std::string> get_json(const std::string& url);

// ---- the update manifest ----------------------------------------------------------------------

struct Release {
  std::string version_name = "?";
  std::optional<std::string> apk_url;
  std::optional<std::string> sha256;  // lower case
  std::optional<std::string> release_notes;
  std::optional<std::string> exe_url;
  std::optional<std::string> exe_sha256;  // lower case
  int64_t version_code = 0;
  int64_t size_bytes = -1;
  int64_t exe_size = -1;
  bool required = false;

  bool operator==(const Release&) const = default;
};

// The manifest's address: `KESTO_UPDATE_URL` when it is valid text (empty too), else the file host's
// "/app/latest.json".
std::string manifest_url();
// Reads and checks a parsed manifest (no network).
std::expected<Release, std::string> read_manifest(const nlohmann::json& doc);
// Fetches the manifest (blocking) with a "t" query appended after "&" or "?".
std::expected<Release, std::string> fetch_latest();
// Whether a release is offered: newer than this program, with a program file and its checksum.
bool offered(const Release& r);
// Whether a download address may be offered for Install and Download (https, one of
// `kDownloadHosts`, no user information, port 443 or none).
bool accepted_download(std::string_view url);

// ---- shared slots -----------------------------------------------------------------------------

template <class T>
class Slot {
 public:
  T get() const {
    std::lock_guard lk(m_);
    return v_;
  }
  void set(T v) {
    std::lock_guard lk(m_);
    v_ = std::move(v);
  }

 private:
  mutable std::mutex m_;
  T v_{};
};

struct Check {
  struct Idle {};
  struct Checking {};
  struct UpToDate {};
  struct Found {
    Release release;
  };
  struct Failed {
    std::string message;
  };
  using State = std::variant<Idle, Checking, UpToDate, Found, Failed>;
};

struct WinJob {
  struct Idle {};
  struct Downloading {
    uint64_t bytes = 0;
  };
  struct Failed {
    std::string message;
  };
  // The program file at `exe` was replaced and the new version started; this one closes.
  struct Done {
    std::filesystem::path exe;
  };
  using State = std::variant<Idle, Downloading, Failed, Done>;
};

// The update state the application owns.
struct UpdatesPanel {
  std::shared_ptr<Slot<Check::State>> check = std::make_shared<Slot<Check::State>>();
  std::shared_ptr<Slot<WinJob::State>> job = std::make_shared<Slot<WinJob::State>>();
  // The running install's stop flag, made new by each `install` and shared with its thread.
  std::shared_ptr<std::atomic<bool>> stop;
  // Tests only: the program file an install replaces instead of the running one.
  std::optional<std::filesystem::path> program;
  // Wall-clock milliseconds at which the next automatic check is due.
  int64_t next_auto_ms = 0;

  // Sets `Checking` and starts one check thread; returns at once.
  void check_now(const Repaint& repaint) const;
  // The automatic rule, at the start of each update-window call while checks are permitted: starts
  // a due check (every 4 hours) and gives nothing, or gives the milliseconds after which a frame
  // is wanted so that the next due check starts without input.
  std::optional<int64_t> auto_check(int64_t now_ms, const Repaint& repaint);
  // Install: `Downloading` 0, then the thread downloads, checks, swaps and starts the new
  // version, and ends `Done` or `Failed`. It goes on when the window is dismissed.
  // `exe_size`: the manifest's size of the file, -1 when it gave none.
  void install(const Repaint& repaint, std::string exe_url, std::string exe_sha256, int64_t exe_size = -1);
  // Cancel: asks the running install to stop. Within about a second its download ends, its
  // partial file is removed and the job is `Idle` again (Install is offered as before). An
  // install already past its download (checking and swapping take moments) finishes instead.
  void cancel() const;
  // True once the install job has started the new version: this one is to close at once, in the
  // frame that sees it, whatever shows (the new version waits for it to let go of the profile).
  bool installed() const;

  // Drawn by the application (src/app/apppages_ui), never by the core.
  // The App & Updates panel in the current window; true on the frame "Show the First-Login Tour
  // Again" was clicked.
  bool ui(app::Gui& gui);
  // The update window over every screen, once per frame while no other overlay is up; applies
  // the automatic check first when `permitted`. Draws nothing unless a release was found.
  void dialog(app::Gui& gui, bool permitted);
  // The install part of the window's button row, drawn before "Later" on the same line; the
  // toolkit id of the button it drew, 0 for none.
  uint32_t windows_buttons(app::Gui& gui, const Release& r);
};

// The job's thread body, for tests: replaces `exe`, starts it, and stores the outcome in `job`.
// When `*cancel` becomes true before the swap, the download stops and the job ends `Idle`.
void run_install(Slot<WinJob::State>& job, const Repaint& repaint, const std::string& url,
                 const std::string& sha256, std::expected<std::filesystem::path, std::string> exe,
                 int64_t size = -1, const std::atomic<bool>* cancel = nullptr);

// ---- What's New -------------------------------------------------------------------------------

// One release of the maker's changelog, in document order.
struct ChangeRelease {
  std::string release;
  std::string dates;  // empty when absent
  std::string lead;   // empty when absent
  std::vector<std::pair<std::string, std::string>> versions;  // (version, text), at least one
  bool operator==(const ChangeRelease&) const = default;
};

// The changelog's address: `KESTO_CHANGELOG_URL` when it is valid text, else the file host's
// "/changelog.json".
std::string changelog_url();
// Reads a parsed changelog: releases that fail the rules are skipped; none left, or no
// "releases" array, is "Bad changelog".
std::expected<std::vector<ChangeRelease>, std::string> read_changelog(const nlohmann::json& doc);
// Fetches and reads the changelog (blocking): the list, "Bad changelog", "HTTP {}" or a transport
// text.
std::expected<std::vector<ChangeRelease>, std::string> fetch_changelog();

// The What's New page's loader: one fetch on the first `get`, none again until `retry`.
struct WhatsNew {
  // The list, or a message text.
  using Outcome = std::variant<std::vector<ChangeRelease>, std::string>;
  std::shared_ptr<Slot<std::optional<Outcome>>> result = std::make_shared<Slot<std::optional<Outcome>>>();
  bool started = false;

  // Starts the fetch on the first call (the thread calls `repaint` when it is done); a copy of
  // the outcome: nothing while loading. UI thread only.
  std::optional<Outcome> get(const Repaint& repaint);
  // Forgets the outcome so that the next `get` fetches again.
  void retry();
};

// ---- layout switches ----------------------------------------------------------------------------

// The TV layout: `KESTO_TV` is present, whatever its value (empty too).
bool tv();
// The phone layout: `KESTO_PHONE` is present, whatever its value.
bool phone();

// ---- in-place replacement ---------------------------------------------------------------------

// "X" + "." + suffix: the sibling of a program file.
std::filesystem::path beside(const std::filesystem::path& p, std::string_view suffix);
// The running program's full path (/proc/self/exe), or the system's error text.
std::expected<std::filesystem::path, std::string> self_path();
// The largest program file a download may bring; a larger one is refused before or while it
// downloads, so that a hostile answer cannot fill the disk.
inline constexpr uint64_t kMaxProgramBytes = uint64_t{512} << 20;
// Downloads `url` to the "new" sibling of `exe` while hashing it, compares the SHA-256 with
// `expected` (any case), then swaps. `size` is the manifest's size of the file (-1: not given):
// a download that passes it (or `kMaxProgramBytes`) stops there, one that ends short of it fails,
// and the free space beside the program must hold it before anything is downloaded.
// The swap keeps the old program as the "old" sibling (a hard link, or a copy where the file
// system has none) and then moves "new" over exe in one rename, so a program file stands at exe's
// path at every moment. The new file gets exe's permission bits. No "new" sibling is left after a
// failure. While another copy of the program replaces `exe` it fails at once ("couldn't write beside
// the app (another copy of TulviTV is updating it)"). When `*cancel` becomes true the download
// stops within about a second and the call fails with `kCancelled`, its partial file removed.
inline constexpr std::string_view kCancelled = "the download was cancelled";
std::expected<void, std::string> replace_exe(const std::string& url, std::string_view expected,
                                             const std::filesystem::path& exe,
                                             const std::function<void(uint64_t)>& progress, int64_t size = -1,
                                             const std::atomic<bool>* cancel = nullptr);
// Removes the "old" and "new" siblings of `exe` (of the running program without an argument);
// errors are ignored. The files belong to the program file, whichever profile a copy runs on:
// `replace_exe` holds the "lock" sibling's advisory lock from before it creates "new" until its
// swap is over, and nothing is removed while any copy holds it. The "lock" file itself goes with
// its lock: neither leaves it beside the program.
void clean_after_update(const std::filesystem::path& exe);
void clean_after_update();

// Starts `exe` with no arguments and the current environment plus `AFTER_UPDATE`, without
// waiting for it.
std::expected<void, std::string> start_program(const std::filesystem::path& exe);
// The variable (set, to "1") by which a version started by an update knows to wait for the
// profile while the version it replaces closes.
inline constexpr std::string_view AFTER_UPDATE = "KESTO_AFTER_UPDATE";

}  // namespace tulvitv::apppages
