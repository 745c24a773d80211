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
#include "app/remote_ui/page.hpp"
#include "app/search/search.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/controls.hpp"
#include "app/home/fonts.hpp"
#include "app/home/theme.hpp"
#include "icons.hpp"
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
  ImGui::PushStyleColor(ImGuiCol_WindowBg, home::bg().vec4());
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
  if (home::SIDEWAYS) return {16, 16, 8, 6};
  return {36, 36, 20, 16};
}

void App::screen_bookkeeping(const Gui& gui) {
  // Multiscreen request.
  if (screen == Screen::Multiscreen) {
    screen = prev_screen == Screen::Login ? Screen::Home : prev_screen;
    open_multiscreen(gui);
  }
  // Back to the last Watch TV mode.
  if (screen == Screen::Live && !watch_tv(prev_screen)) {
    Screen c = store.live_view == "guide"        ? Screen::Guide
               : store.live_view == "catchup"    ? Screen::CatchUp
               : store.live_view == "recordings" ? Screen::LiveRecordings
                                                 : Screen::Live;
    if (!screen_off(c)) screen = c;
  }
  // Kids mode narrows the screen and drops locked choices.
  if (store.kids) {
    switch (screen) {
      case Screen::Home: case Screen::Live: case Screen::Movies: case Screen::Series: case Screen::Search:
        break;
      case Screen::Guide: case Screen::CatchUp: case Screen::LiveRecordings: screen = Screen::Live; break;
      case Screen::Login: if (store.account) screen = Screen::Home; break;
      default: screen = Screen::Home; break;
    }
    live_kids_narrow();
  }
  // Remember the Watch TV mode.
  if (watch_tv(screen) && !store.kids) {
    std::string v = screen == Screen::Guide ? "guide" : screen == Screen::CatchUp ? "catchup"
                    : screen == Screen::LiveRecordings ? "recordings" : "";
    if (store.live_view != v) {
      store.live_view = v;
      save_store();
    }
  }
}

// One frame.
void App::update(Gui& gui, bool again) {
  const double cpu_start = frame_log ? thread_cpu_ms() : 0;
  if (!again) {
    pass_start_ = {focus_step, tab_request, focus_wait, last_focus, focus_next};
  } else {
    focus_step = pass_start_.step;
    tab_request = pass_start_.tab;
    focus_wait = pass_start_.wait;
    last_focus = pass_start_.last;
    focus_next = pass_start_.next;
  }
  ImGuiIO& io = ImGui::GetIO();
  // The toolkit's own zoom (Ctrl + wheel) is off: the zoom keys below are the only ones.
  // This frame's Tab goes to the focus manager; then the keys-busy test.
  io.FontAllowUserScaling = false;
  focus::begin_frame();
  // On the desktop only the Full Guide moves the toolkit's focus with the arrows; the other
  // screens' cursors (the poster grid, the channel list) leave a landing on a pane to them.
  if (tv_layout || screen == Screen::Guide) focus::into_pane();
  textures.begin_frame();
  start_keys_busy(gui);
  bar_top = bar_bottom = 0;  // until the bars of this frame take their strips

  // Zoom keys and window fit.
  fit_zoom(gui);

  // The logo mode follows the current setting.
  icons::set_mode(plus == 0 ? 0 : 1 + (store.tulvi_logos ? 1 : 0));

  // The shared-guide lookup, before the replies are taken.
  want_shared_guide();
  // Reply intake: everything the workers finished is stored before any screen is drawn.
  poll(gui);
  take_save_result();
  // An update that has started the new version closes this one now, not when its window next
  // shows: the new version waits for this one's profile and takes the phone remote's port.
  if (updates.installed()) gui.close = true;
  // The phone remote: listener, answers to the phones, pairing toasts and the pending code.
  remote_ui::tick(*this, gui);
  // Playback progress: a film's place saved every 30 s, its end when the player is done.
  progress_frame(gui, store::now_ms());
  // The recorder's hand-over, then the download queue's tick.
  recordings_tick(gui);

  // A held OK from the raw-input hook reaches the menus through the held slot.
  if (std::exchange(menu_held, false)) menu::set_held();

  // A pointer press after the last key, in the TV layout only.
  pointer_input = tv_layout && pointer_mode;

  // The opening step: queued requests become the watching state.
  open_step(gui);
  // The preview step: opens, keeps or drops the channel preview the screens asked for.
  preview_step(gui);
  // A watching screen at full size covers the window: the screen and the bars beneath it are not
  // drawn and take no keys (a picture in the corner leaves them as they are).
  covered = watching_covers();

  // Screen bookkeeping.
  screen_bookkeeping(gui);

  // Search shortcuts, then the screen change.
  search_keys(gui);
  if (screen != prev_screen) {
    search_focus = screen == Screen::Search;
    grid_cursor = false;
    prev_screen = screen;
  }

  if (screen == Screen::Login) {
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
    } else if (!covered) {
      // A key jump a page asked for in the last frame, before any widget of this one is drawn.
      mytv::tv_jump_apply();
      router(gui);
      // The details window over the screen, before the other overlays.
      details_window(gui);
    }
    // The download dialog over the screen; the details window draws it over itself while open.
    if (!covered && !details_for) downloads_dialog(gui);
    // The announcements windows over the screen, the tour (which starts here, ahead of the update
    // window, so that a starting tour keeps it shut), then the update window while neither they,
    // the tour nor the first-run step are up; automatic checks wait while video plays or a check
    // run takes its picture.
    announcements_ui(gui);
    tour_overlay(gui);
    if (!tour_step && !bell.open && !bell.reading && !firstrun_shows()) updates.dialog(gui, !watch && !screenshot);
  }
  // The Move Settings page abandons its step in every frame it is not on screen.
  if (screen != Screen::Login &&
      !(screen == Screen::Settings && settings_page.tag == SettingsPage::MoveSettings && !covered && !firstrun_shows()))
    handoff_flow = handoff_ui::flow::Choose{};

  // The watching screen over the current one, then the screen picker over it.
  if (watch) watch_screen(gui);
  if (ms_pick && !pin_prompt) screen_picker(gui);
  // The demo bar of a demo started from the sign-in screen, hidden while video is watched.
  if (demo_parked && !watch && !playing && screen != Screen::Login) {
    if (demo_bar(gui)) end_demo();
  } else if (std::exchange(demo_bar_room, 0.0f) != 0) {
    gui.repaint();
  }

  // On-screen keyboard: follows the focused text field, then draws. Pointer mode is the kit's
  // hidden-ring state (set by a pointer press, cleared by a key press).
  if (auto wait = osk::tick(osk, tv_layout, kit::rings_hidden())) gui.repaint_after(*wait);
  osk::ui(osk);
  // The list sheet; a held OK that no item menu took becomes one OK click next frame.
  menu::sheet();
  if (menu::unused_hold()) {
    ok_click = true;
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
  if (!covered && (bar_top > 0 || watch_tv(screen))) {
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
  if (frame_log) {
    const double ms = thread_cpu_ms() - cpu_start;
    frame_note = again ? std::pair{frame_note.first + ms, frame_note.second} : std::pair{ms, check_frame};
  }
  // Check mode: the script's clock moves once a frame.
  if (!again) handle_screenshot(gui);
  // Pictures the upload budget held back arrive in the next frames.
  if (textures.more_waiting()) gui.repaint();
}

uint64_t App::carried_key() const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(static_cast<uint64_t>(focus_step));
  mix(tab_request);
  mix(focus_wait);
  mix(last_focus.value_or(0));
  mix(focus_next.value_or(0));
  return h;
}

void App::router(Gui& gui) {
  if (screen == Screen::Login || screen == Screen::Multiscreen) return;
  if (screen == Screen::Recordings) {
    screen = Screen::LiveRecordings;
    myrecs::set_tab(myrecs::Tab::Reminders);
  }
  Margins m = router_margins(screen, gui.screen.width(), gui.screen.height());
  const Rect body = body_area(gui);  // below the top bar, above the phone tab bar
  ImVec2 pos(body.min.x, body.min.y);
  ImVec2 size(body.width(), body.height());
  if (begin_area("##central", pos, size, ImVec2(m.left, m.top))) {
    // The catalogue screens stand behind the status gate (the films and series screens draw it
    // themselves).
    std::optional<api::Kind> kind;
    switch (screen) {
      case Screen::Live: case Screen::Guide: case Screen::CatchUp: kind = api::Kind::Live; break;
      case Screen::Movies: kind = api::Kind::Movie; break;
      case Screen::Series: kind = api::Kind::Series; break;
      default: break;
    }
    if (watch_tv(screen)) live_mode_switch(gui);
    if (screen == Screen::Home) home(gui);
    else if (screen == Screen::Live || screen == Screen::CatchUp) live(gui);
    else if (screen == Screen::Settings) settings_ui::screen(*this, gui);
    else if (screen == Screen::Events) events_ui::screen(*this, gui);
    else if (screen == Screen::Movies || screen == Screen::Series) vod(gui, *kind);
    else if (screen == Screen::Guide) guide::grid(*this, gui);
    else if (screen == Screen::MyTv) mytv::screen(*this, gui);
    else if (screen == Screen::Search) search::screen(*this, gui);
    else if (screen == Screen::LiveRecordings) my_recordings(gui);
    else if (!kind || catalog_status(gui, *kind)) unavailable(gui, screen);
  }
  ImGui::End();
}

void App::unavailable(Gui& gui, Screen s) {
  (void)gui;
  ImVec2 avail = ImGui::GetContentRegionAvail();
  const float x0 = ImGui::GetCursorPosX();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + avail.y * 0.3f);
  home::push_font(home::cond(28));
  std::string title(screen_title(s));
  float tw = ImGui::CalcTextSize(title.c_str()).x;
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (avail.x - tw) * 0.5f));
  ImGui::TextUnformatted(title.c_str());
  ImGui::PopFont();
  const char* line = "This screen isn't available yet.";
  float lw = ImGui::CalcTextSize(line).x;
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (avail.x - lw) * 0.5f));
  ImGui::PushStyleColor(ImGuiCol_Text, home::dim().vec4());
  ImGui::TextUnformatted(line);
  ImGui::PopStyleColor();
  if (s != Screen::Home && s != Screen::Login) {
    const char* label = "Go to Home";
    float bw = ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (avail.x - bw) * 0.5f));
    const bool go = ImGui::Button(label);
    focus::item();
    if (go) {
      screen = Screen::Home;
      details_for.reset();
    }
  }
}

}  // namespace tulvitv::app
