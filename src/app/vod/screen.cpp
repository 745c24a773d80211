// The Movies and Series screens: the category rail or its drop-down, the search field, the sort
// control, and what the screen does with the grid's picks; playing a film.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/app.hpp"
#include "app/catalog/lists.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/grow_string.hpp"
#include "app/kit/rail.hpp"
#include "app/menu/menu.hpp"
#include "app/vod/screen.hpp"
#include "app/vod/vod.hpp"
#include "text.hpp"

namespace tulvitv::app {

namespace vod {

// Draws the box itself and lays a frameless text input over it, editing text in place. The box is
// 38 narrower than width but at least 60: with a padding of 8, a width of 300 gives a box of 262
// and an input of 224. The response has the input's id but the whole box as its rectangle.
kit::Response search_field(std::string& text, bool films, bool tv, float width) {
  const look::Font f = look::med(15);
  const bool phone_like = look::PHONE || look::SIDEWAYS;
  const float pad = phone_like ? 14.0f : 8.0f;
  const float w = std::max(width - 38, 60.0f);
  const std::string hint = films ? "Search Movies" : "Search Series";
  look::note_text(text);
  look::note_text(hint);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The field proper starts 30 points in, after the magnifier; the frame spans the whole width.
  ImGui::SetCursorScreenPos(ImVec2(at.x + 30, at.y));
  look::push_font(f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, pad));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, look::faint().vec4());
  const float h = ImGui::GetFontSize() + 2 * pad;
  // One box around the magnifier and the text: the field's own frame is left out.
  const float rounding = ImGui::GetStyle().FrameRounding;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(at, ImVec2(at.x + w, at.y + h), ImGui::GetColorU32(ImGuiCol_FrameBg), rounding);
  // The id is worked out before the input exists, because the border is painted first. Label and
  // ID stack must stay the same as in the InputTextWithHint call, or the border would no longer
  // light up with focus.
  const ImGuiID field_id = ImGui::GetID("##vod-search");
  const bool lit = GImGui->ActiveId == field_id || GImGui->NavId == field_id ||
                   ImGui::IsMouseHoveringRect(at, ImVec2(at.x + w, at.y + h));
  kit::inner_rect(dl, at, ImVec2(at.x + w, at.y + h), lit ? look::text() : look::rule(), rounding, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
  ImGui::SetNextItemWidth(std::max(w - 30 - pad, 10.0f));
  // A full string gets spare room before its buffer is handed over. The size passed, capacity() +
  // 1, counts the terminating null as ImGui expects, and longer input goes through the resize
  // callback, which receives the string itself.
  if (text.capacity() < text.size() + 1) text.reserve(text.size() + 16);
  ImGui::InputTextWithHint("##vod-search", hint.c_str(), text.data(), text.capacity() + 1,
                           ImGuiInputTextFlags_CallbackResize, kit::grow_string, &text);
  kit::Response r;
  // Id and hover must be read here, while the input is still ImGui's last item; the Dummy below
  // takes that place.
  r.id = ImGui::GetItemID();
  focus::item();
  r.hovered = ImGui::IsItemHovered();
  r.focused = ImGui::GetActiveID() == r.id || GImGui->NavId == r.id;
  r.min = at;
  r.max = ImVec2(at.x + w, at.y + h);
  r.window = ImGui::GetCurrentWindow();
  // The text stops `pad` short of the box's right end; the layout takes the whole box, so a
  // widget on the same line starts after it.
  ImGui::SameLine(0, 0);
  ImGui::Dummy(ImVec2(std::max(at.x + w - ImGui::GetCursorScreenPos().x, 0.0f), h));
  // Four colours: the hint text and three frame backgrounds. Two variables: frame padding and
  // border size. The counts must follow the pushes above.
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  // TV layout: Left and Right stay in the field; Up, Down and Tab still leave it.
  if (tv && r.focused && (kit::key_pressed(Key::ArrowLeft) || kit::key_pressed(Key::ArrowRight)))
    ImGui::NavMoveRequestCancel();
  look::icon(ImGui::GetWindowDrawList(), ImVec2(at.x + 16, at.y + h / 2), look::Icon::Search, look::dim());
  return r;
}

}  // namespace vod

namespace {

// A panel: the standard frame when `framed`, else none; closed with `ImGui::EndChild`.
void begin_panel(const char* id, ImVec2 size, bool framed) {
  if (framed) {
    // The local shares its name with the namespace, yet look::panel() still works: a name before
    // "::" is looked up without regard to variables. The object lives until the end of this
    // branch.
    const auto look = kit::frame();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, look::panel().vec4());
    ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 4);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
    ImGui::BeginChild(id, size, true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // BeginChild has already read these values. Popping them now keeps them from reaching child
    // windows opened inside the panel, while the caller's EndChild has nothing left to restore.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    (void)look;
  } else {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild(id, size, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
  }
}

// Moves the cursor down by h in total, since ImGui adds the item spacing after the Dummy: with a
// spacing of 4, gap(10) makes a Dummy 6 high. An h below the spacing still moves by the spacing.
void gap(float h) { ImGui::Dummy(ImVec2(0, std::max(h - ImGui::GetStyle().ItemSpacing.y, 0.0f))); }

}  // namespace

// In the TV layout this is a button that steps to the next mode on each press; elsewhere it is a
// combo that lists the modes. Either way the choice goes straight into catalog.vod_sort, and the
// face, taken beforehand, shows it from the next frame.
kit::Response App::sort_button() {
  const std::string face = sort_face(catalog.vod_sort);
  if (shell.tv_layout) {
    kit::Response r = kit::button_k(face, look::NO_ICON, false, 0, 1);
    if (r.clicked) catalog.vod_sort = next_sort(catalog.vod_sort);
    return r;
  }
  const look::Font f = look::med(17);
  look::note_text(face);
  look::push_font(f);
  const float h = (look::PHONE || look::SIDEWAYS) ? 46.0f : 40.0f;
  // The padding brings the control to height h: a 17-point font in 40 points gets 11.5 above and
  // below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, std::max((h - ImGui::GetFontSize()) / 2, 2.0f)));
  // Text, 14 points of padding on both sides, and the square arrow box. GetFrameHeight must come
  // after the padding is pushed, as its result depends on it.
  ImGui::SetNextItemWidth(look::text_w(face, f) + 28 + ImGui::GetFrameHeight());
  const bool open = ImGui::BeginCombo("##vodsort", face.c_str());
  kit::Response r;
  r.id = ImGui::GetItemID();
  focus::item();
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  r.hovered = ImGui::IsItemHovered();
  r.focused = kit::has_focus(r.id);
  r.window = ImGui::GetCurrentWindow();
  ImGui::PopStyleVar();
  // EndCombo may be called only when BeginCombo returned true.
  if (open) {
    for (int i = 0; i < static_cast<int>(kSortLabels.size()); ++i) {
      const std::string label(kSortLabels[static_cast<size_t>(i)]);
      if (ImGui::Selectable(label.c_str(), i == catalog.vod_sort)) catalog.vod_sort = i;
      // On the frame the list opens, focus goes to the mode in use, so the arrow keys start from
      // there.
      if (i == catalog.vod_sort && ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  ImGui::PopFont();
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

// Must be kept in step with sort_button, whose sizes it repeats: a face 90 wide gives 158, or 164
// with the 46-point control.
float App::sort_button_width() const {
  const std::string face = sort_face(catalog.vod_sort);
  if (shell.tv_layout) return kit::button_layout(face, look::NO_ICON, 0, 1).w;
  // The combo's face: its padding, the text and the square arrow box (as high as the control).
  return look::text_w(face, look::med(17)) + 28 + ((look::PHONE || look::SIDEWAYS) ? 46.0f : 40.0f);
}

// Plays a film (from its saved position when `resume`), through the parental gate.
void App::play_movie(const Gui& gui, const api::Item& film, bool resume) {
  // Stays null when the details are absent or the entry holds none; the request is then built from
  // the film alone.
  const api::Details* d = nullptr;
  if (auto it = catalog.details.find({api::Kind::Movie, film.id}); it != catalog.details.end() && it->second) d = &*it->second;
  auto req = vod::movie_request(account(), film, d, store.resumes, resume);
  // Without an account nothing happens, and the gate is not asked either.
  if (!req) return;
  guarded(gui, id_adult(api::Kind::Movie, film.id), Action{Action::Play{std::move(*req)}});
}

// The Movies (kind Movie) or Series screen for one frame.
void App::vod_screen(Gui& gui, api::Kind kind) {
  // The frame runs in a fixed order: category and search controls first, then the list and grid,
  // and only then the picks. The picks are held as row indices or grid results until the end, so
  // rows and chosen stay the same while drawing.
  if (!catalog_status(gui, kind)) return;
  const Catalog* cat = catalog.catalog(kind);
  if (!cat) return;
  const vod::Words words = vod::words(kind);
  const auto adult_cat = [&](std::string_view id) { return cat_adult(kind, id); };
  std::optional<std::string> stored;
  if (auto it = catalog.vod_category.find(kind); it != catalog.vod_category.end()) stored = it->second;
  const std::string chosen = vod::chosen_row(stored, store.kids, adult_cat);
  // A working copy that the field and the clear buttons edit; it is written back after the grid is
  // drawn.
  std::string search = catalog.vod_search[kind];
  const std::vector<vod::RailRow> rows = vod::rail_rows(kind, cat->categories, store.hidden, store.kids, adult_cat);

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const vod::Layout layout = vod::layout(gui.screen.width(), gui.screen.height(), look::SIDEWAYS);
  const float rail_w = vod::rail_width(avail.x);
  std::optional<size_t> picked, hide;
  vod::GridIn in;
  in.kind = kind;
  in.layout = layout;
  in.chosen = chosen;

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(16, ImGui::GetStyle().ItemSpacing.y));
  const bool films = kind == api::Kind::Movie;
  auto dropdown = [&] {
    const std::vector<std::string> labels = vod::category_labels(rows, catalog.unlocked);
    // The labels follow the order of rows, so the index picked is a row index. While searching, no
    // entry is marked as current.
    if (auto p = menu::dropdown("Categories", labels, vod::current_row(rows, chosen, !search.empty())))
      if (*p < rows.size()) picked = *p;
  };
  if (layout == vod::Layout::Wide) {
    begin_panel(("##vod-rail" + std::string(words.word)).c_str(), ImVec2(rail_w, avail.y - 30), true);
    const float col = ImGui::GetContentRegionAvail().x;
    // The added 38 cancels what search_field takes off, so the box fills the panel: a rail of 220
    // less 14 points of padding on each side leaves 192, and 192 + 38 − 38 is 192 again.
    in.search_id = vod::search_field(search, films, shell.tv_layout, col + 38).id;
    if (!search.empty()) {
      gap(4);
      if (kit::button_k("Clear Search", look::NO_ICON, false, col, 1).clicked) search.clear();
    }
    gap(8);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 4));
    // The categories scroll in a child of their own while the search field above stays put. The
    // kind's word in the id keeps the scroll positions of films and series apart.
    ImGui::BeginChild(ImGui::GetID(("vodcats" + std::string(words.word)).c_str()), ImVec2(0, 0), false,
                      ImGuiWindowFlags_NoBackground);
    static const std::vector<std::string> HIDE{"Hide Category"};
    std::optional<ImGuiID> above;
    // A provider may list two categories under one id: each is a row of its own.
    std::unordered_map<std::string_view, int> repeats;
    for (size_t i = 0; i < rows.size(); ++i) {
      const vod::RailRow& row = rows[i];
      // The first row with an id gets 0 and no extra ID level; a second one gets 1 and a level of
      // its own, so their ImGui ids do not collide. The map's keys are views into rows, which
      // stays unchanged meanwhile.
      const int repeat = repeats[row.id]++;
      kit::push_outside(row.id);
      if (repeat) ImGui::PushID(repeat);
      const bool locked = row.adult && !catalog.unlocked;
      const kit::Outside name = kit::outside(row.label);
      const kit::Response r = kit::category_row(name.id, name.words, row.id == chosen && search.empty(), locked);
      if (r.clicked) picked = i;
      // The special rows, whose ids start with "__", and locked adult rows get no menu and so
      // cannot be hidden here.
      if (!row.id.starts_with("__") && !locked && menu::menu(r, row.label, HIDE)) {
        hide = i;
        // After the last row is hidden none moves up into its place, so focus goes to the row
        // before it. At this point above still holds that row's id, as it is updated only further
        // down.
        if (i + 1 == rows.size() && above) menu::focus_after(*above);
      }
      above = r.id;
      if (repeat) ImGui::PopID();
      ImGui::PopID();
    }
    tv_follow();
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::EndChild();
    ImGui::SameLine(0, 16);
  } else if (layout == vod::Layout::Narrow) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, ImGui::GetStyle().ItemSpacing.y));
    // The 80 points are the Clear button's 72 and the gap of 8. With 400 available the box is 282
    // and the row ends at 362, just where the box ends when there is no button.
    const float offered = search.empty() ? avail.x : avail.x - 80;
    in.search_id = vod::search_field(search, films, shell.tv_layout, offered).id;
    if (!search.empty()) {
      ImGui::SameLine(0, 8);
      if (kit::button_k("Clear", look::NO_ICON, false, 72, 1).clicked) search.clear();
    }
    ImGui::PopStyleVar();
    gap(8);
    dropdown();
    gap(10);
  } else {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, ImGui::GetStyle().ItemSpacing.y));
    // At 800 points available this is 240, which makes a box of 202; from about 934 points on it
    // stays at 280.
    const float fw = std::min(0.3f * avail.x, 280.0f);
    in.search_id = vod::search_field(search, films, shell.tv_layout, fw).id;
    if (!search.empty()) {
      ImGui::SameLine(0, 8);
      if (kit::button_k("Clear", look::NO_ICON, false, 72, 1).clicked) search.clear();
    }
    ImGui::SameLine(0, 8);
    const float bh = (look::PHONE || look::SIDEWAYS) ? 46.0f : 40.0f;
    // Repeats the search box's width formula, so the drop-down's box comes out equally wide: 242
    // for an fw of 280.
    ImGui::BeginChild("##vod-cats-box", ImVec2(std::max(fw - 38, 60.0f), bh), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    dropdown();
    ImGui::EndChild();
    ImGui::SameLine(0, 8);
    // Only this layout draws the sort control here and passes its id on; in the others sort_id
    // keeps its initial value.
    in.sort_id = sort_button().id;
    ImGui::PopStyleVar();
    gap(8);
  }

  // The list, filtered by the text as it stands after this frame's edits.
  const std::string query = text::lower_full(search);
  // A category picked earlier in this frame is not yet in chosen, so this frame still lists the
  // old one.
  ItemList list = vod_items(kind, chosen, query);
  in.search = search;
  in.query = query;
  in.list = list;
  const ImVec2 left = ImGui::GetContentRegionAvail();
  const bool framed = layout == vod::Layout::Wide;
  // The framed grid takes the same height as the rail panel, so the two end level.
  const ImVec2 size = framed ? ImVec2(left.x, avail.y - 30) : left;
  begin_panel(("##vod-grid" + std::string(words.word)).c_str(), size, framed);
  vod::GridOut out;
  vod_grid(gui, in, out);
  ImGui::EndChild();
  // Ends the item spacing pushed before the layouts, which therefore held for the grid too.
  ImGui::PopStyleVar();

  // Must come before the pick is handled: the other way round, the old text would overwrite the
  // search that a new category clears.
  catalog.vod_search[kind] = search;
  if (picked) {
    const vod::RailRow& row = rows[*picked];
    // Search and grid position are reset directly and not as part of the guarded action, so the
    // reset does not wait for the gate.
    catalog.vod_search[kind].clear();
    vod.grid_position[kind] = 0;
    guarded(gui, row.adult, Action{Action::ChooseCategory{kind, row.id}});
  }
  if (hide) hide_category(gui, kind, rows[*hide].id, rows[*hide].label);

  // What the grid picked.
  if (out.open) {
    // Either the title's own flag or its category is enough to make it count as adult.
    const bool adult = out.open->adult || cat_adult(kind, out.open->category_id);
    guarded(gui, adult, Action{Action::OpenDetails{kind, out.open->id}});
  }
  if (out.action) {
    const auto& [item, pick] = *out.action;
    switch (pick) {
      case vod::Poster::FromStart:
      case vod::Poster::ContinueAt:
        play_movie(gui, item, pick == vod::Poster::ContinueAt);
        break;
      case vod::Poster::ShuffleSeries:
        guarded(gui, id_adult(kind, item.id), Action{Action::StartShuffle{item.id}});
        break;
      case vod::Poster::ToggleList:
        toggle_fav_item(gui, kind, item);
        break;
      case vod::Poster::ForgetProgress:
        // Every record of the title goes, not only the first: a series can have one for each
        // episode, and a remaining one would bring the title's progress back. Kind is compared as
        // well because a film and a series may share an id.
        std::erase_if(store.resumes, [&](const store::Resume& r) { return r.kind == words.word && r.id == item.id; });
        save_store();
        toast(gui, "Removed from Continue watching. Its saved progress is cleared.");
        break;
    }
  }
}

}  // namespace tulvitv::app
