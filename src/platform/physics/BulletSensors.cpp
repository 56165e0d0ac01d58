#include "platform/physics/BulletSensors.h"

namespace qv::bullet {

namespace {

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
      btTransform W = T * c->local;
      if (c->kind == Kind::Wheel) {
        float travel =
            c->wheel->getTravel() >= 0 ? c->wheel->getTravel() : c->wheel->worldSuspensionDistance();
        W.setOrigin(W.getOrigin() - W.getBasis().getColumn(1) * travel);
        if (!sensing) {
          if (c->inWorld) records.removeObject(*c);
          continue;
        }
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

}  // namespace qv::bullet
