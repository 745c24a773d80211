#pragma once
// The programme guide's pieces for one frame: what `App::guide` (app/guide/screen.cpp) hands the
// rows (rows.cpp), the strips (strip.cpp) and the controls (controls.cpp), and the entries it keeps
// in the temporary memory between frames.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/types.hpp"
#include "app/guide/rules.hpp"
#include "app/guide/state.hpp"
#include "app/live/live.hpp"

struct ImGuiWindow;

namespace tulvitv::app {
class App;
struct Gui;
struct GroupRow;
}  // namespace tulvitv::app

namespace tulvitv::app::guide {

// The toolkit's per-id memory key of "the guide was drawn last frame".
inline constexpr const char* SHOWN_KEY = "guide-shown";


// One frame of the rows.
struct Frame {
  Window win;
  bool portrait = false;
  bool sideways = false;
  const ItemView* list = nullptr;
  std::optional<size_t> current;        // the current channel's row
  float pitch = 60;
  bool left = false, right = false;      // the arrows this frame
  std::optional<FocusAsk> ask;           // the focus wish taken this frame
  // Outcomes, acted on after the rows.
  std::optional<api::Item> watch;
  std::optional<std::pair<api::Item, api::Programme>> catchup, options;
};

// The widget ids of a row's channel cell and of a programme cell, in the rows area `rows_win`.
ImGuiID channel_cell_id(ImGuiWindow* rows_win, int64_t stream_id);
ImGuiID programme_cell_id(ImGuiWindow* rows_win, int64_t stream_id, int64_t start);

// The rows area: a scroll area that lays out only the rows in view; writes the outcomes, the
// focus entries, the selected programme, `live_channel`, `guide_offset` and `row_focus`.
// `scroll_to`: an offset the area takes this frame. Gives the rows area's visible height.
float rows(App& app, const Gui& gui, Frame& f, std::optional<float> scroll_to);
// The detail strip of `sel` across the available width.
void strip(App& app, const Frame& f, const Selected& sel);
// The time header at the cursor: its bottom edge and, sideways, the rectangle of the compact steps
// in its channel column (the back key's target).
struct HeaderOut {
  float bottom = 0;
  std::optional<Rect> steps;
};
HeaderOut header(App& app, const Frame& f);
// The now badge over the header whose bottom edge is at `bottom`.
void now_badge(const Frame& f, float bottom);
// The wide layout's group combo box and its steps; the portrait dropdown. Writes a pick into
// `picked`; gives the control's widget id.
ImGuiID group_control(App& app, live::Geometry g, const std::vector<GroupRow>& groups,
                      std::optional<std::pair<std::string, bool>>& picked);

// The guide for one frame inside the router's area (screen `Guide`, screen.cpp).
void grid(App& app, Gui& gui);
// Earlier, Now and Later as labelled buttons, each at least `min_w` wide (controls.cpp).
void steps(App& app, float min_w);
// The options popup's content for one frame; true when an action was taken (options.cpp).
bool options(App& app, const Gui& gui, const api::Item& channel, const api::Programme& p, int64_t now, bool sideways);

}  // namespace tulvitv::app::guide
