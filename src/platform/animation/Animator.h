// Animators: triggers and booleans set by name drive an authored state
// machine of keyframed clips. Disabling an animator freezes its object where
// it is; enabling it again resumes from there.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/AnimationController.h"
#include "platform/core/Component.h"

namespace qv {

class Image;
class Text;

class Animator : public Component {
  QV_COMPONENT(Animator)
 public:
  std::shared_ptr<AnimationController> controller;  ///< none = parameters only
  float speed = 1;                                  ///< playback rate

  /// The next update takes it on a transition or, if none can take it from
  /// the state then current, drops it.
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  bool isTriggerSet(const std::string& name) const;
  /// Every trigger fired, in order (tests and the driver read it).
  const std::vector<std::string>& triggerHistory() const { return history_; }
  const std::string& currentState() const { return state_; }
  float stateTime() const { return stateTime_; }
  /// Jumps to a state and samples it at once.
  void Play(const std::string& state);

  void awake() override;
  void update() override;

 private:
  struct Rest {
    GameObject* target = nullptr;
    Vec3 position, scale;
    Quat rotation;
  };
  /// The animated property of a track, read once when its state is entered
  /// rather than compared as text every frame.
  enum class Property { Position, Rotation, Scale, Alpha };
  struct BoundTrack {
    const AnimationTrack* track = nullptr;
    Rest* rest = nullptr;  ///< the target and its rest pose
    Property property = Property::Position;
    /// An alpha track's painted components, found again whenever a component
    /// of the runtime came or went (see Binding::paintedAt).
    Image* image = nullptr;
    Text* text = nullptr;
  };
  void enter(const std::string& state);
  /// Resolves the current state's clip and its tracks' targets.
  void bind();
  void applyPose();
  /// Finds the alpha tracks' Image and Text components again.
  void bindPainted();
  GameObject* resolve(const std::string& path);

  std::map<std::string, bool> bools_;
  std::map<std::string, bool> triggers_;
  /// Some trigger may be set: without one, the transitions' trigger lookups
  /// and the per-frame clearing have nothing to find.
  bool anyTriggerSet_ = false;
  std::vector<std::string> history_;
  std::string state_;
  float stateTime_ = 0;
  std::map<std::string, Rest> rest_;  ///< by track path
  /// The current state's clip (none if unknown) and its tracks that have a
  /// target. A copy starts unbound (its pointers would lead into the
  /// original's rest poses), and a new controller is bound when first used.
  /// Per transition, how it relates to the current state.
  static constexpr uint8_t kLeaves = 1;           ///< it can leave the current state
  static constexpr uint8_t kRestartsFromAny = 2;  ///< from any state into the current one
  struct Binding {
    std::shared_ptr<AnimationController> of;  ///< the controller bound (held: its clips are pointed at)
    const AnimationClip* clip = nullptr;
    std::vector<BoundTrack> tracks;
    std::vector<uint8_t> transitions;  ///< kLeaves | kRestartsFromAny, by transition
    /// Some transition can leave the current state on a boolean or at the
    /// clip's end; without it, only a set trigger can move the animator.
    bool leavesUntriggered = false;
    bool hasAlpha = false;  ///< a track of the clip animates alpha
    /// The runtime's structure version the alpha tracks' components were
    /// found at; kNever: not yet (or outside a runtime, found every time).
    uint64_t paintedAt = kNever;
    static constexpr uint64_t kNever = ~uint64_t{0};
    Binding() = default;
    Binding(const Binding&) {}
    Binding& operator=(const Binding&) {
      of.reset();
      clip = nullptr;
      tracks.clear();
      transitions.clear();
      leavesUntriggered = false;
      hasAlpha = false;
      paintedAt = kNever;
      return *this;
    }
  };
  Binding bound_;
};

}  // namespace qv
