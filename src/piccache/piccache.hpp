#pragma once
// The picture cache: every remote picture a screen draws comes from here.
//
// A screen notes the display size class of an address (`mark`) and asks the loader (`Pictures`)
// for it every frame; the loader answers at once from an in-memory table (pending, the bytes, or
// a failure text) and never blocks. Six download workers fill the table from the disk cache
// "pictures-v1" or from the network, shrinking each downloaded picture to its size class before
// it is stored. A sweeper keeps the folder within its size limit once per program start.
//
// How a frame draws a remote picture (the shell owns the textures):
//   piccache::mark(url, Fit::Landscape);            // before asking
//   auto answer = pictures.load(url);                // `Pictures` from `install`
//   Ready   -> piccache::decode(*bytes) once, upload the RGBA pixels as a texture kept under url;
//              when the shell drops that texture it calls pictures.forget(url)
//   Pending -> draw the placeholder; the repaint callback of `install` brings the next frame
//   Failed  -> draw the fallback; the text is the picture's load error
//   NotSupported -> not a web address: the shell's other loaders may know it
// Settings' "clear cached data" calls pictures.forget_all() and then piccache::clear().
//
// Threads: the UI thread calls the loader, `mark`, `fetch_ahead`, `clear` and `video_playing`;
// the workers and the sweeper are the cache's own. One lock guards the table; it is never held
// during disk, network or codec work.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace tulvitv::piccache {

// The display size class of a remote picture; a larger class wins when an address is noted in
// several. An address never noted is fetched as `Wide`.
enum class Fit : uint8_t { Landscape = 0, Portrait = 1, Wide = 2 };

// A picture's bytes: immutable and shared by reference count, so an answer never copies them.
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

struct Pending {};
struct Ready {
  Bytes bytes;
};
struct Failed {
  std::string text;
};
// The state of one address in the table.
using Entry = std::variant<Pending, Ready, Failed>;

// The loader's answer to the toolkit. `NotSupported` tells the toolkit to ask its other loaders.
struct NotSupported {};
using Answer = std::variant<NotSupported, Pending, Ready, Failed>;

// ---- Size classes and the picture codec -------------------------------------------------------

// Recorded size class per address, only ever growing.
struct State;
void note_fit(State& state, std::string_view address, Fit fit);

// The factor by which a w × h picture is scaled for `fit` (0 sides count as 1). Pictures are never
// enlarged: callers keep the bytes when the factor is 1 or more.
double scale_for(Fit fit, uint32_t w, uint32_t h);

enum class Format { Png, Jpeg, Gif, Bmp, Psd, Hdr, Pnm, Pic, Webp };
// The picture format whose signature the leading bytes carry, if any.
std::optional<Format> sniff(std::span<const uint8_t> bytes);

struct Size {
  uint32_t w = 0, h = 0;
};
// Width and height from the header, without decoding the picture.
std::optional<Size> dimensions(std::span<const uint8_t> bytes);

// Decoding a picture allocates width × height × 4 bytes, which a hostile header can make huge:
// pictures with more pixels than this are refused before anything is decoded.
inline constexpr uint64_t max_pixels = 40'000'000;
// Shrinking works along each side, with scratch space and filter taps in proportion to the longer
// one: a thin picture within the pixel limit (16,000,000 × 2) would still cost seconds and
// hundreds of megabytes. No logo, poster or banner comes near this side, in pixels.
inline constexpr uint32_t max_side = 16'384;
// Whether a picture of this size may be decoded at all.
inline constexpr bool within_limits(Size s) {
  return uint64_t(s.w) * s.h <= max_pixels && s.w <= max_side && s.h <= max_side;
}

// The picture shrunk to its size class and re-encoded (JPEG quality 88 when opaque, PNG when it
// has an alpha channel); nothing when it is kept as it is (small enough, unreadable, too many
// pixels or too long a side, or the encoder failed).
std::optional<std::vector<uint8_t>> shrink(std::span<const uint8_t> bytes, Fit fit);

// 8-bit RGBA pixels for the shell to upload as a toolkit texture.
struct Rgba {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> pixels;  // w × h × 4, rows top to bottom
};
// Decodes picture bytes for display; refuses what `within_limits` forbids, with a plain message.
std::expected<Rgba, std::string> decode(std::span<const uint8_t> bytes);

// ---- Downloads --------------------------------------------------------------------------------

// The longest body taken as a picture.
inline constexpr size_t max_body = 8'388'608;

struct DownloadFailure {
  std::string text;
  // Lasting failures are not retried and leave a failure marker on disk.
  bool lasting = false;
};
using Downloaded = std::expected<std::vector<uint8_t>, DownloadFailure>;

// How one attempt talks to the program's HTTP client: the shared client keeps connections alive
// for reuse; the retry client takes a fresh connection and keeps nothing.
struct Client {
  bool keep_alive = true;
};

// One attempt with the given client.
Downloaded download_with(const Client& client, const std::string& address);
// With the shared keep-alive client, then once more on a fresh client after a failure that is not
// lasting.
Downloaded download(const std::string& address);

// ---- The disk cache ---------------------------------------------------------------------------

// The cache file of an address: 32 lower-case hex digits of the first half of its SHA-256.
std::filesystem::path file_for(const std::filesystem::path& folder, std::string_view address);

// The folder keeps at most this many bytes after the start-up sweep.
inline constexpr uint64_t folder_limit = 314'572'800;

// One pass over the picture folder: drops old failure markers, old pictures and abandoned
// temporary files, then the oldest files until the folder is within `folder_limit`.
void sweep(const std::filesystem::path& folder);

struct AlreadyThere {};
using Fetched = std::variant<Bytes, Failed, AlreadyThere>;
struct FetchResult {
  Fetched out;
  // A stale file was served: download a new copy in the background.
  bool refresh = false;
};
// Settles one address from the disk cache or the network. `on_demand` is true when a screen
// waits for it, false for a fetch ahead.
FetchResult fetch(const std::optional<std::filesystem::path>& folder, const std::string& address,
                  Fit fit, bool on_demand);

// Process-wide counters, never reset.
struct Counts {
  uint32_t from_device = 0, downloaded = 0, failed = 0, already_there = 0;
};
Counts counts();

// ---- The cache --------------------------------------------------------------------------------

class Shared;

// The bytes loader that the shell registers with the toolkit.
class Pictures {
 public:
  explicit Pictures(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  static constexpr std::string_view id() { return "tulvitv::piccache::Pictures"; }
  Answer load(std::string_view address);
  void forget(std::string_view address);
  void forget_all();
  void end_pass() {}
  // The byte lengths of all ready pictures.
  size_t byte_size() const;

  const std::shared_ptr<Shared>& shared() const { return shared_; }

 private:
  std::shared_ptr<Shared> shared_;
};

// A running cache: the table, its six workers and (with a folder) the sweeper. The process has
// one, made by `install`, that lives until the process ends; tests make their own, which stop
// and join their workers when the last handle goes.
class Cache {
 public:
  // `repaint` asks the GUI for a new frame; it is called from worker threads without the lock.
  // `process_owned`: the threads are the process's (`platform::start_thread`), not joined by the
  // destructor; `stop` ends them and the exit path waits for them.
  Cache(std::optional<std::filesystem::path> folder, std::function<void()> repaint,
        bool run_sweeper = true, bool process_owned = false);
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  Pictures loader() const { return Pictures(shared_); }
  void mark(std::string_view address, Fit fit);
  void fetch_ahead(std::span<const std::string> addresses, Fit fit);
  void clear();
  // Wakes every worker (the switch from a playing video to none does this).
  void wake();

  // For tests and the shell's diagnostics: a copy of the bookkeeping under the lock.
  struct Snapshot {
    size_t wanted = 0, ahead = 0, entries = 0, queued = 0, busy = 0;
    std::optional<Fit> fit_of;
    std::optional<Entry> entry_of;
  };
  Snapshot snapshot(std::string_view address = {}) const;

  const std::shared_ptr<Shared>& shared() const { return shared_; }

  // Asks every worker to end after its current download (the exit path; the destructor too).
  void stop();

 private:
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

// Once at start-up, on the UI thread: builds the process's cache in "pictures-v1" of the cache
// folder and starts its threads. Gives the loader to register with the toolkit; a second call does
// nothing and gives nothing.
std::optional<Pictures> install(std::function<void()> repaint);

// The process's cache after `install`, else nothing. The functions below do nothing without it.
Cache* installed();
void mark(std::string_view address, Fit fit);
void fetch_ahead(std::span<const std::string> addresses, Fit fit);
void clear();
// Called every frame by the frame loop; background fetching eases off while a video plays.
void video_playing(bool playing);
bool eased();

// True when $KESTO_PICTURE_LOG is set (any value); looked up once.
bool logging();
// The address as the picture log may show it: without "user:pass@" and without the values of
// "username" and "password" query parameters.
std::string redact(std::string_view address);

}  // namespace tulvitv::piccache
