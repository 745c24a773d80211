// A frame's draw lists as the damage sees them, and their clip rectangles narrowed to a damage:
// the backend must then draw inside the damage exactly the pixels a full redraw draws there.
#include <gtest/gtest.h>
#include <imgui.h>

#include <ostream>
#include <vector>

#include "app/render/record.hpp"

using namespace tulvitv::app::render;

namespace tulvitv::app::render {
void PrintTo(const Box& b, std::ostream* os);  // rules_test.cpp
}  // namespace tulvitv::app::render

namespace {

// A draw list of quads, one command each, with its own clip rectangle and texture.
struct Quad {
  ImVec4 clip;
  ImVec2 a, b;  // corners in points
  intptr_t texture;
  ImU32 colour = 0xFFFFFFFF;
};

struct Drawing {
  ImDrawList list{nullptr};
  ImDrawList* lists[1]{&list};
  ImDrawData data;

  Drawing(const std::vector<Quad>& quads, float scale, ImVec2 size) {
    for (const Quad& q : quads) {
      ImDrawCmd cmd;
      cmd.ClipRect = q.clip;
      cmd.TextureId = reinterpret_cast<ImTextureID>(q.texture);
      cmd.VtxOffset = static_cast<unsigned>(list.VtxBuffer.Size);
      cmd.IdxOffset = static_cast<unsigned>(list.IdxBuffer.Size);
      cmd.ElemCount = 6;
      for (ImVec2 p : {q.a, ImVec2(q.b.x, q.a.y), q.b, ImVec2(q.a.x, q.b.y)})
        list.VtxBuffer.push_back(ImDrawVert{p, ImVec2(0, 0), q.colour});
      for (ImDrawIdx i : {0, 1, 2, 0, 2, 3}) list.IdxBuffer.push_back(i);
      list.CmdBuffer.push_back(cmd);
    }
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = size;
    data.FramebufferScale = ImVec2(scale, scale);
  }
};

const std::vector<Quad> quads{
    {ImVec4(0, 0, 1360, 820), ImVec2(0, 0), ImVec2(1360, 56), 1},
    {ImVec4(36.5f, 76.25f, 700.7f, 600.4f), ImVec2(40, 80), ImVec2(690, 590), 2},
    {ImVec4(36, 700, 1324, 760), ImVec2(30.3f, 705.6f), ImVec2(1330.1f, 755.2f), 1},
    {ImVec4(500, 300, 400, 200), ImVec2(0, 0), ImVec2(10, 10), 1},  // an empty clip: never drawn
};

}  // namespace

TEST(Record, PiecesCoverTheirTrianglesInsideTheirScissor) {
  for (float scale : {1.0f, 1.25f, 1.5f, 2.0f, 1920.0f / 1457.78f}) {
    Drawing d(quads, scale, ImVec2(1360, 820));
    Frame f;
    record(d.data, {0, 0, 0, 1}, int(1360 * scale), int(820 * scale), f);
    ASSERT_EQ(f.pieces.size(), 6u) << "two triangles for each quad that is drawn";
    for (size_t i = 0; i < 6; ++i) {
      const Quad& q = quads[i / 2];
      const Box px{int(q.a.x * scale), int(q.a.y * scale), int(q.b.x * scale + 0.999f), int(q.b.y * scale + 0.999f)};
      const Box inside = intersect(px, scissor_of(d.data, q.clip));
      EXPECT_EQ(intersect(f.pieces[i].area, inside), inside) << "scale " << scale << " piece " << i;
      EXPECT_EQ(f.pieces[i].texture, uint64_t(q.texture));
    }
    // The same drawing records the same keys; a colour, a clip or a texture changes its piece's.
    Frame again;
    record(Drawing(quads, scale, ImVec2(1360, 820)).data, {0, 0, 0, 1}, f.width, f.height, again);
    EXPECT_EQ(damage(f, again, {}), Damage{});
    for (auto change : {+[](Quad& q) { q.colour = 0x80FFFFFF; }, +[](Quad& q) { q.clip.w -= 1; },
                        +[](Quad& q) { q.texture = 9; }}) {
      auto other = quads;
      change(other[1]);
      Frame moved;
      record(Drawing(other, scale, ImVec2(1360, 820)).data, {0, 0, 0, 1}, f.width, f.height, moved);
      EXPECT_EQ(damage(f, moved, {}), Damage{unite(f.pieces[2].area, f.pieces[3].area)}) << "scale " << scale;
    }
    Frame cleared;
    record(d.data, {0.1f, 0, 0, 1}, f.width, f.height, cleared);
    EXPECT_EQ(damage(f, cleared, {}), Damage{f.whole()}) << "a new clear colour";
  }
}

TEST(Record, NarrowedClipsGiveTheBackendsScissorInsideTheDamage) {
  for (float scale : {1.0f, 1.25f, 1.5f, 2.0f, 1920.0f / 1457.78f}) {
    for (const Box damage : {Box{0, 0, 10, 10}, Box{37, 77, 701, 601}, Box{100, 690, 900, 780},
                             Box{0, 0, int(1360 * scale), int(820 * scale)}}) {
      Drawing d(quads, scale, ImVec2(1360, 820));
      std::vector<Box> full;
      for (const ImDrawCmd& c : d.list.CmdBuffer) full.push_back(scissor_of(d.data, c.ClipRect));
      std::vector<ImVec4> saved;
      if (!clip_to(d.data, damage, saved)) {
        // Refused: nothing may have changed, and the caller redraws in full.
        for (size_t i = 0; i < full.size(); ++i) EXPECT_EQ(scissor_of(d.data, d.list.CmdBuffer[i].ClipRect), full[i]);
        EXPECT_NE(scale, 1.0f) << "whole pixels at scale 1 always narrow exactly";
        continue;
      }
      for (size_t i = 0; i < full.size(); ++i)
        EXPECT_EQ(scissor_of(d.data, d.list.CmdBuffer[i].ClipRect), intersect(full[i], damage))
            << "scale " << scale << " command " << i;
      unclip(d.data, saved);
      for (size_t i = 0; i < full.size(); ++i) EXPECT_EQ(scissor_of(d.data, d.list.CmdBuffer[i].ClipRect), full[i]);
    }
  }
}
