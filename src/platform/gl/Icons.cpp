/*
 * Draws small icons from geometry instead of image files. Each shape is a function that tells
 * whether a point lies inside it, and shapes are combined by union and subtraction. A name selects
 * a list of such shapes, and the rasteriser tests sample points in every pixel against that list,
 * turning the share of hits into an alpha value. Nothing is cached, so each call builds its shapes
 * and samples them afresh.
 */
#include "platform/gl/Icons.h"

#include <cmath>
#include <functional>

#include "platform/math/Math.h"

namespace qv {

namespace {

// Shapes in a unit square, x right and y up, centre (0.5, 0.5).
using Shape = std::function<bool(float, float)>;

// Compares squared distances, which saves a square root per sample. The captures are copies, so
// the returned shape outlives this call.
Shape circle(float cx, float cy, float r) {
  return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
Shape ring(float cx, float cy, float r0, float r1) {
  return [=](float x, float y) {
    float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d >= r0 * r0 && d <= r1 * r1;
  };
}
/// A ring between two angles (degrees, 0 up, clockwise).
Shape arc(float cx, float cy, float r0, float r1, float from, float to) {
  Shape rg = ring(cx, cy, r0, r1);
  return [=](float x, float y) {
    if (!rg(x, y)) return false;
    // Taking x before y in atan2 puts 0 at the top and makes angles grow clockwise, from -180 to
    // 180. An arc therefore needs from <= to and cannot run across the bottom.
    float a = std::atan2(x - cx, y - cy) * kRad2Deg;
    return a >= from && a <= to;
  };
}
/// A rectangle turned by `deg` about its centre.
Shape box(float cx, float cy, float hw, float hh, float deg = 0) {
  float c = std::cos(deg * kDeg2Rad), s = std::sin(deg * kDeg2Rad);
  return [=](float x, float y) {
    float dx = x - cx, dy = y - cy;
    // Turns the point into the box's own axes instead of turning the box. A positive `deg` leans
    // the box counterclockwise, so the speed needle's -40 tips it to the right.
    float u = dx * c + dy * s, v = -dx * s + dy * c;
    return std::fabs(u) <= hw && std::fabs(v) <= hh;
  };
}
Shape roundBox(float cx, float cy, float hw, float hh, float r) {
  return [=](float x, float y) {
    float dx = std::fabs(x - cx) - (hw - r), dy = std::fabs(y - cy) - (hh - r);
    // Only where both values are positive is the point in a corner square, to be tested against
    // the corner's circle; elsewhere the plain rectangle decides. `r` should not exceed either
    // half extent.
    if (dx <= 0 || dy <= 0) return std::fabs(x - cx) <= hw && std::fabs(y - cy) <= hh;
    return dx * dx + dy * dy <= r * r;
  };
}
Shape triangle(float ax, float ay, float bx, float by, float cx, float cy) {
  return [=](float x, float y) {
    auto side = [](float px, float py, float qx, float qy, float tx, float ty) {
      return (qx - px) * (ty - py) - (qy - py) * (tx - px);
    };
    float d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y), d3 = side(cx, cy, ax, ay, x, y);
    // A point is outside only if it lies left of one edge and right of another. The corners may
    // thus come in either winding order, and points on an edge count as inside.
    bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
  };
}
Shape minus(Shape a, Shape b) {
  return [=](float x, float y) { return a(x, y) && !b(x, y); };
}
Shape ellipse(float cx, float cy, float rx, float ry) {
  return [=](float x, float y) {
    float u = (x - cx) / rx, v = (y - cy) / ry;
    return u * u + v * v <= 1;
  };
}
// The union of the parts; an empty list contains no point. It lets several shapes act as one
// operand of minus().
Shape anyOf(std::vector<Shape> parts) {
  return [=](float x, float y) {
    for (const Shape& p : parts)
      if (p(x, y)) return true;
    return false;
  };
}
/// A stack of `n` coins seen from the side, on a base at `by`, with a thin
/// gap between coins so the stack reads as coins.
Shape coinStack(float cx, float by, int n, float halfWidth = 0.13f) {
  std::vector<Shape> coins;
  // Each coin is 0.056 high at a pitch of 0.07, which leaves a gap of 0.014. Five coins on a base
  // at 0.2 end at 0.536, and the face's ellipse, centred at 0.55, overlaps the top one.
  const float pitch = 0.07f, half = 0.028f;
  for (int i = 0; i < n; ++i) coins.push_back(roundBox(cx, by + half + i * pitch, halfWidth, half, 0.025f));
  // The top coin's face.
  coins.push_back(ellipse(cx, by + n * pitch, halfWidth, 0.035f));
  return anyOf(coins);
}
/// One coin face on: a rim, then the face.
Shape coinFace(float cx, float cy, float r) {
  // The groove between rim and face is cut out: for r = 0.3 it runs from 0.21 to 0.24.
  return minus(circle(cx, cy, r), ring(cx, cy, r * 0.7f, r * 0.8f));
}

// The shapes in a returned list are united, so a cut made by minus() affects only its own entry
// and a later entry can fill part of the hole.
std::vector<Shape> iconShapes(const std::string& n) {
  if (n == "wheel")
    // Rim, hub and three spokes: left, right and down, as on a car's wheel.
    return {ring(0.5f, 0.5f, 0.33f, 0.43f), circle(0.5f, 0.5f, 0.1f), box(0.33f, 0.52f, 0.14f, 0.04f),
            box(0.67f, 0.52f, 0.14f, 0.04f), box(0.5f, 0.34f, 0.04f, 0.14f)};
  if (n == "gas")
    return {minus(roundBox(0.5f, 0.5f, 0.2f, 0.36f, 0.07f), [](float x, float y) {
      // Cuts upright slots 0.035 wide, repeating every 0.1: within the limits on x they start at
      // about 0.4, 0.5 and 0.6. The brake does the same along y for level slots.
      return std::fmod(x + 10.0f, 0.1f) < 0.035f && std::fabs(y - 0.5f) < 0.28f &&
             std::fabs(x - 0.5f) < 0.14f;
    })};
  if (n == "brake")
    return {minus(roundBox(0.5f, 0.5f, 0.34f, 0.24f, 0.07f), [](float x, float y) {
      return std::fmod(y + 10.0f, 0.1f) < 0.035f && std::fabs(x - 0.5f) < 0.27f &&
             std::fabs(y - 0.5f) < 0.16f;
    })};
  if (n == "left") return {triangle(0.28f, 0.5f, 0.66f, 0.76f, 0.66f, 0.24f)};
  if (n == "right") return {triangle(0.72f, 0.5f, 0.34f, 0.24f, 0.34f, 0.76f)};
  if (n == "pause") return {box(0.38f, 0.5f, 0.07f, 0.22f), box(0.62f, 0.5f, 0.07f, 0.22f)};
  // The lens, of radius 0.08, sits in a hole of 0.13, so a clear ring separates it from the body.
  if (n == "camera")
    return {minus(roundBox(0.5f, 0.46f, 0.3f, 0.2f, 0.05f), circle(0.5f, 0.46f, 0.13f)),
            circle(0.5f, 0.46f, 0.08f), box(0.5f, 0.69f, 0.1f, 0.05f)};
  // The dial spans 240 degrees and is open at the bottom.
  if (n == "speed")
    return {arc(0.5f, 0.42f, 0.27f, 0.35f, -120, 120), box(0.58f, 0.52f, 0.025f, 0.15f, -40),
            circle(0.5f, 0.42f, 0.06f)};
  if (n == "controls")
    return {box(0.36f, 0.5f, 0.05f, 0.16f), box(0.36f, 0.5f, 0.16f, 0.05f), circle(0.66f, 0.58f, 0.065f),
            circle(0.66f, 0.4f, 0.065f)};
  // Rewards: coins from one to a pile, and a car in side view.
  if (n == "coins1") return {coinFace(0.5f, 0.5f, 0.3f)};
  if (n == "coins2") return {coinStack(0.4f, 0.2f, 5), coinFace(0.66f, 0.34f, 0.17f)};
  if (n == "coins3") return {coinStack(0.33f, 0.2f, 5), coinStack(0.62f, 0.2f, 7)};
  if (n == "coins4")
    return {coinStack(0.24f, 0.2f, 5, 0.11f), coinStack(0.5f, 0.2f, 8, 0.11f),
            coinStack(0.76f, 0.2f, 6, 0.11f)};
  // The wheels are separate entries because the arches are cut from the body first; at radius
  // 0.085 inside 0.1 they keep a thin gap round them.
  if (n == "car")
    return {minus(anyOf({roundBox(0.5f, 0.42f, 0.42f, 0.1f, 0.06f),
                         // the cabin: a roof with sloped screens
                         box(0.47f, 0.6f, 0.17f, 0.09f), triangle(0.3f, 0.51f, 0.3f, 0.69f, 0.2f, 0.51f),
                         triangle(0.64f, 0.51f, 0.64f, 0.69f, 0.78f, 0.51f)}),
                  anyOf({// side windows and the wheel arches
                         box(0.4f, 0.6f, 0.08f, 0.055f), box(0.57f, 0.6f, 0.06f, 0.055f),
                         triangle(0.31f, 0.545f, 0.31f, 0.655f, 0.25f, 0.545f),
                         triangle(0.64f, 0.545f, 0.64f, 0.655f, 0.72f, 0.545f), circle(0.27f, 0.32f, 0.1f),
                         circle(0.73f, 0.32f, 0.1f)})),
            minus(circle(0.27f, 0.32f, 0.085f), circle(0.27f, 0.32f, 0.035f)),
            minus(circle(0.73f, 0.32f, 0.085f), circle(0.73f, 0.32f, 0.035f))};
  if (n == "heart")
    // Two lobes over a point.
    return {circle(0.36f, 0.6f, 0.16f), circle(0.64f, 0.6f, 0.16f),
            triangle(0.215f, 0.54f, 0.785f, 0.54f, 0.5f, 0.16f)};
  if (n == "hand")
    return {roundBox(0.52f, 0.36f, 0.19f, 0.17f, 0.08f), roundBox(0.43f, 0.62f, 0.055f, 0.22f, 0.05f),
            roundBox(0.32f, 0.36f, 0.05f, 0.1f, 0.04f)};
  // An empty list is how rasterIcon() recognises an unknown name.
  return {};
}

}  // namespace

std::vector<uint8_t> rasterIcon(const std::string& name, int size) {
  std::vector<Shape> shapes = iconShapes(name);
  if (shapes.empty() || size <= 0) return {};
  // The cast comes before the multiplication, so the product is computed in size_t rather than
  // int.
  std::vector<uint8_t> mask(static_cast<size_t>(size) * size, 0);
  const int ss = 4;  // 4 x 4 samples a pixel for smooth edges
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      int hits = 0;
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          float x = (px + (sx + 0.5f) / ss) / size;
          // Rows count down from the top while shapes have y up, hence the flip. The half steps
          // place samples at the centres of the 4 x 4 cells: 0.125, 0.375, 0.625 and 0.875 of a
          // pixel.
          float y = 1.0f - (py + (sy + 0.5f) / ss) / size;
          for (const Shape& s : shapes)
            if (s(x, y)) {
              ++hits;
              // A sample counts once even where shapes overlap, so `hits` never exceeds 16.
              break;
            }
        }
      // Scales 0..16 hits to 0..255: 8 hits give 127, and all 16 give exactly 255, which still
      // fits the byte.
      mask[static_cast<size_t>(py) * size + px] = static_cast<uint8_t>(hits * 255 / (ss * ss));
    }
  return mask;
}

}  // namespace qv
