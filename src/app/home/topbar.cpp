// The bars: the bar choice, the 72-point top bar of desktop and TV windows, and the two phone
// bars. Painted by hand; the toolkit only makes each item clickable, focusable and hoverable.
#include "app/home/topbar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <ctime>

#include "app/look/fit.hpp"
#include "app/kit/focus.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/app.hpp"
#include "platform/sys.hpp"

namespace tulvitv::app {

namespace {

using look::Color;
using look::Family;
using look::Font;

constexpr std::array<std::pair<float, float>, 4> STEPS{{{28, 17}, {16, 17}, {10, 16}, {8, 15}}};

Color half(Color c) {
  auto h = [](uint8_t v) { return static_cast<uint8_t>(std::lround(v * 0.5)); };
  return Color{h(c.r), h(c.g), h(c.b), h(c.a)};
}

// An outline whose stroke lies inside the rectangle.
void inner_rect(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 col, float rounding, float width) {
  const float h = width / 2;
  dl->AddRect(ImVec2(a.x + h, a.y + h), ImVec2(b.x - h, b.y - h), col, rounding, 0, width);
}

void text_centred(ImDrawList* dl, const Font& f, ImVec2 centre, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(centre.x - sz.x / 2), std::round(centre.y - sz.y / 2)), col, t);
}

void text_left(ImDrawList* dl, const Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x), std::round(cy - sz.y / 2)), col, t);
}

// A borderless strip of the window in the theme's background colour. The flag
// NoBringToFrontOnFocus marks it as one of the shell's areas (not a floating window).
bool begin_strip(const char* id, ImVec2 pos, ImVec2 size) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::bg().vec4());
  const bool open = ImGui::Begin(id, nullptr,
                                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
  return open;
}

// The announcements bell over a..b in the muted ink with the accent highlight. True when it
// brought a fetched list into the profile: the caller saves.
bool bell_button(App& app, ImVec2 a, ImVec2 b, std::optional<Color> fill) {
  std::optional<uint32_t> f;
  if (fill) f = fill->u32();
  // The bell's panel and fetch are the announcements module's; the bars only place it.
  return app.announce.bell.at({a.x, a.y, b.x, b.y}, f, app.store, look::dim().u32(), look::gold().u32());
}

}  // namespace

std::tm local_now() {
  // The wall clock as the frame loop reads it (std::time reads the kernel's coarse clock, which
  // turns a few milliseconds later): a frame that begins in a new minute draws that minute.
  const std::time_t t = platform::now_ms() / 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// ---- lists and fitting

// The top bar's tabs for the current profile and sign-in (Kids mode narrows them).
std::vector<App::Tab> App::top_tabs() const {
  std::vector<Tab> t{{"Home", Screen::Home},     {"Watch TV", Screen::Live}, {"Live Sports", Screen::Events},
                     {"Movies", Screen::Movies}, {"Series", Screen::Series}, {"Library", Screen::MyTv},
                     {"Search", Screen::Search}};
  if (!store.kids && store.account && store.providers.size() >= 2) {
    for (const auto& p : store.providers) {
      if (!store::same_login(p.account, *store.account)) continue;
      t.push_back(Tab{look::fit(p.name, look::med(17), 150), Screen::Login, true});
      break;
    }
  }
  t.push_back(Tab{"Settings", Screen::Settings});
  if (store.kids) {
    std::erase_if(t, [](const Tab& x) {
      return x.chip || !(x.screen == Screen::Home || x.screen == Screen::Live || x.screen == Screen::Movies ||
                         x.screen == Screen::Series || x.screen == Screen::Search);
    });
  }
  return t;
}

std::vector<App::Tab> phone_tabs(bool kids) {
  std::vector<App::Tab> t{{"Home", Screen::Home},
                          {"Watch TV", Screen::Live},
                          {"Sports", Screen::Events},
                          {"Movies", Screen::Movies},
                          {"Series", Screen::Series}};
  if (kids) std::erase_if(t, [](const App::Tab& x) { return x.screen == Screen::Events; });
  return t;
}

std::vector<PhoneIcon> phone_icons(bool kids) {
  if (kids) return {{"Search", Screen::Search, 0}};
  return {{"Settings", Screen::Settings, 3}, {"Search", Screen::Search, 0}, {"Library", Screen::MyTv, 4}};
}

BarFit bar_fit(const std::function<float(float)>& labels_w, size_t n, bool chip, float w_clock, float w_date,
               float avail) {
  auto row = [&](float p, float f) { return labels_w(f) + float(n) * (p + 4) + (chip ? 22.0f : 0.0f); };
  for (auto [p, f] : STEPS)
    if (row(p, f) + w_date + w_clock <= avail) return BarFit{p, f, true};
  for (auto [p, f] : STEPS)
    if (row(p, f) + w_clock <= avail) return BarFit{p, f, false};
  return BarFit{8, 15, false};
}

std::string bar_clock(const std::tm& local) {
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%-I:%M %p", &local);
  return std::string(buf, n);
}

std::string bar_date(const std::tm& local) {
  char buf[48];
  size_t n = std::strftime(buf, sizeof buf, "%a %b %-d", &local);
  std::string s(buf, n);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// True when the tab of `tab_screen` is the selected one ("Watch TV" covers its four modes).
bool App::tab_selected(Screen tab_screen) const {
  if (tab_screen == shell.screen) return true;
  return tab_screen == Screen::Live &&
         (shell.screen == Screen::Guide || shell.screen == Screen::CatchUp || shell.screen == Screen::LiveRecordings);
}

// A tab's effect: the screen changes and the details window closes; Settings opens on its
// Appearance page. Nothing happens for the selected tab.
void App::open_tab(Screen s) {
  if (tab_selected(s)) return;
  shell.screen = s;
  catalog.close_details();
  if (s == Screen::Settings) shell.settings_page = SettingsPage{SettingsPage::Appearance, ""};
}

// The phone layout of the bar choice: a narrow portrait window or the sideways layout.
bool App::phone_shaped(const Gui& gui) {
  const float w = gui.screen.width(), h = gui.screen.height();
  return (w < 900 && h > w) || look::SIDEWAYS;
}

// The area below the top bar and above the phone tab bar: where the current screen draws.
Rect App::body_area(const Gui& gui) const {
  Rect r = gui.screen;
  r.min.y += kit.bar_top;
  r.max.y -= kit.bar_bottom;
  // The demo bar (drawn by the sign-in module) keeps its room: no screen puts a button under it.
  r.max.y -= signin.demo_bar_room;
  if (r.max.y < r.min.y) r.max.y = r.min.y;
  return r;
}

// ---- the bar choice

void App::bars(Gui& gui) {
  kit.bar_top = kit.bar_bottom = 0;
  if (shell.screen == Screen::Login || shell.covered || firstrun_shows()) return;
  const bool phone = phone_shaped(gui);
  // Home draws its own header (Kids Home and the phone shapes keep the bars).
  if (shell.screen == Screen::Home && !phone && !store.kids) return;
  if (phone) phone_bars(gui);
  else tv_top_bar(gui);
}

// ---- the top bar

void App::tv_top_bar(Gui& gui) {
  kit.bar_top = TOP_BAR_H;
  const float x0 = gui.screen.min.x, y0 = gui.screen.min.y, x1 = gui.screen.max.x, y1 = y0 + TOP_BAR_H;
  if (!begin_strip("##topbar", ImVec2(x0, y0), ImVec2(x1 - x0, TOP_BAR_H))) {
    ImGui::End();
    return;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = (y0 + y1) / 2;

  // Bottom rule.
  dl->AddLine(ImVec2(x0, y1 - 0.5f), ImVec2(x1, y1 - 0.5f), look::rule(), 1);

  // Product mark.
  const Font mark_font{26, Family::Cond};
  const float mw = look::text_w("TulviTV", mark_font);
  const ImVec2 ma(x0 + 36, cy - 19), mb(x0 + 36 + mw + 34, cy + 19);
  kit::Response mark = kit::sense_rect(ImGui::GetID("tv-mark"), ma, mb, false);
  look::slant(dl, ma, mb, look::gold(), false);
  text_left(dl, mark_font, ma.x + 12, cy, look::bg(), "TulviTV");
  if (mark.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("Home");
  }
  if (shell.tv_layout && mark.ring())
    inner_rect(dl, ImVec2(ma.x - 3, ma.y - 3), ImVec2(mb.x + 3, mb.y + 3), look::text(), 4, 2);
  if (mark.clicked) {
    shell.screen = Screen::Home;
    catalog.close_details();
  }

  // Kids badge.
  float left = mb.x;
  if (store.kids) left = mb.x + 10 + kit::kids_mark(dl, mb.x + 10, cy);

  // Limits and widths.
  const float L = left + 28, R = x1 - 76, avail = R - L - 12;
  const std::tm now = local_now();
  const std::string clock = bar_clock(now), date = bar_date(now);
  const Font date_font{15, Family::Semi}, clock_font{24, Family::Cond};
  const float w_date = look::text_w(date, date_font) + 28, w_clock = look::text_w(clock, clock_font) + 28;
  const std::vector<Tab> tabs = top_tabs();
  const bool chip = std::any_of(tabs.begin(), tabs.end(), [](const Tab& t) { return t.chip; });
  const BarFit fit = bar_fit(
      [&](float f) {
        float sum = 0;
        for (const Tab& t : tabs) sum += look::text_w(t.label, look::med(f));
        return sum;
      },
      tabs.size(), chip, w_clock, w_date, avail);

  // Tabs.
  const Font f = look::med(fit.size);
  float x = L;
  ImGui::PushID("tv-tab");
  for (const Tab& t : tabs) {
    const float lw = look::text_w(t.label, f);
    const ImVec2 a(x, cy - 17), b(x + lw + fit.pad + (t.chip ? 22.0f : 0.0f), cy + 17);
    x = b.x + 4;
    if (t.chip) {
      kit::Response r = kit::sense_rect(ImGui::GetID("provider"), a, b, false);
      const bool lit = r.hovered || r.focused;
      dl->AddRectFilled(a, b, lit ? look::panel2() : look::panel(), 4);
      inner_rect(dl, a, b, lit ? look::text() : look::rule(), 4, shell.tv_layout && r.ring() ? 2.0f : 1.0f);
      text_left(dl, f, a.x + fit.pad / 2, cy, look::text(), t.label);
      look::icon(dl, ImVec2(b.x - fit.pad / 2 - 8, cy), look::Icon::ChevronDown, look::text());
      if (r.hovered) ImGui::SetTooltip("Switch provider");
      provider_menu(gui, r);
      continue;
    }
    const bool selected = tab_selected(t.screen);
    const bool off = !selected && screen_off(t.screen);
    kit::Response r;
    if (!off) {
      r = kit::sense_rect(ImGui::GetID(t.label.c_str()), a, b, false);
    } else if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(a, b)) {
      ImGui::SetTooltip("%s", no_vod(t.screen == Screen::Movies ? api::Kind::Movie : api::Kind::Series).c_str());
    }
    const bool lit = !off && (r.hovered || r.ring());
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (lit && !selected) dl->AddRectFilled(a, b, look::panel(), 4);
    if (shell.tv_layout && r.ring()) inner_rect(dl, a, b, look::text(), 4, 2);
    const Color col = selected || lit ? look::text() : off ? half(look::faint()) : look::dim();
    const float c = (a.x + b.x) / 2;
    text_centred(dl, f, ImVec2(c, cy), col, t.label);
    if (selected) dl->AddRectFilled(ImVec2(c - lw / 2 - 2, b.y + 6), ImVec2(c + lw / 2 + 2, b.y + 9), look::text());
    if (r.clicked && !selected) open_tab(t.screen);
  }
  ImGui::PopID();

  // Right-hand cluster: bell, date, clock, edge to edge.
  if (bell_button(*this, ImVec2(R, cy - 19), ImVec2(R + 40, cy + 19), look::panel2())) save_store();
  // The remote's focus on the bell, as on the tabs (the bell's own ink turns to the accent too).
  if (shell.tv_layout && kit::has_focus(ImGui::GetID("announcements-bell")) && !kit::rings_hidden())
    inner_rect(dl, ImVec2(R, cy - 19), ImVec2(R + 40, cy + 19), look::text(), 0, 2);
  float clock_right = R;
  if (fit.date) {
    dl->AddRectFilled(ImVec2(R - w_date, cy - 19), ImVec2(R, cy + 19), look::panel2());
    text_centred(dl, date_font, ImVec2(R - w_date / 2, cy), look::dim(), date);
    clock_right = R - w_date;
  }
  dl->AddRectFilled(ImVec2(clock_right - w_clock, cy - 19), ImVec2(clock_right, cy + 19), look::text());
  text_centred(dl, clock_font, ImVec2(clock_right - w_clock / 2, cy), look::bg(), clock);
  ImGui::End();
}

// ---- the phone bars

void App::phone_bars(Gui& gui) {
  const bool sideways = look::SIDEWAYS;
  const float top_h = sideways ? SIDEWAYS_TOP_H : PHONE_TOP_H;
  kit.bar_top = top_h;
  kit.bar_bottom = sideways ? 0 : PHONE_TAB_BAR_H;
  const float x0 = gui.screen.min.x, y0 = gui.screen.min.y, x1 = gui.screen.max.x;
  const std::vector<Tab> tabs = phone_tabs(store.kids);

  auto tab_colour = [&](const Tab& t, bool selected) {
    const bool off = !selected && screen_off(t.screen);
    return selected ? look::text() : off ? half(look::faint()) : look::dim();
  };

  if (begin_strip("##phonetop", ImVec2(x0, y0), ImVec2(x1 - x0, top_h))) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float y1 = y0 + top_h, cy = (y0 + y1) / 2;
    dl->AddLine(ImVec2(x0, y1 - 0.5f), ImVec2(x1, y1 - 0.5f), look::rule(), 1);
    // Mark.
    const Font mark_font{24, Family::Cond};
    const float mw = look::text_w("TulviTV", mark_font);
    const float ml = x0 + 16, mr = ml + mw + 30;
    look::slant(dl, ImVec2(ml, cy - 19), ImVec2(mr, cy + 19), look::gold(), false);
    text_left(dl, mark_font, x0 + 27, cy, look::bg(), "TulviTV");
    kit::Response mark = kit::sense_rect(ImGui::GetID("tv-mark"), ImVec2(ml, cy - 24), ImVec2(mr, cy + 24), false);
    if (mark.clicked) {
      shell.screen = Screen::Home;
      catalog.close_details();
    }
    float cursor = mr;
    if (store.kids) cursor = mr + 10 + kit::kids_mark(dl, mr + 10, cy);
    // Bell.
    if (bell_button(*this, ImVec2(x1 - 52, cy - 22), ImVec2(x1 - 12, cy + 22), std::nullopt)) save_store();
    // Action icons, right to left.
    float right = x1 - 52 - 6;
    ImGui::PushID("tv-act");
    for (const PhoneIcon& ic : phone_icons(store.kids)) {
      const ImVec2 a(right - 44, cy - 22), b(right, cy + 22);
      right = a.x - 6;
      kit::Response r = kit::sense_rect(ImGui::GetID(ic.label.c_str()), a, b, false);
      const bool selected = shell.screen == ic.screen;
      if (selected || r.hovered) dl->AddRectFilled(a, b, look::panel2(), 6);
      if (selected) inner_rect(dl, a, b, look::text(), 6, 2);
      else inner_rect(dl, a, b, look::rule(), 6, 1);
      const Color col = ic.icon == 4 ? kit::STAR_YELLOW : look::text();
      look::icon(dl, ImVec2((a.x + b.x) / 2, cy), static_cast<look::Icon>(ic.icon), col);
      if (r.clicked && !selected) open_tab(ic.screen);
    }
    ImGui::PopID();
    // Sideways: the tabs sit between the mark and the icons.
    if (sideways && !tabs.empty()) {
      const float n = static_cast<float>(tabs.size());
      const float tw = std::min((right + 6 - 6 - cursor - 16) / n, 120.0f);
      const Font f = look::med(16);
      float x = cursor + 12;
      ImGui::PushID("tv-tab");
      for (const Tab& t : tabs) {
        const ImVec2 a(x, cy - 22), b(x + tw, cy + 22);
        x = b.x;
        const bool selected = tab_selected(t.screen);
        const bool off = !selected && screen_off(t.screen);
        kit::Response r;
        if (!off) r = kit::sense_rect(ImGui::GetID(t.label.c_str()), a, b, false);
        if (r.hovered) dl->AddRectFilled(a, b, look::panel2(), 6);
        const std::string label = look::fit(t.label, f, tw - 8);
        const float c = (a.x + b.x) / 2;
        text_centred(dl, f, ImVec2(c, cy), tab_colour(t, selected), label);
        if (selected) {
          const float w = std::min(look::text_w(label, f), tw - 16) + 4;
          dl->AddRectFilled(ImVec2(c - w / 2, cy + 16.5f), ImVec2(c + w / 2, cy + 19.5f), look::text());
        }
        if (r.clicked && !selected) open_tab(t.screen);
      }
      ImGui::PopID();
    }
  }
  ImGui::End();

  if (sideways) return;
  const float by0 = gui.screen.max.y - PHONE_TAB_BAR_H;
  if (begin_strip("##phonetabs", ImVec2(x0, by0), ImVec2(x1 - x0, PHONE_TAB_BAR_H))) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddLine(ImVec2(x0, by0 + 0.5f), ImVec2(x1, by0 + 0.5f), look::rule(), 1);
    const float w = (x1 - x0) / static_cast<float>(std::max<size_t>(tabs.size(), 1));
    const Font f = look::med(15);
    ImGui::PushID("tv-tab");
    for (size_t i = 0; i < tabs.size(); ++i) {
      const Tab& t = tabs[i];
      const ImVec2 a(x0 + float(i) * w, by0), b(a.x + w, by0 + PHONE_TAB_BAR_H);
      const bool selected = tab_selected(t.screen);
      const bool off = !selected && screen_off(t.screen);
      kit::Response r;
      if (!off) r = kit::sense_rect(ImGui::GetID(t.label.c_str()), a, b, false);
      if (r.hovered) dl->AddRectFilled(ImVec2(a.x + 4, a.y + 4), ImVec2(b.x - 4, b.y - 4), look::panel2(), 6);
      const std::string label = look::fit(t.label, f, w - 8);
      const float c = (a.x + b.x) / 2;
      text_centred(dl, f, ImVec2(c, by0 + 32), tab_colour(t, selected), label);
      if (selected) {
        const float iw = std::min(look::text_w(label, f), w - 16) + 8;
        dl->AddRectFilled(ImVec2(c - iw / 2, by0 + 0.5f), ImVec2(c + iw / 2, by0 + 3.5f), look::text());
      }
      if (r.clicked && !selected) open_tab(t.screen);
    }
    ImGui::PopID();
  }
  ImGui::End();
}

}  // namespace tulvitv::app
