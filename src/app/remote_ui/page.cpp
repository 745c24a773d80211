// The Phone Remote page: the television part (switch, name, paired phones) and the phone part
// (paired televisions with their status, and the steps from "Find My TV" to a pairing).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/osk/osk.hpp"
#include "app/remote_ui/page.hpp"
#include "app/remote_ui/remote_ui.hpp"
#include "app/rest_ui/rest_ui.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "platform/env.hpp"

namespace tulvitv::app {

namespace {

using settings_ui::gap;
using settings_ui::label;

namespace su = settings_ui;
namespace ru = remote_ui;

bool button(std::string_view text, bool primary = false, float min_width = 0) {
  return kit::button_k(text, look::NO_ICON, primary, min_width, 1).clicked;
}

// Grouped, so that the spinner and its text count as one item in the caller's layout.
void waiting(const Gui& gui, std::string_view text) {
  ImGui::BeginGroup();
  kit::spinner(gui.time, look::dim());
  ImGui::SameLine();
  label(text, look::med(16), look::dim());
  ImGui::EndGroup();
}

// Only the variable's presence counts; its value is not read.
bool phone_env() { return platform::env().get("KESTO_PHONE").has_value(); }

}  // namespace

void remote_ui::page(App& app, Gui& gui) {
  su::page_title("Phone Remote");
  std::optional<std::string> save_error;
  {
    // The lock ends with this block: both parts below take it themselves. The error is copied out,
    // so it can be drawn without the lock.
    auto s = ru::st();
    auto lk = ru::shared(*s);
    save_error = s->shared->save_error;
  }
  if (save_error) su::copy(ru::save_failed(*save_error));
  // With KESTO_PHONE set only the phone part is drawn. Without it the television part comes first,
  // and in the television layout it is the whole page.
  if (!phone_env()) {
    tv_part(app, gui);
    if (app.shell.tv_layout) return;
    gap(18);
  }
  phone_part(app, gui);
}

void remote_ui::tv_part(App& app, Gui& gui) {
  (void)app;
  auto s = ru::st();
  auto lk = ru::shared(*s);
  // A reference into the shared record, not a copy: what follows may read or change it only while
  // `lk` is held, which is the case to the end of the function except around the listener's reset.
  remote::Saved& rec = s->shared->saved;
  if (su::check_row("Let phones on this network play channels here", rec.on).clicked) {
    if (rec.on) {
      // Off: the port closes before the holds are lifted, so that no phone asking in that instant
      // gets a code. The listener's threads take the record's lock, so it is let go meanwhile.
      lk.unlock();
      s->listener.reset();
      lk.lock();
    }
    rec.on = !rec.on;
    s->shared->lift();  // the user is at the TV: nothing holds a phone off any more
    ru::save_soon(*s);
  }
  if (s->listen_error) su::copy(*s->listen_error);
  // While switched off, the name field and the paired phones are not drawn; the record keeps both.
  if (!rec.on) return;
  if (auto h = ru::hold_line(*s->shared)) {
    su::copy(h->text);
    // Asks for a frame at the moment the hold runs out, so that its line goes away without any
    // input.
    gui.repaint_after(h->secs_left);
  }
  gap(6);
  label("Name phones see", look::med(14), look::dim());
  // Edits the name in the shared record directly, under the lock held here; a save is asked for
  // only when the text changed.
  const login_form::Edit e = login_form::edit(
      "##remote-name", rec.name, remote::device_name(),
      login_form::Look{look::med(17), std::min(ImGui::GetContentRegionAvail().x, 360.0f), ImVec2(12, 8), 0});
  apppages::tv_text(e.id);
  if (e.changed) ru::save_soon(*s);
  if (rec.phones.empty()) return;
  gap(10);
  label("Paired phones", look::med(14), look::dim());
  // The row is only noted inside the loop and erased after it, so that the indices and ids of the
  // rows still to be drawn do not shift.
  std::optional<size_t> forget;
  // The phones' and the televisions' rows share this window: each list has an id of its own, so
  // that no "Forget" of one answers for the other.
  ImGui::PushID("paired-phones");
  for (size_t i = 0; i < rec.phones.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    ImGui::AlignTextToFramePadding();
    label(kit::outside(ru::shown_name(rec.phones[i].name)).words, look::med(17), look::text());
    ImGui::SameLine(0, 16);
    if (button("Forget") && !forget) forget = i;
    ImGui::PopID();
  }
  ImGui::PopID();
  if (forget) {
    rec.phones.erase(rec.phones.begin() + static_cast<std::ptrdiff_t>(*forget));
    ru::save_soon(*s);
  }
}

void remote_ui::phone_part(App& app, Gui& gui) {
  auto s = ru::st();
  // The rows are drawn from a copy taken under the lock. Indices below therefore refer to this
  // copy, which may be older than the record.
  std::vector<remote::Pair> tvs;
  {
    auto lk = ru::shared(*s);
    tvs = s->shared->saved.tvs;
  }
  // Entered: the part was not drawn in the frame before this one.
  ImGuiStorage* mem = ImGui::GetStateStorage();
  const ImGuiID pass_key = ImGui::GetID("remote-phone-pass");
  const int pass = ImGui::GetFrameCount();
  const int last = mem->GetInt(pass_key, -1);
  // Example: last drawn in frame 41 and now in 42 means still on the page; last drawn in 40 means
  // entered again. The -1 stands for never drawn.
  const bool entered = last < 0 || last != pass - 1;
  mem->SetInt(pass_key, pass);
  const bool check_run = app.check.screenshot.has_value();
  // Only the first television is asked, once per entry. The old text is cleared first, so no
  // status shows until the new answer arrives.
  if (!tvs.empty() && entered) {
    s->tv_status.clear();
    const remote::Pair tv = tvs.front();
    s->status_job = ru::spawn<std::string>([tv] { return ru::status(tv); }, request_repaint,
                                           [] { return std::string("Not answering"); });
  }
  // Polled on each frame the part is drawn; the job is dropped once its answer has been taken.
  if (s->status_job)
    if (auto t = ru::take(s->status_job)) {
      s->status_job.reset();
      s->tv_status = std::move(*t);
    }
  std::optional<size_t> forget;
  ImGui::PushID("paired-tvs");  // apart from the phones' rows (see `tv_part`)
  for (size_t i = 0; i < tvs.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    label(kit::outside(ru::shown_name(tvs[i].name)).words, look::med(17), look::text());
    if (i == 0 && !s->tv_status.empty()) label(s->tv_status, look::med(14), look::dim());
    ImGui::EndGroup();
    ImGui::SameLine(0, 16);
    if (button("Forget") && !forget) forget = i;
    ImGui::PopID();
  }
  ImGui::PopID();
  if (forget) {
    auto lk = ru::shared(*s);
    auto& list = s->shared->saved.tvs;
    // The index comes from the copy, so it is checked against the current list before the erase.
    if (*forget < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*forget));
    ru::save_soon(*s);
  }
  if (!tvs.empty()) gap(8);
  // `tvs` still holds the pair forgotten in this frame, so one entry with `forget` set already
  // counts as none.
  const bool none = tvs.empty() || (forget && tvs.size() == 1);

  // Read here, so that the scan job captures a plain number and never reaches into the state for
  // the listener.
  const std::optional<uint16_t> own_port = s->listener ? std::optional(s->listener->port()) : std::nullopt;
  auto scan_job = [check_run, own_port] {
    return ru::spawn<ru::ScanResult>([check_run, own_port] { return ru::scan(check_run, own_port); }, request_repaint,
                                     [] { return ru::ScanResult(std::unexpected(std::string(remote::NO_NETWORK))); });
  };
  // The flow is moved out of the state and put back after the visit. Leaving the function in
  // between would drop the step along with its job.
  ru::Flow flow = std::exchange(s->flow, ru::Flow{});
  using F = ru::Flow;
  std::optional<std::string> paired_toast;
  std::visit(
      [&](auto& step) {
        using T = std::decay_t<decltype(step)>;
        if constexpr (std::is_same_v<T, F::Idle>) {
          if (none) {
            su::copy(std::string("Play channels on a TV with TulviTV from ") +
                     (phone_env() ? "this phone" : "this computer") +
                     ". Both need the same Wi-Fi and the same provider.");
            gap(6);
          }
          if (button("Find My TV", none)) flow.step = F::Scanning{scan_job()};
        } else if constexpr (std::is_same_v<T, F::Scanning>) {
          // An empty result means the job is still running, and the spinner is drawn. A finished
          // scan that found nothing is a success too, and leads to `Choosing` with an empty list.
          if (auto r = ru::take(step.job)) {
            if (*r) flow.step = F::Choosing{std::move(**r)};
            else flow.step = F::Failed{std::move(r->error())};
          } else {
            waiting(gui, "Looking for TVs\u2026");
          }
        } else if constexpr (std::is_same_v<T, F::Choosing>) {
          su::copy(step.found.empty()
                       ? "No TV found. On the TV, open TulviTV's Settings > Phone Remote and turn it on."
                       : "Choose your TV. It shows a code to type here.");
          gap(4);
          std::optional<size_t> chosen;
          const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
          for (size_t i = 0; i < step.found.size(); ++i) {
            // The index keeps two televisions with the same name apart.
            ImGui::PushID(static_cast<int>(i));
            const kit::Outside tv = kit::outside(step.found[i].name);
            if (kit::button_id(tv.id, tv.words, look::NO_ICON, false, w, 1).clicked && !chosen) chosen = i;
            ImGui::PopID();
          }
          gap(4);
          const bool again = button("Look Again");
          // A chosen television goes before "Look Again" should both be clicked in one frame.
          if (chosen) {
            const remote::Found f = step.found[*chosen];
            const std::string device = remote::device_name();
            flow.step = F::Asking{f.addr, f.name,
                                  ru::spawn<ru::HelloResult>(
                                      [addr = f.addr, device] { return ru::hello(addr, device); }, request_repaint,
                                      [] { return ru::HelloResult(std::unexpected(std::string(ru::HELLO_FAILED))); })};
          } else if (again) {
            flow.step = F::Scanning{scan_job()};
          }
        } else if constexpr (std::is_same_v<T, F::Asking>) {
          if (auto r = ru::take(step.job)) {
            // Reached only after the television answered the request, so the code field starts
            // empty and without a note.
            if (*r) flow.step = F::Code{step.addr, step.name, "", std::nullopt};
            else flow.step = F::Failed{std::move(r->error())};
          } else {
            waiting(gui, "Asking " + step.name + " for a code\u2026");
          }
        } else if constexpr (std::is_same_v<T, F::Code>) {
          su::copy("Type the code " + step.name + " shows.");
          const login_form::Edit e =
              login_form::edit("##remote-code-field", step.code, "0000", login_form::Look{look::cond(32), 140, ImVec2(12, 8), 4});
          // Runs after every edit, so pasted or typed "1a2" becomes "12" before the length is
          // checked below.
          std::erase_if(step.code, [](char c) { return c < '0' || c > '9'; });
          apppages::tv_text(e.id);
          osk::want_digits(e.id);
          if (step.note) label(*step.note, look::med(15), look::text());
          gap(4);
          // Pairing is possible with exactly four digits; until then the button is drawn disabled
          // with its reason.
          const bool four = step.code.size() == 4;
          const bool pair = su::button_if(four, "Pair", look::NO_ICON, four, 0, "Type all 4 digits");
          ImGui::SameLine();
          const bool cancel = button("Cancel");
          if (pair) {
            const std::string device = remote::device_name();
            flow.step = F::Pairing{step.addr, step.name,
                                   ru::spawn<ru::PairResult>(
                                       [addr = step.addr, code = step.code, device, tv = step.name] {
                                         return ru::pair(addr, code, device, tv);
                                       },
                                       request_repaint,
                                       [tv = step.name] { return ru::PairResult(std::unexpected(ru::didnt_answer(tv))); })};
          } else if (cancel) {
            flow.step = F::Idle{};
          }
        } else if constexpr (std::is_same_v<T, F::Pairing>) {
          if (auto r = ru::take(step.job)) {
            if (*r) {
              {
                auto lk = ru::shared(*s);
                ru::add_tv(s->shared->saved, **r);
                ru::save_soon(*s);
              }
              paired_toast = "Paired with " + (*r)->name + ". Long-press a channel and choose Play on TV.";
              flow.step = F::Idle{};
            } else if (r->error().starts_with("That code")) {
              flow.step = F::Code{step.addr, step.name, "", r->error()};
            } else {
              flow.step = F::Failed{std::move(r->error())};
            }
          } else {
            waiting(gui, "Pairing\u2026");
          }
        } else if constexpr (std::is_same_v<T, F::Failed>) {
          su::copy(step.message);
          gap(4);
          // Starts again from the scan whichever step failed, so the address and code used before
          // are not kept.
          if (button("Try Again", true)) flow.step = F::Scanning{scan_job()};
        }
      },
      flow.step);
  s->flow = std::move(flow);
  // These three steps wait for a job: about 30 frames a second keep the spinner turning and the
  // job polled.
  if (std::holds_alternative<F::Scanning>(s->flow.step) || std::holds_alternative<F::Asking>(s->flow.step) ||
      std::holds_alternative<F::Pairing>(s->flow.step))
    gui.repaint_after(1.0 / 30);
  if (paired_toast) app.toast(gui, std::move(*paired_toast));
}

}  // namespace tulvitv::app
