/*
 * Keeps the state of rigid bodies and colliders on their components and tells the physics world
 * when it changes. Setters store the value first and notify only while the component is active and
 * enabled; onEnable and onDisable add it to the world and take it out. Forces and torques are
 * summed in pending fields here. The reflect functions list the members with their units and
 * limits.
 */
#include "platform/physics/Physics.h"

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"

namespace qv {

// Looked up at each call, so no component holds on to a world. The service must be set before a
// component is enabled, since the pointer is dereferenced unchecked.
static PhysicsWorld& world() {
  return *runtime().services.physics;
}

QV_DEFINE_COMPONENT(Rigidbody, Component)
void Rigidbody::reflect(ClassBuilder<Rigidbody>& r) {
  // Members bound as properties with a setter go through it and so reach the world; plain fields
  // such as mass have no setter here to notify it. angularVelocity and isSleeping are read-only.
  r.field("mass", &Rigidbody::mass, unit("kg"), min(0))
      .property("drag", &Rigidbody::getDrag, &Rigidbody::setDrag, unit("1/s"), min(0))
      .field("angularDrag", &Rigidbody::angularDrag, unit("1/s"), min(0))
      .field("useGravity", &Rigidbody::useGravity)
      .property("isKinematic", &Rigidbody::getKinematic, &Rigidbody::setKinematic)
      .property("centerOfMass", &Rigidbody::getCenterOfMass, &Rigidbody::setCenterOfMass, unit("m"))
      .property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity, unit("m/s"))
      .property("angularVelocity", &Rigidbody::angularVelocity, nullptr, unit("rad/s"))
      .property("isSleeping", &Rigidbody::isSleeping);
}

void Rigidbody::setVelocity(Vec3 v) {
  velocity_ = v;
  if (isActiveAndEnabled()) world().bodyChanged(this);
}
void Rigidbody::setAngularVelocity(Vec3 w) {
  angularVelocity_ = w;
  if (isActiveAndEnabled()) world().bodyChanged(this);
}
void Rigidbody::setDrag(float d) {
  drag = d;
  if (isActiveAndEnabled()) world().bodyChanged(this);
}
void Rigidbody::setKinematic(bool k) {
  isKinematic = k;
  // Both velocities are dropped, and switching back to dynamic does not restore them: the body
  // starts from rest.
  if (k) velocity_ = angularVelocity_ = Vec3{};
  if (isActiveAndEnabled()) world().bodyChanged(this);
}
void Rigidbody::setCenterOfMass(Vec3 c) {
  centerOfMass = c;
  // A centre set by hand turns off the automatic one, which would otherwise compete with it.
  automaticCenterOfMass = false;
  if (isActiveAndEnabled()) world().bodyChanged(this);
}
void Rigidbody::addForce(Vec3 f) {
  // Adds up, so several calls before the sum is used combine. This happens on a disabled body too,
  // just without the notice.
  pendingForce += f;
  if (isActiveAndEnabled()) world().bodyPushed(this);
}
void Rigidbody::addForceAtPosition(Vec3 f, Vec3 p) {
  pendingForce += f;
  if (isActiveAndEnabled()) world().bodyPushed(this);
  // The centre of mass is local, so it is rotated and moved into world space to match p. A force
  // (0, 0, 10) applied 2 m along +x from it adds the torque (0, -20, 0).
  Vec3 com = gameObject()->position() + gameObject()->rotation() * centerOfMass;
  pendingTorque += cross(p - com, f);
}
void Rigidbody::addTorque(Vec3 t) {
  pendingTorque += t;
  if (isActiveAndEnabled()) world().bodyPushed(this);
}

void Rigidbody::onEnable() {
  world().addBody(this);
}
void Rigidbody::onDisable() {
  world().removeBody(this);
}
void Rigidbody::onTransformChanged() {
  if (isActiveAndEnabled()) world().bodyMoved(this);
}

QV_DEFINE_COMPONENT(Collider, Component)
void Collider::reflect(ClassBuilder<Collider>& r) {
  r.property("isTrigger", &Collider::getTrigger, &Collider::setTrigger)
      .field("center", &Collider::center, unit("m"))
      .field("material", &Collider::material);
}

TriggerFlag& TriggerFlag::operator=(bool on) {
  // Setting the same value again costs the world nothing. The flag is stored before the call, so
  // the world can read the new value, and a flag without an owner just stores it.
  if (on == on_) return *this;
  on_ = on;
  if (owner_ && owner_->isActiveAndEnabled()) world().triggerChanged(owner_);
  return *this;
}

Rigidbody* Collider::attachedRigidbody() const {
  // Searched for at each call, not cached, so the answer follows changes in the hierarchy.
  return gameObject()->getComponentInParent<Rigidbody>();
}
void Collider::onEnable() {
  world().addCollider(this);
}
void Collider::onDisable() {
  world().removeCollider(this);
}
void Collider::onTransformChanged() {
  // A moved collider is reported as changed, since its transform carries the scale its shape is
  // built from.
  if (isActiveAndEnabled()) world().colliderChanged(this);
}

QV_DEFINE_COMPONENT(BoxCollider, Collider)
void BoxCollider::reflect(ClassBuilder<BoxCollider>& r) {
  r.field("size", &BoxCollider::size, unit("m"), min(0));
}

QV_DEFINE_COMPONENT(SphereCollider, Collider)
void SphereCollider::reflect(ClassBuilder<SphereCollider>& r) {
  r.field("radius", &SphereCollider::radius, unit("m"), min(0));
}

QV_DEFINE_COMPONENT(CapsuleCollider, Collider)
void CapsuleCollider::reflect(ClassBuilder<CapsuleCollider>& r) {
  // Direction is the long axis: 0 for x, 1 for y, 2 for z. The shape builder clamps it again.
  r.field("radius", &CapsuleCollider::radius, unit("m"), min(0))
      .field("height", &CapsuleCollider::height, unit("m"), min(0))
      .field("direction", &CapsuleCollider::direction, range(0, 2));
}

QV_DEFINE_COMPONENT(CylinderCollider, Collider)
void CylinderCollider::reflect(ClassBuilder<CylinderCollider>& r) {
  r.field("radius", &CylinderCollider::radius, unit("m"), min(0))
      .field("height", &CylinderCollider::height, unit("m"), min(0));
}

QV_DEFINE_COMPONENT(MeshCollider, Collider)
void MeshCollider::reflect(ClassBuilder<MeshCollider>& r) {
  // The shape name selects the procedural mesh. Turning convex off has an effect only where
  // triangle meshes are allowed.
  r.field("shape", &MeshCollider::shape)
      .field("size", &MeshCollider::size, unit("m"))
      .field("convex", &MeshCollider::convex);
}

}  // namespace qv
