// The What's New page and the App & Updates page.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "app/app.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/settings_ui/rules_pages.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "app/vod/hover.hpp"

namespace tulvitv::app {

namespace {

using settings_ui::gap;
using settings_ui::label;

namespace su = settings_ui;

// The release's heading row: its name, its dates and, on the newest, the " LATEST " badge.
void heading(const apppages::ChangeRelease& r, bool latest) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginGroup();
  const look::Font hf = look::cond(26);
  label(r.release, hf, look::text());
  const float row_h = ImGui::GetItemRectSize().y;
  if (!r.dates.empty()) {
    ImGui::SameLine();
    const look::Font df = look::med(14);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (row_h - look::text_extent(r.dates, df).y) / 2);
    label(r.dates, df, look::dim());
  }
  if (latest) {
    ImGui::SameLine();
    const look::Font bf = look::med(12);
    constexpr std::string_view badge = " LATEST ";
    const ImVec2 sz = look::text_extent(badge, bf);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (row_h - sz.y) / 2);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(sz);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + sz.x, p.y + sz.y), look::gold(), 3);
    look::draw_text(dl, bf, p, look::bg(), badge);
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

// One version row of a release card, `card` points wide.
void version_row(const std::string& version, const std::string& note, float card, bool tv) {
  const look::Font nf = look::med(16);
  const float wrap = su::note_wrap(card);
  look::note_text(note);
  ImFont* face = look::face(nf);
  const ImVec2 nsz = face->CalcTextSizeA(nf.size, FLT_MAX, std::max(1.0f, wrap), note.data(), note.data() + note.size());
  const ImGuiID id = kit::outside(version).id;
  // Focusable for the remote's sake; it reacts to nothing else.
  const kit::Response r = kit::sense(id, ImVec2(card, nsz.y + 14));
  if (!r.visible) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (tv && r.focused) {
    dl->AddRectFilled(r.min, r.max, look::panel2(), 4);
    dl->AddRect(r.min, r.max, look::text(), 4, 0, 2);
  }
  const bool mine = su::this_device(version);
  const ImVec2 c0(r.min.x + 6, r.min.y + 8), c1(c0.x + 64, c0.y + 20);
  dl->AddRectFilled(c0, c1, mine ? look::gold() : look::panel2(), 4);
  const look::Font cf = look::med(13);
  const std::string shown = look::fit(version, cf, 60);
  const ImVec2 vsz = look::text_extent(shown, cf);
  look::draw_text(dl, cf, ImVec2(c0.x + (64 - vsz.x) / 2, c0.y + (20 - vsz.y) / 2), mine ? look::bg() : look::dim(),
                  shown);
  dl->AddText(face, nf.size, ImVec2(r.min.x + 84, r.min.y + 7), look::text(), note.data(), note.data() + note.size(),
              std::max(1.0f, wrap));
  if (mine) vod::hover_text(r, "The version on this device");
}

}  // namespace

void settings_ui::whats_new_page(App& app, Gui& gui) {
  su::page_title("What's New");
  const auto outcome = app.settings.whats_new.get(request_repaint);
  if (!outcome) {
    ImGui::BeginGroup();
    kit::spinner(gui.time, look::dim());
    ImGui::SameLine();
    label("Loading what's new\u2026", look::med(15), look::dim());
    ImGui::EndGroup();
    gui.repaint_after(1.0 / 30);
    return;
  }
  if (std::holds_alternative<std::string>(*outcome)) {
    su::copy("What's New couldn't load. Check your connection and try again.");
    gap(6);
    if (kit::button_k("Try Again", look::NO_ICON, true, 0, 1).clicked) {
      app.settings.whats_new.retry();
      gui.repaint();
    }
    return;
  }
  const auto& releases = std::get<std::vector<apppages::ChangeRelease>>(*outcome);
  // An empty changelog has nothing to compare or list: the title stands alone.
  if (auto sentence = su::version_sentence(releases)) su::copy(*sentence);
  const float card = su::card_w(ImGui::GetContentRegionAvail().x);
  for (size_t i = 0; i < releases.size(); ++i) {
    const apppages::ChangeRelease& r = releases[i];
    ImGui::PushID(static_cast<int>(i));
    gap(14);
    heading(r, i == 0);
    if (!r.lead.empty()) label(r.lead, look::med(16), look::gold());
    for (size_t j = 0; j < r.versions.size(); ++j) {
      ImGui::PushID(static_cast<int>(j));
      version_row(r.versions[j].first, r.versions[j].second, card, app.shell.tv_layout);
      ImGui::PopID();
    }
    ImGui::PopID();
  }
}

void settings_ui::updates_page(App& app, Gui& gui) {
  su::page_title("App & Updates");
  // The update window's panel draws here too, on the same check and install slots.
  if (app.app_pages.updates.ui(gui)) {
    // The tour runs from its first step on the next frame; the cleared flag is saved at once,
    // so that a run closed before the tour ends still shows it at the next start.
    app.kit.tour_step = 0;
    app.store.tour_seen = false;
    app.save_store();
  }
}

}  // namespace tulvitv::app
