#include "fake_provider.hpp"

#include <fmt/format.h>
#include <httplib.h>
#include <spawn.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace tulvitv::fake {

namespace {

// Zero in the config means "not set"; then today's midnight in UTC is used, by integer division
// dropping the seconds of the day. For example 100000 / 86400 * 86400 gives 86400. `short_epg` and
// `xmltv` both start from here, which keeps their programmes on the same clock.
int64_t guide_start(const Config& c) {
  if (c.guide_start) return c.guide_start;
  return static_cast<int64_t>(std::time(nullptr)) / 86400 * 86400;
}

// Standard base64 with padding: three bytes are packed into 24 bits and cut into four 6-bit
// indexes. The first index needs no mask, since nothing lies above bit 23.
std::string b64(std::string_view in) {
  static constexpr char tbl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as `i + 2 < size` rather than `i < size - 2`, because the unsigned subtraction would
  // wrap for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
    out += tbl[v & 63];
  }
  // One byte is left over: its 8 bits fill two characters, the low bits being zero. "M" (0x4D)
  // gives v = 0x4D0000, indexes 19 and 16, hence "TQ==".
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    // Two bytes left over give 16 bits, so three characters and a single pad.
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Formats in UTC whatever the zone of the machine, as the sign-in answer and the "+0000" in the
// guide promise. The result must fit the 64-byte buffer with its terminator; the patterns used
// here need at most 19 characters.
std::string utc_text(int64_t t, const char* pattern) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, pattern, &tm);
  return buf;
}

// Builds the JSON array with ids counting up from `first_id`. The last entry is the adult one only
// when there are at least two, and the stream lists repeat this very test to set "is_adult", so
// both must change together. With n = 3 and first_id = 1 the ids are 1, 2 and 3, and 3 is "Adult".
std::string categories(int n, int first_id, std::string_view label) {
  std::string out = "[";
  for (int k = 0; k < n; ++k) {
    if (k) out += ',';
    bool adult = k == n - 1 && n > 1;
    out += fmt::format(R"J({{"category_id":"{}","category_name":"{}","parent_id":0}})J", first_id + k,
                       adult ? std::string("Adult") : fmt::format("{} {}", label, k + 1));
  }
  return out + "]";
}

// The category of the n-th entry; the last category is the adult one.
int category_of(int64_t n, int count) { return static_cast<int>(n % std::max(1, count)); }

// The sports mode's networks, one per game of the schedule in order.
constexpr const char* kNetworks[] = {"ZSN", "Arena Sports", "Pitch TV", "Rink One"};

// The channels the sports mode adds after the numbered ones: the networks' feeds, two teams'
// own channels and one pay-per-view channel (the last, in its own category).
struct SportsChannel {
  std::string name;
  bool ppv = false;
};
// The order counts: ids are handed out by position after the numbered channels, and `xmltv` puts
// its single event on the last entry, which therefore has to stay the pay-per-view one. The first
// four contain the names of `kNetworks`, some with extra words around them, as "ZSN" in "US: ZSN
// HD".
std::vector<SportsChannel> sports_channels() {
  return {{"US: ZSN HD"},          {"Arena Sports"},       {"Pitch TV HD"}, {"Rink One"},
          {"Northport Otters TV"}, {"Summit Peaks Live"},  {"PPV 1", true}};
}
// The id of the sports mode's pay-per-view category.
constexpr int kPpvCategory = 900;

}  // namespace

// The key that ties a channel to its guide: the stream lists, `short_epg` and `xmltv` all take it
// from here, so the three agree by construction.
std::string epg_id(int64_t stream_id) { return fmt::format("ch{}.fake", stream_id); }

Logo logo_of(int64_t stream_id) {
  static constexpr Logo kinds[] = {Logo::None, Logo::Png, Logo::Jpeg, Logo::Broken, Logo::Missing, Logo::Slow};
  // C++ keeps the sign of the dividend in `%`, so 6 is added and the remainder taken again to stay
  // within the table. An id of -1 gives -1, then 5, the last kind; ids 1 to 6 give Png, Jpeg,
  // Broken, Missing, Slow and None.
  return kinds[((stream_id % 6) + 6) % 6];
}

// Each kind that ends in a real picture has its own colour, so the kind served can be told from
// the pixels. The others give 0.
uint32_t logo_colour(Logo kind) {
  switch (kind) {
    case Logo::Png: return 0xD02828;
    case Logo::Jpeg: return 0x28B43C;
    case Logo::Slow: return 0x2850DC;
    default: return 0;
  }
}

// Fills 64 by 64 RGB pixels and lets stb_image_write encode them in memory. JPEG is lossy, so
// decoded pixels may differ slightly from `rgb`, while PNG keeps them exact.
std::string solid_picture(uint32_t rgb, bool jpeg) {
  constexpr int side = 64;
  std::vector<uint8_t> px(side * side * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = static_cast<uint8_t>(rgb >> 16);
    px[i + 1] = static_cast<uint8_t>(rgb >> 8);
    px[i + 2] = static_cast<uint8_t>(rgb);
  }
  std::string out;
  // The encoder may hand over its output in several pieces, so each is appended to the string
  // passed as context. The lambda captures nothing because stb takes a plain C function pointer.
  auto sink = [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); };
  if (jpeg) stbi_write_jpg_to_func(sink, &out, side, side, 3, px.data(), 95);
  else stbi_write_png_to_func(sink, &out, side, side, 3, px.data(), side * 3);
  return out;
}

namespace {

// A channel's "stream_icon": with logos, an address on the provider itself by `logo_of`.
std::string logo_address(const Config& c, int64_t id) {
  if (!c.logos) return fmt::format("http://127.0.0.1/logo/{}.png", id);
  switch (logo_of(id)) {
    case Logo::None: return std::string();
    case Logo::Jpeg: return fmt::format("{}/logo/{}.jpg", c.base, id);
    default: return fmt::format("{}/logo/{}.png", c.base, id);
  }
}

}  // namespace

std::string live_categories(const Config& c) {
  std::string out = categories(c.categories, 1, "Live group");
  // Inserted just before the closing bracket. The comma is left out when there are no ordinary
  // categories, because "[" followed by a comma is not valid JSON.
  if (c.sports) out.insert(out.size() - 1, fmt::format(R"J({}{{"category_id":"{}","category_name":"PPV Events","parent_id":0}})J",
                                                       c.categories > 0 ? "," : "", kPpvCategory));
  return out;
}
std::string vod_categories(const Config& c) { return categories(c.categories, 1001, "Films"); }
std::string series_categories(const Config& c) { return categories(c.categories, 2001, "Shows"); }

// `name` grown to `bytes` bytes with a run of plain words after it (no JSON escapes needed);
// left as it is when already that long.
void lengthen(std::string& name, int bytes) {
  static constexpr std::string_view kFill = " Lorem ipsum dolor sit amet consectetur adipiscing elit sed do";
  const size_t want = bytes > 0 ? static_cast<size_t>(bytes) : 0;
  if (name.size() >= want) return;
  name.reserve(want);
  while (name.size() < want) name.append(kFill.substr(0, std::min(kFill.size(), want - name.size())));
}

// Every variation follows from the id by remainder, so a given channel looks the same on each
// call. The string is reserved up front, as the list can run to hundreds of thousands of entries.
std::string live_streams(const Config& c) {
  std::string out;
  out.reserve(static_cast<size_t>(c.channels) * (330 + static_cast<size_t>(std::max(c.name_bytes, 0))) + 2);
  out += '[';
  for (int64_t id = 1; id <= c.channels; ++id) {
    if (id > 1) out += ',';
    int cat = category_of(id, c.categories);
    bool adult = cat == c.categories - 1 && c.categories > 1;
    // The shapes real panels send: ids as numbers or strings, decorated and empty names,
    // archive flags as numbers or strings.
    std::string sid = id % 7 == 0 ? fmt::format("\"{}\"", id) : std::to_string(id);
    // The test for 13 comes first, so channel 143, a multiple of both 11 and 13, has an empty
    // name. Empty names are not lengthened below, which keeps that case intact.
    std::string name = id % 13 == 0   ? std::string()
                       : id % 11 == 0 ? fmt::format("\u25C9 Channel {} HD", id)
                                      : fmt::format("Channel {}", id);
    if (!name.empty()) lengthen(name, c.name_bytes);
    // Holds raw JSON, quotes included, and goes into the template without quotes of its own; `sid`
    // works the same way. Channel 15 gets the number 1, as 3 is tested before 5, while channel 5
    // gets the string "0".
    std::string archive = id % 3 == 0 ? "1" : (id % 5 == 0 ? "\"0\"" : "0");
    out += fmt::format(
        R"J({{"num":{},"name":"{}","stream_type":"live","stream_id":{},"stream_icon":"{}","epg_channel_id":"{}","added":"{}","is_adult":"{}","category_id":"{}","custom_sid":null,"tv_archive":{},"direct_source":"","tv_archive_duration":"{}","thumbnail":""}})J",
        id, name, sid, logo_address(c, id), epg_id(id), 1700000000 + id, adult ? 1 : 0, cat + 1, archive,
        id % 3 == 0 ? 7 : 0);
  }
  if (c.sports) {
    // Ids carry on after the numbered channels: with 100 of those, the added ones are 101 to 107.
    // `xmltv` repeats this numbering, so the two must be kept in step.
    int64_t id = c.channels;
    for (const auto& sc : sports_channels()) {
      ++id;
      if (id > 1) out += ',';
      out += fmt::format(
          R"J({{"num":{},"name":"{}","stream_type":"live","stream_id":{},"stream_icon":"","epg_channel_id":"{}","added":"1700000000","is_adult":"0","category_id":"{}","tv_archive":0}})J",
          id, sc.name, id, epg_id(id), sc.ppv ? kPpvCategory : 1);
    }
  }
  out += ']';
  return out;
}

std::string vod_streams(const Config& c) {
  std::string out;
  out.reserve(static_cast<size_t>(c.films) * 360 + 2);
  out += '[';
  for (int64_t k = 1; k <= c.films; ++k) {
    if (k > 1) out += ',';
    // The offsets of 100000 for films and 5000 for shows set where their ids start; the category
    // and the other variations are worked out from `k`, not from the id.
    int64_t id = 100000 + k;
    int cat = category_of(k, c.categories);
    int year = 1980 + static_cast<int>(k % 45);
    // Also raw JSON, in three shapes: an empty string, a decimal in a string, or a bare number.
    // Film 4 gets "", film 9 gets "9.9" in quotes (5 + 4, then 9) and film 2 gets plain 8.
    std::string rating = k % 4 == 0 ? "\"\"" : (k % 4 == 1 ? fmt::format("\"{}.{}\"", 5 + k % 5, k % 10)
                                                           : std::to_string(6 + k % 4));
    out += fmt::format(
        R"J({{"num":{},"name":"Film {} ({})","title":"Film {}","year":"{}","stream_type":"movie","stream_id":{},"stream_icon":"http://127.0.0.1/poster/{}.jpg","rating":{},"rating_5based":3.5,"added":"{}","is_adult":{},"category_id":"{}","container_extension":"{}","custom_sid":"","direct_source":"","release_date":"{}-05-01"}})J",
        k, k, year, k, k % 6 == 0 ? std::string() : std::to_string(year), id, id, rating,
        1600000000 + k * 60, cat == c.categories - 1 && c.categories > 1 ? 1 : 0, 1001 + cat,
        k % 2 ? "mp4" : "mkv", year);
  }
  out += ']';
  return out;
}

std::string series_list(const Config& c) {
  std::string out = "[";
  for (int64_t k = 1; k <= c.series; ++k) {
    if (k > 1) out += ',';
    int64_t id = 5000 + k;
    int cat = category_of(k, c.categories);
    out += fmt::format(
        R"J({{"num":{},"name":"Show {}","series_id":{},"cover":"http://127.0.0.1/cover/{}.jpg","plot":"A show.","cast":"","director":"","genre":"Drama","releaseDate":"{}-01-01","last_modified":"{}","rating":"{}","rating_5based":4,"backdrop_path":["http://127.0.0.1/b/{}.jpg"],"youtube_trailer":"","episode_run_time":"45","category_id":"{}"}})J",
        k, k, id, id, 2000 + k % 25, 1650000000 + k, 7 + k % 3, id, 2001 + cat);
  }
  return out + "]";
}

// Answers for whatever id is asked, whether or not the film list holds it. The first backdrop
// entry is only spaces, so a reader has to skip blanks to reach the real address.
std::string vod_info(const Config&, int64_t id) {
  return fmt::format(
      R"J({{"info":{{"movie_image":"http://127.0.0.1/poster/{}.jpg","plot":"The story of film {}.","cast":"A. Actor, B. Actor","director":"C. Director","genre":"Drama","releasedate":"2019-05-01","duration_secs":6300,"duration":"01:45:00","rating":"7.4","backdrop_path":["  ","http://127.0.0.1/backdrop/{}.jpg"],"youtube_trailer":"trailer{}"}},"movie_data":{{"stream_id":{},"name":"Film {}","container_extension":"mp4"}}}})J",
      id, id, id, id, id, id);
}

std::string series_info(const Config&, int64_t id) {
  // Odd series send "episodes" as an object keyed by season, even ones as an array of seasons.
  auto episode = [&](int season, int n) {
    return fmt::format(
        R"J({{"id":"{}","episode_num":{},"title":"S{:02}E{:02}","container_extension":"mkv","info":{{"duration":"00:45:00"}},"season":{}}})J",
        id * 1000 + season * 100 + n, n, season, n, season);
  };
  std::string eps;
  if (id % 2) {
    eps = "{";
    // The keys are written as 10, 2, 1, so a client has to sort the seasons as numbers; sorting
    // them as text would put 10 before 2.
    for (int s : {10, 2, 1}) {
      if (s != 10) eps += ',';
      eps += fmt::format(R"("{}":[{},{}])", s, episode(s, 1), episode(s, 2));
    }
    eps += "}";
  } else {
    eps = fmt::format("[[{},{}],[{}]]", episode(1, 1), episode(1, 2), episode(2, 1));
  }
  // The text sits in "description" and "actors" while "plot" and "cast" are empty, and
  // "backdrop_path" is a single string where the film details send an array. A client has to fall
  // back from one field to the other.
  return fmt::format(
      R"J({{"seasons":[],"info":{{"name":"Show {}","cover":"http://127.0.0.1/cover/{}.jpg","plot":"","description":"A show.","cast":"","actors":"D. Actor","director":"","genre":"Drama","releaseDate":"2020-01-01","rating":"8","backdrop_path":"http://127.0.0.1/b/{}.jpg","youtube_trailer":""}},"episodes":{}}})J",
      id, id, id, eps);
}

std::string schedule(const Config& c, int64_t now_ms) {
  // Only the stamp is moved back, by three hours; the games below are still placed around
  // `now_ms`.
  const int64_t generated = c.stale_schedule ? now_ms - 3 * 3'600'000 : now_ms;
  struct G {
    const char* league;
    const char* away;
    const char* home;
    int64_t start_ms;  // from now
    const char* state;
    const char* score;
  };
  // Starts are offsets in milliseconds and each game lasts three hours: the first began an hour
  // ago and so ends two hours from now. `score` is raw JSON. The row number also indexes
  // `kNetworks`, so a game added here needs a network there.
  const G games[] = {
      {"NCAA Football", "Eastvale Herons", "Northport Otters", -3'600'000, "in", R"(["14","10"])"},
      {"NBA", "Channel City Comets", "Harbour Town Tides", -1'800'000, "in", R"(["51","48"])"},
      {"Premier League", "Ridgeway Rovers", "Millbrook United", 7'200'000, "pre", "[]"},
      {"NHL", "Lakeside Lynx", "Summit Peaks", 14'400'000, "pre", "[]"},
  };
  std::string out = fmt::format(R"J({{"schema":1,"generated":{},"games":[)J", generated);
  int k = 0;
  for (const G& g : games) {
    if (k > 0) out += ',';
    int64_t start = now_ms + g.start_ms;
    out += fmt::format(
        R"J({{"id":"g{}","league":"{}","start":{},"end":{},"state":"{}","score":{},"broadcasters":["{}"],"away":{{"name":"{}"}},"home":{{"name":"{}"}}}})J",
        k + 1, g.league, start, start + 10'800'000, g.state, g.score,
        c.sports ? std::string(kNetworks[k]) : fmt::format("Channel {}", k + 1), g.away, g.home);
    ++k;
  }
  out += "]}";
  return out;
}

// Lists one-hour programmes from the start of the guide, not from the present hour. A limit of
// zero or less means the whole guide: two days give 48 entries. Titles and descriptions are base64
// in this answer, unlike the plain text of `xmltv`.
std::string short_epg(const Config& c, int64_t stream_id, int limit) {
  int64_t start = guide_start(c);
  std::string out = R"J({"epg_listings":[)J";
  int count = limit > 0 ? limit : 24 * std::max(1, c.guide_days);
  for (int k = 0; k < count; ++k) {
    if (k) out += ',';
    int64_t a = start + k * 3600, b = a + 3600;
    std::string title = fmt::format("Programme {} on channel {}", k, stream_id);
    out += fmt::format(
        R"J({{"id":"{}","epg_id":"1","title":"{}","lang":"","start":"{}","end":"{}","description":"{}","channel_id":"{}","start_timestamp":"{}","stop_timestamp":"{}"}})J",
        k, b64(title), utc_text(a, "%Y-%m-%d %H:%M:%S"), utc_text(b, "%Y-%m-%d %H:%M:%S"),
        b64("About " + title), epg_id(stream_id), a, b);
  }
  return out + "]}";
}

std::string sign_in(const Config& c, int port) {
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  const int auth = c.auth0 ? 0 : 1;
  // A ban outranks an expiry when both are set. The status is independent of `auth`, so an account
  // can be reported as banned or expired with "auth" still 1.
  const char* status = c.banned ? "Banned" : c.expired ? "Expired" : "Active";
  return fmt::format(
      R"J({{"user_info":{{"username":"{}","password":"{}","message":"","auth":{},"status":"{}","exp_date":"1893456000","is_trial":"0","active_cons":"0","created_at":"1600000000","max_connections":"{}","allowed_output_formats":["m3u8","ts"]}},"server_info":{{"url":"127.0.0.1","port":"{}","https_port":"","server_protocol":"http","rtmp_port":"","timezone":"UTC","timestamp_now":{},"time_now":"{}"}}}})J",
      c.username, c.password, auth, status, c.max_connections, port, now, utc_text(now, "%Y-%m-%d %H:%M:%S"));
}

// Picks the body by action name; an empty action is the sign-in. `id` reads a numeric request
// parameter by name and is called only for the actions that need one, which lets `make_lists` pass
// a stub.
std::string answer(const Config& cfg, int port, std::string_view action, const std::function<int64_t(const char*)>& id) {
  if (action.empty()) return sign_in(cfg, port);
  if (action == "get_live_categories") return live_categories(cfg);
  if (action == "get_vod_categories") return vod_categories(cfg);
  if (action == "get_series_categories") return series_categories(cfg);
  if (action == "get_live_streams") return live_streams(cfg);
  if (action == "get_vod_streams") return vod_streams(cfg);
  if (action == "get_series") return series_list(cfg);
  if (action == "get_vod_info") return vod_info(cfg, id("vod_id"));
  if (action == "get_series_info") return series_info(cfg, id("series_id"));
  if (action == "get_short_epg") return short_epg(cfg, id("stream_id"), static_cast<int>(id("limit")));
  if (action == "get_simple_data_table") return short_epg(cfg, id("stream_id"), 0);
  return "[]";  // what panels answer to an unknown action
}

// Writes the guide in pieces through `out`, so a large one never has to sit in memory whole. Each
// piece is a view of the local buffer, which is cleared right after the call, so the receiver must
// use or copy it before returning.
void xmltv(const Config& c, const std::function<void(std::string_view)>& out) {
  int64_t start = guide_start(c);
  std::string buf;
  buf.reserve(1 << 20);
  auto flush = [&](bool force) {
    // Pieces go out once half the reserved megabyte is filled, which leaves room for what is added
    // between two checks. The forced call at the end sends the remainder, but not an empty piece.
    if (buf.size() >= (1 << 19) || (force && !buf.empty())) {
      out(buf);
      buf.clear();
    }
  };
  buf += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
         "<tv generator-info-name=\"fake provider\">\n";
  for (int64_t ch = 1; ch <= c.channels; ++ch) {
    buf += fmt::format("  <channel id=\"{}\">\n    <display-name>Channel {}</display-name>\n  </channel>\n",
                       epg_id(ch), ch);
    flush(false);
  }
  const auto extra = c.sports ? sports_channels() : std::vector<SportsChannel>{};
  for (size_t k = 0; k < extra.size(); ++k) {
    // The position counts from 0, hence the extra 1, giving the same ids as `live_streams`.
    buf += fmt::format("  <channel id=\"{}\">\n    <display-name>{}</display-name>\n  </channel>\n",
                       epg_id(c.channels + 1 + static_cast<int64_t>(k)), extra[k].name);
  }
  if (!extra.empty()) {
    // The fight, two hours after the hour of the guide's making, and nothing else on that channel.
    const int64_t at = static_cast<int64_t>(std::time(nullptr)) / 3600 * 3600 + 2 * 3600;
    buf += fmt::format(
        "  <programme start=\"{} +0000\" stop=\"{} +0000\" channel=\"{}\">\n    <title>{}</title>\n  </programme>\n",
        utc_text(at, "%Y%m%d%H%M%S"), utc_text(at + 3 * 3600, "%Y%m%d%H%M%S"),
        epg_id(c.channels + static_cast<int64_t>(extra.size())), kSportsFight);
  }
  for (int d = 0; d < c.guide_days; ++d) {
    for (int64_t ch = 1; ch <= c.channels; ++ch) {
      // Twelve two-hour programmes per channel and day. Those at 0, 6, 12 and 18 hours carry a
      // description and the rest have none.
      for (int h = 0; h < 24; h += 2) {
        int64_t a = start + d * 86400 + h * 3600;
        buf += fmt::format(
            "  <programme start=\"{} +0000\" stop=\"{} +0000\" channel=\"{}\">\n"
            "    <title lang=\"en\">News &amp; Weather {}</title>\n",
            utc_text(a, "%Y%m%d%H%M%S"), utc_text(a + 7200, "%Y%m%d%H%M%S"), epg_id(ch), h);
        if (h % 6 == 0) buf += fmt::format("    <desc lang=\"en\">Day {} of channel {}.</desc>\n", d, ch);
        buf += "  </programme>\n";
      }
      flush(false);
    }
  }
  buf += "</tv>\n";
  flush(true);
}

namespace {

// Runs ffmpeg with an argument vector (no shell) and waits for it.
bool run_ffmpeg(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // The argument vector has to end in a null pointer, as that is how the new program finds its
  // end.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so it is repeated for EINTR;
  // otherwise `status` would be read without being set.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives an empty string when the file cannot be opened, which `media_file` treats as a failure.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// Makes a two-second test clip with ffmpeg on first use and returns the kept bytes afterwards.
// Extensions other than mkv and mp4 get the transport stream. A failure is kept as well, as an
// empty string, so it is not tried again in this process, and the handlers answer 503 for it.
std::string media_file(std::string_view ext_in) {
  static std::mutex mu;
  static std::map<std::string, std::string> made;
  std::string ext = ext_in == "mkv" ? "mkv" : ext_in == "mp4" ? "mp4" : "ts";
  // Held while ffmpeg runs, so simultaneous first requests wait for one encoding instead of each
  // starting their own.
  std::lock_guard lk(mu);
  if (auto it = made.find(ext); it != made.end()) return it->second;
  std::string dir_tpl = (std::filesystem::temp_directory_path() / "fake-provider-XXXXXX").string();
  std::string bytes;
  // `mkdtemp` replaces the X's in place and returns a pointer into `dir_tpl`, so that string must
  // outlive `dir`.
  if (char* dir = mkdtemp(dir_tpl.data())) {
    auto file = std::filesystem::path(dir) / ("media." + ext);
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-nostdin", "-y", "-f", "lavfi", "-i",
        "smptebars=size=320x180:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
        "-t", "2"};
    if (ext == "ts") {
      args.insert(args.end(), {"-c:v", "mpeg2video", "-b:v", "400k", "-c:a", "mp2", "-f", "mpegts"});
    } else {
      args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                               "-c:a", "aac"});
    }
    args.push_back(file.string());
    if (run_ffmpeg(args)) bytes = slurp(file);
    // With an error code, `remove_all` reports a failed clean-up instead of throwing, and the clip
    // already read is still returned.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  made[ext] = bytes;
  return bytes;
}

struct Server::Impl {
  Config cfg;
  httplib::Server srv;
  std::thread thread;
  int port = -1;
  std::atomic<int> api_calls{0};
  // The list answers, made once the address is known: they never change while the server runs,
  // and a panel serves them from a cache too, so a measurement of the client does not time their
  // making (half a second for 200,000 channels) at every request. Each is kept as it is and gzip
  // compressed at level 1, the common web server default.
  struct List {
    std::string plain, gzip;
  };
  // Filled by `make_lists` before listening begins and only read afterwards. Handlers keep
  // pointers into it while a response is being sent, so it must not be rebuilt while the server
  // runs.
  std::map<std::string, List, std::less<>> lists;

  static std::string gzip(std::string_view in) {
    z_stream z{};
    // Adding 16 to the window bits asks zlib for a gzip header and trailer rather than the zlib
    // wrapper, as "Content-Encoding: gzip" requires.
    deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, so the single `deflate` call with Z_FINISH can complete; the
    // unused tail is cut off afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
  }

  // Needs `port` and `cfg.base` set, since the live list may contain logo addresses. None of these
  // actions asks for an id, so the callback just returns 0.
  void make_lists() {
    lists.clear();
    for (const char* action : {"get_live_categories", "get_vod_categories", "get_series_categories",
                               "get_live_streams", "get_vod_streams", "get_series"}) {
      List l;
      l.plain = answer(cfg, port, action, [](const char*) { return int64_t{0}; });
      l.gzip = gzip(l.plain);
      lists.emplace(action, std::move(l));
    }
  }

  bool authorised(const httplib::Request& rq) const {
    return rq.get_param_value("username") == cfg.username && rq.get_param_value("password") == cfg.password;
  }

  void slow() const {
    if (cfg.slow_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(cfg.slow_ms));
  }

  // Registers the handlers, which look at `cfg` when a request comes in, not now. That is why this
  // may run in the constructor, before `start` or `run` has filled in the address.
  void routes() {
    srv.set_keep_alive_timeout(2);
    srv.Get("/player_api.php", [this](const httplib::Request& rq, httplib::Response& rs) {
      // Counted before anything else, so refused and deliberately failing requests are included.
      // The delay comes next and the forced status and HTML page precede the sign-in check, so
      // those faults hit a client whatever its credentials.
      ++api_calls;
      slow();
      if (cfg.status) {
        rs.status = cfg.status;
        rs.set_content("<html><body>error</body></html>", "text/html");
        return;
      }
      if (cfg.html) {
        rs.set_content("<!DOCTYPE html><html><body><h1>Welcome</h1></body></html>", "text/html");
        return;
      }
      std::string action = rq.get_param_value("action");
      if (!authorised(rq)) {
        // A failed sign-in is reported inside a normal 200 answer with "auth" 0, whereas the other
        // actions get a plain 401.
        if (action.empty()) {
          rs.set_content(R"J({"user_info":{"auth":0}})J", "application/json");
        } else {
          rs.status = 401;
        }
        return;
      }
      auto id = [&](const char* key) -> int64_t {
        std::string v = rq.get_param_value(key);
        // A missing or non-numeric parameter becomes 0; for "limit" that means the whole guide.
        return v.empty() ? 0 : std::strtoll(v.c_str(), nullptr, 10);
      };
      if (auto l = lists.find(action); l != lists.end()) {
        if (cfg.trickle_ms > 0) {
          // Sent plain (a type the library leaves uncompressed), a piece at a time; a client that
          // gives up ends it at the next piece.
          const std::string* body = &l->second.plain;
          const size_t step = static_cast<size_t>(std::max(1, cfg.trickle_bytes));
          const auto pause = std::chrono::milliseconds(cfg.trickle_ms);
          rs.set_content_provider(body->size(), "application/json; charset=utf-8",
                                  [body, step, pause](size_t offset, size_t length, httplib::DataSink& sink) {
                                    std::this_thread::sleep_for(pause);
                                    // `length` is what remains of the body, so the last piece is
                                    // shorter: 2500 bytes in steps of 1000 go out as 1000, 1000
                                    // and 500, with the pause before each. A failed write returns
                                    // false and ends the response.
                                    return sink.write(body->data() + offset, std::min(step, length));
                                  });
          return;
        }
        if (rq.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
          // Sent as compressed already: the library compresses only a bare "application/json".
          rs.set_header("Content-Encoding", "gzip");
          rs.set_content(l->second.gzip, "application/json; charset=utf-8");
        } else {
          rs.set_content(l->second.plain, "application/json");
        }
        return;
      }
      const std::string body = answer(cfg, port, action, id);
      rs.set_content(body, "application/json");
    });
    srv.Get("/schedule.json", [this](const httplib::Request&, httplib::Response& rs) {
      int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
      rs.set_content(schedule(cfg, now), "application/json");
    });
    srv.Get("/xmltv.php", [this](const httplib::Request& rq, httplib::Response& rs) {
      slow();
      if (!authorised(rq)) {
        rs.status = 401;
        return;
      }
      // The provider runs after this handler has returned, so it takes its own copy of the
      // settings.
      Config c = cfg;
      rs.set_chunked_content_provider(
          c.xmltv_gzip ? "application/gzip" : "application/xml",
          [c](size_t, httplib::DataSink& sink) {
            if (!c.xmltv_gzip) {
              xmltv(c, [&](std::string_view piece) { sink.write(piece.data(), piece.size()); });
              sink.done();
              return true;
            }
            // One gzip member per day of the guide, so readers meet multi-member streams.
            for (int d = 0; d < c.guide_days; ++d) {
              Config one = c;
              one.guide_days = 1;
              // One day is cut out by moving the start and asking for a single day: for d = 2 the
              // guide begins 172800 seconds after the real start.
              one.guide_start = guide_start(c) + d * 86400;
              z_stream z{};
              deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
              std::string out(1 << 16, '\0');
              auto pump = [&](std::string_view in, int flush) {
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
                z.avail_in = static_cast<uInt>(in.size());
                // A full output buffer means zlib may still hold more, so the loop goes on until
                // some room is left. Only then has the input been used up, which matters because
                // `in` is no longer valid after `pump` returns.
                do {
                  z.next_out = reinterpret_cast<Bytef*>(out.data());
                  z.avail_out = static_cast<uInt>(out.size());
                  deflate(&z, flush);
                  size_t n = out.size() - z.avail_out;
                  if (n) sink.write(out.data(), n);
                } while (z.avail_out == 0);
              };
              xmltv(one, [&](std::string_view piece) { pump(piece, Z_NO_FLUSH); });
              // No new input, just the order to finish: this writes out what zlib still holds and
              // the gzip trailer, which completes the member.
              pump({}, Z_FINISH);
              deflateEnd(&z);
            }
            sink.done();
            return true;
          });
    });
    srv.Get(R"(/live/([^/]+)/([^/]+)/(\d+)(\.\w*)?)", [this](const httplib::Request& rq, httplib::Response& rs) {
      // Here the credentials are parts of the path, not query parameters, so `authorised` does not
      // apply.
      if (rq.matches[1] != cfg.username || rq.matches[2] != cfg.password) {
        rs.status = 401;
        return;
      }
      std::string seg = media_file("ts");
      if (seg.empty()) {
        rs.status = 503;
        return;
      }
      int drop = cfg.drop_after_s;
      auto began = std::chrono::steady_clock::now();
      // An endless stream: the same two-second segment again and again, paced near real time.
      rs.set_chunked_content_provider("video/mp2t", [seg, drop, began](size_t, httplib::DataSink& sink) {
        auto elapsed = std::chrono::steady_clock::now() - began;
        // Checked only between segments, so the break comes at the first one due after the limit.
        // With a limit of 5 seconds, segments go out at about 0, 1.5, 3 and 4.5 seconds and the
        // connection ends at about 6.
        if (drop > 0 && elapsed >= std::chrono::seconds(drop)) return false;  // drops the connection
        if (!sink.write(seg.data(), seg.size())) return false;
        // Shorter than the two seconds each segment plays, so the client's buffer grows slowly
        // instead of running dry.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return true;
      });
    });
    // Shared by the three routes below, which must all capture user, password, id and extension as
    // groups 1 to 4. The catch-up pattern leaves minutes and start uncaptured to keep to that
    // numbering.
    auto file = [this](const httplib::Request& rq, httplib::Response& rs) {
      if (rq.matches[1] != cfg.username || rq.matches[2] != cfg.password) {
        rs.status = 401;
        return;
      }
      std::string ext = rq.matches[4];
      std::string bytes = media_file(ext);
      if (bytes.empty()) {
        rs.status = 503;
        return;
      }
      rs.set_content(bytes, ext == "ts" ? "video/mp2t" : ext == "mkv" ? "video/x-matroska" : "video/mp4");
    };
    srv.Get(R"(/movie/([^/]+)/([^/]+)/(\d+)\.(\w+))", file);
    // Catch-up: /timeshift/{user}/{pass}/{minutes}/{start}/{id}.ts plays the finite clip.
    srv.Get(R"(/timeshift/([^/]+)/([^/]+)/\d+/[0-9:-]+/(\d+)\.(ts))", file);
    srv.Get(R"(/series/([^/]+)/([^/]+)/(\d+)\.(\w+))", file);
    // Channel logos (`Config::logos`): the kind of `logo_of` whatever extension is asked.
    srv.Get(R"(/logo/(\d+)\.\w+)", [this](const httplib::Request& rq, httplib::Response& rs) {
      // With logos switched off each request is treated as Missing and gets a 404.
      const Logo kind = cfg.logos ? logo_of(std::strtoll(rq.matches[1].str().c_str(), nullptr, 10)) : Logo::Missing;
      switch (kind) {
        case Logo::Slow:
          // A `logo_hold` callback takes the place of the timed wait, so its owner decides when
          // the picture is released. Either way the case then falls through to the PNG, with
          // `kind` still Slow and so in that kind's colour.
          if (cfg.logo_hold) cfg.logo_hold();
          else std::this_thread::sleep_for(std::chrono::milliseconds(cfg.logo_slow_ms));
          [[fallthrough]];
        case Logo::Png: rs.set_content(solid_picture(logo_colour(kind), false), "image/png"); break;
        case Logo::Jpeg: rs.set_content(solid_picture(logo_colour(kind), true), "image/jpeg"); break;
        // Starts with the PNG signature and the right content type, so only actual decoding shows
        // that it is no picture.
        case Logo::Broken: rs.set_content("\x89PNG\r\n\x1a\nthese bytes are no picture", "image/png"); break;
        default: rs.status = 404; break;
      }
    });
  }
};

// The handlers capture the `Impl` pointer, which stays valid because the object lives on the heap
// for as long as the server does.
Server::Server(Config c) : impl_(std::make_unique<Impl>()) {
  impl_->cfg = std::move(c);
  impl_->routes();
}

Server::~Server() { stop(); }

// Port 0 takes any free port. Returns the port in use, or -1 when binding fails, in which case no
// thread is started. Binding comes first because the base address, and through it the lists,
// depend on the port.
int Server::start(int port) {
  impl_->port = port == 0 ? impl_->srv.bind_to_any_port("127.0.0.1")
                          : (impl_->srv.bind_to_port("127.0.0.1", port) ? port : -1);
  if (impl_->port < 0) return -1;
  impl_->cfg.base = base();
  impl_->make_lists();
  // Started only once the lists are complete, since handlers read them without a lock. The wait
  // that follows ensures that a `stop` right after `start` finds the server running and really
  // stops it.
  impl_->thread = std::thread([this] { impl_->srv.listen_after_bind(); });
  while (!impl_->srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl_->port;
}

// Prepares the server in the same order as `start` but listens on the calling thread, so it
// returns only when the server has stopped or binding failed.
bool Server::run(int port) {
  impl_->port = port == 0 ? impl_->srv.bind_to_any_port("127.0.0.1")
                          : (impl_->srv.bind_to_port("127.0.0.1", port) ? port : -1);
  if (impl_->port < 0) return false;
  impl_->cfg.base = base();
  impl_->make_lists();
  return impl_->srv.listen_after_bind();
}

// Stops the listening first, as the join would otherwise wait forever. Both steps are conditional,
// so calling it again, or before any start, does nothing; the destructor relies on that.
void Server::stop() {
  if (impl_->srv.is_running()) impl_->srv.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int Server::port() const { return impl_->port; }
std::string Server::base() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
int Server::api_calls() const { return impl_->api_calls.load(); }

}  // namespace tulvitv::fake
