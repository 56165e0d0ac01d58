/*
 * Publishes the fields of the mesh, camera and light components by name, some with units and
 * limits, and chooses the camera to draw from. Camera::main keeps no cache: it scans the objects
 * on each call, so a changed tag, depth or enabled flag counts from the next call.
 */
#include "platform/render/Render.h"

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"

namespace qv {

QV_DEFINE_COMPONENT(MeshRenderer, Component)
void MeshRenderer::reflect(ClassBuilder<MeshRenderer>& r) {
  r.field("shape", &MeshRenderer::shape)
      .field("model", &MeshRenderer::model)
      .field("node", &MeshRenderer::node)
      .field("size", &MeshRenderer::size)
      .field("center", &MeshRenderer::center)
      .field("material", &MeshRenderer::material)
      .field("castShadows", &MeshRenderer::castShadows);
}

QV_DEFINE_COMPONENT(Camera, Component)
void Camera::reflect(ClassBuilder<Camera>& r) {
  // The declared range stays clear of 0 and 180 degrees, where Mat4::perspective would divide by
  // zero or take the tangent of a right angle.
  r.field("fieldOfView", &Camera::fieldOfView, unit("deg"), range(1, 179))
      .field("nearClip", &Camera::nearClip, unit("m"), min(0))
      .field("farClip", &Camera::farClip, unit("m"), min(0))
      .field("depth", &Camera::depth)
      .field("background", &Camera::background);
}

Camera* Camera::main() {
  Camera* tagged = nullptr;
  Camera* best = nullptr;
  runtime().forEachObject(
      [&](GameObject* o) {
        if (!o->activeInHierarchy()) return;
        for (auto& c : o->components()) {
          auto* cam = dynamic_cast<Camera*>(c.get());
          if (!cam || !cam->enabled()) continue;
          // The first tagged camera visited wins, whatever its depth.
          if (!tagged && o->tag == "MainCamera") tagged = cam;
          // Strictly greater, so the first visited wins a tie: depths 0, 2, 2 give the second
          // camera.
          if (!best || cam->depth > best->depth) best = cam;
        }
      },
      false);
  // Null when no active object has an enabled camera, so callers must check.
  return tagged ? tagged : best;
}

QV_DEFINE_COMPONENT(Light, Component)
void Light::reflect(ClassBuilder<Light>& r) {
  r.field("kind", &Light::kind)
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("range", &Light::range)
      .field("shadows", &Light::shadows);
}

}  // namespace qv
