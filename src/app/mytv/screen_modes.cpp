// My TV's editing modes (the Remove Items bar, the reorder view, the Clear History confirmation)
// and the frame's actions, applied after the page is drawn in a fixed order.
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "api/xmltv.hpp"
#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/mytv/mytv.hpp"
#include "app/mytv/screen.hpp"
#include "app/kit/dialog.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

constexpr const char* CLEAR_MODAL = "##mytv-clear-history";

void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

// One square button of the reorder view; its response (a disabled one only hovers).
kit::Response move_button(ImGuiID id, ImVec2 min, bool enabled, look::Icon icon, const char* label) {
  const ImVec2 max(min.x + 36, min.y + 36);
  kit::Response r;
  if (enabled) {
    r = kit::sense_rect(id, min, max, false);
  } else {
    // A disabled button is not passed to sense_rect, so clicked keeps its start value. Focus is
    // still read, because the id can hold it from when the button was enabled, and reorder_view
    // then moves it on.
    r.id = id;
    r.min = min;
    r.max = max;
    r.window = ImGui::GetCurrentWindow();
    r.hovered = ImGui::IsMouseHoveringRect(min, max) && ImGui::IsWindowHovered();
    r.focused = kit::has_focus(id);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool lit = enabled && (r.hovered || r.ring());
  if (lit) dl->AddRectFilled(min, max, look::panel2(), 4);
  const float w = enabled && r.ring() ? 2.0f : 1.0f;
  kit::inner_rect(dl, min, max, lit ? look::text() : look::rule(), 4, w);
  look::Color c = enabled ? look::text() : look::faint();
  if (!enabled) c = look::Color{static_cast<uint8_t>(c.r / 2), static_cast<uint8_t>(c.g / 2),
                                static_cast<uint8_t>(c.b / 2), static_cast<uint8_t>(c.a / 2)};
  look::icon(dl, r.centre(), icon, c);
  if (r.hovered) ImGui::SetTooltip("%s", label);
  return r;
}

}  // namespace

void mytv::remove_bar(App& app, Frame& f) {
  // The id comes from a fixed string rather than the caption, so the button keeps its identity and
  // focus when the caption switches.
  kit::Response b = kit::button_id(ImGui::GetID("##mytv-remove-items"), f.remove_mode ? "Done Removing" : "Remove Items",
                                     look::NO_ICON, f.remove_mode, 0, 1.0f);
  f.remove_button = b.id;
  app.kit.access_labels[b.id] = f.remove_mode ? "Done Removing" : "Remove Items";
  mytv::tv_scroll(b);
  if (b.clicked) f.remove_mode = !f.remove_mode;
  // The hint names the gesture of the input last used; Watch TV's state keeps that flag for every
  // screen.
  const std::string_view hint = mytv::remove_hint(app.live.pointer_input, app.shell.tv_layout, f.remove_mode);
  if (!look::phone()) ImGui::SameLine(0, 12);
  const look::Font hf = look::med(13);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Beside the button the hint takes the button's height, so both share a centre line; on a phone
  // it sits on its own line and needs only its text height.
  const float h = look::phone() ? look::text_extent(hint, hf).y : b.max.y - b.min.y;
  text_mid(ImGui::GetWindowDrawList(), hf, at.x, at.y + h / 2, look::faint(), hint);
  ImGui::Dummy(ImVec2(look::text_w(hint, hf), h));
}

// live holds indexes into store.favorites, and a move is recorded as a pair of those indexes, not
// of row numbers. With live = {0, 2, 5}, Move up on the second row records (2, 0) and Move down
// records (2, 5).
void mytv::reorder_view(App& app, Frame& f, const std::vector<size_t>& live, ImGuiID done) {
  const size_t n = live.size();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float row_w = std::min(ImGui::GetContentRegionAvail().x, 640.0f);
  for (size_t i = 0; i < n; ++i) {
    const size_t whole = live[i];
    const store::Fav& fav = app.store.favorites[whole];
    // Button ids are built from the favourite's key, so focus travels with the favourite when its
    // row changes.
    const std::string key = fav.key();
    if (i) mytv::gap(4);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + row_w, a.y + 48);
    ImGui::Dummy(ImVec2(row_w, 48));
    dl->AddRectFilled(a, b, look::panel(), 4);
    dl->AddRect(a, b, look::rule(), 4);
    text_mid(dl, look::cond(18), a.x + 16, a.y + 24, look::faint(), std::to_string(i + 1));
    const look::Font nf = look::med(17);
    // The name starts 56 in and may take row_w - 170, which keeps it 18 clear of Move up: in a 640
    // row it stops by 526 and the button starts at 544.
    text_mid(dl, nf, a.x + 56, a.y + 24, look::text(), look::fit(api::clean_name(fav.name), nf, row_w - 170));

    const ImGuiID up_id = mytv::reorder_id(key, 0), down_id = mytv::reorder_id(key, 1);
    const bool up_on = i > 0, down_on = i + 1 < n;
    kit::Response up = move_button(up_id, ImVec2(b.x - 96, a.y + 6), up_on, look::Icon::ChevronUp, "Move up");
    kit::Response down = move_button(down_id, ImVec2(b.x - 52, a.y + 6), down_on, look::Icon::ChevronDown, "Move down");
    // A disabled button holding focus hands it to the other one of its row.
    if (!up_on && up.focused && down_on) kit::give_focus(down_id);
    // This happens after a move to the end: the favourite is now last and its Move down is off but
    // still has focus. With a single favourite neither test passes.
    if (!down_on && down.focused && up_on) kit::give_focus(up_id);
    if (app.shell.tv_layout) {
      if (up_on) mytv::tv_scroll(up);
      if (down_on) mytv::tv_scroll(down);
    }
    if (up_on) f.focusables.push_back(up_id);
    if (down_on) f.focusables.push_back(down_id);
    // The first click recorded in a frame stands. up_on and down_on also keep live[i - 1] and
    // live[i + 1] inside the list.
    if (!f.slots.fav_move) {
      if (up_on && up.clicked) f.slots.fav_move = std::pair{whole, live[i - 1]};
      else if (down_on && down.clicked) f.slots.fav_move = std::pair{whole, live[i + 1]};
    }
    if (i == 0) {
      const ImGuiID first_target = n > 1 ? down_id : up_id;
      if (app.shell.tv_layout) {
        kit::Response done_r;
        done_r.id = done;
        mytv::tv_jump(done_r, Key::ArrowDown, first_target);
        mytv::tv_jump(up, Key::ArrowUp, done);
        mytv::tv_jump(down, Key::ArrowUp, done);
      }
      // Move up is off in the first row, so a freshly opened view starts on Move down, provided
      // there are at least two favourites.
      if (f.reorder_opened && n >= 2) kit::give_focus(down_id);
    }
  }
}

void mytv::apply(App& app, Gui& gui, Frame& f) {
  mytv::Slots& s = f.slots;
  // The remove mode for the next pass, the focus anchor.
  if (app.shell.tv_layout) {
    auto& values = kit::mem().values;
    if (f.remove_mode) values[mytv::REMOVE_MARK] = ImGui::GetFrameCount();
    else values.erase(mytv::REMOVE_MARK);
    // Added last, so this button is the front entry, which clear_modal may focus, only when
    // nothing else is listed.
    if (f.remove_button) f.focusables.push_back(*f.remove_button);
    if (auto pick = mytv::tv_pick(f.focusables)) app.kit.focus_next = *pick;
  }
  // The favourite move.
  if (s.fav_move) {
    mytv::apply_move(app.store, s);
    app.save_store();
  }
  // Removals, each with its toast (only the last one stays in view).
  const std::vector<std::string> toasts = mytv::apply_removals(app.store, s);
  if (!toasts.empty()) app.save_store();
  for (const std::string& t : toasts) app.toast(gui, t);
  // A film from the beginning.
  if (s.play_from_start) {
    const store::Resume& r = *s.play_from_start;
    // The resume entry carries what is needed to build an item when the catalogue is not loaded or
    // lacks the id.
    api::Item film;
    if (const Catalog* cat = app.catalog.catalog(api::Kind::Movie); cat && cat->item(r.id)) {
      film = *cat->item(r.id);
    } else {
      film.id = r.id;
      film.name = r.name;
      film.icon = r.image;
      film.ext = r.ext;
    }
    app.play_movie(gui, film, false);
  }
  // Add to favourites; add to multiscreen.
  if (s.add_fav)
    if (auto it = app.live_item(*s.add_fav)) app.toggle_fav_item(gui, api::Kind::Live, *it);
  if (s.multiscreen)
    if (auto it = app.live_item(*s.multiscreen)) app.add_multiscreen(gui, *it);
  // A shuffle.
  if (s.start_shuffle)
    app.guarded(gui, app.id_adult(api::Kind::Series, *s.start_shuffle), Action{Action::StartShuffle{*s.start_shuffle}});
  // A channel: the catalogue's, else the one the recents remember.
  if (s.play_channel) {
    // If neither the catalogue nor the recents know the id, item stays empty and nothing is
    // played.
    std::optional<api::Item> item = app.live_item(*s.play_channel);
    if (!item)
      for (const store::Recent& r : app.store.recent)
        if (r.stream_id == *s.play_channel) {
          api::Item it;
          it.id = r.stream_id;
          it.name = api::clean_name(r.name);
          it.icon = r.icon;
          it.num = r.num;
          it.archive_days = r.archive_days;
          item = std::move(it);
          break;
        }
    if (item) app.play_channel(gui, *item);
  }
  // Details: the screen first, then the gate.
  if (s.open_details) {
    const auto [series, id] = *s.open_details;
    const api::Kind kind = series ? api::Kind::Series : api::Kind::Movie;
    // The screen switches before the gate is asked, so the switch does not depend on the gate's
    // answer.
    app.shell.screen = series ? Screen::Series : Screen::Movies;
    app.guarded(gui, app.id_adult(kind, id), Action{Action::OpenDetails{kind, id}});
  }
  // A screen from the empty page.
  if (s.screen) app.shell.screen = static_cast<Screen>(*s.screen);
  // The Clear History confirmation.
  if (app.mytv.mytv_clear_confirm) clear_modal(app, gui, f);
  // Focus put back once no modal covers the page.
  if (app.shell.tv_layout) mytv::tv_refocus_apply();
}

void mytv::clear_modal(App& app, Gui& gui, Frame& f) {
  const ImVec2 screen_sz(gui.screen.width(), gui.screen.height());
  // The width is capped at 420: a 360 wide screen gives 292, and from 488 upwards the cap holds.
  const float content_w = std::min(screen_sz.x - 68, 420.0f);
  enum class Outcome { Open, Keep, Clear } outcome = Outcome::Open;
  const bool began =
      kit::begin_dialog(CLEAR_MODAL, ImVec2(gui.screen.min.x, gui.screen.min.y), screen_sz, content_w);
  if (began) {
    look::push_font(look::cond(30));
    ImGui::TextUnformatted("Clear recently watched?");
    ImGui::PopFont();
    look::push_font(look::med(15));
    ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + content_w);
    ImGui::TextUnformatted("Your last 10 channels will be removed from Recently Watched. Favorites stay.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, 14 - 8));
    const kit::Response keep = kit::button_k("Keep Them", look::NO_ICON, false, 0, 1.0f);
    ImGui::SameLine(0, 8);
    const kit::Response clear = kit::button_k("Clear History", look::NO_ICON, true, 0, 1.0f);
    app.kit.access_labels[keep.id] = "Keep Them";
    app.kit.access_labels[clear.id] = "Clear History";
    // Dismissing the dialog counts as Keep, so only a press of Clear History empties the list.
    if (clear.clicked) outcome = Outcome::Clear;
    else if (keep.clicked || kit::modal_dismissed()) outcome = Outcome::Keep;
    // The popup has to be closed while it is still the current one, before end_dialog.
    if (outcome != Outcome::Open) ImGui::CloseCurrentPopup();
  }
  kit::end_dialog(began);
  // With no answer yet the flag stays set, and apply draws the dialog again in the next frame.
  if (outcome == Outcome::Open) return;
  app.mytv.mytv_clear_confirm = false;
  if (outcome == Outcome::Clear) {
    app.store.recent.clear();
    app.save_store();
    app.toast(gui, "Channel history cleared");
  }
  // apply calls tv_refocus_apply right after this function, so the target is queued here first.
  // While recents remain it is the Clear button; once they are gone it is the first focusable, or
  // nothing if the list is empty.
  if (app.shell.tv_layout) {
    if (!app.store.recent.empty()) mytv::tv_refocus_later(f.clear_button);
    else mytv::tv_refocus_later(f.focusables.empty() ? std::nullopt : std::optional(f.focusables.front()));
  }
}

}  // namespace tulvitv::app
