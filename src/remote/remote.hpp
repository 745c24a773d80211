#pragma once
// The phone remote: a small TCP line protocol between a "TV" (a device with Phone Remote on) and
// "phones" on the same network. Every exchange is one connection, one request line, one reply
// line. A phone learns the TV's name (NAME), has it show a four-digit code (HELLO), proves it can
// read the screen by sending the code back (PAIR) and receives a key; with the key it may ask what
// is playing (NOW) or start a live channel (PLAY).
//
// No window code here: the UI thread drains the `Ask`s that connection threads hand over.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tulvitv::remote {

inline constexpr uint16_t PORT = 47629;

// ---- Line format ------------------------------------------------------------------------------

// Fields joined with TAB and ended by one LF; TAB, LF and CR inside a field become one space each,
// so a field can never split the line.
std::string message(const std::vector<std::string>& fields);
// Trailing CRs and LFs (any number, any mix) removed, then split at every TAB. Empty fields stay;
// an empty line is one empty field.
std::vector<std::string> fields(std::string_view line);

// ---- Pairing record and its file --------------------------------------------------------------

struct Pair {
  std::string name;
  std::string key;   // 32 lower-case hex digits made by the TV
  std::string addr;  // in `tvs`: "a.b.c.d:port"; in `phones` always empty
  bool operator==(const Pair&) const = default;
};

// The counts that bound a stranger's guessing (see `MISSES`) as the pairing file keeps them, so
// that a restart does not start them again. Until-times are on the wall clock, in milliseconds
// since 1970, so that a lock-out runs on while the program is closed; `at` is when the record was
// written: a clock found before it at the next start has been set back, and counts as no time
// passed. Written and read by `Shared` (`guard`, `restore`).
struct Guard {
  int lockouts = 0;                    // lock-outs so far: each doubles the next
  int misses = 0;                      // wrong codes since the last lock-out, pairing or switch
  std::optional<int64_t> locked_until;  // a lock-out running until then
  int holds = 0;                       // holds so far: each doubles the next
  int runouts = 0;                     // codes that ran out unused since the last pairing or switch
  std::optional<int64_t> held_until;    // a hold running until then
  int64_t at = 0;
  // The file held no readable record of these (a file from before they were kept, one that an
  // older version rewrote, or a damaged one): the TV starts at its strictest, which the user
  // lifts by switching Phone Remote off and on. No file at all is a fresh start, not this.
  bool lost = false;
  bool operator==(const Guard&) const = default;
};

// What Phone Remote remembers between runs. Keys cross the network and sit in the file in the
// clear (phones present them as they are); the file is therefore kept 0600.
struct Saved {
  bool on = false;
  std::string name;          // the TV name typed by the user; blank: the device name
  std::vector<Pair> phones;  // TV side: phones allowed to use NOW and PLAY, newest first
  std::vector<Pair> tvs;     // phone side: paired TVs, newest first
  // TV side: the guessing bound as last written; `Shared` owns the live counts and puts them
  // here in every snapshot it saves.
  Guard guard;
  bool operator==(const Saved&) const = default;

  // The record in the file (`file()`); no file gives the empty record. So does one that gives no
  // record (damaged, not a regular file, unreadable, too large), with its guard `lost`: it is
  // moved aside as "….json.bad" and the user is to be told (`take_load_notice`). A file whose
  // "guard" is missing or unreadable keeps its pairings, and its guard is `lost`.
  static Saved load();
  static Saved load_from(const std::filesystem::path& p);
  // The strict reader: a duplicate key, a wrong type or trailing text give nothing. The "guard"
  // alone is read leniently: anything wrong in it only makes it `lost`.
  static std::optional<Saved> parse(std::string_view bytes);
  // The pretty JSON: keys in fixed order, two spaces per level, no final line break. A `lost`
  // guard is left out, so that it reads back as lost.
  std::string pretty() const;
  // Writes "{stem}-remote.tmp" (0600, synced) and renames it over the file. A failure leaves the
  // old file untouched and no "tmp" file behind. Blocks on the disk: callers go through `Shared::write`.
  std::expected<void, std::string> save() const;
  std::expected<void, std::string> save_to(const std::filesystem::path& p) const;

  // `name` trimmed; the device name when that leaves nothing.
  std::string tv_name() const;
};

// A pairing file larger than this is not read (a real one holds a few hundred bytes per phone).
inline constexpr size_t max_pairing_bytes = size_t(16) << 20;
// What the user is to be told about the last load, once: a pairing file that gave no record was
// set aside, or one with Phone Remote on kept no readable record of wrong codes (`GUARD_LOST_NOTICE`).
// Taken by the Phone Remote's frame step.
std::optional<std::string> take_load_notice();
inline constexpr std::string_view GUARD_LOST_NOTICE =
    "Phone Remote's record of wrong codes couldn't be read, so no new phone can pair until you turn Phone "
    "Remote off and on in Settings.";

// "{stem}-remote.json" beside the profile document (its path found as the profile store finds it,
// the demo's override included).
std::filesystem::path file();

// The device's name, asked once per process.
std::string device_name();
// $COMPUTERNAME when set (even empty), else the host name trimmed, else "TulviTV".
std::string ask_device_name();

// ---- Codes and keys -----------------------------------------------------------------------------

// Fills the span from a secure random source; false when the source failed.
using Random = std::function<bool(std::span<unsigned char>)>;
// libsodium's random source.
bool system_random(std::span<unsigned char> out);

// Four decimal digits from two random bytes (modulo 10,000); nothing when the source failed.
std::optional<std::string> new_code(const Random& random = system_random);
// 16 random bytes as 32 lower-case hex digits; nothing when the source failed.
std::optional<std::string> new_key(const Random& random = system_random);

// ---- Hand-over to the UI thread -------------------------------------------------------------------

// A one-shot reply channel for one text line. The receiving side waits at most a given time; a
// sender dropped without answering ends the wait at once.
class ReplySender;
class ReplyReceiver;
std::pair<ReplySender, ReplyReceiver> reply_channel();

namespace detail {
struct ReplyState;
}

class ReplySender {
 public:
  ReplySender() = default;
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& o) noexcept;
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender();
  // Takes the request on for answering. False when the asker has already given up (it has told
  // its peer "busy", or it is gone): such a request must not act at all. After a true claim the
  // asker waits for the line, past its time limit if need be, until it is sent or this sender goes.
  bool claim();
  // Delivers the line; later calls, and calls after the receiver gave up, do nothing.
  void send(std::string line);

 private:
  friend std::pair<ReplySender, ReplyReceiver> reply_channel();
  std::shared_ptr<detail::ReplyState> st_;
};

class ReplyReceiver {
 public:
  ReplyReceiver() = default;
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&&) noexcept = default;
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  // Gives up: a later `claim` fails.
  ~ReplyReceiver();
  // The line when it arrives within `limit` (or later, when the request was claimed in time);
  // nothing on time-out or when the sender was dropped. A time-out gives up for good.
  std::optional<std::string> wait(std::chrono::steady_clock::duration limit);
  // Ends a `wait` in progress (or the next one) at once with nothing, as a sender dropped
  // unanswered would; the sender's later `claim` fails. For a server that stops.
  std::function<void()> ender() const;

 private:
  friend std::pair<ReplySender, ReplyReceiver> reply_channel();
  std::shared_ptr<detail::ReplyState> st_;
};

// A request a connection thread hands to the UI thread: what is playing, or play a live channel
// by the provider's stream id. The UI answers with one line built by `message`.
struct Ask {
  struct Now {
    ReplySender reply;
  };
  struct Play {
    int64_t id = 0;
    ReplySender reply;
  };
  std::variant<Now, Play> what;
};

// Every connection thread may call it; it must not block (it queues the Ask and asks for a repaint).
using AskFn = std::function<void(Ask)>;

// ---- Shared server state ----------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

struct Pending {
  std::string code;
  std::string phone;
  Clock::time_point expires;
  // The address the HELLO came from (without the port): only it may PAIR with the code.
  std::string peer;
  // Which code this is: every code made gets the next number, so that the dialog's Cancel ends
  // the code it showed and no later one.
  uint64_t serial = 0;
  // Wrong PAIRs against this code.
  int misses = 0;
};

// How a TV keeps a stranger on the network from guessing a key and from holding its code
// dialog. A stranger may own any number of addresses and names, so nothing here counts per
// address: both holds are TV-wide and stop every peer alike.
// - Wrong PAIRs count TV-wide across codes and names until a phone pairs; the `MISSES`th locks
//   the TV out for `LOCKOUT`, doubled at each lock-out up to `LOCKOUT_MAX` (HELLO: "wait"), and
//   the count starts again. They count per code too: a code ends at its own `MISSES`th wrong try,
//   and while a lock-out runs at its own `MISSES - 1`th; a lock-out leaves a code with fewer wrong
//   tries of its own to its phone. So a phone that typed one code wrong still pairs with its next
//   try, whatever a stranger tried before; and every lock-out still costs `MISSES` wrong tries, so
//   the bound on guesses is as before.
// - A code cancelled on the TV holds new codes off for `HOLD`, doubled at each hold up to
//   `HOLD_MAX` (HELLO: "later"). Codes that run out unused count on their own since the last
//   pairing or switch: the first is free (a slow user gets a second code at once), each later one
//   holds as a Cancel does.
// - Switching Phone Remote off or on on the TV (`lift`) ends both holds: the user is at the TV.
//   The doubling counts stay, so a stranger still at it meets the long holds again at once.
// - While the switch is off no code is made (HELLO: "later"), even by a connection the listener
//   took just before it stopped.
// - A valid code stays until it is used, cancelled or runs out: any other HELLO hears "pending".
// - A PAIR is weighed only from the address that asked for the code; from any other it finds none.
// - The counts and holds are kept in the pairing file (`Guard`) and restored at start.
inline constexpr int MISSES = 3;
inline constexpr std::chrono::seconds LOCKOUT{60};
inline constexpr std::chrono::seconds LOCKOUT_MAX{30 * 24 * 3600};
inline constexpr std::chrono::seconds HOLD{60};
inline constexpr std::chrono::seconds HOLD_MAX{3600};
// How long a code is valid.
inline constexpr std::chrono::seconds CODE_LIFE{120};

// The pairing record as it stood at one change, to be written with no lock held.
struct Snapshot {
  Saved saved;
  uint64_t version = 0;
  std::filesystem::path file;  // empty: `file()`
};

// The one server state, behind `m`. Connection threads hold `m` only while deciding NAME, HELLO
// and PAIR and release it before they wait for the UI. The disk is never touched with `m` held:
// a change takes a `Snapshot` under `m`, and `write` puts it on disk afterwards.
struct Shared {
  std::mutex m;
  Saved saved;
  std::optional<Pending> pending;
  std::optional<std::string> just_paired;
  std::optional<std::string> fixed_code;
  // The TV-wide holds (see `MISSES`): after wrong codes ("wait"), and after codes cancelled or
  // left unused ("later"); each with the count of the events that doubled it. Kept in the file
  // as `Guard`.
  std::optional<Clock::time_point> locked_until;
  int lockouts = 0;
  int misses = 0;  // wrong PAIRs since the last lock-out, pairing or lift
  std::optional<Clock::time_point> held_until;
  int holds = 0;
  int runouts = 0;  // codes that ran out unused since the last pairing or lift
  // One of the counts or holds above changed and is not yet in a snapshot: whoever changed it
  // takes one (`changed`) and writes it once `m` is released.
  bool guard_changed = false;
  // A lock-out started that the UI has not yet told the user of (taken by the frame's step).
  bool lockout_news = false;
  uint64_t codes_made = 0;  // the last code's `serial`
  // Set when the random source failed under the lock; every request then answers "busy".
  bool damaged = false;
  // Asks the UI for a frame; called with no lock held after a change the screen shows (a new code,
  // a code gone, a pairing). Set by the UI before it listens.
  std::function<void()> wake;

  // Injectable for tests: the monotonic clock that every wait runs on, and the wall clock
  // (milliseconds since 1970) that the file's until-times are written in.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::function<int64_t()> wall = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  Random random = system_random;
  // Where the record is saved; empty: `file()`.
  std::filesystem::path file;
  // Bumped (under `m`) by every change of `saved` that is to reach the file.
  uint64_t version = 0;
  // The newest save's failure text, for the page to show; cleared by a later successful save.
  std::optional<std::string> save_error;
  // One write at a time, and the newest version on disk; never held while `m` is taken.
  std::mutex file_m;
  uint64_t written = 0;
  // How long a connection waits for the UI's answer to NOW and PLAY.
  Clock::duration ask_limit = std::chrono::seconds(3);

  // The pending code when it is still valid (its expiry instant itself still counts); an expired
  // one is removed, and holds new codes off unless it is the first to run out since the last
  // pairing or switch. Call with `m` held.
  std::optional<Pending> code();
  // Call with `m` held when the user dismisses the code numbered `serial`: it is gone, and no new
  // code is made for a while. Nothing happens (false) when that code is no longer pending.
  bool cancel(uint64_t serial);
  // Call with `m` held when the user switches Phone Remote off or on: the pending code goes, and
  // both holds end with their counts of wrong and unused codes.
  void lift();
  // The hold that keeps new codes off now, when one runs: "wait" (wrong codes) before "later".
  struct Hold {
    bool wrong_codes = false;
    Clock::time_point until;
  };
  std::optional<Hold> hold();
  // Call with `m` held after changing `saved` or the counts: the snapshot (the record with the
  // counts as `Guard`) to `write` once `m` is released.
  Snapshot changed();
  // The counts and holds as the file keeps them, now. Call with `m` held.
  Guard guard();
  // Call with `m` held at start, with the guard the file gave: the counts, and the holds that
  // still run (a clock set back counts as no time passed since the record was written; no hold
  // runs longer than its count allows). A `lost` guard starts at the strictest: both holds at
  // their longest, the counts at the most, which the user lifts by switching off and on.
  void restore(const Guard& g);
  // Writes a snapshot unless a newer one is already on disk, and records the outcome in
  // `save_error` (taking `m` briefly). Blocks on the disk: never on the UI thread, never with `m`
  // held. Saves from several threads never put an older record over a newer one.
  std::expected<void, std::string> write(const Snapshot& snap);
};

// ---- Server ---------------------------------------------------------------------------------------

// A connection that has not sent its whole request line within this time is closed unanswered.
inline constexpr std::chrono::milliseconds LINE_LIMIT{3000};

// Handles one accepted connection to the end and closes it: reads one line of at most 512 bytes
// within `LINE_LIMIT`, answers it (or nothing, below the line level) and closes. The peer's
// address (only the address that asked for a code may PAIR with it) is the socket's own.
void serve(int fd, const std::shared_ptr<Shared>& shared, const AskFn& ask);
// What `serve` answers to one whole request `line` from `peer` (its address without the port),
// with every effect of it; nothing when no reply is due. The TV's rules without a socket.
std::optional<std::string> respond(const std::shared_ptr<Shared>& shared, std::string_view line,
                                   const std::string& peer, const AskFn& ask);

// At most this many connections are served at once, and at most `MAX_PER_PEER` from one peer
// address. A connection beyond the peer's cap is closed unanswered. When all places are taken, the
// oldest connection that has not yet sent a whole line is closed to make room, so that hosts
// holding idle sockets cannot shut out a paired phone, which sends its line at once; when every
// place holds a whole line, the newcomer is closed.
inline constexpr int MAX_CONNECTIONS = 32;
inline constexpr int MAX_PER_PEER = 4;

namespace detail {
struct ListenCore;
}

// A running listener. Its accept loop and its connections' threads are the program's own
// (`platform::start_thread`). Dropping it stops the accept loop at once, wakes every connection
// (its socket shut down, a wait for the UI's answer ended) and waits for their threads, at most
// `STOP_WAIT`: a thread held up longer (on the disk) is left to the program's exit wait. The
// program's exit stops every listener the same way before it waits for its threads.
class Listener {
 public:
  Listener() = default;
  Listener(Listener&&) noexcept = default;
  Listener& operator=(Listener&& o) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  // The locally bound address, "a.b.c.d:port" or "[v6]:port".
  const std::string& local() const { return local_; }
  uint16_t port() const { return port_; }
  // Connections being served now (for tests and benchmarks).
  int active() const;
  // The most connections ever served at once.
  int peak() const;
  // The listener's threads (the accept loop and every connection's) still running.
  int threads() const;

 private:
  friend std::expected<Listener, std::string> listen(const std::string&, std::shared_ptr<Shared>, AskFn);
  std::shared_ptr<detail::ListenCore> core_;
  std::string local_;
  uint16_t port_ = 0;
};

inline constexpr std::chrono::milliseconds STOP_WAIT{2000};

// Binds `address` ("0.0.0.0:47629", "127.0.0.1:0", "[::1]:0"), switches it to non-blocking mode and
// starts the accept loop. A bind or address failure is the error; no thread starts then.
std::expected<Listener, std::string> listen(const std::string& address, std::shared_ptr<Shared> shared, AskFn ask);

// ---- Phone-side client ----------------------------------------------------------------------------

// One request ("TTV1" is put in front of `fields`) and its reply's fields. Connects within
// `timeout`, then writes and reads the whole reply within max(4 s, timeout) more: one deadline for
// the exchange, however the bytes trickle in. Reads at most 4,096 bytes, up to the first LF (a
// reply without LF is taken whole). Network failures, an empty reply and non-UTF-8 bytes are errors.
std::expected<std::vector<std::string>, std::string> send(const std::string& address,
                                                          const std::vector<std::string>& fields,
                                                          std::chrono::milliseconds timeout);

inline constexpr const char* NO_NETWORK = "This device isn't on a network.";

// A TV found by the scan: its address "a.b.c.d:port" and the name it gave.
struct Found {
  std::string addr;
  std::string name;
  bool operator==(const Found&) const = default;
};

// What the scan sweeps, replaceable for tests (which sweep 127.0.0.x only).
struct Sweep {
  // This device's own address as text ("10.1.2.3", "::1"); nothing when it cannot be learnt.
  std::function<std::optional<std::string>()> own_address;
  // The first three octets to sweep ("127.0.0"); nothing: those of the own address.
  std::optional<std::string> net;
  uint16_t port = PORT;
  std::chrono::milliseconds timeout{800};
  // Asked before the thread for host d starts; false acts as a thread the system refused to
  // start (that host stays silent). Tests count the threads with it.
  std::function<bool(int d)> may_start;
};

// The address the system would use to reach the outside: a UDP socket connected to 192.0.2.1:9,
// which sends nothing.
std::optional<std::string> own_address();

// The default sweep: the own address, port 47629. The test setting `KESTO_REMOTE_SWEEP` ("127.0.0",
// optionally ":port") replaces the own-address lookup and the octets; only loopback is accepted, any
// other value makes the device count as not on a network.
std::expected<std::vector<Found>, std::string> scan();
// Sweeps a.b.c.1 … a.b.c.254 at once with NAME and lists the hosts answering "OK" and one name,
// sorted by name bytes (stable). Every host's exchange ends by its deadline (see `send`), so the
// sweep ends within `timeout` + 4 s however slowly a host answers.
std::expected<std::vector<Found>, std::string> scan(Sweep sweep);

}  // namespace tulvitv::remote
