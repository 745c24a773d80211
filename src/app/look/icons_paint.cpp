/*
 * Turns an icon kind into draw-list shapes: `icon` and `icon_k` build a `Pen` from centre, scale
 * and colour, and `paint` picks the strokes and fills for the kind. Coordinates inside `paint` are
 * design offsets; `Pen` converts them to screen positions as each shape is issued. Filled outlines
 * go on through `fill_polygon`, which puts their points in the order ImGui's fill needs, and
 * `slant` uses it directly with screen coordinates. Nothing is kept between calls except the
 * constant speaker outline.
 */
#include "app/look/icons_paint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "app/look/fonts.hpp"

namespace tulvitv::app::look {

namespace {

constexpr float PI = 3.14159265358979323846f;
// Default line width in design points; `Pen` multiplies it by the scale.
constexpr float STROKE = 1.6f;

// Positive when going from `a` to `b` turns clockwise on screen about `o`, since y grows
// downwards: o (0,0), a (1,0), b (0,1) gives 1. Zero means the three points lie on one line.
float cross(ImVec2 o, ImVec2 a, ImVec2 b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Fills a closed path. ImGui fills a polygon as a fan from its first point with an anti-aliased
// rim that needs clockwise (on screen) order, so the points are put in that order and the fan
// starts at a point that sees the whole polygon (the speaker of `Volume` is not convex).
void fill_polygon(ImDrawList* dl, std::vector<ImVec2> pts, ImU32 col) {
  const size_t n = pts.size();
  if (n < 3) return;
  // Sums the shoelace formula, giving twice the signed area; with y down, a positive sum means the
  // points already run clockwise.
  float area = 0;
  for (size_t i = 0; i < n; ++i) {
    const ImVec2& a = pts[i];
    const ImVec2& b = pts[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  if (area < 0) std::reverse(pts.begin(), pts.end());
  // Looks for a start whose fan triangles all turn clockwise. For the speaker, point 0 fails
  // because its first triangle gives -12, while point 1, the notch at (-4, -2.5), gives 52, 20, 15
  // and 15, so the fan starts there. If no point passes, the order stays as it is.
  for (size_t s = 0; s < n; ++s) {
    bool sees_all = true;
    // A fan over n points has n - 2 triangles, hence i stops at n - 2. Flat triangles count as
    // seen, so points in line along an edge do not rule a start out.
    for (size_t i = 1; i + 1 < n && sees_all; ++i)
      sees_all = cross(pts[s], pts[(s + i) % n], pts[(s + i + 1) % n]) >= 0;
    if (sees_all) {
      std::rotate(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(s), pts.end());
      break;
    }
  }
  dl->AddConvexPolyFilled(pts.data(), static_cast<int>(n), col);
}

// Draws in icon space: offsets from the centre in points, multiplied by the scale.
struct Pen {
  ImDrawList* dl;
  ImVec2 c;
  // Applies to offsets, radii, roundings, stroke widths and letter sizes alike, so proportions
  // hold: at 2, a 1.6 stroke is 3.2 wide.
  float k;
  ImU32 col;

  ImVec2 at(float x, float y) const { return ImVec2(c.x + x * k, c.y + y * k); }
  ImVec2 at(ImVec2 p) const { return at(p.x, p.y); }

  void line(ImVec2 a, ImVec2 b, float w = STROKE) const { dl->AddLine(at(a), at(b), col, w * k); }
  void circle(ImVec2 p, float r, float w = STROKE) const {
    // A segment count of 0 lets ImGui choose one from the radius, so enlarged circles stay round.
    dl->AddCircle(at(p), r * k, col, 0, w * k);
  }
  void dot(ImVec2 p, float r) const { dl->AddCircleFilled(at(p), r * k, col, 0); }
  // Outline centred on the rectangle's edge.
  void box(ImVec2 a, ImVec2 b, float rounding, float w = STROKE) const {
    // The path is built by hand because AddRect would move its corners half a pixel inwards.
    // PathStroke also clears the path, leaving none of it for the next shape.
    dl->PathRect(at(a), at(b), rounding * k);
    dl->PathStroke(col, ImDrawFlags_Closed, w * k);
  }
  void filled_box(ImVec2 a, ImVec2 b, float rounding) const {
    dl->AddRectFilled(at(a), at(b), col, rounding * k);
  }
  void polyline(const std::vector<ImVec2>& pts, float w = STROKE, bool closed = false) const {
    std::vector<ImVec2> s;
    s.reserve(pts.size());
    for (const ImVec2& p : pts) s.push_back(at(p));
    dl->AddPolyline(s.data(), static_cast<int>(s.size()), col, closed ? ImDrawFlags_Closed : 0,
                    w * k);
  }
  // Points may be listed in either direction, as `fill_polygon` reverses them where needed; the
  // first triangle of `SkipBack` is already clockwise, while the second of `SkipForward` is not.
  void polygon(const std::vector<ImVec2>& pts) const {
    std::vector<ImVec2> s;
    s.reserve(pts.size());
    for (const ImVec2& p : pts) s.push_back(at(p));
    fill_polygon(dl, std::move(s), col);
  }
  void text(std::string_view t, float size, ImVec2 centre) const {
    // The size skips `sized`, so letters inside an icon follow the icon's scale and not the user's
    // text scale.
    const Font f{size * k, Family::Proportional};
    const ImVec2 ext = text_extent(t, f);
    const ImVec2 p = at(centre);
    // `draw_text` takes the top-left corner, so half the measured extent is taken off to centre
    // the text.
    draw_text(dl, f, ImVec2(p.x - ext.x / 2, p.y - ext.y / 2), col, t);
  }
};

// Points of an arc about `centre`: angle first + i × step for i = 0..n−1, radii rx and ry.
std::vector<ImVec2> arc(ImVec2 centre, float rx, float ry, float first, float step, int n) {
  std::vector<ImVec2> pts;
  pts.reserve(static_cast<size_t>(n));
  // n points span n - 1 steps, so 21 points at 0.075π cover 1.5π. A positive step runs clockwise
  // on screen.
  for (int i = 0; i < n; ++i) {
    const float a = first + static_cast<float>(i) * step;
    pts.push_back(ImVec2(centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)));
  }
  return pts;
}

ImVec2 plus(ImVec2 a, float x, float y) { return ImVec2(a.x + x, a.y + y); }

// Shared by `Volume` and `Muted`; built on the first call and handed out by reference afterwards.
const std::vector<ImVec2>& speaker() {
  static const std::vector<ImVec2> pts{{-7, -2.5f}, {-4, -2.5f}, {0, -6.5f},
                                       {0, 6.5f},   {-4, 2.5f},  {-7, 2.5f}};
  return pts;
}

void retry(const Pen& p) {
  // Runs clockwise from 0.35π to 1.85π, leaving a quarter-turn gap on the right; the arrowhead is
  // placed around the arc's first point.
  const auto pts = arc({0, 0}, 6, 6, 0.35f * PI, 0.075f * PI, 21);
  p.polyline(pts);
  const ImVec2 s = pts.front();
  p.polygon({plus(s, -3.5f, -2.5f), plus(s, 3, -3), plus(s, 0.5f, 3.5f)});
}

// Has a case for each enumerator and no default, so a compiler can warn when a new icon lacks one.
// A value outside the enum draws nothing.
void paint(const Pen& p, Icon kind) {
  switch (kind) {
    case Icon::Search:
      p.circle({-1.5f, -1.5f}, 5.5f);
      // The handle starts about 5.66 from the lens centre, inside the ring's stroke (4.7 to 6.3),
      // so no gap shows.
      p.line({2.5f, 2.5f}, {7, 7}, 2);
      break;
    case Icon::Record:
      p.circle({0, 0}, 7);
      p.dot({0, 0}, 3.5f);
      break;
    case Icon::Multiscreen:
      p.box({-8, -8}, {-1, -1}, 1);
      p.box({1, -8}, {8, -1}, 1);
      p.box({-8, 1}, {-1, 8}, 1);
      p.box({1, 1}, {8, 8}, 1);
      break;
    case Icon::Settings:
      for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * PI / 4;
        p.line({5.5f * std::cos(a), 5.5f * std::sin(a)}, {8 * std::cos(a), 8 * std::sin(a)}, 2.4f);
      }
      p.circle({0, 0}, 5.5f);
      p.dot({0, 0}, 2);
      break;
    case Icon::StarFilled: {
      const auto s = star_points(7.5f, 3.1f, {0, 0}, 0, 10);
      // The star is split into convex pieces: the pentagon of inner points, then one triangle for
      // each tip.
      p.polygon({s[1], s[3], s[5], s[7], s[9]});
      // Even indices are tips and their neighbours are inner points; adding 9 modulo 10 steps back
      // by one without going below zero, so tip 0 uses points 9, 0 and 1.
      for (size_t k = 0; k < 10; k += 2) p.polygon({s[(k + 9) % 10], s[k], s[(k + 1) % 10]});
      break;
    }
    case Icon::Star:
      p.polyline(star_points(7.5f, 3.1f, {0, 0}, 0, 10), STROKE, true);
      break;
    case Icon::Retry:
    case Icon::Replay:
      retry(p);
      break;
    case Icon::Play:
      p.polygon({{-4, -6}, {6, 0}, {-4, 6}});
      break;
    case Icon::Pause:
      p.filled_box({-4.75f, -6}, {-1.25f, 6}, 1);
      p.filled_box({1.25f, -6}, {4.75f, 6}, 1);
      break;
    case Icon::Delete:
      p.line({-6.5f, -4.5f}, {6.5f, -4.5f});
      p.polyline({{-2, -4.5f}, {-2, -7}, {2, -7}, {2, -4.5f}});
      p.polyline({{-4.8f, -2.5f}, {4.8f, -2.5f}, {3.8f, 7}, {-3.8f, 7}}, STROKE, true);
      p.line({-1.4f, -0.5f}, {-1.4f, 5}, 1.2f);
      p.line({1.4f, -0.5f}, {1.4f, 5}, 1.2f);
      break;
    case Icon::Volume:
      p.polygon(speaker());
      // Eight steps of 0.225 run from -0.9 to 0.9, which centres both sound waves on the rightward
      // axis.
      p.polyline(arc({0, 0}, 4, 4, -0.9f, 0.225f, 9));
      p.polyline(arc({0, 0}, 7.5f, 7.5f, -0.9f, 0.225f, 9));
      break;
    case Icon::Muted:
      p.polygon(speaker());
      p.line({2.5f, -3.5f}, {7.5f, 3.5f});
      p.line({2.5f, 3.5f}, {7.5f, -3.5f});
      break;
    case Icon::SkipBack:
      p.polygon({{-7, 0}, {0, -5.5f}, {0, 5.5f}});
      p.polygon({{0, 0}, {7, -5.5f}, {7, 5.5f}});
      break;
    case Icon::SkipForward:
      p.polygon({{0, 0}, {-7, -5.5f}, {-7, 5.5f}});
      p.polygon({{7, 0}, {0, -5.5f}, {0, 5.5f}});
      break;
    case Icon::Sleep:
      p.text("Z", 13, {-4.5f, 3});
      p.text("z", 10, {1.5f, -1.5f});
      p.text("z", 8, {6, -5.5f});
      break;
    case Icon::Next:
      p.polygon({{-5, -6}, {3, 0}, {-5, 6}});
      p.filled_box({4, -6}, {6.5f, 6}, 0);
      break;
    case Icon::ReturnArrow:
      p.polyline({{6.5f, 6}, {6.5f, -1.5f}, {-3, -1.5f}}, 2);
      p.polygon({{-7.5f, -1.5f}, {-2.5f, -6}, {-2.5f, 3}});
      break;
    case Icon::History: {
      // Covers 1.6π clockwise from 1.15π to 2.75π, leaving the gap on the left, with the arrowhead
      // at the first point.
      const auto pts = arc({0, 0}, 7, 7, 1.15f * PI, 0.08f * PI, 21);
      p.polyline(pts);
      const ImVec2 s = pts.front();
      p.polygon({plus(s, -3, -3), plus(s, 3, -1), plus(s, -1, 3.5f)});
      p.line({0, 0}, {0, -4});
      p.line({0, 0}, {3, 2});
      break;
    }
    case Icon::Broadcast:
      p.dot({0, 0}, 2.5f);
      // Each radius gets a right and a left arc, reaching 0.7 radians either side of its middle in
      // six steps.
      for (float r : {5.0f, 8.0f})
        for (float mid : {0.0f, PI}) p.polyline(arc({0, 0}, r, r, mid - 0.7f, 1.4f / 6, 7));
      break;
    case Icon::PictureSize:
      p.box({-8.5f, -6}, {8.5f, 6}, 2);
      p.polyline({{-5, -0.5f}, {-5, -3}, {-2.5f, -3}});
      p.polyline({{5, 0.5f}, {5, 3}, {2.5f, 3}});
      break;
    case Icon::Subtitles:
      p.box({-8.5f, -6}, {8.5f, 6}, 2);
      p.line({-5, 0.5f}, {1, 0.5f});
      p.line({2.5f, 0.5f}, {5, 0.5f});
      p.line({-5, 3}, {-1.5f, 3});
      p.line({0, 3}, {5, 3});
      break;
    case Icon::Audio: {
      // Each pair is a bar's x and half its height, so {0, 7} draws from -7 to 7.
      const std::array<std::array<float, 2>, 5> bars{{{-6, 2.5f}, {-3, 5}, {0, 7}, {3, 4}, {6, 2}}};
      for (const auto& [x, h] : bars) p.line({x, -h}, {x, h}, 2);
      break;
    }
    case Icon::Speed:
      // From π to 2π is the upper half of the circle because y grows downwards: the dial goes from
      // (-8, 3) over (0, -5) to (8, 3).
      p.polyline(arc({0, 3}, 8, 8, PI, PI / 16, 17));
      p.line({0, 3}, {4, -1.5f}, 2);
      p.dot({0, 3}, 1.8f);
      break;
    case Icon::Fullscreen:
      p.polyline({{-7, -3}, {-7, -7}, {-3, -7}});
      p.polyline({{7, -3}, {7, -7}, {3, -7}});
      p.polyline({{-7, 3}, {-7, 7}, {-3, 7}});
      p.polyline({{7, 3}, {7, 7}, {3, 7}});
      break;
    case Icon::ExitFullscreen:
      p.polyline({{-3, -7}, {-3, -3}, {-7, -3}});
      p.polyline({{3, -7}, {3, -3}, {7, -3}});
      p.polyline({{-3, 7}, {-3, 3}, {-7, 3}});
      p.polyline({{3, 7}, {3, 3}, {7, 3}});
      break;
    case Icon::Enlarge:
      p.line({-4, 4}, {4, -4});
      // The long edge of this head has its middle at (4, -4), exactly where the shaft ends; the
      // other head mirrors it.
      p.polygon({{7, -7}, {1, -7}, {7, -1}});
      p.polygon({{-7, 7}, {-1, 7}, {-7, 1}});
      break;
    case Icon::ChangeChannel:
      p.line({-6, -3}, {4, -3});
      p.polygon({{7, -3}, {3, -6}, {3, 0}});
      p.line({6, 3.5f}, {-4, 3.5f});
      p.polygon({{-7, 3.5f}, {-3, 0.5f}, {-3, 6.5f}});
      break;
    case Icon::Close:
      p.line({-5, -5}, {5, 5}, 2);
      p.line({-5, 5}, {5, -5}, 2);
      break;
    case Icon::Lock:
      p.filled_box({-5.5f, -1.5f}, {5.5f, 6.5f}, 1);
      // The half ellipse begins and ends at y = -1.5, the top edge of the body, so the shackle
      // meets it.
      p.polyline(arc({0, -1.5f}, 3.5f, 4, PI, PI / 12, 13));
      break;
    case Icon::Clock:
      p.circle({0, 0}, 7);
      p.line({0, 0}, {0, -4.5f});
      p.line({0, 0}, {3.5f, 0});
      break;
    case Icon::ChevronLeft:
      p.polyline({{2.5f, -5}, {-2.5f, 0}, {2.5f, 5}}, 2);
      break;
    case Icon::ChevronRight:
      p.polyline({{-2.5f, -5}, {2.5f, 0}, {-2.5f, 5}}, 2);
      break;
    case Icon::ChevronUp:
      p.polyline({{-5, 2.5f}, {0, -2.5f}, {5, 2.5f}}, 2);
      break;
    case Icon::ChevronDown:
      p.polyline({{-5, -2.5f}, {0, 2.5f}, {5, -2.5f}}, 2);
      break;
    case Icon::Tick:
      p.polyline({{-5.5f, 0.5f}, {-1.5f, 4.5f}, {5.5f, -4.5f}}, 2);
      break;
    case Icon::Eye: {
      std::vector<ImVec2> upper, lower;
      // Thirteen points carry x from -7.5 to 7.5. The sine is zero at both ends and 4.5 high at i
      // = 6, so the two lids meet at the corners.
      for (int i = 0; i < 13; ++i) {
        const float x = -7.5f + 1.25f * static_cast<float>(i);
        const float y = 4.5f * std::sin(static_cast<float>(i) * PI / 12);
        upper.push_back({x, -y});
        lower.push_back({x, y});
      }
      p.polyline(upper);
      p.polyline(lower);
      p.dot({0, 0}, 2.5f);
      break;
    }
    case Icon::More:
      p.dot({-6, 0}, 2);
      p.dot({0, 0}, 2);
      p.dot({6, 0}, 2);
      break;
  }
}

// Indexed by the enum's value, so the order must match `Icon`. A new icon needs its enumerator,
// `ICON_COUNT`, a name here and a case in `paint`; too few names would compile and leave empty
// ones at the end.
constexpr std::array<std::string_view, ICON_COUNT> NAMES{
    "Search",       "Record",         "Multiscreen", "Settings",      "StarFilled",
    "Star",         "Retry",          "Replay",      "Play",          "Pause",
    "Delete",       "Volume",         "Muted",       "SkipBack",      "SkipForward",
    "Sleep",        "Next",           "ReturnArrow", "History",       "Broadcast",
    "PictureSize",  "Subtitles",      "Audio",       "Speed",         "Fullscreen",
    "ExitFullscreen", "Enlarge",      "ChangeChannel", "Close",       "Lock",
    "Clock",        "ChevronLeft",    "ChevronRight", "ChevronUp",    "ChevronDown",
    "Tick",         "Eye",            "More",
};

}  // namespace

// Values past the table, `NO_ICON` included, give "?" instead of reading out of bounds.
std::string_view icon_name(Icon kind) {
  const auto i = static_cast<size_t>(kind);
  return i < NAMES.size() ? NAMES[i] : std::string_view("?");
}

void icon(ImDrawList* dl, ImVec2 centre, Icon kind, ImU32 col) {
  // A fully transparent colour draws nothing visible; skip the shapes altogether.
  if ((col & IM_COL32_A_MASK) == 0) return;
  paint(Pen{dl, centre, 1.0f, col}, kind);
}

void icon_k(ImDrawList* dl, [[maybe_unused]] ImGuiID id, ImVec2 centre, Icon kind, ImU32 col,
            float scale) {
  // This branch keeps the caller's clip rectangle; the path below replaces it.
  if (scale == 1.0f) {
    icon(dl, centre, kind, col);
    return;
  }
  // Tested before the clip rectangle is pushed, so returning here leaves the clip stack balanced.
  if ((col & IM_COL32_A_MASK) == 0) return;
  // Built at the requested size rather than scaled afterwards: the shapes come out the same and
  // the anti-aliased rims stay one pixel wide.
  dl->PushClipRectFullScreen();
  paint(Pen{dl, centre, scale, col}, kind);
  dl->PopClipRect();
}

std::vector<ImVec2> star_points(float outer, float inner, ImVec2 centre, size_t from, size_t to) {
  std::vector<ImVec2> pts;
  for (size_t i = from; i < to; ++i) {
    // Turning back by π/2 puts point 0 straight above the centre; each index then moves 36 degrees
    // clockwise. An empty range returns no points.
    const float a = static_cast<float>(i) * PI / 5 - PI / 2;
    const float r = i % 2 == 0 ? outer : inner;
    pts.push_back(ImVec2(centre.x + r * std::cos(a), centre.y + r * std::sin(a)));
  }
  return pts;
}

void slant(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 col, bool slant_left) {
  // At 100 × 50, g is 16: the top edge ends at x = 100 and the bottom at 84, and with `slant_left`
  // the top starts at 16. The width must exceed g for the bottom corners to keep their
  // left-to-right order.
  const float g = 0.32f * (max.y - min.y);
  fill_polygon(dl,
               {ImVec2(slant_left ? min.x + g : min.x, min.y), ImVec2(max.x, min.y),
                ImVec2(max.x - g, max.y), ImVec2(min.x, max.y)},
               col);
}

}  // namespace tulvitv::app::look
