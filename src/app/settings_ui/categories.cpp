// The Categories & History page: category ticks per kind, clearing the channel history and the
// way into My TV's reorder mode.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <unordered_map>

#include "app/app.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/settings_ui/rules.hpp"
#include "app/settings_ui/rules_pages.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "app/vod/hover.hpp"

namespace tulvitv::app {

namespace {

using settings_ui::gap;

namespace su = settings_ui;

}  // namespace

void settings_ui::categories_page(App& app, Gui& gui) {
  (void)gui;
  su::page_title("Categories & History");
  su::copy("Hide categories you never watch. Hidden categories stay out of the lists until you show them again.");
  su::subhead("Show categories");
  su::kind_chips(app.settings.settings_kind);

  const api::Kind kind = su::kind_of(app.settings.settings_kind);
  const std::vector<su::CategoryRow> rows = su::category_rows(app.catalog.catalog(kind), app.store, kind);
  if (rows.empty()) {
    su::faint_label("Your lists are still loading.");
  } else {
    const float spacing = 2;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, spacing));
    const float content = rows.size() * su::check_row_h() + (rows.size() - 1) * spacing;
    // The TV layout lists them all: the page itself scrolls to the focused row.
    const bool boxed = !app.shell.tv_layout;
    if (boxed) {
      ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
      ImGui::BeginChild("##categories", ImVec2(su::row_w(ImGui::GetContentRegionAvail().x) + 14, std::min(content, 360.0f)),
                        false);
    }
    // A provider may list two categories under one id: each is a row of its own.
    std::unordered_map<std::string_view, int> repeats;
    for (const su::CategoryRow& r : rows) {
      const int repeat = repeats[r.id]++;
      kit::push_outside(r.id);
      if (repeat) ImGui::PushID(repeat);
      const kit::Outside name = kit::outside(r.name);
      const kit::Response res = su::check_row(name.id, name.words, r.ticked);
      vod::hover_text(res, su::category_hint(r.ticked));
      if (res.clicked) {
        su::flip_hidden(app.store, kind, r);
        app.save_store();
        app.catalog.forget_lists();
      }
      if (repeat) ImGui::PopID();
      ImGui::PopID();
    }
    if (boxed) {
      ImGui::EndChild();
      ImGui::PopStyleColor();
    }
    ImGui::PopStyleVar();
  }

  su::subhead("Channel history");
  su::copy("Your last 10 channels show under Recently Watched in Library.");
  gap(4);
  if (su::button_if(!app.store.recent.empty(), "Clear Channel History", look::NO_ICON, false, 0, "Nothing to clear")) {
    su::clear_history(app.store);
    app.save_store();
    app.catalog.forget_lists();
    app.toast(gui, "Channel history cleared");
  }

  su::subhead("Favorites");
  su::copy("Put your favorite channels in your own order in Library.");
  gap(4);
  const kit::Response reorder = kit::button_k("Reorder Favorites", look::NO_ICON, false, 0, 1);
  vod::hover_text(reorder, "Opens Library with favorite channels ready to reorder");
  if (reorder.clicked) {
    // Library opens in its reorder view, where "Done" ends it.
    app.mytv.mytv_reorder = true;
    app.shell.screen = Screen::MyTv;
  }
}

}  // namespace tulvitv::app
