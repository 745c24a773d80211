// The Watch TV information pane: the framed pane with its scroll area and "More below", and the
// channel information panel of the On Now mode (presentation, height budget, channel line,
// programmes, "Watch", the action row with its record menu, the hint line and the measurement).
#include "app/live/info.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/time_format.hpp"
#include "app/kit/focus.hpp"
#include "app/live/info_rules.hpp"
#include "app/live/rules.hpp"
#include "app/kit/controls.hpp"
#include "app/menu/menu.hpp"
#include "app/myrecs/myrecs.hpp"
#include "app/app.hpp"
#include "app/remote_ui/remote_ui.hpp"

namespace tulvitv::app {

namespace live {

// The returned views point into `text`, so its buffer must outlive them; `channel_info` also
// relies on this to turn a line back into an offset in the description. A newline ends a line, and
// the spaces and newlines after a line are skipped, so "A\n\nB" gives "A" and "B" with no blank
// line between. A missing face or empty text gives no lines.
std::vector<std::string_view> wrap_lines(std::string_view text, const look::Font& f, float width) {
  std::vector<std::string_view> out;
  ImFont* font = look::face(f);
  if (!font || text.empty()) return out;
  const float scale = f.size / font->FontSize;
  const char* s = text.data();
  const char* end = text.data() + text.size();
  while (s < end) {
    const char* e = font->CalcWordWrapPositionA(scale, s, end, std::max(width, 1.0f));
    if (e == s) e = s + 1;  // at least one character a line
    // The toolkit's wrap search runs on past newlines, so the line is cut at the first one found.
    // When the newline stands at `s` itself the line comes out empty, and the skip below still
    // moves on.
    const char* nl = static_cast<const char*>(std::memchr(s, '\n', static_cast<size_t>(e - s)));
    if (nl) e = nl;
    out.emplace_back(s, static_cast<size_t>(e - s));
    s = e;
    while (s < end && (*s == ' ' || *s == '\n')) ++s;
  }
  return out;
}

}  // namespace live

namespace {

// `cy` is the vertical centre of the text, not its top, so texts of different sizes given the same
// `cy` line up on one row.
void text_at(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

// Moves the cursor without submitting an item, so no item spacing is added on top of `dy`.
void down(float dy) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + dy); }

// A row `h` high across `w` at the cursor; its top-left corner.
ImVec2 row(float w, float h) {
  // Read before the `Dummy`, which moves the cursor below the row and adds the style's item
  // spacing.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(std::max(w, 1.0f), h));
  return at;
}

// A narrow upright screen: 800 × 1200 counts, 1000 × 1400 is too wide, and a square one is not
// upright.
bool portrait_screen(const Gui& gui) { return gui.screen.height() > gui.screen.width() && gui.screen.width() < 900; }

}  // namespace

// Plays a past programme of a channel from its start, through the parental gate.
void App::play_timeshift(const Gui& gui, const api::Item& channel, const api::Programme& p) {
  // Nothing happens when no request can be built for the programme; otherwise the adult flag of
  // the channel goes with the play action into the gate.
  if (auto r = timeshift_req(play_ctx(), channel, p))
    guarded(gui, item_adult(api::Kind::Live, channel), Action{Action::Play{std::move(*r)}});
}

void App::channel_line(const api::Item& item) {
  const std::vector<std::string> tags = channel_tags(item);
  const float w = ImGui::GetContentRegionAvail().x;
  const look::Font name_f = look::med(17), tag_f = look::med(13);
  // One fixed id: the registry holds the line's current label, not one per channel ever shown.
  const kit::Response r = kit::sense(ImGui::GetID("channel-line"), ImVec2(std::max(w, 1.0f), 22));
  // Set before the visibility test, so the label is also current while the line is scrolled out of
  // sight.
  kit.access_labels[r.id] = live::channel_line_label(item.name, tags);
  if (!r.visible) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = (r.min.y + r.max.y) / 2;
  // The name is fitted to the whole width first, and the tags get only what it leaves.
  const std::string name = look::fit(item.name, name_f, w);
  const float name_w = look::text_w(name, name_f);
  text_at(dl, name_f, r.min.x, cy, look::text(), name);
  std::vector<std::string> shown = tags;
  std::string joined = live::joined_tags(shown);
  // Tags are dropped from the end until the joined text fits beside the name with a gap of 12. At
  // a width of 300 and a name 200 wide, the tags may take 88; if not even one fits, none is drawn.
  while (!shown.empty() && look::text_w(joined, tag_f) > w - name_w - 12) {
    shown.pop_back();
    joined = live::joined_tags(shown);
  }
  if (!joined.empty()) text_at(dl, tag_f, r.min.x + name_w + 12, cy + 1, look::dim(), joined);
}

// Two nested children make the pane: the outer one draws the frame and never scrolls, the inner
// one holds the content and the scroll position. The content is the Catch Up list, the channel
// panel, or a prompt while no channel is found.
void App::live_info_pane(const Gui& gui, bool catchup, float w, float h) {
  const auto look = kit::frame();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, look.fill.vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look.stroke.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, look.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, look.stroke_w);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look.margin, look.margin));
  const bool open = ImGui::BeginChild("##live-info", ImVec2(w, h), true,
                                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // The frame's style is read when the child begins, so it is popped at once and does not reach
  // the inner child or its content.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (!open) {
    // The toolkit wants `EndChild` after `BeginChild` even when that returned false.
    ImGui::EndChild();
    return;
  }
  std::optional<api::Item> ch = catalog.live_channel ? live_item(*catalog.live_channel) : std::nullopt;
  // The scroll area: Catch Up keeps a position per channel; On Now outside the TV layout stays
  // at the top (the panel fits itself to the height).
  ImGuiID scroll_id;
  bool more = true;
  if (catchup) {
    // The channel's number is mixed into the child's id, and the toolkit keeps one scroll position
    // per id. With no channel the product is 0 and the plain "info-catchup" id remains.
    scroll_id = ImGui::GetID("info-catchup") ^ static_cast<ImGuiID>(catalog.live_channel.value_or(0) * 2654435761u);
  } else if (shell.tv_layout) {
    scroll_id = ImGui::GetID("info-onnow-tv");
  } else {
    scroll_id = ImGui::GetID("info-onnow");
    more = false;
    // Applies to the next window begun, so it must stay ahead of the inner `BeginChild`; repeated
    // in each frame, it holds the panel at the top.
    ImGui::SetNextWindowScroll(ImVec2(0, 0));
  }
  const ImVec2 area = ImGui::GetContentRegionAvail();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // No background of its own, so the pane's fill shows through. The wheel is refused only where
  // the panel is held at the top.
  ImGui::BeginChild(scroll_id, area, false, ImGuiWindowFlags_NoBackground | (more ? 0 : ImGuiWindowFlags_NoScrollWithMouse));
  ImGui::PopStyleVar();
  if (!ch) {
    look::push_font(look::med(16));
    ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(catchup ? "Select a channel to see its earlier shows." : "Select a channel to see what's on.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
  } else if (catchup) {
    catchup_list(gui, *ch);
  } else {
    channel_info(gui, *ch);
  }
  tv_follow();
  // "More below": a shade over the bottom of the visible part while content lies under it.
  if (more && live::more_below(ImGui::GetScrollMaxY() + ImGui::GetWindowHeight(), ImGui::GetScrollY(),
                               ImGui::GetWindowHeight())) {
    // Still inside the inner child, so the scroll values and the rectangle used here are those of
    // the scroll area, not of the outer frame.
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImRect vis = win->InnerRect;
    const float bottom = vis.Max.y, left = vis.Min.x, right = vis.Max.x;
    const look::Color pc = look::panel();
    // The shade is 24 strips, 2 apart, over the bottom 48 pixels; the height of 2.5 makes
    // neighbours overlap so that no seams show. The strength `k` grows with the square of the
    // step: 0.05 at the first strip, about 0.29 at the twelfth step and 0.92 at the last.
    for (int i = 0; i < 24; ++i) {
      const float k = std::pow(i / 24.0f, 2.0f) * 0.95f + 0.05f;
      auto ch8 = [&](uint8_t c) { return static_cast<uint8_t>(std::clamp(std::lround(c * k), 0L, 255L)); };
      const look::Color c{ch8(pc.r), ch8(pc.g), ch8(pc.b), ch8(pc.a)};
      const float y = bottom - 48 + 2.0f * static_cast<float>(i);
      dl->AddRectFilled(ImVec2(left, y), ImVec2(right, y + 2.5f), c.u32());
    }
    const look::Font f = look::med(13);
    const std::string_view label = "More below";
    const float tw = look::text_w(label, f), cx = (left + right) / 2, cy = bottom - 12;
    look::draw_text(dl, f, ImVec2(cx - 10 - tw / 2, cy - look::text_extent(label, f).y / 2), look::dim(), label);
    look::icon(dl, ImVec2(cx - 10 + tw / 2 + 14, cy), look::Icon::ChevronDown, look::dim());
    const ImVec2 amin(cx - (tw + 40) / 2, cy - 12), amax(cx + (tw + 40) / 2, cy + 12);
    const kit::Response r = kit::sense_rect(ImGui::GetID("more-below"), amin, amax, false);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Jumps to the very end. There the content below measures 0, so the shade and this button are
    // gone once the scroll has taken effect.
    if (r.clicked) ImGui::SetScrollY(ImGui::GetScrollMaxY());
  }
  ImGui::EndChild();
  ImGui::EndChild();
}

// ---------------------------------------------------------------- the information panel

// The selected channel's information in the On Now mode.
void App::channel_info(const Gui& gui, const api::Item& ch) {
  // Taken before anything is drawn: the layout choice and the height budget both need the full
  // area, which shrinks as the cursor moves down.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float W = avail.x, H = avail.y;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The normal spacing, read before the action row pushes its own; the budget counts with this
  // value.
  const float s = ImGui::GetStyle().ItemSpacing.y;
  const int64_t now = store::now_ms() / 1000;
  const std::span<const api::Programme> ps = progs(ch.id);
  const api::Programme* on_now = nullptr;
  const api::Programme* next = nullptr;
  // The start belongs to a programme and the stop does not, so at exactly 20:00 a show ending then
  // is over and the one starting then is on. `next` is simply the following entry, which needs the
  // list in order of start.
  for (size_t i = 0; i < ps.size(); ++i)
    if (ps[i].start <= now && now < ps[i].stop) {
      on_now = &ps[i];
      if (i + 1 < ps.size()) next = &ps[i + 1];
      break;
    }
  // In a gap of the guide nothing is on, and the first programme that starts later becomes `next`.
  if (!on_now)
    for (const auto& p : ps)
      if (p.start > now) {
        next = &p;
        break;
      }
  // Kept as a local string for the whole method, because the wrapped lines below are views into
  // it.
  const std::string desc = on_now ? desc_for(ch.id, *on_now) : std::string();
  const bool fav = !store.kids && store.has_fav("Live", ch.id);
  const bool adult = item_adult(api::Kind::Live, ch);
  const std::optional<live::SideBySide> side = live::side_by_side(W, H);
  const bool portrait = !side && portrait_screen(gui);
  const look::Font desc_f = look::med(14);

  // Side-by-side: the preview column first; the rest goes into the text column.
  float text_w = W, text_h = H;
  if (side) {
    ImGui::SetCursorScreenPos(origin);
    live::preview_area(*this, gui, ch, side->left_w, side->preview_h, true);
    // Drawing the preview moved the cursor down; it goes back to the top so that the text column
    // starts level with the preview. The indent keeps later lines in that column and is undone at
    // the end of the method.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Indent(side->text_x);
    text_w = W - side->text_x;
  }

  // Height budget.
  const std::vector<std::string_view> lines = live::wrap_lines(desc, desc_f, text_w);
  live::BudgetIn bi;
  bi.w = text_w;
  bi.h = text_h;
  // The height of the fixed parts is only known after they are drawn, so the budget uses the one
  // measured in an earlier frame. Before the first measurement the field stays empty and `budget`
  // takes 300.
  if (live.info_fixed) bi.fixed = *live.info_fixed;
  bi.spacing = s;
  bi.row = look::text_extent("Ag", desc_f).y;
  bi.desc_rows = lines.size();
  bi.tv = shell.tv_layout;
  bi.portrait = portrait;
  bi.side = side.has_value();
  const live::Budget b = live::budget(bi);
  live.info_desc = b.desc_h;
  if (b.preview_h > 0) {
    live::preview_area(*this, gui, ch, text_w, b.preview_h, b.full);
    down(12);
  }
  // The measurement at the end starts from here, which leaves the preview and the gap under it out
  // of the fixed height.
  const float after_preview = ImGui::GetCursorPosY();

  // Channel line.
  if (!shell.tv_layout) {
    channel_line(ch);
    down(6);
  }
  float desc_taken = 0;
  if (on_now) {
    if (!shell.tv_layout) {
      look::push_font(look::cond(28));
      ImGui::PushStyleColor(ImGuiCol_Text, look::text().vec4());
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + text_w);
      ImGui::TextUnformatted(on_now->title.c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      ImGui::PopFont();
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    {
      const ImVec2 at = row(text_w, 24);
      const auto [bmin, bmax] = kit::bug(dl, at, "ON NOW", look::text(), look::bg());
      const std::string times = fmt_time(on_now->start) + " \xE2\x80\x93 " + fmt_time(on_now->stop);
      text_at(dl, look::cond(16), bmax.x + 8, (bmin.y + bmax.y) / 2, look::dim(), times);
    }
    {
      const ImVec2 at = row(text_w, 3);
      kit::progress_bar(dl, at, ImVec2(at.x + text_w, at.y + 3), live::frac_of(*on_now, now));
    }
    if (b.rows > 0) {
      // Taken before the gap of 4, so `desc_taken` covers the gap, the rows and the item spacing
      // after them, the same parts `budget` counts for a description.
      const float y0 = ImGui::GetCursorPosY();
      down(4);
      std::string shown;
      // The lines are joined with explicit newlines and drawn without a wrap position, so the rows
      // on screen are exactly the ones the budget allowed.
      for (size_t i = 0; i < b.rows && i < lines.size(); ++i) {
        if (i) shown += '\n';
        if (i + 1 == b.rows && lines.size() > b.rows) {
          // The cut text's last row ends with "…".
          const size_t off = static_cast<size_t>(lines[i].data() - desc.data());
          // Starts from the last allowed row and takes all the remaining text, not just that row's
          // line, so `fit` has text to cut and can fill the row to its end.
          std::string rest = desc.substr(off);
          std::replace(rest.begin(), rest.end(), '\n', ' ');
          std::string cut = look::fit(rest, desc_f, text_w);
          // Short lines split by newlines can fit in one row once joined; `fit` then returns them
          // unchanged and the mark is added here.
          if (cut == rest) cut += "\xE2\x80\xA6";
          shown += cut;
        } else {
          shown += lines[i];
        }
      }
      look::push_font(desc_f);
      ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
      ImGui::TextUnformatted(shown.c_str());
      ImGui::PopStyleColor();
      ImGui::PopFont();
      desc_taken = ImGui::GetCursorPosY() - y0;
    }
  } else {
    // Asked for but not yet answered counts as loading; a guide that has arrived without a current
    // programme gives the other text.
    const bool loading = catalog.listings_asked.contains(ch.id) && !progs_known(ch.id);
    look::push_font(look::med(15));
    ImGui::PushStyleColor(ImGuiCol_Text, look::faint().vec4());
    ImGui::TextUnformatted(loading ? "Loading guide\xE2\x80\xA6" : "No program information");
    ImGui::PopStyleColor();
    ImGui::PopFont();
  }
  if (next) {
    down(8);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at = row(text_w, 24);
    const auto [bmin, bmax] = kit::bug(dl, at, "NEXT", look::panel2(), look::dim());
    const look::Font f = look::med(15);
    // The title gets what is left between the badge, a gap of 8 and the right edge of the text
    // column.
    const std::string t = look::fit(fmt_time(next->start) + "  " + next->title, f, at.x + text_w - bmax.x - 8);
    text_at(dl, f, bmax.x + 8, (bmin.y + bmax.y) / 2, look::text(), t);
  }
  down(look::SIDEWAYS ? 8 : 14);

  // Watch.
  float align = 0;
  // Set by whichever Watch button this layout draws, and acted on once after the action row, when
  // the pushed ids and spacing are popped again.
  bool watch = false;
  if (side) {
    const float text_y = ImGui::GetCursorScreenPos().y;
    const float button_y = origin.y + side->preview_h + 12;
    // Watch stands under the preview, but never higher than the end of the text. With the
    // preview's button place at 282 and the text ending at 200, `y` is 282 and `align` 82; with
    // the text ending at 310, `y` is 310 and `align` 0.
    const float y = std::max(text_y, button_y);
    align = std::round((y - text_y) * 32) / 32;
    const ImVec2 keep = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(origin.x, y));
    ImGui::Unindent(side->text_x);
    watch = kit::button_k("Watch", static_cast<uint8_t>(look::Icon::Play), true, side->left_w, 1).clicked;
    ImGui::Indent(side->text_x);
    // `Indent` and `Unindent` also move the cursor sideways, so the position is set again after
    // them. Using `y` puts the action row beside Watch instead of below it.
    ImGui::SetCursorScreenPos(ImVec2(keep.x, y));
  } else if (!portrait) {
    // The portrait layout has no wide button here; its Watch is the first entry of the action row.
    watch = kit::button_k("Watch", static_cast<uint8_t>(look::Icon::Play), true, text_w, 1).clicked;
    down(look::SIDEWAYS ? 4 : 10);
  }

  // The action row.
  live::RowFacts rf;
  rf.kids = store.kids;
  rf.portrait = portrait;
  rf.on_now = on_now != nullptr;
  rf.next = next != nullptr;
  rf.archive_days = ch.archive_days;
  rf.account = account().has_value();
  rf.adult_locked = adult && !catalog.unlocked;
  rf.paired = tv_paired();
  rf.narrow = look::PHONE || look::SIDEWAYS;
  const std::vector<live::Entry> entries = live::action_entries(rf);
  std::optional<std::string> hint;
  // A reference into state kept between frames: toggling it below opens or closes the menu for
  // this channel only, and the inline menu at the end of the method reads the result.
  bool& rec_open = live.rec_menu_open[ch.id];
  bool rec_scroll = false;
  const float spacing = portrait ? 6 : 8;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, 8));
  ImGui::PushID("info-actions");
  // Taken outside the ids of the single entries, so that the record popup can build its id from
  // the row.
  const ImGuiID row_id = ImGui::GetID("row");
  const float row_left = ImGui::GetCursorScreenPos().x, row_right = row_left + text_w;
  bool first = true;
  for (live::Entry e : entries) {
    // Items after the first stand on the same line; the portrait layout wraps when full. "Play
    // on TV" never wraps: it is left out unless the row still has its room.
    if (!first) {
      ImGui::SameLine();
      if (e == live::Entry::PlayOnTv) {
        // Measured after `SameLine`, so the gap between buttons is already taken off. With 44 left
        // the button fits in the normal layout, which needs 40, but not in the narrow one, which
        // needs 46.
        rf.room = row_right - ImGui::GetCursorScreenPos().x;
        if (!live::cast_fits(rf.room, rf.narrow)) {
          ImGui::NewLine();  // undoes the SameLine: what follows starts below the row
          // Leaves before this entry's `PushID`, so the id stack stays balanced.
          break;
        }
      } else if (portrait && ImGui::GetCursorScreenPos().x + 44 > row_right) {
        // With the right edge at 400, a button starting at 360 would reach 404, so it goes to a
        // new line.
        ImGui::NewLine();
      }
    }
    first = false;
    ImGui::PushID(static_cast<int>(e));
    switch (e) {
      case live::Entry::Watch: {
        // Below a width of 320 the label stands alone, which leaves more of the row to the buttons
        // after it.
        const uint8_t icon = text_w >= 320 ? static_cast<uint8_t>(look::Icon::Play) : look::NO_ICON;
        if (kit::button_k("Watch", icon, true, 0, 1).clicked) watch = true;
        break;
      }
      // `on_now` is not null here, because `action_entries` lists this entry only when a programme
      // is on.
      case live::Entry::StartOver:
        if (kit::icon_button_k(static_cast<uint8_t>(look::Icon::Replay), "Start Over", hint, 1).clicked)
          play_timeshift(gui, ch, *on_now);
        break;
      case live::Entry::Favorite: {
        const auto icon = fav ? look::Icon::StarFilled : look::Icon::Star;
        if (kit::icon_button_k(static_cast<uint8_t>(icon), fav ? "Remove from Favorites" : "Add to Favorites", hint, 1).clicked)
          toggle_fav_item(gui, api::Kind::Live, ch);
        break;
      }
      case live::Entry::Multiscreen:
        if (kit::icon_button_k(static_cast<uint8_t>(look::Icon::Multiscreen), "Watch in Multiscreen", hint, 1).clicked)
          add_multiscreen(gui, ch);
        break;
      // Listed only when there is a next programme, so `next` can be used without a test.
      case live::Entry::RemindMe:
        if (kit::icon_button_k(static_cast<uint8_t>(look::Icon::Clock), "Remind Me: " + next->title, hint, 1).clicked)
          add_reminder(gui, ch, *next);
        break;
      case live::Entry::Record: {
        const kit::Response r = kit::icon_button_k(static_cast<uint8_t>(look::Icon::Record), "Record\xE2\x80\xA6", hint, 1);
        if (shell.tv_layout) {
          // Remembered so that closing the inline menu can give the focus back to this button.
          live.rec_menu_button[ch.id] = r.id;
          if (r.clicked) {
            rec_open = !rec_open;
            // True only in the frame in which the menu opens, so the pane scrolls to it once and
            // the viewer can scroll away afterwards.
            rec_scroll = rec_open && (portrait || look::SIDEWAYS);
          }
        } else {
          // The popup's id comes from the row and the channel instead of the entry's own id.
          // Another channel therefore has another popup, and an open menu does not carry over to
          // it.
          ImGui::PushOverrideID(row_id);
          ImGui::PushID("rec-menu");
          ImGui::PushID(static_cast<int>(ch.id));
          const ImGuiID popup = ImGui::GetID("popup");
          ImGui::PopID();
          ImGui::PopID();
          ImGui::PopID();
          // A press on the button toggles the popup here. The outside-press test below leaves out
          // a press over the button, so that one press is not handled twice.
          if (r.clicked) {
            if (ImGui::IsPopupOpen(popup, 0)) ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size, true);
            else ImGui::OpenPopupEx(popup);
          }
          // The pivot puts the popup's bottom left corner on the button's top left corner, so the
          // menu opens upwards.
          ImGui::SetNextWindowPos(r.min, ImGuiCond_Always, ImVec2(0, 1));
          ImGui::SetNextWindowSizeConstraints(ImVec2(220, 0), ImVec2(FLT_MAX, FLT_MAX));
          if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                             ImGuiWindowFlags_NoSavedSettings)) {
            if (myrecs::record_entries(*this, gui, ch)) ImGui::CloseCurrentPopup();
            // A press outside the menu closes it; a press on an entry makes that entry the active
            // item, which the plain hover test would read as "not over the menu".
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
                (ImGui::IsMouseClicked(0) &&
                 !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                 !r.hovered))
              ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
          }
        }
        break;
      }
      case live::Entry::PlayOnTv: {
        // As the channel menu's entry: no PIN (the television has its own lock), and Kids mode
        // refuses an adult channel before anything is sent.
        const kit::Response r = remote_ui::cast_button(hint);
        kit.access_labels[r.id] = "Play on TV";
        if (r.clicked) guarded(gui, store.kids && adult, Action{Action::PlayOnTv{ch.id}});
        break;
      }
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  ImGui::PopStyleVar();
  // One call serves all Watch buttons, so a press starts the channel once whatever the layout.
  if (watch) play_channel(gui, ch);

  // The hint line.
  if (!(live.pointer_input && (portrait || look::SIDEWAYS))) {
    // The row is taken even without a hint. Otherwise the fixed height would change whenever a
    // button is hovered or left, and the preview would change size with it.
    const ImVec2 at = row(text_w, 24);
    if (hint) {
      const look::Font f = look::med(14);
      text_at(ImGui::GetWindowDrawList(), f, at.x + 2, at.y + 12, look::dim(), look::fit(*hint, f, text_w));
    }
  }

  // Measurement: the fixed parts' height for the next frame's budget.
  const float fixed = ImGui::GetCursorPosY() - after_preview - desc_taken - align;
  // A height is never negative, so -1 makes the first measurement differ by more than the limit
  // and be stored.
  if (!live.info_fixed) live.info_fixed = -1.0f;
  float& kept = *live.info_fixed;
  // Only a change above half a pixel is kept and asks for another frame; without this margin tiny
  // rounding differences could keep the screen redrawing. The record menu comes later and is not
  // measured, so opening it leaves the preview's size alone.
  if (std::abs(fixed - kept) > 0.5f) {
    kept = fixed;
    kit::want_frame(0);
  }

  // The TV layout's inline record menu.
  if (rec_open) {
    // Back closes this menu and goes no further: the screen's own Back would climb on to the
    // mode switch in the same frame.
    bool close = kit::consume_key(Key::Escape, false);
    // Tested again because the open flag outlives the frame: if the account goes or the adult lock
    // returns while the menu is open, it closes instead of offering its entries.
    if (account() && !(adult && !catalog.unlocked)) {
      down(8);
      ImGui::BeginGroup();
      if (myrecs::record_entries(*this, gui, ch)) close = true;
      ImGui::EndGroup();
      if (rec_scroll) ImGui::SetScrollHereY(1.0f);
    } else {
      close = true;
    }
    if (close) {
      rec_open = false;
      // The button may never have been drawn for this channel, so its id is looked up without
      // adding an entry.
      if (auto it = live.rec_menu_button.find(ch.id); it != live.rec_menu_button.end()) kit::give_focus(it->second);
    }
  }

  if (side) {
    ImGui::Unindent(side->text_x);
    // The taller column decides where the panel ends, whether that is the text or the preview.
    const float bottom = std::max({ImGui::GetCursorScreenPos().y, origin.y + side->preview_h});
    ImGui::SetCursorScreenPos(ImVec2(origin.x, bottom));
    // Moving the cursor alone does not extend the content; this empty item makes the scroll area
    // count the full height and width.
    ImGui::Dummy(ImVec2(W, 0));
  }
}

}  // namespace tulvitv::app
