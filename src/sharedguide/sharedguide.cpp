/*
 * Turns a list of channel keys and group names into programmes, using remembered lookup answers
 * and two gzip XMLTV files. `get` drives it: it loads the answers, asks the lookup service in
 * batches about unknown keys, saves the result, then tries the partner guide before the shared
 * one. `file_guide` serves both files, choosing between the cached copy and a download, and
 * streams the text through `Gunzip` into a `Collector`, so the unpacked guide need not be held
 * whole when the source is gzip. Failures show up as empty optionals or smaller maps, and each
 * stage carries on with what it has.
 */
#include "sharedguide/sharedguide.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <limits>

#include "api/cache.hpp"
#include "api/partner.hpp"
#include "api/savedguide.hpp"
#include "api/xmltv.hpp"
#include "hosts.hpp"
#include "http.hpp"
#include "logos.hpp"
#include "platform/env.hpp"
#include "platform/sys.hpp"
#include "text.hpp"

namespace tulvitv::sharedguide {

namespace fs = std::filesystem;

namespace {

// `guide_id` spells this prefix again in its format string; change both together, or `is_shared`
// no longer recognises the keys made there.
constexpr std::string_view kSharedPrefix = "shared:";

// Inflates gzip data given in pieces (one or more members) and hands the text on as it comes.
// `ok` is true only when the data ended exactly at the end of a member.
class Gunzip {
 public:
  using Out = std::function<void(std::string_view)>;

  explicit Gunzip(Out out) : out_(std::move(out)) {
    // 15 asks for the largest window and the added 16 makes zlib expect a gzip header. `live_` is
    // set on success alone, so the destructor never ends a stream that was not started.
    if (inflateInit2(&z_, 15 + 16) != Z_OK) failed_ = true;
    else live_ = true;
  }
  ~Gunzip() {
    if (live_) inflateEnd(&z_);
  }
  // zlib's internal state is tied to the z_stream it was set up with, and a copy would have both
  // destructors free the same state.
  Gunzip(const Gunzip&) = delete;
  Gunzip& operator=(const Gunzip&) = delete;

  // Pieces may be split anywhere, since the stream state carries over between calls. False means
  // broken data. Once the cap is reached the rest is ignored and the result stays true.
  bool feed(std::string_view bytes) {
    while (!bytes.empty() && !failed_ && !full_) {
      // avail_in is a 32-bit count on common platforms, so a larger view is passed on in slices of
      // at most 1 GiB.
      uInt n = static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30));
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
      z_.avail_in = n;
      bytes.remove_prefix(n);
      while (z_.avail_in > 0 && !failed_ && !full_) {
        // The reset waits until more input is really there. Done as soon as a member ends, it
        // would clear `ended_` and `ok` would refuse a file that stops exactly there.
        if (ended_) {
          // Another member follows the one that ended.
          if (inflateReset(&z_) != Z_OK) failed_ = true;
          ended_ = false;
          continue;
        }
        z_.next_out = reinterpret_cast<Bytef*>(buf_.data());
        z_.avail_out = static_cast<uInt>(buf_.size());
        int rc = inflate(&z_, Z_NO_FLUSH);
        size_t got = buf_.size() - z_.avail_out;
        emit(std::string_view(buf_.data(), got));
        if (rc == Z_STREAM_END) ended_ = true;
        else if (rc == Z_BUF_ERROR && z_.avail_in == 0) break;
        else if (rc != Z_OK) failed_ = true;
      }
      // Output that zlib still holds with no input left.
      while (!failed_ && !full_ && !ended_ && z_.avail_in == 0) {
        // The loop above stops when the input is used up, yet a small piece can expand beyond the
        // 256 KiB buffer. inflate is therefore called again until it yields nothing; the
        // Z_BUF_ERROR it then returns just ends the loop and is not a failure.
        z_.next_out = reinterpret_cast<Bytef*>(buf_.data());
        z_.avail_out = static_cast<uInt>(buf_.size());
        int rc = inflate(&z_, Z_NO_FLUSH);
        size_t got = buf_.size() - z_.avail_out;
        emit(std::string_view(buf_.data(), got));
        if (rc == Z_STREAM_END) ended_ = true;
        else if (rc != Z_OK || got == 0) break;
      }
    }
    return !failed_;
  }
  // Text past the cap is cut off, as `api::unpack` does; the data still counts as whole.
  bool ok() const { return !failed_ && (ended_ || full_); }

 private:
  void emit(std::string_view text) {
    // Cannot wrap, because `total_` never grows past the cap. Text that fills the room exactly
    // also sets `full_`, which stops both loops in `feed`.
    size_t room = api::kMaxUnpacked - total_;
    if (text.size() >= room) {
      text = text.substr(0, room);
      full_ = true;
    }
    total_ += text.size();
    if (!text.empty()) out_(text);
  }

  Out out_;
  z_stream z_{};
  bool live_ = false;
  bool failed_ = false;
  bool ended_ = false;
  bool full_ = false;
  size_t total_ = 0;
  std::array<char, 256 * 1024> buf_{};
};

bool is_gzip(std::string_view b) {
  return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0x1F &&
         static_cast<unsigned char>(b[1]) == 0x8B;
}

// Collects the programmes of the wanted channels (all without a set) while text streams in.
class Collector {
 public:
  // The callback keeps `this` and the `wanted` pointer, so the collector must stay where it was
  // built and the set must outlive it. Programmes of unwanted channels are dropped here, before
  // they take up room in the map.
  explicit Collector(const IdSet* wanted, bool fix_utf8)
      : reader_([this, wanted, fix_utf8](std::string&& channel, api::Programme&& p) {
          if (wanted && !wanted->contains(channel)) return;
          // Titles alone are repaired, and only for text that arrives in unchecked pieces.
          // `file_guide` passes false for a plain body because it has already validated the whole
          // of it.
          if (fix_utf8 && !platform::valid_utf8(p.title)) p.title = reader_.intern(text::valid_or_replaced(p.title));
          map_[std::move(channel)].push_back(std::move(p));
        }) {}

  // Plain XML text.
  void text(std::string_view t) {
    // "<tv" may straddle two pieces: keep the last two bytes seen.
    if (!saw_tv_) {
      // Joins the kept tail with the first two new characters: "<t" followed by "v gen" gives "<tv
      // ", which neither piece shows alone. Two characters on each side are enough for a
      // three-character mark.
      std::string joined = tail_;
      joined.append(t.substr(0, std::min<size_t>(t.size(), 2)));
      saw_tv_ = joined.find("<tv") != std::string::npos || t.find("<tv") != std::string_view::npos;
      if (t.size() >= 2) tail_.assign(t.substr(t.size() - 2));
      else tail_ = joined.substr(joined.size() > 2 ? joined.size() - 2 : 0);
    }
    reader_.feed(t);
  }
  bool saw_tv() const { return saw_tv_; }

  // Call once, after the last text: it flushes the reader, puts each list in order and moves the
  // map out, leaving the collector spent.
  Programmes finish() {
    reader_.finish();
    for (auto& [id, list] : map_) api::sort_and_thin(list);
    return std::move(map_);
  }

 private:
  api::XmltvReader reader_;
  Programmes map_;
  bool saw_tv_ = false;
  std::string tail_;
};

// The cached guide file read and parsed; nothing when it cannot be read or is not whole gzip.
std::optional<Programmes> read_cached(const fs::path& file, const IdSet* wanted) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  Collector c(wanted, true);
  Gunzip g([&](std::string_view t) { c.text(t); });
  std::vector<char> buf(1 << 20);
  bool first = true;
  while (in) {
    // The last read usually comes up short and sets the stream's fail state, but gcount still
    // tells how many bytes arrived. They are fed before the loop condition ends the reading.
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::string_view piece(buf.data(), static_cast<size_t>(in.gcount()));
    if (piece.empty()) break;
    if (first && !is_gzip(piece)) return std::nullopt;
    first = false;
    if (!g.feed(piece)) return std::nullopt;
  }
  // `first` is still true for an empty file, and `ok` refuses one cut off in the middle of a
  // member. Programmes collected up to that point are thrown away, so a partial guide is never
  // returned.
  if (in.bad() || first || !g.ok()) return std::nullopt;
  return c.finish();
}

// Whole seconds since the file's last change; nothing when unknown or in the future.
std::optional<int64_t> age_of(const fs::path& file, int64_t now) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
  // A file dated ahead of the clock would otherwise give a negative age and count as fresh until
  // the clock caught up; without an age, `file_guide` tries a download.
  if (mtime > now) return std::nullopt;
  return now - mtime;
}

// Whether a partner list tells something: not a single programme, not one title repeated.
bool varied(const std::vector<api::Programme>& list) {
  // Also keeps begin() + 1 valid below. A single programme leaves an empty range there and so
  // gives false, as do two entries with the same title.
  if (list.empty()) return false;
  return std::any_of(list.begin() + 1, list.end(),
                     [&](const api::Programme& p) { return p.title != list.front().title; });
}

std::optional<std::string> text_member(const nlohmann::json& v, const char* key) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Anything unusable becomes 0, the year 1970, which `load` then drops as too old.
int64_t at_member(const nlohmann::json& v) {
  if (!v.is_object()) return 0;
  auto it = v.find("at");
  if (it == v.end()) return 0;
  // nlohmann reports unsigned numbers as integers too, so they are excluded here and get their own
  // range check: a value above the int64_t maximum becomes 0 and does not turn negative.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    uint64_t u = it->get<uint64_t>();
    return u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(u) : 0;
  }
  return 0;
}

}  // namespace

Addresses addresses() {
  if (auto v = platform::env().unicode("KESTO_SHARED_GUIDE"))
    return {fmt::format("{}/epg", *v), fmt::format("{}/epg/guide.xml.gz", *v),
            fmt::format("{}/epg/moxu-guide.xml.gz", *v)};
  // The lookup lives on the logo-matching host: its scheme and host, path "/epg".
  std::string_view logo = logos::default_endpoint;
  // The search starts behind "://", so the slash found is the one that opens the path. Without a
  // path, find gives npos and substr keeps the whole string.
  size_t host_end = logo.find('/', logo.find("://") + 3);
  std::string logo_host(logo.substr(0, host_end));
  return {logo_host + "/epg", fmt::format("{}/epg/guide.xml.gz", hosts::kFileBase),
          fmt::format("{}/epg/moxu-guide.xml.gz", hosts::kFileBase)};
}

std::string guide_id(std::string_view channel_key) { return fmt::format("shared:{}", channel_key); }

bool is_shared(std::string_view guide_key) { return guide_key.starts_with(kSharedPrefix); }

Answers load(const fs::path& file, int64_t now) {
  Answers out;
  std::ifstream in(file, std::ios::binary);
  if (!in) return out;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions off, damaged JSON comes back as a discarded value, which the next line turns
  // into an empty result.
  auto doc = nlohmann::json::parse(bytes, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  for (auto& [key, value] : doc.items()) {
    Answer a{text_member(value, "id"), text_member(value, "u"), at_member(value)};
    // An answer 300,000 seconds old is kept when it has an id, being under 604,800, but dropped
    // when it has neither, being over 259,200. The channel is then asked again.
    int64_t limit = (!a.id && !a.u) ? kNegativeKeepSecs : kAnswerKeepSecs;
    // Answers dated in the future are dropped; an `at` too far back to subtract is stale.
    int64_t age = 0;
    if (a.at > now || __builtin_sub_overflow(now, a.at, &age)) continue;
    if (age < limit) out.emplace(key, std::move(a));
  }
  return out;
}

bool save(const fs::path& file, const Answers& answers) {
  // nlohmann's object keeps its members ordered by key in byte order.
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, a] : answers) {
    nlohmann::json v = nlohmann::json::object();
    v["at"] = a.at;
    // A missing id is written as null, which `text_member` reads back as no value, so negative
    // answers survive a save and load.
    v["id"] = a.id ? nlohmann::json(*a.id) : nlohmann::json(nullptr);
    v["u"] = a.u ? nlohmann::json(*a.u) : nlohmann::json(nullptr);
    doc[key] = std::move(v);
  }
  // The replace handler swaps invalid UTF-8 for a substitute character; the default one would
  // throw on such a key or id.
  std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return api::write_file_safely(file, text);
}

std::optional<std::vector<std::optional<Answer>>> ask(const std::string& lookup,
                                                      const std::vector<Pair>& batch) {
  // The ordered variant writes members as inserted, so "name" precedes "category". The array order
  // matters more: answers are matched to pairs by position.
  nlohmann::ordered_json channels = nlohmann::ordered_json::array();
  for (const auto& [name, group] : batch) {
    nlohmann::ordered_json c;
    c["name"] = name;
    c["category"] = group;
    channels.push_back(std::move(c));
  }
  nlohmann::ordered_json body;
  body["channels"] = std::move(channels);

  http::Request rq;
  rq.url = lookup;
  rq.method = "POST";
  rq.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  rq.content_type = "application/json";
  rq.connect_timeout = std::chrono::milliseconds(10000);
  rq.read_timeout = std::chrono::milliseconds(60000);
  rq.max_body = kMaxLookupBody;
  auto r = http::perform(rq);
  if (!r || r->status >= 400) return std::nullopt;
  auto doc = nlohmann::json::parse(r->body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto ids = doc.find("ids");
  // A different count would shift answers onto the wrong channels, so the entire reply is refused.
  if (ids == doc.end() || !ids->is_array() || ids->size() != batch.size()) return std::nullopt;
  const nlohmann::json* moxu = nullptr;
  if (auto m = doc.find("moxu"); m != doc.end() && m->is_array()) moxu = &*m;

  std::vector<std::optional<Answer>> out(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) {
    const auto& e = (*ids)[i];
    Answer a;
    // Null is a real answer without a shared id, and becomes a negative one if no partner id
    // follows. An empty string or another type leaves this position unanswered, even if "moxu" has
    // an id for it.
    if (e.is_string() && !e.get_ref<const std::string&>().empty()) a.id = e.get<std::string>();
    else if (!e.is_null()) continue;  // no answer at this position
    // The partner list is optional and may be shorter; positions beyond its end simply get no `u`.
    if (moxu && moxu->size() > i) {
      const auto& m = (*moxu)[i];
      if (m.is_string() && !m.get_ref<const std::string&>().empty()) a.u = m.get<std::string>();
    }
    out[i] = std::move(a);
  }
  return out;
}

Programmes file_guide(const std::string& address, const fs::path& file, const IdSet* wanted,
                      std::optional<int64_t> now_secs) {
  int64_t now = now_secs ? *now_secs : platform::now_ms() / 1000;
  // A fresh file that turns out to be unreadable does not return here but goes on to the download.
  if (auto age = age_of(file, now); age && *age < kFileFreshSecs)
    if (auto cached = read_cached(file, wanted)) return std::move(*cached);

  http::Request rq;
  rq.url = address;
  rq.connect_timeout = std::chrono::milliseconds(10000);
  rq.read_timeout = std::chrono::milliseconds(60000);
  rq.max_body = kMaxFileBody;
  auto r = http::perform(rq);
  // A body that reaches the cap is cut: a cut plain guide would still look like XMLTV, so it
  // never replaces the cached file.
  if (r && r->status < 400 && r->body.size() < kMaxFileBody) {
    const std::string& body = r->body;
    if (is_gzip(body)) {
      Collector c(wanted, true);
      Gunzip g([&](std::string_view t) { c.text(t); });
      // All three tests must pass before the cached file is replaced. What gets stored is the full
      // body, not the `wanted` selection, so a later call with other ids can use the same file.
      if (g.feed(body) && g.ok() && c.saw_tv()) {
        // The body is whole gzip already: it is stored as it came.
        api::write_file_safely(file, body);
        return c.finish();
      }
    } else if (platform::valid_utf8(body) && body.find("<tv") != std::string::npos) {
      Collector c(wanted, false);
      c.text(body);
      if (auto packed = api::pack(body)) api::write_file_safely(file, *packed);
      return c.finish();
    }
  }
  // Reached when the download failed or was not a guide: an outdated copy is preferred to nothing.
  if (auto cached = read_cached(file, wanted)) return std::move(*cached);
  return {};
}

Programmes moxu_programmes(const IdSet& wanted, const std::string& address, const fs::path& file,
                           const std::optional<api::Account>& account) {
  if (wanted.empty()) return {};
  Programmes kept = file_guide(address, file, &wanted);
  std::unordered_set<std::string> missing;
  for (const auto& id : wanted)
    if (!kept.contains(id)) missing.insert(id);
  // The service is asked just for ids absent from the file. An id with a dull list there counts as
  // present, and `get` judges that list afterwards.
  if (!missing.empty() && account)
    for (auto& [id, list] : api::operator_guide_for(*account, missing)) kept[id] = std::move(list);
  return kept;
}

Programmes get(const std::vector<Pair>& pairs, const std::optional<api::Account>& account) {
  Addresses addr = addresses();
  auto dir = api::cache_dir();
  if (!dir) return {};
  int64_t now = platform::now_ms() / 1000;
  std::error_code ec;
  // The error_code form keeps a missing old file from throwing.
  fs::remove(*dir / kOldAnswersFile, ec);
  fs::path answers_file = *dir / kAnswersFile;
  Answers answers = load(answers_file, now);

  // Each key asked once, with its smallest group; rejected groups never.
  std::vector<Pair> todo;
  // The group test limits asking only. A pair in a rejected group still gets programmes below if
  // an answer for its key is known.
  for (const auto& p : pairs)
    if (!answers.contains(p.first) && !logos::left_alone(p.second)) todo.push_back(p);
  // Pairs sort by key, then group, which puts equal keys side by side for unique, which keeps the
  // first: ("a", "Sport") and ("a", "Kids") leave ("a", "Kids").
  std::stable_sort(todo.begin(), todo.end());
  todo.erase(std::unique(todo.begin(), todo.end(),
                         [](const Pair& a, const Pair& b) { return a.first == b.first; }),
             todo.end());

  // 120 open keys go out as 50, 50 and 20.
  for (size_t from = 0; from < todo.size(); from += kBatch) {
    std::vector<Pair> batch(todo.begin() + static_cast<ptrdiff_t>(from),
                            todo.begin() + static_cast<ptrdiff_t>(std::min(todo.size(), from + kBatch)));
    auto got = ask(addr.lookup, batch);
    // Answers from earlier batches stay in the map and are still saved below.
    if (!got) break;  // the rest waits for a later request
    for (size_t i = 0; i < batch.size(); ++i) {
      // Nothing is stored for an unanswered position, so the key is asked again on a later
      // request.
      if (!(*got)[i]) continue;
      Answer a = std::move(*(*got)[i]);
      a.at = now;
      answers[batch[i].first] = std::move(a);
    }
  }
  // Runs even if no call succeeded. `load` has already left out expired answers, so this also
  // clears them from the file.
  if (!todo.empty()) save(answers_file, answers);

  IdSet wanted;
  for (const auto& p : pairs)
    if (auto it = answers.find(p.first); it != answers.end() && it->second.u) wanted.insert(*it->second.u);
  Programmes partner;
  if (!wanted.empty()) partner = moxu_programmes(wanted, addr.moxu_file, *dir / kMoxuFile, account);

  Programmes reply;
  if (answers.empty()) return reply;
  std::vector<std::pair<std::string, std::string>> remembered;  // (channel key, shared id)
  for (const auto& p : pairs) {
    auto it = answers.find(p.first);
    if (it == answers.end()) continue;
    const Answer& a = it->second;
    if (a.u && !partner.empty()) {
      // A partner list that is missing or repeats one title falls through to the shared id, if the
      // answer has one.
      if (auto pl = partner.find(*a.u); pl != partner.end() && varied(pl->second)) {
        reply[p.first] = pl->second;
        continue;
      }
    }
    if (a.id) remembered.emplace_back(p.first, *a.id);
  }
  if (!remembered.empty()) {
    // Gathering the ids first means one pass over the shared file. Several keys may point to the
    // same id, and each gets its own copy of the list.
    IdSet ids;
    for (const auto& [key, id] : remembered) ids.insert(id);
    Programmes shared = file_guide(addr.shared_file, *dir / kSharedFile, &ids);
    for (const auto& [key, id] : remembered)
      if (auto it = shared.find(id); it != shared.end()) reply[key] = it->second;
  }
  return reply;
}

}  // namespace tulvitv::sharedguide
