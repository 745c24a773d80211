// The Move Settings page: send this device's profile under six numbers, get another device's
// profile by its code and numbers, or (a television without a provider) set up from a phone.
// One step at a time in `App::handoff_flow`; the relay calls run on job threads.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/catalog/intake.hpp"
#include "app/handoff_ui/widgets.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/osk/osk.hpp"
#include "app/rest_ui/rest_ui.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "handoff/handoff.hpp"
#include "text.hpp"

namespace tulvitv::app {

namespace {

namespace su = settings_ui;
namespace hu = handoff_ui;
namespace fl = handoff_ui::flow;

// What a fetch that could not start a thread answers.
hu::FetchResult offline_fetch() {
  return std::unexpected(handoff::GetError{handoff::GetError::Other{std::string(handoff::OFFLINE_TEXT)}});
}
using look::NO_ICON;

constexpr const char* CODE_FIELD = "##handoff-code";

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

void text_line(std::string_view text, const look::Font& f, look::Color col) {
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// While the field is being edited the toolkit works on its own copy of the text: a rewrite made
// here goes into that copy too, with the cursor at its end.
void rewrite_field(ImGuiID id, const std::string& text) {
  ImGuiContext& g = *GImGui;
  if (g.ActiveId != id || g.InputTextState.ID != id) return;
  ImGuiInputTextState& st = g.InputTextState;
  const int n = static_cast<int>(text.size());
  if (st.TextW.Size < n + 1) st.TextW.resize(n + 1);
  for (int i = 0; i < n; ++i) st.TextW[i] = static_cast<ImWchar>(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
  st.TextW[n] = 0;
  st.CurLenW = n;
  st.CurLenA = n;
  st.Stb.cursor = st.Stb.select_start = st.Stb.select_end = n;
  st.CursorFollow = true;
}

// A step row of the phone set-up: the number in the accent colour, then the wrapped text.
void step_row(std::string_view n, std::string_view text, float col_w) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  text_line(n, look::cond(22), look::gold());
  const float nw = 22;
  ImGui::SetCursorScreenPos(ImVec2(p.x + nw, p.y));
  look::note_text(text);
  look::push_font(look::med(16));
  ImGui::PushStyleColor(ImGuiCol_Text, look::text().vec4());
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(col_w - nw, 40.0f));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// The set-up page's address as the first step shows it: without its scheme and fragment.
std::string setup_address(std::string_view link) {
  std::string_view s = link;
  if (auto h = s.find('#'); h != std::string_view::npos) s = s.substr(0, h);
  if (auto c = s.find("://"); c != std::string_view::npos) s = s.substr(c + 3);
  return std::string(s);
}

store::Store profile_copy(const store::Store& s) { return s; }

}  // namespace

// (app/rest_ui: login.cpp, demo_bar.cpp, toast.cpp; plain rules in rules.cpp)
// The Move Settings page, in the Settings page column or the sign-in screen's panel.
void App::handoff_page(Gui& gui) {
  // The number grid takes the shared jump slot itself (app/handoff_ui/widgets.cpp): on the sign-in
  // screen this page is drawn outside the router, which takes it elsewhere.
  const bool phone_step = std::holds_alternative<fl::Phone>(handoff.handoff_flow);
  if (phone_step) {
    text_line("Set up from your phone or computer", look::cond(32), look::text());
    gap(6);
  } else {
    su::page_title("Move Settings");
  }
  int& remembered = handoff.handoff_variant;
  const int start = static_cast<int>(handoff.handoff_flow.index());
  const bool entered = remembered != start;
  remembered = start;

  hu::Flow f = std::exchange(handoff.handoff_flow, hu::Flow{fl::Choose{}});
  bool phone_done = false;

  if (std::holds_alternative<fl::Choose>(f)) {
    su::copy("Move this device's providers, logins, favorites and choices to another device or app.");
    gap(8);
    const bool send = kit::button_k("Send to another device", NO_ICON, true, 0, 1).clicked;
    gap(4);
    const bool get = kit::button_k("Get from another device", NO_ICON, false, 0, 1).clicked;
    if (send) f = fl::SendPick{};
    else if (get) f = fl::GetCode{};
  } else if (auto* s = std::get_if<fl::SendPick>(&f)) {
    const int r = hu::grid_layer(gui.zoom, s->picks, entered,
                                 "Pick 6 numbers you will remember. You pick the same 6 on the other device.",
                                 std::nullopt);
    if (r == hu::CLOSED) {
      f = fl::Choose{};
    } else if (r == hu::CONFIRMED) {
      auto job = kit::spawn<hu::SendResult>(
          [profile = profile_copy(store), picks = s->picks.list()] { return handoff::send(profile, picks); },
          request_repaint, [] { return std::unexpected(std::string(handoff::OFFLINE_TEXT)); });
      f = fl::Sending{std::move(job)};
    }
  } else if (auto* s = std::get_if<fl::Sending>(&f)) {
    if (auto r = kit::take(s->job)) {
      if (*r) f = fl::Sent{std::move(**r)};
      else f = fl::Failed{std::move(r->error())};
    } else {
      hu::working("Sending\xE2\x80\xA6");
    }
  } else if (auto* s = std::get_if<fl::Sent>(&f)) {
    text_line(handoff::show_code(s->code), look::cond(72), look::text());
    su::copy("Enter this code and the same 6 numbers on the other device. It works once and is deleted after 7 days.");
    gap(8);
    if (hu::lead(kit::button_k("Done", NO_ICON, true, 160, 1), entered).clicked) f = fl::Choose{};
  } else if (auto* s = std::get_if<fl::GetCode>(&f)) {
    su::copy("Enter the 8-digit code shown on the other device.");
    gap(8);
    const ImGuiID field = ImGui::GetID(CODE_FIELD);
    if (entered) ImGui::SetKeyboardFocusHere();
    // No length limit: `code_field` keeps eight digits of whatever is typed or pasted.
    const login_form::Edit e =
        login_form::edit(CODE_FIELD, s->text, "0000-0000", login_form::Look{look::cond(32), 220, ImVec2(12, 8), 0});
    apppages::tv_text(e.id);
    osk::want_digits(field);
    if (e.changed) {
      std::string tidy = hu::code_field(s->text);
      if (tidy != s->text) {
        s->text = std::move(tidy);
        rewrite_field(field, s->text);
      }
    }
    const bool submitted = e.lost_focus && kit::key_pressed(Key::Enter, false);
    const std::optional<std::string> parsed = handoff::parse_code(s->text);
    gap(8);
    const bool cont = su::button_if(parsed.has_value(), "Continue", NO_ICON, true, 160, "Enter all 8 digits");
    const bool cancel = hu::cancel();
    if ((cont || submitted) && parsed) {
      handoff.handoff_notice.reset();
      f = fl::GetPick{*parsed, {}};
    } else if (cancel) {
      f = fl::Choose{};
    }
  } else if (auto* s = std::get_if<fl::GetPick>(&f)) {
    const auto& notice = handoff.handoff_notice;
    const int r = hu::grid_layer(gui.zoom, s->picks, entered,
                                 "Pick the same 6 numbers you picked on the other device.",
                                 notice ? std::optional<std::string_view>(*notice) : std::nullopt);
    if (r == hu::CLOSED) {
      f = fl::Choose{};
    } else if (r == hu::CONFIRMED) {
      std::string code = s->code;
      auto job = kit::spawn<hu::FetchResult>(
          [profile = profile_copy(store), code, picks = s->picks.list()] { return handoff::get(code, picks, profile); },
          request_repaint, offline_fetch);
      f = fl::Getting{std::move(code), std::move(job)};
    }
  } else if (auto* s = std::get_if<fl::Getting>(&f)) {
    if (auto r = kit::take(s->job)) {
      if (*r) {
        f = fl::Confirm{std::make_unique<store::Store>(std::move(**r))};
      } else {
        const handoff::GetError& err = r->error();
        const auto* wrong = std::get_if<handoff::GetError::WrongNumbers>(&err.what);
        if (wrong && wrong->left >= 1) {
          handoff.handoff_notice = hu::get_error(err);
          f = fl::GetPick{s->code, {}};
        } else {
          f = fl::Failed{hu::get_error(err)};
        }
      }
    } else {
      hu::working("Getting\xE2\x80\xA6");
    }
  } else if (auto* s = std::get_if<fl::Confirm>(&f)) {
    hu::say("This replaces this device's settings");
    su::copy("Its providers, logins, favorites and choices become the ones from the other device. They are no "
             "longer on the server: to try again later, send them again.");
    gap(8);
    const bool replace = hu::lead(kit::button_k("Replace Settings", NO_ICON, true, 0, 1), entered).clicked;
    const float cancel_w = kit::button_layout("Cancel", NO_ICON, 0, 1).w;
    if (ImGui::GetItemRectMax().x + 8 + cancel_w <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x)
      ImGui::SameLine(0, 8);
    const bool cancel = kit::button_k("Cancel", NO_ICON, false, 0, 1).clicked;
    if (replace) {
      store::Store fetched = std::move(*s->profile);
      f = fl::Choose{};
      handoff_replace(gui, std::move(fetched));
    } else if (cancel) {
      f = fl::Choose{};
    }
  } else if (auto* s = std::get_if<fl::Failed>(&f)) {
    hu::say(s->text);
    gap(8);
    if (hu::lead(kit::button_k("Start Over", NO_ICON, true, 160, 1), entered).clicked) f = fl::Choose{};
  } else if (auto* s = std::get_if<fl::Phone>(&f)) {
    hu::Phone& ph = *s->phone;
    if (auto r = kit::take(ph.job)) {
      ph.job.reset();
      if (*r && (*r)->account) {
        const api::Account& a = *(*r)->account;
        // The phone's account signs in as the typed form would: the sign-in screen shows the wait
        // and the answer.
        signin.login_server = normalise_server(a.server);
        signin.login_user = text::trim_space(a.username);
        signin.login_pass = a.password;
        const api::Account got{signin.login_server, signin.login_user, signin.login_pass};
        signin.login_pending = got;
        signin.login_error.reset();
        if (!send({api::Req::Login{got}})) signin.login_pending.reset();
        phone_done = true;
      } else {
        const handoff::GetError* err = *r ? nullptr : &r->error();
        const bool mismatch = !err || std::holds_alternative<handoff::GetError::WrongNumbers>(err->what) ||
                              std::holds_alternative<handoff::GetError::Damaged>(err->what);
        if (mismatch) {
          ph = hu::Phone::new_();
          ph.note = "What arrived doesn't match this TV's numbers. Here is a new code: send again.";
        } else if (std::holds_alternative<handoff::GetError::NotFound>(err->what)) {
          ph.note = "Nothing has arrived yet. Press Send on the phone, then Continue.";
        } else if (const auto* o = std::get_if<handoff::GetError::Other>(&err->what)) {
          ph.note = o->text;
        }
      }
    }
    if (phone_done) {
      f = fl::Choose{};
    } else {
      const std::string link = handoff::setup_link(ph.code, ph.picks);
      const ImVec2 avail = ImGui::GetContentRegionAvail();
      const float side = hu::qr_side(avail.y, avail.x);
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(28, 6));
      const ImVec2 top = ImGui::GetCursorScreenPos();
      hu::qr(link, side);
      const float col_x = top.x + side + 28;
      const float col_w = std::max(std::min(560.0f, avail.x - side - 28), 120.0f);
      ImGui::SetCursorScreenPos(ImVec2(col_x, top.y));
      ImGui::BeginGroup();
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
      step_row("1",
               "Scan the code with your phone's camera. Or open " + setup_address(link) +
                   " on a phone or computer and enter:",
               col_w);
      {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 22);
        text_line(handoff::show_code(ph.code), look::cond(34), look::text());
        ImGui::SameLine(0, 12);
        std::string nums;
        for (uint8_t n : ph.picks) nums += (nums.empty() ? "" : "  ") + std::to_string(n);
        text_line(nums, look::med(22), look::dim());
      }
      step_row("2", "Enter your TV provider's server address, username and password there, and press Send.", col_w);
      step_row("3", "Press Continue here.", col_w);
      gap(6);
      if (ph.note) hu::say(*ph.note);
      bool cont = false, cancel = false;
      if (ph.job) {
        hu::working("Getting\xE2\x80\xA6");
      } else {
        cont = hu::lead(kit::button_k("Continue", NO_ICON, true, 160, 1), entered).clicked;
        ImGui::SameLine(0, 8);
        cancel = kit::button_k("Cancel", NO_ICON, false, 160, 1).clicked;
      }
      ImGui::PopStyleVar();
      ImGui::EndGroup();
      ImGui::PopStyleVar();
      const float bottom = std::max(top.y + side, ImGui::GetItemRectMax().y);
      ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
      ImGui::Dummy(ImVec2(0, 0));
      if (cont) {
        ph.note.reset();
        ph.job = kit::spawn<hu::FetchResult>(
            [profile = profile_copy(store), code = ph.code, picks = ph.picks] { return handoff::get(code, picks, profile); },
            request_repaint, offline_fetch);
      } else if (cancel) {
        f = fl::Choose{};
      }
    }
  }

  // A step that replaced the profile may have moved the flow on already; the page's own result
  // takes its place.
  handoff.handoff_flow = std::move(f);
  if (!phone_done && static_cast<int>(handoff.handoff_flow.index()) != start) gui.repaint();
}

// Its replacement of this device's profile by a fetched one ("Replace Settings").
void App::handoff_replace(const Gui& gui, store::Store fetched) {
  // A demo started from a saved profile puts that profile back first; the fetched one replaces it.
  end_demo();
  const std::string theme = fetched.theme;
  store = std::move(fetched);
  save_store();
  set_theme(theme);
  if (!store.account) {
    settings_ui::signed_out(*this, gui);
  } else {
    const api::Account a = *store.account;
    use_account(gui, a);
    if (!shell.demo) {
      // Status, expiry and the server's clock offset are the fetched account's.
      signin.user_info.reset();
      send({api::Req::Login{a}});
    }
    if (shell.screen == Screen::Login) shell.screen = Screen::Home;
  }
  toast(gui, "Settings moved");
}

}  // namespace tulvitv::app
