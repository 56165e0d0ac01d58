// The chase camera of the driving scene. Every physics step it sits
// `distance` behind and `height` above what it follows, along a smoothed
// heading, keeps a clearance above the surface just below, looks at a point
// on the followed object and optionally turns about world up. A wall or
// fence of the level between the car and that point pulls the camera in
// front of it, so the player sees the car and not the wall. Once the level
// run is over it stands aside for the end-of-level camera.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class BoxCollider;

class CameraFollow : public Component {
  QV_COMPONENT(CameraFollow)
 public:
  // ---- fields, in declaration order ----
  float distance = 6;             ///< units behind the followed object, along the smoothed heading
  float height = 2.5f;            ///< units above the followed object
  float targetUpOffset = 1.25f;   ///< height of the look-at point above the followed object
  float smoothing = 0.2f;         ///< s, heading smoothing time; the camera rig sets 0, then 0.5
  bool firstFrame = true;         ///< the next step takes the heading unsmoothed
  Ref<GameObject> target;         ///< what is followed; set by the camera rig
  float targetForwardOffset = 0;  ///< look-at point ahead of the followed object
  float angleFollowStrength = 0;  ///< factor of the final turn about world up; 0 = none
  float angle = 0;                ///< degrees, the signed angle measured in the last step
  Vec3 targetForward;             ///< the smoothed heading
  Vec3 targetForwardVelocity;     ///< rate state of the heading smoothing
  float minDistance = 1.5f;       ///< m, the closest a wall may pull the camera to the car
  float pullIn = 0;               ///< m from the car while a wall pulls the camera in; 0 = free

  /// Signed angle in degrees from v1 to v2 about n: positive when v1 x v2
  /// points along n (with n = up, v2 to the right of v1 is positive).
  static float AngleSigned(Vec3 v1, Vec3 v2, Vec3 n);

  /// Both the ray length and the lift above a hit, in units.
  static constexpr float kClearance = 0.8f;
  /// m the pulled-in camera keeps in front of the wall along its line to the
  /// car: more than the near clip, so the wall's face is never cut open.
  static constexpr float kPullInMargin = 0.35f;
  /// m of rise per m pulled in.
  static constexpr float kPullInRise = 0.5f;
  /// s, time constant of the ease back out once the wall is passed: slow, so
  /// driving along a broken wall does not pump the camera in and out.
  static constexpr float kEaseOutSeconds = 0.5f;
  /// m/s, the least speed of that ease, so it ends in a few seconds.
  static constexpr float kEaseOutMinSpeed = 0.5f;

  void onEnable() override;
  void fixedUpdate() override;
  void lateUpdate() override;
  /// Only moves the view: an unwatched run leaves it where it stands.
  bool presentsOnly() const override { return true; }

 private:
  /// One follow step: heading, camera point, clearance, look-at and turn.
  void follow();
  /// Where the camera stands instead of `p` when fixed level geometry lies
  /// between the car and `p`: one ray from the car's tail, against colliders
  /// without a body only. `first` takes the pull-in without easing.
  Vec3 pulledIn(Vec3 p, float dt, bool first);
  /// Where that ray starts: low on the car's body box, on its side toward
  /// `camera`; `pivot` for an object without a body box.
  static Vec3 sightPoint(GameObject* car, const BoxCollider* body, Vec3 camera, Vec3 pivot);
  /// True once the level run has failed or completed in the driving scene.
  static bool yieldsToEndOfLevel();
  /// Whether this object has a camera, and the car's body box: looked up
  /// again only when the runtime's structure version or the object changes.
  bool selfDraws();
  const BoxCollider* carBody(GameObject* car);

  uint64_t selfVersion_ = 0, carVersion_ = 0;
  const GameObject* selfSeen_ = nullptr;  ///< none = not looked up yet
  const GameObject* carSeen_ = nullptr;
  bool selfDraws_ = false;
  const BoxCollider* carBody_ = nullptr;
};

}  // namespace qv
