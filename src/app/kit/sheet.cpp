// The list sheet and the dropdown.
#include "app/kit/sheet.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/focus.hpp"

namespace tulvitv::app::menu {

std::pair<std::string_view, bool> locked(std::string_view label) {
  if (label.size() >= LOCK.size() && label.starts_with(LOCK)) return {label.substr(LOCK.size()), true};
  return {label, false};
}

// A release counts as well, since a click that completes on release arrives in a frame where the
// button is no longer down.
bool by_pointer() {
  for (int b = 0; b < 3; ++b)
    if (ImGui::IsMouseDown(b) || ImGui::IsMouseReleased(b)) return true;
  return false;
}

namespace {

const ImGuiID SHEET_POPUP = ImHashStr("tulvitv-list-sheet");
const ImGuiID ROW_SEED = ImHashStr("tulvitv-sheet-row");
const ImGuiID CLOSE_ID = ImHashStr("tulvitv-sheet-close");

// Built from the index and not the words, so equal labels still get ids of their own.
ImGuiID row_id(size_t i) {
  const uint64_t n = i;
  return ImHashData(&n, sizeof n, ROW_SEED);
}

enum class Outcome : uint8_t { Nothing, Close, Pick };

}  // namespace

// Stores the request in the kit's memory, replacing any sheet already there; `sheet` draws it. The
// labels are copied, so the caller's need not outlive the call. `current` is not set here, unlike
// in `dropdown`.
void show(ImGuiID owner, std::string_view title, std::span<const std::string> labels) {
  auto s = std::make_shared<Sheet>();
  s->title = std::string(title);
  s->labels.assign(labels.begin(), labels.end());
  s->owner = owner;
  s->fresh = true;
  s->opened_by_pointer = by_pointer();
  kit::mem().sheet = std::move(s);
}

bool open() { return kit::mem().sheet != nullptr; }

const Sheet* current() { return kit::mem().sheet.get(); }

std::optional<size_t> index_of(std::span<const std::string> labels, std::string_view chosen) {
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == chosen) return i;
  return std::nullopt;
}

// The choice travels as words and is looked up in the labels given now, so a list that changed
// meanwhile gives the new index, or none if the words are gone. It is used up either way; a choice
// for another owner stays. Equal labels give the first.
std::optional<size_t> picked(ImGuiID owner, std::span<const std::string> labels) {
  auto& choice = kit::mem().choice;
  if (!choice || choice->first != owner) return std::nullopt;
  const std::string chosen = std::move(choice->second);
  choice.reset();
  return index_of(labels, chosen);
}

std::optional<std::pair<ImGuiID, std::string>> take_choice() {
  return std::exchange(kit::mem().choice, std::nullopt);
}
// Taking it leaves `refocus` nothing to do, so the caller then decides where the focus goes.
std::optional<ImGuiID> take_refocus() { return std::exchange(kit::mem().refocus, std::nullopt); }

float sheet_width(float screen_w) { return std::min(screen_w - 96, 420.0f); }

// `rows` itself is the index of "Close", after the last row. With 3 rows, down goes from 2 to 3
// and stops there; up stops at 0. Down wins when both are pressed.
size_t sheet_target(size_t focused, size_t rows, bool down, bool up) {
  if (down) return std::min(focused + 1, rows);
  if (up) return focused > 0 ? std::min(focused - 1, rows) : 0;
  return focused;
}

size_t sheet_first_focus(std::span<const std::string> labels, const std::optional<std::string>& current) {
  if (current)
    if (auto i = index_of(labels, *current)) return *i;
  return 0;  // the first row, or "Close" when there are none
}

namespace {

// Focus back to the owner once no sheet is open and no modal covers it.
void refocus() {
  kit::Memory& m = kit::mem();
  if (!m.refocus) return;
  const ImGuiID id = *m.refocus;
  ImGuiWindow* window = nullptr;
  // Looks in this frame's widgets first, then the previous frame's; an owner found in neither has
  // its request dropped.
  if (auto it = m.drawn_now.find(id); it != m.drawn_now.end()) window = it->second;
  else if (auto jt = m.drawn_prev.find(id); jt != m.drawn_prev.end()) window = jt->second;
  if (!window) {
    m.refocus.reset();
    return;
  }
  ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
  // The request is kept while a modal covers the owner's window, and tried again on a later call.
  if (modal && window->RootWindow != modal && !ImGui::IsWindowChildOf(window, modal, false)) return;
  m.refocus.reset();
  kit::give_focus(id, window);
}

// The sheet's content; the outcome and the picked row.
std::pair<Outcome, size_t> content(Sheet& s, float w) {
  const size_t n = s.labels.size();
  // Title.
  const look::Font tf = look::cond(26);
  const std::string title = look::fit(s.title, tf, w);
  const ImVec2 tsz = look::text_extent(title, tf);
  look::draw_text(ImGui::GetWindowDrawList(), tf, ImGui::GetCursorScreenPos(), look::text(), title);
  ImGui::Dummy(ImVec2(w, tsz.y));
  // Turns the item spacing of 8 below the title into 4.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 8 + 4);

  // Which entry has focus, and where the arrows take it.
  std::optional<size_t> focused;
  // Index n means "Close" in both `focused` and `target`.
  for (size_t i = 0; i < n && !focused; ++i)
    if (kit::has_focus(row_id(i))) focused = i;
  if (!focused && kit::has_focus(CLOSE_ID)) focused = n;
  std::optional<size_t> target;
  const bool down = kit::key_pressed(Key::ArrowDown), up = kit::key_pressed(Key::ArrowUp);
  if (s.fresh) {
    s.fresh = false;
    if (!(s.opened_by_pointer && look::SIDEWAYS)) {
      target = sheet_first_focus(s.labels, s.current);
    } else {
      // Nor may the toolkit's own navigation seed focus in the new window.
      focus::call_off_first_focus();
    }
  } else if (focused) {
    // Without an arrow the target is the focused entry itself, so the code below gives it focus
    // again in each such frame and, for a row, sets the scroll to show it.
    target = sheet_target(*focused, n, down, up);
  }
  // The toolkit's own arrow navigation never leaves the sheet.
  if (down || up || kit::key_pressed(Key::ArrowLeft) || kit::key_pressed(Key::ArrowRight))
    ImGui::NavMoveRequestCancel();

  // Rows: only the visible ones (and the one taking focus) are laid out.
  const float rh = 40 * kit::touch_h(), pitch = rh + 8;
  // The last row has no gap after it: at a touch factor of 1, 5 rows take 5 × 48 − 8 = 232. The
  // view then takes at most 0.6 of the screen's height, but never less than 64.
  const float content_h = n ? static_cast<float>(n) * pitch - 8 : 0;
  const float view_h = std::max(std::min(content_h, 0.6f * ImGui::GetIO().DisplaySize.y), 64.0f);
  std::optional<size_t> pick;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##sheet-rows", ImVec2(w, view_h), false, ImGuiWindowFlags_NoBackground);
  const float scroll = ImGui::GetScrollY();
  auto [first, last] = kit::visible_rows(scroll, view_h, pitch, n);
  std::vector<size_t> order;
  for (size_t i = first; i < last; ++i) order.push_back(i);
  // A row taking focus is drawn in this frame even when it lies outside the view, before the
  // scroll set below reaches it.
  if (target && *target < n && (*target < first || *target >= last)) order.push_back(*target);
  for (size_t i : order) {
    ImGui::SetCursorPos(ImVec2(0, static_cast<float>(i) * pitch));
    const look::SheetRow row = look::sheet_row(s.labels[i], s.current, w);
    kit::Response r = kit::button_id(row_id(i), kit::outside(row.shown).words, look::NO_ICON, row.current, w, 1.0f);
    if (row.locked)
      look::icon(ImGui::GetWindowDrawList(), ImVec2(r.min.x + row.lock_x, r.centre().y), look::Icon::Lock,
                 row.current ? look::bg() : look::dim());
    if (r.clicked && !pick) pick = i;
  }
  if (n) {
    // Skipped rows add no height, so an empty item at the full height gives the child its scroll
    // range.
    ImGui::SetCursorPos(ImVec2(0, content_h));
    ImGui::Dummy(ImVec2(0, 0));
  }
  if (target && *target < n) {
    kit::give_focus(row_id(*target));
    const float top = static_cast<float>(*target) * pitch;
    if (s.current && s.labels[*target] == *s.current && !focused)
      ImGui::SetScrollY(std::max(top - (view_h - rh) / 2, 0.0f));  // first frame: centred
    else
      ImGui::SetScrollY(kit::scroll_to_show(scroll, top, rh, view_h));
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();

  kit::Response close = kit::button_id(CLOSE_ID, "Close", look::NO_ICON, false, w, 1.0f);
  if (target && *target == n) kit::give_focus(CLOSE_ID);
  if (pick) return {Outcome::Pick, *pick};
  if (close.clicked) return {Outcome::Close, 0};
  return {Outcome::Nothing, 0};
}

}  // namespace

void sheet() {
  kit::Memory& m = kit::mem();
  // A choice lives from the call that makes it to the next one, so its owner must ask for it in
  // between; an old one does not turn up later.
  m.choice.reset();
  if (!m.sheet) {
    refocus();
    return;
  }
  // This reference keeps the sheet alive after `m.sheet.reset()` below, where the owner and the
  // label are still read.
  std::shared_ptr<Sheet> s = m.sheet;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const float w = sheet_width(screen.x);
  if (!ImGui::IsPopupOpen(SHEET_POPUP, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(SHEET_POPUP);
  // The toolkit reads the backdrop colour when it renders, after this function: black at alpha
  // 100 stays in the style while a sheet is up.
  ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100 / 255.0f);
  ImGui::SetNextWindowPos(ImVec2(screen.x / 2, screen.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const float pad = look::SIDEWAYS ? 16 : 24;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad, pad));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
  const bool shown = ImGui::BeginPopupEx(SHEET_POPUP, ImGuiWindowFlags_Modal | ImGuiWindowFlags_NoTitleBar |
                                                          ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                                          ImGuiWindowFlags_AlwaysAutoResize |
                                                          ImGuiWindowFlags_NoSavedSettings);
  // The window took its padding, rounding and border at the begin, so the styles are popped before
  // the content; the spacing is pushed again for it.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  Outcome outcome = Outcome::Nothing;
  size_t index = 0;
  if (shown) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    std::tie(outcome, index) = content(*s, w);
    ImGui::PopStyleVar();
    // The modal closes on a click on the backdrop or on Escape while it is the top popup.
    if (kit::modal_dismissed()) outcome = Outcome::Close;
    if (outcome != Outcome::Nothing) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (outcome == Outcome::Nothing) {
    kit::want_frame();
    return;
  }
  m.sheet.reset();
  // Both outcomes hand the focus back: the next call that finds no sheet runs `refocus`.
  m.refocus = s->owner;
  if (outcome == Outcome::Pick && index < s->labels.size()) m.choice = {s->owner, s->labels[index]};
  kit::want_frame();
}

// Draws the closed box and, on a click, stores a sheet owned by it. The pick returns in a later
// frame through `picked`, as an index into the options passed then, so the dropdown has to be
// called in that frame too. The id comes from the title: two dropdowns with one title under the
// same id stack would share it. A current index out of range counts as none, and the title is
// shown.
std::optional<size_t> dropdown(std::string_view title, std::span<const std::string> options,
                               std::optional<size_t> current) {
  const bool valid = current && *current < options.size();
  std::string_view text = valid ? std::string_view(options[*current]) : title;
  const float h = (look::PHONE || look::SIDEWAYS) ? 46 : 40;
  kit::Response r = kit::sense(ImGui::GetID(title.data(), title.data() + title.size()),
                                 ImVec2(ImGui::GetContentRegionAvail().x, h));
  if (r.visible) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const bool on = r.hovered || r.ring() || r.pressed;
    dl->AddRectFilled(r.min, r.max, on ? look::panel2() : look::panel(), 6);
    const float sw = r.ring() ? 2.0f : 1.0f;
    dl->AddRect(ImVec2(r.min.x + sw / 2, r.min.y + sw / 2), ImVec2(r.max.x - sw / 2, r.max.y - sw / 2),
                r.lit() ? look::text() : look::rule(), 6, 0, sw);
    const look::Font f = look::med(17);
    const float cy = r.centre().y;
    float x = r.min.x + 14;
    auto [shown, lock] = locked(text);
    if (lock) {
      look::icon(dl, ImVec2(r.min.x + 20, cy), look::Icon::Lock, look::dim());
      x = r.min.x + 36;
    }
    // Of a box 200 wide, 144 are left for the words, or 122 after a lock; the 42 at the right are
    // kept for the chevron.
    const std::string fitted = look::fit(kit::outside(shown).words, f, r.max.x - 42 - x);
    const ImVec2 tsz = look::text_extent(fitted, f);
    look::draw_text(dl, f, ImVec2(x, cy - tsz.y / 2), look::text(), fitted);
    look::icon(dl, ImVec2(r.max.x - 22, cy), look::Icon::ChevronDown, look::text());
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  if (r.clicked) {
    auto s = std::make_shared<Sheet>();
    s->title = std::string(title);
    s->labels.assign(options.begin(), options.end());
    if (valid) s->current = options[*current];
    s->owner = r.id;
    s->opened_by_pointer = by_pointer();
    kit::mem().sheet = std::move(s);
  }
  return picked(r.id, options);
}

}  // namespace tulvitv::app::menu
