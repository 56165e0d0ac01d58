#include "game/cameras/SmoothCamFollow.h"

#include <cmath>
#include <limits>

#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"

namespace qv {

QV_DEFINE_COMPONENT(_smooth_cam_follow, Component)
void _smooth_cam_follow::reflect(ClassBuilder<_smooth_cam_follow>& r) {
  r.field("m_Target", &_smooth_cam_follow::m_Target)
      .field("targetRigidbody", &_smooth_cam_follow::targetRigidbody)
      .field("m_MoveSpeed", &_smooth_cam_follow::m_MoveSpeed)
      .field("m_TurnSpeed", &_smooth_cam_follow::m_TurnSpeed)
      .field("m_RollSpeed", &_smooth_cam_follow::m_RollSpeed)
      .field("m_FollowVelocity", &_smooth_cam_follow::m_FollowVelocity)
      .field("m_FollowTilt", &_smooth_cam_follow::m_FollowTilt)
      .field("m_SpinTurnLimit", &_smooth_cam_follow::m_SpinTurnLimit)
      .field("m_TargetVelocityLowerLimit", &_smooth_cam_follow::m_TargetVelocityLowerLimit)
      .field("m_SmoothTurnTime", &_smooth_cam_follow::m_SmoothTurnTime)
      .field("m_LastFlatAngle", &_smooth_cam_follow::m_LastFlatAngle)
      .field("m_CurrentTurnAmount", &_smooth_cam_follow::m_CurrentTurnAmount)
      .field("m_TurnSpeedVelocityChange", &_smooth_cam_follow::m_TurnSpeedVelocityChange)
      .field("m_RollUp", &_smooth_cam_follow::m_RollUp)
      .field("en", &_smooth_cam_follow::en);
}

namespace {
bool inDrivingScene() {
  return runtime().activeSceneName() == "GamePlay";
}
}  // namespace

void _smooth_cam_follow::start() {
  if (!inDrivingScene() || !GameManager::_instance) return;
  m_Target = GameManager::_instance->_vehicles;
  targetRigidbody = m_Target ? m_Target->getComponent<Rigidbody>() : nullptr;
  // The rig is authored wherever the scene put it, not where the level
  // starts: sliding over from there would drag the chase camera through the
  // car on the first frames. Start on the pose the rig settles in instead.
  if (en) restOnTarget();
}

Vec3 _smooth_cam_follow::travelDirection(const GameObject& t, Vec3* up) const {
  Vec3 fwd = t.forward();
  *up = t.up();
  if (m_FollowVelocity) {
    // Direction of travel, above a minimum speed.
    if (Rigidbody* rb = targetRigidbody.get()) {
      Vec3 v = rb->velocity();
      if (v.length() > m_TargetVelocityLowerLimit) fwd = v.normalized();
    }
    *up = Vec3::up();
  }
  return fwd;
}

Vec3 _smooth_cam_follow::facing(Vec3 fwd) const {
  if (!m_FollowTilt) {
    fwd.y = 0;
    if (fwd.sqrLength() < std::numeric_limits<float>::denorm_min()) fwd = gameObject()->forward();
  }
  // Reverse gear: face the car's rear direction.
  if (!GameManager::gear) fwd = -fwd;
  return fwd;
}

void _smooth_cam_follow::restOnTarget() {
  GameObject* t = m_Target.get();
  if (!t) return;
  Vec3 tu;
  const Vec3 fwd = travelDirection(*t, &tu);
  // The heading the first step measures its spin from: none yet.
  m_LastFlatAngle = std::atan2(t->forward().x, t->forward().z) * kRad2Deg;
  m_RollUp = m_RollSpeed > 0 ? tu : Vec3::up();
  gameObject()->setPositionAndRotation(t->position(), Quat::lookRotation(facing(fwd), m_RollUp));
}

void _smooth_cam_follow::fixedUpdate() {
  // 1. In the driving scene the rig works only while switched on and the level runs.
  if (inDrivingScene()) {
    GameManager* gm = GameManager::_instance;
    if (!en || (gm && (gm->isFailed || gm->isCompleted))) return;
  }
  // 2.
  GameObject* t = m_Target.get();
  if (!t) return;
  GameObject* self = gameObject();
  const float dt = runtime().time.fixedDeltaTime;

  // 3, 4. The target's heading, or its direction of travel.
  Vec3 tu;
  Vec3 fwd = travelDirection(*t, &tu);

  if (m_FollowVelocity) {
    m_CurrentTurnAmount =
        smoothDamp(m_CurrentTurnAmount, 1.0f, m_TurnSpeedVelocityChange, m_SmoothTurnTime, dt);
  } else {
    // 5. Heading: turn less while the car spins fast.
    float flat = std::atan2(fwd.x, fwd.z) * kRad2Deg;
    if (m_SpinTurnLimit <= 0) {
      m_CurrentTurnAmount = 1;
    } else {
      float spin = std::fabs(deltaAngle(m_LastFlatAngle, flat)) / dt;
      float desired = inverseLerp(m_SpinTurnLimit, 0.75f * m_SpinTurnLimit, spin);
      float react = m_CurrentTurnAmount > desired ? 0.1f : 1.0f;
      // The target is desired + 180, not desired: the amount settles between 180 and 181.
      m_CurrentTurnAmount =
          smoothDamp(m_CurrentTurnAmount, desired + 180.0f, m_TurnSpeedVelocityChange, react, dt);
    }
    m_LastFlatAngle = flat;
  }

  // 6.
  self->setPosition(lerp(self->position(), t->position(), dt * m_MoveSpeed));

  // 7, 8. Flat unless tilting, and the car's rear in reverse gear.
  fwd = facing(fwd);

  // 9. With the roll reference from before this step.
  Quat look = Quat::lookRotation(fwd, m_RollUp);

  // 10.
  m_RollUp = m_RollSpeed > 0 ? slerpDirection(m_RollUp, tu, m_RollSpeed * dt) : Vec3::up();

  // 11. A factor of 1 or more takes `look` outright.
  self->setRotation(Quat::lerp(self->rotation(), look, m_TurnSpeed * m_CurrentTurnAmount * dt));
}

}  // namespace qv
