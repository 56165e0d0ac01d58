// Smooth drawing between physics steps.
//
// The car and the chase cameras move in the 0.02 s physics step; a 60 or
// 144 Hz frame falls somewhere between two steps. After every step the
// interpolator keeps each object's local pose; when drawing, an object whose
// local pose has not changed since the last step is drawn between its poses
// of the last two steps, at the fraction of the step the frame has reached.
// Objects moved outside the step (the wheel meshes, a mounted camera) keep
// their current local pose and so ride along with an interpolated parent.
// Drawing lags the simulation by at most one step.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/core/GameObject.h"
#include "platform/render/RenderMath.h"

namespace qv {

class Runtime;

struct DrawPose {
  Vec3 position;
  Quat rotation;
  Vec3 scale = Vec3::one();
  Mat4 matrix() const { return Mat4::trs(position, rotation, scale); }
};

class PoseInterpolator {
 public:
  /// Keeps every object's local pose; hook it to Runtime::onFixedStepEnd.
  void recordStep(const Runtime& rt);
  /// Starts a frame drawn at `fraction` (0..1) of the way from the step before
  /// the last to the last one.
  void beginFrame(float fraction);
  /// The world pose to draw the object with this frame.
  DrawPose pose(const GameObject* o);
  /// Forget everything (a scene load puts objects in new places).
  void clear();

  /// A move longer than this within one step is a teleport: no sweep is drawn.
  static constexpr float kTeleportDistance = 8.0f;

  size_t trackedCount() const { return entries_.size(); }
  bool enabled = true;

 private:
  struct Entry {
    Vec3 prevPos, lastPos;
    Quat prevRot, lastRot;
    uint64_t seenStep = 0;
  };
  DrawPose localPose(const GameObject* o) const;

  std::unordered_map<uint64_t, Entry> entries_;
  std::unordered_map<uint64_t, DrawPose> frame_;
  uint64_t step_ = 0;
  float fraction_ = 1;
};

}  // namespace qv
