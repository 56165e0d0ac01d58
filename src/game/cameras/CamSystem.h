// The camera rig of the driving scene: a list of view anchors that the
// level run's active camera (its CameraFollow) follows, one at a time.
// Switching lets the chase camera's heading jump to the new anchor for half
// a second before its smoothing returns. The camera button reaches the rig
// through GameManager.camSystem and the class-wide Instance.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class CameraFollow;

class CamSystem : public Component {
  QV_COMPONENT(CamSystem)
 public:
  static CamSystem* Instance;  ///< the rig created most recently

  // ---- fields, in declaration order ----
  Ref<GameObject> target;             ///< the followed car; written through Target
  std::vector<Ref<GameObject>> cams;  ///< view anchors, in cycling order
  int32_t camIndex = 0;               ///< the selected anchor; authored value = the start view

  /// Seconds of scaled time the heading follows at once after a switch.
  static constexpr float kSnapSeconds = 0.5f;
  /// The heading smoothing after the snap (not the chase camera's own default).
  static constexpr float kSmoothingAfterSnap = 0.5f;

  Ref<GameObject> getTarget() const { return target; }
  /// Stores the car and hands it to every anchor that is itself a chase camera.
  void setTarget(Ref<GameObject> t);
  /// The next anchor, wrapping to 0 after the last; returns its object name.
  std::string NextCam();
  /// Selects anchor `nextIndex`; returns its object name.
  std::string SetCamIndex(int32_t nextIndex);
  std::string GetActiveName();
  /// Scheduled by SetCamIndex only.
  void smooth();

  void awake() override;
  void start() override;
  void onDestroy() override;

 private:
  static CameraFollow* activeFollow();
};

}  // namespace qv
