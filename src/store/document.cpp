// Reading and writing the profile document.
//
// Every record is described once by a field visitor (name and member, in writing order); the
// reader and both writers walk the same visitor, so the key order, the set of keys and the types
// cannot drift apart.
#include <sodium.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "json.hpp"
#include "store/store.hpp"

namespace tulvitv::store {
namespace {

using J = nlohmann::json;

// `S` is deduced as const for the writer and non-const for the reader, so one list serves both;
// the constraint strips const before choosing the overload. The order counts beyond the written
// layout: `read_record` also accepts an array and matches its elements to these calls by position.
template <class S, class F>
void fields(S& r, F&& f) requires std::is_same_v<std::remove_const_t<S>, api::Account> {
  f("server", r.server);
  f("username", r.username);
  f("password", r.password);
}

// `all_required` covers this record, so a member added here makes `read_record` refuse an
// announcement stored without it, and that refusal climbs to the record that holds it.
template <class S, class F>
void fields(S& r, F&& f) requires std::is_same_v<std::remove_const_t<S>, announce::Announcement> {
  f("id", r.id);
  f("updated", r.updated);
  f("title", r.title);
  f("body", r.body);
  f("expires", r.expires);
}

template <class S, class F>
void fields(S& r, F&& f) requires std::is_same_v<std::remove_const_t<S>, Fav> {
  f("kind", r.kind);
  f("id", r.id);
  f("name", r.name);
  f("image", r.image);
  f("ext", r.ext);
  f("num", r.num);
  f("archive_days", r.archive_days);
  f("vod_id", r.vod_id);
}

template <class S, class F>
void fields(S& r, F&& f) requires std::is_same_v<std::remove_const_t<S>, Resume> {
  f("key", r.key);
  f("kind", r.kind);
  f("id", r.id);
  f("name", r.name);
  f("image", r.image);
  f("ext", r.ext);
  f("position_ms", r.position_ms);
  f("duration_ms", r.duration_ms);
  f("updated", r.updated);
  f("episode_id", r.episode_id);
  f("season", r.season);
  f("episode_num", r.episode_num);
  f("episode_title", r.episode_title);
}

template <class S, class F>
void fields(S& r, F&& f) requires std::is_same_v<std::remove_const_t<S>, Recent> {
  f("stream_id", r.stream_id);
  f("name", r.name);
  f("icon", r.icon);
  f("num", r.num);
  f("archive_days", r.archive_days);
  f("updated", r.updated);
  f("seen", r.seen);
}

template <class S, class F>
void fields(S& r, F&& f) requires std::is_same_v<std::remove_const_t<S>, Reminder> {
  f("stream_id", r.stream_id);
  f("channel", r.channel);
  f("title", r.title);
  f("start", r.start);
  f("end", r.end);
}

template <class S, class F>
void fields(S& r, F&& f) requires std::is_same_v<std::remove_const_t<S>, Shuffle> {
  f("id", r.id);
  f("name", r.name);
  f("image", r.image);
}

// Several names here recur in the `Store` list below, but each record is matched against its own
// list only, so a key changed in one must be changed separately in the other.
template <class S, class F>
void fields(S& r, F&& f) requires std::is_same_v<std::remove_const_t<S>, Provider> {
  f("name", r.name);
  f("account", r.account);
  f("favorites", r.favorites);
  f("recent", r.recent);
  f("resumes", r.resumes);
  f("hidden", r.hidden);
  f("reminders", r.reminders);
  f("multiscreen", r.multiscreen);
  f("shuffles", r.shuffles);
  f("live_group", r.live_group);
  f("live_channel", r.live_channel);
  f("live_view", r.live_view);
}

// A member added at the end keeps shorter arrays readable, since the missing tail takes defaults.
// One inserted in the middle shifts every later position of the array form, while the object form,
// matched by name, is unaffected.
template <class S, class F>
void fields(S& r, F&& f) requires std::is_same_v<std::remove_const_t<S>, Store> {
  f("account", r.account);
  f("providers", r.providers);
  f("theme", r.theme);
  f("player", r.player);
  f("live_format", r.live_format);
  f("buffer_mode", r.buffer_mode);
  f("hw_decode", r.hw_decode);
  f("show_scores", r.show_scores);
  f("show_numbers", r.show_numbers);
  f("tulvi_names", r.tulvi_names);
  f("tulvi_logos", r.tulvi_logos);
  f("text_size", r.text_size);
  f("favorites", r.favorites);
  f("recent", r.recent);
  f("resumes", r.resumes);
  f("hidden", r.hidden);
  f("reminders", r.reminders);
  f("pin_hash", r.pin_hash);
  f("pin_salt", r.pin_salt);
  f("multiscreen", r.multiscreen);
  f("shuffles", r.shuffles);
  f("pin_failures", r.pin_failures);
  f("pin_until", r.pin_until);
  f("followed_teams", r.followed_teams);
  f("announce_read", r.announce_read);
  f("announce_cache", r.announce_cache);
  f("appearance_v2", r.appearance_v2);
  f("tour_seen", r.tour_seen);
  f("favorites_offered", r.favorites_offered);
  f("old_names_done", r.old_names_done);
  f("ui_zoom", r.ui_zoom);
  f("volume", r.volume);
  f("picture", r.picture);
  f("speed", r.speed);
  f("skip_secs", r.skip_secs);
  f("rewind_mins", r.rewind_mins);
  f("live_group", r.live_group);
  f("live_channel", r.live_channel);
  f("live_view", r.live_view);
  f("rec_early_mins", r.rec_early_mins);
  f("rec_late_mins", r.rec_late_mins);
  f("rec_dir", r.rec_dir);
  f("passthrough", r.passthrough);
  f("audio_delay_ms", r.audio_delay_ms);
  f("audio_lang", r.audio_lang);
  f("sub_lang", r.sub_lang);
  f("start_last_channel", r.start_last_channel);
  f("first_use", r.first_use);
  f("last_channel_asked", r.last_channel_asked);
  f("searches", r.searches);
  f("kids", r.kids);
  f("kids_on", r.kids_on);
  f("kids_off", r.kids_off);
}

// True when some `fields` overload accepts `T`. The empty lambda is only there to form the call,
// which is checked and not run.
template <class T>
constexpr bool is_record = requires(T& t) { fields(t, [](const char*, auto&) {}); };

// Records whose members are all required when read (the login and the announcement); the
// profile's own records take defaults for missing members instead.
template <class T>
constexpr bool all_required =
    std::is_same_v<T, api::Account> || std::is_same_v<T, announce::Announcement>;

// Counts by walking the visitor over a default-made record, so the number follows the list by
// itself: 3 for the account, 5 for the announcement.
template <class T>
size_t field_count() {
  T t{};
  size_t n = 0;
  fields(t, [&](const char*, auto&) { ++n; });
  return n;
}

// ---- reading -------------------------------------------------------------------------------

template <class T>
bool read(const J& j, T& out);

// No conversions: 0, 1 or "true" in place of a boolean is a failure, and `out` keeps its value.
bool read(const J& j, bool& out) {
  if (!j.is_boolean()) return false;
  out = j.get<bool>();
  return true;
}

// `is_number_integer` is also true for values held as unsigned, so the first branch excludes them
// and the second checks their range. 9223372036854775808 is refused instead of wrapping to a
// negative number, and 1.0 is refused because it is held as a float.
bool read(const J& j, int64_t& out) {
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    out = j.get<int64_t>();
    return true;
  }
  if (j.is_number_unsigned()) {
    auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  return false;
}

bool read(const J& j, uint32_t& out) {
  int64_t v;
  // The order of the tests matters: `v` has no value until the 64-bit overload succeeds.
  // 4294967296 fails here, where a bare cast would make it 0.
  if (!read(j, v) || v < 0 || v > 4294967295LL) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// Any JSON number, read as a double and rounded to the nearest float. A value that does not fit
// a float (only a hand edit can make one) keeps the key's default, so the document stays writable.
bool read(const J& j, float& out) {
  if (!j.is_number()) return false;
  double d = j.get<double>();
  float f = static_cast<float>(d);
  if (std::isfinite(f)) out = f;
  // A kept default still counts as success; returning false would make the whole document be
  // refused over one number.
  return true;
}

bool read(const J& j, std::string& out) {
  if (!j.is_string()) return false;
  out = j.get_ref<const std::string&>();
  return true;
}

// Repeated strings collapse into one. A non-string element fails after earlier ones were inserted,
// so on failure the contents of `out` are not to be used.
bool read(const J& j, std::set<std::string>& out) {
  if (!j.is_array()) return false;
  out.clear();
  for (const J& e : j) {
    if (!e.is_string()) return false;
    out.insert(e.get_ref<const std::string&>());
  }
  return true;
}

template <class T>
bool read(const J& j, std::vector<T>& out) {
  if (!j.is_array()) return false;
  // The array replaces whatever the member held by default; without this the elements would be
  // added to it.
  out.clear();
  out.reserve(j.size());
  for (const J& e : j) {
    T v{};
    if (!read(e, v)) return false;
    out.push_back(std::move(v));
  }
  return true;
}

// Null empties the member, while a missing key never gets here and leaves the default. The value
// is built in `v` first, so a failed read doesn't touch `out`.
template <class T>
bool read(const J& j, std::optional<T>& out) {
  if (j.is_null()) {
    out.reset();
    return true;
  }
  T v{};
  if (!read(j, v)) return false;
  out = std::move(v);
  return true;
}

// Accepts an object (any key order, unknown keys ignored) or an array in visitor order. For
// records outside `all_required`, `{}` and `[]` both succeed and change nothing. On failure,
// members read before the bad one have already been overwritten.
template <class T>
bool read_record(const J& j, T& out) {
  bool ok = true;
  if (j.is_object()) {
    size_t seen = 0;
    // Each key is compared with every name in the visitor. Keys are unique within a `J` object, so
    // `seen` counts distinct members: an account with only "server" and "username" gives 2 against
    // 3 and is refused below.
    for (auto it = j.begin(); it != j.end() && ok; ++it) {
      const std::string& k = it.key();
      fields(out, [&](const char* name, auto& member) {
        if (ok && k == name) {
          ok = read(it.value(), member);
          ++seen;
        }
      });
    }
    if (all_required<T> && seen != field_count<T>()) return false;
    return ok;
  }
  if (j.is_array()) {
    size_t n = field_count<T>();
    // Unlike an unknown key, a surplus element is an error, as no member corresponds to its
    // position.
    if (j.size() > n) return false;
    if (all_required<T> && j.size() != n) return false;
    size_t i = 0;
    fields(out, [&](const char*, auto& member) {
      if (ok && i < j.size()) ok = read(j[i], member);
      // Advances for every member, even past the end of the array, so that `i` stays the member's
      // position in the visitor.
      ++i;
    });
    return ok;
  }
  return false;
}

// The fallback when no more specific overload fits. The assertion turns a member type that has
// neither an overload nor a visitor into a compile error.
template <class T>
bool read(const J& j, T& out) {
  static_assert(is_record<T>);
  return read_record(j, out);
}

// ---- writing -------------------------------------------------------------------------------

void write(json::Writer& w, bool v) { w.boolean(v); }
void write(json::Writer& w, int64_t v) { w.integer(v); }
void write(json::Writer& w, uint32_t v) { w.unsigned_integer(v); }
void write(json::Writer& w, float v) { w.number(v); }
void write(json::Writer& w, const std::string& v) { w.string(v); }

// A set iterates in sorted order, so equal sets give the same text however they were filled.
void write(json::Writer& w, const std::set<std::string>& v) {
  w.begin_array();
  for (const auto& s : v) w.string(s);
  w.end_array();
}

// Declared ahead because the vector and optional writers below call it for records, and
// argument-dependent lookup doesn't search this unnamed namespace.
template <class T>
void write(json::Writer& w, const T& v);

template <class T>
void write(json::Writer& w, const std::vector<T>& v) {
  w.begin_array();
  for (const auto& e : v) write(w, e);
  w.end_array();
}

template <class T>
void write(json::Writer& w, const std::optional<T>& v) {
  // The key has already been written by the record's writer, so an empty optional must still
  // produce a value; `read` turns the null back into an empty optional.
  if (v) write(w, *v);
  else w.null();
}

// Writes every member, including those still at their defaults, and reaches nested records by
// calling the overloads again.
template <class T>
void write(json::Writer& w, const T& v) {
  static_assert(is_record<T>);
  w.begin_object();
  fields(v, [&](const char* name, const auto& member) {
    w.key(name);
    write(w, member);
  });
  w.end_object();
}

std::string write_store(const Store& s, bool pretty) {
  json::Writer w(pretty);
  // Non-finite floats cannot be spelled in JSON; no setting produces them, but a stray one must
  // not make the next start refuse the whole profile.
  if (!std::isfinite(s.text_size) || !std::isfinite(s.ui_zoom) || !std::isfinite(s.speed)) {
    // Works on a copy because `s` is const and the stored settings must not change. Each float is
    // tested separately, so a bad `speed` doesn't reset a good `ui_zoom`.
    Store c = s;
    Store d = Store::default_();
    if (!std::isfinite(c.text_size)) c.text_size = d.text_size;
    if (!std::isfinite(c.ui_zoom)) c.ui_zoom = d.ui_zoom;
    if (!std::isfinite(c.speed)) c.speed = d.speed;
    write(w, c);
  } else {
    write(w, s);
  }
  return w.take();
}

}  // namespace

std::string standard_buffer() { return "standard"; }

Store Store::default_() { return Store{}; }

// Gives a complete store or an error, never a half-read one: `s` is dropped when any value fails.
// `load_with_notice` then treats the file as damaged and tries to keep a copy of its bytes.
std::expected<Store, std::string> Store::deserialize(std::string_view bytes) {
  auto parsed = json::parse_strict(bytes, 128);
  if (!parsed) return std::unexpected(parsed.error());
  const J& j = *parsed;
  // An array passes because `read_record` takes the positional form at the top level too; a bare
  // value such as 42 stops here with its own message.
  if (!j.is_object() && !j.is_array()) return std::unexpected("the document is not an object");
  Store s;
  // Markers of one-time updates read as "not done" when a document predates them.
  s.appearance_v2 = false;
  s.old_names_done = false;
  // Must follow the two assignments above: a stored true then overrides the false, and a document
  // without the key keeps it.
  if (!read_record(j, s)) return std::unexpected("a value has the wrong type or shape");
  return s;
}

std::string Store::serialize() const { return write_store(*this, false); }

// `save` writes this indented form, and `deserialize` takes either form.
std::string Store::pretty() const { return write_store(*this, true); }

// Returns a random version 4 UUID in lowercase, and ends the process if no random source can be
// had.
std::string uuid() {
  // `sodium_init` gives 0 the first time, 1 when already initialised and -1 on failure, hence the
  // test for at least 0. The static runs it once, even with several threads calling.
  static const bool ready = sodium_init() >= 0;
  if (!ready) {
    std::fputs("system random source unavailable\n", stderr);
    std::abort();
  }
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // The high half of byte 6 becomes the version digit 4: 0xAB turns into 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 become 10, the variant, so its first digit is 8, 9, a or b: 0xFF
  // turns into 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // A hyphen goes before bytes 4, 6, 8 and 10, which groups the digits 8-4-4-4-12: 32 digits and
    // 4 hyphens make the 36 characters reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}


}  // namespace tulvitv::store
