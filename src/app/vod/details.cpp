// The details window of a film or series: backdrop, poster, title row, facts, plot, people, the
// RESUME row, the buttons, and for a series its seasons and episodes (episodes.cpp). What the
// user asks for in a frame is applied after drawing, in a fixed order.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/focus.hpp"
#include "app/vod/details.hpp"
#include "app/vod/vod.hpp"
#include "piccache/piccache.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

// Draws one title's details as a modal and carries out what was clicked in it. details_window
// looks up the item and its details, sizes the modal and lets details_content fill it; the
// backdrop is painted afterwards, into a lower layer, because its size depends on the finished
// content. Clicks are noted in a DetailsFrame while drawing and acted on once the popup has ended,
// with closing last. The fade, the scrolled content's height and the button that got the focus are
// kept between frames.
constexpr const char* POPUP = "##details";

// Snaps to 1/32 of a pixel: 10.05 * 32 = 321.6 rounds to 322, which gives 10.0625.
float round32(float v) { return std::round(v * 32) / 32; }

// A Dummy also adds the item spacing after it, so a zero height must add no item at all.
void advance(float h) {
  if (h > 0) ImGui::Dummy(ImVec2(0, h));
}

void wrapped(std::string_view text, const look::Font& f, look::Color col, float width) {
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  // The wrap position is in window coordinates, not a width, hence the cursor's x is added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

// Closes the window's popup when it is open but no title is (the top bars closed it).
void close_popup() {
  ImGuiContext& g = *GImGui;
  const ImGuiID id = ImGui::GetID(POPUP);
  for (int i = 0; i < g.OpenPopupStack.Size; ++i)
    if (g.OpenPopupStack[i].PopupId == id) {
      // This also closes the popups stacked above it and shortens the stack being walked, so the
      // loop must stop here.
      ImGui::ClosePopupToLevel(i, false);
      return;
    }
}

}  // namespace

namespace vod {

void hover_text(const kit::Response& r, std::string_view text) {
  // The pointer's hover only: a focused widget reads as hovered too, but the toolkit runs no
  // hover timer for it, and waiting on one would ask for frames for ever.
  if (text.empty() || !r.hovered || GImGui->HoveredId != r.id) return;
  const float t = GImGui->HoveredIdTimer;
  if (t < 0.5f) {
    // Without input no frame might come when the delay is over, so one is asked for after the rest
    // of it: at 0.2 s on the timer, in 0.3 s.
    kit::want_frame(0.5 - t);
    return;
  }
  look::note_text(text);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

}  // namespace vod

// The details window of `details_for`, over any screen; once per frame after the router.
void App::details_window(Gui& gui) {
  if (!catalog.details_for) {
    // Forgetting the button lets the next opening give its primary button the focus again.
    vod.details_primary.reset();
    close_popup();
    return;
  }
  // A copy, so kind and id stay usable down to the end of the method, whatever happens to
  // details_for in between.
  const auto [kind, id] = *catalog.details_for;
  const bool film = kind == api::Kind::Movie;
  const Catalog* cat = catalog.catalog(kind);
  // Held by value: a title the catalogue doesn't have gets a substitute built from its id and the
  // store.
  const api::Item item = cat && cat->item(id) ? *cat->item(id) : vod::substitute_item(kind, id, store);
  const auto entry = catalog.details.find({kind, id});
  // The entry has three outcomes: a value gives d, an error with text gives failure, and no entry
  // or an empty error leaves both unset, which details_content shows as loading.
  const api::Details* d = entry != catalog.details.end() && entry->second ? &*entry->second : nullptr;
  std::optional<std::string> failure;
  if (entry != catalog.details.end() && !entry->second && !entry->second.error().empty()) failure = entry->second.error();
  const float W = gui.screen.width(), H = gui.screen.height();
  const vod::DetailsGeo geo = vod::details_geo(W, H, look::SIDEWAYS);
  const bool flat_layout = !geo.portrait && !geo.sideways;

  // Backdrop.
  bool coming = false;
  if (d && !d->backdrop.empty() && flat_layout) {
    piccache::mark(d->backdrop, piccache::Fit::Wide);
    // A picture still on its way counts as coming, so the room for it opens before it arrives. If
    // it fails, the fade below runs back to 0 and the room closes again.
    coming = kit.textures.picture(d->backdrop).state != kit::Picture::State::Failed;
  }
  const int64_t fade_key[2] = {static_cast<int64_t>(kind), id};
  const float fade = vod::animate(ImHashData(fade_key, sizeof fade_key, ImHashStr("details-fade")), coming, 0.2f);
  // The hero height is worked out for the content plus 24 of padding on both sides: W = 1280 gives
  // min(1160, 1000) + 48 = 1048. It stays set while the fade runs out, so the layout shrinks
  // smoothly.
  const std::optional<float> hero =
      fade > 0 ? std::optional<float>(vod::hero_height(std::min(W - 120, 1000.0f) + 48, H)) : std::nullopt;
  // The poster's offset from the content's top; the 24 taken off is the window padding, which the
  // picture covers too. A hero of 400 gives 180 - 24 = 156.
  const float a = hero ? std::max(0.45f * *hero - 24, 0.0f) : 0.0f;

  vod::DetailsFrame fr;
  // The modal.
  if (!ImGui::IsPopupOpen(POPUP)) ImGui::OpenPopup(POPUP);
  const float m = geo.portrait || geo.sideways ? 16.0f : 24.0f;
  const float max_h = geo.sideways ? H - 40 : H - 100;
  ImGui::SetNextWindowPos(ImVec2(gui.screen.min.x + W / 2, gui.screen.min.y + H / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Equal minimum and maximum widths fix the width, while the height follows the content up to its
  // limit. Both include the padding m on two sides.
  ImGui::SetNextWindowSizeConstraints(ImVec2(geo.width + 2 * m, 0), ImVec2(geo.width + 2 * m, max_h + 2 * m));
  // The dimming is drawn at the end of the frame with the style's colour as it stands then.
  ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100.0f / 255.0f);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m, m));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoScrollbar;
  if (ImGui::BeginPopupModal(POPUP, nullptr, flags)) {
    // The styles are meant for the window itself and are read by the Begin call, so they are
    // popped before the content. The else branch pops the same counts, as the pushes happen
    // whether or not the popup opens.
    ImGui::PopStyleVar(5);
    ImGui::PopStyleColor(2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The paint slot of the backdrop, under everything the content draws.
    dl->ChannelsSplit(2);
    // The content goes into the upper channel first; the backdrop can then be added to channel 0
    // once the content's bottom is known, and still lie beneath it.
    dl->ChannelsSetCurrent(1);
    const ImVec2 content_min = ImGui::GetCursorScreenPos();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    if (flat_layout) {
      details_content(gui, item, d, failure, geo, hero, a, fade, fr);
    } else {
      // Scrolled: the whole content, at most H − 64 (sideways H − 56) high.
      const float scroll_max = geo.sideways ? H - 56 : H - 64;
      ImGuiStorage& st = kit::mem().ints;
      const ImGuiID hk = ImGui::GetID("details-content-h");
      // The child's height must be given before its content is measured, so last frame's height is
      // used, and the largest one at first.
      const float last_h = st.GetFloat(hk, scroll_max);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      // Which limit wins depends on the layout: sideways at H = 600 it is scroll_max, 544 against
      // 560; in portrait at H = 800 it is max_h, 700 against 736.
      ImGui::BeginChild("details-scroll", ImVec2(geo.width, std::min(std::min(last_h, scroll_max), max_h)), false,
                        ImGuiWindowFlags_NoBackground);
      ImGui::PopStyleVar();
      details_content(gui, item, d, failure, geo, hero, a, fade, fr);
      // The cursor's window position includes the scroll offset, so this is the full content
      // height wherever the user has scrolled to.
      st.SetFloat(hk, ImGui::GetCursorPosY());
      tv_follow();
      ImGui::EndChild();
    }
    ImGui::PopStyleVar();
    // The cursor stands one item spacing of 8 below the last item, which is taken off to get the
    // content's real bottom.
    const ImVec2 content_max(content_min.x + geo.width, ImGui::GetCursorScreenPos().y - 8);
    // coming is true only when d is set and has a backdrop, so d can be read here.
    if (coming && hero) {
      dl->ChannelsSetCurrent(0);
      // Widened by 24 on all sides, the padding of the flat layout, so the picture reaches the
      // window's edges.
      if (auto b = vod::backdrop_shapes(kit.textures, d->backdrop, ImVec2(content_min.x - 24, content_min.y - 24),
                                        ImVec2(content_max.x + 24, content_max.y + 24), *hero, geo.title_h, fade))
        vod::paint(dl, *b);
    }
    // The split must be merged before the window ends, or the channels never become one draw list.
    dl->ChannelsMerge();
    // The download dialog opened from here stands over this window (a modal opened beside it
    // would close it).
    downloads_dialog(gui);
    if (kit::modal_dismissed()) fr.close = true;
    // This acts on the popup being drawn, so it has to come before EndPopup; the catalogue's side
    // of closing follows at the end.
    if (fr.close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  } else {
    ImGui::PopStyleVar(5);
    ImGui::PopStyleColor(2);
  }

  // Applying the requests.
  if (fr.retry) {
    // Retry is offered only with a failure, when d is null, so erasing the entry takes nothing
    // from under d. The old error must go before the details are asked for again.
    catalog.details.erase({kind, id});
    want_details(kind, id);
  }
  const std::optional<api::Account> acc = account();
  // The title counts as adult by its own mark or by its category's.
  const bool adult = item.adult || cat_adult(kind, item.category_id);
  if (fr.action) {
    switch (*fr.action) {
      case vod::DetailsAction::PlayFromStart:
      case vod::DetailsAction::ContinueFilm:
        if (acc) play_movie(gui, item, *fr.action == vod::DetailsAction::ContinueFilm);
        break;
      case vod::DetailsAction::ToggleList:
        toggle_fav_item(gui, kind, item);
        break;
      case vod::DetailsAction::OpenTrailer:
        if (d)
          if (auto url = vod::trailer_url(d->trailer); url && vod.open_url) vod.open_url(*url);
        break;
      case vod::DetailsAction::DownloadTitle:
        // The download queue is the recordings module's: it says what it took, or why not.
        if (!acc || !d) break;
        if (film) {
          // The details' ext goes before the item's, which fills in when the details name none.
          const std::string ext = !d->ext.empty() ? d->ext : item.ext.str();
          if (recs.downloads)
            if (auto said = recs.downloads->offer(*acc, {localrec::Want::movie(item.id, item.name, ext, adult)}))
              toast(gui, *said);
        } else if (recs.downloads) {
          recs.downloads->offer_series(item.name, vod::season_wants(item.id, item.name, adult, d->seasons));
        }
        break;
      case vod::DetailsAction::ShuffleEpisodes:
        guarded(gui, id_adult(kind, id), Action{Action::StartShuffle{id}});
        break;
    }
  }
  if (fr.download && acc) {
    if (recs.downloads)
      if (auto said = recs.downloads->offer(
              *acc, {localrec::Want::episode_of(item.id, item.name, fr.download->first, fr.download->second, adult)}))
        toast(gui, *said);
  }
  if (fr.play && acc) {
    // The episode comes from the primary button or whatever else set fr.play; when no request can
    // be made for it, nothing is played.
    if (auto req = vod::episode_request(acc, item, fr.play->first, fr.play->second, store.resumes, fr.from_start))
      guarded(gui, id_adult(api::Kind::Series, id), Action{Action::Play{std::move(*req)}});
  }
  if (fr.close) {
    if (d && !d->backdrop.empty() && !d->backdrop.starts_with("bytes://")) kit.textures.forget(d->backdrop);
    // On a TV the focus goes back to the grid's last position, or to the first poster if none is
    // known, but only when the screen beneath shows the same kind of title.
    if (shell.tv_layout && ((shell.screen == Screen::Movies && film) || (shell.screen == Screen::Series && !film))) {
      const auto it = vod.grid_position.find(kind);
      focus::give(vod::poster_id(vod::words(kind).word, it == vod.grid_position.end() ? 0 : it->second));
      vod.details_return_focus = true;
    }
    catalog.close_details();
  }
}

void App::details_content(Gui& gui, const api::Item& item, const api::Details* d,
                          const std::optional<std::string>& failure, const vod::DetailsGeo& geo,
                          std::optional<float> hero, float a, float fade, vod::DetailsFrame& fr) {
  // Requires details_for to be set; details_window returns early without it.
  const auto [kind, id] = *catalog.details_for;
  const bool film = kind == api::Kind::Movie;
  const float b = geo.button_h;
  // Scrolled (portrait, sideways), the content keeps out of the scroll bar once it shows.
  const float width = geo.portrait || geo.sideways ? std::min(geo.width - 8, ImGui::GetContentRegionAvail().x) : geo.width;
  // Scaled by the fade, so the content slides down as the picture's room opens and back up if the
  // picture fails.
  advance(round32(a * fade));

  // The poster: the item's picture, else the details' cover.
  api::Item pic = item;
  if (pic.icon.empty() && d) pic.icon = d->cover;
  float col_w = width;
  // Portrait puts the name beside a small poster and starts the column below both, at full width.
  // The other layouts keep the poster on the left and give the column what remains.
  if (geo.portrait) {
    vod::poster(kit.textures, pic, 96, 144, false, 0, false, false, false, 0);
    ImGui::SameLine(0, 14);
    ImGui::BeginGroup();
    wrapped(item.name, look::cond(28), look::text(), std::max(width - 96 - 14, 40.0f));
    ImGui::EndGroup();
  } else {
    // Posters are 2:3, so 220 wide means 330 high.
    const float pw = geo.sideways ? 120.0f : geo.narrow ? 160.0f : 220.0f;
    vod::poster(kit.textures, pic, pw, 1.5f * pw, false, 0, false, false, false, 0);
    ImGui::SameLine(0, 24);
    col_w = width - pw - 24;
  }
  // Inside the group new lines start at the column's left edge instead of under the poster.
  ImGui::BeginGroup();
  ImGui::PushItemWidth(col_w);
  const float x0 = ImGui::GetCursorScreenPos().x;
  const float right = x0 + col_w;

  // Lowers the title to the gradient's denser part. With hero 400, title_h 60 and a = 156 this
  // adds 160; with the 24 of padding that makes 340, hero - title_h, apart from item spacing.
  if (hero) advance(round32(std::max(*hero - 24 - a - geo.title_h, 0.0f) * fade));
  // Title row.
  if (!geo.portrait) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // The 112 kept free holds the Close button's least width of 100 and a gap of 12.
    wrapped(item.name, look::cond(b), look::text(), std::max(col_w - 112, 40.0f));
    ImGui::EndGroup();
    const float after = ImGui::GetCursorScreenPos().y;
    const float cw = kit::button_layout("Close", look::NO_ICON, 100, 1).w;
    const ImVec2 cpos(right - cw, at.y);
    if (hero) {
      const float ch = kit::button_layout("Close", look::NO_ICON, 100, 1).h;
      // Over the picture the button gets a solid plate in the panel's colour.
      ImGui::GetWindowDrawList()->AddRectFilled(cpos, ImVec2(cpos.x + cw, cpos.y + ch), look::panel(), 4);
    }
    ImGui::SetCursorScreenPos(cpos);
    if (kit::button_k("Close", look::NO_ICON, false, 100, 1).clicked) fr.close = true;
    // Close was placed back at the row's top, so the column goes on below whichever is lower, the
    // wrapped name or the button.
    ImGui::SetCursorScreenPos(ImVec2(x0, std::max(after, ImGui::GetCursorScreenPos().y)));
  }

  // Details state.
  if (failure) {
    wrapped("Couldn't load the details. Check your connection and try again.", look::med(15), look::text(), col_w);
    wrapped(*failure, look::med(13), look::faint(), col_w);
    if (kit::button_k("Try Again", 6, false, 0, 1).clicked) fr.retry = true;
  } else if (!d) {
    kit::spinner(gui.time, look::dim());
    ImGui::SameLine(0, 8);
    look::push_font(look::med(15));
    ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
    ImGui::TextUnformatted("Loading details\xE2\x80\xA6");
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // The spinner moves with time, so it needs frames even when there is no input.
    gui.repaint_after(1.0 / 30);
  } else {
    // Facts row.
    {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // The row's place is reserved here and its parts are painted straight to the draw list, so
      // they don't move the layout.
      ImGui::Dummy(ImVec2(col_w, 24));
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const float cy = at.y + 12;
      float x = at.x;
      if (vod::shows_rating(d->rating)) {
        look::icon(dl, ImVec2(x + 7, cy), look::Icon::StarFilled, look::text());
        const look::Font rf = look::cond(18);
        text_mid(dl, rf, x + 18, cy, look::text(), d->rating);
        x += look::text_w(d->rating, rf) + 32;
      }
      const look::Font ff = look::med(15);
      const std::string facts = vod::facts_line(d->released, d->duration, d->genre);
      // The facts get the width left after the rating and are fitted into it, since this text
      // doesn't wrap.
      if (!facts.empty()) text_mid(dl, ff, x, cy, look::dim(), look::fit(facts, ff, std::max(right - x, 0.0f)));
    }
    if (!d->plot.empty()) wrapped(d->plot, look::med(16), look::text(), col_w);
    for (const auto& [head, text] : {std::pair<std::string_view, const std::string*>{"DIRECTOR", &d->director},
                                     std::pair<std::string_view, const std::string*>{"CAST", &d->cast}}) {
      if (text->empty()) continue;
      const look::Font hf = look::med(12), tf = look::med(14);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const ImVec2 hs = look::text_extent(head, hf);
      // The height of a text line, used to centre the smaller heading on the first line of the
      // names beside it.
      const float th = look::text_extent("Ag", tf).y;
      look::draw_text(ImGui::GetWindowDrawList(), hf, ImVec2(at.x, at.y + (th - hs.y) / 2 + 1), look::faint(), head);
      ImGui::SetCursorScreenPos(ImVec2(at.x + hs.x + 8, at.y));
      wrapped(*text, tf, look::dim(), std::max(col_w - hs.x - 8, 40.0f));
      ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y));
    }
  }
  ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y + 4));

  const bool fav = !store.kids && store.has_fav(std::string(vod::words(kind).word), id);
  const store::Resume* film_resume = nullptr;
  if (film) {
    // Film entries are keyed by id, as in movie_42 for id 42.
    const std::string key = "movie_" + std::to_string(id);
    for (const store::Resume& r : store.resumes)
      if (r.key == key) {
        film_resume = &r;
        break;
      }
    // Progress and minutes left need a known duration. An entry without one shows no row, yet is
    // still passed on to the buttons.
    if (film_resume && film_resume->duration_ms >= 1) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float rw = std::min(col_w, 460.0f);
      ImGui::Dummy(ImVec2(rw, 24));
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const auto [tmin, tmax] = kit::bug(dl, at, "RESUME", look::text(), look::bg());
      // Keeps 110 for the minutes at the right and caps the bar at 200: with rw = 460 and the tag
      // ending 60 in, 290 are free and 200 are used. A narrow column gives 0, not a negative
      // length.
      const float bx = tmax.x + 10, len = std::max(std::min(at.x + rw - tmax.x - 110, 200.0f), 0.0f);
      const float cy = at.y + 12;
      kit::progress_bar(dl, ImVec2(bx, cy - 1.5f), ImVec2(bx + len, cy + 1.5f), film_resume->progress());
      text_mid(dl, look::cond(16), bx + len + 12, cy, look::dim(),
               vod::minutes_left(film_resume->position_ms, film_resume->duration_ms));
    }
  }
  // Series: the primary button and its episode.
  vod::Flat flat;
  const store::Resume* latest = nullptr;
  std::optional<vod::Primary> primary;
  if (!film && d) {
    // The primary's entry is an index into flat, so flat must stay unchanged until the buttons
    // below are handled.
    flat = vod::flatten(d->seasons);
    latest = vod::latest_series_resume(store.resumes, id);
    primary = vod::series_primary(flat, latest);
  }
  vod::ButtonFacts bf;
  bf.kind = kind;
  bf.loaded = d != nullptr;
  bf.film_resume = film_resume;
  bf.primary = primary;
  bf.favourite = fav;
  bf.trailer = d ? std::string_view(d->trailer) : std::string_view();
  bf.portrait = geo.portrait;
  const std::vector<vod::DetailsButton> buttons = vod::details_buttons(bf);
  {
    float x = x0;
    // Buttons as wide as the column can't share a row, so in portrait they stack.
    const float min_w = geo.portrait ? col_w : 0.0f;
    float row_y = ImGui::GetCursorScreenPos().y;
    float row_h = 0;
    for (const vod::DetailsButton& btn : buttons) {
      const kit::ButtonLayout bl = kit::button_layout(btn.label, btn.icon, min_w, 1);
      // The first button of a row never wraps, so one wider than the column is still placed
      // instead of leaving an empty row.
      if (x > x0 && x + bl.w > right) {
        x = x0;
        row_y += row_h + 8;
        row_h = 0;
      }
      ImGui::SetCursorScreenPos(ImVec2(x, row_y));
      const kit::Response r = kit::button_k(btn.label, btn.icon, btn.primary, min_w, 1);
      vod::hover_text(r, btn.hover);
      x += bl.w + 8;
      row_h = std::max(row_h, bl.h);
      if (btn.primary && shell.tv_layout) {
        auto& remembered = vod.details_primary;
        // The focus is given once for a button, leaving the user free to move it; a primary button
        // with another id, say after the details arrive, takes it anew.
        if (remembered != r.id) {
          kit::give_focus(r.id);
          // The toolkit puts a window that appears on its first item at the start of the next
          // frame; the button takes the focus again then, and is remembered once it holds it.
          if (!ImGui::IsWindowAppearing()) remembered = r.id;
        }
      }
      if (!r.clicked) continue;
      switch (btn.effect) {
        case vod::DetailsButton::Effect::Action: fr.action = btn.action; break;
        // Needs primary to be set; its entry picks the episode out of flat.
        case vod::DetailsButton::Effect::PlayPrimary: fr.play = flat[primary->entry]; break;
        case vod::DetailsButton::Effect::Close: fr.close = true; break;
      }
    }
    ImGui::SetCursorScreenPos(ImVec2(x0, row_y + row_h));
    // Moving the cursor alone doesn't extend the group; this empty item makes it reach the bottom
    // of the last button row.
    ImGui::Dummy(ImVec2(0, 0));
  }
  // Drawn after the buttons and given the same fr, so its requests join theirs and are applied
  // together.
  if (!film && d) details_seasons(item, *d, geo, latest, fr);
  ImGui::PopItemWidth();
  ImGui::EndGroup();
}

}  // namespace tulvitv::app
