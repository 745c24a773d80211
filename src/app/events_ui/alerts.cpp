// Game alerts: a card at the top of the window when a reminded programme starts, one at a time
// for 20 seconds each, with Watch and Dismiss.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/events_ui/rules.hpp"
#include "app/events_ui/screen.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

// The card at the top of the window when a reminded programme starts.
void events_ui::game_alerts(App& app, Gui& gui) {
  // Two clocks are in use: `now` is store time in whole seconds, for comparing with reminders,
  // while `t` is the interface's time, which alert_step uses to time the card.
  const int64_t now = store::now_ms() / 1000;
  const double t = gui.time;
  auto& queue = app.sports.alert_queue;

  std::set<int64_t> playing;
  // A reminder of a channel already on a watching tile needs no card.
  if (app.watching.watch)
    for (const auto& tile : app.watching.watch->tiles)
      if (auto id = tile.live_id()) playing.insert(*id);

  events_ui::due_scan(app.store.reminders, now, app.store.kids, playing, t, app.sports.alerted, queue);
  // The done flag is set only once a card has been made, so while demo_alert has a title but no
  // card results, this is tried again on each call.
  if (app.shell.demo && !app.sports.alert_demo_done)
    if (auto title = app.demo_alert()) {
      std::vector<std::pair<int64_t, std::string>> channels;
      if (const Catalog* live = app.catalog.catalog(api::Kind::Live))
        for (const auto& it : live->items) channels.emplace_back(it.id, it.name);
      if (auto a = events_ui::demo_alert(channels, *title, now, t)) {
        app.sports.alert_demo_done = true;
        queue.push_back(std::move(*a));
      }
    }
  // Runs after both sources have added their cards, and also covers a queued card whose channel
  // has been opened since.
  events_ui::drop_playing(queue, playing);
  const bool demo_waits = app.shell.demo && !app.sports.alert_demo_done && app.demo_alert().has_value();
  // Must come before the early return: with an empty queue but a reminder still pending, a later
  // frame has to be requested or the card might not appear without input.
  if (!queue.empty() || demo_waits || events_ui::alert_pending(app.store.reminders, now, app.store.kids, app.sports.alerted))
    gui.repaint_after(20);
  if (queue.empty()) return;

  // Keys, before anything else sees them this frame.
  const events_ui::Alert front = queue.front();
  const bool text_focus = focus::text_focused();
  // Enter belongs to the on-screen keyboard while it is up.
  const bool keyboard_open = app.keyboard.osk.shown;
  // Keys are read before the buttons are drawn, so this is the Dismiss id stored when the card was
  // last drawn, and it is empty before the first card.
  const std::optional<ImGuiID> dismiss_id = app.sports.alert_dismiss;
  const bool dismiss_focused = dismiss_id && kit::has_focus(*dismiss_id);
  // The order matters: Enter is consumed only when the card may have it, otherwise it stays
  // available to the rest of the interface.
  const bool ok = events_ui::ok_for_card(app.shell.tv_layout, app.kit.pointer_mode, text_focus, keyboard_open) &&
                  kit::consume_key(Key::Enter);
  events_ui::AlertKeys keys =
      events_ui::alert_keys(app.shell.tv_layout, app.kit.pointer_mode, text_focus, keyboard_open, ok, false, dismiss_id.has_value(),
                            dismiss_focused);
  if (!text_focus && !keys.dismiss && kit::consume_key(Key::Escape)) keys.dismiss = true;

  // The card.
  const float sw = gui.screen.width();
  // Leaves 16 on each side in a narrow window: a width of 600 gives a card of 568, and from 652
  // upwards it stays at 620.
  const float cw = std::min(sw - 32, 620.0f);
  ImGui::SetNextWindowPos(ImVec2(gui.screen.min.x + sw / 2, gui.screen.min.y + 20), ImGuiCond_Always, ImVec2(0.5f, 0));
  // A height of 0 lets ImGui fit the card to its content.
  ImGui::SetNextWindowSize(ImVec2(cw, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 18));
  if (ImGui::Begin("##game-alert", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing)) {
    // Repeated on every frame so that windows raised later do not cover the card.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 4));
    const events::Schedule* sched = app.loaded_schedule();
    const std::string league = events_ui::alert_league(sched ? &sched->events : nullptr, front.reminder);
    if (!league.empty()) {
      look::note_text(league);
      look::push_font(look::med(14));
      ImGui::PushStyleColor(ImGuiCol_Text, look::faint().vec4());
      ImGui::TextUnformatted(league.c_str());
      ImGui::PopStyleColor();
      ImGui::PopFont();
    }
    const std::string words = events_ui::alert_words(front.reminder);
    look::note_text(words);
    look::push_font(look::med(20));
    ImGui::PushStyleColor(ImGuiCol_Text, look::text().vec4());
    // 36 is the window padding of 18 on both sides, so a 620 card wraps its text at 584.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + cw - 36);
    ImGui::TextUnformatted(words.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, 14 - 4));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    const kit::Response w = kit::button_k("Watch", 8, true, 0, 1);
    ImGui::SameLine();
    const kit::Response d = kit::button_k("Dismiss", look::NO_ICON, false, 0, 1);
    ImGui::PopStyleVar();
    // Outlines Watch as the current choice for remote or key use, as long as Dismiss does not hold
    // the focus.
    if (app.shell.tv_layout && !app.kit.pointer_mode && !dismiss_focused)
      ImGui::GetWindowDrawList()->AddRect(ImVec2(w.min.x - 3, w.min.y - 3), ImVec2(w.max.x + 3, w.max.y + 3),
                                          look::gold(), 8, 0, 2);
    app.sports.alert_dismiss = d.id;
    keys.watch |= w.clicked;
    keys.dismiss |= d.clicked;
    ImGui::PopStyleVar();
  }
  // ImGui needs End whatever Begin returned, so it stands outside the block, as do the pops
  // matching the three style variables and two colours pushed before Begin.
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);

  // Either choice ends the front card. A returned value is the delay to the next frame needed, so
  // the display moves on without input.
  if (auto left = events_ui::alert_step(queue, t, keys.watch || keys.dismiss)) gui.repaint_after(*left);
  if (keys.watch)
    if (auto ch = app.live_item(front.reminder.stream_id)) app.play_channel(gui, *ch);
}

}  // namespace tulvitv::app
