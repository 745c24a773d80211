// The drawing pieces the channel lists over the picture share: the channel row, the recent card,
// the now-and-next block, and the channel banner's content and swipe preview built from them.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "store/store.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app {

namespace {

constexpr ImU32 WHITE = IM_COL32(255, 255, 255, 255);
constexpr ImU32 SOFT = IM_COL32(234, 234, 234, 210);
constexpr ImU32 TRACK = IM_COL32(133, 133, 133, 60);

// `t` with its line centred on `cy`, from `x`.
void line_at(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, const std::string& t) {
  const ImVec2 s = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x), std::round(cy - s.y / 2)), col, t);
}

// A 3-high progress bar over [x0, x1] at `y`: the track, then the fill for `frac`.
void bar(ImDrawList* dl, float x0, float x1, float y, float frac, ImU32 track) {
  dl->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 3), track, 1);
  if (frac > 0) dl->AddRectFilled(ImVec2(x0, y), ImVec2(x0 + (x1 - x0) * frac, y + 3), look::gold(), 1);
}

// The row id of a channel: its stream id under the current id stack, so that focus stays on the
// channel while the list scrolls.
ImGuiID row_id(const api::Item& c) {
  return ImGui::GetID(reinterpret_cast<const void*>(static_cast<intptr_t>(c.id)));
}

int64_t now_s() { return store::now_ms() / 1000; }

}  // namespace

// One channel row across the available width, 64 high; a row out of view only takes its space.
kit::Response App::channel_row(const api::Item& c, bool highlighted) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  kit::Response r = kit::sense(row_id(c), ImVec2(w, 64));
  if (!r.visible) return r;
  kit.access_labels[r.id] = c.name;
  want_epg(c.id);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (r.hovered || r.focused || r.pressed || highlighted) dl->AddRectFilled(r.min, r.max, look::panel2(), 6);
  if (r.ring()) kit::inner_rect(dl, r.min, r.max, look::text(), 6, 2);
  const float cy = r.centre().y;
  if (c.num > 0) {
    const look::Font nf = look::cond(16);
    const std::string n = std::to_string(c.num);
    line_at(dl, nf, r.min.x + 30 - look::text_extent(n, nf).x, cy, highlighted ? look::gold() : look::dim(), n);
  }
  logo_at(dl, ImVec2(r.min.x + 40, cy - 18), ImVec2(r.min.x + 96, cy + 18), c.icon, c.name, look.palette);
  const float x0 = r.min.x + 108, x1 = r.max.x - 12, tw = std::max(x1 - x0, 0.0f);
  const look::Font name_f = look::med(16);
  line_at(dl, name_f, x0, r.min.y + 20, look::text(), look::fit(c.name, name_f, tw));
  const NowNext nn = now_next(c.id);
  if (nn.now) {
    const look::Font pf = look::med(14);
    line_at(dl, pf, x0, r.min.y + 40, look::dim(), look::fit(nn.now->title, pf, tw));
    bar(dl, x0, x1, r.max.y - 10, live::frac_of(*nn.now, now_s()), look::rule());
  }
  return r;
}

// One 250 × 72 recent card at the cursor.
kit::Response App::recent_card(const api::Item& c) {
  kit::Response r = kit::sense(row_id(c), ImVec2(250, 72));
  if (!r.visible) return r;
  kit.access_labels[r.id] = c.name;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool lit = r.hovered || r.focused;
  dl->AddRectFilled(r.min, r.max, lit || r.pressed ? look::panel2() : look::bg(), 6);
  kit::inner_rect(dl, r.min, r.max, lit ? look::text() : look::rule(), 6, r.focused ? 2.0f : 1.0f);
  logo_at(dl, ImVec2(r.min.x + 10, r.min.y + 18), ImVec2(r.min.x + 66, r.min.y + 54), c.icon, c.name, look.palette);
  const float x0 = r.min.x + 76, x1 = r.max.x - 10, tw = x1 - x0;
  const look::Font name_f = look::med(16);
  line_at(dl, name_f, x0, r.min.y + 22, look::text(), look::fit(c.name, name_f, tw));
  const NowNext nn = now_next(c.id);
  if (nn.now) {
    const look::Font pf = look::med(13);
    line_at(dl, pf, x0, r.min.y + 44, look::dim(), look::fit(nn.now->title, pf, tw));
    bar(dl, x0, x1, r.max.y - 11, live::frac_of(*nn.now, now_s()), look::rule());
  }
  return r;
}

// The number tag, name, programme on now with its times and progress, and the next programme,
// at (x, y), `width` wide.
void App::now_next_lines(ImDrawList* dl, float x, float y, float width, const api::Item& c) {
  float name_x = x, tag_cy = y + 12 + 11;
  if (c.num > 0) {
    auto [tmin, tmax] = kit::bug(dl, ImVec2(x, y + 12), std::to_string(c.num), look::gold(), look::bg());
    name_x = tmax.x + 10;
    tag_cy = (tmin.y + tmax.y) / 2;
  }
  const look::Font name_f = look::med(22);
  line_at(dl, name_f, name_x, tag_cy, WHITE, look::fit(c.name, name_f, std::max(width - (name_x - x), 0.0f)));

  const NowNext nn = now_next(c.id);
  const watch::NowNextText t = watch::now_next_text(nn.now, nn.next, now_s());
  const look::Font small = look::med(15);
  if (t.title && t.times) {
    const float times_w = look::text_extent(*t.times, small).x;
    const look::Font title_f = look::med(18);
    const std::string title = look::fit(*t.title, title_f, std::max(width - times_w - 12, 0.0f));
    // The title's line is centred on y + 50, above the bar at y + 66.
    line_at(dl, title_f, x, y + 50, WHITE, title);
    line_at(dl, small, x + look::text_extent(title, title_f).x + 12, y + 50, SOFT, *t.times);
    bar(dl, x, x + width, y + 66, t.frac, TRACK);
  }
  if (t.next) line_at(dl, small, x, y + 86, look::dim(), look::fit(*t.next, small, width));
}

// The channel banner's content inside its plate [min, max] for the active tile's channel.
void App::channel_banner(const watch::Watch& w, ImDrawList* dl, ImVec2 min, ImVec2 max) {
  const watch::Tile& t = w.current();
  if (!t.req.recent) return;
  const int64_t id = t.req.recent->stream_id;
  want_epg(id);
  // A channel the catalogue no longer holds still shows what its request knows.
  api::Item c;
  if (auto it = live_item(id)) {
    c = std::move(*it);
  } else {
    c.id = id;
    c.name = t.req.title;
    c.icon = t.req.recent->icon;
  }
  logo_at(dl, ImVec2(min.x + 16, min.y + 18), ImVec2(min.x + 88, min.y + 64), c.icon, c.name, look.palette);
  now_next_lines(dl, min.x + 104, min.y, std::max(max.x - min.x - 104 - 16, 0.0f), c);
}

std::optional<std::string> App::swipe_preview(const watch::Watch& w, int64_t step) {
  const std::optional<api::Item> c = next_channel(w, step);
  if (!c) return std::nullopt;
  const NowNext nn = now_next(c->id);
  return watch::swipe_text(step, c->name, nn.now ? std::optional<std::string>(nn.now->title) : std::nullopt);
}

}  // namespace tulvitv::app
