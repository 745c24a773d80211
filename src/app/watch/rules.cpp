// The control bar's and the option lists' plain decisions: which controls show, in which order,
// with which icon, tip and action; and what each option list shows. The drawing reads these.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/look/time_format.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

namespace {

// Icon numbers of the kit's icon set.
enum : uint8_t {
  // phone_buttons in rules_menus.cpp passes some of these numbers as plain literals (1, 4, 5, 17
  // and 19), so a value changed here has to change there as well.
  I_RECORD = 1, I_SCREENS = 2, I_STAR_FILLED = 4, I_STAR = 5, I_RETRY = 6, I_REPLAY = 7, I_PLAY = 8,
  I_PAUSE = 9, I_VOLUME = 11, I_MUTED = 12, I_SKIP_BACK = 13, I_SKIP_FORWARD = 14, I_SLEEP = 15,
  I_NEXT = 16, I_RETURN = 17, I_HISTORY = 18, I_LIVE = 19, I_PICTURE = 20, I_SUBTITLES = 21,
  I_AUDIO = 22, I_SPEED = 23, I_FULL = 24, I_EXIT_FULL = 25, I_ENLARGE = 26, I_CHANGE = 27,
  I_CLOSE = 28, I_MORE = 37,
};

// Fills the parts that the controls share; label and selected keep their defaults until a caller
// sets them on the result.
Control ctl(uint8_t icon, std::string tip, Act act, bool icon_button = false) {
  Control c;
  c.icon = icon;
  c.tip = std::move(tip);
  c.act = std::move(act);
  c.icon_button = icon_button;
  return c;
}

}  // namespace

// A television layout gets the bare name, as does a control without a key; otherwise "Mute" with
// "M" becomes "Mute (M)".
std::string tip_text(std::string_view name, std::string_view key, bool tv) {
  if (tv || key.empty()) return std::string(name);
  return fmt::format("{} ({})", name, key);
}

// Without a timer the label is empty. A deadline already passed counts as zero, so no negative
// time is worded; 90000 ms goes on as 90 seconds.
std::string sleep_label(std::optional<int64_t> left_ms) {
  if (!left_ms) return {};
  return minutes_words(double(std::max<int64_t>(*left_ms, 0)) / 1000.0);
}

// The order of the pushes is the order of the controls. An empty watch returns before current() is
// asked for a tile, and the later blocks split on single(): one picture gets playback and channel
// controls, several get controls for the active screen.
std::vector<Control> left_controls(const Watch& w, const BarFacts& f) {
  std::vector<Control> out;
  if (w.tiles.empty()) return out;
  const bool single = w.single();
  const Tile& t = w.current();
  const PlayerState& st = t.video->state();
  // True for a television layout that is not a phone. Such a bar leaves out several buttons here,
  // and right_controls folds its own into one Options button.
  const bool remote = f.tv && !f.phone;
  const bool seek = seekable(w);
  const bool live_ch = t.req.recent.has_value();
  const bool tv = f.tv;

  if (single) {
    Control c = ctl(st.paused ? I_PLAY : I_PAUSE, tip_text(st.paused ? "Play" : "Pause", "Space", tv), act::Pause{});
    out.push_back(std::move(c));
  }
  // A picture that is not seekable still gets the skip buttons when it is the single one and its
  // player reports a range. With a remote that case offers only the skip back.
  if (seek || (st.range && single)) {
    out.push_back(ctl(I_SKIP_BACK, tip_text(fmt::format("Back {} s", f.skip), "Left arrow", tv),
                      act::SeekBy{-double(f.skip)}));
    if (!(remote && !seek))
      out.push_back(ctl(I_SKIP_FORWARD, tip_text(fmt::format("Forward {} s", f.skip), "Right arrow", tv),
                        act::SeekBy{double(f.skip)}));
  }
  if (single && t.behind && !t.was_seekable) out.push_back(ctl(I_LIVE, "Go Live", act::GoLive{}));
  if (single && t.shuffle) out.push_back(ctl(I_NEXT, tip_text("Next Episode", "Page Down", tv), act::ShuffleNext{}));
  if (!single) {
    if (t.error && !f.portrait) out.push_back(ctl(I_RETRY, "Try Again", act::Retry{w.active}));
    out.push_back(ctl(I_ENLARGE, "Enlarge this screen", act::Enlarge{}));
    out.push_back(ctl(I_CHANGE, "Change Channel", act::ReplaceScreen{}));
    out.push_back(ctl(I_CLOSE, "Remove this screen", act::CloseScreen{}));
  }
  // The name is tested before it is read, so without an earlier channel there is no button at all.
  if (f.back_name && !remote)
    out.push_back(ctl(I_RETURN, tip_text("Back to " + *f.back_name, "L", tv), act::PreviousChannel{}));
  if (single && live_ch && !t.was_seekable && !remote)
    out.push_back(ctl(I_HISTORY, tip_text("Recent channels", "R", tv), act::Menu{Menu::Recent}));
  // The sound button has one place at a time: a live, unseekable picture in portrait has it in
  // right_controls instead, under the matching opposite condition. A single picture driven by a
  // remote gets it in neither.
  if (single && !remote && !(f.portrait && live_ch && !seek))
    out.push_back(ctl(w.muted ? I_MUTED : I_VOLUME, tip_text(w.muted ? "Unmute" : "Mute", "M", tv), act::Mute{}));
  // These actions carry the channel's item with them, so they need the item to be known, not just
  // a live request.
  if (single && live_ch && f.item) {
    const api::Item& it = *f.item;
    // Starting over needs both an archive of at least one day and a programme that is on now.
    if (it.archive_days >= 1 && f.on_now) out.push_back(ctl(I_REPLAY, "Start Over", act::StartOver{it}, true));
    if (f.account && f.adult_ok) {
      Control c = ctl(I_RECORD, "Record…", act::Menu{Menu::Record}, true);
      c.selected = w.menu == Menu::Record;
      out.push_back(std::move(c));
    }
    out.push_back(ctl(f.favourite ? I_STAR_FILLED : I_STAR, f.favourite ? "Remove from Favorites" : "Add to Favorites",
                      act::Favorite{it}, true));
    // Enlarge is the action in both directions: offered above to enlarge one of several screens,
    // and here, under another name, to bring them all back.
    if (w.enlarged) out.push_back(ctl(I_SCREENS, "All Screens", act::Enlarge{}, true));
    else out.push_back(ctl(I_SCREENS, "Add a Screen", act::AddScreen{}, true));
  }
  return out;
}

std::vector<Control> right_controls(const Watch& w, const BarFacts& f) {
  std::vector<Control> out;
  if (w.tiles.empty()) return out;
  const bool single = w.single();
  const bool remote = f.tv && !f.phone;
  const std::string sleep = sleep_label(f.sleep_left_ms);
  // A remote's bar ends here with one button. It carries the sleep timer's remaining time as its
  // label, because the timer's own button is not reached.
  if (remote && single) {
    Control c = ctl(I_MORE, "Options", act::Options{});
    c.label = sleep;
    out.push_back(std::move(c));
    return out;
  }
  const Tile& t = w.current();
  const bool seek = seekable(w);
  // Called from one of two places: in portrait the timer comes first, otherwise it follows the
  // menu buttons.
  auto sleep_button = [&] {
    Control c = ctl(I_SLEEP, "Sleep timer", act::Menu{Menu::SleepTimer});
    c.label = sleep;
    c.selected = w.menu == Menu::SleepTimer;
    out.push_back(std::move(c));
  };
  if (f.portrait) sleep_button();
  if (!f.tv)
    out.push_back(ctl(f.full_window ? I_EXIT_FULL : I_FULL,
                      tip_text(f.full_window ? "Exit Full Screen" : "Full Screen", "F", f.tv), act::FullScreen{}));
  // The menu buttons are gathered apart so that portrait can reverse them alone: picture size,
  // speed, subtitles, audio becomes audio, subtitles, speed, picture size.
  std::vector<Control> menus;
  auto menu_button = [&](Menu m, uint8_t icon, const char* tip) {
    Control c = ctl(icon, tip, act::Menu{m});
    c.selected = w.menu == m;
    menus.push_back(std::move(c));
  };
  menu_button(Menu::PictureSize, I_PICTURE, "Picture size");
  if (single) {
    if (seek) menu_button(Menu::Speed, I_SPEED, "Speed");
    menu_button(Menu::Subtitles, I_SUBTITLES, "Subtitles");
    menu_button(Menu::Audio, I_AUDIO, "Audio");
  }
  if (f.portrait) std::reverse(menus.begin(), menus.end());
  for (auto& c : menus) out.push_back(std::move(c));
  if (!f.portrait) sleep_button();
  if (!single || (f.portrait && t.req.recent && !seek))
    out.push_back(ctl(w.muted ? I_MUTED : I_VOLUME, tip_text(w.muted ? "Unmute" : "Mute", "M", f.tv), act::Mute{}));
  // Offered up to three tiles, so that adding one makes four at most. A single live picture has
  // its own button for this in left_controls.
  if (!single && w.tiles.size() < 4) out.push_back(ctl(I_SCREENS, "Add a Screen", act::AddScreen{}));
  return out;
}

// Gives the height left for a list's rows, measured from the edge its pivot hangs it on. On a 720
// high screen, an anchor at 640 with pivot 1 is 80 from the bottom, which leaves 720 - 80 - 64 =
// 576; the result does not go below zero.
float list_rows_cap(float screen_h, float anchor_y, float pivot_y) {
  const float offset = pivot_y > 0.5f ? screen_h - anchor_y : anchor_y;
  return std::max(0.0f, screen_h - std::abs(offset) - 64);
}

// Each row holds a title, a second text, whether it is marked, and the action that choosing it
// queues. Record returns a title without rows, and Recent and MiniGuide return an empty view.
MenuView menu_view(Menu m, const MenuFacts& f) {
  MenuView v;
  switch (m) {
    case Menu::Audio: {
      v.title = "Audio";
      for (const auto& t : f.tracks) v.rows.push_back({t.label, "", t.selected, act::Track{"aid", t.id, t.lang}});
      // A lone track is still listed as a row; the message is added to it rather than put in its
      // place.
      if (f.tracks.size() <= 1) v.message = "This video has no other audio.";
      v.timing = true;
      v.timing_words = delay_words(f.audio_delay_ms);
      // Resetting is offered only when there is a delay to take back.
      v.reset = f.audio_delay_ms != 0;
      break;
    }
    case Menu::Subtitles: {
      v.title = "Subtitles";
      // Off is marked exactly when no track is selected, so the list has a marked row even for a
      // video without subtitles.
      const bool any = std::any_of(f.tracks.begin(), f.tracks.end(), [](auto& t) { return t.selected; });
      v.rows.push_back({"Off", "", !any, act::Track{"sid", "no", std::nullopt}});
      for (const auto& t : f.tracks) v.rows.push_back({t.label, "", t.selected, act::Track{"sid", t.id, t.lang}});
      if (f.tracks.empty()) v.message = "This video has no subtitles.";
      break;
    }
    case Menu::PictureSize: {
      v.title = "Picture size";
      struct P {
        const char *value, *title, *second;
      };
      static constexpr P sizes[] = {
          {"fit", "Fit", "The whole picture, with bars when the shape differs"},
          {"fill", "Fill", "No bars; the edges may be cut off"},
          {"stretch", "Stretch", "No bars; the picture is pulled to the window's shape"},
          {"16:9", "16:9", "Shown as widescreen"},
          {"4:3", "4:3", "Shown as an older TV picture"},
      };
      // The stored setting is compared with value, not with the title shown; a setting that
      // matches none of the five leaves every row unmarked.
      for (const P& p : sizes) v.rows.push_back({p.title, p.second, f.picture == p.value, act::Picture{p.value}});
      break;
    }
    case Menu::Speed: {
      v.title = "Speed";
      for (float x : {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f}) {
        std::string t = x == 1.0f ? "Normal" : shortest(x) + "×";
        // The tolerance absorbs float rounding, and as the speeds are at least 0.25 apart, no more
        // than one row can be marked.
        v.rows.push_back({t, "", std::abs(f.speed - x) < 0.01f, act::Speed{x}});
      }
      break;
    }
    case Menu::Record:
      v.title = "Record";
      break;
    case Menu::SleepTimer: {
      v.title = "Sleep timer";
      if (f.sleep_at)
        v.heading = "Closes the player in " + minutes_words(double(*f.sleep_at - f.now_ms) / 1000.0);
      v.rows.push_back({"Off", "", !f.sleep_at, act::SleepTimer{std::nullopt}});
      // Shown only while the show is still running. The row is marked when the timer's deadline is
      // exactly the show's end.
      if (f.show_stop_ms && f.now_ms < *f.show_stop_ms)
        v.rows.push_back({"When this show ends", fmt_time(*f.show_stop_ms / 1000), f.sleep_at == f.show_stop_ms,
                          act::SleepTimer{*f.show_stop_ms}});
      // The action holds a moment, not a length: 30 minutes becomes now_ms + 1800000. That moment
      // moves with now_ms, so these rows are never marked and the heading tells the time left
      // instead.
      for (int64_t mins : {15, 30, 60, 90, 120})
        v.rows.push_back({minutes_words(double(mins) * 60), "", false, act::SleepTimer{f.now_ms + mins * 60'000}});
      break;
    }
    case Menu::Recent:
    case Menu::MiniGuide:
      break;
  }
  return v;
}

// An error hides the tag, and a shuffle is named before the live test is made. A null result means
// that no tag applies.
const char* title_tag(const Tile& t) {
  if (t.error) return nullptr;
  if (t.shuffle) return "SHUFFLE";
  return !t.was_seekable && !t.req.replay ? "LIVE" : nullptr;
}

}  // namespace tulvitv::app::watch
