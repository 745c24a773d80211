#pragma once
// Guide days and the saved guide of any account. The guide is handled in UTC days; every day
// fetched is kept on disk as a guide day file (a provider account keeps its downloaded XMLTV guide
// as the file of the current day), and a day that cannot be fetched comes from its file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "api/guidetable.hpp"
#include "api/types.hpp"

namespace tulvitv::api {

// Channel id (the XMLTV channel id) → that channel's programmes, sorted by start, one per start.
using GuideMap = GuideTable::Lists;
// Channel id → programmes, in the compact form kept for the run. Never changed once made: a copy
// shares the blocks, so the reply, the receiver's guide and every snapshot hold the same lists.
using SharedLists = GuideTable;

// Moves every list of `lists` into the compact table (tens of milliseconds for a guide of
// 200,000 channels): the workers call it on the guides they made, so that the receiver only
// takes the finished table.
SharedLists share_lists(GuideMap lists);

// "%Y-%m-%d" of the UTC day of `unix_secs` offset by `offset_days`.
std::string utc_day(int64_t unix_secs, int offset_days = 0);
// Today, tomorrow, yesterday and the day after tomorrow (UTC) of the given time, in this order.
std::vector<std::string> guide_days(int64_t unix_secs);
// Current time in whole seconds since 1970.
int64_t unix_now();

// Stores a day's text as its guide day file (gzip, written through a unique temporary file).
// False when it could not be stored.
bool store_guide_day(const Account& a, const std::string& day, std::string_view text);
// The day's file, decompressed; nothing without a file or when it does not decompress.
std::optional<std::string> saved_guide_day(const Account& a, const std::string& day);
// The saved days of today's four guide days merged; nothing when no channel results.
std::optional<GuideMap> saved_guide(const Account& a);
// Age in whole seconds of today's (UTC) guide day file; 0 when in the future; nothing when there
// is no such file. The other days' files do not count.
std::optional<int64_t> saved_guide_age(const Account& a);

// Reads each XMLTV text in order, groups programmes by channel in reading order, then sorts each
// list by start (stable) and keeps the first of every run of equal starts.
GuideMap guide_from(const std::vector<std::string>& texts);
// The same sort-and-thin step on one list.
void sort_and_thin(std::vector<Programme>& list);

}  // namespace tulvitv::api
