// The Kids Home: three big tiles, the "On now" heading with "Leave Kids", and the Kids channels
// on now as cards.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/home/draw.hpp"
#include "app/home/rules.hpp"
#include "app/home/watermark.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

using home::Box;

namespace {

ImVec2 v(float x, float y) { return ImVec2(x, y); }

}  // namespace

// Cards are gathered before anything is drawn, because the geometry depends on how many there are.
// Tiles, heading and cards then go into the rectangles it returns, and a clicked tile takes effect
// at the very end.
void App::kids_home(Gui& gui) {
  // Whole seconds, the unit the programme times are compared in.
  const int64_t now = store::now_ms() / 1000;
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  // Absolute screen coordinates, which ImGui's draw lists use, rather than positions within the
  // window.
  const Box area{wp.x, wp.y, wp.x + ws.x, wp.y + ws.y};
  const bool portrait = home::layout_class(gui.screen.width(), gui.screen.height(), false) == home::Layout::Portrait;
  const size_t max_cards = portrait ? 3 : 4;
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // Channels: listing requests, then the cards on now.
  const std::vector<int64_t> chans = kids_channels();
  struct Card {
    api::Item item;
    api::Programme prog;
  };
  std::vector<Card> cards;
  for (int64_t id : chans) {
    // Asked for before the card limit is tested, and the loop continues rather than breaks, so
    // channels beyond the last card get their listings requested too.
    want_epg(id);
    if (cards.size() >= max_cards) continue;
    // A programme runs from its start up to but not including its stop: of 100–200 and 200–300,
    // only the second is on at 200. The first match ends the search even when the channel has no
    // live item, so a channel yields at most one card.
    for (const api::Programme& p : progs(id))
      if (p.start <= now && now < p.stop) {
        if (auto it = live_item(id)) cards.push_back(Card{*it, p});
        break;
      }
  }
  const home::KidsGeometry g = home::kids_geometry(portrait, area, cards.size());

  // Tiles.
  struct Tile {
    const char* title;
    Screen screen;
  };
  const Tile tiles[3] = {{"Watch TV", Screen::Live}, {"Movies", Screen::Movies}, {"Series", Screen::Series}};
  std::optional<Screen> open;
  for (size_t i = 0; i < 3; ++i) {
    const Box r = g.tiles[i];
    const bool off = screen_off(tiles[i].screen);
    const ImGuiID id = home::pair_id("kids-tile", i);
    kit::Response resp;
    // A switched-off tile is never sensed. Its response stays default-constructed, and `focused`
    // and `lit` are forced to false.
    if (!off) resp = kit::sense_rect(id, v(r.x0, r.y0), v(r.x1, r.y1), false);
    const bool focused = !off && resp.ring();
    const bool lit = !off && (resp.hovered || focused);
    dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), lit ? look::panel2() : look::panel(), 6);
    if (auto tex = home::watermark(*this, tiles[i].screen); tex && tex->h) {
      // The image is 0.8 of the tile's height and keeps its proportions. Testing `tex->h`
      // beforehand avoids a division by zero.
      const float h = 0.8f * r.h(), w = h * static_cast<float>(tex->w) / static_cast<float>(tex->h);
      // The centre lies 0.38 of the width inside the right edge, so 0.12 of the picture hangs over
      // it. The clip rectangle cuts that part off.
      const float cx = r.x1 - 0.38f * w, cy = (r.y0 + r.y1) / 2;
      // Used for all four channels, so colour and opacity fade together: 16 of 255 is about 6
      // percent, 11 about 4.
      const int a = lit ? 16 : 11;
      dl->PushClipRect(v(r.x0, r.y0), v(r.x1, r.y1), true);
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(tex->id)), v(cx - w / 2, cy - h / 2),
                   v(cx + w / 2, cy + h / 2), v(0, 0), v(tex->u1, tex->v1), IM_COL32(a, a, a, a));
      dl->PopClipRect();
    }
    // Fitted to the width less 24 either side, then capped at half the tile's height: a tile 100
    // high gets at most 50.
    const float size = std::min(look::fit_size(tiles[i].title, portrait ? 48 : 72, r.w() - 48), r.h() / 2);
    const look::Font f = look::cond(size);
    const ImVec2 sz = look::text_extent(tiles[i].title, f);
    // Anchored by its bottom, 16 above the tile's edge, so titles of different sizes share the
    // same lower margin.
    look::draw_text(dl, f, v(r.x0 + 24, r.y1 - 16 - sz.y), off ? look::faint() : look::text(), tiles[i].title);
    // The focus ring takes precedence over the thinner hover outline when a tile has both.
    if (focused) kit::inner_rect(dl, v(r.x0, r.y0), v(r.x1, r.y1), look::gold(), 6, 3);
    else if (resp.hovered) kit::inner_rect(dl, v(r.x0, r.y0), v(r.x1, r.y1), look::text(), 6, 1.5f);
    if (resp.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (i == 0) kit.focus_next = id;
    if (resp.clicked) open = tiles[i].screen;
  }

  // Heading band with "Leave Kids" at its right end.
  const float L = area.x0 + (portrait ? 14 : 36), R = area.x1 - (portrait ? 14 : 36);
  const float band_cy = g.heading + 22;
  home::text_left(dl, look::cond(portrait ? 24 : 28), L, band_cy, look::text(), "On now");
  // Measured with the same arguments as the button drawn below, so that its right edge meets R.
  // Change both calls together.
  const auto bl = kit::button_layout("Leave Kids", 29, 0, 1);
  ImGui::SetCursorScreenPos(v(R - bl.w, band_cy - bl.h / 2));
  if (kit::button_k("Leave Kids", 29, false, 0, 1).clicked) {
    // Without a PIN the mode ends at once, yet the rest of this frame still draws the cards
    // gathered above. With a PIN, leaving waits for the prompt.
    if (!store.pin_hash) {
      set_kids(false);
      toast(gui, "Kids is off. No PIN is set, so anyone can leave it.");
    } else {
      // The PIN prompt with the parked action (set directly: the gate would refuse it in Kids mode).
      pin.park(Action{Action::LeaveKids{}});
    }
  }

  // Cards, or the line that says why there are none.
  if (cards.empty()) {
    const Catalog* live = catalog.catalog(api::Kind::Live);
    // The second argument separates having no Kids channels from having some with nothing on now.
    const std::string_view text = home::kids_empty_text(live, !chans.empty());
    home::text_left(dl, look::med(15), L, g.heading + 44 + 8 + 15, look::dim(), text);
  }
  // Bounded by both lists, so a card without a rectangle is not drawn.
  for (size_t i = 0; i < cards.size() && i < g.cards.size(); ++i) {
    const Box c = g.cards[i];
    const Card& card = cards[i];
    kit::Response r = kit::sense_rect(home::pair_id("kids-now", i), v(c.x0, c.y0), v(c.x1, c.y1), false);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const bool lit = r.hovered || r.ring();
    dl->AddRectFilled(v(c.x0, c.y0), v(c.x1, c.y1), lit ? look::panel2() : look::panel(), 4);
    const look::Font name_f = look::med(15), prog_f = look::cond(portrait ? 22 : 24);
    look::draw_text(dl, name_f, v(c.x0 + 14, c.y0 + 10), look::dim(), look::fit(card.item.name, name_f, c.w() - 28));
    const std::string title = look::fit(card.prog.title, prog_f, c.w() - 28);
    look::draw_text(dl, prog_f, v(c.x0 + 14, c.y1 - 12 - look::text_extent(title, prog_f).y), look::text(), title);
    // A strip 3 high along the bottom edge, as long as the elapsed share: a card 200 wide at 0.25
    // gets 50.
    dl->AddRectFilled(v(c.x0, c.y1 - 3), v(c.x0 + c.w() * live::frac_of(card.prog, now), c.y1), look::gold());
    if (lit) kit::inner_rect(dl, v(c.x0, c.y0), v(c.x1, c.y1), look::text(), 4, r.ring() ? 2.0f : 1.0f);
    if (r.clicked) play_channel(gui, card.item);
  }
  // Applied last, so the whole page is drawn before the screen changes.
  if (open) shell.screen = *open;
}

}  // namespace tulvitv::app
