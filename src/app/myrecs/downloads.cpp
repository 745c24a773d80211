// The two faces of the download queue: the modal download dialog (pick episodes, wait for the
// probe, confirm the size) and the Downloads list with its expandable rows.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

#include "app/kit/dialog.hpp"
#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/myrecs/myrecs.hpp"
#include "localrec/storage.hpp"

namespace tulvitv::app::myrecs {

namespace {

// Draws the download dialog and the download list in immediate mode, with the queue object holding
// what must last between frames. Its dialog value decides which page the modal shows: picking
// episodes, waiting, or confirming. The pages report clicks through a small result struct, and
// download_dialog acts on them after the popup has ended. The list filters records by owner,
// groups episodes by season and hands each record to download_row, which changes the queue
// directly or returns a playback request. That request reaches the parental gate through
// App::play_local.
constexpr const char* MODAL = "##download-dialog";

// The text goes to the toolkit as a begin and end pointer, so the view needs no terminating zero
// and a percent sign in a title is not read as a format. Wrap position 0 means the window's right
// edge.
void label(std::string_view text, look::Color col, const look::Font& f, bool wrap = true) {
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  if (wrap) ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// "WAITING_NETWORK" → "waiting network".
std::string state_text(std::string_view state) {
  std::string s(state);
  // The cast to unsigned char matters because tolower is undefined for negative char values.
  for (char& c : s) c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A plain selectable line that the focus manager knows.
bool line(const std::string& text, bool selected) {
  look::note_text(text);
  const bool clicked = kit::selectable(text, selected);
  focus::item();
  return clicked;
}

// What one frame of the dialog asks for.
struct Asked {
  // Both close and admit end the popup; offer leaves it open, so the queue can move the same
  // dialog on to another page.
  bool close = false;
  std::optional<std::vector<localrec::Download>> admit;
  std::optional<std::vector<localrec::Want>> offer;
  ImGuiID first = 0;  // where the remote's focus starts
};

// Ticks live in p.selected as season and episode pairs, so they survive from frame to frame while
// this function only draws them and changes them on clicks.
void pick_content(localrec::Downloads& dl, localrec::Pick& p, float w, Asked& out) {
  label(p.title, look::text(), look::cond(26));
  label("Choose season / episodes", look::dim(), look::med(15));
  // The seasons scroll inside a box of at most 360 points so that long series fit the modal.
  const ImGuiStyle& st = ImGui::GetStyle();
  const float line_h = ImGui::GetTextLineHeight() + st.ItemSpacing.y;
  const float head_h = ImGui::GetFrameHeight() + st.ItemSpacing.y;
  float want_h = st.WindowPadding.y;
  // A season without episodes still needs one line for its message, hence the minimum of 1. With a
  // 30 point heading and 20 point lines, a season of 3 episodes adds 90 and an empty one adds 50.
  for (const auto& [season, wants] : p.seasons) want_h += head_h + line_h * static_cast<float>(std::max<size_t>(wants.size(), 1));
  ImGui::BeginChild("##seasons", ImVec2(w, std::min(want_h, 360.0f)), false, ImGuiWindowFlags_NavFlattened);
  for (const auto& [season, wants] : p.seasons) {
    // Seasons repeat the same button and episode labels, so the season number, and further down
    // the episode number, keep their widget ids apart.
    ImGui::PushID(static_cast<int>(season));
    ImGui::AlignTextToFramePadding();
    // Left unwrapped because the full season button follows on the same line.
    label("Season " + std::to_string(season), look::text(), look::med(17), false);
    if (!wants.empty()) {
      ImGui::SameLine(0, 12);
      if (ImGui::SmallButton("Select Full Season"))
        for (const auto& wt : wants) p.selected.insert({wt.season, wt.episode});
      focus::item();
      // Keeps the first season button as the starting focus. If no season has episodes, the Done
      // button below takes that role.
      if (!out.first) out.first = ImGui::GetItemID();
    } else {
      label("No episodes available for this season.", look::dim(), look::med(15));
    }
    for (const auto& wt : wants) {
      ImGui::PushID(static_cast<int>(wt.episode));
      const std::pair key{wt.season, wt.episode};
      const bool on = p.selected.contains(key);
      const std::string text = (on ? "\xE2\x9C\x93 Episode " : "Episode ") + std::to_string(wt.episode);
      if (line(text, on)) {
        if (on) p.selected.erase(key);
        else p.selected.insert(key);
      }
      ImGui::PopID();
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
  if (kit::button_k("Clear Selection", look::NO_ICON, false, 0, 1).clicked) p.selected.clear();
  ImGui::SameLine(0, 8);
  const std::string check = "Check Space for " + std::to_string(p.selected.size()) + " Episode(s)";
  if (kit::button_k(check, look::NO_ICON, true, 0, 1).clicked) {
    if (p.selected.empty()) {
      dl.notice = "Choose at least one season first.";
    } else {
      // The selection holds just number pairs, so the full records are collected again from
      // p.seasons. This also puts them in the order of the list, whatever order they were ticked
      // in.
      std::vector<localrec::Want> chosen;
      for (const auto& [season, wants] : p.seasons)
        for (const auto& wt : wants)
          if (p.selected.contains({wt.season, wt.episode})) chosen.push_back(wt);
      out.offer = std::move(chosen);
    }
  }
  ImGui::SameLine(0, 8);
  const kit::Response done = kit::button_k("Done", look::NO_ICON, false, 0, 1);
  if (done.clicked) out.close = true;
  if (!out.first) out.first = done.id;
  if (!dl.notice.empty()) label(dl.notice, look::text(), look::med(15));
}

void confirm_content(const localrec::Confirm& c, Asked& out) {
  label("Download", look::text(), look::cond(26));
  label(localrec::summary_line(c.records), look::text(), look::med(16));
  label("Keeps at least 1 GB or 5% free. Existing downloads are never deleted automatically.", look::dim(),
        look::med(14));
  ImGui::Dummy(ImVec2(0, 4));
  const kit::Response go = kit::button_k("Download", look::NO_ICON, true, 0, 1);
  // The records are copied here, because the dialog that owns them is reset before they are
  // admitted.
  if (go.clicked) out.admit = c.records;
  out.first = go.id;
  ImGui::SameLine(0, 8);
  if (kit::button_k("Cancel", look::NO_ICON, false, 0, 1).clicked) out.close = true;
}

}  // namespace

// Runs each frame, also with no dialog open, since it still has to hand over a pending message,
// return the focus and close a leftover popup. The returned text is what the caller shows as a
// toast. The toolkit's popup follows dl.dialog: it is opened when a dialog value appears and
// closed when that value is gone.
std::optional<std::string> download_dialog(localrec::Downloads& dl, const std::optional<api::Account>& account,
                                           bool tv_layout) {
  std::optional<std::string> answer = dl.take_pending();
  // The widget that held the focus when the dialog opened gets it back when it closes, in the
  // frame after (the toolkit puts its own focus back when a popup closes).
  static const ImGuiID opener_key = ImHashStr("download-dialog-opener");
  static const ImGuiID return_key = ImHashStr("download-dialog-return");
  ImGuiStorage& mem = kit::mem().ints;
  // Zero means nothing to return. The entry is cleared before use so the focus is given back once,
  // and the check covers an opener that is no longer on screen.
  if (const auto back = static_cast<ImGuiID>(mem.GetInt(return_key, 0))) {
    mem.SetInt(return_key, 0);
    if (focus::known(back)) focus::give(back);
  }
  // Moves the remembered opener into the slot read at the top of the next call, and asks for a
  // frame so that this call happens without waiting for input.
  auto give_back = [&] {
    mem.SetInt(return_key, mem.GetInt(opener_key, 0));
    mem.SetInt(opener_key, 0);
    kit::want_frame(0);
  };
  // CloseCurrentPopup acts on the popup being drawn, so the modal has to be begun once more just
  // to close it.
  if (!dl.dialog) {
    // A dialog closed from outside (a probe message) leaves no popup behind to hold the keys.
    if (ImGui::IsPopupOpen(MODAL) && ImGui::BeginPopupModal(MODAL, nullptr, ImGuiWindowFlags_NoTitleBar)) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      give_back();
    }
    return answer;
  }
  if (!ImGui::IsPopupOpen(MODAL)) {
    // The focus is read before OpenPopup, while it still belongs to the widget behind the dialog.
    // This runs on opening, not on later frames, which would record a widget of the dialog itself.
    mem.SetInt(opener_key, static_cast<int>(focus::focused().value_or(0)));
    ImGui::OpenPopup(MODAL);
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float content_w = std::min(vp->Size.x - 68, 460.0f);
  // Requests are gathered here instead of being carried out at once: the page functions hold
  // references into dl.dialog, and resetting it while they draw would leave those dangling.
  Asked asked;
  const bool began = kit::begin_dialog(MODAL, vp->Pos, vp->Size, content_w);
  if (began) {
    if (auto* p = std::get_if<localrec::Pick>(&*dl.dialog)) {
      pick_content(dl, *p, content_w, asked);
    } else if (std::holds_alternative<localrec::Preparing>(*dl.dialog)) {
      label("Download", look::text(), look::cond(26));
      label("Checking sources and space\xE2\x80\xA6", look::dim(), look::med(15));
    } else {
      confirm_content(std::get<localrec::Confirm>(*dl.dialog), asked);
    }
    // A button that already closed or confirmed in this frame takes precedence over a dismissal.
    if (!asked.close && !asked.admit && kit::modal_dismissed()) {
      asked.close = true;
      // The Escape that closed the dialog goes no further (the screen's Back would take it too).
      kit::consume_key(Key::Escape);
    }
    // The remote's focus never wanders behind the dialog: it starts on the dialog's first widget.
    if (tv_layout && !asked.close) {
      ImGuiWindow* win = ImGui::GetCurrentWindow();
      const auto f = focus::focused();
      const auto r = f ? focus::where(*f) : std::nullopt;
      // Focus moves when it has no known place or its rectangle is not fully inside the dialog.
      // The waiting page sets no first widget, so the focus is left alone there.
      if (asked.first && (!r || !win->Rect().Contains(ImRect(r->first, r->second)))) focus::give(asked.first);
    }
    if (asked.close || asked.admit) ImGui::CloseCurrentPopup();
  }
  // Called whether or not the dialog began, with the flag telling it which case applies.
  kit::end_dialog(began);
  if (began && (asked.close || asked.admit)) give_back();
  if (asked.admit) {
    // The dialog is cleared before admit runs, so clearing it afterwards cannot wipe anything that
    // admit sets.
    dl.dialog.reset();
    answer = dl.admit(std::move(*asked.admit));
  } else if (asked.close) {
    dl.dialog.reset();
  }
  // Checking space needs a signed-in account; without one the chosen episodes are not passed on.
  if (asked.offer && account)
    if (auto said = dl.offer(*account, std::move(*asked.offer))) answer = std::move(said);
  return answer;
}

// Draws one record and, when it is the open row, its buttons. The queue stores a single open id,
// so opening one row closes the previous one. A value comes back just in the frame in which Play
// Offline is clicked and the file exists.
std::optional<localrec::Play> download_row(localrec::Downloads& dl, const localrec::Download& d, bool adult_ok,
                                           look::Color text_colour) {
  std::optional<localrec::Play> play;
  // A hidden row shows the locked title and refuses to open. If it was already open when the lock
  // came back, its buttons disappear as well, because they are drawn under the same test.
  const bool hidden = d.adult && !adult_ok;
  const std::string title = hidden ? std::string(kLockedTitle) : d.title;
  const bool open = dl.open_row == d.id;
  // Remembers the open row and the delete step before any click, for the comparison at the end
  // that decides on a repaint.
  const auto was = std::pair(dl.open_row, dl.delete_armed);
  kit::push_outside(d.id);
  if (line(title + " \xC2\xB7 " + state_text(d.state) + " \xC2\xB7 " + localrec::size_text(d.downloaded), open)) {
    if (hidden) {
      dl.notice = "Unlock parental controls first";
    } else {
      // Clicking any unlocked row also drops a half-finished delete, so the confirmation cannot
      // carry over to another record.
      dl.open_row = d.id;
      dl.delete_armed = false;
    }
  }
  if (open && !hidden) {
    ImGui::Indent(16);
    if (d.state == "COMPLETE") {
      if (kit::button_k("Play Offline", 8, true, 0, 1).clicked) {
        const auto file = localrec::file_of(dl.root(), d);
        // With an error code the check does not throw; a path that cannot be examined is reported
        // as missing.
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) dl.notice = "Download file is missing; download it again";
        else play = localrec::Play{file.string(), d.title, "Downloads \xE2\x80\x94 this device", d.adult};
      }
    } else {
      label("Resume/retry restarts this item safely. Completed episodes are kept.", text_colour, look::med(13));
      // Waiting and running items can be paused. Every other unfinished state, including ones not
      // named here, gets the retry button.
      if (d.state == "QUEUED" || d.state == "WAITING_NETWORK" || d.state == "RUNNING") {
        if (kit::button_k("Pause", look::NO_ICON, false, 0, 1).clicked) dl.pause(d.id);
      } else if (kit::button_k("Resume / Retry", look::NO_ICON, false, 0, 1).clicked) {
        dl.resume(d.id);
      }
    }
    if (dl.delete_armed) label("Only this device's downloaded copy is removed.", text_colour, look::med(13));
    // Deleting takes two clicks: the first arms it and the next one, on the renamed button,
    // removes the record. The value is read before the button so that label and action agree
    // within the frame.
    const bool armed = dl.delete_armed;
    if (kit::button_k(armed ? "Confirm Delete" : "Delete Download", look::NO_ICON, false, 0, 1).clicked) {
      if (armed) dl.delete_(d.id);
      else dl.delete_armed = true;
    }
    ImGui::SameLine(0, 8);
    if (kit::button_k("Close", look::NO_ICON, false, 0, 1).clicked) {
      dl.open_row.reset();
      dl.delete_armed = false;
    }
    ImGui::Unindent(16);
  }
  ImGui::PopID();
  // The row was drawn as it was before the click: the window sleeps until the next input, so
  // the opened (or closed) row needs a frame of its own.
  if (std::pair(dl.open_row, dl.delete_armed) != was) request_repaint();
  return play;
}

// Builds a fresh snapshot of the signed-in owner's records each frame and draws from that. A row
// that pauses or deletes something therefore cannot shift the indexes or references used by the
// loops below.
std::optional<localrec::Play> downloads_ui(localrec::Downloads& dl, const std::optional<api::Account>& account,
                                           bool adult_ok, look::Color text_colour) {
  // Nobody signed in: an owner no record has.
  const std::string who = account ? localrec::owner(*account) : std::string();
  std::vector<localrec::Download> mine;
  for (auto& d : dl.list())
    if (!who.empty() && d.owner == who) mine.push_back(std::move(d));
  const localrec::DiskFigures disk = dl.figures();
  uint64_t got = 0;
  for (const auto& d : mine) got += d.downloaded;
  label(localrec::size_text(got) + " downloaded \xC2\xB7 " + localrec::size_text(disk.free) + " free", text_colour, look::med(15));
  label("Downloads run while TulviTV is open on this computer.", text_colour, look::med(15));
  // While the dialog is open the notice is left to its picking page, so it does not appear twice.
  if (!dl.notice.empty() && !dl.dialog) label(dl.notice, look::text(), look::med(15));
  if (mine.empty()) {
    label("No downloads yet. Open a movie or series and choose Download.", text_colour, look::med(15));
    return std::nullopt;
  }
  std::optional<localrec::Play> play;
  // An episode joins the group of its series and season, drawn where its first record stands.
  using Group = std::tuple<std::string, int64_t, int64_t>;
  auto group_of = [](const localrec::Download& d) { return Group{d.source, d.content, d.season}; };
  // Totals are counted before drawing because a season's heading comes ahead of its rows. One
  // finished episode out of three reads "1/3 downloaded".
  std::map<Group, std::pair<size_t, size_t>> counts;  // complete, all
  for (const auto& d : mine)
    if (d.source == "episode") {
      auto& c = counts[group_of(d)];
      c.first += d.state == "COMPLETE";
      ++c.second;
    }
  std::set<Group> drawn;
  for (size_t i = 0; i < mine.size(); ++i) {
    const auto& d = mine[i];
    if (d.source != "episode") {
      if (auto p = download_row(dl, d, adult_ok, text_colour)) play = std::move(p);
      continue;
    }
    const Group g = group_of(d);
    // Later members of a group were already drawn under its heading. For the order A1, movie, A2,
    // B1 the screen shows A1 and A2 together, then the movie, then B1.
    if (!drawn.insert(g).second) continue;
    const auto [complete, all] = counts[g];
    ImGui::Dummy(ImVec2(0, 2));
    label("Season " + std::to_string(d.season) + " \xC2\xB7 " + std::to_string(complete) + "/" + std::to_string(all) +
              " downloaded",
          look::text(), look::cond(22));
    // Starting at i is enough, since this is the group's first record and none can stand before
    // it.
    for (size_t j = i; j < mine.size(); ++j)
      if (mine[j].source == "episode" && group_of(mine[j]) == g)
        if (auto p = download_row(dl, mine[j], adult_ok, text_colour)) play = std::move(p);
  }
  return play;
}

}  // namespace tulvitv::app::myrecs

namespace tulvitv::app {

// The download dialog over the screen, once per frame after it; its answer is toasted.
void App::downloads_dialog(Gui& gui) {
  // Without a download queue there is no dialog and no pending message to show.
  if (!recs.downloads) return;
  if (auto said = myrecs::download_dialog(*recs.downloads, account(), shell.tv_layout)) toast(gui, *said);
}

// Plays a kept copy (a recording or a download) through the parental gate.
void App::play_local(const Gui& gui, const localrec::Play& play) {
  // Downloads fill in just path, title, source text and the adult flag, so length and size stay at
  // their defaults for them. The adult flag goes to the gate separately from the request.
  PlayReq req;
  req.url = play.path;
  req.title = play.title;
  req.length_s = play.length_s;
  req.file_bytes = play.bytes;
  guarded(gui, play.adult, Action{Action::Play{std::move(req)}});
}

}  // namespace tulvitv::app
