// Rigid bodies, colliders and the physics world behind them.
//
// Components hold the authored settings; the world (Bullet in the game,
// nothing at all in the bare headless runtime) owns the simulation state.
// Bodies and colliders register with the world when enabled and leave it
// when disabled, so disabling a collider takes it out of the simulation.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Component.h"

namespace qv {

class Rigidbody;
class Collider;

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point;
  Vec3 normal;
  float distance = 0;
};

class PhysicsWorld {
 public:
  virtual ~PhysicsWorld() = default;
  /// Advances by one fixed step and reports contacts and triggers.
  virtual void step(float dt) = 0;
  /// First collider hit along the ray within maxDistance (triggers ignored).
  virtual bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit) = 0;
  /// The same against colliders without a body only (the level's fixed
  /// geometry): no car, no pushed prop, no trigger.
  virtual bool raycastStatic(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit) {
    return raycast(origin, direction, maxDistance, hit);
  }

  virtual void addBody(Rigidbody*) {}
  virtual void removeBody(Rigidbody*) {}
  virtual void addCollider(Collider*) {}
  virtual void removeCollider(Collider*) {}
  /// A body's settings (mass, drag, kinematic flag, velocity, centre of mass)
  /// were changed by game code.
  virtual void bodyChanged(Rigidbody*) {}
  /// The body's object was placed from outside the simulation (a teleport).
  virtual void bodyMoved(Rigidbody* rb) { bodyChanged(rb); }
  /// Game code pushed the body (a force or torque waits for the next step).
  virtual void bodyPushed(Rigidbody*) {}
  /// Game code turned the collider into a trigger volume or back.
  virtual void triggerChanged(Collider*) {}
  virtual void colliderChanged(Collider*) {}
};

/// A world with no simulation: bodies keep what game code gives them.
class NullPhysics : public PhysicsWorld {
 public:
  void step(float) override {}
  bool raycast(Vec3, Vec3, float, RaycastHit*) override { return false; }
};

class Rigidbody : public Component {
  QV_COMPONENT(Rigidbody)
 public:
  float mass = 1.0f;  ///< kg
  float drag = 0.0f;  ///< linear drag: velocity shrinks by (1 - dt * drag) per step
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  /// Offset from the object's origin along the object's axes, in world units
  /// (not scaled by the object's scale).
  Vec3 centerOfMass;
  bool automaticCenterOfMass = true;

  Vec3 velocity() const { return velocity_; }
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const { return angularVelocity_; }  ///< rad/s, world
  void setAngularVelocity(Vec3 w);
  float getDrag() const { return drag; }
  void setDrag(float d);
  bool getKinematic() const { return isKinematic; }
  void setKinematic(bool k);
  Vec3 getCenterOfMass() const { return centerOfMass; }
  void setCenterOfMass(Vec3 c);
  bool isSleeping() const { return sleeping_; }
  void addForce(Vec3 force);  ///< N, world, at the centre of mass
  void addForceAtPosition(Vec3 force, Vec3 worldPoint);
  void addTorque(Vec3 torque);

  // Written by the physics world.
  void setSimulatedState(Vec3 v, Vec3 w, bool sleeping) {
    velocity_ = v;
    angularVelocity_ = w;
    sleeping_ = sleeping;
  }
  /// The world's handle for this body; the world owns what it points to.
  void* worldHandle = nullptr;
  Vec3 pendingForce, pendingTorque;

  void onEnable() override;
  void onDisable() override;
  void onTransformChanged() override;

 private:
  Vec3 velocity_, angularVelocity_;
  bool sleeping_ = false;
};

/// A collider's trigger flag: reads and is set as a bool; setting it tells
/// the physics world, which therefore never has to look at every collider.
class TriggerFlag {
 public:
  TriggerFlag() = default;
  TriggerFlag(const TriggerFlag& o) : on_(o.on_) {}  ///< the owner stays the new collider's
  TriggerFlag& operator=(const TriggerFlag& o) { return *this = static_cast<bool>(o); }
  TriggerFlag& operator=(bool on);
  operator bool() const { return on_; }

 private:
  friend class Collider;
  bool on_ = false;
  Collider* owner_ = nullptr;
};

class Collider : public Component {
  QV_COMPONENT(Collider)
 public:
  Collider() { isTrigger.owner_ = this; }
  Collider(const Collider& o)
      : Component(o),
        isTrigger(o.isTrigger),
        center(o.center),
        material(o.material),
        worldHandle(o.worldHandle) {
    isTrigger.owner_ = this;
  }
  TriggerFlag isTrigger;
  Vec3 center;           ///< local offset of the shape
  std::string material;  ///< physics surface name: "" default, "ice", ...
  /// The body this collider belongs to: on this object or an ancestor.
  Rigidbody* attachedRigidbody() const;
  void* worldHandle = nullptr;

  void onEnable() override;
  void onDisable() override;
  void onTransformChanged() override;
  void setEnabledFlag(bool on) { setEnabled(on); }
  bool getEnabledFlag() const { return enabled(); }
  bool getTrigger() const { return isTrigger; }
  void setTrigger(bool on) { isTrigger = on; }
};

class BoxCollider : public Collider {
  QV_COMPONENT(BoxCollider)
 public:
  Vec3 size = Vec3::one();
};

class SphereCollider : public Collider {
  QV_COMPONENT(SphereCollider)
 public:
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
  QV_COMPONENT(CapsuleCollider)
 public:
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;  ///< axis: 0 x, 1 y, 2 z
};

class CylinderCollider : public Collider {
  QV_COMPONENT(CylinderCollider)
 public:
  float radius = 0.5f;
  float height = 1.0f;  ///< along local y
};

/// Mesh shapes of the level's procedural meshes (see MeshRenderer::shape).
class MeshCollider : public Collider {
  QV_COMPONENT(MeshCollider)
 public:
  std::string shape = "box";  ///< procedural mesh name
  Vec3 size = Vec3::one();
  bool convex = false;
};

}  // namespace qv
