/*
 * Gives each object a world pose for the current frame, blended between the two latest step poses.
 * recordStep shifts the pose history once per step; beginFrame sets the blend fraction and empties
 * the frame cache; pose then fills that cache while climbing the parent chain. Until the next
 * beginFrame a cached pose is returned as it is, even if the object has moved since.
 */
#include "platform/render/PoseInterpolation.h"

#include "platform/core/Runtime.h"

namespace qv {

void PoseInterpolator::clear() {
  entries_.clear();
  frame_.clear();
}

void PoseInterpolator::recordStep(const Runtime& rt) {
  ++step_;
  rt.forEachObject([&](GameObject* o) {
    auto [it, fresh] = entries_.try_emplace(o->id());
    Entry& e = it->second;
    Vec3 p = o->localPosition();
    Quat q = o->localRotation();
    // A new id starts with two equal poses, so it stands still in its first frames and does not
    // sweep in from a default pose.
    if (fresh || e.seenStep + 1 != step_) {
      e.prevPos = e.lastPos = p;
      e.prevRot = e.lastRot = q;
    } else {
      e.prevPos = e.lastPos;
      e.prevRot = e.lastRot;
      e.lastPos = p;
      e.lastRot = q;
      // The history collapses onto the new pose: a 9 unit jump is drawn at its end at once, while
      // exactly 8 is still blended.
      if (distance(e.prevPos, e.lastPos) > kTeleportDistance) {
        e.prevPos = e.lastPos;
        e.prevRot = e.lastRot;
      }
    }
    e.seenStep = step_;
  });
  // Objects that are gone were not seen in this step.
  std::erase_if(entries_, [&](const auto& kv) { return kv.second.seenStep != step_; });
}

void PoseInterpolator::beginFrame(float fraction) {
  fraction_ = clamp01(fraction);
  frame_.clear();
}

DrawPose PoseInterpolator::localPose(const GameObject* o) const {
  DrawPose d{o->localPosition(), o->localRotation(), o->localScale()};
  if (!enabled) return d;
  auto it = entries_.find(o->id());
  if (it == entries_.end()) return d;
  const Entry& e = it->second;
  // Moved since the last step by something other than the step: draw it where it is.
  if (!(e.lastPos == d.position) || !(e.lastRot == d.rotation)) return d;
  // With prevPos.x 2, lastPos.x 4 and fraction_ 0.25, x is drawn at 2.5.
  d.position = e.prevPos + (e.lastPos - e.prevPos) * fraction_;
  d.rotation = Quat::slerp(e.prevRot, e.lastRot, fraction_);
  return d;
}

DrawPose PoseInterpolator::pose(const GameObject* o) {
  auto hit = frame_.find(o->id());
  if (hit != frame_.end()) return hit->second;
  DrawPose local = localPose(o);
  DrawPose world = local;
  // The parent goes through pose, not localPose, so siblings share one cached result and inherit
  // its interpolation.
  if (const GameObject* p = o->parent()) {
    DrawPose pp = pose(p);
    world.position = pp.position + pp.rotation * qv::scale(pp.scale, local.position);
    world.rotation = (pp.rotation * local.rotation).normalized();
    world.scale = qv::scale(pp.scale, local.scale);
  }
  frame_.emplace(o->id(), world);
  return world;
}

}  // namespace qv
