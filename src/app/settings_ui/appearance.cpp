// The Appearance page: scores, numbers, channel names and logos, text size and the theme cards.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "app/app.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/catalog/intake.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/style.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/settings_ui/rules_pages.hpp"
#include "app/settings_ui/settings_ui.hpp"

namespace tulvitv::app {

namespace {

namespace su = settings_ui;

// The rows of one section; true when one was chosen (its write already made).
bool section_rows(store::Store& s, const su::Section& sec) {
  su::subhead(sec.title);
  if (!sec.copy.empty()) su::copy(sec.copy);
  bool chosen = false;
  for (const su::Choice& c : sec.rows)
    if (su::option_row(c.label, c.second, c.selected).clicked) {
      c.write(s);
      chosen = true;
    }
  return chosen;
}

// The row's own palette in the 136-point preview at the card's left: its background with a panel,
// a raised panel holding two text lines, and an accent bar.
void palette_preview(ImDrawList* dl, ImVec2 min, ImVec2 max, const look::Theme& t) {
  dl->AddRectFilled(min, max, t.bg, 3);
  dl->AddRect(min, max, look::rule(), 3, 0, 1);
  const float h = max.y - min.y;
  const ImVec2 p0(min.x + 8, min.y + 8), p1(min.x + 60, max.y - 8);
  dl->AddRectFilled(p0, p1, t.panel, 2);
  const ImVec2 q0(min.x + 68, min.y + 8), q1(max.x - 8, max.y - 8);
  dl->AddRectFilled(q0, q1, t.panel2, 2);
  const float lh = std::max(3.0f, h / 12);
  dl->AddRectFilled(ImVec2(q0.x + 6, q0.y + 6), ImVec2(q1.x - 10, q0.y + 6 + lh), t.text, 1);
  dl->AddRectFilled(ImVec2(q0.x + 6, q0.y + 10 + lh), ImVec2(q1.x - 24, q0.y + 10 + 2 * lh), t.dim, 1);
  dl->AddRectFilled(ImVec2(q0.x + 6, q1.y - 6 - lh), ImVec2(q0.x + 34, q1.y - 6), t.gold, 1);
  for (int i = 0; i < 3; ++i) {
    const float y = p0.y + 6 + i * (lh + 5);
    if (y + lh > p1.y - 4) break;
    dl->AddRectFilled(ImVec2(p0.x + 6, y), ImVec2(p1.x - 6, y + lh), i == 0 ? t.gold : t.faint, 1);
  }
}

// One theme card; true when it was activated.
bool theme_card(const look::Theme& t, bool current) {
  const float w = su::row_w(ImGui::GetContentRegionAvail().x);
  const look::Font df = look::med(14);
  look::note_text(t.description);
  const float wrap = std::max(1.0f, w - 176);
  const ImVec2 dsz = look::face(df)->CalcTextSizeA(df.size, FLT_MAX, wrap, t.description.data(),
                                                   t.description.data() + t.description.size());
  const float h = std::max(dsz.y + 44, 72.0f);
  const kit::Response r = kit::sense(ImGui::GetID(t.key.data(), t.key.data() + t.key.size()), ImVec2(w, h));
  if (!r.visible) return r.clicked;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool lit = current || r.lit();
  dl->AddRectFilled(r.min, r.max, lit ? look::panel2() : look::panel(), 4);
  if (lit) dl->AddRect(r.min, r.max, look::text(), 4, 0, r.ring() ? 2.0f : 1.0f);
  else dl->AddRect(r.min, r.max, look::rule(), 4, 0, 1);
  palette_preview(dl, ImVec2(r.min.x + 16, r.min.y + 10), ImVec2(r.min.x + 152, r.max.y - 10), t);

  const float x = r.min.x + 160;
  float right = r.max.x - 16;
  if (current) {
    const look::Font uf = look::med(13);
    const float uw = look::text_w("In use", uf);
    const float cy = r.min.y + 22;
    look::draw_text(dl, uf, ImVec2(right - uw, cy - look::text_extent("In use", uf).y / 2), look::text(), "In use");
    look::icon(dl, ImVec2(right - uw - 12, cy), look::Icon::Tick, look::text());
    right -= uw + 26;
  }
  const look::Font lf = look::med(17);
  const std::string label = look::fit(t.label, lf, std::max(0.0f, right - x));
  look::draw_text(dl, lf, ImVec2(x, r.min.y + 22 - look::text_extent("Ag", lf).y / 2), look::text(), label);
  dl->AddText(look::face(df), df.size, ImVec2(x, r.min.y + 34), look::dim(), t.description.data(),
              t.description.data() + t.description.size(), wrap);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r.clicked;
}

}  // namespace

// The "Channel names" choice: stores `tulvi_names`, saves, renames the held Live list and tells
// the logo matcher the names now shown.
void settings_ui::set_names(App& app, bool tulvi) {
  app.store.tulvi_names = tulvi;
  app.save_store();
  rename_live(app.catalog, tulvi);
  app.catalog.forget_lists();
  app.icon_channels();
}

// The "Text size" choice: stores and saves the size, sets the text scale and restyles.
void App::set_text_size(float size) {
  store.text_size = size;
  save_store();
  look::set_text_size(size);
  look::apply_style(look::themed_visuals(look.palette));
}

void settings_ui::appearance_page(App& app, Gui& gui) {
  su::page_title("Appearance");
  su::copy("How the app looks on this device. Changes take effect right away.");

  const std::vector<su::Section> secs = su::appearance_sections(app.store);
  bool save = false;
  if (su::stack_sections(gui.screen.width(), gui.screen.height())) {
    save |= section_rows(app.store, secs[0]);
    save |= section_rows(app.store, secs[1]);
  } else {
    // A table with fixed columns narrows the rows' available width to the column's.
    const float col = std::max(1.0f, su::column_w(ImGui::GetContentRegionAvail().x));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0, 0));
    if (ImGui::BeginTable("##scores-numbers", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX)) {
      ImGui::TableSetupColumn("scores", ImGuiTableColumnFlags_WidthFixed, col);
      ImGui::TableSetupColumn("gap", ImGuiTableColumnFlags_WidthFixed, 16);
      ImGui::TableSetupColumn("numbers", ImGuiTableColumnFlags_WidthFixed, col);
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      save |= section_rows(app.store, secs[0]);
      ImGui::TableSetColumnIndex(2);
      save |= section_rows(app.store, secs[1]);
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
  }
  if (save) app.save_store();

  // Channel names: the choice also renames the loaded list.
  {
    const su::Section& names = secs[2];
    su::subhead(names.title);
    for (size_t i = 0; i < names.rows.size(); ++i)
      if (su::option_row(names.rows[i].label, names.rows[i].second, names.rows[i].selected).clicked) set_names(app, i == 0);
  }
  if (section_rows(app.store, secs[3])) app.save_store();

  su::subhead("Text size");
  for (const su::TextSize& t : su::TEXT_SIZES)
    if (su::option_row(t.label, t.second, su::size_selected(app.store.text_size, t.value)).clicked) app.set_text_size(t.value);

  su::subhead("Theme");
  for (const look::Theme& t : look::THEMES) {
    const bool current = su::theme_current(app.store.theme, t.key);
    // The card of the stored key does nothing; an unknown key's "In use" card stores its own key.
    if (theme_card(t, current) && app.store.theme != t.key) app.set_theme(t.key);
    ImGui::Dummy(ImVec2(0, 2));
  }
}

}  // namespace tulvitv::app
