// The channel card of the channel shelves: logo, name, number, the programme on now and its
// progress. One focusable widget; the caller decides what its click, hover and menu do.
#include <imgui_internal.h>

#include <string>

#include "api/xmltv.hpp"
#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/mytv/mytv.hpp"
#include "app/mytv/rules.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

}  // namespace

kit::Response mytv::channel_card(App& app, ImGuiID id, int64_t stream_id, std::string_view name,
                                  std::string_view logo_addr, int64_t num) {
  // The listing, asked for once per channel (the shared rule of every screen).
  app.want_epg(stream_id);
  const std::optional<int64_t> number = app.store.show_numbers && num >= 1 ? std::optional(num) : std::nullopt;

  // Size; a card out of view costs nothing more.
  const float area_w = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
  const float w = look::phone() ? ImGui::GetContentRegionAvail().x : mytv::card_width(area_w, false, look::sideways());
  kit::Response r = kit::sense(id, ImVec2(w, 104));
  if (!r.visible) return r;

  // Name: the catalogue's, else the given one cleaned.
  std::string shown;
  if (const Catalog* live = app.catalog.catalog(api::Kind::Live))
    if (const api::Item* it = live->item(stream_id)) shown = it->name;
  if (shown.empty()) shown = api::clean_name(name);

  // The programme on now.
  const int64_t now = store::now_ms() / 1000;
  const api::Programme* on_now = nullptr;
  for (const api::Programme& p : app.progs(stream_id))
    if (p.start <= now && now < p.stop) {
      on_now = &p;
      break;
    }

  // Looks.
  const bool lit = r.lit();
  const bool focused = r.ring();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = r.min, b = r.max;
  dl->AddRectFilled(a, b, lit ? look::panel2() : look::panel(), 4);
  kit::inner_rect(dl, a, b, lit ? look::text() : look::rule(), 4, focused ? 2.0f : 1.0f);
  app.logo_at(dl, ImVec2(a.x + 14, a.y + 14), ImVec2(a.x + 54, a.y + 54), logo_addr, shown, app.look.palette);

  float number_room = 0;
  if (number) {
    const std::string n = std::to_string(*number);
    if (lit) {
      const float bw = look::text_w(n, look::cond(14)) + 26;
      kit::bug(dl, ImVec2(b.x - bw, a.y + 13), n, look::gold(), look::bg());
      number_room = bw + 6;
    } else {
      const look::Font nf = look::cond(16);
      const float nw = look::text_w(n, nf);
      text_mid(dl, nf, b.x - 14 - nw, a.y + 24, look::faint(), n);
      number_room = nw + 10;
    }
  }
  const look::Font name_f = look::med(18);
  text_mid(dl, name_f, a.x + 66, a.y + 24, look::text(),
           look::fit(shown, name_f, std::max(0.0f, b.x - 14 - number_room - (a.x + 66))));
  const look::Font line_f = look::med(14);
  if (on_now) {
    text_mid(dl, line_f, a.x + 66, a.y + 50, look::dim(), look::fit(on_now->title, line_f, std::max(0.0f, b.x - 14 - (a.x + 66))));
    const int64_t len = on_now->stop - on_now->start;
    const double frac = static_cast<double>(now - on_now->start) / static_cast<double>(len < 2 ? 1 : len);
    kit::progress_bar(dl, ImVec2(a.x + 14, b.y - 18), ImVec2(b.x - 14, b.y - 15),
                       static_cast<float>(std::clamp(frac, 0.0, 1.0)));
  } else {
    text_mid(dl, line_f, a.x + 66, a.y + 50, look::faint(), "No program information");
  }

  // The pointing hand.
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

}  // namespace tulvitv::app
