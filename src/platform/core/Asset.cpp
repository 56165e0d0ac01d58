/*
 * Answers how opaque a sprite is at a point by testing its shape in unit coordinates.
 */
#include "platform/core/Asset.h"

namespace qv {

float Sprite::alphaAt(float u, float v) const {
  switch (shape) {
    case Shape::Circle: {
      float dx = u - 0.5f, dy = v - 0.5f;
      return dx * dx + dy * dy <= 0.25f ? tint.a : 0.0f;
    }
    case Shape::RoundedRect: {
      // Corners of radius 0.2 of the shorter side are transparent.
      const float r = 0.2f;
      // The nearest point of the inner rectangle: (0.05, 0.05) clamps to (0.2, 0.2), squared
      // distance 0.045 exceeds 0.04, so it is transparent.
      float cx = std::clamp(u, r, 1 - r), cy = std::clamp(v, r, 1 - r);
      float dx = u - cx, dy = v - cy;
      return dx * dx + dy * dy <= r * r ? tint.a : 0.0f;
    }
    default:
      return (u >= 0 && u <= 1 && v >= 0 && v <= 1) ? tint.a : 0.0f;
  }
}

}  // namespace qv
