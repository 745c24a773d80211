// The My TV page: the empty page or the six shelves, their cards, hover texts and menus. What the
// user asks for goes into the frame's slots; screen_modes.cpp applies them after drawing.
#include <imgui_internal.h>

#include <algorithm>
#include <any>
#include <string>

#include "api/xmltv.hpp"
#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/widgets.hpp"
#include "app/menu/menu.hpp"
#include "app/mytv/mytv.hpp"
#include "app/mytv/screen.hpp"
#include "app/vod/vod.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace mytv {

// Draws the My TV page and records what the user asks for, leaving the store alone until drawing
// is over. Each pass starts with a fresh `Frame`; the shelves or the empty page fill its slots and
// its list of focusable ids, and `apply` gets it last. Cards are identified by row name and place,
// so an id can be worked out for a neighbor, and focus stays on a place when the list shifts. Ids
// of the channel cards are also kept between passes, because the arrow-key jumps need targets not
// yet drawn in this one.
ImGuiID card_id(const char* row, size_t i) {
  const uint64_t n = i;
  return ImHashData(&n, sizeof n, ImHashStr(row));
}

// Unlike `card_id`, this hashes the favorite's key, so the id goes with the entry when its
// position changes. `which` tells apart the widgets of one entry; only its low byte counts, so
// values must stay within 0 to 255.
ImGuiID reorder_id(std::string_view key, int which) {
  const ImGuiID seed = ImHashStr(key.data(), key.size(), ImHashStr("reorder", 0, ImHashStr("mytv-reorder-view")));
  const uint8_t b = static_cast<uint8_t>(which);
  return ImHashData(&b, 1, seed);
}

}  // namespace mytv

namespace {

constexpr uint8_t OK_HINT = 8;  // `look::Icon::Play`, the OK key's hint

// Returns a reference into the kit's memory, so assigning to it sets what the next pass reads. A
// missing entry, or one of another type, is first replaced by an empty list, which is why the cast
// below can be dereferenced.
std::vector<ImGuiID>& remembered_ids(const char* key) {
  auto& slot = kit::mem().values[key];
  if (!slot.has_value() || slot.type() != typeid(std::vector<ImGuiID>)) slot = std::vector<ImGuiID>{};
  return *std::any_cast<std::vector<ImGuiID>>(&slot);
}

void say(std::string_view text, const look::Font& f, look::Color col) {
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  // Both ends are passed because a `string_view` need not end in a null character.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void hover_text(const kit::Response& r, const char* text) {
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  if (r.hovered) ImGui::SetTooltip("%s", text);
}

// The labels of a menu's entries.
template <class T>
std::vector<std::string> labels_of(const std::vector<std::pair<std::string, T>>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.first);
  return out;
}

// A horizontally scrolling row of posters 20 apart, `draw(i, id)` drawing poster i.
template <class Draw>
void poster_row(ImGuiID area, const char* ids, size_t n, Draw&& draw) {
  const auto [pw, ph] = mytv::shelf_poster();
  // Leaves room for the scrollbar under the posters. With a poster 195 high and a scrollbar of 14,
  // the row is 195 + 48 + 14 + 8 = 265.
  const float h = ph + 48 + ImGui::GetStyle().ScrollbarSize + 8;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
  // The result is ignored on purpose: `EndChild` has to follow `BeginChild` whatever it returns.
  ImGui::BeginChild(area, ImVec2(ImGui::GetContentRegionAvail().x, h), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  for (size_t i = 0; i < n; ++i) {
    if (i) ImGui::SameLine(0, 20);
    draw(i, mytv::card_id(ids, i), pw, ph);
  }
  ImGui::EndChild();
}

// The row's card places: `cols` cards a line.
size_t columns(float avail, float card_w) {
  // The last card needs no gap, so one is added to the width: 1000 with cards of 240 gives 1016 /
  // 256, so 3. The minimum of 1 matters because callers compute `i % cols`.
  return std::max<size_t>(1, static_cast<size_t>((avail + 16) / (card_w + 16)));
}

}  // namespace

// The page (screen `MyTv`), once per frame.
void mytv::screen(App& app, Gui& gui) {
  // Lives for this pass only, so a request left in a slot cannot carry over to the next one.
  mytv::Frame f;
  const bool tv = app.shell.tv_layout;
  auto& values = kit::mem().values;
  // Frame start: the remove mode lives on only from the pass just before; then a key jump.
  if (tv) {
    // Stays empty when no mark of the right type is stored, which `remove_mode_alive` takes as
    // off.
    std::optional<int> stored;
    if (auto it = values.find(mytv::REMOVE_MARK); it != values.end() && it->second.type() == typeid(int))
      stored = std::any_cast<int>(it->second);
    f.remove_mode = mytv::remove_mode_alive(stored, ImGui::GetFrameCount());
    // The key is consumed only while remove mode is on; otherwise Escape is left for others to
    // handle.
    if (f.remove_mode && kit::consume_key(Key::Escape)) f.remove_mode = false;
    // Done before any card is drawn, so this pass already draws and scrolls with the new focus.
    mytv::tv_jump_apply();
  }

  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##mytv-page", ImGui::GetContentRegionAvail(), false, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  // Looks at the store, not at the shelf list, which always holds Recently Watched and so is never
  // empty.
  if (mytv::page_empty(app.store)) empty_page(app, f);
  else draw_shelves(app, gui, f);
  ImGui::EndChild();

  // Comes after all drawing because the shelves hold references and pointers into the store's
  // lists, which a removal or move would invalidate.
  apply(app, gui, f);
}

void mytv::empty_page(App& app, Frame& f) {
  // With no cards there is nothing to remove, so the mode must not outlast the last removal.
  f.remove_mode = false;
  mytv::gap(24);
  // A phone-wide page wraps the title rather than cutting it at the edge.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
  say("Your favorites and what you're watching live here", look::cond(32), look::text());
  ImGui::PopTextWrapPos();
  mytv::gap(6);
  // The gesture named is that of the input last used (the TV layout's pointer flag is kept with
  // Watch TV's state).
  const char* gesture = app.live.pointer_input ? "Long-press" : app.shell.tv_layout ? "Hold OK on" : "Right-click";
  // Pointer input outranks the TV layout: with both set the text says "Long-press", and "Hold OK
  // on" appears only for a TV layout without a pointer.
  const std::string body = std::string("Start a movie or episode and it shows up under Continue watching. ") + gesture +
                           " any channel, movie or series and choose Add to Favorites to keep it here.";
  look::push_font(look::med(16));
  ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
  // Lines break at 620 at most, or sooner in a narrower page.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(620.0f, ImGui::GetContentRegionAvail().x));
  ImGui::TextUnformatted(body.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
  mytv::gap(14);

  bool first = true;
  // Decides whether the next button stays on the line of the one before. It has to run right
  // before that button is drawn, since it measures from the last item, and with the same label and
  // icon, since the width comes from them.
  auto place = [&](std::string_view label, uint8_t icon) {
    if (!first) {
      const float w = kit::button_layout(label, icon, 0, 1.0f).w;
      const float right = ImGui::GetItemRectMax().x + 8 + w;
      // The last item's rectangle is in screen coordinates, so the window's position is added to
      // compare like with like.
      const float edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
      // Only the phone layout wraps. If the last button ends at 200 and the next is 150 wide, it
      // would end at 358: it stays for an edge at 360 and starts a new line for one at 350.
      if (!look::phone() || right <= edge) ImGui::SameLine(0, 8);
    }
    first = false;
  };
  place("Go to Watch TV", OK_HINT);
  kit::Response go = kit::button_k("Go to Watch TV", OK_HINT, true, 0, 1.0f);
  app.kit.access_labels[go.id] = "Go to Watch TV";
  f.focusables.push_back(go.id);
  // Only noted here; the page finishes drawing before the screen can change.
  if (go.clicked) f.slots.screen = static_cast<int>(Screen::Live);
  // A screen that is switched off gets no button, so the row may hold one, two or three.
  if (!app.screen_off(Screen::Movies)) {
    place("Browse Movies", look::NO_ICON);
    kit::Response r = kit::button_k("Browse Movies", look::NO_ICON, false, 0, 1.0f);
    f.focusables.push_back(r.id);
    if (r.clicked) f.slots.screen = static_cast<int>(Screen::Movies);
  }
  if (!app.screen_off(Screen::Series)) {
    place("Browse Series", look::NO_ICON);
    kit::Response r = kit::button_k("Browse Series", look::NO_ICON, false, 0, 1.0f);
    f.focusables.push_back(r.id);
    if (r.clicked) f.slots.screen = static_cast<int>(Screen::Series);
  }
}

void mytv::draw_shelves(App& app, Gui& gui, Frame& f) {
  (void)gui;
  const bool tv = app.shell.tv_layout;
  // Called for each focusable widget as it is drawn, so `focusables` ends up in drawing order.
  // Scrolling to the focused widget is limited to the TV layout.
  auto follow = [&](const kit::Response& r) {
    f.focusables.push_back(r.id);
    if (tv) mytv::tv_scroll(r);
  };

  // Header: the Remove Items bar (TV layout) or the one-line hint.
  if (tv) {
    remove_bar(app, f);
  } else {
    say("Right-click a card, or focus it and press Delete, to remove it.", look::med(13), look::faint());
  }

  // Must outlive the whole function, because `shelf` hands out pointers into it. The counts hold
  // throughout, as the store does not change while drawing.
  const std::vector<mytv::Shelf> shelves = mytv::shelves(app.store);
  // Returns null for a shelf that was left out, which is how the blocks below skip empty ones.
  auto shelf = [&](mytv::Which w) -> const mytv::Shelf* {
    for (const mytv::Shelf& s : shelves)
      if (s.which == w) return &s;
    return nullptr;
  };

  // Continue watching: the first 30 resume points.
  if (const mytv::Shelf* sh = shelf(mytv::Which::Resumes)) {
    mytv::heading(sh->title, sh->count, std::nullopt);
    const size_t shown = sh->shown;
    poster_row(ImGui::GetID("##mytv-resumes"), "mytv-resume-cards", shown, [&](size_t i, ImGuiID id, float w, float h) {
      const store::Resume& res = app.store.resumes[i];
      // Built from the saved entry alone, so the poster can be drawn even if the catalogue does
      // not hold the title.
      api::Item item;
      item.id = res.id;
      item.name = res.name;
      item.icon = res.image;
      item.ext = res.ext;
      // The poster's year field carries the caption here; it stays empty when the length is
      // unknown.
      item.year = mytv::resume_caption(res).value_or("");
      kit::Response r = vod::poster(app.kit.textures, item, w, h, true, mytv::resume_fraction(res), false, true, true, id);
      if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      follow(r);
      hover_text(r, "Open · right-click to remove");
      // Removal is tested first, so in remove mode a click does not also open the details.
      if (mytv::delete_pressed(r) || (r.clicked && f.remove_mode)) f.slots.resume_removal = res.key;
      else if (r.clicked) f.slots.open_details = std::pair{res.kind == "Series", res.id};
      if (menu::wanted(r)) {
        std::vector<std::string> labels;
        // Only films get the extra first entry, so index 0 means "play" for a film but "remove"
        // for an episode. That is why the pick is tested together with `film`.
        const bool film = res.kind == "Movie";
        if (film) labels.emplace_back("Play from the Beginning");
        labels.emplace_back("Remove from Continue Watching");
        if (auto pick = menu::menu(r, res.name, labels)) {
          if (film && *pick == 0) {
            // Copies the whole resume point, so the slot does not depend on the list entry.
            f.slots.play_from_start = res;
          } else {
            f.slots.resume_removal = res.key;
            // The first card has no neighbor before it. For the others the neighbor's id is
            // computed from its place.
            mytv::last_card_goes(i ? std::optional(mytv::card_id("mytv-resume-cards", i - 1)) : std::nullopt, i, shown);
          }
        }
      }
    });
  }

  // Shuffle Channels.
  if (const mytv::Shelf* sh = shelf(mytv::Which::Shuffles)) {
    mytv::heading(sh->title, sh->count, std::nullopt);
    poster_row(ImGui::GetID("##mytv-shuffles"), "mytv-shuffle-cards", app.store.shuffles.size(),
               [&](size_t i, ImGuiID id, float w, float h) {
                 const store::Shuffle& s = app.store.shuffles[i];
                 api::Item item;
                 item.id = s.id;
                 item.name = s.name;
                 item.icon = s.image;
                 // Takes the place of a year, as the caption under the poster.
                 item.year = "Random episodes";
                 kit::Response r = vod::poster(app.kit.textures, item, w, h, false, 0, false, true, true, id);
                 if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                 follow(r);
                 hover_text(r, "Watch · right-click to remove");
                 if (mytv::delete_pressed(r) || (r.clicked && f.remove_mode)) f.slots.shuffle_removal = s.id;
                 else if (r.clicked) f.slots.start_shuffle = s.id;
                 if (menu::wanted(r)) {
                   const std::vector<std::string> labels{"Remove from Shuffle Channels"};
                   // The menu has a single entry, so any pick means removal and its index is not
                   // looked at.
                   if (menu::menu(r, s.name, labels)) f.slots.shuffle_removal = s.id;
                 }
               });
  }

  // Favorite channels: cards, or the reorder view.
  const std::vector<size_t> live = mytv::live_positions(app.store.favorites);
  if (const mytv::Shelf* sh = shelf(mytv::Which::FavChannels)) {
    // A button is passed each time, so the response is present and `b` is used below without a
    // check.
    auto b = mytv::heading(sh->title, sh->count,
                           mytv::HeadingButton{app.mytv.mytv_reorder ? "Done" : "Reorder", look::NO_ICON});
    const ImGuiID reorder_btn = b->id;
    app.kit.access_labels[b->id] = app.mytv.mytv_reorder ? "Done" : "Reorder";
    if (tv) follow(*b);
    if (b->clicked) {
      // The heading is already drawn, so the button's label changes on the next pass, while the
      // content below switches in this one.
      app.mytv.mytv_reorder = !app.mytv.mytv_reorder;
      // True only on the pass that opens the view, not while it stays open or when it closes.
      f.reorder_opened = app.mytv.mytv_reorder;
    }
    if (app.mytv.mytv_reorder) {
      reorder_view(app, f, live, reorder_btn);
    } else {
      // A copy of the last pass's ids, since the stored list is replaced after the loop. It stays
      // as it was while the reorder view is shown.
      const std::vector<ImGuiID> before = remembered_ids(mytv::FAV_SLOTS);
      std::vector<ImGuiID> now;
      const float avail = ImGui::GetContentRegionAvail().x;
      const float area_w = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
      // A phone card takes the full width, so its column count is fixed; otherwise the width comes
      // from the same rule that `channel_card` uses, and the two must agree for the lines to fill
      // properly.
      const size_t cols = look::phone() ? 1 : columns(avail, mytv::card_width(area_w, false, look::sideways()));
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(16, 16));
      for (size_t i = 0; i < live.size(); ++i) {
        const store::Fav& fav = app.store.favorites[live[i]];
        // With 3 columns, cards 0, 3 and 6 begin a line and the others join the one before.
        if (i % cols) ImGui::SameLine(0, 16);
        const ImGuiID id = mytv::card_id(mytv::FAV_SLOTS, i);
        kit::Response r = channel_card(app, id, fav.id, fav.name, fav.image, fav.num);
        now.push_back(id);
        follow(r);
        hover_text(r, "Watch · right-click for its menu");
        if (tv) {
          // Only the top line jumps up to the button; lower lines keep the toolkit's own upward
          // move.
          if (i < cols) mytv::tv_jump(r, Key::ArrowUp, reorder_btn);
          // Lets Right run on from the end of a line: with 3 columns, card 2 leads to card 3. The
          // bound is last pass's list, so a card just added is not a target until the next pass.
          if (i + 1 < before.size()) mytv::tv_jump(r, Key::ArrowRight, before[i + 1]);
        }
        if (mytv::delete_pressed(r) || (r.clicked && f.remove_mode)) f.slots.fav_removal = fav.key();
        else if (r.clicked) f.slots.play_channel = fav.id;
        if (menu::wanted(r)) {
          // Multiscreen is offered only if the channel is found among the live items.
          const auto entries = mytv::fav_card_menu(i, live.size(), app.live_item(fav.id).has_value());
          const auto labels = labels_of(entries);
          if (auto pick = menu::menu(r, api::clean_name(fav.name), labels)) {
            // The labels were made from `entries` in order, so the pick indexes both lists alike.
            const mytv::Card& c = entries[*pick].second;
            if (auto* mv = std::get_if<mytv::Card::Move>(&c.v)) {
              // The menu speaks in shelf places and the store in list positions. With `live` {0,
              // 2, 5}, moving card 2 left to place 1 becomes (5, 2).
              f.slots.fav_move = mytv::shelf_move(live, i, mv->to);
              // Ids belong to places, so focus goes to the destination's id to stay with the moved
              // card.
              if (mv->to < before.size()) menu::focus_after(before[mv->to]);
            } else if (std::holds_alternative<mytv::Card::Multiscreen>(c.v)) {
              f.slots.multiscreen = fav.id;
            } else {
              f.slots.fav_removal = fav.key();
              // `now[i - 1]` exists because the loop has already drawn the card before this one.
              mytv::last_card_goes(i ? std::optional(now[i - 1]) : std::nullopt, i, live.size());
            }
          }
        }
      }
      ImGui::PopStyleVar();
      // Stored only after the loop, for the jumps of the next pass.
      remembered_ids(mytv::FAV_SLOTS) = std::move(now);
    }
  }

  // Watch Later and Favorite series.
  for (const api::Kind kind : {api::Kind::Movie, api::Kind::Series}) {
    const bool films = kind == api::Kind::Movie;
    const char* word = films ? "Movie" : "Series";
    // Pointers into the favorites list, valid for this pass because nothing changes the list until
    // `apply`.
    std::vector<const store::Fav*> favs;
    for (const store::Fav& fav : app.store.favorites)
      if (fav.kind == word) favs.push_back(&fav);
    const mytv::Shelf* sh = shelf(films ? mytv::Which::WatchLater : mytv::Which::FavSeries);
    if (!sh) continue;
    mytv::heading(sh->title, sh->count, std::nullopt);
    const Catalog* cat = app.catalog.catalog(kind);
    const ImGuiID area = ImHashStr(word, 0, ImHashStr("favrow"));
    poster_row(area, films ? "mytv-later-cards" : "mytv-series-cards", favs.size(),
               [&](size_t i, ImGuiID id, float w, float h) {
                 const store::Fav& fav = *favs[i];
                 api::Item item;
                 // The catalogue's entry is preferred; the favorite's saved fields stand in when
                 // the catalogue is absent or lacks the title.
                 if (const api::Item* known = cat ? cat->item(fav.id) : nullptr) {
                   item = *known;
                 } else {
                   item.id = fav.id;
                   item.name = fav.name;
                   item.icon = fav.image;
                   item.ext = fav.ext;
                 }
                 kit::Response r = vod::poster(app.kit.textures, item, w, h, false, 0, false, true, true, id);
                 if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                 follow(r);
                 hover_text(r, "Open · right-click to remove");
                 if (mytv::delete_pressed(r) || (r.clicked && f.remove_mode)) f.slots.fav_removal = fav.key();
                 else if (r.clicked) f.slots.open_details = std::pair{!films, fav.id};
                 if (menu::wanted(r)) {
                   const std::vector<std::string> labels{films ? "Remove from Watch Later" : "Remove from Favorites"};
                   if (menu::menu(r, fav.name, labels)) f.slots.fav_removal = fav.key();
                 }
               });
  }

  // Recently Watched, also when empty.
  {
    std::optional<mytv::HeadingButton> clear;
    // An empty list gets no button, so unlike the favorites heading `b` may be empty and is
    // checked below.
    if (!app.store.recent.empty()) clear = mytv::HeadingButton{"Clear", look::NO_ICON};
    auto b = mytv::heading("Recently Watched", app.store.recent.size(), clear);
    if (b) {
      f.clear_button = b->id;
      app.kit.access_labels[b->id] = "Clear";
      if (tv) follow(*b);
      // Only raises the confirmation flag; the list is not cleared here.
      if (b->clicked) app.mytv.mytv_clear_confirm = true;
    }
    if (app.store.recent.empty()) {
      say("The last 10 channels you watch appear here.", look::med(15), look::dim());
      // Forgets the old cards, so that a list filled again later does not offer jumps to ids from
      // before it was emptied.
      remembered_ids(mytv::RECENT_SLOTS).clear();
    } else {
      const std::vector<ImGuiID> before = remembered_ids(mytv::RECENT_SLOTS);
      // The cards come after the heading, so the target is taken from the last pass; on the first
      // pass there is none and no jump is set.
      if (tv && b && !before.empty()) mytv::tv_jump(*b, Key::ArrowDown, before.front());
      std::vector<ImGuiID> now;
      const float avail = ImGui::GetContentRegionAvail().x;
      const float area_w = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
      const size_t cols = look::phone() ? 1 : columns(avail, mytv::card_width(area_w, false, look::sideways()));
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(16, 16));
      const size_t n = app.store.recent.size();
      for (size_t i = 0; i < n; ++i) {
        const store::Recent& rec = app.store.recent[i];
        if (i % cols) ImGui::SameLine(0, 16);
        const ImGuiID id = mytv::card_id(mytv::RECENT_SLOTS, i);
        kit::Response r = channel_card(app, id, rec.stream_id, rec.name, rec.icon, rec.num);
        now.push_back(id);
        follow(r);
        hover_text(r, "Watch · right-click for its menu");
        if (tv) {
          if (i < cols && b) mytv::tv_jump(r, Key::ArrowUp, b->id);
          if (i + 1 < before.size()) mytv::tv_jump(r, Key::ArrowRight, before[i + 1]);
        }
        if (mytv::delete_pressed(r) || (r.clicked && f.remove_mode)) f.slots.recent_removal = rec.stream_id;
        else if (r.clicked) f.slots.play_channel = rec.stream_id;
        if (menu::wanted(r)) {
          // The favorite check names the kind as well as the id, so a film with the same number
          // does not count.
          const auto entries = mytv::recent_menu(app.live_item(rec.stream_id).has_value(), app.store.is_fav("Live", rec.stream_id));
          const auto labels = labels_of(entries);
          if (auto pick = menu::menu(r, api::clean_name(rec.name), labels)) {
            switch (entries[*pick].second) {
              case mytv::RecentPick::AddFav: f.slots.add_fav = rec.stream_id; break;
              case mytv::RecentPick::Multiscreen: f.slots.multiscreen = rec.stream_id; break;
              case mytv::RecentPick::Remove:
                f.slots.recent_removal = rec.stream_id;
                mytv::last_card_goes(i ? std::optional(now[i - 1]) : std::nullopt, i, n);
                break;
            }
          }
        }
      }
      ImGui::PopStyleVar();
      // Replaces the list that the Clear button and the Right key read on the next pass.
      remembered_ids(mytv::RECENT_SLOTS) = std::move(now);
    }
  }
  ImGui::Dummy(ImVec2(0, 16));
}

}  // namespace tulvitv::app
