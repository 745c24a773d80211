#pragma once
// What the programme guide (the Full Guide mode of Watch TV, app/guide) keeps for the run. The
// App holds one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "api/types.hpp"
#include "app/kit/ids.hpp"

namespace tulvitv::app::guide {

// A focus wish for the next frame: the channel's cell, or (with a time) the programme there.
struct FocusAsk {
  int64_t stream_id = 0;
  std::optional<int64_t> t;
  bool operator==(const FocusAsk&) const = default;
};
// Where the focus stood this frame: the row and, on a programme, its visible start.
struct FocusSpot {
  size_t row = 0;
  std::optional<int64_t> t;
  bool operator==(const FocusSpot&) const = default;
};
// The programme the detail strip describes.
struct Selected {
  int64_t stream_id = 0;
  api::Programme p;
};
// The current channel's position in the shown list, kept while the list and the channel stay
// the same, so that a list of 200,000 channels is not searched every frame.
struct CurrentRow {
  const void* list = nullptr;
  std::optional<int64_t> channel;
  std::optional<size_t> row;
};

struct State {
  // The window's offset from its default, in 30-minute slots: kept for the run, never saved.
  int64_t guide_offset = 0;
  // The programme whose options popup shows: (stream id, programme); written by the rows.
  std::optional<std::pair<int64_t, api::Programme>> guide_target;
  // The guide's clock in seconds since 1970; empty means the wall clock. Tests set it.
  std::function<int64_t()> guide_now;
  // The current channel's row in the shown list, as last found.
  CurrentRow guide_row;
  // The group the guide last drew; another one (or a new entry) forgets the selection.
  std::optional<std::string> guide_group_seen;
  // The programme the detail strip describes, chosen by the rows; forgotten on entry or a group change.
  std::optional<Selected> guide_selected;
  // The rows' focus wish for the next frame, and where the focus stood this frame; each taken once.
  std::optional<FocusAsk> guide_ask;
  std::optional<FocusSpot> guide_spot;
  // The cell that opened the options popup, where the focus returns when it closes.
  std::optional<kit::Spot> guide_opener;
  // The toolkit's frame count when the group box last drew its list open (-1: never). The
  // toolkit closes that list on Escape before the next frame is drawn; the box still owes that
  // Escape the list's answer.
  int group_list_frame = -1;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::guide
