#include "game/cameras/CameraFollow.h"

#include <algorithm>
#include <cmath>

#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"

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
      .field("minDistance", &CameraFollow::minDistance)
      .field("pullIn", &CameraFollow::pullIn)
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

  const bool first = firstFrame;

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

  // 5. In front of a wall between the car and that point. Only a follow
  // that draws: a view anchor's own pose (the far view) is where the camera
  // following it starts from, and that camera pulls in from the car itself,
  // so one ray a step does for both.
  if (selfDraws()) p = pulledIn(p, dt, first);

  // 6.-8.
  self->setPosition(p);
  self->lookAt(targetPos + up * targetUpOffset + targetFwd * targetForwardOffset);
  if (angleFollowStrength != 0.0f)
    self->setRotation(Quat::angleAxis(-(angle * angleFollowStrength), up) * self->rotation());
}

bool CameraFollow::selfDraws() {
  const uint64_t version = runtime().structureVersion();
  GameObject* self = gameObject();
  if (self != selfSeen_ || version != selfVersion_) {
    selfDraws_ = self->getComponent<Camera>() != nullptr;
    selfSeen_ = self;
    selfVersion_ = version;
  }
  return selfDraws_;
}

const BoxCollider* CameraFollow::carBody(GameObject* car) {
  const uint64_t version = runtime().structureVersion();
  if (car != carSeen_ || version != carVersion_) {
    carBody_ = car->getComponent<BoxCollider>();
    carSeen_ = car;
    carVersion_ = version;
  }
  return carBody_;
}

Vec3 CameraFollow::sightPoint(GameObject* car, const BoxCollider* body, Vec3 camera, Vec3 pivot) {
  // The low middle of the car's face toward the camera: a fence just behind
  // the bumper hides the car's whole tail while the look-at point above the
  // roof still shows over it.
  if (!body || !body->enabled()) return pivot;
  Vec3 toCamera = car->rotation().inverse() * (camera - car->position());
  toCamera.y = 0;
  if (toCamera.sqrLength() < 1e-8f) return pivot;
  toCamera = toCamera.normalized();
  const Vec3 half = body->size * 0.5f;
  // From the box's centre to its side along that heading, then down to a quarter of its height.
  const float reach = std::min(half.x / std::max(std::fabs(toCamera.x), 1e-6f),
                               half.z / std::max(std::fabs(toCamera.z), 1e-6f));
  return car->transformPoint(body->center + toCamera * reach + Vec3{0, -half.y * 0.5f, 0});
}

Vec3 CameraFollow::pulledIn(Vec3 p, float dt, bool first) {
  // Cast from the car itself, not from what is followed: the far view
  // follows an anchor that stands behind the car, and the lines that must be
  // clear are the ones the player looks along, from the camera to the car.
  GameManager* gm = GameManager::_instance;
  GameObject* car = gm && gm->_vehicles ? gm->_vehicles.get() : target.get();
  const Vec3 pivot = car->position() + Vec3::up() * targetUpOffset;
  const Vec3 toCamera = p - pivot;
  const float full = toCamera.length();
  if (full <= minDistance) {
    pullIn = 0;
    return p;
  }
  const Vec3 dir = toCamera / full;
  // From the car's tail to the camera point, and past it by the margin: a
  // wall just behind the camera would otherwise fill the near plane.
  const Vec3 sight = sightPoint(car, carBody(car), p, pivot);
  float clear = full;
  RaycastHit hit;
  if (runtime().services.physics->raycastStatic(sight, p - sight, qv::distance(sight, p) + kPullInMargin,
                                                &hit)) {
    // On the line from the look-at point, the margin in front of the face
    // that was hit, so both the car's tail and its roof are seen.
    const float into = dot(dir, hit.normal);
    const float t = into < -0.2f ? (kPullInMargin + dot(hit.point - pivot, hit.normal)) / into
                                 : dot(hit.point - pivot, dir) - kPullInMargin;
    clear = std::clamp(t, minDistance, full);
  }

  // In at once (a wall must never hide the car, not even for a frame), out slowly.
  auto easeOut = [&](float to) {
    float step = std::max((to - pullIn) * (1 - std::exp(-dt / kEaseOutSeconds)), kEaseOutMinSpeed * dt);
    return std::min(to, pullIn + step);
  };
  if (clear < full) {
    pullIn = (first || pullIn == 0 || clear < pullIn) ? clear : easeOut(clear);
  } else if (pullIn > 0) {
    pullIn = first ? 0 : easeOut(full);
    if (pullIn >= full) pullIn = 0;  // back at rest: from now on the camera point is exact again
  }
  if (pullIn <= 0) return p;
  // Pulled in, it also rises by part of what it gave up: looking down on the
  // car from close by shows its tail over the wall instead of its roof only.
  return pivot + dir * pullIn + Vec3::up() * ((full - pullIn) * kPullInRise);
}

}  // namespace qv
