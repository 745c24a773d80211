// The Phone Remote state, its accessors, the phone's requests worded for the user and the TV's
// answers to NOW and PLAY.
#include "app/remote_ui/remote_ui.hpp"
#include "platform/threads.hpp"
#include "remote/sock.hpp"
#include "text.hpp"

#include <algorithm>
#include <system_error>

namespace tulvitv::app::remote_ui {

namespace {

// The phone side turns each request into a message, sends it and words the reply as a sentence;
// the TV side builds the reply fields for NOW and PLAY. Both work on one lazily built `Process`,
// which is reached only with this mutex held, through `Locked`. The blocking requests take the TV
// and its address as arguments and touch no state, so a job thread can wait on the network without
// holding up a frame.
std::mutex STATE;
std::unique_ptr<Process> built;

// The caller must hold `STATE`, since nothing here guards the first build against a second thread.
Process& made() {
  if (!built) {
    built = std::make_unique<Process>();
    built->shared->saved = remote::Saved::load();
    // The bound on guesses goes on where the last run left it (or at its strictest, when the
    // file kept no readable record of it).
    built->shared->restore(built->shared->saved.guard);
  }
  return *built;
}

constexpr auto TIMEOUT = std::chrono::milliseconds(2000);

// Every failed send becomes nothing and its error is dropped, so the `*_words` functions need only
// tell "no reply" from the reply's fields.
std::optional<std::vector<std::string>> ask(const std::string& addr, std::vector<std::string> fields) {
  auto r = remote::send(addr, fields, TIMEOUT);
  if (!r) return std::nullopt;
  return std::move(*r);
}

}  // namespace

// `lk_` is declared before `s_`, so the mutex is taken before `made()` runs. It is not recursive:
// a thread that still holds a `Locked` must not call `st()`, `paired()`, `first_tv()` or
// `forget_all()`, or it waits for itself.
Locked::Locked() : lk_(STATE), s_(&made()) {}

void reset_for_tests() {
  std::lock_guard lk(STATE);
  built.reset();
}

uint16_t port_setting(const std::optional<std::string>& given, bool check_run) {
  // Five characters at most keep `v` at 99999 or below, so the sum can't overflow; "70000" passes
  // here and is turned down by the range check at the end.
  if (!check_run || !given || given->empty() || given->size() > 5) return remote::PORT;
  unsigned v = 0;
  for (char c : *given) {
    if (c < '0' || c > '9') return remote::PORT;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v >= 1 && v <= 65535 ? static_cast<uint16_t>(v) : remote::PORT;
}

std::optional<std::string> addr_of(const remote::Pair& p) {
  auto a = remote::sock::parse(p.addr);
  if (!a) return std::nullopt;
  return remote::sock::text(*a);
}

bool paired() {
  auto s = st();
  // Declared after `s`, so the record's lock is released first, the reverse of the order of
  // taking.
  auto lk = shared(*s);
  return !s->shared->saved.tvs.empty();
}

std::optional<remote::Pair> first_tv() {
  auto s = st();
  auto lk = shared(*s);
  if (s->shared->saved.tvs.empty()) return std::nullopt;
  // Returned as a copy, so a job can use it after both locks are gone.
  return s->shared->saved.tvs.front();
}

void save_soon(Process& s) {
  // The thread shares ownership of the record, which therefore outlives the `Process` if that is
  // reset during the write.
  std::shared_ptr<remote::Shared> sh = s.shared;
  try {
    // `changed()` runs here, on the caller's thread and under its lock; the new thread gets only
    // the finished snapshot to write.
    platform::start_thread([sh, snap = sh->changed()] { (void)sh->write(snap); });
  } catch (const std::system_error& e) {
    sh->save_error = e.what();  // the caller holds the record's lock
  }
}

std::string save_failed(std::string_view why) {
  return "Phone Remote settings couldn't be saved. " + std::string(why);
}

void forget_all() {
  auto s = st();
  // The switch goes off: no connection taken before may make a code after it (see `tv_part`).
  s->listener.reset();
  auto lk = shared(*s);
  s->shared->saved = remote::Saved{};
  s->shared->lift();
  // The snapshot is taken inside this call, so it comes after the record is emptied and the hold
  // lifted.
  save_soon(*s);
}

std::optional<HoldLine> hold_line(remote::Shared& sh) {
  const auto h = sh.hold();
  if (!h) return std::nullopt;
  const std::string why = h->wrong_codes ? "wrong codes" : "codes that were cancelled or not used";
  return HoldLine{"Phones can't pair for a while after " + why + ". Turn this off and on to let one pair now.",
                  std::chrono::duration<double>(h->until - sh.now()).count()};
}

void add_tv(remote::Saved& saved, remote::Pair p) {
  // Either match is enough: adding A at address 2 to the list A at 1, B at 2 removes both and
  // leaves one entry. The new pair then goes to the front, where `first_tv` picks it for Play on
  // TV.
  std::erase_if(saved.tvs, [&](const remote::Pair& t) { return t.name == p.name || t.addr == p.addr; });
  saved.tvs.insert(saved.tvs.begin(), std::move(p));
}

std::string shown_name(std::string_view name) {
  std::string out;
  size_t count = 0;
  for (size_t i = 0; i < name.size();) {
    char32_t cp = text::next_cp(name, i);
    // Tested before the append, so a name of exactly 32 characters stays whole and one of 33
    // becomes 32 and the mark. Running a cut name through again gives the same text, as the mark
    // is then its 33rd character.
    if (count == SHOWN_NAME) {
      out += "\u2026";
      break;
    }
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) cp = ' ';
    text::append_utf8(out, cp);
    ++count;
  }
  return out;
}

// ---- the phone's requests

std::string didnt_answer(std::string_view tv) {
  return std::string(tv) + " didn't answer. Check that it's on, with Phone Remote turned on in its Settings.";
}

std::string play_words(const remote::Pair& tv, std::string_view name,
                       const std::optional<std::vector<std::string>>& reply) {
  if (!reply) return didnt_answer(tv.name);
  const auto& f = *reply;
  const std::string n(name);
  // The channel name shown is the one the TV sent back, not the phone's own; an "OK" without it
  // falls through to the last sentence.
  if (!f.empty() && f[0] == "OK" && f.size() >= 2) return "Playing " + f[1] + " on " + tv.name;
  if (f.size() >= 2 && f[0] == "ERR") {
    if (f[1] == "locked") return n + " is locked on " + tv.name + ". Unlock it there with the PIN.";
    if (f[1] == "nochannel") return tv.name + " can't find " + n + ". Sign in to the same provider on both.";
    if (f[1] == "unpaired") return tv.name + " has forgotten this phone. Pair again in Settings > Phone Remote.";
  }
  return tv.name + " couldn't play " + n + ".";
}

std::string play_on(const remote::Pair& tv, int64_t id, std::string_view name) {
  const auto addr = addr_of(tv);
  if (!addr) return didnt_answer(tv.name);
  return play_words(tv, name, ask(*addr, {"PLAY", tv.key, std::to_string(id)}));
}

HelloResult hello_words(const std::optional<std::vector<std::string>>& reply) {
  if (reply && !reply->empty() && (*reply)[0] == "OK") return {};
  // No reply, or one without a second field, leaves the word empty and ends in the general failure
  // sentence.
  const std::string word = reply && reply->size() >= 2 ? (*reply)[1] : "";
  if (word == "wait")
    return std::unexpected(
        "The TV takes no new phone for a while after wrong codes. On the TV, turn Phone Remote off and on, then try "
        "again.");
  if (word == "pending")
    return std::unexpected(
        "The TV is showing a code for another phone. On the TV, turn Phone Remote off and on, or try again in two "
        "minutes.");
  if (word == "later")
    return std::unexpected("The TV takes no new phone for now. On the TV, turn Phone Remote off and on, then try again.");
  return std::unexpected(std::string(HELLO_FAILED));
}

HelloResult hello(const std::string& addr, const std::string& device) {
  auto a = remote::sock::parse(addr);
  if (!a) return std::unexpected(std::string(HELLO_FAILED));
  return hello_words(ask(remote::sock::text(*a), {"HELLO", device}));
}

PairResult pair_words(const std::string& addr, const std::string& tv,
                      const std::optional<std::vector<std::string>>& reply) {
  if (!reply) return std::unexpected(didnt_answer(tv));
  const auto& f = *reply;
  // The TV's name is its own text: kept as the scan's names are.
  if (f.size() == 3 && f[0] == "OK") return remote::Pair{shown_name(f[2]), f[1], addr};
  if (f.size() >= 2 && f[1] == "code") return std::unexpected(std::string(WRONG_CODE));
  return std::unexpected("The code on " + tv + " ran out. Choose the TV again for a new one.");
}

PairResult pair(const std::string& addr, const std::string& code, const std::string& device, const std::string& tv) {
  auto a = remote::sock::parse(addr);
  if (!a) return std::unexpected(didnt_answer(tv));
  // The same normalised text is dialled and stored in the pair, so `addr_of` can parse it again
  // later.
  const std::string text = remote::sock::text(*a);
  return pair_words(text, tv, ask(text, {"PAIR", code, device}));
}

std::string status_words(const std::optional<std::vector<std::string>>& reply) {
  if (!reply) return "Not answering";
  const auto& f = *reply;
  if (f.empty() || f[0] != "OK") return "Has forgotten this phone";
  // An empty name is how `now_reply` says that nothing plays.
  if (f.size() < 2 || f[1].empty()) return "On, nothing playing";
  std::string out = "Playing ";
  bool first = true;
  // Empty fields are skipped with their separator: "OK", "News", "Weather" reads "Playing News:
  // Weather", and an empty title leaves "Playing News".
  for (size_t i = 1; i < f.size(); ++i) {
    if (f[i].empty()) continue;
    if (!first) out += ": ";
    out += f[i];
    first = false;
  }
  return out;
}

std::string status(const remote::Pair& tv) {
  const auto addr = addr_of(tv);
  if (!addr) return "Not answering";
  return status_words(ask(*addr, {"NOW", tv.key}));
}

bool is_self(std::string_view addr, uint16_t own_port, const std::optional<std::string>& own_host) {
  const size_t colon = addr.rfind(':');
  // The port is compared as text, so with `own_port` 47629 an address ending in ":47630" is kept
  // whatever its host.
  if (colon == std::string_view::npos || addr.substr(colon + 1) != std::to_string(own_port)) return false;
  const std::string_view host = addr.substr(0, colon);
  return host.starts_with("127.") || (own_host && host == *own_host);
}

ScanResult scan(bool check_run, std::optional<uint16_t> own_port) {
  ScanResult found;
  if (check_run) {
    found = remote::scan();
  } else {
    // Outside check runs the test setting is not looked at: always this device's own network.
    remote::Sweep s;
    s.own_address = remote::own_address;
    found = remote::scan(std::move(s));
  }
  if (found && own_port) {
    const std::optional<std::string> own_host = remote::own_address();
    std::erase_if(*found, [&](const remote::Found& f) { return is_self(f.addr, *own_port, own_host); });
  }
  // A TV's name is its own text, up to 4,096 bytes of it: from here on it is the name as shown,
  // by the rule for a phone's name on the TV.
  if (found) {
    for (remote::Found& f : *found) f.name = shown_name(f.name);
    // Sorted after the names are cut and cleaned, so the order matches what the user reads; TVs
    // with equal names keep the scan's order.
    std::stable_sort(found->begin(), found->end(),
                     [](const remote::Found& a, const remote::Found& b) { return a.name < b.name; });
  }
  return found;
}

// ---- the TV's answers

std::vector<std::string> now_reply(const std::optional<ChannelNow>& playing, bool unlocked) {
  if (!playing) return {"OK", "", ""};
  // A locked adult channel still gives its name; only the title is blanked, and the reply keeps
  // its three fields.
  return {"OK", playing->name, playing->adult && !unlocked ? "" : playing->title};
}

PlayReply play_reply(const std::optional<ChannelNow>& channel, bool unlocked) {
  if (!channel) return {{"ERR", "nochannel"}, false};
  // `answer` starts playback only when `play` is true, so a refusal here also keeps the TV's
  // screen as it was.
  if (channel->adult && !unlocked) return {{"ERR", "locked"}, false};
  return {{"OK", channel->name, channel->title}, true};
}

}  // namespace tulvitv::app::remote_ui
