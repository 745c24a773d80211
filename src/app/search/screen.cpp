// The Search screen: the schedule refresh, the query box, the results or the empty box, the
// keyboard strip, and the pick carried out after everything is drawn. What it decides lives in
// app/search/rules_page; the shelves, the empty-box content and the strip are screen_shelves.cpp.
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/mytv/mytv.hpp"
#include "app/search/rules.hpp"
#include "app/search/rules_page.hpp"
#include "app/search/search.hpp"
#include "text.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

// Runs one frame of the search screen: asks for the sports schedule when due, draws the query box,
// then shows either matches or the recent searches and newest titles. The drawing pieces note what
// was activated in a local Picks, which is carried out last, so a pick never changes the screen
// halfway through the drawing. Flags in the kit's temporary memory carry requests between frames:
// set_query raises them, and the text callback or take_flag lowers them. The box must run before
// the query is read, because typing and Clear change it there.
ImGuiID flag_key(const char* name) { return ImHashStr(name); }
bool take_flag(const char* name) {
  ImGuiStorage& s = kit::mem().ints;
  const bool on = s.GetBool(flag_key(name), false);
  if (on) s.SetBool(flag_key(name), false);
  return on;
}

// Lets the toolkit grow the std::string it edits, and puts the cursor at the end once asked.
struct BoxData {
  std::string* text;
  bool caret_end;
};
int box_callback(ImGuiInputTextCallbackData* d) {
  auto* b = static_cast<BoxData*>(d->UserData);
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    b->text->resize(static_cast<size_t>(d->BufTextLen));
    // Resizing may move the string's storage, so the toolkit must get the new address before it
    // writes on.
    d->Buf = b->text->data();
  } else if (d->EventFlag == ImGuiInputTextFlags_CallbackAlways && b->caret_end) {
    d->CursorPos = d->SelectionStart = d->SelectionEnd = d->BufTextLen;
    b->caret_end = false;
    // The flag is lowered here and not where box() reads it: this callback runs only while the
    // field is active, so the request waits over frames in which it is not.
    kit::mem().ints.SetBool(flag_key(search::CARET_END), false);
  }
  return 0;
}

// Draws text in one font and colour; a wrap of 0 sets no wrap edge. The toolkit wants that edge as
// a position in the window, hence the cursor's x is added to the width.
void say(std::string_view text, const look::Font& f, look::Color col, float wrap = 0) {
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  if (wrap > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap > 0) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

}  // namespace

// Puts `text` in the box with the caret at its end; `focus_results` moves the remote's focus to
// the first result next frame.
void search::set_query(App& app, std::string text, bool focus_results) {
  app.catalog.search_query = std::move(text);
  ImGuiStorage& s = kit::mem().ints;
  s.SetBool(flag_key(search::CARET_END), true);
  if (focus_results) s.SetBool(flag_key(search::FOCUS_RESULTS), true);
}

// Enter is recognised by the field letting go while the key is pressed, so losing focus to a click
// does not count. The query is edited in place.
search::Box search::box(App& app) {
  Box out;
  const bool phone_like = look::phone() || look::sideways();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float text_w = search::box_width(phone_like, avail, app.catalog.search_query.empty());
  // The caret goes to the end while the flag stands (the callback clears it once it ran).
  BoxData data{&app.catalog.search_query, kit::mem().ints.GetBool(flag_key(search::CARET_END), false)};
  const ImGuiID id = ImGui::GetID("##search-box");
  // The field claims the keys when nothing has focus and neither the PIN prompt nor a title's
  // details are open; search_focus claims them regardless. That request is spent at once, even
  // when a text field already has focus and the claim is skipped.
  const bool take = (!focus::focused() && !app.pin.open() && !app.catalog.details_for) || app.search.search_focus;
  app.search.search_focus = false;
  if (take && !focus::text_focused()) ImGui::SetKeyboardFocusHere();

  look::note_text(app.catalog.search_query);
  const look::Font f = look::med(20);
  look::push_font(f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(44, 12));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, look::dim().vec4());
  ImGui::SetNextItemWidth(text_w + 56);
  // The toolkit is told capacity + 1 bytes, which includes the terminator, so a full string gets
  // spare room first. With 15 characters in a capacity of 15, 15 < 16 holds and room for 31 is
  // reserved.
  if (app.catalog.search_query.capacity() < app.catalog.search_query.size() + 1) app.catalog.search_query.reserve(app.catalog.search_query.size() + 16);
  ImGui::InputTextWithHint("##search-box", "Search Channels, Movies and Series", app.catalog.search_query.data(),
                           app.catalog.search_query.capacity() + 1,
                           ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackAlways, box_callback, &data);
  focus::item();
  const ImVec2 bmin = ImGui::GetItemRectMin(), bmax = ImGui::GetItemRectMax();
  const bool has_focus = ImGui::GetActiveID() == id || GImGui->NavId == id;
  out.enter = ImGui::IsItemDeactivated() && kit::key_pressed(Key::Enter, false);
  out.down = has_focus && kit::key_pressed(Key::ArrowDown, true);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::PopFont();

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = (bmin.y + bmax.y) / 2;
  look::icon(dl, ImVec2(bmin.x + 22, cy), look::Icon::Search, look::dim());
  if (app.catalog.search_query.empty() && !app.shell.tv_layout) {
    const ImVec2 c(bmax.x - 26, cy);
    const look::Color line{69, 69, 69, 24};
    kit::inner_rect(dl, ImVec2(c.x - 11, c.y - 11), ImVec2(c.x + 11, c.y + 11), line, 4, 1);
    const look::Font kf = look::med(13);
    const ImVec2 sz = look::text_extent("/", kf);
    look::draw_text(dl, kf, ImVec2(c.x - sz.x / 2, c.y - sz.y / 2), look::dim(), "/");
  }
  if (!app.catalog.search_query.empty()) {
    ImGui::SameLine();
    kit::Response clear = kit::button_k("Clear", look::NO_ICON, false, 0, 1.0f);
    app.kit.access_labels[clear.id] = "Clear";
    if (clear.clicked) app.catalog.search_query.clear();
    // The remote's Right at the end of the text moves on to "Clear".
    if (app.shell.tv_layout && has_focus && kit::key_pressed(Key::ArrowRight, true)) {
      // With no edit state for this field, or the caret at or past the last character, Right moves
      // to Clear; with the caret at 3 of 5 it stays in the text.
      const ImGuiInputTextState* st = ImGui::GetInputTextState(id);
      if (!st || st->Stb.cursor >= st->CurLenW) mytv::tv_jump_to(clear.id);
    }
  }
  out.id = id;
  return out;
}

void search::screen(App& app, Gui& gui) {
  (void)gui;
  const int64_t now = store::now_ms() / 1000;
  // The sports schedule, kept fresh.
  if (!app.catalog.events_pending) {
    // A steady clock keeps the age right when the system time is changed. An unset schedule is
    // requested plainly; a loaded one is asked for again after 300 seconds, except in demo mode.
    // The pending check keeps a running request from being repeated every frame.
    const double age = std::chrono::duration<double>(std::chrono::steady_clock::now() - app.catalog.events_asked_at).count();
    if (std::holds_alternative<std::monostate>(app.sports.schedule)) app.request_events(false);
    else if (app.loaded_schedule() && !app.shell.demo && age > 300) app.request_events(true);
  }

  // The query row.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, ImGui::GetStyle().ItemSpacing.y));
  const Box box = search::box(app);
  ImGui::PopStyleVar();
  mytv::gap(14);

  // The query, the loading mark and the one-shot flags.
  const std::string raw = text::trim_space(app.catalog.search_query);
  // raw keeps the user's spelling for the captions and the recent searches; the normalised form
  // goes to the finders and decides the length test.
  const std::string query = search::normalised(raw);
  bool loading = false;
  // Only a catalogue with nothing in it yet counts as loading; a reload that still has its old
  // items does not.
  for (api::Kind k : {api::Kind::Live, api::Kind::Movie, api::Kind::Series})
    if (const Catalog* c = app.catalog.catalog(k); c && c->loading && c->items.empty()) loading = true;
  // Taken even when no result gets drawn, so an unmet request does not steal focus in a later
  // frame.
  const bool focus_results = take_flag(search::FOCUS_RESULTS);
  // The result strip rides on the on-screen keyboard while it is up.
  const bool strip_shown = app.keyboard.osk.shown && !box.enter;
  auto now_title = [&](int64_t id) -> std::optional<std::string> {
    if (auto nn = app.now_next(id); nn.now) return nn.now->title.str();
    return std::nullopt;
  };

  search::Picks picks;
  // Two code points are needed, not two bytes: a single accented letter of two bytes still shows
  // the empty box.
  if (search::chars(query) >= 2) {
    // The passes.
    ItemList lists[3];
    const api::Kind kinds[3] = {api::Kind::Live, api::Kind::Movie, api::Kind::Series};
    for (int i = 0; i < 3; ++i) lists[i] = search::find(app.catalog, app.store, kinds[i], query, false);
    ItemList on_now = search::on_now(app.catalog, app.store, query, store::now_ms());
    std::vector<events::Event> games =
        search::games(app.store, app.loaded_schedule(), app.channel_lookup(), query, store::now_ms() / 1000);
    auto size = [](const ItemList& l) { return l ? l->size() : size_t{0}; };
    bool fuzzy = false;
    // The fuzzy pass runs only when all five lists are empty, and repeats just the three catalogue
    // searches. One programme on now is enough to keep it from running.
    if (!size(lists[0]) && !size(lists[1]) && !size(lists[2]) && !size(on_now) && games.empty()) {
      for (int i = 0; i < 3; ++i) lists[i] = search::find(app.catalog, app.store, kinds[i], query, true);
      fuzzy = true;
    }
    auto view = [](const ItemList& l) { return l ? *l : ItemView(); };
    const search::Lists l{view(lists[0]), view(on_now), view(lists[1]), view(lists[2]), games};
    const size_t total = l.live.size() + l.on_now.size() + l.movies.size() + l.series.size() + games.size();
    picks.fuzzy = fuzzy;

    // Enter opens the first result.
    if (box.enter)
      if (auto go = search::enter_target(l, fuzzy, app.shell.tv_layout)) picks.take(*go);

    // Captions.
    const search::Caption c = search::caption(total, fuzzy, raw, {l.live.size(), l.movies.size(), l.series.size()},
                                              app.shell.tv_layout, loading);
    const float wrap = look::phone() ? ImGui::GetContentRegionAvail().x : 640.0f;
    switch (c.kind) {
      case search::Caption::Kind::DidYouMean:
        say(c.head, look::cond(28), look::text());
        say(c.body, look::med(15), look::dim(), wrap);
        break;
      case search::Caption::Kind::Count: say(c.head, look::cond(18), look::dim(), ImGui::GetContentRegionAvail().x); break;
      case search::Caption::Kind::Nothing:
        say(c.head, look::cond(28), look::text());
        say(c.body, look::med(15), look::dim(), std::min(wrap, ImGui::GetContentRegionAvail().x));
        break;
    }

    // The strip, then the shelves.
    if (strip_shown)
      if (auto go = strip(app, search::result_rows(l, now, now_title)))
        if (!std::holds_alternative<search::Go::Query>(go->v)) picks.take(*go);
    ImGui::BeginChild("##search-results", ImGui::GetContentRegionAvail(), false, ImGuiWindowFlags_NoBackground);
    // Enter turns strip_shown off for this frame, so the shelves are drawn at once and picks.first
    // is there for the focus step below.
    if (!strip_shown) results(app, gui, l, picks);
    ImGui::EndChild();
  } else {
    // The empty box.
    if (loading)
      say("Your lists are still loading, so some titles may not show yet.", look::med(14), look::faint());
    ItemList live = search::live_now(app.catalog, app.store, store::now_ms()), films = search::newest(app.catalog, app.store, api::Kind::Movie),
             series = search::newest(app.catalog, app.store, api::Kind::Series);
    auto view = [](const ItemList& l) { return l ? *l : ItemView(); };
    if (strip_shown) {
      if (auto go = strip(app, search::start_rows(app.store.searches, app.store.kids, view(live), view(films), view(series),
                                                    now_title))) {
        // A recent search only fills the box: this frame already chose the empty-box branch, so
        // its results come next frame. Other rows go to the common pick handling.
        if (auto* q = std::get_if<search::Go::Query>(&go->v)) set_query(app, q->text, false);
        else picks.take(*go);
      }
    } else {
      ImGui::BeginChild("##search-start", ImGui::GetContentRegionAvail(), false, ImGuiWindowFlags_NoBackground);
      start(app, gui, view(live), view(films), view(series), picks);
      ImGui::EndChild();
    }
  }

  // Focus to the first result.
  if ((box.down || (app.shell.tv_layout && (focus_results || box.enter))) && picks.first) focus::give(*picks.first);

  // A game.
  if (picks.game) {
    app.store.add_search(raw);
    app.save_store();
    app.sports.open_game(*picks.game);
    app.shell.screen = Screen::Events;
    // Leaves before the item branch, so a frame that holds both picks opens just the game.
    return;
  }
  // An item.
  if (picks.item) {
    const auto& [kind, item] = *picks.item;
    // A pick from the empty box or from fuzzy results leaves the recent searches as they were.
    if (search::chars(query) >= 2 && !picks.fuzzy) {
      app.store.add_search(raw);
      app.save_store();
    }
    const bool adult = item.adult || app.cat_adult(kind, item.category_id);
    if (kind == api::Kind::Live) {
      if (auto req = app.live_req(item)) app.guarded(gui, adult, Action{Action::Play{std::move(*req)}});
    } else {
      app.shell.screen = kind == api::Kind::Movie ? Screen::Movies : Screen::Series;
      app.guarded(gui, adult, Action{Action::OpenDetails{kind, item.id}});
    }
  }
}

}  // namespace tulvitv::app
