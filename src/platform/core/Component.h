// Components: the behaviour classes attached to objects.
//
// Lifecycle, in the order the runtime calls it:
//   awake()        once, when the object is first active in a live scene
//   onEnable()     each time the component becomes enabled and active
//   start()        once, at the start of the first frame after it is enabled
//   fixedUpdate()  every physics step (0.02 s of scaled time)
//   update()       every frame; lateUpdate() after all updates
//   onDisable()    each time it stops being enabled and active
//   onDestroy()    once, when the object is destroyed (end of frame)
// Contact callbacks arrive inside the physics step; focus and pause
// callbacks when the app's window gains or loses them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Ref.h"
#include "platform/core/Reflection.h"
#include "platform/core/Routine.h"

namespace qv {

class GameObject;
class Collider;
class Runtime;

/// One contact reported to a behaviour: the other collider and where.
struct Collision {
  Collider* collider = nullptr;      ///< the other collider
  GameObject* gameObject = nullptr;  ///< its object
  Collider* ownCollider = nullptr;   ///< the collider on this side
  Vec3 point;
};

class Component : public Object {
 public:
  Component() = default;
  Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
  ~Component() override = default;

  static const TypeInfo& staticType();
  virtual const TypeInfo& type() const = 0;
  virtual std::unique_ptr<Component> clone() const = 0;

  GameObject* gameObject() const { return owner_; }
  const std::string& name() const;
  const std::string& tag() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  /// Enabled, and its object active in the hierarchy of a live scene.
  bool isActiveAndEnabled() const;

  // Delayed calls of this component's own operations, by name, in scaled time.
  void invoke(const std::string& method, float delaySeconds);
  void cancelInvoke(const std::string& method);
  void cancelInvoke();
  bool isInvoking(const std::string& method) const;

  // Step-wise routines owned by this component.
  void startRoutine(Routine routine);
  void stopAllRoutines();

  // Lifecycle hooks.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  // The default per-frame hooks note that the class has none of its own, so
  // the runtime stops calling them (Runtime's hook lists).
  virtual void fixedUpdate() { hooksNotOwn_ |= kFixedUpdateHook; }
  virtual void update() { hooksNotOwn_ |= kUpdateHook; }
  virtual void lateUpdate() { hooksNotOwn_ |= kLateUpdateHook; }
  /// Places parts that only whoever looks at the scene needs (a visible
  /// wheel on its physics wheel): before a frame is drawn or read.
  virtual void poseForView() { hooksNotOwn_ |= kPoseHook; }
  /// True for a class whose per-frame hooks only present the game to whoever
  /// watches or listens (a camera rig, an engine's sound): while the runtime
  /// presents nothing (Runtime::setPresenting) they are not called. Nothing
  /// the game decides may read what such a class writes.
  virtual bool presentsOnly() const { return false; }
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onCollisionEnter(const Collision&) {}
  virtual void onTriggerEnter(Collider*) {}
  virtual void onTriggerExit(Collider*) {}
  virtual void onApplicationFocus(bool) {}
  virtual void onApplicationPause(bool) {}
  /// Called after the object's transform was set from outside (teleport).
  virtual void onTransformChanged() {}

  // Runtime bookkeeping.
  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 private:
  friend class GameObject;
  friend class Runtime;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool enabledCalled_ = false;  ///< onEnable ran without a matching onDisable
  bool destroyed_ = false;
  // The per-frame hooks whose default ran (the class does not override them).
  enum HookBit : uint8_t {
    kFixedUpdateHook = 1 << 0,
    kUpdateHook = 1 << 1,
    kLateUpdateHook = 1 << 2,
    kPoseHook = 1 << 3,
  };
  uint8_t hooksNotOwn_ = 0;
  /// Where the runtime lists this component: all live components, then one
  /// list per per-frame hook (-1: not listed).
  int32_t liveSlot_ = -1;
  int32_t hookSlot_[4] = {-1, -1, -1, -1};
};

}  // namespace qv
