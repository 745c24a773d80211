/*
 * Turns a channel's shown name into a logo address from answers held in memory, and fetches what
 * is lacking in the background. for_channel maps the shown name through the aliases and looks for
 * a stored answer; failing that, it queues the name and, if needed, starts a thread running work.
 * That thread takes batches off the queue, posts them with ask, and stores and saves the answers.
 * Tables, answers and queue sit in one State behind one mutex, which is released while the network
 * is used. The free functions at the end forward to the matcher that install puts in SLOT.
 */
#include "logos.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <nlohmann/json.hpp>
#include <thread>

#include "api/types.hpp"
#include "http.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"

namespace tulvitv::logos {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Answers with a logo stay valid for 30 days across runs, "no logo" answers for 3 days.
constexpr int64_t keep_logo = 2'592'000;
constexpr int64_t keep_none = 259'200;
constexpr size_t batch_size = 50;
constexpr auto gather = std::chrono::milliseconds(200);

std::atomic<uint8_t> MODE{1};

std::mutex slot_lock;
// Written under slot_lock but read without it: the atomic store publishes a matcher that is
// already fully built.
std::atomic<const Icons*> SLOT{nullptr};
// Set by the exit path: lookup threads end after their current batch.
std::atomic<bool> STOPPING{false};

int64_t now_s() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
             .count() /
         1000;
}

bool is_address(const std::string& s) { return s.starts_with("http://") || s.starts_with("https://"); }

// Compact output. Invalid UTF-8 is replaced with U+FFFD, because by default dump throws on it and
// provider names may hold any bytes.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

bool left_alone(std::string_view group) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(group.data(), int32_t(group.size())));
  u.toLower(icu::Locale::getRoot());
  std::string lower;
  u.toUTF8String(lower);
  for (std::string_view bad : {"24/7", "247", "adult", "xxx"})
    if (lower.find(bad) != std::string::npos) return true;
  return false;
}

uint8_t mode() { return MODE.load(); }
void set_mode(uint8_t m) { MODE.store(m); }

// ---- The answer file -----------------------------------------------------------------------------

std::string answer_file_text(const State& s) {
  // nlohmann's object keeps its members sorted by bytes, as the file wants at every level.
  json icons = json::object();
  for (const auto& [name, a] : s.answers) {
    json entry = json::object();
    entry["at"] = a.at;
    entry["u"] = a.url ? json(*a.url) : json(nullptr);
    icons[name] = std::move(entry);
  }
  json doc = json::object();
  doc["icons"] = std::move(icons);
  doc["set"] = s.set;
  return dump(doc);
}

// Merges into s and never throws on bad JSON: parse is told to return a discarded value instead.
// An entry without a usable time keeps at = 0, which the age test then treats as long expired.
void read_answer_text(State& s, std::string_view text, int64_t now) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return;
  if (auto set = doc.find("set"); set != doc.end() && set->is_string()) s.set = set->get<std::string>();
  auto icons = doc.find("icons");
  if (icons == doc.end() || !icons->is_object()) return;
  for (const auto& [name, v] : icons->items()) {
    std::optional<std::string> url;
    int64_t at = 0;
    if (v.is_object()) {
      if (auto u = v.find("u"); u != v.end() && u->is_string()) url = u->get<std::string>();
      if (auto t = v.find("at"); t != v.end()) {
        // The parser stores non-negative integers as unsigned, and is_number_integer is true for
        // those too, so this test must come first. A value above INT64_MAX leaves at as 0 instead
        // of wrapping to a negative time.
        if (t->is_number_unsigned()) {
          auto x = t->get<uint64_t>();
          if (x <= uint64_t(INT64_MAX)) at = int64_t(x);
        } else if (t->is_number_integer()) {
          at = t->get<int64_t>();
        }
      }
    }
    // Kept only while 0 <= now - at < limit; written without the subtraction that could overflow.
    if (at > now || at <= now - (url ? keep_logo : keep_none)) continue;
    // With now = 10,000,000, a logo answer from 7,408,001 is kept and one from 7,408,000 is
    // dropped; for "no logo" the first time kept is 9,740,801.
    s.answers[name] = Answer{std::move(url), at};
  }
}


namespace {

void load_file(State& s, const fs::path& file, int64_t now) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  read_answer_text(s, text, now);
}

}  // namespace

// Failures are silent and leave the previous answer file in place, since the target is touched
// only by the final rename. The answers in memory are unaffected.
void Icons::save(const State& s) const {
  if (!file) return;
  fs::path tmp = file->parent_path() / "icon-matches-v1.tmp";
  std::string text = answer_file_text(s);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(text.data(), std::streamsize(text.size()));
    // Closing flushes the buffer, so a write error that shows up only then is still caught by the
    // check below, before the rename.
    out.close();
    if (!out) return;
  }
  std::error_code ec;
  fs::rename(tmp, *file, ec);
}

// ---- The matcher ---------------------------------------------------------------------------------

Icons Icons::build(std::optional<std::string> url, std::optional<fs::path> file,
                   std::function<void()> ctx, int64_t now) {
  Icons m;
  m.state = std::make_shared<Guarded>();
  m.url = std::move(url);
  m.file = std::move(file);
  m.ctx = std::move(ctx);
  // No lock is needed here, as no other thread can have this state yet.
  if (m.file) load_file(m.state->state, *m.file, now);
  return m;
}

ChannelTable::ChannelTable(const Pairs& pairs, const std::function<bool(std::string_view)>& keep) {
  // (name, group index), by name; of equal names the last pair, as a map assigned in order.
  std::vector<std::pair<std::string_view, uint32_t>> order;
  order.reserve(pairs.size());
  // The keys are views into pairs, which outlives this constructor. Views into groups_ would
  // dangle when that vector grows and moves its strings.
  std::unordered_map<std::string_view, uint32_t> group_at;
  const std::string* last = nullptr;
  bool kept = true;
  for (const auto& [name, group] : pairs) {
    if (keep && (!last || *last != group)) {
      last = &group;
      kept = keep(group);
    }
    if (!kept) continue;
    auto [g, fresh] = group_at.try_emplace(group, static_cast<uint32_t>(groups_.size()));
    if (fresh) groups_.push_back(group);
    order.emplace_back(name, g->second);
  }
  // Stability keeps equal names in input order, so the last of a run of equals is the last pair
  // given. Both loops below rely on that.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t bytes = 0;
  for (size_t i = 0; i < order.size(); ++i)
    if (i + 1 == order.size() || order[i + 1].first != order[i].first) bytes += order[i].first.size();
  // Offsets are 32-bit: names beyond 4 GiB in all (never met) would not be held.
  names_.reserve(std::min<size_t>(bytes, UINT32_MAX));
  for (size_t i = 0; i < order.size(); ++i) {
    // Sorted pairs (A, g0), (A, g1), (B, g0) skip the first A and give names_ "AB" with entries
    // {0, g1} and {1, g0}.
    if (i + 1 < order.size() && order[i + 1].first == order[i].first) continue;
    if (names_.size() + order[i].first.size() > UINT32_MAX) break;
    entries_.push_back({static_cast<uint32_t>(names_.size()), order[i].second});
    names_.append(order[i].first);
  }
  entries_.shrink_to_fit();
  groups_.shrink_to_fit();
}

std::string_view ChannelTable::name(size_t i) const {
  const size_t end = i + 1 < entries_.size() ? entries_[i + 1].at : names_.size();
  return std::string_view(names_).substr(entries_[i].at, end - entries_[i].at);
}

// A lower-bound search: everything before lo is less than key, everything from hi on is not. In a
// table of A and B, looking for B moves hi to 1, then lo to 1, and returns 1.
size_t ChannelTable::find(std::string_view key) const {
  size_t lo = 0, hi = entries_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (name(mid) < key) lo = mid + 1;
    else hi = mid;
  }
  return lo < entries_.size() && name(lo) == key ? lo : entries_.size();
}

// The view points into groups_, so it is valid only while this table lives unchanged; callers
// sharing the table must copy it before they release the lock.
std::optional<std::string_view> ChannelTable::group(std::string_view key) const {
  const size_t i = find(key);
  if (i == entries_.size()) return std::nullopt;
  return groups_[entries_[i].group];
}

size_t ChannelTable::bytes() const {
  size_t n = names_.capacity() + entries_.capacity() * sizeof(Entry) + groups_.capacity() * sizeof(std::string);
  // In libstdc++ a string of capacity 15 or less lives inside the object and takes no heap; a
  // longer one takes its capacity plus the terminator.
  for (const auto& g : groups_) n += g.capacity() > 15 ? g.capacity() + 1 : 0;
  return n;
}

namespace {

ChannelTable channel_table(const Pairs& pairs) {
  return ChannelTable(pairs, [](std::string_view group) { return !left_alone(group); });
}

NameMap alias_table(const Pairs& pairs) {
  NameMap next;
  for (const auto& [shown, provider] : pairs)
    if (shown != provider) next[shown] = provider;
  return next;
}

}  // namespace

ChannelMaps channel_maps(const Pairs& channels, const Pairs& shown_as) {
  return {channel_table(channels), alias_table(shown_as)};
}

void Icons::channels(const Pairs& pairs) const {
  ChannelTable next = channel_table(pairs);
  // The table is built before locking so that lookups wait only for the swap. The lock is also
  // released before next, now holding the old table, is destroyed.
  std::lock_guard lk(state->lock);
  std::swap(state->state.channels, next);
}

void Icons::shown_as(const Pairs& pairs) const {
  NameMap next = alias_table(pairs);
  std::lock_guard lk(state->lock);
  state->state.aliases.swap(next);
}

ChannelMaps Icons::set_maps(ChannelMaps maps) const {
  // One lock covers both swaps, so no lookup pairs the new channels with the old aliases.
  std::lock_guard lk(state->lock);
  std::swap(state->state.channels, maps.channels);
  state->state.aliases.swap(maps.aliases);
  return maps;
}

std::optional<std::string> Icons::for_channel(std::string_view name) const {
  std::lock_guard lk(state->lock);
  State& s = state->state;
  // Called for every drawn row of every frame: the name is looked up as it is and copied only
  // when it joins the queue, once a run.
  std::string_view key = name;
  // From here key may view the alias's own string, which stays valid because the lock is held to
  // the end.
  if (auto a = s.aliases.find(key); a != s.aliases.end()) key = a->second;
  // A stored "no logo" returns nothing here as well, and so is not queued again. Stored answers
  // are served even when there is no address to ask.
  if (auto it = s.answers.find(key); it != s.answers.end()) return it->second.url;
  if (!url) return std::nullopt;
  if (!s.channels.contains(key) || s.asked.contains(key)) return std::nullopt;
  const auto at = s.asked.emplace(key).first;
  s.queue.push_back(*at);
  if (!s.running) {
    try {
      // The copy shares ownership of the state, so the thread cannot outlive it. The worker needs
      // the lock held here before it can clear running, so setting the flag after the start cannot
      // overwrite that.
      platform::start_thread([copy = *this] { copy.work(); });
      s.running = true;
    } catch (const std::system_error&) {
      // No thread to be had: the name waits in the queue for the next lookup that starts one.
      s.queue.pop_back();
      // The name leaves both the queue and asked, so a later lookup of it queues it again and
      // makes another attempt to start a thread.
      s.asked.erase(at);
    }
  }
  return std::nullopt;
}

bool Icons::busy() const {
  std::lock_guard lk(state->lock);
  return state->state.running;
}

void Icons::work() const {
  for (;;) {
    std::this_thread::sleep_for(gather);
    Pairs batch;
    {
      std::lock_guard lk(state->lock);
      State& s = state->state;
      // At exit the names still queued are left for the next run.
      if (s.queue.empty() || STOPPING.load()) {
        // Cleared under the same lock as the check for an empty queue. A lookup therefore either
        // adds its name before the check or sees running false and starts a new worker; no name is
        // stranded between the two.
        s.running = false;
        return;
      }
      // 120 waiting names go out as 50, 50 and 20, with a gathering pause before each batch.
      size_t n = std::min(batch_size, s.queue.size());
      for (size_t i = 0; i < n; ++i) {
        std::string name = std::move(s.queue.front());
        s.queue.pop_front();
        // The table may have been swapped since the name was queued; its group is then sent as
        // empty text. The copy is needed because the batch is used after the lock is released.
        std::string group(s.channels.group(name).value_or(std::string_view()));
        batch.emplace_back(std::move(name), std::move(group));
      }
    }
    if (!url) continue;
    // Runs without the lock, so drawing never waits for the service.
    auto reply = ask(*url, batch);
    // A failed batch is dropped: its names stay asked for the rest of the run.
    if (!reply) continue;
    int64_t stamp = now_s();
    {
      std::lock_guard lk(state->lock);
      State& s = state->state;
      if (!reply->set.empty() && reply->set != s.set) {
        // A new logo set: every earlier answer is void and every channel may be asked again.
        s.answers.clear();
        s.asked.clear();
        // Names in this batch and those still queued are already on their way, so they go back
        // into asked; otherwise a lookup could queue them a second time.
        for (const auto& [name, _] : batch) s.asked.insert(name);
        for (const auto& name : s.queue) s.asked.insert(name);
        s.set = reply->set;
      }
      for (size_t i = 0; i < batch.size(); ++i) {
        const auto& icon = reply->icons[i];
        // Replies match by position, and read_reply has checked that the counts agree. An
        // unanswered name gets no entry but stays in asked.
        if (icon.answered) s.answers[batch[i].first] = Answer{icon.url, stamp};
      }
      save(s);
    }
    // Called after the lock is released, because the mutex is not recursive and a callback that
    // looked up a name would deadlock.
    if (ctx) ctx();
  }
}

std::expected<Reply, std::string> read_reply(std::string_view body, size_t asked) {
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) return std::unexpected("the answer is not JSON");
  if (!doc.is_object()) return std::unexpected("the answer has no logo list");
  auto icons = doc.find("icons");
  if (icons == doc.end() || !icons->is_array()) return std::unexpected("the answer has no logo list");
  if (icons->size() != asked) return std::unexpected("the answer does not match the request");
  Reply r;
  for (const auto& e : *icons) {
    Reply::Icon icon;
    if (e.is_null()) {
      icon.answered = true;
    } else if (e.is_string() && is_address(e.get<std::string>())) {
      icon.answered = true;
      icon.url = e.get<std::string>();
    }
    // Every element takes a slot, even an unusable one, to keep positions aligned: null, an https
    // address and 5 become "no logo", a logo and unanswered.
    r.icons.push_back(std::move(icon));
  }
  if (auto set = doc.find("set"); set != doc.end() && set->is_string()) r.set = set->get<std::string>();
  return r;
}

std::expected<Reply, std::string> ask(const std::string& endpoint, const Pairs& batch) {
  json channels = json::array();
  for (const auto& [name, group] : batch) channels.push_back(json{{"category", group}, {"name", name}});
  json body = json::object();
  body["channels"] = std::move(channels);

  http::Request req;
  req.url = endpoint;
  req.method = "POST";
  req.body = dump(body);
  req.content_type = "application/json";
  req.connect_timeout = std::chrono::seconds(10);
  req.read_timeout = std::chrono::seconds(30);
  // A client of its own for every batch: no connection is kept between batches.
  req.reuse_connection = false;
  auto res = http::perform(req);
  if (!res) return std::unexpected("no answer (" + res.error().detail + ")");
  if (res->status >= 400) return std::unexpected("the service answered " + std::to_string(res->status));

  return read_reply(res->body, batch.size());
}

// ---- The installed matcher -------------------------------------------------------------------------

void install(std::function<void()> ctx, bool enabled) {
  static std::once_flag hook;
  std::call_once(hook, [] { platform::on_stop([] { STOPPING.store(true); }); });
  std::optional<std::string> url;
  // The variable wins even when enabled is false. With neither, url stays empty and the matcher
  // only serves stored answers.
  if (auto v = platform::env().unicode("KESTO_ICONS_URL")) url = *v;
  else if (enabled) url = std::string(default_endpoint);
  std::optional<fs::path> file;
  if (auto dir = api::cache_dir()) file = *dir / "icon-matches-v1.json";
  auto m = std::make_unique<Icons>(Icons::build(std::move(url), std::move(file), std::move(ctx), now_s()));
  std::lock_guard lk(slot_lock);
  // The first matcher installed wins; one built by a later call is freed on return.
  if (SLOT.load()) return;
  // The slot is never emptied: the matcher lives until the process ends.
  SLOT.store(m.release());
}

const Icons* installed() { return SLOT.load(); }

void channels(const Pairs& pairs) {
  if (auto* m = installed()) m->channels(pairs);
}

void shown_as(const Pairs& pairs) {
  if (auto* m = installed()) m->shown_as(pairs);
}

ChannelMaps set_maps(ChannelMaps maps) {
  if (auto* m = installed()) return m->set_maps(std::move(maps));
  return {};
}

std::optional<std::string> for_channel(std::string_view name) {
  if (auto* m = installed()) return m->for_channel(name);
  return std::nullopt;
}

}  // namespace tulvitv::logos
