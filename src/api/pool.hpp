#pragma once
// The provider worker pool: every blocking piece of provider work runs here, never on the UI
// thread. The UI puts one `Req` into the request channel; a free worker takes it, may first send a
// saved copy of the answer (`saved_first`), performs it (`handle`), sends the `Resp` into the reply
// channel and asks the GUI for a repaint after every reply. The UI drains the replies without
// waiting, once per frame.
#include <any>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <variant>
#include <vector>

#include "api/channel.hpp"
#include "api/savedguide.hpp"
#include "api/types.hpp"

namespace tulvitv::events {
struct Schedule;
}

namespace tulvitv::api {

// One unit of work. Every variant that talks to a provider carries its own copy of the account,
// so a request in flight keeps working with it after the user signs in elsewhere.
struct Req {
  struct Login {
    Account account;
  };
  struct Guide {
    Account account;
  };
  struct Catalog {
    Account account;
    Kind kind = Kind::Live;
  };
  // `Series` asks for series details, any other kind for film details.
  struct Details {
    Account account;
    Kind kind = Kind::Movie;
    int64_t id = 0;
  };
  struct Listing {
    Account account;
    int64_t stream_id = 0;
    int64_t limit = 200;
  };
  // (channel name, category name) pairs without guide data, and a partner account when present.
  struct SharedGuide {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::optional<Account> account;
  };
  struct Events {};

  using Variant = std::variant<Login, Guide, Catalog, Details, Listing, SharedGuide, Events>;
  Variant v;
};

struct CatalogLists {
  std::vector<Category> categories;
  std::vector<Item> items;

  bool operator==(const CatalogLists&) const = default;
};

// One outcome. Failures travel as texts for the user inside the variant. Replies carry the
// identifying parts of their request.
struct Resp {
  struct Login {
    std::expected<UserInfo, std::string> result;
    Account account;
  };
  // The lists come shared (`share_lists` ran on the worker): the receiver only swaps them in.
  struct Guide {
    std::expected<SharedLists, std::string> result;
  };
  struct Catalog {
    std::expected<CatalogLists, std::string> result;
    Kind kind = Kind::Live;
    // What the receiver makes of the lists, made on the worker by the pool's `Ready` hook (see
    // `spawn`); empty without one. The hook may have moved the lists in here.
    std::any ready;
  };
  struct Details {
    std::expected<api::Details, std::string> result;
    Kind kind = Kind::Movie;
    int64_t id = 0;
  };
  // Possibly empty; this reply has no error.
  struct Listing {
    std::vector<Programme> programmes;
    int64_t stream_id = 0;
  };
  // Channel name → programmes, shared on the worker; possibly empty, never an error.
  struct SharedGuide {
    SharedLists guide;
  };
  // The schedule is shared, not copied: it is large and read-only once made.
  struct Events {
    std::expected<std::shared_ptr<const events::Schedule>, std::string> result;
  };

  using Variant = std::variant<Login, Guide, Catalog, Details, Listing, SharedGuide, Events>;
  Variant v;
};

using Repaint = std::function<void()>;
// Called on the worker with every catalogue reply (the saved copy too) just before it is sent,
// so that what the receiver does with the lists is done off the receiver's thread.
using Ready = std::function<void(Resp::Catalog&)>;

// Starts `n` workers behind a new request channel and reply channel. The caller keeps the request
// sender and the reply receiver; dropping the sender ends idle workers; dropping the receiver
// stops every transfer the workers have in flight (within about a second), and a worker then
// ends without starting any queued request. The workers are the process's threads
// (`platform::start_thread`): the exit path waits for them. `repaint` is called from worker
// threads after every reply and must be safe to call from any thread.
std::pair<Sender<Req>, Receiver<Resp>> spawn(Repaint repaint, size_t n, Ready ready = {});
inline constexpr size_t kWorkers = 12;

// The saved copy to deliver before the request is performed; reads caches only.
std::optional<Resp> saved_first(const Req& req);
// Performs the request; always gives a reply.
Resp handle(Req req);
// The reply to `req` when its work could not be done: `text` as the failure of every reply that
// carries one; an empty listing or shared guide otherwise.
Resp failed(const Req& req, std::string_view text);
// `r` (a failure reply) with its failure text replaced by `text`.
Resp failed(Resp r, std::string_view text);

// The texts the user sees when a request's work stopped on its own fault rather than the
// provider's: memory ran out (an answer far larger than this machine can hold), or anything else.
inline constexpr std::string_view kOutOfMemory =
    "TulviTV ran out of memory reading the server's answer. Close other programs and try again.";
inline constexpr std::string_view kWorkFailed = "TulviTV couldn't read the server's answer. Try again.";

// Process-wide markers, never reset while the program runs.
// The kinds whose first catalogue request this process has handled.
struct SnapshotUsed {
  std::mutex m;
  std::vector<Kind> kinds;
};
extern SnapshotUsed SNAPSHOT_USED;
// Set by the first guide request of the process.
extern std::atomic<bool> GUIDE_ASKED;

// Tests only: empties both markers.
void reset_markers();

}  // namespace tulvitv::api
