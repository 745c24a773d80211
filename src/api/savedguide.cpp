#include "api/savedguide.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "api/cache.hpp"
#include "api/xmltv.hpp"

namespace tulvitv::api {

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string utc_day(int64_t unix_secs, int offset_days) {
  // Days since 1970 (floor), then the civil date.
  int64_t days = unix_secs / 86400 - (unix_secs % 86400 < 0 ? 1 : 0) + offset_days;
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

std::vector<std::string> guide_days(int64_t unix_secs) {
  return {utc_day(unix_secs, 0), utc_day(unix_secs, 1), utc_day(unix_secs, -1),
          utc_day(unix_secs, 2)};
}

bool store_guide_day(const Account& a, const std::string& day, std::string_view text) {
  auto path = guide_day_path(a, day);
  if (!path) return false;
  auto bytes = pack(text);
  if (!bytes) return false;
  return write_file_safely(*path, *bytes);
}

std::optional<std::string> saved_guide_day(const Account& a, const std::string& day) {
  auto path = guide_day_path(a, day);
  if (!path) return std::nullopt;
  auto bytes = read_file_within(*path, kMaxGuideDayBytes);
  if (!bytes) return std::nullopt;
  return unpack(*bytes);
}

namespace {

// Reads XMLTV documents one after another into one guide.
class GuideBuilder {
 public:
  // Each document is read element by element straight into the lists: no list of every
  // programme with its channel is made on the way. A new list starts with the room the one
  // before needed (a document lists a channel's programmes together), so lists are not grown
  // through blocks left behind between the texts.
  void add(std::string_view text) {
    XmltvReader reader(
        [&](std::string&& channel, Programme&& p) {
          std::vector<Programme>& list = g_[std::move(channel)];
          if (list.capacity() == 0 && last_) list.reserve(last_->size());
          list.push_back(std::move(p));
          last_ = &list;
        },
        &titles_);
    reader.feed(text);
    reader.finish();
  }
  GuideMap finish() {
    for (auto& [channel, list] : g_) sort_and_thin(list);
    last_ = nullptr;
    return std::move(g_);
  }

 private:
  GuideMap g_;
  TextInterner titles_;  // shared across the documents: a title repeats from one day to the next
  const std::vector<Programme>* last_ = nullptr;
};

}  // namespace

std::optional<GuideMap> saved_guide(const Account& a) {
  // One day's text in memory at a time.
  GuideBuilder b;
  for (const auto& day : guide_days(unix_now()))
    if (auto t = saved_guide_day(a, day)) b.add(*t);
  GuideMap g = b.finish();
  if (g.empty()) return std::nullopt;
  return g;
}

std::optional<int64_t> saved_guide_age(const Account& a) {
  auto path = guide_day_path(a, utc_day(unix_now()));
  if (!path) return std::nullopt;
  return file_age(*path);
}

void sort_and_thin(std::vector<Programme>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Programme& x, const Programme& y) { return x.start < y.start; });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const Programme& x, const Programme& y) { return x.start == y.start; }),
             list.end());
}

SharedLists share_lists(GuideMap lists) { return GuideTable::from(std::move(lists)); }

GuideMap guide_from(const std::vector<std::string>& texts) {
  GuideBuilder b;
  for (const auto& t : texts) b.add(t);
  return b.finish();
}

}  // namespace tulvitv::api
