// One frame of the application, the screen router, the unavailable form and the toast layer.
#include <imgui.h>

#include <cmath>
#include <utility>

#include "app/app.hpp"
#include "app/events_ui/screen.hpp"
#include "app/firstrun/screen.hpp"
#include "app/guide/guide.hpp"
#include "app/kit/focus.hpp"
#include "app/menu/menu.hpp"
#include "app/myrecs/myrecs.hpp"
#include "app/mytv/mytv.hpp"
#include "app/mytv/screen.hpp"
#include "app/osk/osk.hpp"
#include "app/play/progress.hpp"
#include "app/remote_ui/page.hpp"
#include "app/search/search.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/controls.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "logos.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

namespace {

bool watch_tv(Screen s) {
  return s == Screen::Live || s == Screen::Guide || s == Screen::CatchUp || s == Screen::LiveRecordings;
}

// A full-window (or inset) borderless toolkit window that a screen draws into.
bool begin_area(const char* id, ImVec2 pos, ImVec2 size, ImVec2 padding) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::bg().vec4());
  bool open = ImGui::Begin(id, nullptr,
                           ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                               ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  return open;
}

}  // namespace

struct Margins {
  float left, right, top, bottom;
};

// The router's inner margins, first matching condition wins.
static Margins router_margins(Screen s, float w, float h) {
  if (s == Screen::Home) return {0, 0, 0, 0};
  if (w < 900 && h > w) return {14, 14, 14, 10};
  if (look::SIDEWAYS) return {16, 16, 8, 6};
  return {36, 36, 20, 16};
}

void App::screen_bookkeeping(const Gui& gui) {
  // Multiscreen request.
  if (shell.screen == Screen::Multiscreen) {
    shell.screen = shell.prev_screen == Screen::Login ? Screen::Home : shell.prev_screen;
    open_multiscreen(gui);
  }
  // Back to the last Watch TV mode.
  if (shell.screen == Screen::Live && !watch_tv(shell.prev_screen)) {
    Screen c = store.live_view == "guide"        ? Screen::Guide
               : store.live_view == "catchup"    ? Screen::CatchUp
               : store.live_view == "recordings" ? Screen::LiveRecordings
                                                 : Screen::Live;
    if (!screen_off(c)) shell.screen = c;
  }
  // Kids mode narrows the screen and drops locked choices.
  if (store.kids) {
    switch (shell.screen) {
      case Screen::Home: case Screen::Live: case Screen::Movies: case Screen::Series: case Screen::Search:
        break;
      case Screen::Guide: case Screen::CatchUp: case Screen::LiveRecordings: shell.screen = Screen::Live; break;
      case Screen::Login: if (store.account) shell.screen = Screen::Home; break;
      default: shell.screen = Screen::Home; break;
    }
    live_kids_narrow();
  }
  // Remember the Watch TV mode.
  if (watch_tv(shell.screen) && !store.kids) {
    std::string v = shell.screen == Screen::Guide ? "guide" : shell.screen == Screen::CatchUp ? "catchup"
                    : shell.screen == Screen::LiveRecordings ? "recordings" : "";
    if (store.live_view != v) {
      store.live_view = v;
      save_store();
    }
  }
}

// One frame.
void App::update(Gui& gui, bool again) {
  const double cpu_start = check.frame_log ? thread_cpu_ms() : 0;
  if (!again) {
    pass_start_ = {hook.focus_step, hook.tab_request, kit.focus_wait, kit.last_focus, kit.focus_next};
  } else {
    hook.focus_step = pass_start_.step;
    hook.tab_request = pass_start_.tab;
    kit.focus_wait = pass_start_.wait;
    kit.last_focus = pass_start_.last;
    kit.focus_next = pass_start_.next;
  }
  ImGuiIO& io = ImGui::GetIO();
  // The toolkit's own zoom (Ctrl + wheel) is off: the zoom keys below are the only ones.
  // This frame's Tab goes to the focus manager; then the keys-busy test.
  io.FontAllowUserScaling = false;
  focus::begin_frame();
  // On the desktop only the Full Guide moves the toolkit's focus with the arrows; the other
  // screens' cursors (the poster grid, the channel list) leave a landing on a pane to them.
  if (shell.tv_layout || shell.screen == Screen::Guide) focus::into_pane();
  kit.textures.begin_frame();
  start_keys_busy(gui);
  kit.bar_top = kit.bar_bottom = 0;  // until the bars of this frame take their strips

  // Zoom keys and window fit.
  fit_zoom(gui);

  // The logo mode follows the current setting.
  logos::set_mode(shell.plus == 0 ? 0 : 1 + (store.tulvi_logos ? 1 : 0));

  // The shared-guide lookup, before the replies are taken.
  want_shared_guide();
  // Reply intake: everything the workers finished is stored before any screen is drawn.
  poll(gui);
  take_save_result();
  save_upkeep(gui);
  // An update that has started the new version closes this one now, not when its window next
  // shows: the new version waits for this one's profile and takes the phone remote's port.
  if (app_pages.updates.installed()) gui.close = true;
  // The phone remote: listener, answers to the phones, pairing toasts and the pending code.
  remote_ui::tick(*this, gui);
  // Playback progress: a film's place saved every 30 s, its end when the player is done. While
  // its player reports a progress that is not done, the next frame comes within 2 s even at
  // rest: an outside player's reports wake nothing by themselves.
  progress_frame(gui, store::now_ms());
  if (auto secs = progress_look_after(playback.playing)) gui.repaint_after(*secs);
  // The recorder's hand-over, then the download queue's tick.
  recordings_tick(gui);

  // A held OK from the raw-input hook reaches the menus through the held slot.
  if (std::exchange(kit.menu_held, false)) menu::set_held();

  // A pointer press after the last key, in the TV layout only.
  live.pointer_input = shell.tv_layout && kit.pointer_mode;

  // The opening step: queued requests become the watching state.
  open_step(gui);
  // The preview step: opens, keeps or drops the channel preview the screens asked for.
  preview_step(gui);
  // A watching screen at full size covers the window: the screen and the bars beneath it are not
  // drawn and take no keys (a picture in the corner leaves them as they are).
  shell.covered = watching_covers();

  // Screen bookkeeping.
  screen_bookkeeping(gui);

  // Search shortcuts, then the screen change.
  search_keys(gui);
  if (shell.screen != shell.prev_screen) {
    search.search_focus = shell.screen == Screen::Search;
    vod.grid_cursor = false;
    shell.prev_screen = shell.screen;
  }

  if (shell.screen == Screen::Login) {
    // The sign-in screen shows no tour: its modal is closed before the screen's windows begin.
    tour_overlay(gui);
    // The sign-in screen (app/rest_ui/login.cpp).
    login_screen(gui);
  } else {
    // Game alerts take their OK and Back before the bars and the screen see them.
    events_ui::game_alerts(*this, gui);
    bars(gui);
    if (firstrun_shows()) {
      // The first-run step instead of the screen (app/firstrun), after a pending key jump.
      mytv::tv_jump_apply();
      firstrun::step(*this, gui);
    } else if (!shell.covered) {
      // A key jump a page asked for in the last frame, before any widget of this one is drawn.
      mytv::tv_jump_apply();
      router(gui);
      // The details window over the screen, before the other overlays.
      details_window(gui);
    }
    // The download dialog over the screen; the details window draws it over itself while open.
    if (!shell.covered && !catalog.details_for) downloads_dialog(gui);
    // The announcements windows over the screen, then the tour (which starts here, ahead of the
    // update window, so that a starting tour keeps it shut).
    announcements_ui(gui);
    tour_overlay(gui);
  }
  // The update window over every screen, the sign-in screen too (a signed-out user is offered an
  // update, a required one above all), while neither the announcements, the tour nor the
  // first-run step are up; automatic checks wait while video plays or a check run takes its
  // picture.
  if (!kit.tour_step && !announce.bell.open && !announce.bell.reading && !firstrun_shows())
    app_pages.updates.dialog(gui, !watching.watch && !check.screenshot);
  // The Move Settings page abandons its step in every frame it is not on screen.
  if (shell.screen != Screen::Login &&
      !(shell.screen == Screen::Settings && shell.settings_page.tag == SettingsPage::MoveSettings && !shell.covered && !firstrun_shows()))
    handoff.handoff_flow = handoff_ui::flow::Choose{};

  // The watching screen over the current one, then the screen picker over it.
  if (watching.watch) watch_screen(gui);
  if (multi.ms_pick && !pin.open()) screen_picker(gui);
  // The demo bar of a demo started from the sign-in screen, hidden while video is watched.
  if (signin.demo_parked && !watching.watch && !playback.playing && shell.screen != Screen::Login) {
    if (demo_bar(gui)) end_demo();
  } else if (std::exchange(signin.demo_bar_room, 0.0f) != 0) {
    gui.repaint();
  }

  // On-screen keyboard: follows the focused text field, then draws. Pointer mode is the kit's
  // hidden-ring state (set by a pointer press, cleared by a key press).
  if (auto wait = osk::tick(keyboard.osk, shell.tv_layout, kit::rings_hidden())) gui.repaint_after(*wait);
  osk::ui(keyboard.osk);
  // The list sheet; a held OK that no item menu took becomes one OK click next frame.
  menu::sheet();
  if (menu::unused_hold()) {
    hook.ok_click = true;
    gui.repaint();
  }
  if (auto t = kit::take_frame_request()) gui.repaint_after(*t);
  // The pairing-code dialog over every screen and the player (app/remote_ui/tick.cpp).
  remote_ui::code_dialog(*this, gui);
  // The parental PIN dialog (app/pin_ui), on every screen, after the sheet and before the toasts.
  pin_dialog(gui);
  // Toasts (app/rest_ui/toast.cpp), on every screen.
  toast_layer(gui);
  // The top bar's clock and Watch TV's progress bars change with the minute: one frame is asked
  // for just after it turns, and none before unless something else changes.
  if (!shell.covered && (kit.bar_top > 0 || watch_tv(shell.screen))) {
    const int64_t into_minute = store::now_ms() % 60'000;
    gui.repaint_after(double(60'000 - into_minute) / 1000.0 + 0.05);
  }

  // Escape.
  back_key(gui);
  // Remember the Watch TV group and channel.
  remember_live();

  // Focus upkeep, the keyboard lift; arrows that found nothing in their window.
  tv_focus(gui);
  keyboard_lift(gui);
  focus::end_frame();

  // The frame's own time ends here: the check run's picture (read back and written as a PNG)
  // is the harness's work, not the program's. The window writes the line once it has drawn.
  if (check.frame_log) {
    const double ms = thread_cpu_ms() - cpu_start;
    check.frame_note = again ? std::pair{check.frame_note.first + ms, check.frame_note.second} : std::pair{ms, check.check_frame};
  }
  // Check mode: the script's clock moves once a frame.
  if (!again) handle_screenshot(gui);
  // Pictures the upload budget held back arrive in the next frames.
  if (kit.textures.more_waiting()) gui.repaint();
}

uint64_t App::carried_key() const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(static_cast<uint64_t>(hook.focus_step));
  mix(hook.tab_request);
  mix(kit.focus_wait);
  mix(kit.last_focus.value_or(0));
  mix(kit.focus_next.value_or(0));
  return h;
}

void App::router(Gui& gui) {
  if (shell.screen == Screen::Login || shell.screen == Screen::Multiscreen) return;
  if (shell.screen == Screen::Recordings) {
    shell.screen = Screen::LiveRecordings;
    myrecs::set_tab(myrecs::Tab::Reminders);
  }
  Margins m = router_margins(shell.screen, gui.screen.width(), gui.screen.height());
  const Rect body = body_area(gui);  // below the top bar, above the phone tab bar
  ImVec2 pos(body.min.x, body.min.y);
  ImVec2 size(body.width(), body.height());
  if (begin_area("##central", pos, size, ImVec2(m.left, m.top))) {
    // The catalogue screens stand behind the status gate (the films and series screens draw it
    // themselves).
    std::optional<api::Kind> kind;
    switch (shell.screen) {
      case Screen::Live: case Screen::Guide: case Screen::CatchUp: kind = api::Kind::Live; break;
      case Screen::Movies: kind = api::Kind::Movie; break;
      case Screen::Series: kind = api::Kind::Series; break;
      default: break;
    }
    if (watch_tv(shell.screen)) live_mode_switch(gui);
    if (shell.screen == Screen::Home) home_screen(gui);
    else if (shell.screen == Screen::Live || shell.screen == Screen::CatchUp) live_screen(gui);
    else if (shell.screen == Screen::Settings) settings_ui::screen(*this, gui);
    else if (shell.screen == Screen::Events) events_ui::screen(*this, gui);
    else if (shell.screen == Screen::Movies || shell.screen == Screen::Series) vod_screen(gui, *kind);
    else if (shell.screen == Screen::Guide) guide::grid(*this, gui);
    else if (shell.screen == Screen::MyTv) mytv::screen(*this, gui);
    else if (shell.screen == Screen::Search) search::screen(*this, gui);
    else if (shell.screen == Screen::LiveRecordings) my_recordings(gui);
    else if (!kind || catalog_status(gui, *kind)) unavailable(gui, shell.screen);
  }
  ImGui::End();
}

void App::unavailable(Gui& gui, Screen s) {
  (void)gui;
  ImVec2 avail = ImGui::GetContentRegionAvail();
  const float x0 = ImGui::GetCursorPosX();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + avail.y * 0.3f);
  look::push_font(look::cond(28));
  std::string title(screen_title(s));
  float tw = ImGui::CalcTextSize(title.c_str()).x;
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (avail.x - tw) * 0.5f));
  ImGui::TextUnformatted(title.c_str());
  ImGui::PopFont();
  const char* line = "This screen isn't available yet.";
  float lw = ImGui::CalcTextSize(line).x;
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (avail.x - lw) * 0.5f));
  ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
  ImGui::TextUnformatted(line);
  ImGui::PopStyleColor();
  if (s != Screen::Home && s != Screen::Login) {
    const char* label = "Go to Home";
    float bw = ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (avail.x - bw) * 0.5f));
    const bool go = ImGui::Button(label);
    focus::item();
    if (go) {
      shell.screen = Screen::Home;
      catalog.close_details();
    }
  }
}

}  // namespace tulvitv::app
