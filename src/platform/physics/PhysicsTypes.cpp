/*
 * Touches the static type of the body, the five concrete collider shapes and the wheel; the
 * Collider base gets no call.
 */
#include "platform/physics/PhysicsTypes.h"

#include "platform/physics/Physics.h"
#include "platform/physics/WheelCollider.h"

namespace qv::physics {

void registerTypes() {
  Rigidbody::staticType();
  BoxCollider::staticType();
  SphereCollider::staticType();
  CapsuleCollider::staticType();
  CylinderCollider::staticType();
  MeshCollider::staticType();
  WheelCollider::staticType();
}

}  // namespace qv::physics
