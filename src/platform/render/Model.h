// Models as content: glTF 2.0 binary files (.glb) read with tinygltf into
// plain data the renderer uploads and headless runs only validate.
//
// glTF is right-handed and the game's frame left-handed (+x right, +y up,
// +z forward), so loading mirrors x and turns each triangle round: a model
// that faces +z in any 3D tool faces +z here, its right side on +x.
//
// A material named "paint" is the drawing renderer's slot: those parts take
// the MeshRenderer's own material (a car's paint, a container's colour, the
// alert blink), every other part keeps the model's material.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/render/RenderMath.h"

namespace qv {

/// What is wrong with a model file, on one line (without the file's name).
struct ModelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ModelVertex {
  Vec3 position;
  Vec3 normal;
  float u = 0, v = 0;
  Vec3 color = Vec3::one();  ///< linear, multiplies the material's base colour (glTF COLOR_0)
};

struct ModelTexture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  ///< width * height * 4, rows top first
  bool repeat = true;         ///< wrap (else clamp to the edge)
  bool mipmaps = true;        ///< trilinear minification
  bool smooth = true;         ///< linear magnification
};

struct ModelMaterial {
  std::string name;
  Color baseColor;   ///< linear RGB, alpha as authored
  int texture = -1;  ///< into ModelData::textures, multiplies baseColor
  Vec3 emissive;     ///< linear
  float metallic = 0, roughness = 1;
  bool paint = false;  ///< takes the drawing renderer's material
};

struct ModelPrimitive {
  std::vector<ModelVertex> vertices;
  std::vector<uint32_t> indices;  ///< triangles, clockwise seen from outside (the game's winding)
  int material = -1;              ///< -1: a plain default material
};

struct ModelNode {
  std::string name;
  int parent = -1;
  std::vector<int> children;
  std::vector<int> primitives;  ///< into ModelData::primitives
  Mat4 local;                   ///< in the parent's frame
  Mat4 world;                   ///< in the model's frame
};

/// One primitive to draw, placed in the model's frame.
struct ModelDraw {
  int primitive = 0;
  Mat4 transform;
};

struct ModelData {
  std::vector<ModelNode> nodes;
  std::vector<ModelPrimitive> primitives;
  std::vector<ModelMaterial> materials;
  std::vector<ModelTexture> textures;

  /// The first node called `name`, or -1.
  int findNode(const std::string& name) const;
  /// What drawing `node` and its descendants takes (node -1: the whole model),
  /// each where it sits in the model.
  std::vector<ModelDraw> draws(int node = -1) const;
};

// ---- limits: far above the shipped art, they keep a hostile file small ----
inline constexpr int kMaxModelTextureSide = 4096;
inline constexpr size_t kMaxModelVertices = 1u << 20;
inline constexpr uintmax_t kMaxModelFileBytes = uintmax_t{32} << 20;

/// Reads a .glb (or .gltf) file and the PNG textures it names; throws ModelError.
std::shared_ptr<const ModelData> loadModel(const std::string& path);

}  // namespace qv
