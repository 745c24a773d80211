// The two channel lists of the watching screen: the mini guide over the left of the picture and
// the phone list under it. Both list the chosen live group without adult-blocked channels and lay
// out only the rows in view, so a group of any length costs what a screenful does.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app {

namespace {

constexpr float ROW_H = 64, PITCH = 66;  // rows 2 apart

// How the list moves its scroll this frame.
enum class Scroll : uint8_t { Keep, Show, Centre };

struct GuideRowsOut {
  std::optional<size_t> clicked;  // the list position activated this frame
  std::optional<kit::Response> target;  // the target row's response, when it was laid out
  std::optional<ImGuiID> focused;        // a laid-out row holding the focus
};

// The rows of `g` in a child window `size` big under `key`: only the visible ones are laid out.
// `target` is brought into view per `scroll` before anything is drawn, so that it is laid out
// this frame; `highlight` is the stream id drawn highlighted.
GuideRowsOut rows_view(App& app, const char* key, ImVec2 size, const App::GuideList& g, std::optional<size_t> target,
                  Scroll scroll, std::optional<int64_t> highlight) {
  GuideRowsOut out;
  const size_t n = g.rows.size();
  ImGuiStorage* mem = ImGui::GetStateStorage();
  const ImGuiID scroll_key = ImGui::GetID(key);
  float offset = mem->GetFloat(scroll_key, 0);
  if (target && scroll != Scroll::Keep) {
    offset = scroll == Scroll::Centre ? watch::centred_scroll(*target, PITCH, ROW_H, size.y, n)
                                      : kit::scroll_to_show(offset, PITCH * float(*target), ROW_H, size.y);
    ImGui::SetNextWindowScroll(ImVec2(-1, offset));
  }
  // The list's height is known before it begins, so that a scroll asked for on its first frame is
  // not cut short by last frame's (empty) content.
  ImGui::SetNextWindowContentSize(ImVec2(0, n ? PITCH * float(n) - (PITCH - ROW_H) : 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild(key, size, false, ImGuiWindowFlags_NoBackground);
  offset = ImGui::GetScrollY();
  mem->SetFloat(scroll_key, offset);
  auto [first, last] = kit::visible_rows(offset, size.y, PITCH, n);
  if (target && *target < n) {
    first = std::min(first, *target);
    last = std::max(last, *target + 1);
  }
  const ItemView* items = g.source.get();
  for (size_t i = first; i < last && items; ++i) {
    // Rows between a far target and the view are skipped, not laid out.
    const bool in_view = PITCH * float(i) + ROW_H > offset && PITCH * float(i) < offset + size.y;
    if (!in_view && !(target && *target == i)) continue;
    const api::Item& c = (*items)[g.rows[i]];
    ImGui::SetCursorPos(ImVec2(0, PITCH * float(i)));
    kit::Response r = app.channel_row(c, highlight && *highlight == c.id);
    if (r.clicked) out.clicked = i;
    if (r.focused) out.focused = r.id;
    if (target && *target == i) out.target = r;
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  return out;
}

}  // namespace

const App::GuideList& App::guide_channels() {
  ItemList list = live_channels(false);
  if (list != watching.guide_list.source || catalog.unlocked != watching.guide_list.unlocked) {
    watching.guide_list = GuideList{list, catalog.unlocked, {}, {}};
    if (list) {
      // Each category's verdict once, not once per channel.
      CatVerdicts v(catalog, store, api::Kind::Live);
      watching.guide_list.rows.reserve(list->size());
      watching.guide_list.ids.reserve(list->size());
      for (size_t i = 0; i < list->size(); ++i) {
        const api::Item& c = (*list)[i];
        if (!catalog.unlocked && (c.adult || v.adult(c.category_id))) continue;
        watching.guide_list.rows.push_back(i);
        watching.guide_list.ids.push_back(c.id);
      }
    }
  }
  return watching.guide_list;
}

void App::mini_guide(watch::Watch& w, ImVec2 min, ImVec2 max, std::vector<watch::Act>& acts) {
  if (w.tiles.empty()) return;
  // A guide just opened starts on the playing channel.
  const bool fresh = std::exchange(w.focus_menu, false);
  const GuideList& g = guide_channels();
  const std::optional<int64_t> playing = w.current().live_id();
  const bool keys = focus::keys_free();
  const bool down = keys && kit::key_pressed(Key::ArrowDown);
  const bool up = keys && kit::key_pressed(Key::ArrowUp);
  const watch::GuideStep step =
      watch::guide_step(g.ids, fresh ? std::nullopt : w.guide_channel, playing, down, up);
  w.guide_channel = step.pos ? std::optional<int64_t>(g.ids[*step.pos]) : std::nullopt;

  const float pw = max.x - min.x, ph = max.y - min.y;
  const float width = std::min(pw / 2, 440.0f);
  const look::Color pc = look::panel();
  auto dim = [](uint8_t v) { return static_cast<uint8_t>(std::lround(v * 0.94)); };
  const look::Color fill{dim(pc.r), dim(pc.g), dim(pc.b), dim(pc.a)};
  ImGui::SetNextWindowPos(min);
  ImGui::SetNextWindowSize(ImVec2(width, ph));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 16));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.vec4());
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;
  if (ImGui::Begin("watch-mini-guide", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // Whether the cursor's row held the focus on the last frame: until it does, it is kept in view.
    ImGuiStorage* mem = ImGui::GetStateStorage();
    const ImGuiID held_key = ImGui::GetID("cursor-held");
    const bool held = !fresh && mem->GetBool(held_key, false);
    const Scroll sc = step.scroll || !held ? Scroll::Show : Scroll::Keep;
    GuideRowsOut o = rows_view(*this, "rows", ImVec2(width - 20, std::max(ph - 32, ROW_H)), g, step.pos, sc, playing);
    bool holds = false;
    if (o.target) {
      holds = o.target->focused;
      if (!holds) kit::give_focus(o.target->id, o.target->window);
      focus::lock_arrows(o.target->id, false, true);
    }
    // The guide moves its cursor itself: the row that held the focus keeps Up and Down too.
    if (o.focused) focus::lock_arrows(*o.focused, false, true);
    mem->SetBool(held_key, holds);
    if (o.clicked && watching.guide_list.source) acts.push_back(watch::act::Tune{(*watching.guide_list.source)[watching.guide_list.rows[*o.clicked]]});
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

// The phone list in [min, max] under the picture; false (nothing drawn) when the active tile
// plays no live channel of the catalogue.
bool App::phone_below(watch::Watch& w, ImVec2 min, ImVec2 max, std::vector<watch::Act>& acts) {
  if (w.tiles.empty()) return false;
  const watch::Tile& t = w.current();
  if (!t.live()) return false;
  const int64_t playing = *t.live_id();
  const std::optional<api::Item> item = live_item(playing);
  if (!item) return false;
  want_epg(playing);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float aw = max.x - min.x;
  now_next_lines(dl, min.x + 14, min.y + 6, std::max(aw - 28, 0.0f), *item);
  dl->AddLine(ImVec2(min.x, min.y + 108), ImVec2(max.x, min.y + 108), look::rule());

  const GuideList& g = guide_channels();
  std::optional<size_t> pos;
  if (auto it = std::find(g.ids.begin(), g.ids.end(), playing); it != g.ids.end())
    pos = static_cast<size_t>(it - g.ids.begin());
  const bool moved = w.list_channel != playing;
  w.list_channel = playing;
  ImGui::SetCursorScreenPos(ImVec2(min.x + 6, min.y + 112));
  const ImVec2 size(std::max(aw - 12, 1.0f), std::max(max.y - min.y - 112, 1.0f));
  GuideRowsOut o = rows_view(*this, "watch-phone-list", size, g, moved ? pos : std::nullopt,
                        moved ? Scroll::Centre : Scroll::Keep, playing);
  // The playing channel's own row does nothing: it is already playing.
  if (o.clicked && g.ids[*o.clicked] != playing && watching.guide_list.source)
    acts.push_back(watch::act::Tune{(*watching.guide_list.source)[watching.guide_list.rows[*o.clicked]]});
  return true;
}

}  // namespace tulvitv::app
