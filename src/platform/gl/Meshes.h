// The procedural meshes the renderer draws: unit shapes centred on the
// origin, spanning -0.5..0.5 on every axis, scaled by a renderer's size.
// Triangles wind so that cross(b - a, c - a) points out of the surface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Math.h"

namespace qv {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  float u = 0, v = 0;         ///< texture coordinates (models only; the shapes leave them 0)
  float r = 1, g = 1, b = 1;  ///< vertex colour, linear (models only; white on the shapes)
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};

/// "box", "wedge" (a ramp: floor, slope rising along +z, upright back at +z),
/// "cylinder" (along y), "sphere", "plane" (one quad at y = 0 facing +y) and
/// "capsule" (along y; `size` keeps its hemispheres round). Unknown shapes draw as a box.
MeshData makeMesh(const std::string& shape, Vec3 size = Vec3::one());
/// Whether a shape's mesh depends on the size (only the capsule's does).
bool meshDependsOnSize(const std::string& shape);

}  // namespace qv
