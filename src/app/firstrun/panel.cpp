// The first-run panel: title, the market row with "Not Your Area?", the grid of channel tiles to
// star, and "Done" / "Skip". It only reports what the user asked; the step acts on it.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "app/firstrun/rules.hpp"
#include "app/firstrun/screen.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/sheet.hpp"
#include "app/live/info.hpp"
#include "app/kit/controls.hpp"
#include "app/mytv/mytv.hpp"
#include "platform/env.hpp"

namespace tulvitv::app {

namespace {

// Outline of a tile that is not starred, focused or hovered.
constexpr look::Color UNSTARRED{105, 105, 105, 36};

// The id is hashed with the current window's ID stack, so it matches only when asked for inside
// the grid's child window. Keying it on the channel, not the position, lets the remembered focus
// follow a channel when the list changes.
ImGuiID tile_id(int64_t channel) {
  const std::string key = "firstrun-tile-" + std::to_string(channel);
  return ImGui::GetID(key.c_str());
}

// The name in at most two lines of `width`, the second closed by "…" when the rest is cut.
std::vector<std::string> two_lines(std::string_view name, const look::Font& f, float width) {
  const auto lines = live::wrap_lines(name, f, width);
  std::vector<std::string> out;
  if (lines.empty()) return out;
  out.push_back(look::fit(lines[0], f, width));
  if (lines.size() == 2) out.push_back(look::fit(lines[1], f, width));
  if (lines.size() > 2) {
    // `rest` runs from the start of the second line to the end of the whole name, so `fit` sees
    // everything that is left and has something to cut. This needs the wrapped lines to be views
    // into `name`; with copies the pointer subtraction would be meaningless.
    const std::string_view rest(lines[1].data(), static_cast<size_t>(name.data() + name.size() - lines[1].data()));
    out.push_back(look::fit(rest, f, width));
  }
  return out;
}

}  // namespace

// Draws the panel and reports this frame's requests.
firstrun::Asks firstrun::panel(App& app, Gui& gui) {
  firstrun::Asks asks;
  // Everything below dereferences `first_run.firstrun` unchecked and relies on this return.
  if (!app.first_run.firstrun) return asks;
  const float W = gui.screen.width(), H = gui.screen.height();
  const bool narrow = H > W && W < 900;
  const bool phone = look::PHONE, sideways = look::SIDEWAYS;
  const bool phone_env = platform::env().get("KESTO_PHONE").has_value();
  const ImVec2 pad = narrow ? ImVec2(14, 14) : sideways ? ImVec2(16, 8) : ImVec2(36, 20);

  ImGui::SetNextWindowPos(ImVec2(gui.screen.min.x, gui.screen.min.y));
  ImGui::SetNextWindowSize(ImVec2(W, H));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, pad);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::bg().vec4());
  const bool open = ImGui::Begin("##firstrun", nullptr,
                                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  // `Begin` has already used these styles. Popping them here, ahead of the early return, keeps the
  // stacks balanced on both paths and keeps the styles off the widgets inside.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  if (!open) {
    // ImGui wants `End` for every `Begin`, even one that returned false.
    ImGui::End();
    return asks;
  }
  // Holds for the rest of the panel; the last `PopStyleVar` before `End` matches it.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));

  // Title and subtitle.
  look::push_font(look::cond(narrow ? 26 : 32));
  ImGui::PushStyleColor(ImGuiCol_Text, look::text().vec4());
  ImGui::TextUnformatted("Pick your favorite channels");
  ImGui::PopStyleColor();
  ImGui::PopFont();
  look::push_font(look::med(15));
  ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
  ImGui::TextUnformatted("Starred channels go to Favorites.");
  ImGui::PopStyleColor();
  ImGui::PopFont();

  // The market row: shown once a market is known and a local station was proposed.
  std::optional<ImGuiID> area_button;
  if (app.first_run.firstrun->any_local && app.first_run.firstrun->market && *app.first_run.firstrun->market < firstrun::MARKETS.size()) {
    const float row_h = phone || sideways ? 46 : 40;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::string line = "Local channels for " + firstrun::MARKETS[*app.first_run.firstrun->market].market_name;
    const look::Font f = look::med(15);
    const ImVec2 ext = look::text_extent(line, f);
    look::draw_text(ImGui::GetWindowDrawList(), f, ImVec2(at.x, at.y + (row_h - ext.y) / 2), look::dim(), line);
    // The button is measured before it is drawn so that it can be centred on the row; one taller
    // than the row starts at the row's top.
    const auto bl = kit::button_layout("Not Your Area?", look::NO_ICON, 0, 1);
    ImGui::SetCursorScreenPos(ImVec2(at.x + ext.x + 12, at.y + std::max(0.0f, (row_h - bl.h) / 2)));
    const kit::Response b = kit::button_k("Not Your Area?", look::NO_ICON, false, 0, 1);
    area_button = b.id;
    asks.menu_owner = b.id;
    if (b.clicked) asks.open_menu = true;
    if (app.first_run.firstrun->markets) {
      std::vector<std::string> labels;
      for (size_t m : *app.first_run.firstrun->markets) labels.push_back(firstrun::MARKETS[m].market_name);
      // The picked index counts menu entries, so it is translated back to an index into `MARKETS`:
      // with `markets` {4, 9}, picking the second entry gives 1 and reports 9.
      if (auto i = menu::picked(b.id, labels); i && *i < app.first_run.firstrun->markets->size())
        asks.chosen = (*app.first_run.firstrun->markets)[*i];
    }
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + std::max(row_h, bl.h)));
    // The text and button were placed by hand; this empty item makes ImGui's layout take in the
    // cursor position set above.
    ImGui::Dummy(ImVec2(0, 0));
  }

  // The grid of tiles.
  mytv::gap(8);
  const float s = phone || sideways ? 1.15f : 1.0f;
  const float avail_w = ImGui::GetContentRegionAvail().x;
  const size_t cols = firstrun::grid_columns(avail_w, phone, phone_env);
  const float tile_h = firstrun::tile_height(phone, sideways, phone_env);
  std::vector<const api::Item*> shown;
  const Catalog* live = app.catalog.catalog(api::Kind::Live);
  // Ids the Live catalogue does not hold are skipped, so rows and columns are counted from
  // `shown`, not from `ids`.
  for (int64_t id : app.first_run.firstrun->ids)
    if (const api::Item* it = live ? live->item(id) : nullptr) shown.push_back(it);
  // Rounds up: 11 tiles in 5 columns give (11 + 4) / 5 = 3 rows. `grid_columns` returns at least
  // 2, so the division is sound.
  const size_t rows = (shown.size() + cols - 1) / cols;
  // Three rows of 56 with two gaps of 10 make 188. The test for zero rows also keeps the unsigned
  // `rows - 1` from wrapping.
  const float content_h = rows ? static_cast<float>(rows) * tile_h + static_cast<float>(rows - 1) * 10 : tile_h;
  // Leaves 40 * s + 18 below for the buttons (58 at normal scale, 64 at 1.15), but never shrinks
  // below one tile.
  const float grid_h =
      std::max(tile_h, std::min(content_h, ImGui::GetContentRegionAvail().y - (40 * s + 18)));
  // A grid that scrolls keeps its tiles clear of the scroll bar.
  const float bar = content_h > grid_h + 0.5f ? ImGui::GetStyle().ScrollbarSize : 0;
  const float col_w = (avail_w - bar - static_cast<float>(cols - 1) * 10) / static_cast<float>(cols);
  // "Done" is drawn after the grid; Down from the last row leads there.
  const ImGuiID done_id = ImGui::GetID("Done");
  const size_t last_row = rows ? rows - 1 : 0;
  // The tiles are placed at computed positions, so the scroll range is set from the computed
  // height.
  ImGui::SetNextWindowContentSize(ImVec2(0, content_h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##firstrun-grid", ImVec2(avail_w, grid_h), false, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // This position already includes the child's scroll offset, so tiles placed from it move as the
  // grid scrolls.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float logo = phone ? 32 : 40;
  const look::Font name_f = look::med(phone ? 15 : 17);
  std::vector<ImGuiID> ids;
  for (size_t i = 0; i < shown.size(); ++i) {
    const api::Item& it = *shown[i];
    const size_t row = i / cols, col = i % cols;
    // With 5 columns, tile 7 lands in row 1, column 2: 2 * (col_w + 10) right and tile_h + 10 down
    // from the origin.
    const ImVec2 min(origin.x + static_cast<float>(col) * (col_w + 10), origin.y + static_cast<float>(row) * (tile_h + 10));
    const ImVec2 max(min.x + col_w, min.y + tile_h);
    const ImGuiID id = tile_id(it.id);
    ids.push_back(id);
    const kit::Response r = kit::sense_rect(id, min, max, true);
    const bool starred = app.first_run.firstrun->ticked.contains(it.id);
    const bool focus = r.ring();
    dl->AddRectFilled(min, max, r.hovered || focus ? look::panel2() : look::panel(), 4);
    // Focus outranks hover, and hover outranks the star colour; a focused or hovered starred tile
    // still shows its filled star.
    if (focus) kit::inner_rect(dl, min, max, look::text(), 4, 2);
    else if (r.hovered) kit::inner_rect(dl, min, max, look::text(), 4, 1);
    else kit::inner_rect(dl, min, max, starred ? kit::STAR_YELLOW : UNSTARRED, 4, 1);
    const float cy = (min.y + max.y) / 2;
    app.logo_at(dl, ImVec2(min.x + 10, cy - logo / 2), ImVec2(min.x + 10 + logo, cy + logo / 2), it.icon, it.name, app.look.palette);
    const float name_x = min.x + 10 + logo + 18;
    // The name keeps clear of the star (centred 18 from the right edge).
    const float name_w = std::min(col_w - logo - 50, max.x - 30 - name_x);
    // The floor of 1 keeps a very narrow tile from passing a zero or negative width to the
    // wrapping.
    const auto lines = two_lines(it.name, name_f, std::max(name_w, 1.0f));
    const float line_h = look::text_extent("Ag", name_f).y;
    float y = cy - line_h * static_cast<float>(lines.size()) / 2;
    for (const auto& l : lines) {
      look::draw_text(dl, name_f, ImVec2(name_x, y), look::text(), l);
      y += line_h;
    }
    look::icon(dl, ImVec2(max.x - 18, cy), starred ? look::Icon::StarFilled : look::Icon::Star,
               starred ? ImU32(kit::STAR_YELLOW) : ImU32(look::faint()));
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (r.focused) {
      mytv::tv_scroll(r);
      // Remembered so that the default focus below can return to this tile.
      app.first_run.firstrun_focus = id;
    }
    if (row == 0 && area_button) mytv::tv_jump(r, Key::ArrowUp, *area_button);
    // With a single row a tile is in both the first and the last row, so it can get both jumps.
    if (row == last_row) mytv::tv_jump(r, Key::ArrowDown, done_id);
    // Only reported: `ticked` is not changed here, so this frame still draws the old star.
    if (r.clicked) asks.toggle = it.id;
  }
  (void)win;
  ImGui::EndChild();

  // The default focus for the remote: the remembered tile while it is shown, else the first.
  if (!ids.empty()) {
    const ImGuiID last = app.first_run.firstrun_focus;
    // The remembered tile may have left the list, so its id is looked up among the tiles just
    // drawn.
    app.kit.focus_next = std::find(ids.begin(), ids.end(), last) != ids.end() ? last : ids.front();
    // On the step's first frame the remote's focus goes there at once (the shell would otherwise
    // hand it to the first widget drawn, "Not Your Area?").
    if (std::exchange(app.first_run.firstrun_enter, false) && app.shell.tv_layout) mytv::tv_jump_to(*app.kit.focus_next);
  }

  // The buttons.
  mytv::gap(8);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 10));
  // On a phone the two buttons share the width less the gap of 10: 362 gives 176 each.
  const float bw = phone ? (ImGui::GetContentRegionAvail().x - 10) / 2 : 140;
  // The label has to stay the one hashed into `done_id`, or Down from the last row loses its
  // target.
  if (kit::button_k("Done", look::NO_ICON, true, bw, 1).clicked) asks.done = true;
  ImGui::SameLine();
  if (kit::button_k("Skip", look::NO_ICON, false, bw, 1).clicked) asks.skip = true;
  ImGui::PopStyleVar();

  ImGui::PopStyleVar();
  ImGui::End();
  return asks;
}

}  // namespace tulvitv::app
