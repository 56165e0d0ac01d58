#include "game/cameras/CameraFollow.h"

#include <cmath>

#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"

namespace qv {

QV_DEFINE_COMPONENT(CameraFollow, Component)
void CameraFollow::reflect(ClassBuilder<CameraFollow>& r) {
  r.field("distance", &CameraFollow::distance)
      .field("height", &CameraFollow::height)
      .field("targetUpOffset", &CameraFollow::targetUpOffset)
      .field("smoothing", &CameraFollow::smoothing)
      .field("firstFrame", &CameraFollow::firstFrame)
      .field("target", &CameraFollow::target)
      .field("targetForwardOffset", &CameraFollow::targetForwardOffset)
      .field("angleFollowStrength", &CameraFollow::angleFollowStrength)
      .field("angle", &CameraFollow::angle)
      .field("targetForward", &CameraFollow::targetForward)
      .field("targetForwardVelocity", &CameraFollow::targetForwardVelocity)
      .classMethod("AngleSigned", &CameraFollow::AngleSigned);
}

float CameraFollow::AngleSigned(Vec3 v1, Vec3 v2, Vec3 n) {
  return std::atan2(dot(n, cross(v1, v2)), dot(v1, v2)) * kRad2Deg;
}

void CameraFollow::onEnable() {
  Runtime& rt = runtime();
  // The menu shows its cars with its own cameras; a chase camera there is a leftover.
  if (rt.activeSceneName() == "MainMenu") {
    rt.destroy(gameObject());
    return;
  }
  firstFrame = true;
  // Its pose is world-space from now on: a parent that moves would drag it along.
  if (gameObject()->parent()) gameObject()->setParent(nullptr, true);
  if (GameManager::_instance) GameManager::_instance->_camera = gameObject();
}

bool CameraFollow::yieldsToEndOfLevel() {
  // Once the run is over the end-of-level camera (the rise after a failure,
  // the orbit after completion) moves this camera every frame; following on
  // would put it back behind the car every step and hide that view.
  GameManager* gm = GameManager::_instance;
  return gm && (gm->isFailed || gm->isCompleted) && runtime().activeSceneName() == "GamePlay";
}

void CameraFollow::lateUpdate() {
  // A frame may be drawn before the first physics step after enabling (at
  // 60 frames a second the first frame runs none): take the resting pose
  // behind the target now, so that frame never shows the camera elsewhere.
  if (firstFrame && target && !yieldsToEndOfLevel()) follow();
}

void CameraFollow::fixedUpdate() {
  if (!target || yieldsToEndOfLevel()) return;
  follow();
}

void CameraFollow::follow() {
  GameObject* t = target.get();
  if (!t) return;
  Runtime& rt = runtime();
  GameObject* self = gameObject();
  const float dt = rt.time.fixedDeltaTime;
  const Vec3 up = Vec3::up();
  const Vec3 targetPos = t->position();
  const Vec3 targetFwd = t->forward();

  // 1. Heading.
  if (firstFrame) {
    targetForward = targetFwd;
    firstFrame = false;
  } else {
    targetForward = smoothDamp(targetForward, targetFwd, targetForwardVelocity, smoothing, dt);
  }

  // 2. Measured from where the camera was before this step moves it.
  angle = AngleSigned(targetFwd, targetPos - self->position(), up);

  // 3. The heading stays as smoothed: neither normalised nor flattened.
  Vec3 p = targetPos + targetForward * -distance + up * height;

  // 4. A surface less than the clearance below lifts the camera to the clearance above it.
  RaycastHit hit;
  if (rt.services.physics->raycast(p, -up, kClearance, &hit)) p = hit.point + up * kClearance;

  // 5.-7.
  self->setPosition(p);
  self->lookAt(targetPos + up * targetUpOffset + targetFwd * targetForwardOffset);
  if (angleFollowStrength != 0.0f)
    self->setRotation(Quat::angleAxis(-(angle * angleFollowStrength), up) * self->rotation());
}

}  // namespace qv
