// The Recordings list's info pane: the selected row's tag, time, title, detail text and buttons.
#include <imgui.h>

#include <algorithm>
#include <cctype>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/time_format.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/controls.hpp"
#include "app/myrecs/rules.hpp"

namespace tulvitv::app {

namespace {

// The text goes to ImGui as a begin and end pointer, so the view needs no terminating zero and a
// percent sign in a title is not read as a format. Wrap position 0 wraps at the right edge of the
// content region.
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

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Builds the text under the title: the channel, then a sentence on its own line that depends on
// the row's source. A size of 0 is left out; 2,340,000,000 bytes adds "2.3 GB" after a dot.
std::string detail(const myrecs::Rec& row) {
  switch (row.from) {
    case myrecs::From::Saved:
      return row.channel + (row.bytes ? "  \xC2\xB7  " + myrecs::gb1(row.bytes) + " GB" : std::string()) +
             "\nKept on this computer.";
    case myrecs::From::Active:
      return row.channel + "\nRecording on this computer. Keep TulviTV open (it can be minimised) until it finishes.";
    case myrecs::From::Schedule:
      // A schedule in any other status shows the channel alone, since the promise to record no
      // longer applies.
      if (row.status == localrec::scheduled()) return row.channel + "\nRecords on this computer while TulviTV is open.";
      return row.channel;
  }
  return {};
}

}  // namespace

// Draws the pane and returns the button pressed this frame, if one was; rec_list carries it out.
// When `wide`, `width` is the inner width and the 14-px padding on both sides is added back;
// otherwise `width` is ignored and the pane fills the row.
std::optional<myrecs::Do> App::rec_info_pane(const myrecs::Rec& row, int64_t now, bool wide, float width,
                                             float height) {
  const auto look = kit::frame();
  const float outer_w = wide ? width + 28 : ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, look.fill.vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look.stroke.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, look.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, look.stroke_w);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
  const bool open = ImGui::BeginChild("##recs-info", ImVec2(outer_w, std::max(height, 60.0f)), true);
  // BeginChild has already read these styles, so they come off here and do not reach the pane's
  // contents. EndChild below must run even when BeginChild returned false.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  std::optional<myrecs::Do> out;
  if (open) {
    // With no vertical spacing, the Dummy heights below are the exact gaps between the blocks.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 0));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The header strip: the tag, then day and time.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const auto [tmin, tmax] =
        row.from == myrecs::From::Active
            ? kit::bug(dl, at, "RECORDING", kit::RECORD_RED, look::text())
            : kit::bug(dl, at, upper(row.status), look::panel2(), look::dim());
    const look::Font when_f = look::cond(16);
    const std::string when = day_label(row.start, now) + " " + fmt_time(row.start);
    const ImVec2 wsz = look::text_extent(when, when_f);
    look::draw_text(dl, when_f, ImVec2(tmax.x + 8, (tmin.y + tmax.y - wsz.y) / 2), look::dim(), when);
    // The tag and time are painted straight on the draw list, which does not move the cursor, so
    // this reserves their 24 px.
    ImGui::Dummy(ImVec2(1, 24));
    ImGui::Dummy(ImVec2(1, 6));
    wrapped(row.title, look::cond(28), look::text());
    ImGui::Dummy(ImVec2(1, 4));
    wrapped(detail(row), look::med(14), look::dim());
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
  const bool in_row = !wide || look::SIDEWAYS;
  const float avail = ImGui::GetContentRegionAvail().x;
  const size_t n = acts.size();
  // Buttons side by side share the width less the 10-px gaps: 252 px and two buttons give (252 -
  // 10) / 2 = 121 each. Stacked buttons take the full width.
  const float each = in_row ? (avail - static_cast<float>(n - 1) * 10) / static_cast<float>(n) : avail;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 10));
  for (size_t i = 0; i < n; ++i) {
    // The loop below cuts a trailing ellipsis, three bytes in UTF-8, so "Delete…" reads "Delete"
    // here while the row's context menu keeps it.
    std::string label = acts[i].first;
    while (label.ends_with("\xE2\x80\xA6")) label.resize(label.size() - 3);
    if (in_row && i > 0) ImGui::SameLine();
    const bool play = acts[i].second == myrecs::Do::Play;
    ImGui::PushID(static_cast<int>(i));
    if (kit::button_k(label, play ? 8 : look::NO_ICON, play, each, 1).clicked) out = acts[i].second;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  if (recs.rec_confirm && row.from == myrecs::From::Saved) {
    wrapped("Press Confirm Delete to remove this recording permanently.", look::med(14), look::text());
  }
  return out;
}

}  // namespace tulvitv::app
