// The seek row: the time label, the seek bar and the time left (or behind live). Drags, clicks and
// held arrows choose a point in `seek_target`; each gesture commits one `SeekTo`.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/look/time_format.hpp"
#include "app/kit/focus.hpp"
#include "app/watch/area.hpp"
#include "app/kit/controls.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app {

namespace watch {

BarOut bar(ImVec2 size, float frac, const std::string& hover, bool draggable, float k, bool clickable) {
  BarOut out;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 sz(std::max(40.0f, size.x), 24 * k);
  const ImVec2 q(p.x + sz.x, p.y + sz.y);
  ImGuiStorage* mem = ImGui::GetStateStorage();
  const bool was_held = mem->GetBool(BAR_ID, false);
  if (draggable || clickable) {
    out.r = kit::sense_rect(BAR_ID, p, q, true);
  } else {
    // Hover only: no focus, no press.
    const ImRect bb(p, q);
    ImGui::ItemSize(bb);
    ImGui::ItemAdd(bb, 0);
    out.r.min = p;
    out.r.max = q;
    out.r.window = window;
    out.r.hovered = ImGui::IsMouseHoveringRect(p, q) && ImGui::IsWindowHovered();
  }
  const kit::Response& r = out.r;
  const bool held = draggable && r.pressed;
  mem->SetBool(BAR_ID, held);
  out.clicked = r.clicked;
  out.drag_end = draggable && was_held && !held;

  // Track, fill and knob.
  ImDrawList* dl = window->DrawList;
  const float tx0 = p.x + 7 * k, tx1 = q.x - 7 * k, cy = (p.y + q.y) / 2;
  const float tw = std::max(tx1 - tx0, 1.0f);
  dl->AddRectFilled(ImVec2(tx0, cy - 2 * k), ImVec2(tx1, cy + 2 * k), IM_COL32(143, 143, 143, 70), 2);
  const float f = std::clamp(std::isnan(frac) ? 0.0f : frac, 0.0f, 1.0f);
  const float fx = tx0 + f * (tx1 - tx0);
  if (f > 0) dl->AddRectFilled(ImVec2(tx0, cy - 2 * k), ImVec2(fx, cy + 2 * k), look::text(), 2);
  const bool focused = r.focused;
  dl->AddCircleFilled(ImVec2(fx, cy), (r.hovered || held || focused ? 7 : 5) * k, look::text());
  if (focused && !kit::rings_hidden()) dl->AddCircle(ImVec2(fx, cy), 11 * k, look::gold(), 0, 2);

  if (r.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (!hover.empty()) ImGui::SetTooltip("%s", hover.c_str());
  }

  // The pointer's fraction: while pressed on it, on a pointer click, when its drag ends.
  const bool pointer_click = out.clicked && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  if (held || pointer_click || out.drag_end) {
    out.reported = true;
    out.frac = std::clamp((ImGui::GetIO().MousePos.x - tx0) / tw, 0.0f, 1.0f);
  }
  return out;
}

}  // namespace watch

namespace {

// The GUI memory key of the last arrow step's input time.
constexpr ImGuiID LAST_STEP = 0x5EEB57E9u;

bool key_in(const Gui& gui, Key k, bool repeat) {
  for (const Event& e : gui.events)
    if (auto* ke = std::get_if<KeyEvent>(&e); ke && ke->pressed && ke->key == k && ke->repeat == repeat)
      return true;
  return false;
}

}  // namespace

// The seek row over [min, max] for the active tile: the time label, the bar and the time left or
// behind live; appends at most one `SeekTo`. `window`: the live rewind window; `k`: the scale.
void App::seek_row(const Gui& gui, bool tv, watch::Watch& w, ImVec2 min, ImVec2 max,
                   std::optional<std::pair<double, double>> window, float k,
                   std::vector<watch::Act>& acts) {
  if (w.tiles.empty()) return;
  const watch::Tile& t = w.current();
  // The player's place and length, or a kept recording's own clock over its recorded length.
  const auto [pos, dur] = watch::timeline(t);
  const double origin = window ? window->first : 0.0;
  const double span = window ? window->second - window->first : dur;
  const bool has_span = span > 0 && !std::isnan(span);
  const double p = w.seek_target.value_or(pos);
  const float s = look::TEXT_SIZE;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = (min.y + max.y) / 2;

  // Time label.
  const float lw = (window ? 74.0f : 58.0f) * k, bh = 24 * k;
  const look::Font lf{std::round(18 * k + (s - 1) * std::min(18 * k, 20.0f)), look::Family::Cond};
  const auto [left, right] =
      watch::seek_texts(window, p, dur, static_cast<double>(store::now_ms()) / 1000.0);
  const ImVec2 ls = look::text_extent(left, lf);
  look::draw_text(dl, lf, ImVec2(std::round(min.x), std::round(cy - ls.y / 2)), IM_COL32(255, 255, 255, 255), left);

  // The bar.
  const float wk = (w.portrait ? 96.0f : 118.0f) * k;
  const float gap = 6;
  const float bw = (max.x - min.x) - lw - wk - 12;
  const bool key_mode = tv && !w.touch;
  const float frac = has_span ? static_cast<float>((p - origin) / span) : 0.0f;
  ImGui::SetCursorScreenPos(ImVec2(min.x + lw + gap, std::round(cy - bh / 2)));
  const std::string hover = window ? "Drag to move back through what this channel has shown since you tuned in"
                                   : "Drag to move through the video";
  watch::BarOut b = watch::bar(ImVec2(bw, bh), frac, hover, !key_mode, k, true);
  if (b.reported && has_span) w.seek_target = origin + double(b.frac) * span;

  // Key mode: arrows step the target, the seek follows a second after the last step.
  if (key_mode) {
    const bool bar_focus = b.r.focused;
    if (!bar_focus) {
      if (auto f = focus::focused()) {
        if (auto at = focus::where(*f); at && at->first.y >= b.r.max.y && at->first.y < b.r.max.y + 80) {
          focus::lock_arrows(*f, false, true);
          if (kit::key_pressed(Key::ArrowUp, false)) kit::give_focus(watch::BAR_ID, b.r.window);
        }
      }
    } else {
      focus::lock_arrows(watch::BAR_ID, true, false);
      const bool l = key_in(gui, Key::ArrowLeft, false) || key_in(gui, Key::ArrowLeft, true);
      const bool r = key_in(gui, Key::ArrowRight, false) || key_in(gui, Key::ArrowRight, true);
      ImGuiStorage* mem = ImGui::GetStateStorage();
      if ((l || r) && has_span) {
        const bool repeat = key_in(gui, Key::ArrowLeft, true) || key_in(gui, Key::ArrowRight, true);
        w.seek_target = watch::seek_step(w.seek_target, pos, l, repeat, origin, span);
        mem->SetFloat(LAST_STEP, static_cast<float>(gui.time));
        mem->SetBool(LAST_STEP + 1, true);
        kit::want_frame(1.1);
      } else if (!l && !r && w.seek_target && mem->GetBool(LAST_STEP + 1, false) &&
                 gui.time - double(mem->GetFloat(LAST_STEP)) >= 1.0) {
        mem->SetBool(LAST_STEP + 1, false);
        acts.push_back(watch::act::SeekTo{*w.seek_target});
        w.seek_target.reset();
      }
    }
  }

  // Commit by pointer (or OK): a click, or the end of a drag.
  if (b.clicked || b.drag_end) {
    if (w.seek_target) acts.push_back(watch::act::SeekTo{*w.seek_target});
    w.seek_target.reset();
    ImGui::GetStateStorage()->SetBool(LAST_STEP + 1, false);
  }

  // Time left, or how far behind live.
  const look::Font rf{std::round(14 * k + (s - 1) * std::min(14 * k, 20.0f)), look::Family::Semi};
  const ImVec2 rs = look::text_extent(right, rf);
  look::draw_text(dl, rf, ImVec2(std::round(max.x - rs.x), std::round(cy - rs.y / 2)),
                  IM_COL32(234, 234, 234, 210), right);
}

}  // namespace tulvitv::app
