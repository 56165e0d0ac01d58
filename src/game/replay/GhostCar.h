// The ghost: a see-through copy of the car's looks that follows a pose track
// on the level clock. It has no body, no colliders, no sounds and no
// behaviours of the car, so nothing in the run can feel it.
#pragma once

#include <vector>

#include "game/replay/Recording.h"
#include "platform/core/Component.h"

namespace qv {

class GhostCar : public Component {
  QV_COMPONENT(GhostCar)
 public:
  float opacity = 0.35f;                   ///< 0 invisible .. 1 solid
  Color tint = {0.55f, 0.8f, 1.0f, 1.0f};  ///< mixed half into the car's own colours

  /// The track to follow and the car whose looks to copy (copied on the
  /// first frame, after the car has taken its paint).
  void follow(std::vector<PoseSample> track, GameObject* lookOf);
  /// The clock the track runs on: the level run's by default.
  float clock_s() const;
  const std::vector<PoseSample>& track() const { return track_; }

  void lateUpdate() override;

 private:
  void copyLooks(const GameObject& from, GameObject& to);
  std::vector<PoseSample> track_;
  Ref<GameObject> lookOf_;
  bool built_ = false;
};

/// Spawns a ghost on a track, copying the looks of `car`.
GhostCar* spawnGhost(Runtime& rt, std::vector<PoseSample> track, GameObject* car);

}  // namespace qv
