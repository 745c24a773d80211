// The Watch TV screen in On Now and Catch Up: group list, channel list, number entry, the mode
// switch and the back key. What the screen decides lives in app/live/rules; this file draws and
// applies the one-frame results after the panes, in a fixed order.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/labels.hpp"
#include "app/look/time_format.hpp"
#include "app/look/icons_paint.hpp"
#include "app/catalog/intake.hpp"
#include "app/live/info.hpp"
#include "app/live/rules.hpp"
#include "app/menu/menu.hpp"
#include "app/catalog/rules.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/controls.hpp"
#include "app/live/live.hpp"

namespace tulvitv::app {

namespace live {

ImGuiID row_id(int64_t stream_id) {
  static const ImGuiID seed = ImHashStr("live-channel-row");
  return ImHashData(&stream_id, sizeof stream_id, seed);
}

}  // namespace live

namespace {

using live::Results;

constexpr const char* HAD_FOCUS_KEY = "live-list-had-focus";
constexpr const char* SHOWN_KEY = "chans-shown";
constexpr look::Color CATCHUP_BLUE{90, 176, 255, 255};

Rect to_rect(ImVec2 a, ImVec2 b) { return Rect{{a.x, a.y}, {b.x, b.y}}; }
ImVec2 v(Vec2 p) { return ImVec2(p.x, p.y); }

// A framed panel: panel fill, radius 4, a 1-point faint outline and 14 points of inner margin.
// The caller closes it with `end_pane`.
bool begin_pane(const char* id, ImVec2 size) {
  const auto look = kit::frame();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, look.fill.vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look.stroke.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, look.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, look.stroke_w);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look.margin, look.margin));
  bool open = ImGui::BeginChild(id, size, true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return open;
}
void end_pane() { ImGui::EndChild(); }

void text_at(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

bool digit_pressed(int d) { return kit::key_pressed(static_cast<Key>(static_cast<int>(Key::Num0) + d), false); }

// The child window an id names inside the current window, as ImGui 1.86 names children; null
// before it was first drawn.
ImGuiWindow* child_window(const char* name) {
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  const ImGuiID id = parent->GetID(name);
  char title[512];
  std::snprintf(title, sizeof title, "%s/%s_%08X", parent->Name, name, id);
  return ImGui::FindWindowByName(title);
}

}  // namespace

// ---------------------------------------------------------------- small App helpers

std::vector<std::string> App::group_labels(const std::vector<GroupRow>& groups) const {
  return live::group_labels(groups, catalog.unlocked);
}

std::vector<std::string> App::channel_tags(const api::Item& item) const {
  return live::channel_tags(item.num, item.archive_days, store.show_numbers);
}

// PageUp and PageDown pressed this frame (not consumed).
std::pair<bool, bool> App::page_key() const {
  return {kit::key_pressed(Key::PageUp, true), kit::key_pressed(Key::PageDown, true)};
}

// No PIN prompt, details window or multiscreen picker is open.
bool App::live_gate_clear() const {
  return !pin.open() && !catalog.details_for && !multi.ms_pick;
}

// No modal layer, popup or text field holds the keys.
bool App::keys_free() const { return !kit.keys_busy; }

// TV layout: scrolls the current window so that the focused widget on it is in view.
void App::tv_follow() {
  if (!shell.tv_layout) return;
  const auto f = focus::focused();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (!f || GImGui->NavWindow != w) return;
  const auto at = focus::where(*f);
  if (!at) return;
  const ImRect r(at->first, at->second);
  // The whole content area, scrolled or not: a widget outside it is not this area's to follow.
  const ImVec2 start = w->DC.CursorStartPos;
  const ImRect whole(start, ImVec2(start.x + std::max(w->ContentSize.x, w->InnerRect.GetWidth()),
                                   start.y + std::max(w->ContentSize.y, w->InnerRect.GetHeight())));
  if (!whole.Contains(r) || w->InnerClipRect.Contains(r)) return;
  ImGui::ScrollToRect(w, r, ImGuiScrollFlags_KeepVisibleEdgeY);
}

// The play request for a live channel, or none (Kids mode and an adult channel, nobody signed in).
std::optional<PlayReq> App::live_req(const api::Item& channel) const {
  const Catalog* live = catalog.catalog(api::Kind::Live);
  const bool in_set = live && live->adult_cats.contains(channel.category_id);
  return app::live_req(play_ctx(), channel, cat_adult(api::Kind::Live, channel.category_id), in_set,
                       store::now_ms());
}

// `live_req` and the parental gate with the channel's adult flag.
void App::play_channel(const Gui& gui, const api::Item& channel) {
  if (auto req = live_req(channel))
    guarded(gui, channel_adult(channel, cat_adult(api::Kind::Live, channel.category_id)),
            Action{Action::Play{std::move(*req)}});
}

// ---------------------------------------------------------------- frame-loop steps

void App::live_kids_narrow() {
  if (!store.kids) return;
  if (catalog.live_group != "__all" && cat_adult(api::Kind::Live, catalog.live_group)) catalog.live_group = "__all";
  if (catalog.live_channel && id_adult(api::Kind::Live, *catalog.live_channel)) catalog.live_channel.reset();
}

void App::remember_live() {
  if (store.kids) return;
  bool changed = false;
  const Catalog* live = catalog.catalog(api::Kind::Live);
  const bool loaded = live && !live->loading && !live->items.empty();
  if (live::group_worth(catalog.live_group, loaded, live && live->adult_cats.contains(catalog.live_group)) &&
      store.live_group != catalog.live_group) {
    store.live_group = catalog.live_group;
    changed = true;
  }
  if (catalog.live_channel && store.live_channel != catalog.live_channel) {
    if (auto it = live_item(*catalog.live_channel); it && !it->adult && !cat_adult(api::Kind::Live, it->category_id)) {
      store.live_channel = catalog.live_channel;
      changed = true;
    }
  }
  if (changed) save_store();
}

// ---------------------------------------------------------------- number entry

std::optional<api::Item> App::number_commit(const ItemView& channels, int64_t number) {
  if (auto i = live::find_number(channels, number)) return channels[*i];
  std::string before = catalog.live_group;
  catalog.live_group = "__all";
  ItemList all = live_channels(false);
  if (auto i = live::find_number(*all, number)) return (*all)[*i];
  catalog.live_group = std::move(before);
  return std::nullopt;
}

// The channel-number entry: the channel chosen by number in the frame the entry completes.
std::optional<api::Item> App::number_jump(Gui& gui, const ItemView& channels) {
  auto& slot = live.number_entry;
  std::array<bool, 10> pressed{};
  const bool open = live_gate_clear() && !menu::open() && keys_free();
  if (open)
    for (int d = 0; d < 10; ++d) pressed[d] = digit_pressed(d);
  live::NumberTick t = live::number_tick(slot, gui.time, ImGui::GetFrameCount(), pressed, open);
  slot = t.keep;
  if (t.repaint_in) gui.repaint_after(*t.repaint_in);
  if (t.keep) {
    // The tag on the foreground layer, 140 points left of the right edge and 12 below the top.
    const ImVec2 wmin = ImGui::GetWindowPos();
    const ImVec2 at(wmin.x + ImGui::GetWindowWidth() - 140, wmin.y + 12);
    kit::bug(ImGui::GetForegroundDrawList(), at, t.keep->digits, look::gold(), look::bg());
  }
  if (!t.commit) return std::nullopt;
  return number_commit(channels, *t.commit);
}

// ---------------------------------------------------------------- mode switch and back

// The four-segment mode switch above every Watch TV mode; draws nothing in Kids mode.
void App::live_mode_switch(Gui& gui) {
  if (store.kids) return;
  static constexpr Screen SCREENS[4] = {Screen::Live, Screen::Guide, Screen::CatchUp, Screen::LiveRecordings};
  const live::SwitchLayout l = live::switch_layout(ImGui::GetContentRegionAvail().x, gui.screen.width(),
                                                   gui.screen.height(), look::SIDEWAYS);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(l.w, l.h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(at, ImVec2(at.x + l.w, at.y + l.h), look::panel(), 6);
  dl->AddRect(ImVec2(at.x + 0.5f, at.y + 0.5f), ImVec2(at.x + l.w - 0.5f, at.y + l.h - 0.5f), look::rule(), 6);
  const look::Font f = look::med(17);
  ImGui::PushID("live-mode");
  for (size_t i = 0; i < 4; ++i) {
    const Rect r = live::segment_rect(l, {at.x, at.y}, i);
    const kit::Response seg = kit::sense_rect(ImGui::GetCurrentWindow()->GetID(static_cast<int>(i)), v(r.min), v(r.max), false);
    kit::label(seg.id, l.labels[i]);
    if (seg.clicked) shell.screen = SCREENS[i];
    const bool current = shell.screen == SCREENS[i];
    if (current) {
      dl->AddRectFilled(v(r.min), v(r.max), look::text(), 4);
      live.mode_switch = live::Spot{seg.id, seg.window, r};
    } else if (seg.hovered || seg.focused) {
      dl->AddRectFilled(v(r.min), v(r.max), look::panel2(), 4);
    }
    if (shell.tv_layout && seg.ring()) dl->AddRect(v(r.min), v(r.max), look::gold(), 4, 0, 2);
    const std::string label = l.short_labels ? look::fit(l.labels[i], f, l.seg_w - 6) : std::string(l.labels[i]);
    const ImVec2 sz = look::text_extent(label, f);
    look::draw_text(dl, f, ImVec2((r.min.x + r.max.x - sz.x) / 2, (r.min.y + r.max.y - sz.y) / 2),
                    current ? look::bg() : look::dim(), label);
    if (seg.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  ImGui::PopID();
  ImGui::Dummy(ImVec2(0, l.space_after - ImGui::GetStyle().ItemSpacing.y));
}

bool App::live_back() {
  live::BackFacts f;
  f.kids = store.kids;
  f.pointer_input = live.pointer_input;
  // The focus as it stood when Back arrived (the toolkit's navigation cancel has run since).
  if (const auto id = kit.back_from ? kit.back_from : focus::focused())
    if (const auto at = focus::where(*id)) f.focused = to_rect(at->first, at->second);
  const auto& seg = live.mode_switch;
  if (seg) f.segment = seg->rect;
  if (shell.screen == Screen::Guide && live.guide_box) f.guide = live.guide_box->rect;
  switch (live::back_target(f)) {
    case live::BackTarget::None: return false;
    case live::BackTarget::Switch: kit::give_focus(seg->id, seg->window); return true;
    case live::BackTarget::GuideBox: kit::give_focus(live.guide_box->id, live.guide_box->window); return true;
  }
  return false;
}

// ---------------------------------------------------------------- group choosers

// The sideways layout's group dropdown beside the switch; writes a pick into `picked`.
ImGuiID App::side_groups(const std::vector<GroupRow>& groups, std::optional<std::pair<std::string, bool>>& picked) {
  const std::vector<std::string> labels = group_labels(groups);
  std::optional<size_t> cur;
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i].id == catalog.live_group) cur = i;
  const auto& seg = live.mode_switch;
  std::optional<size_t> pick;
  ImGuiID id = ImGui::GetID("Channel groups");
  if (seg && !store.kids) {
    // Beside the switch: 12 points right of the current segment, centred on its middle.
    const ImVec2 keep = ImGui::GetCursorScreenPos();
    const ImVec2 at(seg->rect.max.x + 12, (seg->rect.min.y + seg->rect.max.y) / 2 - 23);
    ImGui::SetCursorScreenPos(at);
    const float w = std::max(ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x - at.x, 120.0f);
    ImGui::BeginChild("side-groups", ImVec2(w, 46), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    id = ImGui::GetID("Channel groups");
    pick = menu::dropdown("Channel groups", labels, cur);
    ImGui::EndChild();
    ImGui::SetCursorScreenPos(keep);
  } else {
    pick = menu::dropdown("Channel groups", labels, cur);
    ImGui::Dummy(ImVec2(0, 8));
  }
  if (pick && *pick < groups.size()) picked = std::pair{groups[*pick].id, groups[*pick].adult};
  return id;
}

void App::group_list(const std::vector<GroupRow>& groups, Results& res, float w, float h) {
  if (!begin_pane("##live-groups", ImVec2(w + 28, h))) {
    end_pane();
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("groups", ImVec2(w, h - 30), false, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  const std::vector<std::string> labels = group_labels(groups);
  std::optional<ImGuiID> above;
  static const std::vector<std::string> HIDE{"Hide Category"};
  // A provider may list two categories under one id: each is a row of its own.
  std::unordered_map<std::string_view, int> repeats;
  for (size_t i = 0; i < groups.size(); ++i) {
    const GroupRow& g = groups[i];
    const int repeat = repeats[g.id]++;
    kit::push_outside(g.id);
    if (repeat) ImGui::PushID(repeat);
    const bool locked = g.adult && !catalog.unlocked;
    const bool selected = g.id == catalog.live_group;
    const kit::Outside name = kit::outside(g.label);
    const kit::Response r = kit::category_row(name.id, name.words, selected, locked);
    if (selected) res.group_row = live::Spot{r.id, r.window, to_rect(r.min, r.max)};
    if (r.clicked) res.picked = std::pair{g.id, g.adult};
    if (!g.id.starts_with("__") && !locked) {
      if (menu::menu(r, labels[i], HIDE)) {
        res.hide = std::pair{g.id, g.label};
        if (i + 1 == groups.size() && above) menu::focus_after(*above);
      }
    }
    above = r.id;
    if (repeat) ImGui::PopID();
    ImGui::PopID();
  }
  tv_follow();
  ImGui::EndChild();
  end_pane();
}

// ---------------------------------------------------------------- channel list

void App::channel_list(const Gui& gui, const ItemView& list, bool catchup, Results& res, float w,
                       float h) {
  (void)gui;
  const float R = kit::row_h();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  if (!begin_pane("##live-chans", ImVec2(w, h))) {
    end_pane();
    ImGui::PopStyleVar();
    return;
  }
  const float cw = w - 28;
  if (list.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
    look::push_font(look::med(16));
    const std::string_view t = live::empty_text(catalog.live_group, catchup, shell.tv_layout);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + cw);
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    ImGui::PopStyleColor();
  }
  const float view_h = std::max(ImGui::GetContentRegionAvail().y, 1.0f);

  // Where the rows area stands: its scroll offset from last frame, then this frame's rules.
  ImGuiWindow* prev = child_window("rows");
  const float o = prev ? prev->Scroll.y : 0.0f;
  std::optional<float> set;
  const bool first_show = kit::entered(SHOWN_KEY);
  auto& shown = live.shown_group;
  if (first_show || shown != catalog.live_group) {
    shown = catalog.live_group;
    set = res.selection ? R * static_cast<float>(*res.selection) : 0.0f;
  }
  // Page keys, unless a catch-up row holds the focus: they are that list's then.
  const auto [pg_up, pg_down] = page_key();
  bool catchup_keys = false;
  if (live.catchup_focus) catchup_keys = GImGui->NavId != 0 && GImGui->NavId == *live.catchup_focus;
  if (pg_up != pg_down && !catchup_keys && live_gate_clear() && !menu::open() && keys_free() && !list.empty()) {
    const size_t page = live::page_rows(view_h, R);
    const size_t k = live::page_target(res.selection, page, list.size(), pg_down);
    catalog.live_channel = list[k].id;
    res.selection = k;
    res.scroll = true;
    if (shell.tv_layout) res.focus_row = list[k].id;
  }
  if (res.scroll && res.selection) {
    if (auto to = live::keep_in_view(set.value_or(o), view_h, R, *res.selection)) set = *to;
  }
  if (set) {
    const float largest = std::max(R * static_cast<float>(list.size()) - view_h, 0.0f);
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, std::clamp(*set, 0.0f, largest)));
  }

  ImGui::SetNextWindowContentSize(ImVec2(0, R * static_cast<float>(list.size())));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("rows", ImVec2(cw, view_h), false, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  ImGuiWindow* rows_win = ImGui::GetCurrentWindow();
  const float scroll = ImGui::GetScrollY();
  const ImVec2 origin(rows_win->DC.CursorStartPos.x, rows_win->DC.CursorStartPos.y);
  const size_t n = list.size();
  size_t first = 0, last = 0;
  if (n > 0) {
    first = std::min(static_cast<size_t>(std::max(scroll, 0.0f) / R), n);
    last = std::min(static_cast<size_t>(std::ceil((scroll + view_h) / R)) + 1, n);
  }
  const ImVec2 clip_min = rows_win->InnerClipRect.Min, clip_max = rows_win->InnerClipRect.Max;
  auto row_rect = [&](size_t i) {
    const ImVec2 a(origin.x, origin.y + R * static_cast<float>(i));
    return std::pair{a, ImVec2(a.x + cw, a.y + R)};
  };
  auto focus_keep = [&](const kit::Response& r, const api::Item& it) {
    res.list_had_focus = true;
    if (r.min.y < clip_min.y || r.max.y > clip_max.y)
      ImGui::ScrollToRect(rows_win, ImRect(r.min, r.max), ImGuiScrollFlags_KeepVisibleEdgeY);
    if (catalog.live_channel != it.id) res.focused = it;
  };
  // TV layout: the rows just outside the visible ones take the focus too, undrawn, so that Up and
  // Down move past the edge one row at a time.
  if (shell.tv_layout && n > 0) {
    for (std::optional<size_t> edge : {first > 0 ? std::optional<size_t>(first - 1) : std::nullopt,
                                       last < n ? std::optional<size_t>(last) : std::nullopt}) {
      if (!edge) continue;
      const auto [a, b] = row_rect(*edge);
      const ImGuiID id = live::row_id(list[*edge].id);
      if (res.focus_row == list[*edge].id) kit::give_focus(id, rows_win);
      const kit::Response r = kit::sense_rect(id, a, b, false);
      if (r.focused) focus_keep(r, list[*edge]);
    }
  }

  const int64_t now = live::now_secs();
  const float s_d = look::sized(19) - 19;
  const float s15 = look::sized(15) - 15;
  const live::RowGeometry geo = live::row_geometry(store.show_numbers);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const look::Font name_f = look::med(19), num_f = look::cond(17), none_f = look::med(14), prog_f = look::med(15);
  for (size_t i = first; i < last; ++i) {
    const api::Item& it = list[i];
    want_epg(it.id);
    const api::Programme* on_now = now_next(it.id).now;
    const bool current = catalog.live_channel == it.id;
    const bool fav = !store.kids && store.has_fav("Live", it.id);
    const auto [a, b] = row_rect(i);
    const ImGuiID id = live::row_id(it.id);
    if (shell.tv_layout && res.focus_row == it.id) kit::give_focus(id, rows_win);
    const kit::Response r = kit::sense_rect(id, a, b, false);
    kit::label(id, it.name);
    if (shell.tv_layout) {
      if (current) live.row_focus = live::Spot{id, rows_win, to_rect(a, b)};
      if (r.focused) focus_keep(r, it);
    }
    // Drawing.
    const float L = a.x, T = a.y + 3, Rt = b.x, B = b.y - 3;
    if (current) dl->AddRectFilled(ImVec2(L, T), ImVec2(Rt, B), look::panel2(), 4);
    if (r.ring()) dl->AddRect(ImVec2(L + 1, T + 1), ImVec2(Rt - 1, B - 1), look::text(), 4, 0, 2);
    else if (r.hovered) dl->AddRect(ImVec2(L + 0.5f, T + 0.5f), ImVec2(Rt - 0.5f, B - 0.5f), look::text(), 4);
    const std::string num = live::number_text(it.num, store.show_numbers);
    if (!num.empty()) {
      // A number too long for the room before the name is cut ("1234567…"), never drawn over it.
      const float num_end = geo.name_x - 6;
      if (current)
        kit::bug(dl, ImVec2(L, T + 8 + s_d / 2), look::fit(num, look::cond(14), num_end - 26), look::gold(), look::bg());
      else text_at(dl, num_f, L + 10, T + 19 + s_d / 2, look::faint(), look::fit(num, num_f, num_end - 10));
    }
    {
      const ImVec2 c(L + geo.logo_cx, (T + B) / 2);
      logo_at(dl, ImVec2(c.x - 16, c.y - 16), ImVec2(c.x + 16, c.y + 16), it.icon, it.name, look.palette);
    }
    const float x0 = L + geo.name_x, nw = Rt - 14 - x0;
    const bool has_catchup = it.archive_days >= 1;
    const float name_room = nw - (fav ? 22 : 0) - (has_catchup ? 22 : 0);
    const std::string name = look::fit(it.name, name_f, name_room);
    const float name_cy = T + 16 + s_d / 2;
    text_at(dl, name_f, x0, name_cy, look::text(), name);
    float mx = x0 + look::text_w(name, name_f) + 14;
    if (fav) {
      look::icon(dl, ImVec2(mx + 8, name_cy), look::Icon::StarFilled, kit::STAR_YELLOW);
      mx += 22;
    }
    if (has_catchup) look::icon(dl, ImVec2(mx + 8, name_cy), look::Icon::Replay, CATCHUP_BLUE);
    const float prog_cy = T + 34 + s_d + s15 / 2;
    if (!on_now) {
      text_at(dl, none_f, x0, prog_cy, look::faint(), "No program information");
    } else {
      text_at(dl, prog_f, x0, prog_cy, look::dim(), look::fit(on_now->title, prog_f, nw));
      kit::progress_bar(dl, ImVec2(x0, B - 6), ImVec2(x0 + nw, B - 3), live::frac_of(*on_now, now));
    }
    // Tooltip, activation, menu.
    // The toolkit's hover delay (its 1.86 tooltips have none of their own). Only the pointer's
    // hover counts: the toolkit reports the remote's focused row as hovered too, without running
    // its timer, and waiting on that timer would ask for a frame every half second for ever.
    const bool pointed = r.hovered && GImGui->HoveredId == r.id;
    if (pointed && GImGui->HoveredIdTimer < 0.5f) kit::want_frame(0.5 - GImGui->HoveredIdTimer);
    if (pointed && GImGui->HoveredIdTimer >= 0.5f) {
      const std::string_view tip = live::row_tooltip(it.archive_days);
      ImGui::BeginTooltip();
      ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
      ImGui::EndTooltip();
    }
    if (r.clicked) {
      if (shell.tv_layout && !live.pointer_input) res.play = it;
      else if (shell.tv_layout && current) res.play = it;
      else res.select = it;
      // On a desktop the rows are not keyboard stops: a click leaves the keys to the arrows and
      // Enter of the body (the toolkit would otherwise keep the clicked row focused).
      if (!shell.tv_layout && kit::has_focus(id)) GImGui->NavId = 0;
    }
    if (r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) res.play = it;
    channel_menu(gui, r, it);
  }
  ImGui::EndChild();
  end_pane();
  ImGui::PopStyleVar();
}

// ---------------------------------------------------------------- the channel heading

void App::channel_head(const api::Item& item) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  logo_at(dl, at, ImVec2(at.x + 40, at.y + 40), item.icon, item.name, look.palette);
  const look::Font name_f{look::sized(20) + 1, look::Family::Semi}, tag_f = look::med(13);
  const float x = at.x + 52, room = std::max(w - 52, 0.0f);
  const std::string name = look::fit(item.name, name_f, room);
  const ImVec2 nsz = look::text_extent(name, name_f);
  look::draw_text(dl, name_f, ImVec2(x, at.y), look::text(), name);
  const std::string tags = look::fit(live::joined_tags(channel_tags(item)), tag_f, room);
  look::draw_text(dl, tag_f, ImVec2(x, at.y + nsz.y + 2), look::dim(), tags);
  ImGui::Dummy(ImVec2(w, std::max(40.0f, nsz.y + 2 + look::text_extent(tags, tag_f).y)));
}

// ---------------------------------------------------------------- the body

// The On Now or Catch Up body for one frame (the router draws the mode switch first).
void App::live_screen(Gui& gui) {
  const bool catchup = shell.screen == Screen::CatchUp;
  // Catalogue gate.
  if (!catalog_status(gui, api::Kind::Live)) return;
  // Groups.
  const std::vector<GroupRow> groups = live_groups(catchup);
  if (catchup && std::none_of(groups.begin(), groups.end(), [&](const GroupRow& g) { return g.id == catalog.live_group; }))
    catalog.live_group = "__all";
  // Channels: the shared list, never copied.
  ItemList list = live_channels(catchup);
  Results res;
  // Selection.
  {
    const live::Selection s = live::select_current(*list, catalog.live_channel, catchup, live.row_hint);
    if (s.make_current) catalog.live_channel = s.make_current;
    res.selection = s.row;
  }
  // Desktop keys; an open menu (the info pane's Record… menu) keeps its arrows and Enter.
  if (!shell.tv_layout && !ImGui::GetIO().WantTextInput && live_gate_clear() && keys_free() && !list->empty()) {
    const bool up = kit::key_pressed(Key::ArrowUp), down = kit::key_pressed(Key::ArrowDown);
    const bool enter = kit::ok_pressed(false);
    // Only a focus the user can see (moved there with Tab) keeps Enter: the toolkit also puts an
    // unseen focus on a window's first widget when the window appears.
    const bool held_focus = GImGui->NavId != 0 && !GImGui->NavDisableHighlight;
    // The list takes the arrows: the toolkit's own navigation neither moves nor keeps a focus,
    // so the next Enter plays the selected row.
    if (up || down) {
      ImGuiContext& g = *GImGui;
      g.NavId = 0;
      g.NavDisableHighlight = true;
      ImGui::NavMoveRequestCancel();
      // An arrow with no focus asks the toolkit to focus a first widget (seen, on the mode
      // switch) at the next frame: that would take the next Enter from the list.
      focus::call_off_first_focus();
    }
    if (auto k = live::arrow_step(res.selection, list->size(), up, down)) {
      catalog.live_channel = (*list)[*k].id;
      res.selection = *k;
      res.scroll = true;
    }
    if (enter && !held_focus) play_channel(gui, (*list)[res.selection.value_or(0)]);
  }
  // Number entry (On Now only).
  if (!catchup) {
    if (auto got = number_jump(gui, *list)) {
      list = live_channels(false);
      catalog.live_channel = got->id;
      res.selection.reset();
      for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].id == got->id) res.selection = i;
      res.scroll = res.selection.has_value();
      if (shell.tv_layout) res.focus_row = got->id;
    }
  }
  // Group chooser of the narrow geometries.
  const live::Geometry geo = live::geometry(gui.screen.width(), gui.screen.height(), look::SIDEWAYS);
  if (geo == live::Geometry::Sideways) {
    side_groups(groups, res.picked);
  } else if (geo == live::Geometry::Portrait) {
    const std::vector<std::string> labels = group_labels(groups);
    std::optional<size_t> cur;
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i].id == catalog.live_group) cur = i;
    if (auto pick = menu::dropdown("Channel groups", labels, cur); pick && *pick < groups.size())
      res.picked = std::pair{groups[*pick].id, groups[*pick].adult};
    ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
  }
  // Pane sizes and the panes.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float R = kit::row_h();
  ImGuiStorage* st = ImGui::GetStateStorage();
  // The information panel's measured heights (written by the panel inside its child windows).
  std::optional<float> fixed, desc;
  for (auto [kept, out] : {std::pair{&live.info_fixed, &fixed}, std::pair{&live.info_desc, &desc}})
    if (*kept && **kept >= 0) *out = **kept;
  const live::Panes panes = live::pane_sizes(geo, avail.x, avail.y, catchup, R, fixed, desc);
  const bool prev_had_focus = st->GetBool(ImGui::GetID(HAD_FOCUS_KEY), false);
  live.row_focus.reset();
  float x_left = avail.x;
  if (panes.group_w > 0) {
    group_list(groups, res, panes.group_w, panes.list_h);
    ImGui::SameLine(0, 16);
    x_left -= panes.group_w + 28 + 16;
  }
  const float list_w = live::list_width(x_left, panes.info_w);
  channel_list(gui, *list, catchup, res, list_w, panes.list_h);
  // TV focus rules.
  if (shell.tv_layout) {
    if (res.list_had_focus && kit::key_pressed(Key::ArrowLeft) && res.group_row)
      kit::give_focus(res.group_row->id, res.group_row->window);
    // Up from the first row climbs to the current mode segment, where Back goes too: the nearest
    // widget straight above may be another segment.
    const auto& seg = live.mode_switch;
    if (res.list_had_focus && seg && !list->empty() && kit::has_focus(live::row_id((*list)[0].id)) &&
        kit::key_pressed(Key::ArrowUp)) {
      ImGui::NavMoveRequestCancel();
      kit::give_focus(seg->id, seg->window);
    }
    st->SetBool(ImGui::GetID(HAD_FOCUS_KEY), res.list_had_focus);
    if (res.focused) {
      if (!live.row_focus || prev_had_focus || res.focused->id == catalog.live_channel) res.select = res.focused;
      else kit::give_focus(live.row_focus->id, live.row_focus->window);
    }
  }
  if (res.select) {
    catalog.live_channel = res.select->id;
    res.selection.reset();
    for (size_t i = 0; i < list->size(); ++i)
      if ((*list)[i].id == res.select->id) res.selection = i;
  }
  if (res.selection) live.row_hint = *res.selection;
  if (res.play) play_channel(gui, *res.play);
  if (geo != live::Geometry::Portrait) {
    ImGui::SameLine(0, 16);
    // The pane's content is 28 narrower than its width: its frame's margins.
    live_info_pane(gui, catchup, panes.info_w, panes.list_h);
  } else {
    // Below the list across the full width.
    const float gap = std::round((16 - ImGui::GetStyle().ItemSpacing.y) * 32) / 32;
    ImGui::Dummy(ImVec2(0, std::max(gap, 0.0f)));
    live_info_pane(gui, catchup, avail.x, panes.info_h.value_or(0));
  }
  // The current row is where the focus manager puts a lost focus.
  if (shell.tv_layout && live.row_focus) kit.focus_next = live.row_focus->id;
  // A picked group, through the parental gate.
  if (res.picked) guarded(gui, res.picked->second, Action{Action::OpenGroup{res.picked->first}});
  // Hiding a category.
  if (res.hide) hide_category(gui, api::Kind::Live, res.hide->first, res.hide->second);
}

}  // namespace tulvitv::app
