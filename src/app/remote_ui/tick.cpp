// The phone remote in the frame loop: the listener follows the switch, the TV answers NOW and
// PLAY, pairings and Play on TV results are toasted, and the pairing-code dialog shows the code.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstring>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/remote_ui/page.hpp"
#include "app/remote_ui/remote_ui.hpp"
#include "app/kit/dialog.hpp"
#include "platform/env.hpp"

namespace tulvitv::app {

namespace {

constexpr const char* CODE_MODAL = "##pairing-code";

int64_t now_secs() { return store::now_ms() / 1000; }

}  // namespace

// Whether a television is paired (`remote_ui::paired`). The channel menu and the information
// panel both ask here.
bool App::tv_paired() const { return remote_ui::paired(); }

std::optional<remote_ui::ChannelNow> remote_ui::channel_now(const App& app, int64_t stream_id) {
  auto item = app.live_item(stream_id);
  if (!item) return std::nullopt;
  remote_ui::ChannelNow c;
  c.name = item->name;
  c.adult = item->adult || app.cat_adult(api::Kind::Live, item->category_id);
  const int64_t now = now_secs();
  for (const api::Programme& p : app.progs(stream_id))
    if (p.start <= now && now < p.stop) {
      c.title = p.title;
      break;
    }
  return c;
}

std::vector<std::string> remote_ui::answer(App& app, const Gui& gui, remote::Ask& a) {
  if (std::holds_alternative<remote::Ask::Now>(a.what)) {
    std::optional<remote_ui::ChannelNow> on;
    // The phone asks what the television shows: the first watching tile's live channel.
    if (app.watching.watch && !app.watching.watch->tiles.empty() && app.watching.watch->tiles.front().req.recent)
      on = channel_now(app, app.watching.watch->tiles.front().req.recent->stream_id);
    return remote_ui::now_reply(on, app.catalog.unlocked);
  }
  const int64_t id = std::get<remote::Ask::Play>(a.what).id;
  const auto ch = channel_now(app, id);
  remote_ui::PlayReply r = remote_ui::play_reply(ch, app.catalog.unlocked);
  if (r.play) {
    if (auto item = app.live_item(id))
      if (auto req = app.live_req(*item)) app.guarded(gui, ch->adult, Action{Action::Play{std::move(*req)}});
  }
  return r.fields;
}

// Once per frame after the replies: the listener follows the switch, asks are answered, pairings
// and Play on TV results toasted, and the pending code copied for the dialog.
void remote_ui::tick(App& app, Gui& gui) {
  std::vector<remote::Ask> asks;
  std::optional<std::string> paired_phone, play_text, pairing_notice;
  bool lockout = false;
  app.remote.pairing_code.reset();
  app.remote.pairing_peer.clear();
  {
    auto s = remote_ui::st();
    bool on = false;
    {
      auto lk = remote_ui::shared(*s);
      on = s->shared->saved.on;
    }
    const bool retry = s->listen_retry_at && gui.time >= *s->listen_retry_at;
    if (!on) {
      s->listener.reset();
      s->listen_error.reset();
      s->listen_retry_at.reset();
      s->listen_retries_left = 0;
    } else if (!s->listener && (!s->listen_error || retry)) {
      std::optional<std::string> fixed = app.demo_pair_code();
      {
        auto lk = remote_ui::shared(*s);
        s->shared->fixed_code = std::move(fixed);
        // A new code or a pairing must reach the screen of an idle window too.
        s->shared->wake = request_repaint;
      }
      std::weak_ptr<remote_ui::AskQueue> q = s->asks;
      auto started = remote::listen(
          "0.0.0.0:" + std::to_string(app.remote.remote_port), s->shared, [q](remote::Ask a) {
            if (auto queue = q.lock()) queue->push(std::move(a));
            request_repaint();
          });
      if (started) {
        s->listener = std::move(*started);
        s->listen_error.reset();
        s->listen_retry_at.reset();
      } else {
        s->listen_error = "Phone Remote couldn't start: " + started.error();
        // A port in use is tried again every 2 s for a minute: after an update the version it
        // replaced holds the port until it has closed. Other failures wait for off and on.
        if (!retry) s->listen_retries_left = 30;
        const bool busy = started.error().ends_with(std::strerror(EADDRINUSE));
        s->listen_retry_at.reset();
        if (busy && s->listen_retries_left-- > 0) s->listen_retry_at = gui.time + 2.0;
      }
    }
    if (s->listen_retry_at) gui.repaint_after(std::max(0.0, *s->listen_retry_at - gui.time));
    if (auto notice = remote::take_load_notice()) pairing_notice = std::move(notice);
    asks = s->asks->drain();
    {
      auto lk = remote_ui::shared(*s);
      // No dialog over a switch that is off: a code made in the instant it went off waits unseen
      // until switching on ends it, and the user's click on the switch reaches the switch.
      if (auto p = s->shared->code(); p && s->shared->saved.on) {
        app.remote.pairing_code = std::pair(p->phone, p->code);
        app.remote.pairing_peer = p->peer;
        app.remote.pairing_serial = p->serial;
      }
      paired_phone = std::exchange(s->shared->just_paired, std::nullopt);
      lockout = std::exchange(s->shared->lockout_news, false);
      // A code that ran out (or a record restored at start) changed the counts: they go to the file.
      if (s->shared->guard_changed) remote_ui::save_soon(*s);
    }
    if (auto t = remote_ui::take(s->play_job)) {
      play_text = std::move(t);
      s->play_job.reset();
    }
  }
  for (remote::Ask& a : asks) {
    // A request whose phone was already told "busy" is over: it must not act now.
    if (!std::visit([](auto& w) { return w.reply.claim(); }, a.what)) continue;
    std::vector<std::string> fields = answer(app, gui, a);
    std::visit([&](auto& w) { w.reply.send(remote::message(fields)); }, a.what);
  }
  // A pairing file set aside at start: said beside whatever the start already said.
  if (pairing_notice) {
    // The toast slot (kept with the sign-in state) may still hold the start's own notice: both are
    // said together, for longer.
    app.toast(gui, app.signin.toast_slot && gui.time <= app.signin.toast_slot->second ? app.signin.toast_slot->first + " " + *pairing_notice
                                                                       : *pairing_notice);
    app.signin.toast_slot->second = gui.time + START_NOTICE_SECS;
  }
  // The dialog owns the keys from its first frame: the screens and the watching screen beneath
  // take none of them.
  if (app.remote.pairing_code) app.kit.keys_busy = true;
  if (lockout) app.toast(gui, std::string(remote_ui::LOCKOUT_TOAST));
  if (paired_phone) app.toast(gui, "Paired with " + remote_ui::shown_name(*paired_phone));
  if (play_text) app.toast(gui, *play_text);
  // A pending code expires without any input: a frame is wanted when it does.
  if (app.remote.pairing_code) gui.repaint_after(1.0);
}

void App::play_on_tv(const Gui& gui, const api::Item& channel) {
  (void)gui;
  auto tv = remote_ui::first_tv();
  if (!tv) return;
  const std::string name = channel.name;
  const int64_t id = channel.id;
  auto job = remote_ui::spawn<std::string>([tv = *tv, id, name] { return remote_ui::play_on(tv, id, name); },
                                           request_repaint, [tv = *tv] { return remote_ui::didnt_answer(tv.name); });
  auto s = remote_ui::st();
  s->play_job = std::move(job);
}

// The pairing-code dialog over every screen while a code is pending.
void remote_ui::code_dialog(App& app, Gui& gui) {
  // The code this frame's picture shows, for the next frame's Cancel.
  const std::optional<uint64_t> seen = std::exchange(app.remote.drawn_serial, std::nullopt);
  if (!app.remote.pairing_code) {
    if (ImGui::IsPopupOpen(CODE_MODAL)) {
      // The code went away (paired, expired or cleared): the dialog closes with it.
      if (ImGui::BeginPopupModal(CODE_MODAL, nullptr, ImGuiWindowFlags_NoTitleBar)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    }
    return;
  }
  const auto& [phone, code] = *app.remote.pairing_code;
  const ImVec2 screen(gui.screen.width(), gui.screen.height());
  const float content_w = std::max(1.0f, std::min(screen.x - 68, 380.0f));
  bool cancel = false;
  const bool began = kit::begin_dialog(CODE_MODAL, ImVec2(gui.screen.min.x, gui.screen.min.y), screen, content_w);
  if (began) {
    // The asking device's address beside its name: a stranger may give any name, not its address.
    const std::string title =
        "Type this code on " + remote_ui::shown_name(phone) + " (" + remote_ui::shown_name(app.remote.pairing_peer) + ")";
    look::note_text(title);
    look::push_font(look::med(18));
    ImGui::PushStyleColor(ImGuiCol_Text, look::text().vec4());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + content_w);
    ImGui::TextUnformatted(title.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    look::note_text(code);
    look::push_font(look::cond(72));
    ImGui::TextUnformatted(code.c_str());
    ImGui::PopFont();
    ImGui::PopStyleColor();
    // Each code has a Cancel of its own: a press begun on one code is no click on the next.
    ImGui::PushID(static_cast<int>(app.remote.pairing_serial));
    const kit::Response c = kit::button_k("Cancel", look::NO_ICON, false, 160, 1);
    ImGui::PopID();
    if (app.shell.tv_layout && !c.focused) kit::give_focus(c.id, ImGui::GetCurrentWindow());
    // The user answers the picture of the frame before: a code that came up only now was not seen.
    cancel = (c.clicked || kit::modal_dismissed()) && seen == app.remote.pairing_serial;
    if (cancel) ImGui::CloseCurrentPopup();
    else app.remote.drawn_serial = app.remote.pairing_serial;
  }
  kit::end_dialog(began);
  if (cancel) {
    auto s = remote_ui::st();
    auto lk = remote_ui::shared(*s);
    // Only the code shown: one that took its place meanwhile stays.
    s->shared->cancel(app.remote.pairing_serial);
    app.remote.pairing_code.reset();
  }
}

}  // namespace tulvitv::app
