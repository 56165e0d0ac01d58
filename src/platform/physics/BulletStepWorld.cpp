#include "platform/physics/BulletStepWorld.h"

#include <cassert>
#include <cstring>

namespace qv::bullet {

namespace {

bool sameBits(const btVector3& a, const btVector3& b) {
  return std::memcmp(&a.x(), &b.x(), 3 * sizeof(btScalar)) == 0;
}

// Every lane, the unused fourth included: the answers kept are to be the
// ones Bullet would work out from exactly these inputs.
bool allBits(const btTransform& a, const btTransform& b) {
  return std::memcmp(&a, &b, sizeof(btTransform)) == 0;
}
bool allBits(btScalar a, btScalar b) {
  return std::memcmp(&a, &b, sizeof(btScalar)) == 0;
}

/// A body Bullet moves itself: its bounds also cover where it is heading.
bool simulated(const btCollisionObject& o) {
  return o.getInternalType() == btCollisionObject::CO_RIGID_BODY && !o.isStaticOrKinematicObject();
}

// The broadphase's lists of objects by the step they were last refreshed in.
void unlink(btDbvtProxy* p, btDbvtProxy*& list) {
  if (p->links[0])
    p->links[0]->links[1] = p->links[1];
  else
    list = p->links[1];
  if (p->links[1]) p->links[1]->links[0] = p->links[0];
}

void linkFirst(btDbvtProxy* p, btDbvtProxy*& list) {
  p->links[0] = nullptr;
  p->links[1] = list;
  if (list) list->links[0] = p;
  list = p;
}

}  // namespace

void BulletStepWorld::updateAabbs() {
  const int n = m_collisionObjects.size();
  for (int i = 0; i < n; ++i) {
    btCollisionObject& o = *m_collisionObjects[i];
    if (!m_forceUpdateAllAabbs && !o.isActive()) continue;
    if (simulated(o))
      updateSingleAabb(&o);
    else
      refreshStill(o);
  }
}

void BulletStepWorld::refreshStill(btCollisionObject& o) {
  btVector3 lo, hi;
  o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  lo -= threshold;
  hi += threshold;
  if (!o.isStaticObject() && !((hi - lo).length2() < btScalar(1e12))) {
    // Bullet's warning and what it does to an object far too large.
    updateSingleAabb(&o);
    return;
  }
  auto* proxy = static_cast<btDbvtProxy*>(o.getBroadphaseHandle());
  // The same box in the tree of moving objects: the broadphase's tree holds
  // a box around it, so the tree and the touching pairs stay as they are.
  // (In the fixed tree a refresh moves the object back to the moving one.)
  if (proxy->stage != btDbvtBroadphase::STAGECOUNT && sameBits(proxy->m_aabbMin, lo) &&
      sameBits(proxy->m_aabbMax, hi)) {
    markRefreshed(*proxy);
    return;
  }
  broadphase_.setAabb(proxy, lo, hi, m_dispatcher1);
}

void BulletStepWorld::markRefreshed(btDbvtProxy& proxy) {
  ++broadphase_.m_updates_call;
  unlink(&proxy, broadphase_.m_stageRoots[proxy.stage]);
  proxy.stage = broadphase_.m_stageCurrent;
  linkFirst(&proxy, broadphase_.m_stageRoots[broadphase_.m_stageCurrent]);
}

void BulletStepWorld::createPredictiveContacts(btScalar timeStep) {
  releasePredictiveContacts();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    // Bullet's own pass for a body it may sweep; for any other body all it
    // leaves behind is the hit fraction.
    if (body->isActive() && !body->isStaticOrKinematicObject() && body->getCollisionShape()->isConvex())
      createPredictiveContactsInternal(&body, 1, timeStep);
    else
      body->setHitFraction(1.f);
  }
}

BulletStepWorld::Answers& BulletStepWorld::answersFor(int index, const btRigidBody* body) {
  if (static_cast<int>(answers_.size()) <= index) answers_.resize(index + 1);
  Answers& a = answers_[index];
  if (a.body != body) {
    a = Answers{};
    a.body = body;
  }
  return a;
}

void BulletStepWorld::predictUnconstraintMotion(btScalar timeStep) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->isStaticOrKinematicObject()) continue;
    // Bullet's damping multiplies the velocities by (1 - damping)^dt: by
    // exactly one without damping. (Our bodies are made without Bullet's
    // additional damping.)
    if (body->getLinearDamping() != 0 || body->getAngularDamping() != 0) body->applyDamping(timeStep);
    body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
  }
}

void BulletStepWorld::save(btRigidBody& body, Answers& a, btScalar timeStep) {
  const btTransform& to = body.getWorldTransform();
  if (body.getMotionState() || !a.saved || !allBits(a.kinematicDt, timeStep) ||
      !allBits(a.lastPose, body.getInterpolationWorldTransform()) || !allBits(a.newPose, to)) {
    a.lastPose = body.getInterpolationWorldTransform();
    a.newPose = to;
    a.kinematicDt = timeStep;
    body.saveKinematicState(timeStep);
    a.kinematicLinear = body.getLinearVelocity();
    a.kinematicAngular = body.getAngularVelocity();
    // A motion state may hand the body another pose each time.
    a.saved = !body.getMotionState() && timeStep != 0;
    return;
  }
  // What Bullet's save does: the velocities from the last pose to the new
  // one, and the new pose becomes the last.
  body.setLinearVelocity(a.kinematicLinear);
  body.setAngularVelocity(a.kinematicAngular);
  body.setInterpolationLinearVelocity(a.kinematicLinear);
  body.setInterpolationAngularVelocity(a.kinematicAngular);
  body.setInterpolationWorldTransform(to);
}

void BulletStepWorld::addRigidBody(btRigidBody* body) {
  btDiscreteDynamicsWorld::addRigidBody(body);
  noteKinematic(body);
}

void BulletStepWorld::addRigidBody(btRigidBody* body, int group, int mask) {
  btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
  noteKinematic(body);
}

void BulletStepWorld::noteKinematic(btRigidBody* body) {
  if (body->getCollisionShape() && body->isStaticObject() && body->isKinematicObject())
    staticKinematic_.push_back(body);
}

void BulletStepWorld::removeRigidBody(btRigidBody* body) {
  for (size_t i = 0; i < staticKinematic_.size(); ++i) {
    if (staticKinematic_[i] != body) continue;
    staticKinematic_[i] = staticKinematic_.back();
    staticKinematic_.pop_back();
    break;
  }
  btDiscreteDynamicsWorld::removeRigidBody(body);
}

void BulletStepWorld::saveKinematicState(btScalar timeStep) {
  // Bullet looks for kinematic bodies among all objects, as a body could be
  // made kinematic after it joined the world. Ours change kind in the world
  // only from or to a body Bullet steps, or after joining kinematic; the
  // static objects stay static. Each body's state is its own, so the order
  // does not matter.
  const int stepped = m_nonStaticRigidBodies.size();
  int saved = 0;
  auto visit = [&](btRigidBody* body, int index) {
    if (body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) return;
    save(*body, answersFor(index, body), timeStep);
    ++saved;
  };
  for (int i = 0; i < stepped; ++i) visit(m_nonStaticRigidBodies[i], i);
  for (size_t i = 0; i < staticKinematic_.size(); ++i)
    visit(staticKinematic_[i], stepped + static_cast<int>(i));
#ifndef NDEBUG
  int kinematic = 0;
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    const btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
    if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) ++kinematic;
  }
  assert(kinematic == saved && "a static body was made kinematic while in the world");
#endif
  (void)saved;
}

}  // namespace qv::bullet
