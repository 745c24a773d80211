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
#include "app/home/fit.hpp"
#include "app/kit/focus.hpp"
#include "app/home/fonts.hpp"
#include "app/home/icons_paint.hpp"
#include "app/kit/controls.hpp"
#include "store/store.hpp"

namespace tulvitv::app::announce_ui {

namespace {

// The look both windows share: the panel fill, corner 6, margin 20, a faint 1-point outline.
void push_frame() {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, home::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, home::Color{105, 105, 105, 36}.vec4());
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
void label(std::string_view text, const home::Font& f, home::Color col) {
  const ImVec2 sz = home::text_extent(text, f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(sz.x, sz.y));
  home::draw_text(ImGui::GetWindowDrawList(), f, p, col, text);
}

// Wrapped text `w` wide.
void wrapped(std::string_view text, const home::Font& f, home::Color col, float w) {
  home::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

void text_at(ImDrawList* dl, const home::Font& f, float x, float cy, home::Color col, std::string_view t) {
  const ImVec2 sz = home::text_extent(t, f);
  home::draw_text(dl, f, ImVec2(std::round(x), std::round(cy - sz.y / 2)), col, t);
}

}  // namespace

}  // namespace tulvitv::app::announce_ui

namespace tulvitv::app {

void App::announcements_ui(Gui& gui) {
  using namespace announce_ui;
  const float sw = gui.screen.width(), sh = gui.screen.height();
  const bool sideways = home::sideways();
  const bool keys = shell.tv_layout && !live.pointer_input;

  if (announce.bell.open) {
    const int64_t now = store::now_ms() / 1000;
    const auto [busy, failed] = announce.bell.status();
    const std::vector<announce::Announcement> messages = announce::active(store.announce_cache, now);
    const size_t n = announce::unread(store.announce_cache, store.announce_read, now);
    const ListPlace place = list_place(sw, sh, sideways);
    const float w = place.w;
    std::vector<ImGuiID> rows;
    std::optional<announce::Announcement> picked;
    bool closed = false;

    ImGui::SetNextWindowPos(ImVec2(gui.screen.max.x + place.x, gui.screen.min.y + place.y), ImGuiCond_Always,
                            ImVec2(1, 0));
    ImGui::SetNextWindowContentSize(ImVec2(w, 0));
    push_frame();
    if (ImGui::Begin("Announcements", nullptr, kWindow)) {
      // Header.
      const float x0 = ImGui::GetCursorPosX();
      label("Announcements", home::cond(26), home::text());
      ImGui::SameLine();
      label(count_text(n, messages.size()), home::cond(18), home::faint());
      if (!shell.tv_layout || live.pointer_input) {
        const float bw = live::button_layout("Close", home::NO_ICON, 0, 1).w;
        ImGui::SameLine();
        ImGui::SetCursorPosX(x0 + w - bw);
        closed = live::button_k("Close", home::NO_ICON, false, 0, 1).clicked;
      }
      gap(6);
      // Status.
      for (const StatusLine& line : status_lines(busy, failed, messages.empty()))
        label(line.text, home::med(line.size), home::dim());
      // Rows.
      if (!messages.empty()) {
        const float rows_h = float(messages.size()) * 62 + float(messages.size() - 1) * 6;
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
        ImGui::BeginChild("announce-rows", ImVec2(w, std::min(rows_h, list_max_h(sh, sideways))), false);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (size_t i = 0; i < messages.size(); ++i) {
          const announce::Announcement& m = messages[i];
          ImGui::PushID(static_cast<int>(i));
          const live::Response r = live::sense(ImGui::GetID("row"), ImVec2(ImGui::GetContentRegionAvail().x, 62));
          ImGui::PopID();
          rows.push_back(r.id);
          if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
          const bool lit = r.hovered || r.focused;
          const float left = r.min.x, top = r.min.y, right = r.max.x;
          dl->AddRectFilled(r.min, r.max, lit ? home::panel2() : home::bg(), 4);
          if (lit) dl->AddRect(r.min, r.max, home::text(), 4, 0, r.focused ? 2.0f : 1.0f);
          const bool is_unread = !store.announce_read.contains(m.key());
          float tx = left + 14;
          if (is_unread) tx = live::bug(dl, ImVec2(left + 14, top + 10), "NEW", home::gold(), home::bg()).second.x + 8;
          const home::Font tf = home::med(18), bf = home::med(14);
          text_at(dl, tf, tx, top + 20, is_unread ? home::text() : home::dim(), home::fit(m.title, tf, right - 40 - tx));
          text_at(dl, bf, left + 14, top + 44, home::dim(), home::fit(first_line(m.body), bf, right - 40 - (left + 14)));
          home::icon(dl, ImVec2(right - 20, (r.min.y + r.max.y) / 2), home::Icon::ChevronRight,
                     lit ? home::text() : home::faint());
          // A focused row is kept in view with 40 points to spare.
          if (r.focused) {
            const float vt = ImGui::GetWindowPos().y, vb = vt + ImGui::GetWindowHeight();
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
        label(hint_text(live.pointer_input, shell.tv_layout), home::med(13), home::faint());
      }
    }
    ImGui::End();
    pop_frame();

    if (closed) announce.bell.open = false;
    if (picked) {
      store.announce_read.insert(picked->key());
      save_store();
      announce.bell.reading = std::move(picked);
    }
    if (keys && !announce.bell.reading && !rows.empty()) {
      auto f = focus::focused();
      if (!f || std::find(rows.begin(), rows.end(), *f) == rows.end()) focus::give(rows.front());
    }
  }

  if (announce.bell.reading) {
    const announce::Announcement m = *announce.bell.reading;
    const float w2 = reading_w(sw);
    ImGui::SetNextWindowPos(ImVec2((gui.screen.min.x + gui.screen.max.x) / 2, (gui.screen.min.y + gui.screen.max.y) / 2),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowContentSize(ImVec2(w2, 0));
    push_frame();
    bool done = false;
    if (ImGui::Begin("Announcement###announce-reading", nullptr, kWindow)) {
      wrapped(m.title, home::cond(28), home::text(), w2);
      gap(6);
      const home::Font bf = home::med(16);
      home::push_font(bf);
      const float body_h = ImGui::CalcTextSize(m.body.c_str(), nullptr, false, w2).y;
      ImGui::PopFont();
      ImGui::BeginChild("announce-body", ImVec2(w2, std::min(body_h, body_max_h(sh, sideways))), false);
      wrapped(m.body, bf, home::text(), w2);
      if (shell.tv_layout) {
        if (kit::key_pressed(Key::ArrowDown)) ImGui::SetScrollY(ImGui::GetScrollY() + 80);
        else if (kit::key_pressed(Key::ArrowUp)) ImGui::SetScrollY(ImGui::GetScrollY() - 80);
      }
      ImGui::EndChild();
      gap(14);
      const live::Response d = live::button_k("Done", static_cast<uint8_t>(home::Icon::Tick), true, 0, 1);
      if (keys && !d.focused) focus::give(d.id);
      done = d.clicked;
    }
    ImGui::End();
    pop_frame();
    if (done) announce.bell.reading.reset();
  }
}

}  // namespace tulvitv::app
