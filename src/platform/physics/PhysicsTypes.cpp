#include "platform/physics/WheelCollider.h"

namespace qv {

/// Physics component classes beyond the basic bodies and colliders.
void registerPhysicsTypes() {
  WheelCollider::staticType();
}

}  // namespace qv
