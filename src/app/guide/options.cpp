// The content of the guide's programme options popup: what the programme is and when it airs, and
// the actions that fit its time. Everything is worked out again each frame from the options
// target, so a programme that ends while the popup shows turns from "ON NOW" to "EARLIER".
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/guide/guide.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/focus.hpp"
#include "app/myrecs/myrecs.hpp"
#include "localrec/schedules.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

// A label of `f` in `col`, wrapped to `w` when `wrap`.
void label(std::string_view text, const look::Font& f, look::Color col, float w, bool wrap) {
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  if (wrap) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

}  // namespace

// The options popup's content for one frame; true when an action was taken.
bool guide::options(App& app, const Gui& gui, const api::Item& channel, const api::Programme& p, int64_t now,
                    bool sideways) {
  const float w = std::max(guide::options_width(gui.screen.width(), sideways), 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  ImGui::Dummy(ImVec2(w, 0));

  // The title, the time row, the channel and the description.
  label(p.title, look::cond(sideways ? 26 : 32), look::text(), w, true);
  {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, 24));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const guide::TimeState state = guide::time_state(p, now);
    const bool on = state == guide::TimeState::OnNow;
    const auto [tmin, tmax] = kit::bug(dl, a, guide::tag(state), on ? look::text() : look::panel2(),
                                        on ? look::bg() : look::dim());
    const look::Font f = look::med(14);
    const float x = tmax.x + 10;
    const std::string line = look::fit(guide::time_line(p), f, a.x + w - x);
    const ImVec2 sz = look::text_extent(line, f);
    look::draw_text(dl, f, ImVec2(x, a.y + 12 - sz.y / 2), look::dim(), line);
  }
  label(channel.name, look::med(14), look::faint(), w, false);
  if (const std::string desc = app.desc_for(channel.id, p); !desc.empty()) label(desc, look::med(15), look::dim(), w, true);
  ImGui::Dummy(ImVec2(0, std::max((sideways ? 8.0f : 12.0f) - 6, 0.0f)));
  ImGui::PopStyleVar();

  // The actions.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
  guide::OptionFacts facts;
  facts.catchup_days = channel.archive_days;
  facts.adult = app.item_adult(api::Kind::Live, channel);
  facts.kids = app.store.kids;
  facts.signed_in = app.account().has_value();
  facts.unlocked = app.catalog.unlocked;
  facts.favourite = app.store.has_fav("Live", channel.id);
  // The record row's words come from the recorder (the recordings module's): set to record or not.
  if (app.recs.recorder) facts.record_label = localrec::guide_label(*app.recs.recorder, p.start * 1000, p.stop * 1000);
  const int64_t now_again = app.guide.guide_now ? app.guide.guide_now() : live::now_secs();
  const std::vector<guide::Row> rows = guide::option_rows(p, now, now_again, facts);
  const float bw = guide::option_button_w(w, sideways);
  const look::Font bf = look::med(17);
  std::optional<guide::Act> chosen;
  std::vector<kit::Response> buttons;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (sideways && i % 2 == 1) ImGui::SameLine(0, 8);
    const guide::Row& row = rows[i];
    if (!row.button) {
      // A plain label in a button's room.
      const ImVec2 a = ImGui::GetCursorScreenPos();
      const float h = kit::button_layout("", look::NO_ICON, bw, 1).h;
      ImGui::Dummy(ImVec2(bw, h));
      const look::Font f = look::med(14);
      const std::string t = look::fit(row.label, f, bw);
      look::draw_text(ImGui::GetWindowDrawList(), f, ImVec2(a.x, a.y + (h - look::text_extent(t, f).y) / 2),
                      look::faint(), t);
      continue;
    }
    const std::string shown = look::fit(row.label, bf, bw - 58);
    const kit::Response r = kit::button_k(shown, row.icon, row.primary, bw, 1);
    buttons.push_back(r);
    if (r.clicked && !chosen) chosen = row.act;
  }
  ImGui::PopStyleVar();

  // The remote: Up and Down step among the buttons and the focused one keeps every arrow, so the
  // focus never leaves the popup.
  if (app.shell.tv_layout) {
    const auto at = std::find_if(buttons.begin(), buttons.end(), [](const kit::Response& b) { return b.focused; });
    if (at != buttons.end()) {
      const size_t from = static_cast<size_t>(at - buttons.begin());
      const size_t to = guide::option_focus(from, buttons.size(), kit::key_pressed(Key::ArrowUp),
                                            kit::key_pressed(Key::ArrowDown));
      if (to != from) kit::give_focus(buttons[to].id, buttons[to].window);
      focus::lock_arrows(buttons[to].id, true, true);
    }
  }

  if (!chosen) return false;
  switch (*chosen) {
    case guide::Act::Watch: app.play_channel(gui, channel); break;
    case guide::Act::StartOver:
    case guide::Act::CatchUp: app.play_timeshift(gui, channel, p); break;
    case guide::Act::Remind: app.add_reminder(gui, channel, p); break;
    case guide::Act::Record: myrecs::record_show(app, gui, channel, p, true); break;
    case guide::Act::Favourite: app.toggle_fav_item(gui, api::Kind::Live, channel); break;
    case guide::Act::Multiscreen: app.add_multiscreen(gui, channel); break;
    case guide::Act::NoCatchUp:
    case guide::Act::Close: break;
  }
  return true;
}

}  // namespace tulvitv::app
