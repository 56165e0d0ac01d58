/*
 * Orbits the camera by keeping two angles and a per-frame momentum for each. A drag adds to the
 * momentum, the momentum moves the angles, and the angles give both local rotation and local
 * position, so the camera keeps facing its parent's origin. start() has to set the angles before
 * the first update(); with saveEn on it reads them from the preferences, where onDisable() stores
 * them.
 */
#include "game/cameras/GarageOrbit.h"

#include <algorithm>

#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Input.h"

namespace qv {

QV_DEFINE_COMPONENT(garageOrbit, Component)
void garageOrbit::reflect(ClassBuilder<garageOrbit>& r) {
  r.field("target", &garageOrbit::target)
      .field("distance", &garageOrbit::distance)
      .field("xSpeed", &garageOrbit::xSpeed)
      .field("ySpeed", &garageOrbit::ySpeed)
      .field("yMinLimit", &garageOrbit::yMinLimit)
      .field("yMaxLimit", &garageOrbit::yMaxLimit)
      .field("smoothTime", &garageOrbit::smoothTime)
      .field("rotationYAxis", &garageOrbit::rotationYAxis)
      .field("rotationXAxis", &garageOrbit::rotationXAxis)
      .field("velocityX", &garageOrbit::velocityX)
      .field("velocityY", &garageOrbit::velocityY)
      .field("tDistance", &garageOrbit::tDistance)
      .field("saveEn", &garageOrbit::saveEn)
      .field("orbitEn", &garageOrbit::orbitEn)
      .field("defaultAngle", &garageOrbit::defaultAngle)
      .field("isRotate", &garageOrbit::isRotate)
      .method("isDrag", &garageOrbit::isDrag)
      .classMethod("ClampAngle", &garageOrbit::ClampAngle);
}

// Takes off one turn at most: 400 becomes 40 before the clamp, while 800 becomes 440 and ends at
// max if max is lower.
float garageOrbit::ClampAngle(float angle, float min, float max) {
  if (angle < -360) angle += 360;
  if (angle > 360) angle -= 360;
  return std::clamp(angle, min, max);
}

void garageOrbit::isDrag(bool value) {
  orbitEn = value;
}

void garageOrbit::start() {
  runtime().time.targetFrameRate = 60;
  if (saveEn) {
    PreferenceStore& p = *runtime().services.prefs;
    defaultAngle.x = p.getFloat("XAIX", defaultAngle.x);
    defaultAngle.y = p.getFloat("YAIX", defaultAngle.y);
    tDistance = p.getFloat("DISTANCE", 0);
  }
  rotationYAxis = defaultAngle.y;
  rotationXAxis = defaultAngle.x;
  orbitEn = false;
}

void garageOrbit::update() {
  Runtime& rt = runtime();
  if (rt.activeSceneName() == "GamePlay" && GameManager::_instance &&
      (GameManager::_instance->isFailed || GameManager::_instance->isCompleted))
    return;  // frozen for good at the level's end, momentum included
  if (!target) return;
  const float dt = rt.time.deltaTime;
  const Input& in = *rt.services.input;

  isRotate = true;
  if (orbitEn && in.touchCount() == 1 && in.touches()[0].phase == TouchPhase::Moved) {
    const Touch& t = in.touches()[0];
    // With a gain of 120 and a 0.02 s frame, a drag of 10 adds 10 * 120 * 0.02 * 0.025 = 0.6
    // degrees per frame of momentum.
    velocityX += t.deltaX * xSpeed * dt * 0.025f;
    velocityY += t.deltaY * ySpeed * dt * 0.025f;
    isRotate = false;
  }
  // A finger moving right turns the yaw up; a finger moving up lowers the pitch.
  rotationYAxis += velocityX;
  rotationXAxis = ClampAngle(rotationXAxis - velocityY, yMinLimit, yMaxLimit);

  if (rt.activeSceneName() == "MainMenu" && isRotate && !in.mouseButton()) {
    rotationYAxis += dt * 4;  // 4 degrees a second
    // The inner clamp gives the nearer edge of the band: from a pitch of 40, a 0.02 s frame goes
    // 4% of the way to 25, to 39.4. Inside the band the target is the pitch itself, so it stays
    // put.
    rotationXAxis = lerp(rotationXAxis, ClampAngle(rotationXAxis, 20, 25), 2 * dt);
  }

  // Pitch about the right axis, then yaw about the up axis; no roll.
  Quat rot = Quat::euler(rotationXAxis, rotationYAxis, 0);
  GameObject* self = gameObject();
  self->setLocalRotation(rot);
  self->setLocalPosition(rot * Vec3{0, 0, -distance});

  // The decay comes after the angles have moved, so a drag acts in full in its own frame. At
  // smoothTime 2 and a 0.02 s frame, 96% carries over to the next.
  velocityX = lerp(velocityX, 0.0f, dt * smoothTime);
  velocityY = lerp(velocityY, 0.0f, dt * smoothTime);
}

void garageOrbit::onDisable() {
  if (!saveEn) return;
  PreferenceStore& p = *runtime().services.prefs;
  p.setFloat("XAIX", rotationXAxis);
  p.setFloat("YAIX", rotationYAxis);
  p.setFloat("DISTANCE", tDistance);
}

}  // namespace qv
