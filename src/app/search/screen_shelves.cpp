// The search screen's shelves: the result shelves with the Live Sports row, one shelf of channel
// cards or posters, the empty-box content with the recent searches, and the keyboard strip.
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/widgets.hpp"
#include "app/menu/menu.hpp"
#include "app/mytv/mytv.hpp"
#include "app/search/rules_page.hpp"
#include "app/search/search.hpp"
#include "app/vod/vod.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

// Draws the shelves of matches, the content of the empty box and the row of tiles over the
// on-screen keyboard. results and start both use shelf, which records the first focusable card and
// any clicked one in the caller's Picks instead of opening it. strip stays outside that path: it
// trades its length, highlight and pick with the keyboard's state and returns the target. Widget
// ids hash the shelf title with the position, so one channel listed on two shelves gets two ids,
// and a title must not be used twice in a frame.
ImGuiID item_id(std::string_view shelf, size_t i) {
  const uint64_t n = i;
  return ImHashData(&n, sizeof n, ImHashStr(shelf.data(), shelf.size(), ImHashStr("search-shelf")));
}

void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

}  // namespace

// The result shelves with the Live Sports row.
void search::results(App& app, Gui& gui, const Lists& l, Picks& picks) {
  auto shelf_of = [&](api::Kind kind, const char* title, const ItemView& items) {
    // An empty list leaves no heading behind, so the first focusable result comes from the first
    // list that has one.
    if (items.empty()) return;
    mytv::heading(title, items.size(), std::nullopt);
    if (items.size() >= search::kShelfNote) {
      look::push_font(look::med(13));
      ImGui::PushStyleColor(ImGuiCol_Text, look::faint().vec4());
      ImGui::TextUnformatted(
          fmt::format("Showing the first {}. Type more to narrow it down.", search::kShelfNote).c_str());
      ImGui::PopStyleColor();
      ImGui::PopFont();
      mytv::gap(4);
    }
    shelf(app, gui, kind, title, std::vector<api::Item>(items.begin(), items.end()), picks);
  };
  shelf_of(api::Kind::Live, "Live channels", l.live);
  shelf_of(api::Kind::Live, "Live now", l.on_now);
  if (!l.games.empty()) {
    mytv::heading("Live Sports", l.games.size(), std::nullopt);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(16, 16));
    const float avail = ImGui::GetContentRegionAvail().x;
    // Adding one gap to the width makes up for the last card having none: 992 points hold three
    // cards, as (992 + 16) / 336 = 3, while 991 hold two. The floor of 1 also keeps i % cols from
    // dividing by zero.
    const size_t cols = look::phone() ? 1 : std::max<size_t>(1, static_cast<size_t>((avail + 16) / (320 + 16)));
    for (size_t i = 0; i < l.games.size(); ++i) {
      if (i % cols) ImGui::SameLine(0, 16);
      kit::Response r = search::game_card(item_id("Live Sports", i), l.games[i], app.shell.tv_layout);
      picks.note_first(r.id);
      if (r.clicked) picks.game = l.games[i];
    }
    ImGui::PopStyleVar();
  }
  shelf_of(api::Kind::Movie, "Movies", l.movies);
  shelf_of(api::Kind::Series, "Series", l.series);
  ImGui::Dummy(ImVec2(0, 16));
}

// One shelf: channel cards (Live) or a sideways row of posters.
void search::shelf(App& app, Gui& gui, api::Kind kind, std::string_view title, std::vector<api::Item> items,
                   Picks& picks) {
  if (kind == api::Kind::Live) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(16, 16));
    const float avail = ImGui::GetContentRegionAvail().x;
    const float area_w = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
    const float card_w = mytv::card_width(area_w, false, look::sideways());
    const size_t cols = look::phone() ? 1 : std::max<size_t>(1, static_cast<size_t>((avail + 16) / (card_w + 16)));
    for (size_t i = 0; i < items.size(); ++i) {
      const api::Item& it = items[i];
      if (i % cols) ImGui::SameLine(0, 16);
      kit::Response r = mytv::channel_card(app, item_id(title, i), it.id, it.name, it.icon, it.num);
      if (r.hovered) ImGui::SetTooltip("Watch");
      picks.note_first(r.id);
      if (app.shell.tv_layout) search::show_with_room(r);
      app.channel_menu(gui, r, it);
      // Copies the item: the vector it sits in dies with this call, while the pick is used after
      // it.
      if (r.clicked) picks.item = std::pair{kind, it};
    }
    ImGui::PopStyleVar();
    return;
  }
  const auto [pw, ph] = mytv::shelf_poster();
  const bool films = kind == api::Kind::Movie;
  // word is the key for the favourites lookup; list_name appears only in the menu text.
  const char* word = films ? "Movie" : "Series";
  const char* list_name = films ? "Watch Later" : "Favorites";
  std::optional<kit::Response> fresh;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
  // Leaves room for the scrollbar whether or not it shows: a 210-point poster and a 14-point
  // scrollbar give 210 + 48 + 14 + 8 = 280.
  ImGui::BeginChild(ImHashStr(title.data(), title.size(), ImHashStr("search-shelf")),
                    ImVec2(ImGui::GetContentRegionAvail().x, ph + 48 + ImGui::GetStyle().ScrollbarSize + 8), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  for (size_t i = 0; i < items.size(); ++i) {
    const api::Item& it = items[i];
    if (i) ImGui::SameLine(0, 20);
    kit::Response r = vod::poster(app.kit.textures, it, pw, ph, false, 0, false, true, true, item_id(title, i));
    if (r.hovered) {
      ImGui::SetTooltip("Open");
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    picks.note_first(r.id);
    // A newly focused poster is brought into view in two steps: this one scrolls just the row,
    // since NoScrollParent keeps the outer windows still, and the outer page follows after
    // EndChild.
    if (app.shell.tv_layout && search::fresh_focus(r)) {
      ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(r.min, r.max),
                          ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY |
                              ImGuiScrollFlags_NoScrollParent);
      fresh = r;
    }
    if (menu::wanted(r)) {
      // Kids mode skips the lookup, so the label then reads "Add to".
      const bool is_fav = !app.store.kids && app.store.has_fav(word, it.id);
      const std::vector<std::string> labels{fmt::format("{} {}", is_fav ? "Remove from" : "Add to", list_name)};
      if (menu::menu(r, it.name, labels)) app.toggle_fav_item(gui, kind, it);
    }
    if (r.clicked) picks.item = std::pair{kind, it};
  }
  ImGui::EndChild();
  if (fresh) search::show_with_room(*fresh);
}

// The empty box: recent searches, channels live now, the newest films and series.
void search::start(App& app, Gui& gui, const ItemView& live, const ItemView& films, const ItemView& series,
                   Picks& picks) {
  // Recent searches.
  if (!app.store.searches.empty() && !app.store.kids) {
    // b is read without a test, which relies on heading returning a response whenever it is given
    // a button.
    auto b = mytv::heading("Recent searches", 0, mytv::HeadingButton{"Clear", look::NO_ICON});
    app.kit.access_labels[b->id] = "Clear";
    std::optional<std::string> chosen;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 10));
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    for (size_t i = 0; i < app.store.searches.size(); ++i) {
      const std::string& q = app.store.searches[i];
      if (i) {
        // The chip is measured before it is drawn: if the last one ends at 500 and this one is 120
        // wide, 500 + 10 + 120 = 630 must not exceed right, else it starts a new row.
        const float w = kit::button_layout(q, uint8_t(look::Icon::Search), 0, 1.0f).w;
        if (ImGui::GetItemRectMax().x + 10 + w <= right) ImGui::SameLine(0, 10);
      }
      const kit::Outside query = kit::outside(q);
      kit::Response chip = kit::button_id(query.id, query.words, uint8_t(look::Icon::Search), false, 0, 1.0f);
      app.kit.access_labels[chip.id] = q;
      if (i == 0) picks.note_first(chip.id);
      if (chip.clicked) chosen = q;
    }
    ImGui::PopStyleVar();
    // Handled after the loop, as clearing inside it would pull the list from under q. Clear wins
    // over a chip.
    if (b->clicked) {
      app.store.searches.clear();
      app.save_store();
    } else if (chosen) {
      // The chosen text fills the box now; in the TV layout the flag hands focus to its first
      // result on the next frame.
      set_query(app, *chosen, true);
    }
  }
  // Live now, the newest films and series.
  if (!live.empty()) {
    mytv::heading("Live now", 0, std::nullopt);
    // Bounded by the list's length, so begin + n below never passes its end.
    const size_t n = std::min(live.size(), search::live_now_shown(look::phone(), ImGui::GetContentRegionAvail().x));
    shelf(app, gui, api::Kind::Live, "Live now", std::vector<api::Item>(live.begin(), live.begin() + long(n)), picks);
  }
  if (!films.empty()) {
    mytv::heading("Recently added movies", 0, std::nullopt);
    shelf(app, gui, api::Kind::Movie, "Recently added movies", std::vector<api::Item>(films.begin(), films.end()), picks);
  }
  if (!series.empty()) {
    mytv::heading("Recently added series", 0, std::nullopt);
    shelf(app, gui, api::Kind::Series, "Recently added series", std::vector<api::Item>(series.begin(), series.end()), picks);
  }
  ImGui::Dummy(ImVec2(0, 16));
}

// The strip of result tiles over the on-screen keyboard; the target of the row it activated.
std::optional<search::Go> search::strip(App& app, std::vector<Row> rows) {
  // The strip is keyed from the on-screen keyboard: it tells the keyboard how many tiles there are
  // and takes its focus and pick.
  app.keyboard.osk.strip_len = rows.size();
  // The rows may have shrunk since the last frame: a highlight of 5 with 3 rows becomes 2, and
  // with no rows there is none.
  app.keyboard.osk.strip_focus = search::strip_clamp(app.keyboard.osk.strip_focus, rows.size());
  // Emptied as it is read, so one pick is acted on once and not again next frame.
  const std::optional<size_t> pick = std::exchange(app.keyboard.osk.strip_pick, std::nullopt);
  if (!rows.empty()) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("##search-strip", ImVec2(ImGui::GetContentRegionAvail().x, 58 + ImGui::GetStyle().ScrollbarSize),
                      false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const look::Font tf = look::med(16), sf = look::med(13);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i) ImGui::SameLine(0, 10);
      const ImVec2 a = ImGui::GetCursorScreenPos();
      const ImVec2 b(a.x + 200, a.y + 58);
      // A tile only reserves space and takes no mouse or key input; highlight and pick come from
      // the keyboard's state.
      ImGui::Dummy(ImVec2(200, 58));
      const bool lit = app.keyboard.osk.strip_focus == i;
      if (lit) {
        dl->AddRectFilled(a, b, look::text(), 4);
        ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(a, b), ImGuiScrollFlags_KeepVisibleEdgeX);
      } else {
        dl->AddRectFilled(a, b, look::panel(), 4);
        kit::inner_rect(dl, a, b, look::Color{69, 69, 69, 24}, 4, 1);
      }
      // 176 is the tile's 200 less 12 at each side.
      text_mid(dl, tf, a.x + 12, a.y + 19, lit ? look::bg() : look::text(), look::fit(rows[i].title, tf, 176));
      text_mid(dl, sf, a.x + 12, a.y + 40, lit ? look::bg() : look::dim(), look::fit(rows[i].subtitle, sf, 176));
    }
    ImGui::EndChild();
    mytv::gap(6);
  }
  // The pick is not clamped as the highlight is: index 4 with 3 rows opens nothing. rows is this
  // function's own, so the target is copied out.
  if (pick && *pick < rows.size()) return rows[*pick].go;
  return std::nullopt;
}

}  // namespace tulvitv::app
