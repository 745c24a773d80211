// The focus manager.
#include "app/kit/focus.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/input.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app::focus {

namespace {

struct Entry {
  ImGuiID id = 0;
  ImRect rect;
  ImGuiWindow* window = nullptr;
  bool text = false;  // takes typed text once it holds the focus (a text field)
};

// The widgets registered in this frame and the previous one, in drawing order. Window pointers
// stay valid: ImGui keeps every window it has made until the context goes.
struct Registry {
  ImGuiContext* ctx = nullptr;
  int frame = -1;
  std::vector<Entry> now, prev;
  ImGuiID nav_at_begin = 0;  // the focused widget when this frame's arrow was read
  // Where the focused widget stood at the end of the last frame (a pane the toolkit's arrows
  // land on gives the focus to its widget nearest to it).
  std::optional<ImRect> last_rect;
  ImGuiID last_id = 0;                 // the focused widget at the end of the last frame
  ImGuiDir last_move = ImGuiDir_None;  // the arrow the toolkit scored in the last frame
  std::vector<ImGuiID> fixed;          // the windows of the shell's fixed areas (`fixed_area`)
};

Registry& registry() {
  static Registry r;
  return r;
}

// A context going away takes its windows with it: the registry forgets them, so that a later
// context made at the same address starts empty.
void forget(ImGuiContext* ctx, ImGuiContextHook*) {
  if (registry().ctx == ctx) registry() = Registry{};
}

Registry& reg() {
  Registry& r = registry();
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (r.ctx != ctx) {
    r = Registry{};
    r.ctx = ctx;
    if (ctx) {
      ImGuiContextHook hook;
      hook.Type = ImGuiContextHookType_Shutdown;
      hook.Callback = forget;
      ImGui::AddContextHook(ctx, &hook);
    }
  }
  if (ctx && r.frame != ctx->FrameCount) {
    if (r.frame + 1 == ctx->FrameCount) r.prev = std::move(r.now);
    else r.prev.clear();
    r.now.clear();
    r.frame = ctx->FrameCount;
  }
  return r;
}

const Entry* find_in(const std::vector<Entry>& v, ImGuiID id) {
  for (const Entry& e : v)
    if (e.id == id) return &e;
  return nullptr;
}

const Entry* find(ImGuiID id) {
  Registry& r = reg();
  if (const Entry* e = find_in(r.now, id)) return e;
  return find_in(r.prev, id);
}

bool window_above_modal(ImGuiWindow* w) {
  ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
  if (!modal) return true;
  if (!w) return false;
  ImGuiWindow* root = w->RootWindow ? w->RootWindow : w;
  return root == modal || ImGui::IsWindowAbove(root, modal);
}

// Distance from `from` to `to` along direction `dir`; nothing when `to` does not lie that way.
// The gap along the direction counts once, the sideways gap twice, so that a widget straight
// ahead wins over a nearer one off to the side.
std::optional<float> distance(const ImRect& from, const ImRect& to, ImGuiDir dir) {
  const float eps = 1.0f;
  float along = 0;
  switch (dir) {
    case ImGuiDir_Up:
      if (to.Max.y > from.Min.y + eps || to.GetCenter().y >= from.GetCenter().y) return std::nullopt;
      along = std::max(0.0f, from.Min.y - to.Max.y);
      break;
    case ImGuiDir_Down:
      if (to.Min.y < from.Max.y - eps || to.GetCenter().y <= from.GetCenter().y) return std::nullopt;
      along = std::max(0.0f, to.Min.y - from.Max.y);
      break;
    case ImGuiDir_Left:
      if (to.Max.x > from.Min.x + eps || to.GetCenter().x >= from.GetCenter().x) return std::nullopt;
      along = std::max(0.0f, from.Min.x - to.Max.x);
      break;
    case ImGuiDir_Right:
      if (to.Min.x < from.Max.x - eps || to.GetCenter().x <= from.GetCenter().x) return std::nullopt;
      along = std::max(0.0f, to.Min.x - from.Max.x);
      break;
    default: return std::nullopt;
  }
  const bool vertical = dir == ImGuiDir_Up || dir == ImGuiDir_Down;
  const float a0 = vertical ? from.Min.x : from.Min.y, a1 = vertical ? from.Max.x : from.Max.y;
  const float b0 = vertical ? to.Min.x : to.Min.y, b1 = vertical ? to.Max.x : to.Max.y;
  const float side = b1 < a0 ? a0 - b1 : b0 > a1 ? b0 - a1 : 0.0f;
  // Between equals, the one whose centre lines up best.
  const float centre = vertical ? std::fabs(to.GetCenter().x - from.GetCenter().x)
                                : std::fabs(to.GetCenter().y - from.GetCenter().y);
  return along + 2 * side + 0.01f * centre;
}

// A child window (a pane) whose own id is `id`: the toolkit's arrows land on a pane as on one
// widget when it sits in the window that holds the focus.
ImGuiWindow* pane_of(ImGuiID id) {
  if (id == 0) return nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) && w->ChildId == id) return w;
  return nullptr;
}

// A focus the toolkit put on a whole pane goes on into it: to the pane's widget nearest that way
// from where the focus came from; with none that way the focus stays where it was (the first
// widget of the pane when nothing is known). Rows and buttons hold the focus, never their
// containers.
void into_pane_of(Registry& r) {
  ImGuiContext& g = *GImGui;
  // Only an arrow's landing: the toolkit's own first focus in a window is left alone.
  if (r.last_move == ImGuiDir_None) return;
  // A screen that keeps the arrows for its own cursor hides the toolkit's focus: not ours to move.
  if (g.NavDisableHighlight) return;
  ImGuiWindow* pane = pane_of(g.NavId);
  if (!pane) return;
  const Entry* best = nullptr;
  float best_d = std::numeric_limits<float>::max();
  for (const Entry& e : r.prev) {
    if (!e.window || !ImGui::IsWindowChildOf(e.window, pane, false)) continue;
    if (!window_above_modal(e.window)) continue;
    float d = 0;
    if (r.last_rect) {
      auto way = distance(*r.last_rect, e.rect, r.last_move);
      if (r.last_move != ImGuiDir_None && !way) continue;
      d = way.value_or(0);
    }
    if (!best || d < best_d) {
      best = &e;
      best_d = d;
    }
  }
  if (!best && r.last_rect) best = find_in(r.prev, r.last_id);
  if (!best) return;  // a pane of nothing but a scroll bar keeps the toolkit's focus
  kit::give_focus(best->id, best->window);
  g.NavDisableHighlight = kit::rings_hidden();
}

}  // namespace

void note(ImGuiID id, ImVec2 min, ImVec2 max, ImGuiWindow* window) {
  if (id == 0) return;
  // A widget drawn out of the arrows' way is no focus target either.
  if (GImGui->CurrentItemFlags & ImGuiItemFlags_NoNav) return;
  reg().now.push_back(Entry{id, ImRect(min, max), window});
}

void item() {
  ImGuiContext& g = *GImGui;
  if (g.LastItemData.ID == 0 || !ImGui::IsItemVisible()) return;
  note(g.LastItemData.ID, g.LastItemData.Rect.Min, g.LastItemData.Rect.Max, g.CurrentWindow);
  if (g.LastItemData.InFlags & ImGuiItemFlags_Inputable) reg().now.back().text = true;
}

std::optional<ImGuiID> focused() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || g->NavId == 0) return std::nullopt;
  return g->NavId;
}

bool give(ImGuiID id) {
  const Entry* e = find(id);
  if (!e) return false;
  kit::give_focus(id, e->window);
  return true;
}

void surrender() {
  ImGuiContext& g = *GImGui;
  if (g.NavWindow) g.NavWindow->NavLastIds[0] = 0;
  g.NavId = 0;
  g.NavFocusScopeId = 0;
  g.NavIdIsAlive = false;
  g.NavDisableHighlight = true;
  // An arrow pressed with no focus asks the toolkit for a first widget, which it would give at the
  // next frame: the one who surrendered the focus keeps that arrow.
  call_off_first_focus();
}

void call_off_first_focus() {
  ImGuiContext& g = *GImGui;
  g.NavInitRequest = false;
  g.NavInitRequestFromMove = false;
  g.NavInitResultId = 0;
}

std::optional<std::pair<ImVec2, ImVec2>> where(ImGuiID id) {
  const Entry* e = find(id);
  if (!e) return std::nullopt;
  return std::pair{e->rect.Min, e->rect.Max};
}

bool known(ImGuiID id) { return id != 0 && find(id) != nullptr; }

bool text_focused() {
  ImGuiContext& g = *GImGui;
  const ImGuiID text = g.InputTextState.ID;
  if (text == 0) return false;
  // A box taking text; or, with the focus ring shown (the remote's way), a box the ring is on,
  // whose OK opens typing. A desktop box that let go of typing (Escape) keeps nothing.
  return (g.ActiveId != 0 && g.ActiveId == text) || (g.NavId != 0 && g.NavId == text && !kit::rings_hidden());
}

bool in_top_modal(ImGuiWindow* window) { return modal_open() && window_above_modal(window); }

bool placed_focus() {
  ImGuiContext& g = *GImGui;
  const ImGuiID placed = kit::mem().placed;
  if (placed == 0 || g.NavId != placed || !modal_open()) return false;
  const Entry* e = find(placed);
  return e && window_above_modal(e->window);
}

bool drawn_now(ImGuiID id) { return id != 0 && find_in(reg().now, id) != nullptr; }

bool keys_free() {
  return !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

bool any_focusable() {
  for (const Entry& e : reg().now)
    if (window_above_modal(e.window)) return true;
  return false;
}

bool modal_open() { return ImGui::GetTopMostPopupModal() != nullptr; }

bool above_modal(ImGuiID id) {
  const Entry* e = find(id);
  if (!e) return !modal_open();
  return window_above_modal(e->window);
}

bool window_visible() {
  ImGuiContext& g = *GImGui;
  for (ImGuiWindow* w : g.Windows) {
    if (!w->WasActive || w->Hidden) continue;
    if (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip |
                    ImGuiWindowFlags_NoBringToFrontOnFocus))
      continue;
    if (std::strcmp(w->Name, "Debug##Default") == 0) continue;
    const auto& fixed = reg().fixed;
    if (std::find(fixed.begin(), fixed.end(), w->ID) != fixed.end()) continue;
    return true;
  }
  return false;
}

void fixed_area() {
  ImGuiWindow* w = GImGui->CurrentWindow;
  auto& fixed = reg().fixed;
  if (w && std::find(fixed.begin(), fixed.end(), w->ID) == fixed.end()) fixed.push_back(w->ID);
}

Shortcut search_shortcut() {
  const ImGuiIO& io = ImGui::GetIO();
  Shortcut s;
  s.slash = ImGui::IsKeyPressed(static_cast<int>(Key::Slash), false) && !io.KeyShift && !io.KeyCtrl &&
            !io.KeySuper;
  s.find = ImGui::IsKeyPressed(static_cast<int>(Key::F), false) && (io.KeyCtrl || io.KeySuper);
  return s;
}

void into_pane() {
  Registry& r = reg();
  into_pane_of(r);
  r.nav_at_begin = GImGui->NavId;
}

void begin_frame() {
  ImGuiContext& g = *GImGui;
  Registry& r = reg();
  r.nav_at_begin = g.NavId;
  // A modal dialog's own focus shows its ring again once a key is pressed.
  const bool placed = placed_focus();
  if (placed && !kit::rings_hidden()) g.NavDisableHighlight = false;
  // OK (Enter) activates the focused widget, whatever made it: ImGui 1.86 activates plain buttons
  // with Space only. A text field keeps Enter for itself; a focus whose ring is hidden takes no
  // key (the toolkit puts one on a window's first widget as it appears, and leaves one after a
  // click), unless a modal dialog put it there itself: the dialog's Enter is its own.
  if (g.NavId != 0 && g.ActiveId == 0 && g.NavId != g.InputTextState.ID && (!g.NavDisableHighlight || placed) &&
      ImGui::IsKeyPressed(static_cast<int>(Key::Enter), false)) {
    g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = g.NavId;
    g.NavActivateFlags = ImGuiActivateFlags_PreferTweak;
    // One Enter does one thing: the focused widget takes it, and nothing that reads the key this
    // frame (a screen's own cursor, a list's selection) sees it as well. A focus on a widget that
    // is gone leaves the key to the screens, and so does a text field (Enter there starts typing,
    // and its screen decides what else that Enter does).
    const Entry* e = find_in(r.prev, g.NavId);
    if (e ? !e->text : kit::mem().drawn_prev.contains(g.NavId)) {
      kit::Memory& m = kit::mem();
      m.taken.push_back(static_cast<int>(Key::Enter));
      m.enter_to = g.NavId;
    }
  }
  if (!ImGui::IsKeyPressed(static_cast<int>(Key::Tab), true) || g.IO.KeyCtrl || g.IO.KeyAlt) return;
  const bool back = g.IO.KeyShift;
  // A text field the registry does not know keeps ImGui's own Tab, which goes from text field to
  // text field.
  if (g.NavId != 0 && !find_in(r.prev, g.NavId) && g.NavId == g.InputTextState.ID) return;
  std::vector<const Entry*> order;
  for (const Entry& e : r.prev)
    if (window_above_modal(e.window)) order.push_back(&e);
  if (order.empty()) return;
  size_t at = order.size();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i]->id == g.NavId && g.NavId != 0) at = i;
  size_t next;
  if (at == order.size()) next = back ? order.size() - 1 : 0;
  else next = back ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  ImGui::NavMoveRequestCancel();
  // Typing follows the ring: the box being edited lets go, and when Tab reaches another text
  // field that one takes the keys (a ring moved by anything else opens no typing).
  const bool typing = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
  if (typing) ImGui::ClearActiveID();
  kit::give_focus(order[next]->id, order[next]->window);
  if (typing && order[next]->text) g.NavActivateInputId = order[next]->id;
  g.NavDisableHighlight = kit::rings_hidden();
}

void lock_arrows(ImGuiID id, bool horizontal, bool vertical) {
  ImGuiContext& g = *GImGui;
  if (id == 0 || g.NavId != id) return;
  if (!g.NavMoveSubmitted && !g.NavMoveScoringItems) return;
  if (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) return;  // Tab is no arrow
  const ImGuiDir d = g.NavMoveDir;
  const bool across = d == ImGuiDir_Left || d == ImGuiDir_Right;
  const bool along = d == ImGuiDir_Up || d == ImGuiDir_Down;
  if ((across && horizontal) || (along && vertical)) ImGui::NavMoveRequestCancel();
}

void end_frame() {
  ImGuiContext& g = *GImGui;
  Registry& r = reg();
  if (const Entry* at = g.NavId ? find_in(r.now, g.NavId) : nullptr) {
    r.last_rect = at->rect;
    r.last_id = at->id;
  }
  r.last_move = g.NavMoveScoringItems && !(g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) ? g.NavMoveDir : ImGuiDir_None;
  if (!g.NavMoveScoringItems || g.NavMoveDir == ImGuiDir_None || g.NavMoveForwardToNextFrame) return;
  if (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) return;
  if (g.NavMoveResultLocal.ID != 0 || g.NavMoveResultLocalVisible.ID != 0 || g.NavMoveResultOther.ID != 0)
    return;
  // Focus given during the frame (a restore, a screen's wish) is not moved again.
  if (g.NavId != r.nav_at_begin) return;
  const Entry* from = find_in(r.now, g.NavId);
  if (!from) return;
  ImGuiWindow* from_root = from->window ? from->window->RootWindow : nullptr;
  // ImGui scored only the window holding the focus; an arrow it found nothing for crosses to
  // another window (the top bar, a panel over the screen). When it would, the nearest widget that
  // way on the same screen (its other panes: the mode switch above a list, the pane beside it)
  // comes first, so the top bar is reached only when the screen has nothing that way. Without a
  // crossing the screen keeps the key: lists move their own selection.
  auto nearest = [&](bool same_screen) -> const Entry* {
    const Entry* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    for (const Entry& e : r.now) {
      if (e.id == from->id) continue;
      if (e.window == from->window) continue;  // ImGui already looked there
      ImGuiWindow* root = e.window ? e.window->RootWindow : nullptr;
      if ((root == from_root) != same_screen) continue;
      if (!window_above_modal(e.window)) continue;
      auto d = distance(from->rect, e.rect, g.NavMoveDir);
      if (d && *d < best_d) {
        best_d = *d;
        best = &e;
      }
    }
    return best;
  };
  const Entry* best = nearest(false);
  if (!best) return;
  if (const Entry* here = nearest(true)) best = here;
  ImGui::NavMoveRequestCancel();
  kit::give_focus(best->id, best->window);
  g.NavDisableHighlight = false;
}

}  // namespace tulvitv::app::focus
