// The channel menus' and the player's record entry, and the record sub-menu, over the recorder.
#include <imgui.h>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/myrecs/myrecs.hpp"
#include "localrec/schedules.hpp"

namespace tulvitv::app::myrecs {

// Offers recordings for a channel and passes the viewer's choice to the recorder, showing its
// answer as a toast. Both functions give up early without a recorder or a signed-in account. One
// handles a single guide programme: it returns the label to show and records only when `act` is
// set, so a caller can ask for the label on each draw. The other draws the whole record sub-menu
// and acts after its loop. Programme times are in seconds and the recorder takes milliseconds,
// hence the factors of 1000.
std::optional<std::string> record_show(App& app, const Gui& gui, const api::Item& channel,
                                       const api::Programme& programme, bool act) {
  if (!app.recs.recorder) return std::nullopt;
  const bool adult = app.item_adult(api::Kind::Live, channel);
  auto account = app.account();
  if (!account) return std::nullopt;
  // While adult content is locked, an adult channel offers no recording.
  if (adult && !app.catalog.unlocked) return std::nullopt;
  auto label = localrec::guide_label(*app.recs.recorder, programme.start * 1000, programme.stop * 1000);
  if (!label) return std::nullopt;
  if (act)
    app.toast(gui, localrec::record_programme(*app.recs.recorder, *account, channel.id, channel.name, programme.title.str(),
                                              programme.start * 1000, programme.stop * 1000, adult));
  // Read before any recording was made, so on the acting call it still describes the earlier
  // state.
  return label;
}

}  // namespace tulvitv::app::myrecs

namespace tulvitv::app::myrecs {

bool record_entries(App& app, const Gui& gui, const api::Item& channel) {
  auto account = app.account();
  if (!app.recs.recorder || !account) return false;
  const bool adult = app.item_adult(api::Kind::Live, channel);
  std::optional<std::pair<std::string, int64_t>> on_now;
  // The title is copied and the end scaled, so a stop of 5,400 s is kept as 5,400,000 ms.
  if (const api::Programme* p = app.now_next(channel.id).now) on_now = std::pair{p->title, p->stop * 1000};
  const localrec::RecordMenu menu = localrec::record_menu(*app.recs.recorder, channel.name, on_now);
  // A notice replaces the entries altogether, and false tells the caller that nothing was picked.
  if (menu.notice) {
    look::note_text(*menu.notice);
    ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320);
    ImGui::TextUnformatted(menu.notice->c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    return false;
  }
  // Points into `menu.entries`, which stays unchanged until the function returns.
  const localrec::MenuEntry* picked = nullptr;
  ImGui::PushID("record-entries");
  for (const auto& e : menu.entries) {
    look::note_text(e.label);
    // The record dot of "This Show" is the kit's red.
    const bool show = e.yields;
    if (show) ImGui::PushStyleColor(ImGuiCol_Text, kit::RECORD_RED.vec4());
    const bool clicked = kit::selectable(e.label, false, ImGuiSelectableFlags_DontClosePopups);
    if (show) ImGui::PopStyleColor();
    focus::item();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", e.hover.c_str());
    if (clicked) picked = &e;
  }
  ImGui::PopID();
  if (!picked) return false;
  // With no programme on now, 0 is passed as its end.
  app.toast(gui, localrec::record_pick(*app.recs.recorder, *account, channel.id, channel.name, adult, *picked,
                                       on_now ? on_now->second : 0));
  return true;
}

}  // namespace tulvitv::app::myrecs
