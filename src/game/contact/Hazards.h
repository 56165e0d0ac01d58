// Small behaviours on level objects: the mine, the warning sign over a hit,
// the deep bar that rises and sinks, and the marker blinker.
#pragma once

#include <memory>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

/// A land mine: a wheel rolling into its trigger sets it off. Its parent's
/// child 2 is the explosion object, inactive until then.
class mine : public Component {
  QV_COMPONENT(mine)
 public:
  void FailAd();
  void onTriggerEnter(Collider* other) override;
};

/// Floats over a point of impact facing the camera, gone after one second.
class warningSign : public Component {
  QV_COMPONENT(warningSign)
 public:
  void DestroyThis();
  void start() override;
  void update() override;
};

/// Heads up for 3 s, then sinks and rises on a 7.5 s timetable.
class deepbar : public Component {
  QV_COMPONENT(deepbar)
 public:
  Vec3 upV;    ///< (start x, 0.5, start z), world
  Vec3 downV;  ///< (start x, -0.45, start z), world
  bool isUp = true;
  void UP();
  void start() override;
  void update() override;
};

/// Alternates one object between two materials without end.
class OnBlink : public Component {
  QV_COMPONENT(OnBlink)
 public:
  static OnBlink* Instance;  ///< the blinker created most recently
  float delayOn = 0.25f;
  float delayOff = 0.5f;
  std::shared_ptr<Material> NormalMaterial;
  std::shared_ptr<Material> BlinkMaterial;
  Ref<GameObject> BlinkObject;

  void Blink(Ref<GameObject> blinkObject);
  void BlinkOn();
  void BlinkOff();
  void awake() override;
  void onDestroy() override;
};

}  // namespace qv
