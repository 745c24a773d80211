/*
 * Keeps a persistent queue of media downloads and copies them to disk one at a time. offer probes
 * the wanted addresses on a thread and leaves records or a message in DlWork::pending;
 * take_pending moves that into the dialog, and admit checks the space and queues the records. tick
 * starts a thread that runs fetch on the next queued record of the signed-in account and stores
 * the state it returns. The threads share the DlWork through a shared_ptr, and its mutex guards
 * the list, pending and active; the dialog, notice and disk figures are used outside that lock.
 */
#include "localrec/downloads.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/store.hpp"

namespace tulvitv::localrec {
namespace {

constexpr std::string_view kPrepareFailed =
    "Couldn't prepare this download. Check your sign-in, parental controls, and connection; this source may "
    "not support downloads.";

// An unsigned sum that wraps is smaller than either operand, which is what the comparison detects.
// Saturating keeps a huge total from turning into a small one that would pass a space check.
uint64_t sat_add(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }
uint64_t sat_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// Compares names without regard to case and gives the first match.
std::optional<std::string> header(const std::vector<http::Header>& hs, std::string_view name) {
  for (const auto& [k, v] : hs) {
    if (k.size() != name.size()) continue;
    bool eq = true;
    for (size_t i = 0; i < k.size() && eq; ++i)
      eq = std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (eq) return v;
  }
  return std::nullopt;
}

enum class Kind { Refused, Typed, Untyped };

// Drops parameters and case first, so "Video/MP4; x=1" counts as video/mp4. Typed is accepted on
// its word, Untyped needs its first bytes judged by media_header, and a missing type is refused.
Kind kind_of(const std::optional<std::string>& content_type) {
  if (!content_type) return Kind::Refused;
  std::string_view t = *content_type;
  if (auto semi = t.find(';'); semi != std::string_view::npos) t = t.substr(0, semi);
  std::string low(trim(t));
  for (auto& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (low == "video/mp4" || low == "video/webm" || low == "video/mp2t" || low == "video/x-matroska") return Kind::Typed;
  if (low == "application/octet-stream") return Kind::Untyped;
  return Kind::Refused;
}

bool media_header(std::string_view b) {
  if (b.size() >= 8 && b.substr(4, 4) == "ftyp") return true;
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("\x1A\x45\xDF\xA3", 4)) return true;
  // The last offset read is 376, hence at least 377 bytes.
  return b.size() >= 377 && b[0] == 0x47 && b[188] == 0x47 && b[376] == 0x47;
}

// Shared by probe and fetch. Compression stays off because fetch compares the bytes it receives
// with the announced length, and the body limit is lifted because films are large.
http::Request base_request(const std::string& url) {
  http::Request r;
  r.url = url;
  r.connect_timeout = std::chrono::seconds(15);
  r.read_timeout = std::chrono::seconds(15);
  r.accept_gzip = false;
  r.max_body = SIZE_MAX;
  r.reuse_connection = false;
  return r;
}

}  // namespace

// ---- wants and names

Want Want::movie(int64_t id, std::string title, std::string ext, bool adult) {
  // A film's id is both its content and its stream, while an episode has a series id and its own
  // stream id. Season and episode are -1 for films, so same() can compare all four fields for both
  // kinds.
  return Want{std::move(title), std::move(ext), "movie", id, -1, -1, id, adult};
}

Want Want::episode_of(int64_t series_id, const std::string& series_name, int64_t season, const api::Episode& ep,
                      bool adult) {
  return Want{series_name + " · S" + std::to_string(season) + " E" + std::to_string(ep.episode_num),
              ep.ext, "episode", series_id, season, ep.episode_num, ep.id, adult};
}

bool same(const Download& d, const Want& w) {
  return d.source == w.source && d.content == w.content && d.season == w.season && d.episode == w.episode;
}

std::optional<uint64_t> header_number(std::string_view v) {
  v = trim(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With n = 1844674407370955161, a digit 5 still fits
    // and gives the 64-bit maximum, while a digit 6 lowers the limit to ...160 and is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::optional<uint64_t> range_total(std::string_view v) {
  if (auto slash = v.rfind('/'); slash != std::string_view::npos) v = v.substr(slash + 1);
  return header_number(v);
}

// The result becomes part of a file name, so dots and slashes must not get through: "a/b" gives
// "mp4".
std::string safe_ext(std::string_view ext) {
  if (ext.empty() || ext.size() > 8) return "mp4";
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127) return "mp4";
  return std::string(ext);
}

fs::path file_of(const fs::path& root, const Download& d) {
  return root / "downloads" / (d.id + "." + safe_ext(d.ext));
}

fs::path part_of(const fs::path& root, const Download& d) { return root / "downloads" / (d.id + ".part"); }

std::string http_err(const http::Failure& f) {
  if (!f.answered && (f.code == CURLE_COULDNT_RESOLVE_HOST || f.code == CURLE_COULDNT_RESOLVE_PROXY ||
                      f.code == CURLE_COULDNT_CONNECT))
    return "WAITING_NETWORK";
  return "FAILED";
}

// The two sides meet at 20 GB; a 1 TB volume reserves 50 GB, and an unknown total of 0 still
// reserves 1 GB.
uint64_t reserve_of(uint64_t total) { return std::max<uint64_t>(1'000'000'000, total / 20); }

// ---- probe

std::variant<std::optional<uint64_t>, Refused> probe(const std::string& url) {
  // The query is cut off first, so "list.m3u8?x=1" is recognised as a playlist and refused.
  std::string_view path(url);
  if (auto q = path.find('?'); q != std::string_view::npos) path = path.substr(0, q);
  if (path.ends_with(".m3u8")) return Refused{};

  http::Request head = base_request(url);
  head.method = "HEAD";
  auto h = http::perform(head);
  if (!h || h->status >= 400) return Refused{};
  const Kind kind = kind_of(h->header("Content-Type"));
  if (kind == Kind::Refused) return Refused{};
  const uint64_t head_size = header_number(h->header("Content-Length").value_or("")).value_or(0);
  // A known media type with a size settles it without a second request.
  if (kind == Kind::Typed && head_size > 0) return std::optional<uint64_t>(head_size);

  http::Request get = base_request(url);
  // A typed answer needs just its headers, so one byte is asked for; an untyped one needs enough
  // bytes for media_header.
  get.headers.emplace_back("Range", kind == Kind::Typed ? "bytes=0-0" : "bytes=0-4095");
  std::string first;
  // Caps what is kept at 4096 bytes even if the server ignores the range and sends the whole file.
  get.on_body = [&](std::string_view chunk) {
    first.append(chunk.substr(0, 4096 - first.size()));
    return first.size() < 4096;
  };
  bool error_status = false;
  get.on_status = [&](long status, const std::vector<http::Header>&) {
    error_status = status >= 400;
    return !error_status;
  };
  auto g = http::perform(get);
  // A read error keeps what arrived; only a request that got no answer, or an error status, fails.
  if ((!g && !g.error().answered) || error_status) return Refused{};
  long status = g ? g->status : g.error().status;
  std::optional<uint64_t> total;
  if (g) {
    // For a 206 the Content-Length covers just the requested piece, so the full size comes from
    // Content-Range: "bytes 0-4095/9000" gives 9000.
    total = status == 206 ? range_total(g->header("Content-Range").value_or(""))
                          : header_number(g->header("Content-Length").value_or(""));
  }
  std::optional<uint64_t> size;
  // Zero counts as unknown. The HEAD size is the fallback, also when the GET was cut short and its
  // headers are not read.
  if (total && *total > 0) size = total;
  else if (head_size > 0) size = head_size;
  if (kind == Kind::Untyped && !media_header(first)) return Refused{};
  return size;
}

// ---- transfer

std::string fetch(const fs::path& root, const Download& d, const std::string& url,
                  const std::shared_ptr<std::atomic<bool>>& stop, const std::shared_ptr<DlWork>& work,
                  const Seams& seams) {
  // Empty as long as nothing has gone wrong. A callback that returns false sets it first, and that
  // verdict wins over the transport error that follows.
  std::optional<std::string> outcome;
  std::FILE* file = nullptr;
  const fs::path part = part_of(root, d);
  uint64_t received = 0;
  std::vector<char> sniff;  // the first bytes of an unknown, untyped answer, until they are judged
  bool must_sniff = false;
  bool sniffed = false;
  uint64_t free = 0, total = 0;
  std::optional<Mono> measured;
  Mono published = seams.mono();

  auto write = [&](const char* p, size_t n) {
    if (std::fwrite(p, 1, n, file) != n) {
      outcome = "FAILED";
      return false;
    }
    received += n;
    return true;
  };
  // Measures the disk at most once a second; in between, on_body subtracts each chunk from the
  // last figure. A failed measurement counts as no free space, so the transfer ends with
  // NEEDS_SPACE.
  auto room = [&] {
    if (!measured || seams.mono() - *measured >= std::chrono::seconds(1)) {
      auto f = disk(seams, root);
      free = f ? f->free : 0;
      total = f ? f->total : 0;
      measured = seams.mono();
    }
    if (sat_sub(free, reserve_of(total)) < kSpaceFloor) {
      outcome = "NEEDS_SPACE";
      return false;
    }
    return true;
  };

  http::Request req = base_request(url);
  // An expected size of 1000 asks for bytes 0 to 999. The copy starts at the first byte on each
  // try, which matches the "wb" open that empties an older part file.
  if (d.expected) req.headers.emplace_back("Range", "bytes=0-" + std::to_string(*d.expected ? *d.expected - 1 : 0));
  req.cancel = stop.get();
  req.on_status = [&](long status, const std::vector<http::Header>& hs) {
    if (status >= 400) {
      outcome = "FAILED";
      return false;
    }
    std::optional<uint64_t> announced = status == 206 ? range_total(header(hs, "Content-Range").value_or(""))
                                                      : header_number(header(hs, "Content-Length").value_or(""));
    // A different or absent size means this is not the file that was probed, so it is turned down
    // before the part file is opened.
    if (d.expected && announced != d.expected) {
      outcome = "FAILED";
      return false;
    }
    if (!d.expected) {
      // A size-less answer must still be media: an error page served with 200 is not a film.
      Kind k = kind_of(header(hs, "Content-Type"));
      if (k == Kind::Refused) {
        outcome = "FAILED";
        return false;
      }
      must_sniff = k == Kind::Untyped;
    }
    std::error_code ec;
    fs::create_directories(root / "downloads", ec);
    // Opened after the answer has passed its checks, so an error answer leaves an older part file
    // untouched.
    if (ec || !(file = std::fopen(part.c_str(), "wb"))) {
      outcome = "FAILED";
      return false;
    }
    if (stop->load()) {
      outcome = "FAILED";
      return false;
    }
    return room();
  };
  req.on_body = [&](std::string_view chunk) {
    if (!room()) return false;
    if (must_sniff && !sniffed) {
      sniff.insert(sniff.end(), chunk.begin(), chunk.end());
      // Nothing reaches the disk until 4096 bytes are gathered and judged; then the whole buffer
      // is written, and later chunks go straight through.
      if (sniff.size() < 4096) return true;
      sniffed = true;
      if (!media_header(std::string_view(sniff.data(), sniff.size()))) {
        outcome = "FAILED";
        return false;
      }
      if (!write(sniff.data(), sniff.size())) return false;
    } else if (!write(chunk.data(), chunk.size())) {
      return false;
    }
    // Progress goes to the shared record at most twice a second, in memory and without a save.
    if (seams.mono() - published >= std::chrono::milliseconds(500)) {
      std::lock_guard lock(work->mu);
      for (auto& r : work->list)
        if (r.id == d.id) r.downloaded = received;
      published = seams.mono();
    }
    free = sat_sub(free, chunk.size());
    if (stop->load()) {
      outcome = "FAILED";
      return false;
    }
    return true;
  };
  auto r = http::perform(req);
  if (!r && !outcome) outcome = stop->load() ? "FAILED" : http_err(r.error());
  // A body shorter than 4096 bytes ends before on_body could judge it, so the buffer is judged and
  // written here.
  if (!outcome && must_sniff && !sniffed) {
    if (!media_header(std::string_view(sniff.data(), sniff.size()))) outcome = "FAILED";
    else (void)write(sniff.data(), sniff.size());
  }
  if (!outcome && !file) outcome = "FAILED";  // no answer was ever opened
  if (!outcome && d.expected && received != *d.expected) outcome = "FAILED";
  // fclose flushes buffered data and can fail on a full disk, so its result counts. The file is
  // closed even when the outcome is already set.
  if (file && std::fclose(file) != 0 && !outcome) outcome = "FAILED";
  // Leaves the part file on disk; a later try overwrites it, or delete_ removes it.
  if (outcome) return *outcome;

  // The rename and the list check happen under the lock, so a delete in between cannot leave a
  // finished file that no record names.
  std::lock_guard lock(work->mu);
  auto it = std::find_if(work->list.begin(), work->list.end(), [&](const Download& x) { return x.id == d.id; });
  std::error_code ec;
  if (it == work->list.end()) {
    fs::remove(part, ec);
    return "FAILED";
  }
  fs::rename(part, file_of(root, d), ec);
  if (ec) return "FAILED";
  it->downloaded = received;
  // A copy whose size was unknown now has one, taken from the bytes written.
  if (!it->expected) it->expected = received;
  return "COMPLETE";
}

// ---- the queue

void DlWork::set(std::string_view id, const std::string& state) {
  for (auto& d : list)
    if (d.id == id) d.state = state;
  save();
}

void DlWork::save() { file.save(to_json(list)); }

std::string size_text(uint64_t bytes) {
  // Decimal gigabytes, as disks are sold, with two decimals.
  char gb[64];
  std::snprintf(gb, sizeof gb, "%.2f GB", static_cast<double>(bytes) / 1e9);
  return gb;
}

std::string summary_line(const std::vector<Download>& records) {
  uint64_t sum = 0;
  bool known = true;
  for (const auto& d : records) {
    sum = sat_add(sum, d.reservation);
    // One record of unknown size turns the whole sum into an estimate, as its reservation is a
    // guess.
    known = known && d.expected.has_value();
  }
  return std::to_string(records.size()) + " item(s) \xC2\xB7 " + size_text(sum) + " " +
         (known ? "required" : "estimated (actual size unknown)");
}

Downloads::Downloads(fs::path root, std::shared_ptr<const Seams> seams)
    : root_(std::move(root)), seams_(std::move(seams)), work_(std::make_shared<DlWork>()) {
  const fs::path file = root_ / "downloads" / "downloads.json";
  auto loaded = load_downloads(file);
  work_->list = std::move(loaded.list);
  work_->file = ListFile(file, loaded.bad);
  // No transfer survives a restart, so a record saved as "RUNNING" goes back in line. The change
  // reaches the disk with the next save.
  for (auto& d : work_->list)
    if (d.state == "RUNNING" && !d.dm) d.state = "QUEUED";
}

// If the disk cannot be measured, default figures are cached and returned for up to a second.
DiskFigures Downloads::figures(bool fresh) {
  auto now = seams_->mono();
  if (fresh || !measured_ || now - *measured_ >= std::chrono::seconds(1)) {
    disk_ = disk(*seams_, root_).value_or(DiskFigures{});
    measured_ = now;
  }
  return disk_;
}

// Returns a copy, so the caller can read it without the lock while a transfer changes the records.
std::vector<Download> Downloads::list() const {
  std::lock_guard lock(work_->mu);
  return work_->list;
}

bool Downloads::tick(const std::optional<api::Account>& current) {
  if (!current) return false;
  const std::string who = owner(*current);
  const int64_t now = seams_->now_ms();
  std::lock_guard lock(work_->mu);
  DlWork& w = *work_;
  // Every 30 seconds, records that failed to reach their host get another try. next_sweep_ starts
  // at 0, so the first signed-in tick sweeps too.
  if (now >= next_sweep_) {
    next_sweep_ = now + 30'000;
    for (auto& d : w.list)
      if (d.state == "WAITING_NETWORK" && !d.dm) d.state = "QUEUED";
  }
  bool repaint = w.pending.has_value() ||
                 std::any_of(w.list.begin(), w.list.end(), [](const Download& d) { return d.state == "RUNNING"; });
  // active stays set until the thread has finished, even after a pause, so a resumed record cannot
  // get a second writer on its part file.
  if (w.active) return repaint;
  auto it = std::find_if(w.list.begin(), w.list.end(),
                         [&](const Download& d) { return d.owner == who && d.state == "QUEUED"; });
  if (it == w.list.end()) return repaint;
  // Copied because the list may change or reallocate while the thread runs.
  Download rec = *it;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  w.active = std::make_pair(rec.id, stop);
  w.set(rec.id, "RUNNING");
  const std::string url = rec.source == "movie" ? current->movie_url(rec.stream, rec.ext)
                                                : current->episode_url(rec.stream, rec.ext);
  // The job captures these copies and not the Downloads object, which may therefore be moved or
  // destroyed during a transfer.
  auto work = work_;
  auto seams = seams_;
  fs::path root = root_;
  // Called with the mutex held. The job takes the same mutex, so it must run on another thread,
  // where it waits for tick to return.
  bool started = seams_->spawn("download", [=] {
    std::string outcome = fetch(root, rec, url, stop, work, *seams);
    {
      std::lock_guard l(work->mu);
      work->active.reset();
      auto r = std::find_if(work->list.begin(), work->list.end(), [&](const Download& x) { return x.id == rec.id; });
      // Records the outcome just for a record still "RUNNING", so a pause or resume made during
      // the transfer is not overwritten.
      if (r != work->list.end() && r->state == "RUNNING") work->set(rec.id, outcome);
    }
    seams->repaint();
  });
  if (!started) {
    // No thread, no transfer: the record waits for a later try instead of staying "RUNNING".
    w.active.reset();
    w.set(rec.id, "FAILED");
  }
  return true;
}

// Returns a message when there is nothing to probe or no thread could start; otherwise nothing,
// and the result arrives later through take_pending.
std::optional<std::string> Downloads::offer(const api::Account& account, std::vector<Want> wants) {
  const std::string who = owner(account);
  {
    std::lock_guard lock(work_->mu);
    // A record in any state counts as present, including a failed or paused one, but just for the
    // same account.
    std::erase_if(wants, [&](const Want& want) {
      return std::any_of(work_->list.begin(), work_->list.end(),
                         [&](const Download& d) { return d.owner == who && same(d, want); });
    });
  }
  notice.clear();
  if (wants.empty()) {
    notice = "Already downloaded or in your download list.";
    dialog.reset();
    return notice;
  }
  dialog = Preparing{};
  auto work = work_;
  auto seams = seams_;
  bool started = seams_->spawn("download-probe", [=] {
    std::vector<Download> out;
    std::optional<std::string> refused;
    for (const auto& want : wants) {
      const std::string url = want.source == "movie" ? account.movie_url(want.stream, want.ext)
                                                     : account.episode_url(want.stream, want.ext);
      auto size = probe(url);
      if (std::holds_alternative<Refused>(size)) {
        // One refusal drops the whole batch: the records prepared so far are discarded and the
        // message is passed on instead.
        refused = std::string(kPrepareFailed);
        break;
      }
      auto expected = std::get<std::optional<uint64_t>>(size);
      Download d;
      d.id = store::uuid();
      d.owner = who;
      d.source = want.source;
      d.content = want.content;
      d.season = want.season;
      d.episode = want.episode;
      d.title = want.title;
      d.adult = want.adult;
      d.state = "QUEUED";
      d.expected = expected;
      d.downloaded = 0;
      // Without a known size, a film reserves 15 GB and an episode 8 GB.
      d.reservation = expected ? *expected : want.source == "movie" ? kFilmGuess : kEpisodeGuess;
      d.stream = want.stream;
      d.ext = safe_ext(want.ext);
      out.push_back(std::move(d));
    }
    {
      std::lock_guard l(work->mu);
      if (refused) work->pending = *refused;
      else work->pending = std::move(out);
    }
    seams->repaint();
  });
  if (!started) {
    dialog.reset();
    notice = std::string(kPrepareFailed);
    return notice;
  }
  return std::nullopt;
}

void Downloads::offer_series(std::string series, std::vector<std::pair<int64_t, std::vector<Want>>> seasons) {
  dialog = Pick{std::move(series), std::move(seasons), {}};
  notice.clear();
}

void Downloads::pause(std::string_view id) {
  std::lock_guard lock(work_->mu);
  // The state changes before the stop flag is raised, both under one lock, so the ending thread
  // finds "PAUSED" and leaves it. A finished copy keeps its state.
  for (auto& d : work_->list)
    if (d.id == id && d.state != "COMPLETE") d.state = "PAUSED";
  if (work_->active && work_->active->first == id) work_->active->second->store(true);
  work_->save();
}

void Downloads::resume(std::string_view id) {
  std::lock_guard lock(work_->mu);
  work_->set(id, "QUEUED");
}

void Downloads::delete_(std::string_view id) {
  // Stops a running transfer first. pause takes and releases the mutex itself, so it has to be
  // called before the lock below.
  pause(id);
  {
    std::lock_guard lock(work_->mu);
    auto it = std::find_if(work_->list.begin(), work_->list.end(), [&](const Download& d) { return d.id == id; });
    if (it != work_->list.end()) {
      std::error_code ec;
      // The paths come from the record, so the files go before it is erased. With an error code
      // passed, a file that does not exist raises no exception.
      fs::remove(file_of(root_, *it), ec);
      fs::remove(part_of(root_, *it), ec);
    }
    std::erase_if(work_->list, [&](const Download& d) { return d.id == id; });
    work_->save();
  }
  open_row.reset();
  delete_armed = false;
}

std::optional<std::string> Downloads::take_pending() {
  std::optional<std::variant<std::vector<Download>, std::string>> p;
  {
    std::lock_guard lock(work_->mu);
    // Emptied in the same step, so one result is delivered once; the dialog is then set without
    // the lock.
    p = std::exchange(work_->pending, std::nullopt);
  }
  if (!p) return std::nullopt;
  if (auto* list = std::get_if<std::vector<Download>>(&*p)) {
    dialog = Confirm{std::move(*list)};
    return std::nullopt;
  }
  notice = std::get<std::string>(*p);
  dialog.reset();
  return notice;
}

// Takes the selection whole or not at all. With 100 GB free on a 500 GB volume, 25 GB are
// reserved; a queued 15 GB record with 5 GB done still needs 10 GB, so up to 65 GB can be added.
std::string Downloads::admit(std::vector<Download> records) {
  const DiskFigures f = figures(true);
  std::lock_guard lock(work_->mu);
  uint64_t need = 0, outstanding = 0;
  for (const auto& d : records) need = sat_add(need, d.reservation);
  // Paused and failed records count too, since they may be resumed. A copy that has outgrown its
  // guessed reservation counts as zero.
  for (const auto& d : work_->list)
    if (d.state != "COMPLETE") outstanding = sat_add(outstanding, sat_sub(d.reservation, d.downloaded));
  const uint64_t available = sat_sub(sat_sub(f.free, reserve_of(f.total)), outstanding);
  if (need > available) {
    notice = "Not enough free space for this selection. Choose fewer episodes or delete downloads you no longer need.";
    return notice;
  }
  for (auto& d : records) work_->list.push_back(std::move(d));
  work_->save();
  notice = "Added to Recordings → Downloads. This device keeps its own copy.";
  return notice;
}

}  // namespace tulvitv::localrec
