/*
 * Turns horizontal input into a clamped yaw while the button is down, otherwise blends the
 * rotation back to identity, then advances the object along its new forward axis.
 */
#include "game/cameras/Controller.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"

namespace qv {

QV_DEFINE_COMPONENT(Controller, Component)
void Controller::reflect(ClassBuilder<Controller>& r) {
  r.field("speed", &Controller::speed).field("y", &Controller::y);
}

void Controller::update() {
  Runtime& rt = runtime();
  const Input& in = *rt.services.input;
  const float dt = rt.time.deltaTime;
  GameObject* self = gameObject();

  float a = in.axis("Horizontal");
  if (in.touchCount() >= 1 && in.touches()[0].phase == TouchPhase::Moved) a = in.touches()[0].deltaX;
  if (in.mouseButton()) {
    y = std::clamp(y + a * speed, -45.0f, 45.0f);
    self->setLocalRotation(Quat::euler(0, y, 0));
  } else {
    // At speed 100 and a 0.02 s frame the blend factor is about 0.57, so more than half of the
    // remaining turn goes in one frame.
    self->setRotation(Quat::lerp(self->rotation(), Quat::identity(), dt * speed / 3.5f));
    y = 0;
  }
  self->setPosition(self->position() + self->forward() * (dt * speed));
  rt.services.log->info("Controller: " + std::to_string(a));
}

}  // namespace qv
