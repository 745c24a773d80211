#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/look/icons_paint.hpp"
#include "kit_fixture.hpp"

namespace look = tulvitv::app::look;
using look::Icon;

namespace {

// What one painter call added to a draw list: its vertices (positions and colours) and indices.
struct Shapes {
  std::vector<ImDrawVert> vtx;
  std::vector<ImDrawIdx> idx;
  std::vector<ImVec4> clips;
};

class Icons : public tulvitv::testing::KitTest {
 protected:
  template <class Paint>
  Shapes record(Paint&& paint) {
    ImDrawList* dl = begin_frame();
    dl->PushClipRect(ImVec2(100, 100), ImVec2(200, 200));
    const int v0 = dl->VtxBuffer.Size, i0 = dl->IdxBuffer.Size;
    paint(dl);
    Shapes s;
    for (int i = v0; i < dl->VtxBuffer.Size; ++i) s.vtx.push_back(dl->VtxBuffer[i]);
    for (int i = i0; i < dl->IdxBuffer.Size; ++i) s.idx.push_back(dl->IdxBuffer[i]);
    // The commands that hold the new indices (ImGui may merge into an earlier command).
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      const int from = static_cast<int>(cmd.IdxOffset), to = from + static_cast<int>(cmd.ElemCount);
      if (cmd.ElemCount > 0 && to > i0 && from < dl->IdxBuffer.Size) s.clips.push_back(cmd.ClipRect);
    }
    dl->PopClipRect();
    end_frame();
    return s;
  }
  Shapes draw(Icon kind, ImU32 col = IM_COL32(255, 184, 28, 255), ImVec2 c = ImVec2(150, 150)) {
    return record([&](ImDrawList* dl) { look::icon(dl, c, kind, col); });
  }
};

bool same_geometry(const Shapes& a, const Shapes& b) {
  if (a.vtx.size() != b.vtx.size() || a.idx != b.idx) return false;
  for (size_t i = 0; i < a.vtx.size(); ++i) {
    if (a.vtx[i].pos.x != b.vtx[i].pos.x || a.vtx[i].pos.y != b.vtx[i].pos.y) return false;
  }
  return true;
}

TEST_F(Icons, EveryIconDrawsWithinItsBoxInTheGivenColour) {
  const ImU32 col = IM_COL32(61, 214, 200, 255);
  for (size_t i = 0; i < look::ICON_COUNT; ++i) {
    const auto kind = static_cast<Icon>(i);
    SCOPED_TRACE(std::string(look::icon_name(kind)));
    const Shapes s = draw(kind, col);
    ASSERT_FALSE(s.idx.empty());
    for (const ImDrawVert& v : s.vtx) {
      // About 17 × 17 points around the centre, plus stroke halves, the mitred tips of the
      // star outline and a pixel of rim.
      EXPECT_LE(std::abs(v.pos.x - 150), 12.0f);
      EXPECT_LE(std::abs(v.pos.y - 150), 12.0f);
      // Solid vertices carry the colour; anti-aliased rims the same colour at alpha 0.
      EXPECT_TRUE(v.col == col || v.col == (col & ~IM_COL32_A_MASK)) << std::hex << v.col;
    }
  }
}

TEST_F(Icons, RetryAndReplayAreTheSameDrawing) {
  EXPECT_TRUE(same_geometry(draw(Icon::Retry), draw(Icon::Replay)));
  EXPECT_FALSE(same_geometry(draw(Icon::Retry), draw(Icon::History)));
}

TEST_F(Icons, VolumeAndMutedShareTheSpeaker) {
  const Shapes vol = draw(Icon::Volume);
  const Shapes mute = draw(Icon::Muted);
  EXPECT_FALSE(same_geometry(vol, mute));
  // The first shape of both is the speaker polygon: the same leading vertices and indices.
  const size_t speaker = 6 * 2;  // six corners, each with an inner and an outer rim vertex
  ASSERT_GE(vol.vtx.size(), speaker);
  ASSERT_GE(mute.vtx.size(), speaker);
  for (size_t i = 0; i < speaker; ++i) {
    EXPECT_EQ(vol.vtx[i].pos.x, mute.vtx[i].pos.x) << i;
    EXPECT_EQ(vol.vtx[i].pos.y, mute.vtx[i].pos.y) << i;
  }
  // Nothing of the speaker lies right of x = 0 (the centre): the right-hand part differs only.
  for (size_t i = 0; i < speaker; ++i) EXPECT_LE(vol.vtx[i].pos.x, 151.0f);
}

TEST_F(Icons, TransparentColourDrawsNothing) {
  for (size_t i = 0; i < look::ICON_COUNT; ++i) {
    const Shapes s = draw(static_cast<Icon>(i), IM_COL32(255, 255, 255, 0));
    for (const ImDrawVert& v : s.vtx) EXPECT_EQ(v.col & IM_COL32_A_MASK, 0u);
  }
}

TEST_F(Icons, ScaledIconsGrowAboutTheirCentreAndLeaveTheClipRectangle) {
  const ImVec2 c(150, 150);
  const Shapes one = record([&](ImDrawList* dl) { look::icon_k(dl, 7, c, Icon::Play, IM_COL32_WHITE, 1.0f); });
  const Shapes big = record([&](ImDrawList* dl) { look::icon_k(dl, 7, c, Icon::Play, IM_COL32_WHITE, 2.5f); });
  // At 1.0: the caller's own clip rectangle.
  ASSERT_FALSE(one.clips.empty());
  for (const ImVec4& r : one.clips) EXPECT_EQ(r.x, 100);
  // At 2.5: the whole screen area.
  ASSERT_FALSE(big.clips.empty());
  for (const ImVec4& r : big.clips) {
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.z, 1360);
  }
  // The triangle's corners (midpoints of the rim pairs) grow 2.5 times about the centre:
  // (−4, −6), (6, 0), (−4, 6).
  ASSERT_EQ(big.vtx.size(), 6u);
  const float want[3][2] = {{-4, -6}, {6, 0}, {-4, 6}};
  std::vector<ImVec2> got;
  for (size_t i = 0; i < 6; i += 2)
    got.push_back(ImVec2((big.vtx[i].pos.x + big.vtx[i + 1].pos.x) / 2,
                         (big.vtx[i].pos.y + big.vtx[i + 1].pos.y) / 2));
  for (const auto& w : want) {
    bool found = false;
    for (ImVec2 p : got)
      found |= std::abs(p.x - (150 + 2.5f * w[0])) < 0.01f && std::abs(p.y - (150 + 2.5f * w[1])) < 0.01f;
    EXPECT_TRUE(found) << w[0] << "," << w[1];
  }
}

TEST(StarPoints, TipsAndInnerCorners) {
  const auto pts = look::star_points(7.5f, 3.1f, ImVec2(10, 20), 0, 10);
  ASSERT_EQ(pts.size(), 10u);
  EXPECT_NEAR(pts[0].x, 10, 1e-4);
  EXPECT_NEAR(pts[0].y, 20 - 7.5f, 1e-4);  // point 0 is the top tip
  for (size_t i = 0; i < 10; ++i) {
    const float r = std::hypot(pts[i].x - 10, pts[i].y - 20);
    EXPECT_NEAR(r, i % 2 == 0 ? 7.5f : 3.1f, 1e-4) << i;
  }
  const auto part = look::star_points(7.5f, 3.1f, ImVec2(10, 20), 3, 5);
  ASSERT_EQ(part.size(), 2u);
  EXPECT_NEAR(part[0].x, pts[3].x, 1e-5);
  EXPECT_NEAR(part[1].y, pts[4].y, 1e-5);
}

TEST_F(Icons, SlantLeansTheRightEdgeAndOptionallyTheLeft) {
  const ImU32 col = IM_COL32(255, 150, 0, 255);
  for (bool left : {false, true}) {
    const Shapes s = record([&](ImDrawList* dl) {
      look::slant(dl, ImVec2(110, 120), ImVec2(180, 142), col, left);
    });
    // A filled polygon comes as (inner, outer) rim vertex pairs half a pixel either side of
    // each corner.
    ASSERT_EQ(s.vtx.size(), 8u);
    std::vector<ImVec2> corners;
    for (size_t i = 0; i < 8; i += 2)
      corners.push_back(ImVec2((s.vtx[i].pos.x + s.vtx[i + 1].pos.x) / 2,
                               (s.vtx[i].pos.y + s.vtx[i + 1].pos.y) / 2));
    auto has = [&](float x, float y) {
      for (ImVec2 p : corners)
        if (std::abs(p.x - x) < 0.01f && std::abs(p.y - y) < 0.01f) return true;
      return false;
    };
    const float g = 7.04f;  // 0.32 × 22
    EXPECT_TRUE(has(180, 120));
    EXPECT_TRUE(has(180 - g, 142));
    EXPECT_TRUE(has(110, 142));
    EXPECT_TRUE(has(left ? 110 + g : 110, 120));
  }
}

}  // namespace
