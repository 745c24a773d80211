#pragma once
// The phone remote on screen: the process-wide Phone Remote state, background jobs and their
// slots, the phone's requests (HELLO, PAIR, NOW, PLAY) worded for the user, the TV's answers to
// NOW and PLAY, and the "Play on TV" button. The network work is the core's (src/remote).
//
// Lock order everywhere: `st()` (the state) first, then `shared()` (the server record inside it).
// Connection threads take only the server record.
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/kit/job.hpp"
#include "remote/remote.hpp"

namespace tulvitv::app::kit {
struct Response;
}

namespace tulvitv::app::remote_ui {

// ---- jobs ------------------------------------------------------------------------------------------

// The page's background jobs run through the UI's job slots (app/kit/job.hpp).
using kit::Job;
using kit::JobSlot;
using kit::detach;
using kit::spawn;
using kit::take;

// ---- the phone part's steps ----------------------------------------------------------------------

using ScanResult = std::expected<std::vector<remote::Found>, std::string>;
using HelloResult = std::expected<void, std::string>;
using PairResult = std::expected<remote::Pair, std::string>;

struct Flow {
  struct Idle {};
  struct Scanning {
    Job<ScanResult> job;
  };
  struct Choosing {
    std::vector<remote::Found> found;
  };
  struct Asking {
    std::string addr, name;
    Job<HelloResult> job;
  };
  struct Code {
    std::string addr, name, code;
    std::optional<std::string> note;
  };
  struct Pairing {
    std::string addr, name;
    Job<PairResult> job;
  };
  struct Failed {
    std::string message;
  };
  std::variant<Idle, Scanning, Choosing, Asking, Code, Pairing, Failed> step = Idle{};
};

// A small unbounded queue of asks between connection threads and the UI thread.
struct AskQueue {
  std::mutex m;
  std::deque<remote::Ask> q;
  void push(remote::Ask a) {
    std::lock_guard lk(m);
    q.push_back(std::move(a));
  }
  std::vector<remote::Ask> drain() {
    std::lock_guard lk(m);
    std::vector<remote::Ask> out(std::make_move_iterator(q.begin()), std::make_move_iterator(q.end()));
    q.clear();
    return out;
  }
};

// The process-wide Phone Remote state.
struct Process {
  std::shared_ptr<AskQueue> asks = std::make_shared<AskQueue>();
  std::string tv_status;
  std::optional<std::string> listen_error;
  // While the port is taken (most likely by the copy an update replaced, still closing): the GUI
  // time of the next try to listen, and how many tries are left.
  std::optional<double> listen_retry_at;
  int listen_retries_left = 0;
  Flow flow;
  std::shared_ptr<remote::Shared> shared = std::make_shared<remote::Shared>();
  std::optional<remote::Listener> listener;
  Job<std::string> play_job;
  Job<std::string> status_job;
};

// The locked state, built on first use (the pairing record from its file).
class Locked {
 public:
  Locked();
  Process* operator->() { return s_; }
  Process& operator*() { return *s_; }

 private:
  std::unique_lock<std::mutex> lk_;
  Process* s_;
};
inline Locked st() { return Locked(); }
// The server record of a locked state, locked.
inline std::unique_lock<std::mutex> shared(Process& s) { return std::unique_lock(s.shared->m); }

// Tests only: forgets the whole state (listener closed, record reloaded from its file).
void reset_for_tests();
// The listener's port (`State::remote_port`): 47629, or in a check run a port 1–65535 given as
// `KESTO_REMOTE_PORT` (the test programs give each run its own, so that a TulviTV running on the
// machine does not take theirs). Any other value is 47629.
uint16_t port_setting(const std::optional<std::string>& given, bool check_run);

// The pair's address as a socket address "a.b.c.d:port", or nothing when it does not parse.
std::optional<std::string> addr_of(const remote::Pair& p);
// At least one TV is paired.
bool paired();
std::optional<remote::Pair> first_tv();
// Call with the server record locked, after changing it: the record is written on a thread of
// its own, so that no frame waits on the disk; a failure shows on the page (`save_error`).
void save_soon(Process& s);
// The text the page shows for a failed save of the pairing file.
std::string save_failed(std::string_view why);
// The empty record, saved; the listener closes on the next frame as the switch is off.
void forget_all();
// The page's line while a hold keeps new phones out (call with the server record locked): its
// words and the seconds until the hold ends.
struct HoldLine {
  std::string text;
  double secs_left = 0;
};
std::optional<HoldLine> hold_line(remote::Shared& sh);
// A new pair replaces every TV of the same name or address and goes first.
void add_tv(remote::Saved& saved, remote::Pair p);

// ---- the phone's requests (blocking: job threads only) -------------------------------------------

// PLAY of channel `id` on `tv`, as one sentence for a toast.
std::string play_on(const remote::Pair& tv, int64_t id, std::string_view name);
// The sentence for a PLAY reply (or a failed send: nothing).
std::string play_words(const remote::Pair& tv, std::string_view name,
                       const std::optional<std::vector<std::string>>& reply);
HelloResult hello(const std::string& addr, const std::string& device);
HelloResult hello_words(const std::optional<std::vector<std::string>>& reply);
PairResult pair(const std::string& addr, const std::string& code, const std::string& device, const std::string& tv);
PairResult pair_words(const std::string& addr, const std::string& tv, const std::optional<std::vector<std::string>>& reply);
std::string status(const remote::Pair& tv);
std::string status_words(const std::optional<std::vector<std::string>>& reply);
// The scan: the test setting's loopback sweep in check runs only, else this device's network.
// While this device listens on `own_port` itself, its own answers are left out: it is no TV to
// play on from here, and its code would come up over the very box it is to be typed into. The
// names are as shown (`shown_name`), sorted by those.
ScanResult scan(bool check_run, std::optional<uint16_t> own_port);
// Whether the scan's address "a.b.c.d:port" is this device's own listener on `own_port`: that
// port on a loopback address or on `own_host`, this device's address on its network.
bool is_self(std::string_view addr, uint16_t own_port, const std::optional<std::string>& own_host);

// A phone's name as the TV shows it, and a TV's name as the phone keeps it (from the scan and
// the PAIR reply): the name is the other device's own text, so control characters become spaces
// and it is cut to `SHOWN_NAME` characters, "…" marking the cut.
inline constexpr size_t SHOWN_NAME = 32;
std::string shown_name(std::string_view name);

// Sentences the page shows.
std::string didnt_answer(std::string_view tv);
inline constexpr std::string_view HELLO_FAILED = "The TV didn't answer. Try again.";
inline constexpr std::string_view WRONG_CODE = "That code doesn't match. Check the TV and try again.";
// Said once on the TV, over whatever screen is open, when wrong codes start a lock-out.
inline constexpr std::string_view LOCKOUT_TOAST =
    "Wrong pairing codes were typed, so phones can't pair for a while. To let one pair now, turn Phone Remote off "
    "and on in Settings.";

// ---- the TV's answers ------------------------------------------------------------------------------

// What the answer needs to know about the channel in question.
struct ChannelNow {
  std::string name;
  bool adult = false;         // the item's flag or its category counts as adult
  std::string title;          // the programme on now; empty when none
  bool operator==(const ChannelNow&) const = default;
};
// NOW: "OK", name, title (empty title for an adult channel while locked); "OK" and two empty
// fields when no live channel plays.
std::vector<std::string> now_reply(const std::optional<ChannelNow>& playing, bool unlocked);
// PLAY: "ERR nochannel", "ERR locked", or "OK", name, title (then `play` is true).
struct PlayReply {
  std::vector<std::string> fields;
  bool play = false;
};
PlayReply play_reply(const std::optional<ChannelNow>& channel, bool unlocked);

// ---- drawing -------------------------------------------------------------------------------------------

// The square "Play on TV" button (46 points in the phone layouts, else 40); writes "Play on TV"
// into `hint` while it is hovered or focused.
kit::Response cast_button(std::optional<std::string>& hint);
float cast_side();

}  // namespace tulvitv::app::remote_ui
