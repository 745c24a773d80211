#pragma once
// What the user asked for, as a value for the dispatcher, and the decisions the dispatcher and
// the parental gate make about it. The application object carries out what is left (playing,
// queues, shuffle, toasts, the PIN prompt); everything decided here needs no window.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/catalog/catalog.hpp"
#include "app/catalog/lookups.hpp"
#include "app/play/play.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

struct Action {
  // Show a live channel group ("__all", "__fav", "__recent" or a category id).
  struct OpenGroup {
    std::string group;
    bool operator==(const OpenGroup&) const = default;
  };
  // Choose the category of a film or series list.
  struct ChooseCategory {
    api::Kind kind = api::Kind::Movie;
    std::string id;
    bool operator==(const ChooseCategory&) const = default;
  };
  struct Play {
    PlayReq req;
    bool operator==(const Play&) const = default;
  };
  // Open these together (multiscreen, a queued group).
  struct PlayQueue {
    std::vector<PlayReq> reqs;
    bool operator==(const PlayQueue&) const = default;
  };
  struct OpenDetails {
    api::Kind kind = api::Kind::Movie;
    int64_t id = 0;
    bool operator==(const OpenDetails&) const = default;
  };
  struct StartShuffle {
    int64_t series_id = 0;
    bool operator==(const StartShuffle&) const = default;
  };
  struct LeaveKids {
    bool operator==(const LeaveKids&) const = default;
  };
  // Send a live channel to the first paired television.
  struct PlayOnTv {
    int64_t channel_id = 0;
    bool operator==(const PlayOnTv&) const = default;
  };

  using Variant =
      std::variant<OpenGroup, ChooseCategory, Play, PlayQueue, OpenDetails, StartShuffle, LeaveKids, PlayOnTv>;
  Variant v;

  bool operator==(const Action&) const = default;
};

// Whether a play request reaches adult content (the refusal text is `NOT_IN_KIDS`): by its
// recently-watched record, else its resume point; a request carrying neither counts as adult.
bool req_adult(const CatalogState& st, const store::Store& s, const PlayReq& r);
// The dispatcher's Kids check: true when Kids mode is on and the action would reach adult
// content (or content not allowed for kids). Leaving Kids mode is never refused. The parental
// gate in front of the dispatcher is `gate` (app/play/play.hpp).
bool kids_refuses(const CatalogState& st, const store::Store& s, const Action& a);

// What the application object still has to do after `dispatch`.
enum class Followup : uint8_t {
  None,        // done (or refused: see `Dispatched::refused`)
  Play,        // `App::play` with the action's request
  PlayQueue,   // save progress, end shuffle, drop a pending shuffle start, queue, repaint
  Shuffle,     // `App::start_shuffle` with the series id
  LeaveKids,   // `App::set_kids (false)`: `set_kids`, then save and go Home
  Details,     // the details window opened on a title: forget its remembered state
  PlayOnTv,    // `App::play_on_tv` with the channel
};
struct Dispatched {
  bool refused = false;  // toast `NOT_IN_KIDS`, nothing else changes
  Followup followup = Followup::None;
};
// The dispatcher's own share: the Kids check, then the choices that live in the catalogue state
// (group, category, details window with its details request).
Dispatched dispatch(CatalogState& st, const store::Store& s, const Action& a,
                    const std::optional<api::Account>& account, const DemoDetails* demo);

}  // namespace tulvitv::app
