// The Recordings list's info pane: the selected row's tag, time, title, detail text and buttons.
#include <imgui.h>

#include <algorithm>
#include <cctype>

#include "app/app.hpp"
#include "app/home/fonts.hpp"
#include "app/home/icons_paint.hpp"
#include "app/home/time_format.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/controls.hpp"
#include "app/myrecs/rules.hpp"

namespace tulvitv::app {

namespace {

void wrapped(std::string_view text, const home::Font& f, home::Color col) {
  home::note_text(text);
  home::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string detail(const myrecs::Rec& row) {
  switch (row.from) {
    case myrecs::From::Saved:
      return row.channel + (row.bytes ? "  \xC2\xB7  " + myrecs::gb1(row.bytes) + " GB" : std::string()) +
             "\nKept on this computer.";
    case myrecs::From::Active:
      return row.channel + "\nRecording on this computer. Keep TulviTV open (it can be minimised) until it finishes.";
    case myrecs::From::Schedule:
      if (row.status == localrec::scheduled()) return row.channel + "\nRecords on this computer while TulviTV is open.";
      return row.channel;
  }
  return {};
}

}  // namespace

std::optional<myrecs::Do> App::rec_info_pane(const myrecs::Rec& row, int64_t now, bool wide, float width,
                                             float height) {
  const auto look = live::frame();
  const float outer_w = wide ? width + 28 : ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, look.fill.vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look.stroke.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, look.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, look.stroke_w);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
  const bool open = ImGui::BeginChild("##recs-info", ImVec2(outer_w, std::max(height, 60.0f)), true);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  std::optional<myrecs::Do> out;
  if (open) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 0));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The header strip: the tag, then day and time.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const auto [tmin, tmax] =
        row.from == myrecs::From::Active
            ? live::bug(dl, at, "RECORDING", live::RECORD_RED, home::text())
            : live::bug(dl, at, upper(row.status), home::panel2(), home::dim());
    const home::Font when_f = home::cond(16);
    const std::string when = day_label(row.start, now) + " " + fmt_time(row.start);
    const ImVec2 wsz = home::text_extent(when, when_f);
    home::draw_text(dl, when_f, ImVec2(tmax.x + 8, (tmin.y + tmax.y - wsz.y) / 2), home::dim(), when);
    ImGui::Dummy(ImVec2(1, 24));
    ImGui::Dummy(ImVec2(1, 6));
    wrapped(row.title, home::cond(28), home::text());
    ImGui::Dummy(ImVec2(1, 4));
    wrapped(detail(row), home::med(14), home::dim());
    ImGui::Dummy(ImVec2(1, 14));
    ImGui::PopStyleVar();
    out = recording_info(row, wide);
  }
  ImGui::EndChild();
  return out;
}

std::optional<myrecs::Do> App::recording_info(const myrecs::Rec& row, bool wide) {
  const auto acts = row.actions(recs.rec_confirm);
  std::optional<myrecs::Do> out;
  const bool in_row = !wide || home::SIDEWAYS;
  const float avail = ImGui::GetContentRegionAvail().x;
  const size_t n = acts.size();
  const float each = in_row ? (avail - static_cast<float>(n - 1) * 10) / static_cast<float>(n) : avail;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 10));
  for (size_t i = 0; i < n; ++i) {
    std::string label = acts[i].first;
    while (label.ends_with("\xE2\x80\xA6")) label.resize(label.size() - 3);
    if (in_row && i > 0) ImGui::SameLine();
    const bool play = acts[i].second == myrecs::Do::Play;
    ImGui::PushID(static_cast<int>(i));
    if (live::button_k(label, play ? 8 : home::NO_ICON, play, each, 1).clicked) out = acts[i].second;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  if (recs.rec_confirm && row.from == myrecs::From::Saved) {
    wrapped("Press Confirm Delete to remove this recording permanently.", home::med(14), home::text());
  }
  return out;
}

}  // namespace tulvitv::app
