// The phone layout's controls over one picture: a touch-sized top row (Back, the title and its
// tag, the channel's icon buttons, Options), the name of the button just tapped, the seek row at
// the bottom edge and the option list under the top row. Presses append actions.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/watch/area.hpp"
#include "store/store.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app {

// The phone layout's controls over the picture [min, max]; `below`: the picture sits in the top
// box with the channel list under it.
void App::phone_controls(Gui& gui, watch::Watch& w, ImVec2 min, ImVec2 max, bool below,
                         std::vector<watch::Act>& acts) {
  if (w.tiles.empty()) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const watch::Tile& t = w.current();
  const watch::PlayerState& st = t.video->state();
  const float k = watch::touch_scale(gui.zoom);
  // Buttons are 1.15·k·40 tall; the phone and sideways layouts already make them 1.15 times taller.
  const float bs = 1.15f * k / kit::touch_h();
  const double now = gui.time;

  // Facts of the channel.
  watch::BarFacts f;
  f.tv = shell.tv_layout;
  f.phone = true;
  if (auto c = previous_item(w)) f.back_name = c->name;
  if (const std::optional<int64_t> id = t.live_id())
    if ((f.item = live_item(*id))) {
      f.account = account().has_value();
      f.adult_ok = catalog.unlocked || !(f.item->adult || cat_adult(api::Kind::Live, f.item->category_id));
      f.favourite = !store.kids && std::any_of(store.favorites.begin(), store.favorites.end(), [&](const auto& fv) {
        return fv.kind == "Live" && fv.id == *id;
      });
    }

  // Top shade and row.
  watch::scrim(dl, min, ImVec2(max.x, min.y + 82 * k), 190, 0);
  const float row_l = min.x + 14 * k, row_r = max.x - 14 * k, row_t = min.y + 8 * k, row_b = min.y + 54 * k;
  const float row_cy = (row_t + row_b) / 2, gap = 6 * k;
  ImGui::SetCursorScreenPos(ImVec2(row_l, row_t));
  kit::Response back = kit::button_k("", 31, false, 0, bs);
  kit.access_labels[back.id] = "Back";
  if (back.clicked) acts.push_back(watch::act::Back{});

  // The right-hand group, laid out from the right end leftwards.
  float x = row_r;
  {
    const kit::ButtonLayout ob = kit::button_layout("", 37, 0, bs);
    x -= ob.w;
    ImGui::SetCursorScreenPos(ImVec2(x, row_t));
    kit::Response opt = kit::button_k("", 37, false, 0, bs);
    kit.access_labels[opt.id] = "Options";
    if (opt.id != 0) w.options_id = opt.id;
    if (opt.clicked) acts.push_back(watch::act::Options{});
  }
  for (const watch::Control& c : watch::phone_buttons(w, f)) {
    const float side = 40 * bs * kit::touch_h();
    x -= gap + side;
    ImGui::SetCursorScreenPos(ImVec2(x, row_t));
    std::optional<std::string> caption;
    ImGui::PushID(c.tip.c_str());
    kit::Response r = kit::icon_button_k(c.icon, c.label, caption, bs);
    ImGui::PopID();
    kit.access_labels[r.id] = c.label;
    if (r.clicked) {
      acts.push_back(c.act);
      w.flash = watch::Flash{c.label, Rect{{r.min.x, r.min.y}, {r.max.x, r.max.y}}, now};
    }
  }

  // The title and its tag, where the row leaves room for them.
  if (!below)
    if (auto room = watch::phone_title_width(back.max.x, x, k)) {
      const char* tag = watch::title_tag(t);
      const float s = look::TEXT_SIZE;
      const look::Font tf{std::round(20 * k + (s - 1) * std::min(20 * k, 20.0f)), look::Family::Semi};
      const std::string title = look::fit(t.req.title, tf, std::max(*room - (tag ? 90.0f : 0.0f), 0.0f));
      const ImVec2 ts = look::text_extent(title.empty() ? " " : title, tf);
      const float tx = back.max.x + 10 * k;
      look::draw_text(dl, tf, ImVec2(tx, std::round(row_cy - ts.y / 2)), IM_COL32(255, 255, 255, 255), title);
      if (tag) kit::bug(dl, ImVec2(tx + look::text_extent(title, tf).x + 12, row_cy - 11), tag, look::text(), look::bg());
    }

  // The name of the button just tapped, under it for 1.5 s.
  if (w.flash && now - w.flash->at < 1.5) {
    const look::Font ff = look::med(14 * k);
    const ImVec2 ts = look::text_extent(w.flash->label, ff);
    float cx = (w.flash->rect.min.x + w.flash->rect.max.x) / 2;
    cx = std::clamp(cx, min.x + 8 + ts.x / 2 + 8, std::max(max.x - 8 - ts.x / 2 - 8, min.x + 8 + ts.x / 2 + 8));
    const float top = w.flash->rect.max.y + 8 * k;
    dl->AddRectFilled(ImVec2(cx - ts.x / 2 - 8, top - 2), ImVec2(cx + ts.x / 2 + 8, top + ts.y + 2),
                      IM_COL32(0, 0, 0, 220), 4);
    look::draw_text(dl, ff, ImVec2(std::round(cx - ts.x / 2), top), IM_COL32(255, 255, 255, 255), w.flash->label);
    gui.repaint_after(1.5 - (now - w.flash->at));
  }

  // The seek row along the bottom edge: a seekable video, or a live rewind window of 60 s.
  std::optional<std::pair<double, double>> window;
  if (!st.seekable && st.range && st.range->second - st.range->first >= 60) window = st.range;
  if (st.seekable || window) {
    watch::scrim(dl, ImVec2(min.x, max.y - 64 * k), max, 0, 200);
    seek_row(gui, shell.tv_layout, w, ImVec2(min.x + 14 * k, max.y - 40 * k), ImVec2(max.x - 14 * k, max.y - 8 * k),
             window, k, acts);
  }

  // The open option list under the top row (under the picture when the list sits below it).
  if (w.menu && *w.menu != watch::Menu::Recent && *w.menu != watch::Menu::MiniGuide) {
    const float rw = max.x - min.x;
    const float top = below ? max.y + 8 : row_b + 8 * k;
    menu_list(gui, w, ImVec2(1, 0), ImVec2(max.x - 14 * k, top), std::min(320.0f, rw - 28 * k - 22), acts);
  }
}

}  // namespace tulvitv::app
