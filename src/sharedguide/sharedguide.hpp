#pragma once
// The shared guide client: programmes for channels whose provider sends no guide.
//
// One `get` is the whole handling of one shared-guide request on a provider worker. It asks the
// maker's lookup service which channel of two XMLTV files carries each channel (by channel key
// and group name), keeps the answers on disk for days, then reads the programmes from the partner
// guide file (falling back to the partner guide service with the request's account) or from the
// shared guide file. Both files are downloaded at most every three hours and kept as gzip.
//
// Nothing here fails: every failure gives fewer or no channels. No UI code lives here.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "api/types.hpp"

namespace tulvitv::sharedguide {

// The lookup service's answer for one channel key. Neither id: the service knows no guide for
// the channel (a negative answer, kept for a shorter time).
struct Answer {
  std::optional<std::string> id;  // channel id in the shared guide file
  std::optional<std::string> u;   // channel id in the partner guide file
  int64_t at = 0;                 // seconds since 1970 (UTC) when it was received

  bool operator==(const Answer&) const = default;
};

// Channel key → answer. Ordered by key in byte order, the order of the answers file.
using Answers = std::map<std::string, Answer>;
// (channel key, group name) as the request carries them.
using Pair = std::pair<std::string, std::string>;
// Channel key → programmes (the reply), or guide channel id → programmes (a guide file).
using Programmes = std::unordered_map<std::string, std::vector<api::Programme>>;
using IdSet = std::unordered_set<std::string>;

// Answers older than these (seconds) are asked again.
inline constexpr int64_t kAnswerKeepSecs = 604'800;
inline constexpr int64_t kNegativeKeepSecs = 259'200;
// A guide file younger than this (whole seconds) is used without a download.
inline constexpr int64_t kFileFreshSecs = 10'800;
// Bytes of a guide file's body read at most; a body that reaches it counts as a failed download.
inline constexpr size_t kMaxFileBody = 30'000'000;
// Channels per lookup call.
inline constexpr size_t kBatch = 50;
// Bytes of a lookup answer read at most: two short ids for each of 50 channels.
inline constexpr size_t kMaxLookupBody = size_t{1} << 20;

inline constexpr std::string_view kAnswersFile = "shared-guide-ids-v2.json";
inline constexpr std::string_view kOldAnswersFile = "shared-guide-ids-v1.json";
inline constexpr std::string_view kSharedFile = "shared-guide-v1.xml.gz";
inline constexpr std::string_view kMoxuFile = "shared-moxu-v1.xml.gz";

// The service's three addresses: from KESTO_SHARED_GUIDE (used unchanged) when set, else the
// maker's hosts.
struct Addresses {
  std::string lookup;
  std::string shared_file;
  std::string moxu_file;
};
Addresses addresses();

// The guide key of a channel that takes shared programmes: "shared:" and the channel key.
std::string guide_id(std::string_view channel_key);
// Whether a guide key is one made by `guide_id`.
bool is_shared(std::string_view guide_key);

// The answers file read, keeping only answers that are fresh at `now`; empty when the file is
// missing or damaged.
Answers load(const std::filesystem::path& file, int64_t now);
// Writes the answers file (compact JSON, keys in byte order) through a temporary file and a
// rename; false when it could not be written (the old file then stays).
bool save(const std::filesystem::path& file, const Answers& answers);

// One lookup call for at most 50 pairs: per pair an answer (id, u; `at` left 0) or nothing.
// Nothing at all when the call failed.
std::optional<std::vector<std::optional<Answer>>> ask(const std::string& lookup,
                                                      const std::vector<Pair>& batch);

// The programmes of one guide file: the cached copy while it is fresh, else downloaded (and
// stored as gzip when it is XMLTV), else the cached copy of any age, else nothing. With `wanted`,
// only those channels are kept. Lists are sorted by start with one programme per start. `now`
// (seconds since 1970) replaces the clock for the file's age.
Programmes file_guide(const std::string& address, const std::filesystem::path& file,
                      const IdSet* wanted = nullptr, std::optional<int64_t> now = std::nullopt);

// The partner programmes of the wanted ids: from the partner guide file, and for ids missing
// there from the partner guide service when an account is given.
Programmes moxu_programmes(const IdSet& wanted, const std::string& address,
                           const std::filesystem::path& file,
                           const std::optional<api::Account>& account);

// The whole request: channel key → programmes for the channels found.
Programmes get(const std::vector<Pair>& pairs, const std::optional<api::Account>& account);

}  // namespace tulvitv::sharedguide
