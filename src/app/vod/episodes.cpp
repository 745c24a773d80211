// The details window's seasons and episodes: the season choice, the chips, and the episode rows
// with their states, menus and hover texts.
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/menu/menu.hpp"
#include "app/vod/details.hpp"
#include "app/vod/vod.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

// Lays out a season picker and, below it, one row for each episode of the chosen season.
// catalog.details_season holds the choice from frame to frame: the picker writes it and the row
// lookup reads it afterwards, so a season clicked now already shows its episodes in this frame.
// Each row looks up its saved progress by key, draws its state and puts a click or menu pick into
// the frame record instead of acting on it. The text helper centres a line of text on a given
// height, which keeps differently sized fonts level within a row.
void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

}  // namespace

void App::details_seasons(const api::Item& item, const api::Details& d, const vod::DetailsGeo& geo,
                          const store::Resume* latest, vod::DetailsFrame& fr) {
  if (d.seasons.empty()) {
    look::push_font(look::med(15));
    ImGui::PushStyleColor(ImGuiCol_Text, look::faint().vec4());
    ImGui::TextUnformatted("No episodes listed.");
    ImGui::PopStyleColor();
    ImGui::PopFont();
    return;
  }
  // An empty result leaves the stored season alone. This has to run before the chips, which
  // compare each season with the stored one to mark the current chip.
  if (auto s = vod::season_choice(catalog.details_season, d.seasons, latest)) catalog.details_season = *s;
  ImGui::Dummy(ImVec2(0, 0));  // 8 points: the item spacing

  // Chips.
  if (geo.portrait || geo.sideways) {
    std::vector<std::string> labels;
    std::optional<size_t> chosen;
    for (size_t i = 0; i < d.seasons.size(); ++i) {
      labels.push_back(fmt::format("Season {}", d.seasons[i].first));
      // Testing !chosen keeps the first of two seasons with the same number, the same one the
      // episode lookup below stops at.
      if (d.seasons[i].first == catalog.details_season && !chosen) chosen = i;
    }
    if (auto hit = vod::chip_strip("details_seasons", labels, chosen)) catalog.details_season = d.seasons[*hit].first;
  } else {
    const float x0 = ImGui::GetCursorScreenPos().x;
    const float right = x0 + ImGui::GetContentRegionAvail().x;
    float x = x0, y = ImGui::GetCursorScreenPos().y, row_h = 0;
    const look::Font f = look::med(16);
    ImGui::PushID("season-chips");
    for (const auto& [season, eps] : d.seasons) {
      const std::string label = fmt::format("Season {}", season);
      const float w = look::text_w(label, f) + 28;
      // Wraps to a new line when the chip would pass the right edge. With 300 points and chips 90
      // wide, chips start at 0, 96 and 192; the fourth would end at 378 and moves down. The x > x0
      // test lets a chip wider than the whole line stay where it is instead of leaving an empty
      // line above it.
      if (x > x0 && x + w > right) {
        x = x0;
        y += row_h + 6;
      }
      ImGui::SetCursorScreenPos(ImVec2(x, y));
      const kit::Response r = vod::season_chip(label, season == catalog.details_season);
      if (r.clicked) catalog.details_season = season;
      x += w + 6;
      row_h = std::max(row_h, r.max.y - r.min.y);
    }
    ImGui::PopID();
    // The chips were placed by hand, so the cursor is put below the last line, and the empty item
    // makes ImGui count that space as used.
    ImGui::SetCursorScreenPos(ImVec2(x0, y + row_h));
    ImGui::Dummy(ImVec2(0, 0));
  }

  // The chosen season's episodes.
  const std::vector<api::Episode>* eps = nullptr;
  for (const auto& s : d.seasons)
    if (s.first == catalog.details_season) {
      eps = &s.second;
      break;
    }
  // A season without episodes ends here, before any child window or style is pushed.
  if (!eps || eps->empty()) return;
  const float row_h = geo.portrait ? 60.0f : (look::PHONE || look::SIDEWAYS) ? 55.2f : 48.0f;
  const bool boxed = !geo.portrait && !geo.sideways;
  if (boxed) {
    const float max_h = geo.narrow ? 200.0f : 300.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // The box is as tall as its rows up to the cap: under a cap of 200, four rows of 48 take 192
    // and fit whole, while five need 240 and scroll. ImGui wants EndChild for each BeginChild,
    // whatever it returns, hence the matching test of boxed at the end.
    ImGui::BeginChild("details-episodes", ImVec2(0, std::min(max_h, row_h * static_cast<float>(eps->size()))), false,
                      ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
  }
  // Without the zero spacing the rows would need more than row_h each and overflow the height
  // worked out above. The visible gap between rows comes from the 2-point inset of the highlight.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  // Fetched after BeginChild, so in the boxed layout this is the child's list and the rows are
  // clipped to the box.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const look::Font num_f = look::cond(18), title_f = look::med(16), dur_f = look::cond(15);
  for (const api::Episode& e : *eps) {
    const std::string key = vod::episode_key(item.id, e.id);
    const store::Resume* r = nullptr;
    for (const store::Resume& x : store.resumes)
      if (x.key == key) {
        r = &x;
        break;
      }
    const vod::EpisodeState st = vod::episode_state(r);
    // Scopes the widget id to the episode, since every row uses the same "episode" name.
    ImGui::PushID(static_cast<int>(e.id));
    const kit::Response row = kit::sense(ImGui::GetID("episode"), ImVec2(ImGui::GetContentRegionAvail().x, row_h));
    if (row.visible) {
      const ImVec2 imin(row.min.x, row.min.y + 2), imax(row.max.x, row.max.y - 2);
      if (row.hovered || row.focused) {
        dl->AddRectFilled(imin, imax, look::panel2(), 4);
        kit::inner_rect(dl, imin, imax, look::text(), 4, row.focused ? 2.0f : 1.0f);
      }
      const float cy = (row.min.y + row.max.y) / 2, L = row.min.x, R = row.max.x;
      text_mid(dl, num_f, L + 12, cy, look::faint(), fmt::format("E{}", e.episode_num));
      const std::string text = vod::episode_text(e);
      const std::string dur = e.duration.empty() ? std::string() : vod::human_duration(e.duration);
      if (geo.portrait) {
        // The title gets what is left between its start and the right margin, less 28 for the
        // tick: a row 360 wide leaves 360 - 12 - 64 - 28 = 256.
        text_mid(dl, title_f, L + 64, cy - 11, look::text(), look::fit(text, title_f, std::max(R - 12 - (L + 64) - 28, 0.0f)));
        float x = L + 64;
        if (!dur.empty()) {
          text_mid(dl, dur_f, x, cy + 12, look::dim(), dur);
          x += look::text_w(dur, dur_f) + 12;
        }
        if (st.kind == vod::EpisodeState::Kind::Watched)
          look::icon(dl, ImVec2(R - 20, cy), look::Icon::Tick, look::dim());
        else if (st.kind == vod::EpisodeState::Kind::InProgress)
          kit::progress_bar(dl, ImVec2(x, cy + 12 - 1.5f), ImVec2(x + 64, cy + 12 + 1.5f), st.fraction);
      } else {
        // The 150 points kept free hold the duration, which ends at R - 92, and the progress bar,
        // which starts at R - 76.
        text_mid(dl, title_f, L + 64, cy, look::text(), look::fit(text, title_f, std::max(R - (L + 64) - 150, 0.0f)));
        if (st.kind == vod::EpisodeState::Kind::Watched)
          look::icon(dl, ImVec2(R - 20, cy), look::Icon::Tick, look::dim());
        else if (st.kind == vod::EpisodeState::Kind::InProgress)
          kit::progress_bar(dl, ImVec2(R - 76, cy - 1.5f), ImVec2(R - 12, cy + 1.5f), st.fraction);
        if (!dur.empty()) text_mid(dl, dur_f, R - 92 - look::text_w(dur, dur_f), cy, look::dim(), dur);
      }
      if (row.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    // Stands outside the visible branch, so a focused row that is scrolled out of view is handled
    // too.
    if (shell.tv_layout && row.focused) tv_follow();
    // The order counts: index 0 plays from the beginning and the other entry downloads.
    static const std::vector<std::string> MENU{"Play from the Beginning", "Download This Episode"};
    if (menu::wanted(row))
      if (auto pick = menu::menu(row, vod::episode_text(e), MENU)) {
        if (*pick == 0) {
          fr.play = vod::EpisodePick{catalog.details_season, e};
          fr.from_start = true;
        } else {
          fr.download = vod::EpisodePick{catalog.details_season, e};
        }
      }
    vod::hover_text(row, vod::episode_hover(st));
    // Comes after the menu, so a plain click has the last word on from_start.
    if (row.clicked) {
      fr.play = vod::EpisodePick{catalog.details_season, e};
      fr.from_start = false;
    }
    ImGui::PopID();
  }
  // Popped before EndChild because it was pushed inside the child, and ImGui expects each window
  // to leave the style stack as it found it.
  ImGui::PopStyleVar();
  if (boxed) ImGui::EndChild();
}

}  // namespace tulvitv::app
