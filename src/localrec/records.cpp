/*
 * Converts schedules, recordings and downloads between JSON text and their structs, and loads the
 * list files. Reading goes from `load_list` through `list_of` to one function per type, which
 * hands each member to a typed reader by way of `members`. Reading is strict: a missing required
 * key, a wrong type or an unusable id fails the record, and one failed record fails its whole
 * list. Unknown keys are ignored, and optional ones left out keep the struct's defaults. The
 * writers must use the same key names as the readers.
 */
#include "localrec/records.hpp"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "json.hpp"

namespace tulvitv::localrec {
namespace {

using J = nlohmann::json;
namespace fs = std::filesystem;

// Field readers: each answers false when the value is not of the field's type.
bool get_text(const J& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}
// Only true and false pass; 0 and 1 are refused.
bool get_bool(const J& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}
bool get_i64(const J& v, int64_t& out) {
  // The unsigned case comes first because the library stores parsed non-negative integers as
  // unsigned and also counts them as integers. A value such as 9223372036854775808 is refused here
  // instead of wrapping to a negative number. Fractions, even 5.0, fail the integer test below.
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  out = v.get<int64_t>();
  return true;
}
bool get_u64(const J& v, uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return true;
  }
  // Covers numbers held as signed, where -1 must be refused rather than turn into a huge count.
  if (!v.is_number_integer()) return false;
  int64_t s = v.get<int64_t>();
  if (s < 0) return false;
  out = static_cast<uint64_t>(s);
  return true;
}

// Walks one object's members: `required` keys must all be present; unknown keys are skipped.
// `take(key, value)` answers false for a value of the wrong type, or true when the key is unknown.
template <class Take>
std::expected<void, std::string> members(const J& obj, std::initializer_list<std::string_view> required,
                                         Take take) {
  if (!obj.is_object()) return std::unexpected(std::string("a record is not an object"));
  // Presence is checked before any value is read, so a missing key is reported ahead of a wrong
  // type.
  for (auto k : required)
    if (!obj.contains(std::string(k))) return std::unexpected("the key \"" + std::string(k) + "\" is missing");
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (!take(it.key(), it.value())) return std::unexpected("the key \"" + it.key() + "\" has the wrong type");
  return {};
}

// Ids are used to build file paths, so a record with an unusable one is rejected as it is read.
std::expected<void, std::string> check_id(const std::string& id) {
  if (!safe_id(id)) return std::unexpected(std::string("the id cannot be a file name"));
  return {};
}

// `adult` and `status` are optional: they are read when present but are not in the required list,
// so a schedule without them still loads.
std::expected<RecordingSchedule, std::string> schedule_of(const J& o) {
  RecordingSchedule s;
  auto ok = members(o, {"id", "owner", "streamId", "title", "channel", "startMs", "endMs"},
                    [&](const std::string& k, const J& v) {
                      if (k == "id") return get_text(v, s.id);
                      if (k == "owner") return get_text(v, s.owner);
                      if (k == "streamId") return get_i64(v, s.streamId);
                      if (k == "title") return get_text(v, s.title);
                      if (k == "channel") return get_text(v, s.channel);
                      if (k == "startMs") return get_i64(v, s.startMs);
                      if (k == "endMs") return get_i64(v, s.endMs);
                      if (k == "adult") return get_bool(v, s.adult);
                      if (k == "status") return get_text(v, s.status);
                      return true;
                    });
  if (!ok) return std::unexpected(ok.error());
  if (auto c = check_id(s.id); !c) return std::unexpected(c.error());
  return s;
}

// `ended`, `adult` and `bytes` may be missing, but `status` may not, since the recorder uses it to
// find captures that were cut off.
std::expected<LocalRecording, std::string> recording_of(const J& o) {
  LocalRecording r;
  auto ok = members(o, {"id", "owner", "title", "channel", "created", "status"},
                    [&](const std::string& k, const J& v) {
                      if (k == "id") return get_text(v, r.id);
                      if (k == "owner") return get_text(v, r.owner);
                      if (k == "title") return get_text(v, r.title);
                      if (k == "channel") return get_text(v, r.channel);
                      if (k == "created") return get_i64(v, r.created);
                      if (k == "ended") return get_i64(v, r.ended);
                      if (k == "status") return get_text(v, r.status);
                      if (k == "adult") return get_bool(v, r.adult);
                      if (k == "bytes") return get_u64(v, r.bytes);
                      return true;
                    });
  if (!ok) return std::unexpected(ok.error());
  if (auto c = check_id(r.id); !c) return std::unexpected(c.error());
  return r;
}

std::expected<Download, std::string> download_of(const J& o) {
  Download d;
  auto ok = members(o,
                    {"id", "owner", "source", "content", "season", "episode", "title", "adult", "state",
                     "downloaded", "reservation", "stream", "ext"},
                    [&](const std::string& k, const J& v) {
                      if (k == "id") return get_text(v, d.id);
                      if (k == "owner") return get_text(v, d.owner);
                      if (k == "source") return get_text(v, d.source);
                      if (k == "content") return get_i64(v, d.content);
                      if (k == "season") return get_i64(v, d.season);
                      if (k == "episode") return get_i64(v, d.episode);
                      if (k == "title") return get_text(v, d.title);
                      if (k == "adult") return get_bool(v, d.adult);
                      if (k == "state") return get_text(v, d.state);
                      if (k == "expected") {
                        // Null and a missing key both mean that the size is unknown. The comma
                        // expression clears the field and answers true, so null is not taken for a
                        // wrong type, as it would be for the required keys.
                        if (v.is_null()) return d.expected.reset(), true;
                        uint64_t u = 0;
                        if (!get_u64(v, u)) return false;
                        d.expected = u;
                        return true;
                      }
                      if (k == "downloaded") return get_u64(v, d.downloaded);
                      if (k == "reservation") return get_u64(v, d.reservation);
                      if (k == "stream") return get_i64(v, d.stream);
                      if (k == "ext") return get_text(v, d.ext);
                      if (k == "dm") {
                        // Handled like `expected`: null or a missing key leaves the field empty,
                        // while any other value must be a signed integer.
                        if (v.is_null()) return d.dm.reset(), true;
                        int64_t i = 0;
                        if (!get_i64(v, i)) return false;
                        d.dm = i;
                        return true;
                      }
                      return true;
                    });
  if (!ok) return std::unexpected(ok.error());
  if (auto c = check_id(d.id); !c) return std::unexpected(c.error());
  return d;
}

// All or nothing: the first bad element discards the elements already read, so a caller never gets
// a shortened list that it might save over the full file. An empty array is a valid empty list.
template <class T, class Of>
std::expected<std::vector<T>, std::string> list_of(std::string_view bytes, Of of) {
  auto doc = json::parse_strict(bytes);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_array()) return std::unexpected(std::string("the file is not a list"));
  std::vector<T> out;
  out.reserve(doc->size());
  for (const auto& e : *doc) {
    auto r = of(e);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // Tests the input stream, not the string stream, because copying an empty file sets the fail bit
  // on the latter although nothing went wrong.
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

// Three results are possible: no file gives an empty list with `bad` unset, an unreadable or
// invalid file gives an empty list with `bad` set, and otherwise the list is filled. Callers need
// `bad` to tell the first two apart.
template <class T, class Read>
Loaded<T> load_list(const fs::path& file, Read read) {
  Loaded<T> out;
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    // Missing is the normal first run; a folder we cannot look into is not a bad file either.
    return out;
  }
  auto bytes = read_file(file);
  if (!bytes) {
    out.bad = true;
    return out;
  }
  auto list = read(*bytes);
  if (!list) {
    out.bad = true;
    return out;
  }
  out.list = std::move(*list);
  return out;
}

// Shared by the single-record and the list form of `to_json`, so both produce the same object. All
// keys are written, including the two that `schedule_of` treats as optional.
void write_schedule(json::Writer& w, const RecordingSchedule& s) {
  w.begin_object();
  w.key("id"), w.string(s.id);
  w.key("owner"), w.string(s.owner);
  w.key("streamId"), w.integer(s.streamId);
  w.key("title"), w.string(s.title);
  w.key("channel"), w.string(s.channel);
  w.key("startMs"), w.integer(s.startMs);
  w.key("endMs"), w.integer(s.endMs);
  w.key("adult"), w.boolean(s.adult);
  w.key("status"), w.string(s.status);
  w.end_object();
}

void write_download(json::Writer& w, const Download& d) {
  w.begin_object();
  w.key("id"), w.string(d.id);
  w.key("owner"), w.string(d.owner);
  w.key("source"), w.string(d.source);
  w.key("content"), w.integer(d.content);
  w.key("season"), w.integer(d.season);
  w.key("episode"), w.integer(d.episode);
  w.key("title"), w.string(d.title);
  w.key("adult"), w.boolean(d.adult);
  w.key("state"), w.string(d.state);
  // An unknown size is written as null so that the key is always there, whereas `dm` below is left
  // out when empty. `download_of` reads both forms back as empty.
  w.key("expected");
  if (d.expected) w.unsigned_integer(*d.expected);
  else w.null();
  w.key("downloaded"), w.unsigned_integer(d.downloaded);
  w.key("reservation"), w.unsigned_integer(d.reservation);
  w.key("stream"), w.integer(d.stream);
  w.key("ext"), w.string(d.ext);
  if (d.dm) w.key("dm"), w.integer(*d.dm);
  w.end_object();
}

}  // namespace

// The one spelling of the pending status. The recorder compares against it to pick schedules to
// start, so a change would orphan the entries already saved with the old text.
std::string scheduled() { return "Scheduled"; }

// Accepts an id only if it names a single entry inside a folder. "a..b" passes, while "..", "a/b"
// and "a\b" do not.
bool safe_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  // The explicit length of 3 keeps the NUL in the search set; without it the view would end before
  // the NUL and check only the two slashes.
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string to_json(const RecordingSchedule& s) {
  json::Writer w(false);
  write_schedule(w, s);
  return w.take();
}

// `ended` and `bytes` are written even while a capture runs, as the zeros that `start` put there;
// the closing record replaces them.
std::string to_json(const LocalRecording& r) {
  json::Writer w(false);
  w.begin_object();
  w.key("id"), w.string(r.id);
  w.key("owner"), w.string(r.owner);
  w.key("title"), w.string(r.title);
  w.key("channel"), w.string(r.channel);
  w.key("created"), w.integer(r.created);
  w.key("ended"), w.integer(r.ended);
  w.key("status"), w.string(r.status);
  w.key("adult"), w.boolean(r.adult);
  w.key("bytes"), w.unsigned_integer(r.bytes);
  w.end_object();
  return w.take();
}

std::string to_json(const Download& d) {
  json::Writer w(false);
  write_download(w, d);
  return w.take();
}

// An empty list is written as an empty array, which reads back as a valid list, not as a bad file.
std::string to_json(const std::vector<RecordingSchedule>& list) {
  json::Writer w(false);
  w.begin_array();
  for (const auto& s : list) write_schedule(w, s);
  w.end_array();
  return w.take();
}

std::string to_json(const std::vector<Download>& list) {
  json::Writer w(false);
  w.begin_array();
  for (const auto& d : list) write_download(w, d);
  w.end_array();
  return w.take();
}

// Takes a single object, as each recording has a file of its own. One damaged file therefore costs
// one recording, while a damaged schedule or download list fails as a whole.
std::expected<LocalRecording, std::string> read_recording(std::string_view bytes) {
  auto doc = json::parse_strict(bytes);
  if (!doc) return std::unexpected(doc.error());
  return recording_of(*doc);
}

std::expected<std::vector<RecordingSchedule>, std::string> read_schedules(std::string_view bytes) {
  return list_of<RecordingSchedule>(bytes, schedule_of);
}

std::expected<std::vector<Download>, std::string> read_downloads(std::string_view bytes) {
  return list_of<Download>(bytes, download_of);
}

// `bad` in the result must be kept with the file, as the constructor of Recorder does, because the
// list alone looks the same as on a first run.
Loaded<RecordingSchedule> load_schedules(const fs::path& file) {
  return load_list<RecordingSchedule>(file, read_schedules);
}

Loaded<Download> load_downloads(const fs::path& file) {
  return load_list<Download>(file, read_downloads);
}

// True means that no bad file remains under the original name, so a new list can be written there.
// False means it could not be moved and still holds the old contents, or that its state is
// unknown.
bool set_aside_bad(const fs::path& file) {
  std::error_code ec;
  fs::path bad = file;
  // Appends to the full name, so "recording-schedules.json" becomes
  // "recording-schedules.json.bad". A .bad file from an earlier time is replaced by the rename.
  bad += ".bad";
  fs::rename(file, bad, ec);
  if (!ec) return true;
  // Gone meanwhile: nothing is left to protect.
  return !fs::exists(file, ec) && !ec;
}

}  // namespace tulvitv::localrec
