#include "platform/physics/BulletMotion.h"

#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>

namespace qv::bullet {

namespace {

void moveKinematic(btRigidBody& body, const btTransform& T, float dt) {
  btTransform T0 = body.getWorldTransform();
  btVector3 lin, ang;
  btTransformUtil::calculateVelocity(T0, T, dt, lin, ang);
  if ((T.getOrigin() - T0.getOrigin()).length() > kMaxSweep || ang.length() * dt > kMaxSweepAngle) {
    body.setInterpolationWorldTransform(T);
    lin.setZero();
    ang.setZero();
  } else {
    // Bullet derives the same velocity from the previous pose at the start of its step.
    body.setInterpolationWorldTransform(T0);
  }
  body.setWorldTransform(T);
  body.setLinearVelocity(lin);
  body.setAngularVelocity(ang);
}

/// A kinematic Bullet body that moves this step.
bool isMoving(const btCollisionObject* o) {
  const btRigidBody* rb = o ? btRigidBody::upcast(o) : nullptr;
  return rb && rb->isKinematicObject() &&
         (rb->getLinearVelocity().length2() > 1e-8f || rb->getAngularVelocity().length2() > 1e-8f);
}

/// The per-step work on one world's records. Internal to this file, so that
/// each part, called from one place, is inlined into its loop.
struct Mover {
  btDiscreteDynamicsWorld& world_;
  BulletRecords& records_;
  StampCache& stamps_;

  void followKinematic(BodyRec& b, float dt);
  void followLoose(ColliderRec& c, float dt);
  void prepareDynamic(BodyRec& b, float dt);
  void writeBack(float dt);
};

void Mover::followKinematic(BodyRec& b, float dt) {
  GameObject& o = *b.rb->gameObject();
  uint64_t s = chainStamp(&o, &stamps_);
  if (s == b.stamp) {
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    return;
  }
  b.stamp = s;
  Quat r = o.rotation();
  moveKinematic(*b.body, btTransform(bt(r), bt(o.position() + r * b.com)), dt);
}

void Mover::followLoose(ColliderRec& c, float dt) {
  GameObject& o = *c.collider->gameObject();
  if (!c.moveQueued) {
    // A mover standing still this step.
    if (c.mover) {
      auto* rb = static_cast<btRigidBody*>(c.object.get());
      rb->setLinearVelocity(btVector3(0, 0, 0));
      rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    return;
  }
  c.moveQueued = false;
  records_.rewatchParents(c);
  const Vec3 lossy = o.lossyScale();
  Vec3 scale = absScale(lossy);
  if (!(scale == c.builtScale)) {
    records_.ensureShape(c, scale, c.kind == Kind::Solid);
    world_.updateSingleAabb(c.object.get());
  }
  btTransform T = colliderPose(o, c.collider->center, lossy);
  if (c.kind != Kind::Solid) {
    c.object->setWorldTransform(T);
    return;
  }
  auto* rb = static_cast<btRigidBody*>(c.object.get());
  if (!c.mover) {
    // First time game code moves it: from now on it is a kinematic body in
    // Bullet, so it pushes and carries with its velocity.
    int group = c.group, mask = c.mask;
    records_.removeObject(c);
    rb->setCollisionFlags((rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                          btCollisionObject::CF_KINEMATIC_OBJECT);
    rb->forceActivationState(DISABLE_DEACTIVATION);
    records_.addObject(c, group, mask);
    records_.addMover(c);
  }
  moveKinematic(*rb, T, dt);
}

void Mover::prepareDynamic(BodyRec& b, float dt) {
  btRigidBody& body = *b.body;
  Rigidbody& rb = *b.rb;
  GameObject& o = *rb.gameObject();
  GameObject* p = o.parent();
  // Most of a level sleeps: a sleeping body without wheels stays asleep
  // unless pushed or carried off.
  if (!body.isActive() && b.wheels.empty() && p == b.carrier && rb.pendingForce == Vec3{} &&
      rb.pendingTorque == Vec3{} && (!p || chainStamp(p, &stamps_) == b.carrierStamp) &&
      rb.mass == b.appliedMass && rb.useGravity == b.appliedGravity)
    return;
  if (rb.mass != b.appliedMass || rb.useGravity != b.appliedGravity) records_.applySettings(b);

  // The moving parent's motion of this step, as a velocity at the body.
  bool carrierMoved = false;
  Vec3 carrierPos;
  Quat carrierRot;
  if (p != b.carrier) {
    // New parent (or none): what the old one gave stays the body's own.
    b.carrier = p;
    b.carriedLin.setZero();
    b.carriedAng.setZero();
    if (p) {
      b.carrierStamp = chainStamp(p);
      b.carrierPos = p->position();
      b.carrierRot = p->rotation();
    }
  } else if (p) {
    uint64_t s = chainStamp(p, &stamps_);
    if (s != b.carrierStamp) {
      carrierMoved = true;
      b.carrierStamp = s;
      carrierPos = p->position();
      carrierRot = p->rotation();
    }
  }

  bool wheelsWake = false;
  for (const WheelMount& m : b.wheels) {
    if (m.wheel->motorTorque != 0) wheelsWake = true;
    if (const btRigidBody* g = m.ground ? btRigidBody::upcast(m.ground) : nullptr;
        g && !g->isStaticObject() &&
        (g->getLinearVelocity().length2() > 1e-8f || g->getAngularVelocity().length2() > 1e-8f))
      wheelsWake = true;
  }
  bool pushed = !(rb.pendingForce == Vec3{}) || !(rb.pendingTorque == Vec3{});
  if (!body.isActive()) {
    if (!carrierMoved && !wheelsWake && !pushed) {
      b.carriedLin.setZero();
      b.carriedAng.setZero();
      for (WheelMount& m : b.wheels) WheelStateWriter::of(*m.wheel).spin = 0;
      return;
    }
    body.activate(true);
    records_.markAwake(b);
  }

  btVector3 v = body.getLinearVelocity() - b.carriedLin;
  btVector3 w = body.getAngularVelocity() - b.carriedAng;
  v *= std::max(0.0f, 1.0f - dt * std::max(0.0f, rb.drag));
  w *= std::max(0.0f, 1.0f - dt * std::max(0.0f, rb.angularDrag));
  if (pushed) {
    v += bt(rb.pendingForce) * (body.getInvMass() * dt);
    w += body.getInvInertiaTensorWorld() * bt(rb.pendingTorque) * dt;
    rb.pendingForce = rb.pendingTorque = Vec3{};
  }

  btVector3 carryLin(0, 0, 0), carryAng(0, 0, 0);
  if (carrierMoved) {
    Quat dq = (carrierRot * b.carrierRot.inverse()).normalized();
    Vec3 x = toVec(body.getCenterOfMassPosition());
    Vec3 x2 = carrierPos + dq * (x - b.carrierPos);
    btTransform T0(btQuaternion::getIdentity(), bt(x)), T1(bt(dq), bt(x2));
    btTransformUtil::calculateVelocity(T0, T1, dt, carryLin, carryAng);
    bool jump = (x2 - x).length() > kMaxSweep || carryAng.length() * dt > kMaxSweepAngle;
    if (jump || !b.onMovingSurface) {
      // Placed where the parent's motion takes it. Standing on a moving
      // surface (a turning platform) it is carried by velocity instead, so
      // the surface's own motion does not carry it a second time.
      btTransform T(bt(dq) * body.getWorldTransform().getRotation(), bt(x2));
      body.setWorldTransform(T);
      body.setInterpolationWorldTransform(T);
      world_.updateSingleAabb(&body);
      btQuaternion turn = bt(dq);
      v = quatRotate(turn, v);
      w = quatRotate(turn, w);
      carryLin.setZero();
      carryAng.setZero();
    }
    b.carrierPos = carrierPos;
    b.carrierRot = carrierRot;
  }
  v += carryLin;
  w += carryAng;
  b.carriedLin = carryLin;
  b.carriedAng = carryAng;
  body.setLinearVelocity(v);
  body.setAngularVelocity(w);

  if (!b.wheels.empty())
    solveWheels(body, b.wheels.data(), static_cast<int>(b.wheels.size()), world_, dt, kRay, kRayMask);
}

void Mover::writeBack(float dt) {
  const std::vector<BodySlot>& slots = records_.slots();
  auto& bodies = records_.bodies();
  for (size_t i = 0; i < bodies.size(); ++i) {
    if (slots[i].asleep) {
      if (!slots[i].body->isActive()) continue;  // still asleep: nothing to write
      records_.markAwake(*bodies[i]);            // Bullet woke it
    }
    BodyRec& b = *bodies[i];
    if (!b.inWorld) continue;
    Rigidbody& rb = *b.rb;
    if (b.kinematic) {
      rb.setSimulatedState(Vec3{}, Vec3{}, false);
      for (WheelMount& m : b.wheels) WheelStateWriter::of(*m.wheel).spin = 0;
      continue;
    }
    btRigidBody& body = *b.body;
    if (!body.isActive()) {
      if (!rb.isSleeping()) rb.setSimulatedState(Vec3{}, Vec3{}, true);
      records_.markAsleepIfIdle(b);
      continue;
    }
    const btTransform& T = body.getWorldTransform();
    Quat r = toQuat(T.getRotation());
    rb.gameObject()->setWorldPoseSilently(toVec(T.getOrigin()) - r * b.com, r);
    rb.setSimulatedState(toVec(body.getLinearVelocity()), toVec(body.getAngularVelocity()), false);
    for (const WheelMount& mount : b.wheels) {
      WheelState& w = WheelStateWriter::of(*mount.wheel);
      w.spinAngle = std::fmod(w.spinAngle + w.spin * dt * kRad2Deg, 360.0f);
      ColliderRec* ground = records_.recAt(mount.ground, mount.groundChild);
      Collider* groundCollider = ground ? ground->collider : nullptr;
      if (w.groundCollider.get() != groundCollider) w.groundCollider = groundCollider;
    }
  }
}

}  // namespace

void BodyMotion::beforeStep(float dt) {
  Mover m{world_, records_, stamps_};
  stamps_.valid = false;
  // Objects that game code moves first, so the wheels see their ground's velocity.
  for (BodyRec* b : records_.kinematicBodies()) m.followKinematic(*b, dt);
  // Only what game code moved (and the movers, which stop when it does not).
  records_.takeMovedLoose(moved_);
  for (ColliderRec* c : moved_) {
    if (!c->body && c->inWorld)
      m.followLoose(*c, dt);
    else
      c->moveQueued = false;
  }
  const std::vector<BodySlot>& slots = records_.slots();
  auto& bodies = records_.bodies();
  for (size_t i = 0; i < bodies.size(); ++i) {
    // A sleeping body stays asleep unless its mass or gravity changed.
    const BodySlot& s = slots[i];
    if (s.asleep && s.rb->mass == s.appliedMass && s.rb->useGravity == s.appliedGravity) continue;
    BodyRec& b = *bodies[i];
    if (b.inWorld && !b.kinematic) m.prepareDynamic(b, dt);
  }
  stamps_.valid = false;
}

void BodyMotion::afterStep(float dt) {
  Mover{world_, records_, stamps_}.writeBack(dt);
}

void BodyMotion::beginMovingSurfaces() {
  std::vector<BodyRec*>& marked = records_.onMovingSurface();
  for (BodyRec* b : marked) b->onMovingSurface = false;
  marked.clear();
  const std::vector<BodySlot>& slots = records_.slots();
  auto& bodies = records_.bodies();
  for (size_t i = 0; i < bodies.size(); ++i) {
    if (!slots[i].wheeled) continue;
    for (const WheelMount& m : bodies[i]->wheels)
      if (isMoving(m.ground)) markMoving(*bodies[i]);
  }
}

void BodyMotion::markMoving(BodyRec& b) {
  if (!b.onMovingSurface) records_.onMovingSurface().push_back(&b);
  b.onMovingSurface = true;
}

void BodyMotion::markManifold(const btPersistentManifold& m) {
  const btCollisionObject* o0 = m.getBody0();
  const btCollisionObject* o1 = m.getBody1();
  if (o0->getUserIndex() == kTagBody && isMoving(o1))
    markMoving(*static_cast<BodyRec*>(o0->getUserPointer()));
  if (o1->getUserIndex() == kTagBody && isMoving(o0))
    markMoving(*static_cast<BodyRec*>(o1->getUserPointer()));
}

}  // namespace qv::bullet
