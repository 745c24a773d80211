// The control bar of the watching screen: the top bar (back, picture, title, tag, programme on
// now, the grid's hint), the bottom bar (the seek row, the left and right groups of controls),
// the tip or hint, and the open option list. Presses append actions; nothing changes here.
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/myrecs/myrecs.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/look/time_format.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/controls.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "app/watch/area.hpp"
#include "store/store.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app {

namespace watch {

// A width of 0, which draw_row passes on its first frame, gives 1. With 332 available, a row of
// 400 gets 0.83, while one of 800 would need 0.415 and stops at 0.5, so it still comes out 400
// wide.
float row_scale(float natural, float avail) {
  return natural > avail ? std::max(avail / natural, 0.5f) : 1.0f;
}

void tip_of(const kit::Response& r, std::string tip, std::optional<Tip>& slot) {
  // Overwrites what an earlier control left in the slot, so the drawing order decides when one
  // control is hovered and another holds the focus.
  if (r.hovered || r.focused) slot = Tip{std::move(tip), r.min, r.max};
}

}  // namespace watch

namespace {

constexpr ImU32 SOFT = IM_COL32(234, 234, 234, 210);
constexpr ImU32 WHITE = IM_COL32(255, 255, 255, 255);

void label_at(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, const std::string& t) {
  const ImVec2 s = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x), std::round(cy - s.y / 2)), col, t);
}

float text_scale() { return look::TEXT_SIZE; }

}  // namespace

// One control of the bar at the cursor, at scale `scale`.
kit::Response App::draw_control(const watch::Control& c, float scale) {
  std::optional<std::string> caption;
  // The tip text scopes the id, which keeps controls with the same label or icon apart as long as
  // their tips differ.
  ImGui::PushID(c.tip.c_str());
  // Icons 8 and 9 are drawn as selected whatever `selected` says. This applies to labelled
  // buttons; an icon button takes no selected state here.
  kit::Response r = c.icon_button ? kit::icon_button_k(c.icon, c.tip, caption, scale)
                                   : kit::button_k(c.label, c.icon, c.selected || c.icon == 9 || c.icon == 8,
                                                    0, scale);
  ImGui::PopID();
  return r;
}

// The control bar over the picture area [min, max]: top bar, seek row, both groups of
// controls, the tip and the open option list; presses append to `acts`.
void App::watch_controls(Gui& gui, watch::Watch& w, ImVec2 min, ImVec2 max, bool full_window, bool phone_top,
                         std::vector<watch::Act>& acts) {
  if (w.tiles.empty()) return;
  // The channel overlays replace the bars while they are open.
  if (w.menu == watch::Menu::MiniGuide) return mini_guide(w, min, max, acts);
  if (w.menu == watch::Menu::Recent) return recent_strip(w, min, max, acts);
  // One picture in the phone layout: the phone controls instead of the bars.
  if (w.phone && w.single()) return phone_controls(gui, w, min, max, phone_top, acts);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool single = w.single();
  watch::Tile& t = w.current();
  const watch::PlayerState& st = t.video->state();
  const bool portrait = w.portrait;
  const float m = portrait ? 14.0f : 24.0f;
  const float rw = max.x - min.x;
  const float s = text_scale();
  // One slot for the whole bar: Back and both control groups write to it, and it is read after all
  // of them are drawn.
  std::optional<watch::Tip> tip;

  // Facts of this frame.
  watch::BarFacts f;
  f.tv = shell.tv_layout;
  f.phone = w.phone;
  f.portrait = portrait;
  f.full_window = full_window;
  f.skip = watch::skip_secs(store);
  if (auto c = previous_item(w)) f.back_name = c->name;
  std::optional<int64_t> live_id = t.live_id();
  // The channel facts are filled in for a single picture whose channel the catalogue still holds;
  // otherwise they keep their defaults.
  if (single && live_id) {
    f.item = live_item(*live_id);
    if (f.item) {
      f.account = account().has_value();
      f.adult_ok = catalog.unlocked || !(f.item->adult || cat_adult(api::Kind::Live, f.item->category_id));
      // With kids mode on, a channel is not reported as a favourite, even when the stored list
      // holds it.
      f.favourite = !store.kids && std::any_of(store.favorites.begin(), store.favorites.end(), [&](auto& fv) {
        return fv.kind == "Live" && fv.id == *live_id;
      });
    }
  }
  std::optional<api::Programme> on_now;
  if (single && live_id) {
    want_epg(*live_id);
    const int64_t now = store::now_ms() / 1000;
    // Times are in seconds and the stop is exclusive: when one programme ends at the second the
    // next begins, the one that begins is picked. The first match ends the search.
    for (const auto& p : progs(*live_id))
      if (p.start <= now && now < p.stop) {
        on_now = p;
        break;
      }
  }
  f.on_now = on_now.has_value();
  // Not clamped: the value turns negative once the sleep time has passed.
  if (watching.sleep_at) f.sleep_left_ms = *watching.sleep_at - store::now_ms();

  // ---- top bar
  const float top_h = portrait ? 108.0f : 84.0f;
  // Portrait takes 108 instead of 84 because a second line, the programme or the hint, is drawn
  // nearly 80 below the top edge.
  watch::scrim(dl, min, ImVec2(max.x, min.y + top_h), 190, 0);
  {
    // `x` is the running left edge of the top bar. Each piece moves it past itself, and the later
    // ones measure what is left up to `right`, so the order of drawing is also the order of
    // layout.
    float x = min.x + m;
    const float y0 = min.y + 16, cy = min.y + 36, right = max.x - m;
    ImGui::SetCursorScreenPos(ImVec2(x, y0));
    kit::Response b = kit::button_k(w.enlarged ? "All Screens" : "", 31, false, 0, 1.0f);
    watch::tip_of(b, watch::tip_text("Back", "Esc", shell.tv_layout), tip);
    if (b.clicked) acts.push_back(watch::act::Back{});
    x = b.max.x + 8;
    if (single) {
      if (t.req.recent) {
        logo_at(dl, ImVec2(x, cy - 18), ImVec2(x + 56, cy + 18), t.req.recent->icon, t.req.title, look.palette);
        x += 56 + 4;
      } else if (t.req.resume && !t.req.resume->image.empty()) {
        logo_at(dl, ImVec2(x, cy - 20), ImVec2(x + 27, cy + 20), t.req.resume->image, t.req.title, look.palette);
        x += 27 + 4;
      }
    }
    // This equals 20 times the text scale, rounded: a scale of 1.1 gives size 22.
    const look::Font tf{std::round(20 + 20 * (s - 1)), look::Family::Semi};
    std::optional<std::string> note;
    if (single && !t.error && !portrait && !shell.tv_layout) note = watch::picture_note(st.size.first, st.size.second, st.fps);
    const look::Font nf = look::med(15);
    const float note_w = note ? look::text_extent(*note, nf).x + 20 : 0;
    const std::string title = single ? t.req.title : "Multiscreen";
    // Keeps 90 free to the right of the title, or 130 while shuffling, plus the note's width. With
    // `right` at 1256, `x` at 200 and no note, the title gets 966. The floor of 60 leaves a piece
    // of the title even in a crowded bar.
    const float avail = std::max(right - x - (t.shuffle ? 130.0f : 90.0f) - note_w, 60.0f);
    const std::string fitted = look::fit(title, tf, avail);
    label_at(dl, tf, x, cy, WHITE, fitted);
    x += look::text_extent(fitted, tf).x;
    if (single && !t.error) {
      const char* tag = watch::title_tag(t);
      if (tag) {
        auto [a, bmax] = kit::bug(dl, ImVec2(x + 12, cy - 11), tag, look::text(), look::bg());
        // Moves past the gap of 12, the tag and another 12, with the first two rounded together to
        // 1/32 of a point: a tag 41.3 wide gives 53.3125 + 12 = 65.3125.
        x += std::round((bmax.x - a.x + 12) * 32) / 32 + 12;
      }
    }
    if (note) {
      label_at(dl, nf, x + 4, cy, SOFT, *note);
      // `note_w` holds the text plus 20: 4 went before the text, so 16 stay free after it.
      x += note_w;
    }
    if (single && t.req.recent && on_now) {
      const std::string times = fmt::format("{} – {}", fmt_time(on_now->start), fmt_time(on_now->stop));
      const look::Font pf = look::med(portrait ? 17 : 20), timef = look::med(15);
      const float times_w = look::text_extent(times, timef).x;
      if (portrait) {
        // Portrait puts the programme on its own line, so it can use the full width less both
        // margins (2 × 14 = 28), the times and the gap of 10 before them.
        const std::string pt = look::fit(on_now->title, pf, rw - 28 - times_w - 10);
        label_at(dl, pf, min.x + m, min.y + 78, WHITE, pt);
        label_at(dl, timef, min.x + m + look::text_extent(pt, pf).x + 10, min.y + 78, SOFT, times);
      } else if (right - x - times_w - 40 >= 60) {
        // Drawn when the title has at least 60 left. Of the 40 held back, 12 go before the title
        // and 4 before the times, so the line ends at least 24 short of `right`.
        const std::string pt = look::fit(on_now->title, pf, right - x - times_w - 40);
        label_at(dl, pf, x + 12, cy, WHITE, pt);
        label_at(dl, timef, x + 12 + look::text_extent(pt, pf).x + 4, cy, SOFT, times);
      }
    }
    if (!single) {
      const char* hint = w.phone ? "Tap a screen to hear it · double-tap to enlarge it · long-press for its menu"
                         : shell.tv_layout ? "Arrows pick the screen you hear · OK for its buttons · hold OK for its menu"
                                     : "Click a screen to hear it · double-click to enlarge it · right-click for its menu";
      const look::Font hf = look::med(14);
      if (portrait) label_at(dl, hf, min.x + m, min.y + 69 + 8, SOFT, look::fit(hint, hf, rw - 28));
      else label_at(dl, hf, x + 8, cy, SOFT, look::fit(hint, hf, std::max(right - x - 8, 0.0f)));
    }
  }

  // ---- bottom bar
  const bool seek = watch::seekable(w);
  const auto window = watch::live_window(w);
  // The button row needs 80, a seek row adds 44 and the second portrait row 56, so the bar is
  // between 80 and 180 high.
  const float bar_h = (seek || window ? 124.0f : 80.0f) + (portrait ? 56.0f : 0.0f);
  watch::scrim(dl, ImVec2(min.x, max.y - bar_h), max, 0, 210);
  w.controls_top = max.y - bar_h;
  // The top of the uppermost button row. The seek row is placed from it, 44 to 16 above, and so
  // moves up with the extra row in portrait.
  const float y0 = portrait ? max.y - 112 : max.y - 56;
  if (seek || window)
    seek_row(gui, shell.tv_layout, w, ImVec2(min.x + m, y0 - 44), ImVec2(max.x - m, y0 - 16), window, 1.0f, acts);

  const std::vector<watch::Control> left = watch::left_controls(w, f);
  const std::vector<watch::Control> right = watch::right_controls(w, f);
  // Starts as taken unless focus was asked for, so `press` gives it to the first control drawn:
  // the first of the left group, or of the right group when the left is empty.
  bool focus_taken = !w.focus_controls;
  auto press = [&](const watch::Control& c, const kit::Response& r) {
    if (!focus_taken) {
      kit::give_focus(r.id, r.window);
      focus_taken = true;
    }
    watch::tip_of(r, c.tip, tip);
    if (r.clicked) acts.push_back(c.act);
    // Remembers which button carries the options act; its id is known only once it has been drawn.
    if (std::holds_alternative<watch::act::Options>(c.act)) w.options_id = r.id;
  };
  float row_top = max.y - 56;
  if (!portrait) {
    float x = min.x + m;
    for (const auto& c : left) {
      ImGui::SetCursorScreenPos(ImVec2(x, row_top));
      kit::Response r = draw_control(c, 1.0f);
      press(c, r);
      x = r.max.x + 8;
    }
    // Laid out from the right edge inwards, so the first control of the list ends up rightmost.
    float xr = max.x - m;
    for (const auto& c : right) {
      // The cursor needs the left edge, so the width must be known before drawing. It is measured
      // at scale 1, the same scale the control is then drawn at.
      const float cw = c.icon_button ? 40.0f : kit::button_layout(c.label, c.icon, 0, 1.0f).w;
      xr -= cw;
      ImGui::SetCursorScreenPos(ImVec2(xr, row_top));
      kit::Response r = draw_control(c, 1.0f);
      press(c, r);
      xr -= 8;
    }
  } else {
    // Two centred rows, scaled to fit from the widths they had on the last frame.
    ImGuiStorage* mem = ImGui::GetStateStorage();
    const float avail = rw - 2 * m;
    auto draw_row = [&](const std::vector<watch::Control>& cs, float top, const char* key) {
      // These keys are hashed from fixed strings and not from the id stack. Each row has its own
      // pair: the width it used and its width at scale 1.
      const ImGuiID used_key = ImHashStr(key, 0, ImHashStr("foot-row"));
      const ImGuiID nat_key = ImHashStr(key, 0, ImHashStr("foot-nat"));
      // On the first frame the row is taken to fill `avail` and to have no natural width, so it
      // starts at the margin at scale 1; the next frame centres it.
      const float used = mem->GetFloat(used_key, avail), nat = mem->GetFloat(nat_key, 0);
      const float k = watch::row_scale(nat, avail);
      // With `rw` 360 and a row that used 200, the row starts 80 from the left edge. A row wider
      // than `avail` starts at the margin.
      float x = min.x + (rw - std::min(used, avail)) / 2;
      const float x_start = x;
      for (const auto& c : cs) {
        ImGui::SetCursorScreenPos(ImVec2(x, top));
        kit::Response r = draw_control(c, k);
        press(c, r);
        x = r.max.x + 6 * k;
      }
      // Takes off the gap added after the last control, which would push the row off centre.
      const float w_used = cs.empty() ? 0 : x - 6 * k - x_start;
      mem->SetFloat(used_key, w_used);
      // Divided by the scale to get the width at scale 1 back: 332 used at 0.83 is stored as 400.
      // Storing 332 would make the row seem to fit on the next frame, and its scale would jump
      // between 0.83 and 1.
      mem->SetFloat(nat_key, w_used / k);
    };
    // The tip or hint stands 10 above this, so in portrait it must be the upper of the two rows.
    row_top = max.y - 112;
    draw_row(left, max.y - 112, "topmenus");
    draw_row(right, max.y - 56, "menus");
  }
  // The request lasts one frame. It is cleared before `menu_list` runs, because that call may set
  // it again for the next frame.
  w.focus_controls = false;

  // ---- tip or hint
  const look::Font tipf{std::round(14 + 14 * (s - 1)), look::Family::Semi};
  // The menu hint waits while the multiscreen picker is up over the controls.
  if (tip) {
    const ImVec2 ts = look::text_extent(tip->text, tipf);
    float cx = (tip->min.x + tip->max.x) / 2;
    // Keeps the tip 8 inside the picture area: with the area from 0 to 360, a tip 100 wide for a
    // button centred on 30 is moved to 58.
    cx = std::clamp(cx, min.x + 8 + ts.x / 2, max.x - 8 - ts.x / 2);
    // A tip stands by its own control: above the button row, or under a control of the top bar
    // (Back), whose tip above the row would read as the name of the button beneath it.
    const bool top_bar = tip->max.y <= min.y + top_h;
    const float cy = top_bar ? tip->max.y + 10 : row_top - 10;
    const ImVec2 a(cx - ts.x / 2 - 8, cy - ts.y / 2 - 1), b(cx + ts.x / 2 + 8, cy + ts.y / 2 + 1);
    dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, 220), 4);
    label_at(dl, tipf, cx - ts.x / 2, cy, WHITE, tip->text);
  } else if (single && shell.tv_layout && t.req.recent && !multi.ms_pick && !focus::focused()) {
    const std::string hint = w.phone ? "Long-press the screen for this channel's menu" : "Hold OK for this channel's menu";
    if (portrait) {
      const std::string h = look::fit(hint, tipf, rw - 28);
      label_at(dl, tipf, min.x + (rw - look::text_extent(h, tipf).x) / 2, row_top - 10, WHITE, h);
    } else {
      label_at(dl, tipf, min.x + m + 8, row_top - 10, WHITE, hint);
    }
  }

  // ---- the open option list: a window of its own in front of this one, so that where the tip
  // of its button reaches up into it, the list lies over the tip.
  if (w.menu && *w.menu != watch::Menu::Recent && *w.menu != watch::Menu::MiniGuide) {
    const bool rec = *w.menu == watch::Menu::Record;
    const float width = portrait ? std::min(320.0f, rw - 50) : 320.0f;
    // The anchor lies 16 below the top edge of the bottom bar, and the pivot is a lower corner, so
    // the list grows upwards: from the left margin for Record, from the right margin for the
    // others.
    const ImVec2 anchor(rec ? min.x + m : max.x - m, max.y - (bar_h - 16));
    menu_list(gui, w, rec ? ImVec2(0, 1) : ImVec2(1, 1), anchor, width, acts);
  }
}

// The open option list, its `pivot` corner at `anchor`, `width` wide.
void App::menu_list(Gui& gui, watch::Watch& w, ImVec2 pivot, ImVec2 anchor, float width,
                    std::vector<watch::Act>& acts) {
  if (!w.menu || w.tiles.empty()) return;
  const watch::Menu menu = *w.menu;
  // Taken once, so the focus is set on the frame the list opens and the user can move it
  // afterwards.
  const bool focus_first = std::exchange(w.focus_menu, false);
  watch::Tile& t = w.current();
  watch::MenuFacts mf;
  if (menu == watch::Menu::Audio) mf.tracks = t.video->tracks("audio");
  if (menu == watch::Menu::Subtitles) mf.tracks = t.video->tracks("sub");
  mf.picture = store.picture;
  mf.speed = store.speed;
  mf.audio_delay_ms = store.audio_delay_ms;
  mf.sleep_at = watching.sleep_at;
  mf.now_ms = store::now_ms();
  if (t.req.recent && !t.was_seekable) {
    const NowNext nn = now_next(t.req.recent->stream_id);
    // Programme times are in seconds and the menu works in milliseconds. Without a programme that
    // has already started, `show_stop_ms` stays unset.
    if (nn.now && nn.now->start * 1000 <= mf.now_ms) mf.show_stop_ms = nn.now->stop * 1000;
  }
  const watch::MenuView v = watch::menu_view(menu, mf);

  ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, pivot);
  // The extra 20 is the window padding on both sides, which leaves `width` for the content; a
  // height of 0 lets ImGui fit it.
  ImGui::SetNextWindowSize(ImVec2(width + 20, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 10));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  bool took = false;
  if (ImGui::Begin("watch-options-list", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (look::SIDEWAYS) ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 13));
    const look::Font tf = look::cond(20);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    look::draw_text(dl, tf, p, look::text(), v.title);
    // An empty title is measured as a space, so its line keeps its height.
    ImGui::Dummy(ImVec2(width, look::text_extent(v.title.empty() ? " " : v.title, tf).y));
    // In the sideways layout the rows (46 points each) scroll in an area that keeps the list on
    // the screen; it is as tall as they were in the last frame, up to the cap.
    const ImGuiID rows_h_key = ImGui::GetID("rows-height");
    if (look::SIDEWAYS) {
      const float cap = watch::list_rows_cap(gui.screen.height(), anchor.y, pivot.y);
      // Read from the outer window's storage, before the child begins. The first frame has no
      // stored height and uses the cap.
      const float natural = ImGui::GetStateStorage()->GetFloat(rows_h_key, cap);
      ImGui::BeginChild("rows", ImVec2(width, std::min(natural, cap)), false, ImGuiWindowFlags_NoBackground);
      // The child has its own draw list. Text put into the outer one would not be clipped to the
      // scrolling area.
      dl = ImGui::GetWindowDrawList();
    }
    if (v.heading) {
      const ImVec2 hp = ImGui::GetCursorScreenPos();
      look::draw_text(dl, look::med(14), hp, look::dim(), *v.heading);
      ImGui::Dummy(ImVec2(width, look::text_extent(*v.heading, look::med(14)).y));
    }
    for (size_t i = 0; i < v.rows.size(); ++i) {
      const auto& row = v.rows[i];
      // The index keeps rows with the same title apart.
      ImGui::PushID(static_cast<int>(i));
      kit::Response r = settings_ui::option_row(row.title, row.second, row.marked);
      ImGui::PopID();
      if (focus_first && !took) {
        kit::give_focus(r.id, r.window);
        took = true;
      }
      if (r.clicked) acts.push_back(row.act);
    }
    if (v.message) {
      const ImVec2 mp = ImGui::GetCursorScreenPos();
      look::draw_text(dl, look::med(14), mp, look::faint(), *v.message);
      ImGui::Dummy(ImVec2(width, look::text_extent(*v.message, look::med(14)).y));
    }
    if (v.timing) {
      // ImGui adds the item spacing after the dummy, so it is taken off first: a spacing of 3
      // leaves a dummy of 5, and 8 in all.
      ImGui::Dummy(ImVec2(width, 8 - ImGui::GetStyle().ItemSpacing.y));
      ImVec2 tp = ImGui::GetCursorScreenPos();
      look::draw_text(dl, look::med(15), tp, look::text(), "Sound timing");
      ImGui::Dummy(ImVec2(width, look::text_extent("Sound timing", look::med(15)).y));
      tp = ImGui::GetCursorScreenPos();
      look::draw_text(dl, look::med(14), tp, look::dim(), v.timing_words);
      ImGui::Dummy(ImVec2(width, look::text_extent(v.timing_words, look::med(14)).y));
      // The act carries a change, not a new value; Reset therefore sends the current delay
      // negated, -150 for a delay of 150.
      if (kit::button("Earlier", look::NO_ICON, false, 0).clicked) acts.push_back(watch::act::AudioDelay{-50});
      // This asks about the item submitted last, so it has to follow its button directly.
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("If the sound comes after the lips move");
      ImGui::SameLine();
      if (kit::button("Later", look::NO_ICON, false, 0).clicked) acts.push_back(watch::act::AudioDelay{50});
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("If the sound comes before the lips move");
      if (v.reset) {
        ImGui::SameLine();
        if (kit::button("Reset", look::NO_ICON, false, 0).clicked)
          acts.push_back(watch::act::AudioDelay{-store.audio_delay_ms});
      }
    }
    if (menu == watch::Menu::Record && t.req.recent) {
      // The record sub-menu of the channel on screen; a pick starts the capture and closes it.
      if (auto ch = live_item(t.req.recent->stream_id)) {
        if (focus_first && !took) {
          // `record_entries` returns no widget to give the focus to, so ImGui is told beforehand
          // to focus the next one submitted.
          ImGui::SetKeyboardFocusHere();
          took = true;
        }
        if (myrecs::record_entries(*this, gui, *ch)) w.menu.reset();
      }
    }
    if (look::SIDEWAYS) {
      // Measured before EndChild, while the cursor still belongs to the child; the spacing after
      // the last row is not part of the height.
      const float used = std::max(0.0f, ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
      ImGui::EndChild();
      ImGuiStorage* st = ImGui::GetStateStorage();
      // The fallback of -1 makes the first measurement count as a change. Differences up to half a
      // point are ignored, so that rounding does not keep asking for new frames.
      if (std::abs(st->GetFloat(rows_h_key, -1) - used) > 0.5f) {
        st->SetFloat(rows_h_key, used);
        kit::want_frame(0);
      }
      ImGui::PopStyleVar();
    }
  }
  // ImGui needs End even when Begin returned false, so it and the pops stand outside the block.
  // The sideways spacing is popped inside, where it was pushed.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  // Nothing in the list could take the focus, so it goes back to the control bar, whose first
  // control takes it when the bar is next drawn.
  if (focus_first && !took) w.focus_controls = true;
}

}  // namespace tulvitv::app
