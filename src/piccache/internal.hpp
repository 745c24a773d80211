#pragma once
// Pieces of the picture cache shared between its own files only.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "piccache/piccache.hpp"

namespace tulvitv::piccache {

// Everything under the one picture lock.
struct State {
  // Asked for by the toolkit and not yet taken by a worker; taken from the back (newest first).
  std::vector<std::string> wanted;
  // To copy into the disk cache ahead of need; taken from the front.
  std::deque<std::string> ahead;
  std::unordered_map<std::string, Entry> entries;
  // Every address ever put on `ahead`; emptied only by `clear`.
  std::unordered_set<std::string> queued;
  // Being fetched by a worker right now.
  std::unordered_set<std::string> busy;
  // Noted size class per address; never shrinks.
  std::unordered_map<std::string, Fit> fits;
};

class Shared {
 public:
  std::optional<std::filesystem::path> folder;
  std::chrono::steady_clock::time_point start;
  std::function<void()> repaint;
  mutable std::mutex lock;
  State state;
  std::condition_variable wake;
  // Set only when a test's cache goes away: the workers end at their next choice.
  bool stopping = false;
};

// The counters, in the order of `Counts`.
enum class Count { FromDevice, Downloaded, Failed, AlreadyThere };
void count(Count c);

// Writes one line to the standard error stream in one call, so lines of workers do not mix.
void log_line(const std::string& line);

// The picture log's lines, each with its line break.
std::string failure_line(std::string_view text, std::string_view address);
std::string summary_line(float seconds, const Counts& c);

// The worker body; returns only when `stopping` is set.
void work(std::shared_ptr<Shared> shared, int index);

}  // namespace tulvitv::piccache
