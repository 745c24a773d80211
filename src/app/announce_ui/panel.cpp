// The announcements panel: the list window under the top bar at the right edge, and the reading
// window in the middle of the screen. Opening a message marks its current version read.
#include "app/announce_ui/panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "announce/bell.hpp"
#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/kit/focus.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/controls.hpp"
#include "store/store.hpp"

namespace tulvitv::app::announce_ui {

namespace {

// The look both windows share: the panel fill, corner 6, margin 20, a faint 1-point outline.
void push_frame() {
  // Four style variables and three colours are pushed here, and `pop_frame` pops exactly those
  // counts; change both together or the toolkit's style stacks go out of balance.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  // With no vertical spacing, the distances between blocks come from `gap`; the row list pushes
  // its own 6.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look::Color{105, 105, 105, 36}.vec4());
  // Scrolling children are transparent so that the panel fill shows through.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
}
void pop_frame() {
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(4);
}

constexpr ImGuiWindowFlags kWindow = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoScrollbar;

// One line of text in the layout.
void label(std::string_view text, const look::Font& f, look::Color col) {
  const ImVec2 sz = look::text_extent(text, f);
  // Read before the `Dummy`, which reserves the text's space and moves the cursor on.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(sz.x, sz.y));
  look::draw_text(ImGui::GetWindowDrawList(), f, p, col, text);
}

// Wrapped text `w` wide.
void wrapped(std::string_view text, const look::Font& f, look::Color col, float w) {
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  // The wrap position is an x inside the window, not a width, hence the cursor's x is added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// `cy` is the vertical middle of the line, not its top.
void text_at(ImDrawList* dl, const look::Font& f, float x, float cy, look::Color col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x), std::round(cy - sz.y / 2)), col, t);
}

}  // namespace

}  // namespace tulvitv::app::announce_ui

namespace tulvitv::app {

// Draws both windows anew each frame. Clicks are only noted while a window is being built and
// applied after its `End`. The list comes first, so a message picked there appears in the reading
// window in the same frame.
void App::announcements_ui(Gui& gui) {
  using namespace announce_ui;
  const float sw = gui.screen.width(), sh = gui.screen.height();
  const bool sideways = look::sideways();
  // Once the TV layout's pointer took over, the panel is tapped, not keyed (the frame keeps that
  // flag with Watch TV's state).
  const bool keys = shell.tv_layout && !live.pointer_input;

  if (announce.bell.open) {
    // Seconds, the unit `active` and `unread` are given here, while the store's clock counts
    // milliseconds.
    const int64_t now = store::now_ms() / 1000;
    const auto [busy, failed] = announce.bell.status();
    const std::vector<announce::Announcement> messages = announce::active(store.announce_cache, now);
    const size_t n = announce::unread(store.announce_cache, store.announce_read, now);
    const ListPlace place = list_place(sw, sh, sideways);
    const float w = place.w;
    // The row ids drawn this frame, used below to tell whether the focus is on one of them.
    std::vector<ImGuiID> rows;
    std::optional<announce::Announcement> picked;
    bool closed = false;

    // The pivot (1, 0) pins the window's top-right corner, so a `place.x` of -36 leaves 36 points
    // free at the right edge whatever the window's width.
    ImGui::SetNextWindowPos(ImVec2(gui.screen.max.x + place.x, gui.screen.min.y + place.y), ImGuiCond_Always,
                            ImVec2(1, 0));
    // The width excludes the padding: contents of 520 make a window of 560. The height of 0 leaves
    // that axis to the automatic size.
    ImGui::SetNextWindowContentSize(ImVec2(w, 0));
    push_frame();
    if (ImGui::Begin("Announcements", nullptr, kWindow)) {
      // Header.
      const float x0 = ImGui::GetCursorPosX();
      label("Announcements", look::cond(26), look::text());
      ImGui::SameLine();
      label(count_text(n, messages.size()), look::cond(18), look::faint());
      if (!shell.tv_layout || live.pointer_input) {
        // Measured before drawing so that the button can end flush with the contents' right edge,
        // at `x0 + w`.
        const float bw = kit::button_layout("Close", look::NO_ICON, 0, 1).w;
        ImGui::SameLine();
        ImGui::SetCursorPosX(x0 + w - bw);
        closed = kit::button_k("Close", look::NO_ICON, false, 0, 1).clicked;
      }
      gap(6);
      // Status.
      for (const StatusLine& line : status_lines(busy, failed, messages.empty()))
        label(line.text, look::med(line.size), look::dim());
      // Rows.
      if (!messages.empty()) {
        // Rows are 62 high with 6 between them: three need 3 × 62 + 2 × 6 = 198. The subtraction
        // relies on the list not being empty, as the unsigned size would wrap at zero. The 62 and
        // the 6 must match the row height and the spacing used below.
        const float rows_h = float(messages.size()) * 62 + float(messages.size() - 1) * 6;
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
        ImGui::BeginChild("announce-rows", ImVec2(w, std::min(rows_h, list_max_h(sh, sideways))), false);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (size_t i = 0; i < messages.size(); ++i) {
          const announce::Announcement& m = messages[i];
          // The index keeps the rows' ids apart, since all use the name "row". The id therefore
          // belongs to the position in the list, not to the message.
          ImGui::PushID(static_cast<int>(i));
          const kit::Response r = kit::sense(ImGui::GetID("row"), ImVec2(ImGui::GetContentRegionAvail().x, 62));
          ImGui::PopID();
          rows.push_back(r.id);
          if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
          const bool lit = r.hovered || r.focused;
          const float left = r.min.x, top = r.min.y, right = r.max.x;
          dl->AddRectFilled(r.min, r.max, lit ? look::panel2() : look::bg(), 4);
          if (lit) dl->AddRect(r.min, r.max, look::text(), 4, 0, r.focused ? 2.0f : 1.0f);
          const bool is_unread = !store.announce_read.contains(m.key());
          float tx = left + 14;
          // The title moves to 8 points after the badge, and its fitted width shrinks by the same
          // amount, because `tx` is used for both.
          if (is_unread) tx = kit::bug(dl, ImVec2(left + 14, top + 10), "NEW", look::gold(), look::bg()).second.x + 8;
          const look::Font tf = look::med(18), bf = look::med(14);
          text_at(dl, tf, tx, top + 20, is_unread ? look::text() : look::dim(), look::fit(m.title, tf, right - 40 - tx));
          text_at(dl, bf, left + 14, top + 44, look::dim(), look::fit(first_line(m.body), bf, right - 40 - (left + 14)));
          look::icon(dl, ImVec2(right - 20, (r.min.y + r.max.y) / 2), look::Icon::ChevronRight,
                     lit ? look::text() : look::faint());
          // A focused row is kept in view with 40 points to spare.
          if (r.focused) {
            const float vt = ImGui::GetWindowPos().y, vb = vt + ImGui::GetWindowHeight();
            // Only a row that is partly cut off scrolls the list. With the view's top at 200 and
            // the row's at 190, the row's top less 40 is 150, so the list scrolls back by 50. The
            // toolkit clamps a target beyond either end.
            if (r.min.y < vt || r.max.y > vb) {
              if (r.min.y - 40 < vt) ImGui::SetScrollY(ImGui::GetScrollY() - (vt - (r.min.y - 40)));
              else ImGui::SetScrollY(ImGui::GetScrollY() + (r.max.y + 40 - vb));
            }
          }
          if (r.clicked) picked = m;
        }
        ImGui::EndChild();
        ImGui::PopStyleVar();
        gap(6);
        label(hint_text(live.pointer_input, shell.tv_layout), look::med(13), look::faint());
      }
    }
    // `End` is due whatever `Begin` returned, so it stands outside the condition.
    ImGui::End();
    pop_frame();

    // Closing the list leaves `reading` alone, so an open message stays up.
    if (closed) announce.bell.open = false;
    if (picked) {
      // The key is taken before the move below empties `picked`.
      store.announce_read.insert(picked->key());
      save_store();
      announce.bell.reading = std::move(picked);
    }
    // Gives the first row the focus when no row has it, for instance just after opening. It holds
    // off while a message is being read, since the Done button claims the focus then and the two
    // would pull it back and forth.
    if (keys && !announce.bell.reading && !rows.empty()) {
      auto f = focus::focused();
      if (!f || std::find(rows.begin(), rows.end(), *f) == rows.end()) focus::give(rows.front());
    }
  }

  // Tested apart from `open`: the reading window does not need the list to be showing.
  if (announce.bell.reading) {
    const announce::Announcement m = *announce.bell.reading;
    const float w2 = reading_w(sw);
    // The pivot of one half keeps the window centred as its height follows the message.
    ImGui::SetNextWindowPos(ImVec2((gui.screen.min.x + gui.screen.max.x) / 2, (gui.screen.min.y + gui.screen.max.y) / 2),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowContentSize(ImVec2(w2, 0));
    push_frame();
    bool done = false;
    if (ImGui::Begin("Announcement###announce-reading", nullptr, kWindow)) {
      wrapped(m.title, look::cond(28), look::text(), w2);
      gap(6);
      const look::Font bf = look::med(16);
      look::push_font(bf);
      // Measured with the same font and wrap width as the body is drawn with, so a short text gets
      // a box of its own height. Outside the sideways layout a 200-point body gets 200, and one of
      // 500 gets 360 and scrolls.
      const float body_h = ImGui::CalcTextSize(m.body.c_str(), nullptr, false, w2).y;
      ImGui::PopFont();
      ImGui::BeginChild("announce-body", ImVec2(w2, std::min(body_h, body_max_h(sh, sideways))), false);
      wrapped(m.body, bf, look::text(), w2);
      // The focus is held on Done, so the arrow keys scroll the text, 80 points a press. This must
      // stay before `EndChild`, because the scroll calls act on the current window.
      if (shell.tv_layout) {
        if (kit::key_pressed(Key::ArrowDown)) ImGui::SetScrollY(ImGui::GetScrollY() + 80);
        else if (kit::key_pressed(Key::ArrowUp)) ImGui::SetScrollY(ImGui::GetScrollY() - 80);
      }
      ImGui::EndChild();
      gap(14);
      const kit::Response d = kit::button_k("Done", static_cast<uint8_t>(look::Icon::Tick), true, 0, 1);
      // Repeated each frame, so focus that strays comes back to Done while keys are in use.
      if (keys && !d.focused) focus::give(d.id);
      done = d.clicked;
    }
    ImGui::End();
    pop_frame();
    if (done) announce.bell.reading.reset();
  }
}

}  // namespace tulvitv::app
