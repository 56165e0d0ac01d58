// The garage's orbit camera: a finger dragged over the view spins the camera
// round the origin of its parent with momentum; while nobody touches the
// screen in the menu it turns slowly by itself and eases its pitch into a
// band of 20 to 25 degrees. The angles are kept in "XAIX" and "YAIX".
//
// Degrees. Pitch is about the right axis (positive looks down), yaw about
// the up axis (positive turns +z toward +x). Momentum is degrees per frame.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class garageOrbit : public Component {
  QV_COMPONENT(garageOrbit)
 public:
  Ref<GameObject> target;  ///< while none the camera does nothing
  float distance = 0;      ///< orbit radius
  float xSpeed = 120;      ///< drag gain of the yaw
  float ySpeed = 120;      ///< drag gain of the pitch
  float yMinLimit = -20;
  float yMaxLimit = 80;
  float smoothTime = 2;  ///< decay rate of the momentum, per second
  float rotationYAxis = 0;
  float rotationXAxis = 0;
  float velocityX = 0;
  float velocityY = 0;
  float tDistance = 0;  ///< only loaded from and stored to "DISTANCE"
  bool saveEn = true;   ///< load the angles at start, store them when disabled
  bool orbitEn = false;
  Vec3 defaultAngle;  ///< start pitch (x) and yaw (y)
  bool isRotate = false;

  void start() override;
  void update() override;
  void onDisable() override;

  /// Touch drags spin the camera only while on; an authored control sets it.
  void isDrag(bool value);
  /// Below -360 adds 360, then above 360 subtracts 360, then clamps to [min, max].
  static float ClampAngle(float angle, float min, float max);
};

}  // namespace qv
