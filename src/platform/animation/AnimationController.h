// Authored animation: keyframed clips of an object's pose (and of a UI
// object's alpha), arranged as states that triggers and booleans switch.
//
// Pose keys are offsets from the pose the object had when its animator
// woke, so one lift or barrier clip serves every copy wherever it stands.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/Asset.h"

namespace qv {

struct Keyframe {
  float time = 0;  ///< seconds into the clip
  Vec3 value;      ///< offset (position, Euler degrees, scale factor) or alpha in x
};

struct AnimationTrack {
  /// "position" (offset added), "rotation" (Euler offset applied after the
  /// rest rotation), "scale" (factor on the rest scale) or "alpha".
  std::string property;
  /// Child path from the animated object ("" = itself, "Arm" or "Arm/Tip").
  std::string path;
  std::vector<Keyframe> keys;
  Vec3 sample(float t) const;  ///< linear between keys, held outside them
};

struct AnimationClip {
  float length = 1;
  bool loop = false;
  std::vector<AnimationTrack> tracks;
};

struct AnimationTransition {
  std::string from = "*";  ///< "*" leaves any state
  std::string to;
  std::string trigger;   ///< fires when this trigger is set (and consumes it)
  std::string boolName;  ///< or when this boolean has `boolValue`
  bool boolValue = true;
  bool atEnd = false;  ///< or when the current (non-looping) clip has ended
};

class AnimationController : public Asset {
 public:
  static constexpr const char* kKind = "animation";
  const char* assetKind() const override { return kKind; }

  std::string initial;  ///< the state an animator starts in
  std::map<std::string, AnimationClip> states;
  std::vector<AnimationTransition> transitions;
};

}  // namespace qv
