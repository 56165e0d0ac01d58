/*
 * Passes its own object to the camera rig at start and sorts bumps by tag, reading the collider's
 * object where there is one.
 */
#include "game/contact/PlayController.h"

#include "game/cameras/CamSystem.h"
#include "game/contact/Hazards.h"
#include "platform/physics/Physics.h"

namespace qv {

QV_DEFINE_COMPONENT(PlayController, Component)
void PlayController::reflect(ClassBuilder<PlayController>& r) {
  r.field("CollisionGameObject", &PlayController::CollisionGameObject)
      .field("collisionEnable", &PlayController::collisionEnable);
}

void PlayController::start() {
  if (CamSystem::Instance) CamSystem::Instance->setTarget(Ref<GameObject>(gameObject()));
}

void PlayController::onCollisionEnter(const Collision& c) {
  GameObject* other = c.collider ? c.collider->gameObject() : c.gameObject;
  if (!other || other->tag != "Collision") return;
  CollisionGameObject = Ref<GameObject>(other);
  // Blink() starts a cycle without end, so the flag lets only the first bump reach it. Later bumps
  // just update CollisionGameObject.
  if (!collisionEnable) {
    if (OnBlink::Instance) OnBlink::Instance->Blink(Ref<GameObject>(other));
    collisionEnable = true;
  }
}

}  // namespace qv
