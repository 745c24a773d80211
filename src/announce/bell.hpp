#pragma once
// The announcements feed and its bell: reading the feed, the active messages, and the bell's
// state with its refresh rules. The bell's drawing (`Bell::at`) lives with the panel's windows in
// app/announce_ui; nothing here touches the toolkit.
//
// Threads: the UI thread owns the `Bell`; one fetch thread at a time shares `Work` with it and
// touches it once, to post its result, then asks for a repaint.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "announce.hpp"

namespace tulvitv::store {
struct Store;
}

namespace tulvitv::announce {

// The messages of a feed document: the "items" array's elements with a non-empty id and title,
// in feed order. A document without such an array gives an empty list.
std::vector<Announcement> parse(const nlohmann::json& doc);
// The messages active at `now` (seconds since 1970): `expires` 0, or `now` before it.
std::vector<Announcement> active(const std::vector<Announcement>& list, int64_t now);
// How many of the messages active at `now` are not in `read`.
size_t unread(const std::vector<Announcement>& list, const std::set<std::string>& read, int64_t now);
// The feed's address: `KESTO_ANNOUNCE_URL` when it is valid text (empty too), else the maker's.
std::string feed_url();

// The hand-over slot between the fetch thread and the UI.
struct Work {
  std::mutex m;
  std::optional<std::vector<Announcement>> list;  // fetched and not yet taken
  bool busy = false;                              // a fetch thread runs
  bool failed = false;                            // the last finished fetch failed
};

// The rectangle the bell covers, in screen points.
struct BellRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class Bell {
 public:
  using Repaint = std::function<void()>;

  std::optional<Announcement> reading;  // the message in the reading window
  std::shared_ptr<Work> work = std::make_shared<Work>();
  int64_t last = 0;  // wall-clock ms when the last fetch started
  bool open = false;
  bool no_fetch = false;

  // Starts a fetch unless `no_fetch`, unless one ran less than 60 s ago (signed: a clock set back
  // waits until 60 s past `last`) without `force`, and unless one is running.
  void refresh(const Repaint& repaint, bool force, int64_t now_ms);
  // The part of a drawn frame before the drawing: refresh, then a fetched list replaces the
  // profile's cache. True when it did (the caller saves the profile).
  bool take(store::Store& profile, const Repaint& repaint, int64_t now_ms);
  // The bell was activated: `open` flips, and opening fetches at once (unless one runs).
  void toggle(const Repaint& repaint, int64_t now_ms);
  // Back: closes the message being read, else the list; false when neither was open.
  bool close();
  // (busy, failed).
  std::pair<bool, bool> status() const;

  // Draws the bell over `rect` (app/announce_ui): `fill` under it, the bell in `colour`, or in
  // `highlight` while hovered or focused in the TV layout, and the unread badge. Colours are
  // packed premultiplied RGBA as the toolkit takes them. True when a fetched list replaced the
  // profile's cache: the caller saves the profile.
  bool at(BellRect rect, std::optional<uint32_t> fill, store::Store& profile, uint32_t colour,
          uint32_t highlight);
};

}  // namespace tulvitv::announce
