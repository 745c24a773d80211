// The event details dialog: title, status, artwork, the user's channels that carry the event,
// "Remind Me" and "Close", over the Live Sports & Events screen.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/kit/dialog.hpp"
#include "app/app.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/events_ui/events_ui.hpp"
#include "app/events_ui/rules.hpp"
#include "app/events_ui/screen.hpp"
#include "app/mytv/mytv.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

// ImGui identifies the popup by this string. The leading ## keeps it from being shown as a label.
constexpr const char* MODAL = "##event-details";

// Hashes the name alone, without the current window's ID stack. That is why a value stored inside
// the dialog is found again by the code that reads it before the dialog has begun.
ImGuiID key(const char* k) { return ImHashStr(k); }

// The fade over the last 56 points of the visible list, then "More below" and its chevron.
void more_below_mark(ImDrawList* dl, ImVec2 min, ImVec2 max) {
  const look::Color panel = look::panel();
  // Paints the fade as 24 strips of about 2.33 points each, the extra 0.5 making neighbours
  // overlap so no seam shows. The factor k grows with i and reaches its cap at i = 15 (1.65 × 15 /
  // 24 = 1.03), so the last nine strips have the full panel colour and the words drawn there stay
  // readable.
  for (int i = 0; i < 24; ++i) {
    const float k = std::min(1.65f * i / 24.0f, 1.0f);
    auto ch = [&](uint8_t v) { return static_cast<uint8_t>(std::lround(v * k)); };
    const look::Color c{ch(panel.r), ch(panel.g), ch(panel.b), ch(panel.a)};
    const float y = max.y - 56 + 56.0f * i / 24.0f;
    dl->AddRectFilled(ImVec2(min.x, y), ImVec2(max.x, y + 56.0f / 24.0f + 0.5f), c);
  }
  const look::Font f = look::med(13);
  const ImVec2 sz = look::text_extent("More below", f);
  // The text is centred 10 points left of the middle because the chevron stands 14 points to its
  // right; the pair looks centred together.
  const float cx = (min.x + max.x) / 2 - 10, cy = max.y - 11;
  look::draw_text(dl, f, ImVec2(std::round(cx - sz.x / 2), std::round(cy - sz.y / 2)), look::dim(), "More below");
  look::icon(dl, ImVec2(cx + sz.x / 2 + 14, cy), look::Icon::ChevronDown, look::dim());
}

}  // namespace

// The event details dialog over the screen while `event_open` holds an event.
void events_ui::event_dialog(App& app, Gui& gui) {
  // This storage outlives the frame. It holds the shown flag, the measured fixed height and the
  // last list height, which together let the dialog settle its size.
  ImGuiStorage& ints = kit::mem().ints;
  // Clearing the flag while no event is open makes the next opening count as a first frame again,
  // which resets the scroll position and asks for a repaint.
  if (!app.sports.event_open) {
    ints.SetInt(key("event-dialog-shown"), 0);
    return;
  }
  // A copy, so the drawing and the button actions below do not depend on what happens to
  // `event_open` in the meantime.
  const events::Event e = *app.sports.event_open;
  const bool first = ints.GetInt(key("event-dialog-shown"), 0) == 0;
  ints.SetInt(key("event-dialog-shown"), 1);

  const int64_t now = store::now_ms() / 1000;
  const auto channels = events_ui::dialog_channels(e.broadcasts, app.channel_lookup());
  const events::IconLookup icons = icon_lookup(app);
  const auto pictures = events::artwork(e, &icons);
  const float sw = gui.screen.width(), sh = gui.screen.height();
  const float w = events_ui::dialog_content_w(sw);
  // The height of everything except the channel list, as measured in an earlier frame, with 330 as
  // the starting guess. On a screen 800 points high that guess leaves 800 - 80 - 330 = 390 points
  // for the list.
  const float fixed = ints.GetFloat(key("event-dialog-fixed"), 330);
  const float limit = events_ui::list_limit(sh, fixed);

  // Buttons only note their request here. It is carried out after all of them are drawn, so the
  // layout and the height measurement are complete in the frame of the click.
  std::optional<int64_t> play, remind;
  bool close = false;
  bool closing = false;
  const bool began = kit::begin_dialog(MODAL, ImVec2(gui.screen.min.x, gui.screen.min.y), ImVec2(sw, sh), w);
  if (began) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float top = ImGui::GetCursorPosY();

    // Title.
    look::note_text(e.title);
    look::push_font(look::cond(32));
    ImGui::PushStyleColor(ImGuiCol_Text, look::text().vec4());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImGui::TextUnformatted(e.title.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();

    // Status row.
    {
      // Live events get the red chip, others a grey tag. Both give back their rectangle, which
      // sets where the status text starts (10 points to the right) and the line it is centred on.
      const events_ui::Status st = events_ui::dialog_status(e, now, app.store.show_scores);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(w, 24));
      std::pair<ImVec2, ImVec2> tag;
      if (st.tag == events_ui::Status::Live) tag = events_ui::live_chip(dl, p.x, p.y);
      else
        tag = kit::bug(dl, p, st.tag == events_ui::Status::Ended ? "ENDED" : "UPCOMING", look::panel2(), look::dim());
      const look::Font f = look::med(15);
      const float x = tag.second.x + 10;
      // The width left after the tag is held at zero or more before the text is cut to it.
      const std::string shown = look::fit(st.text, f, std::max(p.x + w - x, 0.0f));
      const ImVec2 sz = look::text_extent(shown, f);
      look::draw_text(dl, f, ImVec2(x, std::round((tag.first.y + tag.second.y - sz.y) / 2)), look::dim(), shown);
    }

    // Artwork, none in the sideways layout.
    if (!look::sideways()) {
      // A wide picture takes one 160 × 90 box; logos stand side by side in 64-point squares, which
      // is what SameLine is for from the second one on.
      const events_ui::DialogArt art = events_ui::dialog_art(e, pictures);
      if (art.kind == events_ui::DialogArt::Wide) {
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(160, 90));
        app.logo_at(dl, p, ImVec2(p.x + 160, p.y + 90), art.pictures[0], "", app.look.palette);
      } else if (art.kind == events_ui::DialogArt::Logos) {
        for (size_t i = 0; i < art.pictures.size(); ++i) {
          if (i > 0) ImGui::SameLine();
          const ImVec2 p = ImGui::GetCursorScreenPos();
          ImGui::Dummy(ImVec2(64, 64));
          app.logo_at(dl, p, ImVec2(p.x + 64, p.y + 64), art.pictures[i], "", app.look.palette);
        }
      }
    }
    ImGui::Dummy(ImVec2(0, 6 - 8));

    if (channels.empty()) {
      const std::string_view msg =
          "None of your channels carries this event yet. Availability can change close to the start time; "
          "refresh your channel lists if a new channel is missing.";
      look::note_text(msg);
      look::push_font(look::med(15));
      ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
      ImGui::TextUnformatted(msg.data(), msg.data() + msg.size());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      ImGui::PopFont();
    }

    // The channel list: its full height is known before it is drawn, so the area takes exactly
    // what it needs up to the limit.
    std::vector<ImGuiID> nav;
    float list_h = 0;
    {
      const look::Font pf = look::med(12);
      // This sum must follow the same steps as the drawing loop below: 8 points between entries,
      // the button's own height, then 8 more plus the text height for a programme title. Two
      // 40-point buttons, the first with a 14-point title, give 40 + 8 + 14 + 8 + 40 = 110. If one
      // side changes alone, the list scrolls without need or leaves a gap.
      float content = 0;
      std::vector<std::string> labels;
      for (size_t i = 0; i < channels.size(); ++i) {
        labels.push_back(events_ui::watch_label(channels[i]));
        if (i > 0) content += 8;
        content += kit::button_layout(labels.back(), 8, w, 1).h;
        if (!channels[i].programme_title.empty()) content += 8 + look::text_extent(channels[i].programme_title, pf).y;
      }
      list_h = std::min(content, limit);
      if (!channels.empty()) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        // At least one point high, because ImGui reads a child height of 0 as "use the remaining
        // space".
        ImGui::BeginChild("##event-channels", ImVec2(w, std::max(list_h, 1.0f)), false, ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar();
        // ImGui remembers a child window's scroll by its ID, so without this a new event would
        // open at the position where the previous one was left.
        if (first) ImGui::SetScrollY(0);
        for (size_t i = 0; i < channels.size(); ++i) {
          ImGui::PushID(static_cast<int>(i));
          const kit::Outside name = kit::outside(labels[i]);
          const kit::Response r = kit::button_id(name.id, name.words, 8, i == 0, w, 1);
          ImGui::PopID();
          // Buttons are recorded in drawing order, and the arrow handling below steps through them
          // in that order.
          nav.push_back(r.id);
          if (r.clicked) play = channels[i].channel_id;
          if (!channels[i].programme_title.empty()) {
            look::note_text(channels[i].programme_title);
            look::push_font(pf);
            ImGui::PushStyleColor(ImGuiCol_Text, look::faint().vec4());
            ImGui::TextUnformatted(channels[i].programme_title.c_str());
            ImGui::PopStyleColor();
            ImGui::PopFont();
          }
        }
        if (app.shell.tv_layout) apppages::follow_focus();
        ImGuiWindow* lw = ImGui::GetCurrentWindow();
        const ImVec2 vmin = lw->InnerRect.Min, vmax = lw->InnerRect.Max;
        // Both values are in content coordinates. With 300 points of content, a view of 200 and a
        // scroll of 50, the visible bottom is 250 and 50 points remain below, so the mark is
        // drawn; at a scroll of 100 nothing remains and it goes.
        const float content_bottom = lw->ContentSize.y, visible_bottom = lw->Scroll.y + (vmax.y - vmin.y);
        if (events_ui::more_below(content_bottom, visible_bottom)) {
          ImDrawList* ld = ImGui::GetWindowDrawList();
          ld->PushClipRect(vmin, vmax, true);
          more_below_mark(ld, vmin, vmax);
          ld->PopClipRect();
        }
        ImGui::EndChild();
      }
    }

    // The rule also requires a channel, which is what makes `channels.front()` valid in the click
    // branch.
    if (events_ui::remind_shown(e, now, !channels.empty())) {
      const kit::Response r = kit::button_k("Remind Me", 30, false, w, 1);
      nav.push_back(r.id);
      if (r.clicked) remind = channels.front().channel_id;
    }
    const kit::Response c = kit::button_k("Close", look::NO_ICON, false, w, 1);
    nav.push_back(c.id);
    if (c.clicked) close = true;

    // Heights settle over two frames: the fixed part from this frame sizes the next frame's list.
    const float total = ImGui::GetCursorPosY() - 8 - top;
    // Takes off the list height exactly as it was laid out, including the one-point minimum.
    // Otherwise the fixed part would seem to change with the list and the two would keep pushing
    // each other.
    const float fixed_now = total - (channels.empty() ? 0 : std::max(list_h, 1.0f));
    // The half-point tolerance lets the exchange come to rest; a strict comparison could ask for
    // repaints endlessly over rounding.
    if (std::abs(fixed_now - fixed) > 0.5f) {
      ints.SetFloat(key("event-dialog-fixed"), fixed_now);
      gui.repaint();
    }
    const float list_before = ints.GetFloat(key("event-dialog-list-h"), 0);
    ints.SetFloat(key("event-dialog-list-h"), list_h);
    // The first frame may have used the guess or the height left by another event, so a second
    // frame is requested even if nothing seems to have moved.
    if (first || std::abs(list_before - list_h) > 0.5f) gui.repaint();

    // The remote's arrows walk the dialog's buttons and never leave them.
    if (app.shell.tv_layout) {
      const auto f = focus::focused();
      const auto at = f ? std::find(nav.begin(), nav.end(), *f) : nav.end();
      // Arrows are handled here only while one of the dialog's own buttons has the focus. The
      // index stops at both ends: Up on the first button and Down on the last leave it where it
      // is.
      if (at != nav.end()) {
        size_t i = static_cast<size_t>(at - nav.begin());
        if (kit::key_pressed(Key::ArrowDown)) i = std::min(i + 1, nav.size() - 1);
        else if (kit::key_pressed(Key::ArrowUp)) i = i > 0 ? i - 1 : 0;
        focus::lock_arrows(*f, false, true);
        focus::lock_arrows(*f, true, false);
        if (nav[i] != *f) focus::give(nav[i]);
      }
    }

    // A dismissal counts only when no button was pressed in this frame, so a click on a channel is
    // not turned into a plain close.
    if (!close && !play && !remind && kit::modal_dismissed()) close = true;

    // What the buttons asked for.
    closing = close;
    // The channel is looked up again by its id. If the lookup finds nothing, no action follows and
    // the dialog stays open. A request to play is handled before one to remind.
    if (play) {
      if (auto ch = app.live_item(*play)) {
        app.play_channel(gui, *ch);
        closing = true;
      }
    } else if (remind) {
      if (auto ch = app.live_item(*remind)) {
        app.add_reminder(gui, *ch, events_ui::event_programme(e));
        closing = true;
      }
    }
    // Has to run between begin and end, since ImGui closes the popup that is current at the time
    // of the call.
    if (closing) ImGui::CloseCurrentPopup();
  }
  kit::end_dialog(began);
  if (closing) {
    // Emptying this after the dialog has ended makes the next call return early and clear the
    // shown flag.
    app.sports.event_open.reset();
    if (app.shell.tv_layout) mytv::tv_refocus_later(mytv::tv_scrolled());
  }
}

}  // namespace tulvitv::app
