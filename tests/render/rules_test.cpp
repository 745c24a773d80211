// The damage between two frames' drawing: which pixels a partial redraw must cover.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "app/render/rules.hpp"

using namespace tulvitv::app::render;

namespace tulvitv::app::render {
void PrintTo(const Box& b, std::ostream* os) { *os << b.x0 << "," << b.y0 << " to " << b.x1 << "," << b.y1; }
}  // namespace tulvitv::app::render

namespace {

// A frame of 1920 × 1080 with one piece per (key, area, texture).
Frame frame(std::vector<Piece> pieces, uint64_t setup = 1, int w = 1920, int h = 1080) {
  Frame f;
  f.width = w;
  f.height = h;
  f.setup = setup;
  f.pieces = std::move(pieces);
  return f;
}

const Box top{0, 0, 1920, 70};          // a bar across the top
const Box band{40, 920, 1880, 980};     // a band near the bottom
const Box tile{40, 120, 640, 880};      // a tile
const Box logo{60, 930, 120, 970};      // a picture inside the band
const Box whole{0, 0, 1920, 1080};

// The pieces of a Home-like page: a state change first, then the bar, a tile, the band's
// background, a picture and its text.
std::vector<Piece> page() {
  return {{100, whole, 0}, {1, top, 7}, {2, tile, 7}, {3, band, 7}, {4, logo, 42}, {5, band, 7}};
}

}  // namespace

TEST(Damage, ComparedPieceByPiece) {
  struct Case {
    const char* name;
    Frame before, now;
    std::vector<uint64_t> changed;
    Damage want;
  };
  auto edit = [](auto f) {
    auto p = page();
    f(p);
    return p;
  };
  const std::vector<Case> cases{
      {"an unchanged frame draws nothing", frame(page()), frame(page()), {}, {}},
      {"one changed piece: its old and new area",
       frame(page()), frame(edit([](auto& p) { p[2] = {22, Box{40, 120, 700, 900}, 7}; })), {}, {Box{40, 120, 700, 900}}},
      {"a changed piece that moved: both places, apart",
       frame(page()), frame(edit([](auto& p) { p[4] = {44, Box{1800, 930, 1860, 970}, 42}; })), {},
       {logo, Box{1800, 930, 1860, 970}}},
      {"a changed piece that moved a little: one box",
       frame(page()), frame(edit([](auto& p) { p[4] = {44, Box{70, 930, 130, 970}, 42}; })), {},
       {Box{60, 930, 130, 970}}},
      {"a piece added in the middle: only its area",
       frame(page()), frame(edit([](auto& p) { p.insert(p.begin() + 5, Piece{9, Box{300, 940, 400, 960}, 7}); })), {},
       {Box{300, 940, 400, 960}}},
      {"a piece removed at the end: its area",
       frame(page()), frame(edit([](auto& p) { p.pop_back(); })), {}, {band}},
      {"pieces changed at both ends, the middle kept: the two places only",
       frame(page()), frame(edit([](auto& p) { p[1] = {11, top, 7}; p[5] = {55, band, 7}; })), {}, {top, band}},
      {"a piece removed and another added further on: both, the rest paired",
       frame(page()), frame(edit([](auto& p) { p.erase(p.begin() + 2); p.insert(p.begin() + 4, Piece{9, logo, 7}); })),
       {}, {tile, logo}},
      {"two pieces swapped: the order changed where they meet",
       frame(page()), frame(edit([](auto& p) { std::swap(p[3], p[4]); })), {}, {band}},
      {"a texture with new pixels: where it shows",
       frame(page()), frame(page()), {42}, {logo}},
      {"a changed texture nothing samples: nothing", frame(page()), frame(page()), {77}, {}},
      {"a changed piece and a changed texture: both",
       frame(page()), frame(edit([](auto& p) { p[1] = {11, top, 7}; })), {42}, {top, logo}},
      {"a changed state change: the whole frame",
       frame(page()), frame(edit([](auto& p) { p[0] = {101, whole, 0}; })), {}, {whole}},
      {"a new size: the whole frame", frame(page()), frame(page(), 1, 1280, 720), {}, {Box{0, 0, 1280, 720}}},
      {"a new clear colour or projection: the whole frame", frame(page(), 1), frame(page(), 2), {}, {whole}},
      {"the first frame: the whole frame", Frame{}, frame(page()), {}, {whole}},
      {"every piece changed, the count too: the whole of them",
       frame(page()), frame({{200, whole, 0}}), {}, {whole}},
      {"areas past the frame's edge are cut at it",
       frame(page()), frame(edit([](auto& p) { p[3] = {33, Box{-20, 1000, 2000, 1200}, 7}; })), {},
       {band, Box{0, 1000, 1920, 1080}}},
      {"an empty window draws nothing", frame({}, 1, 0, 0), frame(page(), 1, 0, 0), {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(damage(c.before, c.now, c.changed), c.want) << c.name;
}

TEST(Damage, RepeatedPiecesAreMatchedFromBothEnds) {
  // Identical pieces repeated (a row of equal separators): one more of them is one piece's area,
  // wherever the head and tail matching meets.
  const Box sep{100, 500, 102, 540};
  std::vector<Piece> five(5, Piece{8, sep, 7});
  std::vector<Piece> six(6, Piece{8, sep, 7});
  EXPECT_EQ(damage(frame(five), frame(six), {}), Damage{sep});
  EXPECT_EQ(damage(frame(six), frame(five), {}), Damage{sep});
}

TEST(Damage, PastTheBoundOfPairingTheWholeFrame) {
  // A drawing of pieces beyond counting (the glyphs of a text of megabytes): pairing them would
  // cost the frame more than drawing it all, and the whole frame is always right. Up to the bound
  // they are still paired: one changed glyph is its own area.
  const Box glyph{300, 500, 310, 520};
  for (const size_t n : {MAX_PAIRED - 2, MAX_PAIRED + 1}) {
    std::vector<Piece> before, now;
    before.push_back(Piece{1, top, 7});
    for (size_t k = 0; k < n; ++k) {
      before.push_back(Piece{1000 + k, glyph, 7});
      now.push_back(Piece{1000 + k, glyph, 7});
    }
    now.push_back(Piece{2, band, 7});
    const Damage want = n > MAX_PAIRED ? Damage{whole} : Damage{top, band};
    EXPECT_EQ(damage(frame(before), frame(now), {}), want) << n << " pieces";
  }
}

TEST(Damage, ManyPlacesBecomeAFewBoxes) {
  // Glyph-sized pieces changed all over the frame: never more than MAX_BOXES boxes, together
  // covering every changed piece; pieces side by side share a box.
  std::vector<Piece> before, now;
  for (int k = 0; k < 40; ++k) {
    const Box glyph{100 + 45 * k, 40 + 25 * (k % 7) * 5, 140 + 45 * k, 60 + 25 * (k % 7) * 5};
    before.push_back(Piece{uint64_t(1000 + k), glyph, 7});
    now.push_back(Piece{uint64_t(2000 + k), glyph, 7});
  }
  const Damage d = damage(frame(before), frame(now), {});
  ASSERT_LE(d.size(), MAX_BOXES);
  for (const Piece& p : now) {
    bool covered = false;
    for (const Box& b : d) covered |= intersect(b, p.area) == p.area;
    EXPECT_TRUE(covered) << "a changed piece outside the damage";
  }
  Damage side;
  add(side, Box{0, 0, 10, 10});
  add(side, Box{12, 0, 20, 10});
  EXPECT_EQ(side, Damage{Box(0, 0, 20, 10)});
  add(side, Box{0, 500, 10, 510});
  EXPECT_EQ(side.size(), 2u) << "a box far away stays apart";
  EXPECT_EQ(area(side), 300);
}

TEST(Damage, BoxesUniteAndMeet) {
  EXPECT_EQ(unite(Box{}, band), band);
  EXPECT_EQ(unite(top, Box{}), top);
  EXPECT_EQ(unite(top, band), Box(0, 0, 1920, 980));
  EXPECT_EQ(intersect(top, band), Box{});
  EXPECT_EQ(intersect(tile, Box{600, 800, 700, 900}), Box(600, 800, 640, 880));
  EXPECT_TRUE(Box{}.empty());
  EXPECT_EQ(Box(0, 0, 10, -5).area(), 0);
}
