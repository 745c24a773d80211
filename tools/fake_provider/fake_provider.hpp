#pragma once
// A synthetic provider on 127.0.0.1 for tests, benchmarks and manual runs: `player_api.php` with
// every action the readers use, `xmltv.php` (plain or gzip), `/live/…` as an endless MPEG-TS
// stream and `/movie/…`, `/series/…` as finite files made with ffmpeg. Its size and its faults
// are set in `Config`. The answers mix numbers and numeric strings the way real panels do.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tulvitv::fake {

struct Config {
  std::string username = "user";
  std::string password = "pass";
  int channels = 50;
  int categories = 5;
  int films = 20;
  int series = 5;
  int guide_days = 2;
  // When above 0, every non-empty numbered channel name is lengthened to this many bytes with
  // plain words after its own ("Channel 12 Lorem Ipsum …"), as some panels send names of
  // kilobytes or more.
  int name_bytes = 0;
  // Midnight (UTC) of the first guide day; 0 means today's.
  int64_t guide_start = 0;

  // Faults.
  int status = 0;             // every player_api.php answer gets this status when not 0
  bool html = false;          // player_api.php answers an HTML page with status 200
  int drop_after_s = 0;       // live streams end abruptly after this many seconds (0: never)
  int slow_ms = 0;            // wait this long before every answer
  // The list answers (categories, channels, films, series) go out `trickle_bytes` at a time, one
  // piece every `trickle_ms` (0: all at once, as usual). 1 byte every 1000 ms is a provider at a
  // byte a second; a few hundred bytes every few ms a slow line that keeps moving.
  int trickle_ms = 0;
  int trickle_bytes = 1;
  bool xmltv_gzip = false;    // xmltv.php sends gzip bytes (one member per day)
  // Account state of the sign-in answer.
  bool auth0 = false;         // the right login is answered with "auth": 0
  bool expired = false;       // status "Expired"
  bool banned = false;        // status "Banned"
  bool stale_schedule = false;  // schedule.json says it was made three hours ago
  // Sports: the schedule's games get networks, and channels named after those networks and
  // teams follow the numbered ones, with a "PPV Events" category whose guide carries a fight
  // (`kSportsFight`) two hours from the guide's making.
  bool sports = false;
  // Connections the account may hold at once ("max_connections" of the sign-in answer).
  int max_connections = 1;
  // Channel logos served by the provider itself under "/logo/": each numbered channel's
  // "stream_icon" is one of the kinds of `logo_of` (PNG, JPEG, broken bytes, a 404, a slow answer,
  // or no address at all). Off: every address points at a port nobody listens on.
  bool logos = false;
  int logo_slow_ms = 2500;  // how long the slow logo keeps its answer back
  // When set, the slow logo waits for this to return instead (a test releases it when it chooses).
  std::function<void()> logo_hold;
  // The provider's own address ("http://127.0.0.1:<port>"), set by `Server` once it listens;
  // the logo addresses are made under it.
  std::string base;
};

// What a numbered channel's logo is with `Config::logos`, by its id: id % 6 gives, from 1 on,
// a PNG, a JPEG, bytes that are no picture, a 404, a PNG sent after `logo_slow_ms`, and for
// 0 no provider address (the channels a logo matcher answers for).
enum class Logo { Png, Jpeg, Broken, Missing, Slow, None };
Logo logo_of(int64_t stream_id);
// The one colour of each served logo kind's picture (0xRRGGBB; 64 × 64 pixels).
uint32_t logo_colour(Logo kind);
// A 64 × 64 picture of one colour as PNG or JPEG bytes.
std::string solid_picture(uint32_t rgb, bool jpeg);

// The fight on the pay-per-view channel of the sports mode, as its guide titles it.
inline constexpr std::string_view kSportsFight = "PPV 1: Champion vs Challenger";

// The answers, as text, also used directly by benchmarks.
std::string live_categories(const Config& c);
std::string vod_categories(const Config& c);
std::string series_categories(const Config& c);
std::string live_streams(const Config& c);
std::string vod_streams(const Config& c);
std::string series_list(const Config& c);
std::string vod_info(const Config& c, int64_t id);
std::string series_info(const Config& c, int64_t id);
std::string short_epg(const Config& c, int64_t stream_id, int limit);
// The sports schedule document at `now_ms`: a few games around that time.
std::string schedule(const Config& c, int64_t now_ms);
std::string sign_in(const Config& c, int port);
// The `player_api.php` answer to `action` ("" is the sign-in) of a server on `port`; `id` reads
// an integer parameter of the call (0 when absent). Unknown actions get "[]", as panels answer.
std::string answer(const Config& c, int port, std::string_view action, const std::function<int64_t(const char*)>& id);
// The guide in pieces of about `piece` bytes, one channel block at a time; never all at once.
void xmltv(const Config& c, const std::function<void(std::string_view)>& out);
// The XMLTV channel id of a channel.
std::string epg_id(int64_t stream_id);

// A finite media file made with ffmpeg ("ts", "mp4" or "mkv"), cached in a private folder for the
// life of the process; empty when ffmpeg fails.
std::string media_file(std::string_view ext);

class Server {
 public:
  explicit Server(Config c);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on 127.0.0.1 (`port` 0: any free port) on a thread of its own; the port, or -1.
  int start(int port = 0);
  // Listens on the calling thread until `stop`.
  bool run(int port);
  void stop();
  int port() const;
  // "http://127.0.0.1:<port>"
  std::string base() const;
  // Counts answers to player_api.php (retries show up here).
  int api_calls() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tulvitv::fake
