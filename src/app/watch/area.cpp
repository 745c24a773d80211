// The picture area: one picture or the tiles of a grid, what a tile shows while it loads,
// reconnects or failed, clicks and taps on the pictures, and the badges over them.
#include "app/watch/area.hpp"

#include <imgui_internal.h>

#include <cmath>

#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/focus.hpp"
#include "app/menu/menu.hpp"
#include "app/kit/sheet.hpp"

namespace tulvitv::app::watch {

namespace {

constexpr ImU32 BLACK(uint8_t a) { return IM_COL32(0, 0, 0, a); }

// Premultiplied white at `a`.
ImU32 white(uint8_t a) { return IM_COL32(a, a, a, a); }

// A font size "n, scaled".
look::Font scaled(float n) { return look::med(n); }

void centred_text(ImDrawList* dl, const look::Font& f, ImVec2 c, ImU32 col, const std::string& t) {
  ImVec2 s = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(c.x - s.x / 2), std::round(c.y - s.y / 2)), col, t);
}

// The text cut with "…" to fit `width`.
std::string fitted(const std::string& t, const look::Font& f, float width) {
  if (look::text_extent(t, f).x <= width) return t;
  std::string s = t;
  while (!s.empty()) {
    do s.pop_back();
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80);
    if (!s.empty()) s.pop_back();
    std::string c = s + "…";
    if (look::text_extent(c, f).x <= width) return c;
  }
  return "…";
}

void spinner(ImDrawList* dl, ImVec2 c, float r, double now) {
  const float a0 = static_cast<float>(std::fmod(now * 6.0, 2 * M_PI));
  dl->PathArcTo(c, r, a0, a0 + 4.5f, 24);
  dl->PathStroke(look::text(), 0, 3.0f);
}

// A round button of radius `r` at `c` over the picture: black at 130 (200 while pressed).
kit::Response circle(ImGuiID id, ImVec2 c, float r) {
  kit::Response b = kit::sense_rect(id, ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), false);
  if (!b.visible) return b;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddCircleFilled(c, r, BLACK(b.pressed ? 200 : 130), 48);
  if (b.ring()) dl->AddCircle(c, r + 2, look::text(), 48, 2);
  if (b.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return b;
}

// Two triangles pointing `dir` (−1 back, +1 on), `h` high, centred on `c`.
void double_triangle(ImDrawList* dl, ImVec2 c, float h, int dir, ImU32 col) {
  const float w = h * 0.6f;
  const float d = dir > 0 ? 1.0f : -1.0f;
  for (int k = 0; k < 2; ++k) {
    const float base = c.x + d * (k == 0 ? -w : 0.0f), tip = base + d * w;
    dl->AddTriangleFilled(ImVec2(base, c.y - h / 2), ImVec2(base, c.y + h / 2), ImVec2(tip, c.y), col);
  }
}

}  // namespace

namespace {
void access_labels_note(const AreaIn& a, ImGuiID id, std::string label) {
  if (a.labels && id) (*a.labels)[id] = std::move(label);
}
}  // namespace

ImGuiID tile_owner(size_t i) {
  const uint64_t v = i;
  return ImHashData(&v, sizeof v, ImHashStr("watch-video"));
}

void pill(ImDrawList* dl, ImVec2 c, const std::string& text) {
  const look::Font f = look::med(24);
  ImVec2 ts = look::text_extent(text, f);
  ImVec2 size(ts.x + 36, ts.y + 20);
  ImVec2 a(c.x - size.x / 2, c.y - size.y / 2), b(a.x + size.x, a.y + size.y);
  float r = std::clamp(std::round(size.y / 2), 0.0f, 255.0f);
  dl->AddRectFilled(a, b, BLACK(150), r);
  look::draw_text(dl, f, ImVec2(std::round(c.x - ts.x / 2), std::round(c.y - ts.y / 2)), white(255), text);
}

void scrim(ImDrawList* dl, ImVec2 min, ImVec2 max, uint8_t top, uint8_t bottom) {
  dl->AddRectFilledMultiColor(min, max, BLACK(top), BLACK(top), BLACK(bottom), BLACK(bottom));
}

void draw_area(Watch& w, Host& h, const AreaIn& a, std::vector<Act>& acts) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool single = w.single();
  ImVec2 pmin = a.min, pmax = a.max;

  // Layout: the phone's portrait split keeps the picture at the top, 16:9.
  bool list_drawn = false;
  if (w.phone && single && w.portrait && !w.full_video) {
    pmax.y = pmin.y + std::round((pmax.x - pmin.x) * 9.0f / 16.0f);
    // A live channel gets the channel list under the picture; anything else its title.
    list_drawn = a.below && a.below(ImVec2(a.min.x, pmax.y), a.max);
    if (!list_drawn) {
      const look::Font f = scaled(20);
      std::string t = fitted(w.current().req.title, f, (a.max.x - a.min.x) - 28);
      ImVec2 ts = look::text_extent(t, f);
      look::draw_text(dl, f, ImVec2(a.min.x + 14, pmax.y + 28 - ts.y / 2), look::text(), t);
    }
  }

  std::vector<std::pair<ImVec2, ImVec2>> cells;
  std::vector<size_t> shown;
  if (single) {
    cells.emplace_back(pmin, pmax);
    shown.push_back(w.active);
  } else {
    for (const Rect& r : watch::cells(Rect{{pmin.x, pmin.y}, {pmax.x, pmax.y}}, w.tiles.size()))
      cells.emplace_back(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y));
    for (size_t i = 0; i < w.tiles.size(); ++i) shown.push_back(i);
  }
  // Tiles out of sight still render, so that they are current when they come back.
  if (single)
    for (size_t i = 0; i < w.tiles.size(); ++i)
      if (i != w.active) w.tiles[i].video->draw_unseen();

  const double dbl_delay = ImGui::GetIO().MouseDoubleClickTime;
  for (size_t c = 0; c < cells.size(); ++c) {
    const size_t i = shown[c];
    Tile& t = w.tiles[i];
    auto [cmin, cmax] = cells[c];
    const ImVec2 csize(cmax.x - cmin.x, cmax.y - cmin.y);
    const ImVec2 centre((cmin.x + cmax.x) / 2, (cmin.y + cmax.y) / 2);

    // The picture covers the whole cell: the player shapes it inside (its display aspect, and the
    // picture size the user chose: bars, cropping or stretching), so the cell is its frame.
    const PlayerState& st = t.video->state();
    t.video->show(cmin.x, cmin.y, csize.x, csize.y, a.ppp);

    // The cell is one widget.
    // Only the single picture takes keyboard focus: in the grid the arrows pick the screen and a
    // held OK opens the active one's menu.
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, !single);
    kit::Response r = kit::sense_rect(tile_owner(i), cmin, cmax, false);
    ImGui::PopItemFlag();
    if (!single && r.focused) focus::surrender();
    // Controls drawn over the picture later this frame (the seek bar, Try Again, the centre
    // buttons) take the pointer from it.
    ImGui::SetItemAllowOverlap();
    const TileMenu* tile_menu = i < a.menus.size() ? &a.menus[i] : nullptr;
    const bool has_menu = tile_menu && !tile_menu->labels.empty();
    const bool can_seek = (t.was_seekable && st.seekable) || st.range.has_value();
    const bool dbl = r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    if (w.phone && single && !t.was_seekable && t.req.recent) {
      // Swipes change the channel.
      if (r.pressed) w.swipe += ImGui::GetIO().MouseDelta.y;
      if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && w.swipe != 0) {
        float s = w.swipe;
        w.swipe = 0;
        if (auto step = swipe_step(s, csize.y)) acts.push_back(act::NextChannel{*step});
      }
    }
    if (w.phone && single && can_seek) {
      // Taps with seeking.
      if (r.long_touch) {
        // A long press opens the channel menu when there is one (below), else holds double speed.
        if (!has_menu) {
          w.speed_held = true;
          t.video->set("pause", "no");
          t.video->set("speed", "2");
        }
      } else if (r.clicked) {
        float x = (ImGui::GetIO().MousePos.x - cmin.x) / std::max(csize.x, 1.0f);
        int32_t side = x < 1.0f / 3 ? -1 : x > 2.0f / 3 ? 1 : 0;
        tap(w, side, a.now, a.skip, acts);
      }
    } else if (dbl) {
      double_click(w, acts);
      w.last_double = a.now;
    } else if (r.clicked && !r.long_touch && a.now - w.last_double > dbl_delay) {
      // (the release of a double click's second press is no new click)
      // A click closes an open menu, selects a grid tile, shows the phone's controls or counts
      // towards a double click.
      if (w.menu) w.menu.reset();
      else if (!single) acts.push_back(act::Select{i});
      else if (w.phone) acts.push_back(act::ToggleControls{});
      else click(w, a.now);
    }
    if (!single && (r.secondary || r.long_touch)) acts.push_back(act::Select{i});  // a grid tile's menu
    // The channel menu: a right-click, a long press or a held OK on the focused picture; a pick
    // acts on this tile.
    if (has_menu)
      if (auto pick = menu::menu(r, tile_menu->title, tile_menu->labels); pick && *pick < tile_menu->acts.size()) {
        acts.push_back(act::Select{i});
        const Act& picked = tile_menu->acts[*pick];
        acts.push_back(picked);
        w.focus_menu = std::holds_alternative<act::Menu>(picked) && a.tv;
      }

    // Frames.
    // The single picture's focus shows on a desktop as on a television; a pointer press hides it
    // with every other ring.
    if (single && !w.phone && r.focused && !kit::rings_hidden()) dl->AddRect(cmin, cmax, look::text(), 0, 0, 2);
    if (!single) {
      if (i == w.active) dl->AddRect(cmin, cmax, look::text(), 0, 0, 2);
      else if (r.hovered) dl->AddRect(cmin, cmax, look::text(), 0, 0, 1);
    }

    // The tile's state.
    if (!t.error && (st.buffering || t.retry_due)) {
      spinner(dl, ImVec2(centre.x, centre.y - 14), 14, a.now);
      centred_text(dl, scaled(15), ImVec2(centre.x, centre.y + 22), look::text(),
                   t.started ? "Reconnecting…" : "Loading…");
      if (h.repaint_in) h.repaint_in(0.05);
    } else if (t.error) {
      dl->AddRectFilled(cmin, cmax, BLACK(150));
      centred_text(dl, scaled(20), ImVec2(centre.x, centre.y - 38), white(255), t.error->message);
      if (!t.error->detail.empty()) {
        const look::Font f = scaled(13);
        centred_text(dl, f, ImVec2(centre.x, centre.y - 12), look::faint(),
                     fitted(t.error->detail, f, csize.x - 40));
      }
      ImGui::PushID(static_cast<int>(i));
      const auto layout = kit::button_layout("Try Again", look::NO_ICON, 0, 1.0f);
      ImGui::SetCursorScreenPos(ImVec2(std::round(centre.x - layout.w / 2), std::round(centre.y + 28 - layout.h / 2)));
      if (kit::button("Try Again", look::NO_ICON, true, 0).clicked) acts.push_back(act::Retry{i});
      ImGui::PopID();
    }

    // Grid labels.
    if (!single) {
      float limit = w.controls_shown ? a.max.y - (w.portrait ? 136.0f : 80.0f) : a.max.y;
      float top = std::min(cmax.y, limit) - 34;
      std::string num = std::to_string(i + 1);
      auto [tmin, tmax] = kit::bug(dl, ImVec2(cmin.x, top), num,
                                    i == w.active ? look::gold() : look::panel(),
                                    i == w.active ? look::bg() : look::dim());
      const look::Font f = scaled(15);
      std::string title = fitted(t.req.title, f, csize.x - (tmax.x - tmin.x) - 24);
      ImVec2 ts = look::text_extent(title, f);
      float cy = (tmin.y + tmax.y) / 2;
      ImVec2 p0(tmax.x + 4, cy - ts.y / 2 - 4);
      dl->AddRectFilled(p0, ImVec2(p0.x + ts.x + 16, cy + ts.y / 2 + 4), BLACK(170));
      look::draw_text(dl, f, ImVec2(p0.x + 8, cy - ts.y / 2), look::text(), title);
    }
  }

  const float ph = pmax.y - pmin.y, pw = pmax.x - pmin.x;
  const float cx = (pmin.x + pmax.x) / 2, sixth = pmin.y + ph / 6;

  // Tap timer and the armed pause.
  const bool down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  tap_timer(w, a.now, down, h, acts);
  armed_pause(w, a.now, dbl_delay, h, acts);

  // The phone's centre buttons: play/pause, and the skips where the tile can seek.
  {
    Tile& t = w.current();
    const PlayerState& st = t.video->state();
    if (w.phone && single && w.controls_shown && !t.error && !st.buffering && !t.retry_due) {
      const ImVec2 c(cx, pmin.y + ph / 2);
      const float k = std::max(a.k, 1.0f);
      const float r = std::min(44 * k, 0.16f * ph);
      kit::Response pp = circle(ImHashStr("center-play"), c, r);
      access_labels_note(a, pp.id, st.paused ? "Play" : "Pause");
      if (st.paused) {
        const float s = r * 0.42f;
        dl->AddTriangleFilled(ImVec2(c.x - s * 0.6f, c.y - s), ImVec2(c.x - s * 0.6f, c.y + s), ImVec2(c.x + s, c.y),
                              white(255));
      } else {
        const float s = r * 0.36f;
        dl->AddRectFilled(ImVec2(c.x - s * 0.75f, c.y - s), ImVec2(c.x - s * 0.25f, c.y + s), white(255), 1);
        dl->AddRectFilled(ImVec2(c.x + s * 0.25f, c.y - s), ImVec2(c.x + s * 0.75f, c.y + s), white(255), 1);
      }
      const TileMenu* tm = w.active < a.menus.size() ? &a.menus[w.active] : nullptr;
      const bool film_seek = t.was_seekable && st.seekable;
      if (pp.long_touch) {
        if (tm && !tm->labels.empty()) {
          menu::show(tile_owner(w.active), tm->title, tm->labels);
        } else if (film_seek) {
          w.speed_held = true;
          t.video->set("pause", "no");
          t.video->set("speed", "2");
        }
      } else if (pp.clicked && !w.speed_held) {
        acts.push_back(act::Pause{});
      }
      const bool window = st.range.has_value() && !film_seek;
      if (film_seek || window) {
        const float off = std::min(120 * k, 0.3f * pw), sr = std::min(0.12f * ph, 32 * k);
        for (int dir : {-1, 1}) {
          if (dir > 0 && !film_seek) continue;
          const ImVec2 sc(c.x + dir * off, c.y);
          const ImGuiID sid = ImHashData(&dir, sizeof dir, ImHashStr("center-skip"));
          kit::Response sb = circle(sid, sc, sr);
          access_labels_note(a, sb.id, dir < 0 ? "Back" : "Forward");
          double_triangle(dl, ImVec2(sc.x, sc.y - sr * 0.18f), sr * 0.5f, dir, white(255));
          const look::Font f = look::med(std::max(11.0f, std::round(sr * 0.38f)));
          const std::string secs = std::to_string(a.skip);
          const ImVec2 ts = look::text_extent(secs, f);
          look::draw_text(dl, f, ImVec2(std::round(sc.x - ts.x / 2), std::round(sc.y + sr * 0.2f)), white(255), secs);
          if (sb.clicked) acts.push_back(act::SeekBy{double(dir * a.skip)});
        }
      }
    }
  }

  // Double speed until the pointer lifts.
  if (w.speed_held) {
    if (!down) {
      w.speed_held = false;
      w.current().video->set("speed", shortest(a.speed));
    } else {
      pill(dl, ImVec2(cx, sixth), "2× ▶▶");
    }
  }
  // Double-tap seek badge.
  if (w.tap_seek) {
    if (a.now - w.tap_seek->first < 0.8) {
      float x = w.tap_seek->second < 0 ? pmin.x + pw / 6 : pmax.x - pw / 6;
      pill(dl, ImVec2(x, pmin.y + ph / 2), tap_badge(w.tap_seek->second));
      if (h.repaint_in) h.repaint_in(0.8 - (a.now - w.tap_seek->first));
    } else {
      w.tap_seek.reset();
    }
  }
  // Sleep badge.
  if (a.sleep_left_ms && *a.sleep_left_ms >= 1 && *a.sleep_left_ms <= 60'000)
    pill(dl, ImVec2(cx, sixth + 48),
         "Sleep timer: closing in " + std::to_string((*a.sleep_left_ms + 999) / 1000) + " s");
  // Volume badge.
  if (w.volume_badge_at) {
    if (a.now - *w.volume_badge_at < 1.5) {
      pill(dl, ImVec2(cx, sixth + 96), w.muted ? "Muted" : "Volume " + std::to_string(a.volume) + "%");
      if (h.repaint_in) h.repaint_in(1.5 - (a.now - *w.volume_badge_at));
    } else {
      w.volume_badge_at.reset();
    }
  }

  // Swipe preview: the channel the drag would step to.
  if (down && w.swipe != 0 && a.swipe_text)
    if (auto step = swipe_step(w.swipe, ph))
      if (auto text = a.swipe_text(*step))
        pill(dl, ImVec2(cx, pmin.y + ph / 2 + swipe_offset(w.swipe, ph)), fitted(*text, look::med(24), pw - 80 - 36));

  // Channel banner.
  const Tile& cur = w.current();
  const double banner_len = w.banner_state == 1 ? 5.0 : 3.0;
  const bool banner_up = w.banner_state != 2 && a.now - w.banner_at < banner_len;
  if (!w.controls_shown && banner_up && single && cur.req.recent && !list_drawn) {
    ImVec2 b0(pmin.x + 24, pmax.y - 24 - 104);
    ImVec2 b1(std::min(pmax.x - 24, pmin.x + 900), pmax.y - 24);
    dl->AddRectFilled(b0, b1, BLACK(205), 6);
    dl->AddRect(b0, b1, white(40), 6, 0, 1);
    if (a.banner) a.banner(dl, b0, b1);
    if (h.repaint_in) h.repaint_in(banner_len - (a.now - w.banner_at));
  }

  // The control bar.
  if (w.controls_shown && a.controls) a.controls(pmin, pmax);

  // Typed digits.
  if (!w.digits.empty())
    kit::bug(dl, ImVec2(pmax.x - 140, pmin.y + 28), w.digits, look::gold(), look::bg());
}

}  // namespace tulvitv::app::watch
