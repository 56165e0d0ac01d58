// The bonnet camera: mounts itself on the car's "CAR_BONNET" point before
// its first frame; when the level is completed it takes the mount off the
// car and puts it at a fixed point of the world.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class BonnetCam : public Component {
  QV_COMPONENT(BonnetCam)
 public:
  Ref<GameObject> bonnet;  ///< the mount found at start
  Ref<GameObject> target;  ///< the same mount: the camera's parent

  /// Where the mount goes when the level is completed.
  static constexpr Vec3 kParkedPosition{1, 5, 1};

  void start() override;
  void update() override;
};

}  // namespace qv
