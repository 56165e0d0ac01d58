// The car's four wheels: commands to all of them at once, and the pose sync
// that places each visible wheel and brake caliper on its physics wheel.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/physics/WheelCollider.h"

namespace qv {

/// One wheel: the physics wheel and its two visible objects.
class WHeel : public Component {
  QV_COMPONENT(WHeel)
 public:
  Ref<WheelCollider> wC;   ///< the physics wheel
  Ref<GameObject> wMesh;   ///< the visible wheel: spins and steers
  Ref<GameObject> balata;  ///< the visible brake caliper: steers at 80 %, never spins
  Vec3 wheelPosition;      ///< the last world pose read from wC
  Quat wheelRotation;

  void _SetTorque(float Torque);
  void _SetBrake(float Torque);
  void _SteerAngle(float steerAngle);

  /// Places the visible wheel and caliper on the physics wheel: only a
  /// viewer needs them (Runtime::poseForView).
  void poseForView() override;
};

class WHeelGroup : public Component {
  QV_COMPONENT(WHeelGroup)
 public:
  static WHeelGroup* Instance;  ///< the wheel group created most recently

  Ref<WHeel> FL, FR, RL, RR;

  /// All four: motor torque `tourqe`, brake 0.
  void _SetTourqe(float tourqe);
  /// All four: motor 0, brake torque `brake`.
  void _SetBrake(float brake);
  /// The front pair only.
  void _SteerAngle(float steerAngle);
  /// Road speed of the rear axle in km/h, never negative.
  float _GetRWheelSpeed();

  void awake() override;
  void onDestroy() override;

 private:
  template <class F>
  void forEach(F&& f) {
    for (WHeel* w : {FL.get(), FR.get(), RL.get(), RR.get()})
      if (w) f(*w);
  }
};

}  // namespace qv
