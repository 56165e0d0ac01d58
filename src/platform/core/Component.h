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
  virtual void fixedUpdate() {}
  virtual void update() {}
  virtual void lateUpdate() {}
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
};

}  // namespace qv
