// The Catch Up list of the Watch TV information pane: the channel's past programmes that the
// provider still keeps, newest first, under day headers; each row plays from the start.
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>

#include "app/look/fit.hpp"
#include "app/look/time_format.hpp"
#include "app/kit/focus.hpp"
#include "app/live/info.hpp"
#include "app/live/info_rules.hpp"
#include "app/kit/controls.hpp"
#include "app/menu/menu.hpp"
#include "app/app.hpp"

namespace tulvitv::app {

namespace {

void text_at(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

// The cast matters: `std::toupper` is undefined for negative values, which the bytes of non-ASCII
// text can be where `char` is signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The Catch Up list of the selected channel.
void App::catchup_list(const Gui& gui, const api::Item& ch) {
  // The one-channel listing, asked for once.
  want_epg(ch.id);
  ImGui::BeginGroup();
  channel_head(ch);
  ImGui::EndGroup();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 12);

  const int64_t now = store::now_ms() / 1000;
  const std::span<const api::Programme> guide = progs(ch.id);
  const auto lit = catalog.listings.find(ch.id);
  const std::vector<api::Programme> rows =
      live::catchup_rows(guide, lit == catalog.listings.end() ? nullptr : &lit->second, ch.archive_days, now);
  if (rows.empty()) {
    const bool loading = catalog.listings_asked.contains(ch.id) && !progs_known(ch.id);
    look::push_font(look::med(15));
    ImGui::PushStyleColor(ImGuiCol_Text, look::faint().vec4());
    ImGui::TextUnformatted(loading ? "Loading guide\xE2\x80\xA6" : "No earlier shows to replay yet.");
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // No row is left to hold the focus, so the note for the channel list is cleared before leaving
    // early.
    live.catchup_focus.reset();
    return;
  }

  ImGuiWindow* win = ImGui::GetCurrentWindow();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float w = ImGui::GetContentRegionAvail().x;
  const float visible = win->InnerRect.GetHeight();
  // Without vertical spacing the rows touch, so a row takes exactly `CATCHUP_ROW`, the height
  // `catchup_page` divides by.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  // Ids and positions are gathered while drawing, because a page key may move the focus to a row
  // that comes later in the loop.
  std::vector<ImGuiID> ids(rows.size());
  std::vector<float> tops(rows.size());
  std::optional<size_t> focused, chosen;
  std::string last_day;
  const look::Font time_f = look::cond(15), title_f = look::med(15);
  ImGui::PushID("catchup");
  for (size_t i = 0; i < rows.size(); ++i) {
    const api::Programme& p = rows[i];
    const std::string day = day_label(p.start, now);
    // The rows run from newest to oldest, so a day's shows stand together and a change of label is
    // enough to start a new header.
    if (i == 0 || day != last_day) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // The badge starts 28 above the header's lower edge, which leaves 2 free above the first and
      // 16 above later ones to set the days apart.
      const float hh = i == 0 ? 30 : 44;
      ImGui::Dummy(ImVec2(w, hh));
      kit::bug(dl, ImVec2(at.x, at.y + hh - 28), upper(day), look::panel2(), look::dim());
      last_day = day;
    }
    // Taken after a header, so scrolling to this position shows the row itself.
    tops[i] = ImGui::GetCursorPosY();
    const std::string time = fmt_time(p.start);
    ImGui::PushID(static_cast<int>(i));
    const kit::Response r = kit::sense(ImGui::GetID("row"), ImVec2(w, live::CATCHUP_ROW));
    ImGui::PopID();
    ids[i] = r.id;
    kit.access_labels[r.id] = live::catchup_label(p.title, day, time);
    if (r.focused) focused = i;
    if (r.visible) {
      if (r.hovered || r.focused) dl->AddRectFilled(r.min, r.max, look::panel2().u32(), 4);
      if (r.ring()) kit::inner_rect(dl, r.min, r.max, look::text().u32(), 4, 2);
      const float cy = (r.min.y + r.max.y) / 2;
      text_at(dl, time_f, r.min.x + 8, cy, look::faint(), time);
      text_at(dl, title_f, r.min.x + 84, cy, look::text(), look::fit(p.title, title_f, r.max.x - (r.min.x + 84) - 8));
    }
    if (r.hovered) ImGui::SetTooltip("Play from the start");
    // Only noted here; playing waits until the loop is done and the pushed id and spacing are
    // popped.
    if (r.clicked) chosen = i;
  }
  ImGui::PopID();
  ImGui::PopStyleVar();

  // The channel list leaves the page keys to this list while one of its rows holds the focus.
  if (focused) live.catchup_focus = ids[*focused];
  else live.catchup_focus.reset();
  const auto [pg_up, pg_down] = page_key();
  // Both page keys together cancel out. Paging also needs a focused row to count from, and waits
  // while a menu is open or the keys are in use elsewhere.
  if (focused && pg_up != pg_down && live_gate_clear() && !menu::open() && keys_free()) {
    const size_t t = live::catchup_page(*focused, rows.size(), visible, pg_down);
    kit::give_focus(ids[t], win);
    // Focus and scroll move together, using the target's position from this frame.
    ImGui::SetScrollY(kit::scroll_to_show(ImGui::GetScrollY(), tops[t], live::CATCHUP_ROW, visible));
  }
  if (chosen) play_timeshift(gui, ch, rows[*chosen]);
}

}  // namespace tulvitv::app
