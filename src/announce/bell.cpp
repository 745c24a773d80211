// The announcements feed: reading it, the active messages and the bell's refresh rules.
#include "announce/bell.hpp"

#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "api/readers.hpp"
#include "apppages/apppages.hpp"
#include "hosts.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"
#include "platform/threads.hpp"

namespace tulvitv::announce {

std::vector<Announcement> parse(const nlohmann::json& doc) {
  std::vector<Announcement> out;
  if (!doc.is_object()) return out;
  auto it = doc.find("items");
  if (it == doc.end() || !it->is_array()) return out;
  for (const auto& e : *it) {
    Announcement a{api::s(e, "id"), api::i(e, "updated"), api::s(e, "title"), api::s(e, "body"),
                   api::i(e, "expires")};
    // A message without an id or title is skipped on its own, so one incomplete entry does not
    // cost the rest of the feed.
    if (a.id.empty() || a.title.empty()) continue;
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<Announcement> active(const std::vector<Announcement>& list, int64_t now) {
  std::vector<Announcement> out;
  // The end is exclusive: with `expires` 100 a message is active at 99 and gone at 100. `unread`
  // repeats this test, so both must change together or the count would include messages that this
  // list leaves out.
  for (const auto& a : list)
    if (a.expires == 0 || now < a.expires) out.push_back(a);
  return out;
}

size_t unread(const std::vector<Announcement>& list, const std::set<std::string>& read, int64_t now) {
  size_t n = 0;
  for (const auto& a : list)
    if ((a.expires == 0 || now < a.expires) && !read.contains(a.key())) ++n;
  return n;
}

std::string feed_url() {
  if (auto v = platform::env().unicode("KESTO_ANNOUNCE_URL")) return *v;
  return std::string(hosts::kFileBase) + "/announcements.json";
}

void Bell::refresh(const Repaint& repaint, bool force, int64_t now_ms) {
  if (no_fetch) return;
  if (!force && now_ms - last < 60'000) return;
  {
    std::lock_guard lk(work->m);
    if (work->busy) return;
  }
  // Set only past the busy check, so a call turned away by a running fetch does not push back the
  // next one. With `last` at 100,000, unforced calls are refused up to 159,999 and pass at
  // 160,000, even when the thread below could not start.
  last = now_ms;
  {
    std::lock_guard lk(work->m);
    // Must come before the thread starts: set afterwards, it could overwrite the thread's own
    // `false` and block every later fetch.
    work->busy = true;
  }
  // The thread holds its own reference, so the slot outlives a `Bell` destroyed during the fetch.
  auto w = work;
  try {
    platform::start_thread([w, repaint, url = feed_url()] {
      auto doc = apppages::get_json(url);
      {
        std::lock_guard lk(w->m);
        w->busy = false;
        w->failed = !doc.has_value();
        if (doc) w->list = parse(*doc);
        else w->list.reset();
      }
      // Runs after the lock is released, since a repaint may lead to `take` or `status`, which
      // lock the same mutex.
      if (repaint) repaint();
    });
  } catch (const std::system_error&) {
    // No thread: this attempt counts as a failed fetch, and the next one may start.
    std::lock_guard lk(work->m);
    work->busy = false;
    work->failed = true;
  }
}

bool Bell::take(store::Store& profile, const Repaint& repaint, int64_t now_ms) {
  refresh(repaint, false, now_ms);
  std::optional<std::vector<Announcement>> got;
  {
    std::lock_guard lk(work->m);
    // Emptying the slot hands each list over once. A fetched list with no messages still counts
    // and clears the cache; after a failed fetch the slot is empty and the cache stays.
    got = std::exchange(work->list, std::nullopt);
  }
  if (!got) return false;
  profile.announce_cache = std::move(*got);
  return true;
}

void Bell::toggle(const Repaint& repaint, int64_t now_ms) {
  open = !open;
  if (open) refresh(repaint, true, now_ms);
}

bool Bell::close() {
  if (reading) {
    reading.reset();
    return true;
  }
  return std::exchange(open, false);
}

std::pair<bool, bool> Bell::status() const {
  std::lock_guard lk(work->m);
  return {work->busy, work->failed};
}

}  // namespace tulvitv::announce
