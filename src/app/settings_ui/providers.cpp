// The Providers page of Settings: one card per saved provider (switch on activation), its rename
// editor and the removal dialog, and "Add Provider".
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <utility>

#include "app/app.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/settings_ui/repair_rules.hpp"
#include "app/settings_ui/rules.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "app/kit/dialog.hpp"

namespace tulvitv::app {

namespace {

using settings_ui::gap;

namespace su = settings_ui;
constexpr uint8_t TICK_ICON = 35;
constexpr const char* REMOVE_MODAL = "##remove-provider";

// Wraps at the right edge of the content region. The text is passed as a begin and end pointer
// because a string_view need not end in a null.
void wrapped(std::string_view text, const look::Font& f, look::Color col) {
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// A character typed into the rename box is refused once it holds the most it may.
int rename_filter(ImGuiInputTextCallbackData* d) {
  // CurLenW counts characters rather than UTF-8 bytes, so accented letters cost one each.
  // Returning 1 makes ImGui drop the character.
  if (d->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
    return GImGui->InputTextState.CurLenW >= static_cast<int>(su::RENAME_MAX) ? 1 : 0;
  // ImGui asks for this when the text changes length. Resizing may move the string's storage, so
  // Buf must be pointed at the new data before ImGui writes on.
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(d->UserData);
    s->resize(static_cast<size_t>(d->BufTextLen));
    d->Buf = s->data();
  }
  return 0;
}

// The rename box: one line in semibold 18 with margins 12 × 10, at most 40 characters.
// Returns (changed, lost focus, id).
struct Box {
  ImGuiID id = 0;
  bool lost = false;
};
Box rename_box(std::string& text, float width) {
  look::note_text(text);
  look::push_font(look::med(18));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 10));
  ImGui::SetNextItemWidth(width);
  // InputText edits the string's own storage and is told capacity() + 1 bytes, the extra one being
  // the terminator.
  if (text.capacity() < text.size() + 1) text.reserve(text.size() + 16);
  const bool changed = ImGui::InputText("##provider-name", text.data(), text.capacity() + 1,
                                        ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackCharFilter,
                                        rename_filter, &text);
  Box b;
  b.id = ImGui::GetItemID();
  // ImGui answers for the last item submitted, so the id and this flag are read straight after the
  // box.
  b.lost = ImGui::IsItemDeactivated();
  focus::item();
  ImGui::PopStyleVar();
  ImGui::PopFont();
  // A paste is not filtered character by character: what lies past the limit goes.
  if (changed) su::clip_chars(text, su::RENAME_MAX);
  return b;
}

}  // namespace

// The loop only notes what was chosen; renaming, switching and removing happen after it, because
// they may change the provider list that `p` and the indices refer to.
void settings_ui::providers_page(App& app, Gui& gui) {
  su::page_title("Providers");
  su::copy(su::PROVIDERS_COPY);
  gap(8);
  const float w = std::min(ImGui::GetContentRegionAvail().x, su::ROW_MAX);
  // Only an upright window under 900 wide counts: 800 × 1280 stacks the editor's buttons below the
  // box, 1000 × 1400 keeps them beside it.
  const bool narrow = gui.screen.height() > gui.screen.width() && gui.screen.width() < 900;
  const std::optional<size_t> current = app.store.current_provider();
  std::optional<size_t> switch_to;
  // None: no answer yet; an empty optional: cancelled; a text: the new name.
  std::optional<std::optional<std::string>> renamed;

  for (size_t i = 0; i < app.store.providers.size(); ++i) {
    const store::Provider& p = app.store.providers[i];
    ImGui::PushID(static_cast<int>(i));
    // The presence of `rename_text` is what marks an editor as open, and the single index means
    // one card at most is being renamed.
    if (app.settings.rename_text && app.settings.rename_index == i) {
      // The rename editor.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, narrow ? ImVec2(6, 6) : ImVec2(8, 8));
      ImGui::BeginGroup();
      // The request is used up at once; asking for the keyboard on every frame would never let the
      // focus leave the box.
      if (std::exchange(app.settings.rename_focus, false)) {
        ImGui::SetKeyboardFocusHere();
      }
      const Box box = rename_box(*app.settings.rename_text, narrow ? w : std::max(w - 200, 80.0f));
      apppages::tv_text(box.id);
      if (!narrow) ImGui::SameLine();
      const bool save = kit::button_k("Save", look::NO_ICON, true, 0, 1).clicked;
      if (!narrow) ImGui::SameLine();
      const bool cancel = kit::button_k("Cancel", look::NO_ICON, false, 0, 1).clicked;
      ImGui::EndGroup();
      ImGui::PopStyleVar();
      // Losing focus alone decides nothing: the key pressed in that frame tells Enter from Escape,
      // and a click elsewhere leaves the editor open. Cancelling sets the outer optional with an
      // empty inner one.
      if (save || (box.lost && kit::key_pressed(Key::Enter, false))) renamed.emplace(*app.settings.rename_text);
      else if (cancel || (box.lost && kit::key_pressed(Key::Escape, false))) renamed.emplace(std::nullopt);
    } else {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
      const bool is_current = current == i;
      // 200 is kept free for the two buttons beside the card: a row of 600 gives a card of 400,
      // and one of 250 stops at the minimum of 120.
      const float cw = std::max(w - 200, 120.0f), ch = 64;
      const kit::Response r = kit::sense(ImGui::GetID("card"), ImVec2(cw, ch));
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const bool lit = r.hovered || r.focused || is_current;
      dl->AddRectFilled(r.min, r.max, lit ? look::panel2() : look::panel(), 4);
      dl->AddRect(r.min, r.max, (r.hovered || r.focused || is_current) ? look::text() : look::rule(), 4, 0,
                  r.ring() ? 2.0f : 1.0f);
      const look::Font nf = look::med(18), sf = look::med(14);
      // The 110 covers the left margin of 16 and the "In use" mark. On a card 400 wide the text is
      // fitted to 290 and ends by 306, short of the tick centred at 328.
      const std::string name = look::fit(p.name, nf, cw - 110);
      const std::string line = look::fit(su::provider_line(p.account), sf, cw - 110);
      const ImVec2 ns = look::text_extent(name, nf), ls = look::text_extent(line, sf);
      look::draw_text(dl, nf, ImVec2(r.min.x + 16, r.min.y + 22 - ns.y / 2), look::text(), name);
      look::draw_text(dl, sf, ImVec2(r.min.x + 16, r.min.y + 44 - ls.y / 2), look::dim(), line);
      if (is_current) {
        const float cy = (r.min.y + r.max.y) / 2;
        look::icon(dl, ImVec2(r.max.x - 72, cy), static_cast<look::Icon>(TICK_ICON), look::text());
        const ImVec2 us = look::text_extent("In use", sf);
        look::draw_text(dl, sf, ImVec2(r.max.x - 60, cy - us.y / 2), look::text(), "In use");
      }
      if (r.hovered) {
        ImGui::SetTooltip("%s", is_current ? "In use" : "Switch to this provider");
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      }
      if (r.clicked && !is_current) switch_to = i;
      ImGui::SameLine();
      if (kit::button_k("Rename", look::NO_ICON, false, 0, 1).clicked) {
        // The card turns into the editor on the next frame. An editor open on another card is
        // replaced, and its unsaved text is dropped.
        app.settings.rename_index = i;
        app.settings.rename_text = p.name;
        app.settings.rename_focus = true;
      }
      ImGui::SameLine();
      if (kit::button_k("Remove", look::NO_ICON, false, 0, 1).clicked) app.settings.remove_ask = i;
      ImGui::PopStyleVar();
      gap(4);
    }
    ImGui::PopID();
  }

  // Save and cancel both close the editor, but only a save writes. `renamed` holds its own copy of
  // the text, so the reset cannot empty it.
  if (renamed) {
    app.settings.rename_text.reset();
    if (*renamed && app.settings.rename_index < app.store.providers.size()) {
      app.store.rename_provider(app.settings.rename_index, **renamed);
      app.save_store();
    }
  }

  gap(6);
  if (kit::button_k("Add Provider", look::NO_ICON, true, 0, 1).clicked) {
    // The sign-in form opens empty for the new provider, its server box taking the keys though an
    // account stays signed in.
    app.signin.login_server.clear();
    app.signin.login_user.clear();
    app.signin.login_pass.clear();
    app.signin.login_error.reset();
    app.signin.login_pending.reset();
    app.signin.login_type_first = true;
    app.shell.screen = Screen::Login;
  }

  if (switch_to) app.switch_provider(gui, *switch_to);

  // The index outlives the frame, so it is checked against the list as it is now: 2 no longer fits
  // once two providers remain.
  if (app.settings.remove_ask && *app.settings.remove_ask >= app.store.providers.size()) app.settings.remove_ask.reset();
  if (!app.settings.remove_ask) return;

  // The removal dialog.
  const size_t i = *app.settings.remove_ask;
  // A copy, because the toast still needs the name after the provider is removed.
  const std::string name = app.store.providers[i].name;
  const ImVec2 sz(gui.screen.width(), gui.screen.height());
  const float content_w = std::min(sz.x - 68, 440.0f);
  bool keep = false, remove = false;
  const bool began = kit::begin_dialog(REMOVE_MODAL, ImVec2(gui.screen.min.x, gui.screen.min.y), sz, content_w);
  if (began) {
    wrapped("Remove " + name + "?", look::cond(30), look::text());
    wrapped(su::REMOVE_COPY, look::med(15), look::dim());
    gap(14 - 8);
    const kit::Response k = kit::button_k("Keep It", look::NO_ICON, false, 0, 1);
    ImGui::SameLine();
    remove = kit::button_k("Remove", look::NO_ICON, true, 0, 1).clicked;
    // Dismissing the dialog counts as keeping, unless Remove was clicked in the same frame.
    keep = k.clicked || (!remove && kit::modal_dismissed());
    // In the TV layout an unfocused dialog starts on the choice that changes nothing.
    if (app.shell.tv_layout && !focus::focused()) kit::give_focus(k.id, ImGui::GetCurrentWindow());
    if (keep || remove) ImGui::CloseCurrentPopup();
  }
  kit::end_dialog(began);
  if (keep) app.settings.remove_ask.reset();
  if (!remove) return;

  app.settings.remove_ask.reset();
  // Removal shifts later providers down by one, so an open editor's index could now name a
  // different provider.
  app.settings.rename_text.reset();
  // Must be read before the removal, while `i` and the current index still refer to the same list.
  const std::optional<size_t> was_current = app.store.current_provider();
  app.store.remove_provider(i);
  app.toast(gui, name + " removed");
  // Removing the provider in use moves on to the first one left, or signs out when none is.
  // Removing another one leaves the current provider in use.
  if (was_current == i) {
    if (!app.store.providers.empty()) app.switch_provider(gui, 0);
    else signed_out(app, gui);
  }
  app.save_store();
}

}  // namespace tulvitv::app
