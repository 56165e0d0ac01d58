// What the renderer draws: procedural meshes with materials, cameras and a
// directional light. Headless runs keep the same model without drawing.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Component.h"

namespace qv {

/// A procedural mesh: "box", "wedge" (a ramp rising along +z), "cylinder"
/// (along y), "sphere", "plane" (flat, facing +y), "capsule". The mesh spans
/// `size` in local units, centred on `center`.
///
/// Or a model from the content folder: `model` = "models/cars/car00.glb" (then
/// `shape` is unused) and optionally `node`, one node of it with its
/// descendants, drawn where it sits in the model. The model is scaled by
/// `size` and moved by `center`; its parts made of the material "paint" take
/// `material` (see platform/render/Model.h).
class MeshRenderer : public Component {
  QV_COMPONENT(MeshRenderer)
 public:
  std::string shape = "box";
  std::string model;  ///< path of a .glb under the content folder, or "" for `shape`
  std::string node;   ///< one node of `model` (with its descendants), or "" for all of it
  Vec3 size = Vec3::one();
  Vec3 center;
  /// The renderer's material. Assigning a shared asset (as the blink does)
  /// makes this renderer show that asset.
  std::shared_ptr<Material> material;
  bool castShadows = true;
  std::shared_ptr<Material> getMaterial() const { return material; }
  void setMaterial(std::shared_ptr<Material> m) { material = std::move(m); }
};

class Camera : public Component {
  QV_COMPONENT(Camera)
 public:
  float fieldOfView = 60;  ///< vertical, degrees
  float nearClip = 0.1f;
  float farClip = 500;
  int depth = 0;  ///< the highest-depth enabled camera draws last
  Color background = {0.53f, 0.75f, 0.93f, 1};
  float getFieldOfView() const { return fieldOfView; }
  void setFieldOfView(float f) { fieldOfView = f; }
  /// The main camera: the enabled camera on an active object tagged
  /// "MainCamera", else any enabled camera with the highest depth.
  static Camera* main();
};

class Light : public Component {
  QV_COMPONENT(Light)
 public:
  std::string kind = "directional";  ///< "directional" or "point"
  Color color = Color::white();
  float intensity = 1;
  float range = 10;
  bool shadows = true;
};

}  // namespace qv
