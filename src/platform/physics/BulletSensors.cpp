#include "platform/physics/BulletSensors.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

#include <cmath>

namespace qv::bullet {

namespace {

/// How far inside the volume the sensor's centre must be (m): well clear of
/// the surface, where Bullet's answer could go either way.
constexpr btScalar kInsideBy = 1e-3f;

const ColliderRec* recOf(const btCollisionObject* o) {
  return o->getUserIndex() == kTagCollider ? static_cast<const ColliderRec*>(o->getUserPointer()) : nullptr;
}

/// Whether `p`, in the volume's own frame, lies inside the volume's shape.
/// Shapes it does not know count as outside.
bool insideShape(const btCollisionShape& shape, const btVector3& p) {
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
      return std::fabs(p.x()) < h.x() - kInsideBy && std::fabs(p.y()) < h.y() - kInsideBy &&
             std::fabs(p.z()) < h.z() - kInsideBy;
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      const btScalar r = static_cast<const btSphereShape&>(shape).getRadius() - kInsideBy;
      return r > 0 && p.length2() < r * r;
    }
    case CYLINDER_SHAPE_PROXYTYPE: {
      const auto& cylinder = static_cast<const btCylinderShape&>(shape);
      if (cylinder.getUpAxis() != 1) return false;
      const btVector3 h = cylinder.getHalfExtentsWithMargin();
      const btScalar r = h.x() - kInsideBy;
      return r > 0 && std::fabs(p.y()) < h.y() - kInsideBy && p.x() * p.x() + p.z() * p.z() < r * r;
    }
    default:
      return false;
  }
}

/// A wheel sensor still inside the trigger volume its manifold holds it in.
bool stillInside(const btBroadphasePair& pair) {
  if (!pair.m_algorithm) return false;
  const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  const ColliderRec* r0 = recOf(o0);
  const ColliderRec* r1 = recOf(o1);
  if (!r0 || !r1) return false;
  const btCollisionObject* sensor = nullptr;
  const btCollisionObject* volume = nullptr;
  if (r0->kind == Kind::Wheel && r1->kind == Kind::Trigger) sensor = o0, volume = o1;
  if (r1->kind == Kind::Wheel && r0->kind == Kind::Trigger) sensor = o1, volume = o0;
  if (!sensor) return false;
  const btVector3 centre = volume->getWorldTransform().invXform(sensor->getWorldTransform().getOrigin());
  if (!insideShape(*volume->getCollisionShape(), centre)) return false;
  static thread_local btManifoldArray manifolds;
  manifolds.resize(0);
  pair.m_algorithm->getAllContactManifolds(manifolds);
  if (manifolds.size() != 1 || manifolds[0]->getNumContacts() == 0) return false;
  // What the contact collection reads of the pair: its deepest point inside.
  const btPersistentManifold& m = *manifolds[0];
  btScalar deepest = m.getContactPoint(0).getDistance();
  for (int i = 1; i < m.getNumContacts(); ++i)
    deepest = std::min(deepest, m.getContactPoint(i).getDistance());
  return deepest <= 0;
}

/// Whether a trigger volume (not the body's own) lies within reach of the
/// body's wheels.
bool triggerNear(const BulletRecords& records, const BodyRec& b) {
  if (records.triggerCount() == 0) return false;
  btVector3 lo, hi;
  b.body->getAabb(lo, hi);
  btVector3 reach(0, 0, 0);
  for (const WheelMount& m : b.wheels) {
    btScalar r = (m.wheel->radius + m.wheel->suspensionDistance) * m.scale + btScalar(0.5);
    reach.setMax(btVector3(r, r, r));
  }
  lo -= reach;
  hi += reach;
  for (const ColliderRec* c : records.triggers()) {
    if (c->kind != Kind::Trigger || !c->inWorld || c->body == &b) continue;
    const btBroadphaseProxy* p = c->object->getBroadphaseHandle();
    if (p && TestAabbAgainstAabb2(lo, hi, p->m_aabbMin, p->m_aabbMax)) return true;
  }
  return false;
}

}  // namespace

void placeSensors(BulletRecords& records) {
  const std::vector<BodySlot>& slots = records.slots();
  auto& bodies = records.bodies();
  for (size_t i = 0; i < bodies.size(); ++i) {
    if (slots[i].asleep) continue;
    BodyRec& b = *bodies[i];
    if (!b.inWorld || (!b.kinematic && !b.body->isActive())) continue;
    const btTransform& T = b.body->getWorldTransform();
    // Wheels only look for trigger volumes: out of reach of any, their
    // sensors leave the world and cost nothing.
    bool sensing = !b.wheels.empty() && triggerNear(records, b);
    for (ColliderRec* c : b.members) {
      if (c->kind == Kind::Solid || !c->object) continue;
      if (c->kind == Kind::Wheel && !sensing) {
        if (c->inWorld) records.removeObject(*c);
        continue;
      }
      btTransform W = T * c->local;
      if (c->kind == Kind::Wheel) {
        float travel =
            c->wheel->getTravel() >= 0 ? c->wheel->getTravel() : c->wheel->worldSuspensionDistance();
        W.setOrigin(W.getOrigin() - W.getBasis().getColumn(1) * travel);
        c->object->setWorldTransform(W);
        if (!c->inWorld) {
          c->object->setInterpolationWorldTransform(W);
          records.addObject(*c, kWheel, kMaskWheel);
        }
        continue;
      }
      c->object->setWorldTransform(W);
    }
  }
}

void sensorNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                        const btDispatcherInfo& info) {
  if (stillInside(pair)) return;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace qv::bullet
