// The screen picker: a modal with a search field, a category row and the live channels, in
// which the user chooses the channel of one multiscreen screen. Keys move a focus row of its own
// (no widget keeps the keyboard focus except the search field); only visible rows are laid out.
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/grow_string.hpp"
#include "app/multi/multi.hpp"
#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::app {

namespace multi {

// The pointer area keeps the full height although the painting is inset, so there is no dead strip
// between neighbouring rows.
kit::Response row(ImGuiID id, float height, bool selected) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  kit::Response r = kit::sense_rect(id, p, ImVec2(p.x + w, p.y + height), true);
  if (!r.visible) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a(r.min.x, r.min.y + 2), b(r.max.x, r.max.y - 2);
  if (selected) {
    dl->AddRectFilled(a, b, look::panel2(), 4);
    // Moved in by 1 so the 2-wide line stays within the fill.
    dl->AddRect(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), look::text(), 4, 0, 2);
  } else if (r.hovered) {
    dl->AddRect(a, b, look::text(), 4, 0, 1);
  }
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

}  // namespace multi

namespace {

constexpr const char* POPUP = "##screen-picker";

// Takes the left edge and the vertical centre, and rounds both so glyphs start on whole points. It
// only paints: the layout cursor does not move, so callers reserve the space themselves.
void label_at(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, const std::string& t) {
  const ImVec2 s = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x), std::round(cy - s.y / 2)), col, t);
}

}  // namespace

// Opens the picker: adding a screen (no slot) or changing the channel of tile `slot`.
void App::open_picker(std::optional<size_t> slot) { multi.ms_pick = multi::Pick::open(slot); }

// The channels the picker lists for `search`: search hits or the chosen group, adult-free
// while locked.
ItemList App::picker_channels(std::string_view search) {
  ItemList list = search_hits(search);
  if (catalog.unlocked || !list) return list;
  // Adult channels leave the list; the filtered copy is kept while its source list is the same.
  if (multi.ms_filtered.first == list) return multi.ms_filtered.second;
  // Collects positions in the underlying records, not items, so the filtered view shares the
  // source's records.
  std::vector<uint32_t> out;
  out.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i) {
    const api::Item& c = (*list)[i];
    // A channel is left out for its own mark or for its category's.
    if (!c.adult && !cat_adult(api::Kind::Live, c.category_id)) out.push_back(list->position(i));
  }
  // Keeping the source list beside its filtered copy also keeps it alive, so a different list
  // cannot match the comparison above by reusing its address.
  multi.ms_filtered = {list, std::make_shared<const ItemView>(list->records(), std::move(out))};
  return multi.ms_filtered.second;
}

// The picker's frame among the overlays (nothing while a PIN prompt waits).
void App::screen_picker(Gui& gui) {
  if (!multi.ms_pick || pin.open()) return;
  // The state is taken out for the length of the frame and put back on the last line. Every return
  // in between therefore closes the picker.
  multi::Pick p = std::move(*multi.ms_pick);
  multi.ms_pick.reset();

  // This frame's values.
  std::vector<std::optional<int64_t>> screens = screen_ids();
  // Nothing watched: the saved set stands for the tiles the picker would change.
  if (!watching.watch)
    for (int64_t id : store.multiscreen) screens.emplace_back(id);
  // Group id, then label. While the category list is up, `p.focus` indexes this vector directly.
  std::vector<std::pair<std::string, std::string>> cats;
  for (auto& g : live_groups(false))
    if (!g.adult || catalog.unlocked) cats.emplace_back(g.id, g.label);
  // Trimmed and lower-cased for the category caption and the empty-list text only; the channel
  // lookup gets the raw search text.
  const std::string query = store::lower_full(text::trim_space(p.search));
  ItemList shown = picker_channels(p.search);
  // A missing list counts as zero rows, which is what keeps the later `(*shown)[i]` from being
  // reached without a list.
  const size_t n = shown ? shown->size() : 0;
  const Catalog* live_cat = catalog.catalog(api::Kind::Live);
  // Influences only the message shown for an empty list.
  const bool loading = !live_cat || live_cat->items.empty();
  // The modal leaves room for the on-screen keyboard while its search box has it up.
  const bool osk_up = keyboard.osk.shown;
  const bool touch = kit::touch_input();

  // The first focus row.
  const bool was_fresh = p.fresh;
  // Focus rows of the channel view are 0 for the search field, 1 for the category row, and 2 + i
  // for channel i. With channels 5, 8 and 9 listed and 5 already on a screen, the focus starts at
  // 3.
  if (p.fresh) {
    std::vector<int64_t> ids;
    ids.reserve(n);
    if (shown)
      for (const auto& c : *shown) ids.push_back(c.id);
    p.focus = multi::first_focus(ids, screens);
    // While the on-screen keyboard is still up the picker stays fresh, so the focus is worked out
    // again each frame until the keyboard is gone.
    if (!osk_up) p.fresh = false;
  }

  // Keys.
  std::optional<api::Item> pick;
  // `to_search` carries an OK on the search row down to the field, which can take the focus only
  // where it is laid out.
  bool close = false, to_search = false;
  // Starts on the active group's row, or on row 0 when that group is not in the list.
  auto open_categories = [&] {
    p.category_list = true;
    p.focus = 0;
    for (size_t i = 0; i < cats.size(); ++i)
      if (cats[i].first == catalog.live_group) p.focus = i;
    p.reveal = true;
  };
  // The search text has to go as well, or the picker would go on listing search hits instead of
  // the chosen group.
  auto choose_category = [&](size_t i) {
    catalog.live_group = cats[i].first;
    p.search.clear();
    p.category_list = false;
    p.focus = 2;
    p.reveal = true;
  };
  // A channel already on a screen is refused; only a key press gets a message about it, a click is
  // ignored silently.
  auto choose_channel = [&](size_t i, bool by_key) {
    const api::Item& c = (*shown)[i];
    if (multi::screen_of(screens, c.id)) {
      if (by_key) toast(gui, fmt::format("{} is already on a screen.", c.name));
      return;
    }
    // Copied and merely noted here; the change is made after the popup has ended.
    pick = c;
  };
  // Keys are skipped on a fresh frame, so the press that opened the picker cannot also act on one
  // of its rows, and while the on-screen keyboard is up.
  if (!was_fresh && !osk_up) {
    // Opposite keys cancel out and pages count eight rows: PageDown together with ArrowUp gives 7.
    const int64_t delta = int64_t(kit::key_pressed(Key::ArrowDown)) - int64_t(kit::key_pressed(Key::ArrowUp)) +
                          8 * (int64_t(kit::key_pressed(Key::PageDown)) - int64_t(kit::key_pressed(Key::PageUp)));
    if (delta != 0) {
      p.focus = multi::moved(p.focus, delta, p.category_list, cats.size(), n, shell.tv_layout);
      p.reveal = true;
    }
    const bool esc = kit::key_pressed(Key::Escape, false);
    // Escape goes back one level: from the category list to the category row, and only from the
    // channel view out of the picker.
    if (esc) {
      if (p.category_list) {
        p.category_list = false;
        p.focus = 1;
        p.reveal = true;
      } else {
        close = true;
      }
    } else if (kit::ok_pressed()) {
      if (p.category_list) {
        // Rejects an empty category list and a focus left beyond the end of one that has become
        // shorter.
        if (p.focus < cats.size()) choose_category(p.focus);
      } else if (p.focus == 0) {
        to_search = true;
      } else if (p.focus == 1) {
        open_categories();
      } else if (p.focus - 2 < n) {
        // Rows 0 and 1 were handled above, so the subtraction cannot wrap below zero.
        choose_channel(p.focus - 2, true);
      }
    }
  }
  // The picker's own rows keep no keyboard focus; arrows never walk the toolkit's navigation.
  for (Key k : {Key::ArrowDown, Key::ArrowUp, Key::ArrowLeft, Key::ArrowRight})
    if (kit::key_pressed(k)) ImGui::NavMoveRequestCancel();

  // The modal.
  const ImVec2 screen(gui.screen.width(), gui.screen.height());
  // This is the content width; the window padding adds 32. A 400-wide screen gives 344 inside and
  // 376 outside, leaving 12 free on each side.
  const float w = std::min(screen.x - 56, 460.0f);
  const float kb = osk_up ? (keyboard.osk.digits ? 122.0f : 272.0f) : 0.0f;
  const float list_h = multi::list_height(screen.y, kb);
  // The popup follows `ms_pick`: if ImGui has closed it while the state is still there, it opens
  // again. `GetID` must run in the same ID scope here and at `BeginPopupEx`, or the two ids
  // differ.
  if (!ImGui::IsPopupOpen(POPUP, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(ImGui::GetID(POPUP));
  // Written to the style directly because ImGui paints the dimmed backdrop at the end of the
  // frame, when pushed colours are gone. It is repeated each frame since `apply_style` replaces
  // the whole style.
  ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 120 / 255.0f);
  const ImVec2 origin(gui.screen.min.x, gui.screen.min.y);
  // With the keyboard up the top edge is pinned 12 points below the screen's top, so a changing
  // height grows downwards; otherwise the modal is centred.
  if (osk_up)
    ImGui::SetNextWindowPos(ImVec2(origin.x + screen.x / 2, origin.y + 12), ImGuiCond_Always, ImVec2(0.5f, 0));
  else
    ImGui::SetNextWindowPos(ImVec2(origin.x + screen.x / 2, origin.y + screen.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 16));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
  const bool shown_modal = ImGui::BeginPopupEx(ImGui::GetID(POPUP),
                                               ImGuiWindowFlags_Modal | ImGuiWindowFlags_NoTitleBar |
                                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                                   ImGuiWindowFlags_AlwaysAutoResize |
                                                   ImGuiWindowFlags_NoSavedSettings);
  // Popped whether or not the modal is shown, and before its content, so these values shape the
  // modal window alone.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  if (shown_modal) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x0 = ImGui::GetCursorScreenPos().x;

    // Header: the title fitted beside "Close".
    {
      // Measured before it is drawn, so the title can be cut to the width the button leaves, less
      // a gap of 8.
      const auto close_layout = kit::button_layout("Close", look::NO_ICON, 0, 1.0f);
      const look::Font tf = look::cond(26);
      const std::string t = p.category_list ? "Channel Category" : multi::title(p, screens.size());
      const std::string fitted = look::fit(t, tf, w - close_layout.w - 8);
      const ImVec2 top = ImGui::GetCursorScreenPos();
      label_at(dl, tf, top.x, top.y + close_layout.h / 2, look::text(), fitted);
      ImGui::SetCursorScreenPos(ImVec2(x0 + w - close_layout.w, top.y));
      if (kit::button("Close", look::NO_ICON, false, 0).clicked) close = true;
    }

    if (!p.category_list) {
      // Search row.
      const ImVec2 s0 = ImGui::GetCursorScreenPos();
      // Both fixed rows use the name "row"; the pushed scopes keep their ids apart.
      ImGui::PushID("ms-search");
      // Supplies the focus look and the height; its response is not used, since the text field is
      // placed on top of it.
      multi::row(ImGui::GetID("row"), 44, p.focus == 0);
      ImGui::PopID();
      dl->AddRect(ImVec2(s0.x, s0.y + 2), ImVec2(s0.x + w, s0.y + 42), look::rule(), 4, 0, 1);
      look::icon(dl, ImVec2(s0.x + 20, s0.y + 22), look::Icon::Search, look::dim());
      // Remembered because the field is positioned by hand inside the row; the layout resumes from
      // here afterwards.
      const ImVec2 after = ImGui::GetCursorScreenPos();
      ImGui::SetCursorScreenPos(ImVec2(s0.x + 40, s0.y + 8));
      look::push_font(look::med(17));
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 4));
      ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
      ImGui::PushStyleColor(ImGuiCol_TextDisabled, look::faint().vec4());
      ImGui::SetNextItemWidth(w - 48);
      // A string without spare room gets 16 more characters, so the field always has somewhere to
      // put the next one.
      if (p.search.capacity() < p.search.size() + 1) p.search.reserve(p.search.size() + 16);
      const ImGuiID field = ImGui::GetID("##ms-search-field");
      const bool wanted = !shell.tv_layout || p.focus == 0;
      // Outside the TV layout the field takes the focus back whenever it has lost it; in the TV
      // layout only an OK on the search row sends it there. The inner test avoids asking again
      // while it already has it.
      if (!shell.tv_layout || to_search) {
        if (ImGui::GetActiveID() != field && !kit::has_focus(field)) ImGui::SetKeyboardFocusHere();
      }
      // ImGui edits the string's own buffer. The size passed includes the terminating zero, hence
      // capacity + 1, and `grow_string` receives the string itself to enlarge it when the text no
      // longer fits.
      const bool changed = ImGui::InputTextWithHint("##ms-search-field", "Find a Channel", p.search.data(),
                                                    p.search.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                                                    kit::grow_string, &p.search);
      focus::item();
      const bool field_focus = ImGui::GetActiveID() == field || GImGui->NavId == field;
      ImGui::PopStyleColor(2);
      ImGui::PopStyleVar();
      ImGui::PopFont();
      // The field can gain focus without the arrow keys, for instance by a click; the focus row
      // follows so the highlight agrees with it.
      if (shell.tv_layout && field_focus) p.focus = 0;
      if (changed) {
        // New text means a new list: outside the TV layout the focus goes to the first channel, so
        // OK takes the top hit, while the TV layout stays on the search row.
        p.focus = shell.tv_layout ? 0 : 2;
        p.reveal = true;
      }
      // No other widget keeps the keyboard focus.
      if (auto f = focus::focused(); f && !(wanted && *f == field)) focus::surrender();
      ImGui::SetCursorScreenPos(after);

      // Category row.
      ImGui::PushID("ms-category");
      kit::Response cr = multi::row(ImGui::GetID("row"), 44, p.focus == 1);
      ImGui::PopID();
      const look::Font cf = look::med(16);
      label_at(dl, cf, cr.min.x + 12, cr.centre().y, look::text(),
               look::fit(multi::category_label(query, cats, catalog.live_group), cf, w - 48));
      look::icon(dl, ImVec2(cr.max.x - 20, cr.centre().y), static_cast<look::Icon>(34), look::dim());
      // An OK press was already dealt with in the key section, so it must not count a second time
      // as a click here or in the lists below.
      if (cr.clicked && !kit::ok_pressed()) open_categories();
    } else if (auto f = focus::focused()) {
      (void)f;
      // The category list has no text field, so whatever holds the keyboard focus gives it up.
      focus::surrender();
    }

    // The list: only the visible rows are laid out.
    const float rh = p.category_list ? 44.0f : 52.0f;
    const size_t rows = p.category_list ? cats.size() : n;
    const float content_h = rh * static_cast<float>(rows);
    // At least one row and at most `list_h`: three channels ask for 156 points, thirty ask for
    // 1560 and are cut to the limit.
    const float view_h = std::min(list_h, std::max(content_h, rh));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // Separate child names give the two lists separate scroll positions.
    ImGui::BeginChild(p.category_list ? "ms-cats" : "ms-chans", ImVec2(w, rows ? view_h : 0), false,
                      ImGuiWindowFlags_NoBackground);
    float scroll = ImGui::GetScrollY();
    // A one-time request made by focus changes, so scrolling by pointer is not pulled back on
    // later frames. Focus 5 is channel 3, whose top lies at 3 * 52 = 156; rows 0 and 1 sit outside
    // the list, so for them it returns to the top.
    if (p.reveal) {
      p.reveal = false;
      if (p.category_list) scroll = kit::scroll_to_show(scroll, rh * float(p.focus), rh, view_h);
      else if (p.focus >= 2) scroll = kit::scroll_to_show(scroll, rh * float(p.focus - 2), rh, view_h);
      else scroll = 0;
      ImGui::SetScrollY(scroll);
    }
    ImDrawList* ldl = ImGui::GetWindowDrawList();
    auto [first, last] = kit::visible_rows(scroll, view_h, rh, rows);
    for (size_t i = first; i < last; ++i) {
      // Placed by index, because the rows skipped above have not advanced the cursor.
      ImGui::SetCursorPos(ImVec2(0, rh * static_cast<float>(i)));
      ImGui::PushID(static_cast<int>(i));
      if (p.category_list) {
        const bool sel = p.focus == i;
        kit::Response r = multi::row(ImGui::GetID("cat"), rh, sel);
        float x = r.min.x + 12;
        std::string_view label = kit::outside(cats[i].second).words;
        if (label.starts_with("★ ")) {
          // Counted in bytes: the star takes three in UTF-8 and the space one. The painted icon
          // takes its place.
          label.remove_prefix(std::string_view("★ ").size());
          look::icon(ldl, ImVec2(x + 6, r.centre().y), look::Icon::StarFilled, IM_COL32(255, 210, 63, 255));
          x += 22;
        }
        const look::Font f = look::med(16);
        label_at(ldl, f, x, r.centre().y, cats[i].first == catalog.live_group ? look::text() : look::dim(),
                 look::fit(label, f, r.max.x - 8 - x));
        if (r.clicked && !kit::ok_pressed()) choose_category(i);
      } else {
        const api::Item& c = (*shown)[i];
        const bool sel = p.focus == i + 2;
        kit::Response r = multi::row(ImGui::GetID("chan"), rh, sel);
        const std::optional<size_t> on = multi::screen_of(screens, c.id);
        const bool numbers = store.show_numbers;
        if (numbers && c.num > 0)
          label_at(ldl, look::cond(16), r.min.x + 10, r.centre().y, look::faint(), std::to_string(c.num));
        // Numbers shift logo and text by 40 points even for a channel that has none, so the
        // columns stay aligned.
        const float lx = r.min.x + (numbers ? 66.0f : 26.0f);
        logo_at(ldl, ImVec2(lx - 15, r.min.y + 11), ImVec2(lx + 15, r.min.y + 41), c.icon, c.name, look.palette);
        const float tx = r.min.x + (numbers ? 92.0f : 52.0f);
        // Leaves 96 points for the "On Screen" mark when there is one, so a long name or programme
        // title is cut before it.
        const float right = r.max.x - (on ? 96.0f : 12.0f);
        const look::Font nf = look::med(17), pf = look::med(14);
        label_at(ldl, nf, tx, r.min.y + 15, on ? look::dim() : look::text(), look::fit(c.name, nf, right - tx));
        // Reached only for rows being laid out, so a long list asks for no more channels than are
        // in view.
        want_epg(c.id);
        const NowNext nn = now_next(c.id);
        const std::string_view prog = nn.now ? nn.now->title.view() : std::string_view("No program information");
        label_at(ldl, pf, tx, r.min.y + 34, look::dim(), look::fit(prog, pf, right - tx));
        if (on) {
          const std::string mark = fmt::format("On Screen {}", *on);
          const ImVec2 ms = look::text_extent(mark, pf);
          label_at(ldl, pf, r.max.x - 12 - ms.x, r.centre().y, look::faint(), mark);
        }
        if (r.clicked && !kit::ok_pressed()) choose_channel(i, false);
      }
      ImGui::PopID();
    }
    if (rows) {
      // An empty item at the full height gives the child its scroll range, since rows out of view
      // were never submitted.
      ImGui::SetCursorPos(ImVec2(0, content_h));
      ImGui::Dummy(ImVec2(0, 0));
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    if (!rows) {
      // Loading is tested first, as an empty catalogue would make any search look like a miss. A
      // search of spaces only counts as no search.
      const std::string empty = loading          ? "Loading channels…"
                                : query.empty()  ? "No channels in this category."
                                                 : "No channels match.";
      ImGui::Dummy(ImVec2(w, 4));
      const ImVec2 at = ImGui::GetCursorScreenPos();
      label_at(dl, look::med(16), at.x, at.y + 12, look::dim(), empty);
      ImGui::Dummy(ImVec2(w, 24));
    }

    // Footer.
    ImGui::Dummy(ImVec2(w, 8 - 6));
    const ImVec2 ft = ImGui::GetCursorScreenPos();
    const look::Font ff = look::med(13);
    const std::string foot = multi::footer(touch, shell.tv_layout, p.category_list);
    label_at(dl, ff, ft.x, ft.y + look::text_extent(foot, ff).y / 2, look::faint(), foot);
    // Reserves the footer's height for the auto-sized window, which the painted text does not do.
    ImGui::Dummy(ImVec2(w, look::text_extent(foot, ff).y));
    ImGui::PopStyleVar();

    // A click on the backdrop closes it.
    ImGuiWindow* self = ImGui::GetCurrentWindow();
    // The current window is the modal itself here, the list child having ended, so its rectangle
    // is the whole dialog.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsMousePosValid() &&
        !self->Rect().Contains(ImGui::GetIO().MousePos))
      close = true;
    // Has to be called between begin and end; dropping the state alone would leave ImGui's popup
    // open.
    if (close || pick) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // Requested before the returns below, so a frame also follows when the picker closes.
  kit::want_frame();
  if (pick) {
    // Runs with the popup ended and `ms_pick` empty, and the return keeps the old state from being
    // written back.
    screen_pick(gui, p.slot, *pick);
    return;
  }
  if (close) return;
  multi.ms_pick = std::move(p);
}

}  // namespace tulvitv::app
