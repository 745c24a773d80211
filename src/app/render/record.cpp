#include "app/render/record.hpp"

#include <imgui.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace tulvitv::app::render {

namespace {

// A fast 64-bit hash over 32-bit words (positions, texture coordinates and colours are floats
// and packed bytes; their bits are hashed as they are).
struct Hash {
  uint64_t h = 0x243F6A8885A308D3ull;
  void add(uint64_t w) {
    h ^= w;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  void add(float f) { add(uint64_t(std::bit_cast<uint32_t>(f))); }
  void add(const ImVec4& v) {
    add(uint64_t(std::bit_cast<uint32_t>(v.x)) | uint64_t(std::bit_cast<uint32_t>(v.y)) << 32);
    add(uint64_t(std::bit_cast<uint32_t>(v.z)) | uint64_t(std::bit_cast<uint32_t>(v.w)) << 32);
  }
  void add(const ImDrawVert& v) {
    add(uint64_t(std::bit_cast<uint32_t>(v.pos.x)) | uint64_t(std::bit_cast<uint32_t>(v.pos.y)) << 32);
    add(uint64_t(std::bit_cast<uint32_t>(v.uv.x)) | uint64_t(std::bit_cast<uint32_t>(v.uv.y)) << 32);
    add(uint64_t(v.col));
  }
  uint64_t done() const {
    uint64_t x = h;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
  }
};

struct Mapping {
  ImVec2 off, scale;
  int fb_height;
};

Mapping mapping_of(const ImDrawData& d) {
  return {d.DisplayPos, d.FramebufferScale, static_cast<int>(d.DisplaySize.y * d.FramebufferScale.y)};
}

// ImGui_ImplOpenGL3_RenderDrawData's scissor, step for step in the same float arithmetic.
Box scissor(const Mapping& m, const ImVec4& c) {
  const ImVec2 mn((c.x - m.off.x) * m.scale.x, (c.y - m.off.y) * m.scale.y);
  const ImVec2 mx((c.z - m.off.x) * m.scale.x, (c.w - m.off.y) * m.scale.y);
  if (mx.x <= mn.x || mx.y <= mn.y) return {};
  const int x = static_cast<int>(mn.x);
  const int y = static_cast<int>(static_cast<float>(m.fb_height) - mx.y);  // from the bottom
  const int w = static_cast<int>(mx.x - mn.x);
  const int h = static_cast<int>(mx.y - mn.y);
  if (w <= 0 || h <= 0) return {};
  return Box{x, m.fb_height - y - h, x + w, m.fb_height - y};
}

// The float `c` near `guess` for which `f(c)` is `want`: `f` is the backend's float-to-int step,
// never falling as `c` rises, so the answer is found a few units in the last place away.
template <class F>
std::optional<float> solve(float guess, F f, int want) {
  float c = guess;
  for (int k = 0; k < 256 && std::isfinite(c); ++k) {
    const int got = f(c);
    if (got == want) return c;
    c = std::nextafter(c, got < want ? INFINITY : -INFINITY);
  }
  return std::nullopt;
}

// A clip rectangle for which the backend sets exactly the scissor `want`: left, then top through
// the bottom-up y, then width and height (each depends on the one solved before it).
std::optional<ImVec4> clip_for(const Mapping& m, const Box& want) {
  const auto x = solve(want.x0 / m.scale.x + m.off.x, [&](float c) { return int((c - m.off.x) * m.scale.x); }, want.x0);
  const auto w = solve(want.y1 / m.scale.y + m.off.y,
                       [&](float c) { return -int(float(m.fb_height) - (c - m.off.y) * m.scale.y); },
                       -(m.fb_height - want.y1));
  if (!x || !w) return std::nullopt;
  const float mnx = (*x - m.off.x) * m.scale.x, mxy = (*w - m.off.y) * m.scale.y;
  const auto z = solve(want.x1 / m.scale.x + m.off.x, [&](float c) { return int((c - m.off.x) * m.scale.x - mnx); },
                       want.x1 - want.x0);
  // The height falls as the top rises: solved on the negated top.
  const auto y = solve(-(want.y0 / m.scale.y + m.off.y), [&](float c) { return int(mxy - (-c - m.off.y) * m.scale.y); },
                       want.y1 - want.y0);
  if (!z || !y) return std::nullopt;
  const ImVec4 c(*x, -*y, *z, *w);
  if (scissor(m, c) != want) return std::nullopt;
  return c;
}

}  // namespace

Box scissor_of(const ImDrawData& data, const ImVec4& clip) { return scissor(mapping_of(data), clip); }

void record(const ImDrawData& d, const std::array<float, 4>& clear, int width, int height, Frame& out) {
  out.width = width;
  out.height = height;
  out.pieces.clear();
  const Mapping m = mapping_of(d);
  Hash setup;
  for (float c : clear) setup.add(c);
  setup.add(d.DisplayPos.x);
  setup.add(d.DisplayPos.y);
  setup.add(d.DisplaySize.x);
  setup.add(d.DisplaySize.y);
  setup.add(d.FramebufferScale.x);
  setup.add(d.FramebufferScale.y);
  out.setup = setup.done();
  const Box whole = out.whole();
  for (int n = 0; n < d.CmdListsCount; ++n) {
    const ImDrawList& list = *d.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) {
        // A change of drawing state: it may change how everything after it looks.
        Hash h;
        h.add(uint64_t(reinterpret_cast<uintptr_t>(cmd.UserCallback)));
        h.add(uint64_t(reinterpret_cast<uintptr_t>(cmd.UserCallbackData)));
        out.pieces.push_back(Piece{h.done(), whole, 0});
        continue;
      }
      const Box clip = intersect(scissor(m, cmd.ClipRect), whole);
      if (clip.empty()) continue;  // the backend draws nothing of it
      const uint64_t texture = uint64_t(reinterpret_cast<uintptr_t>(cmd.GetTexID()));
      Hash base;
      base.add(cmd.ClipRect);
      base.add(texture);
      const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        Hash h = base;
        float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (unsigned k = 0; k < 3; ++k) {
          const ImDrawVert& v = vtx[idx[i + k]];
          h.add(v);
          x0 = std::min(x0, v.pos.x);
          x1 = std::max(x1, v.pos.x);
          y0 = std::min(y0, v.pos.y);
          y1 = std::max(y1, v.pos.y);
        }
        // Its pixels lie within its corners' box in framebuffer pixels; a pixel more on each side
        // covers the projection's rounding.
        Box area = whole;
        const float fx0 = (x0 - m.off.x) * m.scale.x, fx1 = (x1 - m.off.x) * m.scale.x;
        const float fy0 = (y0 - m.off.y) * m.scale.y, fy1 = (y1 - m.off.y) * m.scale.y;
        if (std::isfinite(fx0) && std::isfinite(fx1) && std::isfinite(fy0) && std::isfinite(fy1) &&
            std::fabs(fx0) < 1e7f && std::fabs(fx1) < 1e7f && std::fabs(fy0) < 1e7f && std::fabs(fy1) < 1e7f)
          area = Box{int(std::floor(fx0)) - 1, int(std::floor(fy0)) - 1, int(std::ceil(fx1)) + 1, int(std::ceil(fy1)) + 1};
        out.pieces.push_back(Piece{h.done(), intersect(area, clip), texture});
      }
    }
  }
}

bool clip_to(ImDrawData& d, const Box& damage, std::vector<ImVec4>& saved) {
  saved.clear();
  const Mapping m = mapping_of(d);
  std::vector<ImVec4> narrowed;
  for (int n = 0; n < d.CmdListsCount; ++n)
    for (const ImDrawCmd& cmd : d.CmdLists[n]->CmdBuffer) {
      saved.push_back(cmd.ClipRect);
      if (cmd.UserCallback) {
        narrowed.push_back(cmd.ClipRect);
        continue;
      }
      const Box want = intersect(scissor(m, cmd.ClipRect), damage);
      if (want.empty()) {
        narrowed.push_back(ImVec4(0, 0, 0, 0));  // skipped by the backend
        continue;
      }
      const std::optional<ImVec4> c = clip_for(m, want);
      if (!c) return false;
      narrowed.push_back(*c);
    }
  size_t i = 0;
  for (int n = 0; n < d.CmdListsCount; ++n)
    for (ImDrawCmd& cmd : d.CmdLists[n]->CmdBuffer) cmd.ClipRect = narrowed[i++];
  return true;
}

void unclip(ImDrawData& d, const std::vector<ImVec4>& saved) {
  size_t i = 0;
  for (int n = 0; n < d.CmdListsCount; ++n)
    for (ImDrawCmd& cmd : d.CmdLists[n]->CmdBuffer)
      if (i < saved.size()) cmd.ClipRect = saved[i++];
}

}  // namespace tulvitv::app::render
