// The sign-in screen and its form: the layouts around the form, the form's fields, problem line
// and submit, the TV focus rules, and signing in with an account.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/catalog/intake.hpp"
#include "app/rest_ui/rest_ui.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/labels.hpp"
#include "platform/env.hpp"
#include "text.hpp"

namespace tulvitv::app {

namespace {

using look::Font;

constexpr uint8_t NO_ICON = look::NO_ICON;
constexpr uint8_t EYE = static_cast<uint8_t>(look::Icon::Eye);

// `h` points of space between two items, on top of the item spacing the first one leaves.
void gap(float h) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + h); }

// A label as a layout item; wraps at `wrap` points from the cursor when given.
void label(std::string_view text, const Font& f, look::Color col, float wrap = 0) {
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  if (wrap > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap > 0) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// A label centred in a column `w` wide that starts at local x `x0`.
void centred_label(std::string_view text, const Font& f, look::Color col, float x0, float w) {
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (w - look::text_w(text, f)) / 2));
  label(text, f, col);
}

// The product wordmark: the name on a gold slanted box, `size` the design size of the name and
// `box_h` the box's height.
void wordmark(float size, float box_h) {
  constexpr std::string_view NAME = "TulviTV";
  const Font f = look::cond(size);
  const ImVec2 ts = look::text_extent(NAME, f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ts.x + 56;
  ImGui::Dummy(ImVec2(w, box_h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float l = p.x, t = p.y, r = p.x + w, b = p.y + box_h;
  const ImVec2 pts[4] = {ImVec2(l, t), ImVec2(r, t), ImVec2(r - 0.32f * (b - t), b), ImVec2(l, b)};
  dl->AddConvexPolyFilled(pts, 4, look::gold());
  look::draw_text(dl, f, ImVec2(l + 18, t + (box_h - ts.y) / 2), look::bg(), NAME);
}

float wordmark_w(float size) { return look::text_w("TulviTV", look::cond(size)) + 56; }

// Draws `body` inside a frame (fill, 1-point outline, corner radius 6) with `margin` on every
// side and content `content_w` wide; the frame's height follows the content.
template <class Body>
void framed(float content_w, float margin, look::Color fill, Body&& body) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(p.x + margin, p.y + margin));
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  const ImVec2 q(p.x + content_w + 2 * margin, ImGui::GetItemRectMax().y + margin);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(p, q, fill, 6);
  dl->AddRect(p, q, look::rule(), 6, 0, 1);
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(p);
  ImGui::Dummy(ImVec2(q.x - p.x, q.y - p.y));
}

// Moves keyboard focus to `id` in the current window, ending any text input first.
void focus_to(ImGuiID id) {
  if (id == 0) return;
  if (ImGui::GetActiveID() != 0 && ImGui::GetActiveID() != id) ImGui::ClearActiveID();
  ImGui::NavMoveRequestCancel();
  kit::give_focus(id);
}

bool enter_pressed() { return kit::key_pressed(Key::Enter, false); }

}  // namespace

// ---- the form

// Checks the form and sends the sign-in request (the form's submit).
void App::submit_login() {
  if (!rest_ui::login_complete(signin.login_server, signin.login_user, signin.login_pass)) {
    signin.login_error = std::string(rest_ui::INCOMPLETE);
    return;
  }
  signin.login_user = text::trim_space(signin.login_user);
  signin.login_server = normalise_server(signin.login_server);
  api::Account a{signin.login_server, signin.login_user, signin.login_pass};
  signin.login_pending = a;
  signin.login_error.reset();
  // A request the pool cannot take would never be answered: the form must not wait for it.
  if (!send({api::Req::Login{std::move(a)}})) signin.login_pending.reset();
}

// The form in a column `width` points wide at the cursor.
void App::login_form(Gui& gui, float width) {
  const bool narrow = rest_ui::narrow_window(gui.screen.width(), gui.screen.height(), gui.zoom);
  const std::string_view button_label = signin.login_pending ? rest_ui::SIGNING_IN : rest_ui::SIGN_IN;

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
  std::array<login_form::Edit, 3> box{};
  kit::Response eye{}, button{};
  bool clicked = false;

  auto caption = [&](std::string_view text) { label(text, look::med(14), look::dim()); };
  // On a desktop the first sign-in opens ready for typing: the server box takes the keys on the
  // first frame the form is drawn (after a gap of one frame or more), unless something else is
  // being edited. With an account signed in the form is left alone, so Escape goes back at once,
  // unless the user came to add a provider and so to type.
  int& drawn_at = signin.login_form_frame;
  const int frame_no = ImGui::GetFrameCount();
  const bool appearing = drawn_at != frame_no - 1 && drawn_at != frame_no;
  drawn_at = frame_no;
  // A box that a desktop Enter moved on to takes the typing.
  auto type_here = [&](int n) {
    if (signin.login_type_into != n) return;
    ImGui::SetKeyboardFocusHere();
    signin.login_type_into = -1;
  };
  auto server_field = [&](float fw) {
    caption("Server address");
    if (!shell.tv_layout && appearing && (!store.account || signin.login_type_first) && ImGui::GetActiveID() == 0)
      ImGui::SetKeyboardFocusHere();
    signin.login_type_first = false;
    type_here(0);
    box[0] = login_form::edit("##server", signin.login_server, false, "Server address", fw);
    kit::label(box[0].id, "Server address");
  };
  auto user_field = [&](float fw) {
    caption("Username");
    type_here(1);
    box[1] = login_form::edit("##user", signin.login_user, false, "", fw);
    kit::label(box[1].id, "Username");
  };
  auto password_field = [&](float fw) {
    bool& shown = signin.login_show_password;
    const ImVec2 cap_min = ImGui::GetCursorScreenPos();
    caption("Password");
    const float cap_cy = (cap_min.y + ImGui::GetItemRectMax().y) / 2;
    const float b = (look::PHONE || look::SIDEWAYS) ? 46 : 40;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    type_here(2);
    box[2] = login_form::edit("##pass", signin.login_pass, !shown, "", fw - b - 8 - 24);
    kit::label(box[2].id, "Password");
    ImGui::SameLine(0, 8);
    std::optional<std::string> eye_caption;
    const std::string_view eye_label = shown ? "Hide Password" : "Show Password";
    eye = kit::icon_button_k(EYE, eye_label, eye_caption, 1);
    ImGui::PopStyleVar();
    if (eye.focused) {
      const Font f = look::med(14);
      const ImVec2 ts = look::text_extent(eye_label, f);
      look::draw_text(ImGui::GetWindowDrawList(), f, ImVec2(eye.max.x - ts.x, cap_cy - ts.y / 2), look::text(),
                      eye_label);
    }
    if (eye.clicked) {
      shown = !shown;
      // The button's identity follows its label; keep the focus on it.
      if (eye.focused) {
        const std::string_view next = shown ? "Hide Password" : "Show Password";
        ImGui::PushID(static_cast<int>(EYE));
        const ImGuiID id = ImGui::GetID(next.data(), next.data() + next.size());
        ImGui::PopID();
        kit::give_focus(id);
        eye.id = id;
      }
    }
  };

  // The problem line under the fields: outlines and the message, gone the frame a box changes.
  auto problem_line = [&] {
    if (box[0].changed || box[1].changed || box[2].changed) {
      signin.login_error.reset();
      return;
    }
    if (!signin.login_error) return;
    const rest_ui::Problem p = rest_ui::login_problem(*signin.login_error);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int f : p.fields) {
      if (f < 0 || f > 2) continue;
      // The box grown by 9 across and 7 up and down, with corners of radius 4; the 2-point stroke
      // lies outside that rectangle, so its path runs 1 point further out (radius 5).
      const ImVec2 a(box[f].min.x - 9 - 1, box[f].min.y - 7 - 1), b(box[f].max.x + 9 + 1, box[f].max.y + 7 + 1);
      dl->PathRect(a, b, 4 + 1);
      dl->PathStroke(rest_ui::PROBLEM_RED, ImDrawFlags_Closed, 2);
    }
    gap(2);
    label(p.message, look::med(14), look::text(), width);
  };

  if (!shell.tv_layout) {
    server_field(width);
    user_field(width);
    password_field(width);
    problem_line();
    gap(10);
    const bool live = !signin.login_pending && rest_ui::login_complete(signin.login_server, signin.login_user, signin.login_pass);
    const std::string_view hint = signin.login_pending ? rest_ui::SIGNING_IN_HINT : rest_ui::INCOMPLETE_HINT;
    // 440 wide, or the column's width when that is narrower (a phone-sized window).
    clicked = settings_ui::button_if(live, button_label, NO_ICON, true, std::min(440.0f, width), hint);
  } else if (narrow) {
    server_field(width);
    user_field(width);
    password_field(width);
    gap(6);
    button = kit::button_k(button_label, NO_ICON, true, width, 1);
    clicked = button.clicked;
    problem_line();
  } else {
    const float col = (width - 16) / 2;
    const ImVec2 row1 = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    server_field(col);
    ImGui::EndGroup();
    ImGui::SetCursorScreenPos(ImVec2(row1.x + col + 16, row1.y));
    ImGui::BeginGroup();
    user_field(col);
    ImGui::EndGroup();
    const float row1_bottom = std::max(box[0].max.y, box[1].max.y);
    ImGui::SetCursorScreenPos(ImVec2(row1.x, row1_bottom + 6 + 6));
    const ImVec2 row2 = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    password_field(col);
    ImGui::EndGroup();
    const float pw_bottom = ImGui::GetItemRectMax().y;
    const float down = rest_ui::round32(std::max(0.0f, pw_bottom - 41 - row2.y));
    ImGui::SetCursorScreenPos(ImVec2(row2.x + col + 16, row2.y + down));
    button = kit::button_k(button_label, NO_ICON, true, col, 1);
    clicked = button.clicked;
    ImGui::SetCursorScreenPos(ImVec2(row2.x, std::max(pw_bottom, button.max.y) + 6));
    problem_line();
  }
  ImGui::PopStyleVar();

  // Enter: the password box stopped taking text in the frame Enter was pressed.
  const bool enter = box[2].lost_focus && enter_pressed();
  if (!shell.tv_layout) {
    if (clicked || (!signin.login_pending && enter)) submit_login();
    // Enter in the server or username box goes on to typing in the next box.
    for (int i = 0; i < 2; ++i)
      if (box[i].lost_focus && enter_pressed()) signin.login_type_into = i + 1;
  } else if (clicked && !signin.login_pending) {
    submit_login();
  }

  if (!shell.tv_layout) return;
  // TV focus rules, in the order server, username, password, eye, Sign In.
  const std::array<ImGuiID, 5> order{box[0].id, box[1].id, box[2].id, eye.id, button.id};
  // A box that stopped taking text this frame has given its focus up (it keeps only the toolkit's
  // navigation mark, which the rules below move on).
  auto holds = [](const login_form::Edit& e) { return e.focused && !e.lost_focus; };
  const std::array<bool, 4> has{holds(box[0]), holds(box[1]), holds(box[2]), eye.focused};
  const bool down = kit::key_pressed(Key::ArrowDown), up = kit::key_pressed(Key::ArrowUp);
  std::optional<size_t> at;
  for (size_t i = 0; i < has.size(); ++i)
    if (has[i]) at = i;
  if (at) {
    if (down) focus_to(order[*at + 1]);
    else if (up && *at > 0) focus_to(order[*at - 1]);
    else if (up) ImGui::NavMoveRequestCancel();  // Up on the server box keeps focus there
  } else {
    // OK that ends typing in a box goes on to the next box, and from the password to Sign In:
    // a television signs in from the button only.
    constexpr std::array<size_t, 3> after{1, 2, 4};
    for (size_t i = 0; i < after.size(); ++i)
      if (box[i].lost_focus && enter_pressed()) {
        focus_to(order[after[i]]);
        break;
      }
  }
  if (button.focused && down) {
    if (const ImGuiID get = signin.login_get_button) focus_to(get);
  }
  // The server box is this screen's offer for the shell's default focus.
  kit.focus_next = box[0].id;
  signin.login_server_box = box[0].id;
  signin.login_pass_box = box[2].id;
}

// ---- the screen

bool App::login_help(float text_size, float width) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  bool& open = signin.login_help_open;
  const kit::Response help = kit::button_k("What Do I Need?", NO_ICON, false, 0, 1);
  signin.login_help_button = help.id;
  if (help.clicked) open = !open;
  ImGui::SameLine(0, 8);
  const kit::Response demo = kit::button_k("Try the Demo", NO_ICON, false, 0, 1);
  signin.login_demo_button = demo.id;
  const bool demo_now = demo.clicked;
  if (open)
    label("TulviTV plays a TV service you already pay for; it has no channels of its own. You need the "
          "server address, username and password your provider sent you.",
          look::med(text_size), look::text(), width);
  ImGui::PopStyleVar();
  return demo_now;
}

void App::login_cancel() {
  const kit::Response r = kit::button_k("Cancel", NO_ICON, false, 0, 1);
  signin.login_cancel_button = r.id;
  if (!r.clicked) return;
  const api::Account a = store.account.value_or(api::Account{});
  signin.login_server = a.server;
  signin.login_user = a.username;
  signin.login_pass = a.password;
  signin.login_error.reset();
  shell.settings_page = SettingsPage{SettingsPage::Providers, {}};
  shell.screen = Screen::Settings;
}

void App::login_get() {
  kit::Response r = kit::button_k("Get settings from another device", NO_ICON, false, 0, 1);
  signin.login_get_button = r.id;
  // The hand-off page takes this window, at its code step.
  if (r.clicked) handoff.handoff_flow = handoff_ui::flow::GetCode{};
}

// The sign-in screen (drawn by the frame in place of the router) and its pieces.
void App::login_screen(Gui& gui) {
  // Showing the sign-in screen ends a demo started from it.
  if (signin.demo_parked) end_demo();
  bool start_demo_now = false;
  const ImVec2 pos(gui.screen.min.x, gui.screen.min.y), size(gui.screen.width(), gui.screen.height());
  // While a hand-off runs, its page fills this window in place of the form.
  const bool handing_off = !std::holds_alternative<handoff_ui::flow::Choose>(handoff.handoff_flow);
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, handing_off ? ImVec2(24, 24) : ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::bg().vec4());
  const bool open = ImGui::Begin("##login", nullptr,
                                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  if (open && handing_off) {
    // One central panel in the background colour, inner margin 24 (the window's padding).
    handoff_page(gui);
  } else if (open) {
    ImGui::BeginChild("login-scroll", ImGui::GetContentRegionAvail(), false, ImGuiWindowFlags_NoBackground);
    const ImVec2 top = ImGui::GetWindowPos();
    const float vis_w = ImGui::GetWindowSize().x, vis_h = ImGui::GetWindowSize().y;
    const bool signed_in = store.account.has_value();
    const std::string_view heading = signed_in ? "Add another TV provider" : "Sign in with your TV provider's account";
    const bool phone_offer = !signed_in && shell.tv_layout && !platform::env().get("KESTO_PHONE");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));

    if (rest_ui::two_columns(shell.tv_layout, rest_ui::narrow_window(gui.screen.width(), gui.screen.height(), gui.zoom))) {
      constexpr float L = 330, G = 32;
      const float R = rest_ui::right_column(vis_w);
      float& height = signin.login_height;
      // The reference line is the middle of the visible area, or while the on-screen keyboard
      // shows, its top edge (at most the bottom of the visible area): the row sits halfway
      // between the area's top and that line.
      float a = top.y + vis_h / 2;
      if (keyboard.osk.shown && hook.osk_top) a = std::min(*hook.osk_top, top.y + vis_h);
      const float dy = rest_ui::round32(std::max(8.0f, (a - top.y - height) / 2));
      const float dx = rest_ui::round32(std::max(0.0f, (vis_w - L - G - R) / 2));
      const ImVec2 start(top.x + dx, ImGui::GetCursorScreenPos().y + dy);
      ImGuiID phone_button = 0;
      bool phone_down = false, phone_right = false;

      ImGui::SetCursorScreenPos(start);
      ImGui::BeginGroup();
      wordmark(40, 56);
      gap(6);
      label(heading, look::med(17), look::text(), L);
      if (phone_offer) {
        gap(6);
        kit::Response r = kit::button_k("Set Up from Your Phone or Computer", NO_ICON, true, 330 / 1.15f, 1.15f);
        phone_button = r.id;
        phone_down = r.focused && kit::key_pressed(Key::ArrowDown);
        phone_right = r.focused && kit::key_pressed(Key::ArrowRight);
        if (r.clicked)
          // The hand-off page takes this window, with its phone address and code.
          handoff.handoff_flow = handoff_ui::flow::Phone{std::make_unique<handoff_ui::Phone>(handoff_ui::Phone::new_())};
      }
      gap(6);
      label(phone_offer ? "Or enter the server address, username and password your TV provider gave you."
                        : "Enter the server address, username and password your TV provider gave you.",
            look::med(14), look::dim(), L);
      if (signed_in) {
        gap(8);
        login_cancel();
      } else {
        gap(4);
        start_demo_now = login_help(14, L);
      }
      ImGui::EndGroup();
      const float left_bottom = ImGui::GetItemRectMax().y;

      ImGui::SetCursorScreenPos(ImVec2(start.x + L + G, start.y));
      ImGui::BeginGroup();
      framed(R - 40, 20, look::panel(), [&] {
        login_form(gui, R - 40);
        if (!signed_in) {
          gap(4);
          login_get();
        }
      });
      ImGui::EndGroup();
      const float right_bottom = ImGui::GetItemRectMax().y;
      const float used = std::max(left_bottom, right_bottom) - start.y;
      if (std::fabs(used - height) > 0.5f) {
        height = used;
        gui.repaint();
      }
      if (phone_button) kit.focus_next = phone_button;
      // The toolkit's nearest-widget rule sends Down from the phone button across to the form's eye
      // button; the way on from the phone offer is the row beneath it.
      if (phone_down) focus_to(signin.login_help_button);
      // The toolkit's nearest-widget rule finds nothing to the right of the phone button (the form
      // starts above it) and sends Up from the help row across to the form's boxes: Right goes
      // to the form's first box, and Up from the help row to the phone button above it.
      if (phone_right) focus_to(signin.login_server_box);
      if (phone_button && kit::has_focus(signin.login_help_button) && kit::key_pressed(Key::ArrowUp)) focus_to(phone_button);
      // The toolkit's arrows take only a widget level with the focused one, and nothing in the
      // left column is level with the form's server or password box: Left from either goes to the
      // left column's widget nearest in height (the nearer to the form of two in one row).
      const bool form_edge = kit::has_focus(signin.login_server_box) || kit::has_focus(signin.login_pass_box);
      if (form_edge && kit::key_pressed(Key::ArrowLeft)) {
        const auto from = focus::where(GImGui->NavId);
        std::optional<std::pair<ImGuiID, ImVec2>> best;  // id, (height distance, −right edge)
        const ImGuiID left[] = {phone_button, signed_in ? 0 : signin.login_help_button, signed_in ? 0 : signin.login_demo_button,
                                signed_in ? signin.login_cancel_button : 0};
        for (const ImGuiID id : left) {
          const auto at = id ? focus::where(id) : std::nullopt;
          if (!at || !from) continue;
          const float dy = std::fabs((at->first.y + at->second.y) / 2 - (from->first.y + from->second.y) / 2);
          const ImVec2 key(dy, -at->second.x);
          if (!best || key.x < best->second.x || (key.x == best->second.x && key.y < best->second.y))
            best = std::pair{id, key};
        }
        if (best) focus_to(best->first);
      }
      // The remote's Back steps out of the form to where the screen starts: the phone offer, or
      // the help row without it (signed in, Back leaves the screen).
      if (!signed_in && kit::key_pressed(Key::Escape, false))
        focus_to(phone_button ? phone_button : signin.login_help_button);
    } else {
      // The column keeps its top space and gaps on short windows too; what does not fit scrolls.
      const float top_space = rest_ui::top_gap(vis_h);
      const float content = std::min(vis_w - 104, 440.0f);
      const float card_w = content + 56;
      const float x0 = std::max(0.0f, (vis_w - card_w) / 2);
      gap(top_space);
      ImGui::SetCursorPosX(std::max(0.0f, (vis_w - wordmark_w(48)) / 2));
      wordmark(48, 68);
      gap(14);
      centred_label(heading, look::med(18), look::dim(), 0, vis_w);
      gap(24);
      ImGui::SetCursorPosX(x0);
      framed(content, 28, look::panel(), [&] {
        label("Sign in", look::cond(32), look::text());
        label("Enter the server address, username and password your TV provider gave you.", look::med(15),
              look::dim(), content);
        if (!signed_in) {
          gap(4);
          start_demo_now = login_help(15, content);
        }
        gap(8);
        login_form(gui, content);
        gap(10);
        if (signed_in) login_cancel();
        else login_get();
      });
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
  }
  ImGui::End();
  if (start_demo_now) start_demo(gui);
}

// ---- signing in

// Drops the catalogues, guide, details, listings and list memo of the current account.
void App::clear_account_caches() {
  // They belong to the account signed in until now: another one, or none, must show none of them.
  catalog.catalogs.clear();
  catalog.forget_lists();
  catalog.guide.reset();
  catalog.listings.clear();
  catalog.listings_asked.clear();
  catalog.listings_pending = 0;
  catalog.details.clear();
  catalog.close_details();
  catalog.outbox.clear();
}

}  // namespace tulvitv::app
