#include "game/cameras/PanZoom.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Runtime.h"
#include "platform/render/Render.h"
#include "platform/services/Input.h"

namespace qv {

QV_DEFINE_COMPONENT(PanZoom, Component)
void PanZoom::reflect(ClassBuilder<PanZoom>& r) {
  r.field("zoomOutMin", &PanZoom::zoomOutMin)
      .field("zoomOutMax", &PanZoom::zoomOutMax)
      .method("zoom", &PanZoom::zoom);
}

void PanZoom::zoom(float increment) {
  Camera* cam = Camera::main();
  if (!cam) return;
  cam->fieldOfView = std::clamp(cam->fieldOfView - 2 * increment, zoomOutMin, zoomOutMax);
}

void PanZoom::update() {
  const Input& in = *runtime().services.input;
  if (in.touchCount() == 2) {
    const Touch& a = in.touches()[0];
    const Touch& b = in.touches()[1];
    // Finger distance in pixels, a frame ago and now.
    float before = std::hypot((a.x - a.deltaX) - (b.x - b.deltaX), (a.y - a.deltaY) - (b.y - b.deltaY));
    float now = std::hypot(a.x - b.x, a.y - b.y);
    zoom((now - before) * 0.01f);
  }
  // Every frame, input or not: keeps the field of view inside the limits.
  zoom(in.axis("Mouse ScrollWheel"));
}

}  // namespace qv
