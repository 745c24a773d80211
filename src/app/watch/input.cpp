// Screen input of the watching screen without the window: layout flags, corner mode, the channel
// banner, activity and the controls, the key table, the wheel, typed channel numbers, the sleep
// timer, and the picture's taps and clicks.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/watch/watch.hpp"
#include "store/store.hpp"

namespace tulvitv::app::watch {

namespace {

// The wait is clamped to zero, so a deadline already past asks for a frame at once; a host without
// the callback gets no request.
void repaint(Host& h, double secs) {
  if (h.repaint_in) h.repaint_in(std::max(secs, 0.0));
}

// The subtraction relies on Num0 to Num9 being consecutive in Key.
std::optional<int> digit_of(Key k) {
  if (k >= Key::Num0 && k <= Key::Num9) return static_cast<int>(k) - static_cast<int>(Key::Num0);
  return std::nullopt;
}

bool arrow(Key k) {
  return k == Key::ArrowLeft || k == Key::ArrowRight || k == Key::ArrowUp || k == Key::ArrowDown;
}

}  // namespace

int64_t skip_secs(const store::Store& s) { return std::clamp<int64_t>(s.skip_secs, 5, 60); }

// Works in a fixed order, since later steps use what earlier ones set: layout flags, sleep timer,
// corner, banner, activity, controls, keys, wheel, typed number. View state in `w` changes here
// directly, while requests such as seeking, volume or another channel are only appended to `acts`,
// in the order the keys came.
InputOut screen_input(Watch& w, Host& h, const Input& in, const Facts& f, double now,
                      std::vector<Act>& acts) {
  InputOut out;
  // A local copy, cleared when a key gives up the focus, so later keys of the same frame already
  // act on the picture.
  bool focus = f.focus;

  // Layout flags.
  if (!in.pressed.empty()) w.touch = false;
  else if (in.touched || (h.phone_env && in.pointer_pressed)) w.touch = true;
  if (in.pointer_pressed) w.pointer_at = now;
  w.portrait = in.screen.y > in.screen.x && in.screen.x < 900;
  w.phone = h.phone_env && (w.touch || w.portrait);
  if (!w.portrait) w.full_video = false;

  // Sleep timer (tested every frame, also in the corner).
  if (h.sleep_at) {
    // With 90 seconds left the next frame is asked for in 30, when the last minute begins. From
    // then on the remaining time is reported and refreshed four times a second.
    int64_t left = *h.sleep_at - h.now_ms();
    if (left <= 0) {
      out.leave = true;
    } else if (left > 60'000) {
      repaint(h, double(left - 60'000) / 1000.0);
    } else {
      repaint(h, 0.25);
      out.sleep_left_ms = left;
    }
  }

  // Corner mode.
  if (w.corner && w.tiles.size() != 1) w.corner = false;
  if (w.corner) {
    if (h.tv && !f.text_focus && !f.osk_shown &&
        std::find(in.pressed.begin(), in.pressed.end(), Key::Space) != in.pressed.end()) {
      w.corner = false;
      w.last_activity = now;
      w.had_focus = false;
      out.release_focus = true;
    } else {
      // Returning here keeps the keys, the wheel and the typed digits from acting on the picture
      // while the corner is drawn.
      out.corner_drawn = true;
      return out;
    }
  }

  const bool single = w.single();
  const Tile& cur = w.current();
  const bool live_here = cur.live();

  // Channel banner.
  std::optional<int64_t> id = cur.live_id();
  // The first channel seen only fills `banner_channel`; the banner restarts when the id later
  // differs from a known one, including when it becomes empty.
  if (single && w.banner_channel && id != w.banner_channel) {
    w.banner_at = now;
    w.banner_state = 0;
  }
  w.banner_channel = id;
  // State 0 lasts 3 seconds and follows a channel change, state 1 lasts 5 and follows Enter, state
  // 2 is dismissed. It is evaluated on each call, so a key sees what an earlier key of the frame
  // changed.
  auto displayed = [&] {
    return w.banner_state != 2 && now - w.banner_at < (w.banner_state == 0 ? 3.0 : 5.0);
  };
  // Uses `controls_shown` as the previous frame left it, so this frame's keys are judged by what
  // was on screen when they were pressed.
  out.show_banner = single && !w.phone && !w.controls_shown;

  // Activity.
  bool active = (in.pointer_moved || in.pointer_held) && !(w.phone && !w.controls_shown);
  active |= in.wheel_lines != 0;
  for (Key k : in.pressed) {
    bool quiet = false;
    // Over the bare picture of a live channel these keys zap or type a number: the channel
    // banner answers them, and the controls stay away. Shown controls count them as activity.
    if (out.show_banner && live_here) {
      quiet |= k == Key::PageUp || k == Key::PageDown || digit_of(k).has_value();
      quiet |= !h.tv && k == Key::L;
      // Up and Enter are quiet under the same conditions in which the key table below spends them
      // on the banner.
      quiet |= !h.tv && k == Key::ArrowUp && displayed() && w.banner_state == 1;
      quiet |= k == Key::Enter && !displayed();
    }
    active |= !quiet;
  }
  if (active) w.last_activity = now;

  // Controls.
  const double since = now - w.last_activity;
  if (w.phone && w.controls_dismissed) {
    w.controls_shown = false;
  } else {
    // Besides the 3 seconds after activity, an open menu, a paused or failed single picture and
    // `check_done` each hold the controls up. On a phone a dismissal beats all of these.
    w.controls_shown = since < 3 || w.menu.has_value() ||
                       (single && (cur.video->state().paused || cur.error.has_value())) || h.check_done;
  }
  // The extra 0.05 puts the frame just past the limit: 1 second after activity it is asked for in
  // 2.05, when `since < 3` no longer holds.
  if (since < 3) repaint(h, 3 - since + 0.05);

  // Keys.
  const int64_t skip = skip_secs(h.store);
  if (!f.sheet_open) {
    for (Key k : in.pressed) {
      auto push = [&](Act a) { acts.push_back(std::move(a)); };
      // One press undoes one layer: first the menu, then on a TV the focus, and only then full
      // screen or the view itself.
      if (k == Key::Escape) {
        if (w.menu) {
          // Escape has just counted as activity, so the time is set back by the full 3 seconds;
          // otherwise the controls would appear once the mini guide closes.
          if (w.menu == Menu::MiniGuide) w.last_activity = now - 3;
          w.menu.reset();
        } else if (h.tv && focus) {
          focus = false;
          out.release_focus = true;
        } else if (!h.tv || !w.had_focus) {
          if (f.window_full && !w.enlarged) push(act::FullScreen{});
          else push(act::Back{});
        }
        continue;
      }
      if (k == Key::Backspace) push(act::Back{});
      if (k == Key::F) push(act::FullScreen{});
      if (k == Key::M) push(act::Mute{});
      if (k == Key::I && !h.phone_env && w.tiles.size() == 1) push(act::Corner{});
      // Off the TV these keys belong to the picture even when a control has the focus. The
      // `continue` matters: with `focus` now false, the branches below would push the same pause
      // or seek again.
      if ((k == Key::Space || k == Key::ArrowLeft || k == Key::ArrowRight) && !h.tv && single && focus) {
        focus = false;
        out.release_focus = true;
        if (k == Key::Space) push(act::Pause{});
        else push(act::SeekBy{double(k == Key::ArrowLeft ? -skip : skip)});
        continue;
      }
      if (k == Key::Space && !focus && single) push(act::Pause{});
      if (k == Key::Enter && !focus) {
        // The first Enter brings up the banner for 5 seconds; Enter while a banner is still
        // displayed moves on to the controls.
        if (out.show_banner && live_here && !displayed()) {
          w.banner_state = 1;
          w.banner_at = now;
        } else {
          w.focus_controls = true;
          w.banner_state = 2;
        }
      }
      if (arrow(k) && !focus) {
        // This arrow is used up by dismissing the banner and neither seeks, zaps nor changes the
        // volume.
        if (single && displayed() && w.banner_state == 1) {
          w.banner_state = 2;
        } else if (single) {
          if (k == Key::ArrowLeft && h.tv && live_here && out.show_banner) {
            push(act::Menu{Menu::MiniGuide});
            w.focus_menu = true;
          } else if (k == Key::ArrowLeft || k == Key::ArrowRight) {
            push(act::SeekBy{double(k == Key::ArrowLeft ? -skip : skip)});
          } else if (k == Key::ArrowUp) {
            // The steps are opposite to the paging keys: Up gives -1 here, PageUp gives +1 below.
            if (h.tv && live_here) push(act::NextChannel{-1});
            else if (!h.tv) push(act::Volume{5});
          } else {
            if (h.tv && live_here) {
              push(act::Menu{Menu::Recent});
              w.focus_menu = true;
            } else if (!h.tv) {
              push(act::Volume{-5});
            }
          }
        } else {
          // The grid's cells over the screen; the arrow's nearest cell.
          const float dx = k == Key::ArrowLeft ? -1.0f : k == Key::ArrowRight ? 1.0f : 0.0f;
          const float dy = k == Key::ArrowUp ? -1.0f : k == Key::ArrowDown ? 1.0f : 0.0f;
          // `step_cell` returns the current index when no cell lies in that direction, and then
          // nothing is selected.
          const auto cs = cells(Rect{{0, 0}, in.screen}, w.tiles.size());
          if (w.active < cs.size())
            if (size_t to = step_cell(cs, w.active, dx, dy); to != w.active) push(act::Select{to});
        }
      }
      if ((k == Key::PageUp || k == Key::PageDown) && live_here)
        push(act::NextChannel{k == Key::PageUp ? 1 : -1});
      if (auto d = digit_of(k); d && live_here && single) {
        // A sixth digit is dropped but still restarts the 1.5 second wait.
        if (w.digits.size() < 5) w.digits.push_back(char('0' + *d));
        w.digits_at = now;
      }
      if ((k == Key::PageUp || k == Key::PageDown) && single && cur.shuffle) push(act::ShuffleNext{});
      if (k == Key::L && h.previous_item && h.previous_item()) push(act::PreviousChannel{});
      if (k == Key::R && single && live_here) {
        push(act::Menu{Menu::Recent});
        w.focus_menu = true;
      }
      // Digits select a tile only when the view is not single, so they never also count towards a
      // channel number. Key 3 selects index 2.
      if (auto d = digit_of(k); d && !single && *d >= 1 && *d <= 4) push(act::Select{size_t(*d - 1)});
    }
  }

  // Wheel volume: whole lines only, the fractions carried over.
  if (!f.sheet_open && !w.menu) {
    w.wheel += in.wheel_lines;
    // Truncation goes towards zero, so both directions behave alike: three moves of 0.4 add up to
    // 1.2, which gives one volume step of 5 and leaves 0.2.
    float whole = std::trunc(w.wheel);
    if (whole != 0) {
      acts.push_back(act::Volume{static_cast<int64_t>(whole) * 5});
      w.wheel -= whole;
    }
  }

  // Typed channel number.
  if (!w.digits.empty() && live_here) {
    double since_digit = now - w.digits_at;
    if (since_digit >= 1.5) {
      int64_t n = 0;
      auto [p, ec] = std::from_chars(w.digits.data(), w.digits.data() + w.digits.size(), n);
      // Text that does not parse completely is sent as channel number 0.
      if (ec != std::errc() || p != w.digits.data() + w.digits.size()) n = 0;
      w.digits.clear();
      acts.push_back(act::ChannelNumber{n});
    } else {
      repaint(h, 1.5 - since_digit);
    }
  }
  return out;
}

// Pairs each label with the act it triggers, in menu order. The list is empty unless the view is
// single.
std::vector<std::pair<std::string, Act>> options_entries(const Watch& w, bool phone_env,
                                                         const std::optional<std::string>& back_name) {
  std::vector<std::pair<std::string, Act>> e;
  if (!w.single() || w.tiles.empty()) return e;
  const Tile& t = w.current();
  const bool live = t.live();
  e.emplace_back("Sleep Timer", act::Menu{Menu::SleepTimer});
  e.emplace_back("Audio", act::Menu{Menu::Audio});
  e.emplace_back("Subtitles", act::Menu{Menu::Subtitles});
  e.emplace_back("Picture Size", act::Menu{Menu::PictureSize});
  if (t.video->state().seekable) e.emplace_back("Speed", act::Menu{Menu::Speed});
  if (w.phone && live) {
    if (w.enlarged) e.emplace_back("All Screens", act::Enlarge{});
    else e.emplace_back("Multiscreen", act::AddScreen{});
  }
  if (w.phone && w.portrait) e.emplace_back(w.full_video ? "Exit Full Screen" : "Full Screen", act::FullScreen{});
  if (w.phone) e.emplace_back(w.muted ? "Unmute" : "Mute", act::Mute{});
  if (!w.phone && back_name) e.emplace_back("Back to " + *back_name, act::PreviousChannel{});
  if (live) e.emplace_back("Recent Channels", act::Menu{Menu::Recent});
  if (!phone_env && w.tiles.size() == 1) e.emplace_back("Keep Watching in a Corner", act::Corner{});
  return e;
}

// Prefers the note made from the picture's size and frame rate, and falls back to the title of the
// request.
std::string options_title(const Watch& w) {
  const Tile& t = w.current();
  const PlayerState& st = t.video->state();
  if (auto note = picture_note(st.size.first, st.size.second, st.fps)) return *note;
  return t.req.title;
}

// ---------------------------------------------------------------------------------------------
// Taps and clicks on the picture.

void tap(Watch& w, int32_t side, double now, int64_t skip, std::vector<Act>& acts) {
  // A tap with a menu open only closes it and leaves the tap state alone.
  if (w.menu) {
    w.menu.reset();
    return;
  }
  if (w.tap_state != 2) {
    // State 0 is a first tap waiting for a second, 1 a running series of seeks, 2 idle. The second
    // tap has 0.3 seconds, further ones 0.8, measured from the handled tap to the next press, so a
    // slow release does not count against it.
    const double window = w.tap_state == 1 ? 0.8 : 0.3;
    const double interval = w.pointer_at - w.tap_at;
    if (side != 0 && side == w.tap_side && interval <= window) {
      double step = double(side) * double(skip);
      acts.push_back(act::SeekBy{step});
      // Each act carries one step, while `tap_seek` keeps the sum. With a skip of 10, three quick
      // taps on side 1 send two seeks of 10 and leave a total of 20; changing direction starts the
      // sum afresh.
      double total = step;
      if (w.tap_seek && now - w.tap_seek->first < 0.8 && (w.tap_seek->second > 0) == (step > 0))
        total = w.tap_seek->second + step;
      w.tap_seek = std::pair{now, total};
      w.tap_at = now;
      w.tap_side = side;
      w.tap_state = 1;
      return;
    }
    // A second middle tap cancels the first, so `tap_timer` toggles nothing.
    if (side == 0 && w.tap_side == 0 && w.tap_state == 0 && interval <= 0.3) {
      w.tap_state = 2;
      return;
    }
  }
  w.tap_at = now;
  w.tap_side = side;
  w.tap_state = 0;
}

// Delivers the lone tap once its window has passed without a second. A button still down holds the
// decision back, since that press may yet become the second tap.
void tap_timer(Watch& w, double now, bool button_down, Host& h, std::vector<Act>& acts) {
  if (w.tap_state == 2) return;
  const double window = w.tap_state == 1 ? 0.8 : 0.3;
  const double since = now - w.tap_at;
  if (since >= window && !button_down) {
    const bool first = w.tap_state == 0;
    w.tap_state = 2;
    if (first) acts.push_back(act::ToggleControls{});
  } else {
    repaint(h, since >= window ? 0.0 : window - since);
  }
}

// Only arms the pause. `armed_pause` sends it after the delay unless `double_click` disarms it
// first, so a double click does not also pause.
void click(Watch& w, double now) {
  if (w.menu) {
    w.menu.reset();
    return;
  }
  w.pause_click_at = now;
}

void double_click(Watch& w, std::vector<Act>& acts) {
  w.pause_click_at.reset();
  if (w.tiles.size() == 1) acts.push_back(act::FullScreen{});
  else acts.push_back(act::Enlarge{});
}

// Has to be polled to fire. With a delay of 0.3, a poll 0.1 seconds after the click asks for a
// frame in 0.2, and a poll at 0.3 or later pauses once.
void armed_pause(Watch& w, double now, double delay, Host& h, std::vector<Act>& acts) {
  if (!w.pause_click_at) return;
  double since = now - *w.pause_click_at;
  if (since >= delay) {
    w.pause_click_at.reset();
    acts.push_back(act::Pause{});
  } else {
    repaint(h, delay - since);
  }
}

}  // namespace tulvitv::app::watch
